#include <benchmark/benchmark.h>

#include "common/DeckTestKit.h"
#include "engine/Deck.h"

#include <cmath>

// Cost of the deck per stereo output sample, for 32-frame chunks as the chunk renderer calls it,
// and throughput of the whole-buffer resampler.

namespace
{
SampleData makeNoiseSample (int frames, double rate)
{
    return decktest::makeNoise (frames, rate, 2, 1, 1.0f);
}

// Played at 48 kHz at exactly speed 1 or 4 the needle moves whole frames, so each voice reads the
// kernel it kept from its previous read: the common case of a driven platter at the host's rate.
const SampleData& benchSample()
{
    static const SampleData sample = makeNoiseSample (48000 * 20, 48000.0);
    return sample;
}

// Played at 48 kHz it moves 0.91875 frames per output sample, so no two reads of a voice lie the
// same fraction of a frame from the needle and every read builds its kernel.
const SampleData& benchSample44100()
{
    static const SampleData sample = makeNoiseSample (44100 * 20, 44100.0);
    return sample;
}

void fillAllTails (DeckVoice& deck, double step)
{
    for (int t = 0; t < numDeclickTails; ++t)
    {
        deck.tails[t].position = 1000.0 + 5000.0 * t;
        deck.tails[t].step = step;
        deck.tails[t].gain = 0.2f;
        deck.tails[t].gainStep = 0.0f; // held, so every sample has four tails
    }
}

void runDeck (benchmark::State& state, float speed, bool allTails, SincPath path = chosenSincPath(),
              const SampleData& sample = benchSample())
{
    if (! sincPathRuns (path))
    {
        state.SkipWithError ("this CPU cannot run the kernel path");
        return;
    }

    DeckVoice deck;
    deck.sincPath = path;
    prepareDeck (deck, 48000.0);
    setDeckSample (deck, &sample);
    const double tailStep = speed * sample.sampleRate / 48000.0; // what the needle steps
    juce::AudioBuffer<float> out (2, 32);
    const auto settings = decktest::playing (speed);

    for (int i = 0; i < 100; ++i) // open the gate
        renderDeck (deck, out, 0, 32, settings);

    for (auto _ : state)
    {
        if (allTails)
            fillAllTails (deck, tailStep);
        renderDeck (deck, out, 0, 32, settings);
        benchmark::DoNotOptimize (out.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    // Reported as ns per stereo output sample.
    state.SetItemsProcessed (state.iterations() * 32);
    state.counters["ns_per_sample"] = benchmark::Counter ((double) state.iterations() * 32,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void deckSpeed1 (benchmark::State& state) { runDeck (state, 1.0f, false); }
void deckSpeed4 (benchmark::State& state) { runDeck (state, 4.0f, false); }
void deckSpeed4FourTails (benchmark::State& state) { runDeck (state, 4.0f, true); }
// The same on the baseline kernel path, which CPUs without AVX2 and FMA run.
void deckSpeed1Baseline (benchmark::State& state) { runDeck (state, 1.0f, false, SincPath::baseline); }
void deckSpeed4FourTailsBaseline (benchmark::State& state) { runDeck (state, 4.0f, true, SincPath::baseline); }
// The same from a 44.1 kHz sample: every voice builds a new kernel for every read.
void deckSpeed1Sample44k (benchmark::State& state) { runDeck (state, 1.0f, false, chosenSincPath(), benchSample44100()); }
void deckSpeed4FourTailsSample44k (benchmark::State& state)
{
    runDeck (state, 4.0f, true, chosenSincPath(), benchSample44100());
}

// The two halves of reading one voice for one output sample.
void kernelBuild (benchmark::State& state)
{
    const double speed = (double) state.range (0);
    const float* table = sincTable();
    float weights[maxSincKernelWeights];
    double position = 1000.0;
    for (auto _ : state)
    {
        int first = 0;
        benchmark::DoNotOptimize (computeSincKernel (table, position, speed, first, weights));
        benchmark::ClobberMemory();
        position += 0.91875;
    }
}

void kernelConvolve (benchmark::State& state)
{
    const int count = (int) state.range (0);
    const auto& sample = benchSample();
    float weights[maxSincKernelWeights];
    for (int j = 0; j < count; ++j)
        weights[j] = 1.0f / (float) count;
    int first = 1000;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize (convolveKernel (sample.buffer.getReadPointer (0), first, count, 960000, weights));
        first = (first + 1) & 0xffff;
    }
}

// What the deck does per voice: the kernel and both channels' dot products.
void kernelRead (benchmark::State& state)
{
    const double speed = (double) state.range (0);
    const auto& sample = benchSample();
    const float* table = sincTable();
    const SincPath path = chosenSincPath();
    float weights[maxSincKernelWeights];
    double position = 1000.0;
    for (auto _ : state)
    {
        const SincFrame frame = readSinc (path, table, position, speed, sample.buffer.getReadPointer (0),
                                          sample.buffer.getReadPointer (1), 960000, weights);
        benchmark::DoNotOptimize (frame);
        position += 0.91875;
        if (position > 900000.0) // stays clear of the edges, which read one frame at a time
            position = 1000.0;
    }
}

void resample44100To48000 (benchmark::State& state)
{
    const auto source = makeNoiseSample (44100 * 2, 44100.0);
    for (auto _ : state)
    {
        auto result = resampleBuffer (source.buffer, 44100.0 / 48000.0, nullptr);
        benchmark::DoNotOptimize (result.getReadPointer (0));
    }
    // Output frames (stereo) per second.
    state.SetItemsProcessed (state.iterations() * 96000);
}

void resample96000To48000 (benchmark::State& state)
{
    const auto source = makeNoiseSample (96000 * 2, 96000.0);
    for (auto _ : state)
    {
        auto result = resampleBuffer (source.buffer, 2.0, nullptr);
        benchmark::DoNotOptimize (result.getReadPointer (0));
    }
    state.SetItemsProcessed (state.iterations() * 96000);
}
} // namespace

BENCHMARK (deckSpeed1);
BENCHMARK (deckSpeed4);
BENCHMARK (deckSpeed4FourTails);
BENCHMARK (deckSpeed1Baseline);
BENCHMARK (deckSpeed4FourTailsBaseline);
BENCHMARK (deckSpeed1Sample44k);
BENCHMARK (deckSpeed4FourTailsSample44k);
BENCHMARK (kernelBuild)->Arg (1)->Arg (4);
BENCHMARK (kernelConvolve)->Arg (33)->Arg (132);
BENCHMARK (kernelRead)->Arg (1)->Arg (4);
BENCHMARK (resample44100To48000)->Unit (benchmark::kMillisecond);
BENCHMARK (resample96000To48000)->Unit (benchmark::kMillisecond);
