#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "common/Parameters.h"
#include "common/SignalKit.h"
#include "patterns/FactoryPatterns.h"
#include "patterns/PatternPlayer.h"
#include "engine/TwoStageSmoother.h"
#include "processor/KorvaneAudioProcessor.h"

// One pattern step per 32-sample chunk, and whole blocks while a pattern plays.

namespace
{
void BM_AdvancePatternPositionPattern (benchmark::State& state)
{
    const auto preset = makeFactoryPattern (2, 60, 1.0f);  // "Back & Forth", a position pattern
    PatternPlayer player;
    player.start (preset, 1.0);
    for (auto _ : state)
    {
        auto block = player.advancePattern (32, 2.0, 48000.0, 1.0, 2.0);
        benchmark::DoNotOptimize (block);
    }
}
BENCHMARK (BM_AdvancePatternPositionPattern);

// A looping position pattern that carries the needle on: each step also follows the held path,
// the platter as the deck turns it, sample by sample (SMOOTH 12 ms: 1.5 ms at 48 kHz).
void BM_AdvancePatternHeldPath (benchmark::State& state)
{
    const auto preset = makeFactoryPattern (2, 60, 1.0f);
    PatternPlayer player;
    player.start (preset, 1.0);
    const auto pole = platterSmoothingCoefficient (patternInertiaMs (true, 12.0f), 48000.0);
    for (auto _ : state)
    {
        auto block = player.advancePattern (32, 2.0, 48000.0, 1.0, 2.0, { pole, 0.0 });
        benchmark::DoNotOptimize (block);
    }
}
BENCHMARK (BM_AdvancePatternHeldPath);

// The platter a note starts a pattern that carries the needle on with: the end of its pass,
// followed for 12 of the smoothing's time constants. Worst at the longest SMOOTH a speed pattern
// takes (60 ms) and a high rate; a position pattern's is at most 1.5 ms.
void BM_PlatterAtTheStart (benchmark::State& state)
{
    const bool position = state.range (0) != 0;
    const double sampleRate = (double) state.range (1);
    auto preset = makeFactoryPattern (2, 60, 1.0f);
    if (! position)
    {
        preset.recordPosition = false;
        preset.record = { { 0.0f, -2.0f }, { 0.5f, 3.0f }, { 1.0f, 1.0f } };
    }
    const PlatterPoles poles { platterSmoothingCoefficient (patternInertiaMs (position, 60.0f), sampleRate), 0.0 };
    for (auto _ : state)
    {
        auto platter = patternPlatterAtStart (preset, 2.0, 2.0, sampleRate, 1.0, 2.0, poles, { 1.0, 1.0, true });
        benchmark::DoNotOptimize (platter);
    }
}
BENCHMARK (BM_PlatterAtTheStart)->Args ({ 1, 48000 })->Args ({ 1, 192000 })->Args ({ 0, 48000 })->Args ({ 0, 192000 })
    ->Unit (benchmark::kMicrosecond);

void BM_AdvancePatternBackspin (benchmark::State& state)
{
    const auto preset = makeFactoryPattern (2, 60, 1.0f);
    PatternPlayer player;
    for (auto _ : state)
    {
        if (player.isIdle())
        {
            player.start (preset, 1.0);
            player.release (1000.0, 1 << 30);
        }
        auto block = player.advancePattern (32, 2.0, 48000.0, 1.0, 2.0);
        benchmark::DoNotOptimize (block);
    }
}
BENCHMARK (BM_AdvancePatternBackspin);

// The block a note comes in, at its worst: a pattern that carries the needle on begins from the
// platter its passes end with, walked on the audio thread when the note comes. A 64-beat speed
// pattern of 256 Bezier points at the longest SMOOTH (60 ms), at 48 and 192 kHz, in blocks of 64
// and 512; and "Back & Forth" (a position pattern: its platter follows within 1.5 ms) for
// comparison. The counter "share" is the block's time over its period.
void BM_NoteBlock (benchmark::State& state)
{
    const bool worst = state.range (0) != 0;
    const double sampleRate = (double) state.range (1);
    const int blockSize = (int) state.range (2);

    bench::initialiseJuceOnce();
    KorvaneAudioProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);
    processor.installSample (std::make_shared<SampleData> (decktest::makeNoise ((int) sampleRate * 2, sampleRate, 2, 5, 0.5f)),
                             "/bench/note.wav", false);
    params::setPlain (processor.parameters, ParamIDs::seqEnabled, 1.0f);
    params::setPlain (processor.parameters, ParamIDs::seqMomentum, 60.0f);

    auto preset = makeFactoryPattern (2, 60, 1.0f);
    if (worst)
    {
        preset.recordPosition = false;
        preset.lengthBeats = 64.0f;
        preset.record.clear();
        juce::Random random (7);
        for (int i = 0; i < (int) maxCurvePoints; ++i)
            preset.record.push_back ({ (float) i / (float) (maxCurvePoints - 1), random.nextFloat() * 6.0f - 3.0f, CurvePointType::Bezier,
                                       -0.001f, 0.5f, 0.001f, -0.5f });
        preset.sanitise();
    }
    processor.setPattern (0, preset);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer note, none;
    note.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    processor.processBlock (buffer, none);

    for (auto _ : state)
    {
        juce::MidiBuffer midi (note);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.counters["share"] = benchmark::Counter ((double) state.iterations() * blockSize / sampleRate,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_NoteBlock)->ArgsProduct ({ { 1, 0 }, { 48000, 192000 }, { 64, 512 } })->Unit (benchmark::kMicrosecond);

// A 512-sample block at 44.1 kHz with "Back & Forth" playing, as a share of the block period.
void BM_BlockWithPattern (benchmark::State& state)
{
    bench::initialiseJuceOnce();
    KorvaneAudioProcessor processor;
    processor.prepareToPlay (44100.0, 512);
    processor.installSample (std::make_shared<SampleData> (decktest::makeNoise (44100 * 4, 44100.0, 2, 5, 0.5f)),
                             "/bench/pattern.wav", false);
    params::setPlain (processor.parameters, ParamIDs::seqEnabled, 1.0f);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    processor.processBlock (buffer, midi);
    midi.clear();

    for (auto _ : state)
    {
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.SetItemsProcessed (state.iterations() * 512);
}
BENCHMARK (BM_BlockWithPattern)->Unit (benchmark::kMicrosecond);
}
