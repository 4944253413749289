#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "common/Parameters.h"
#include "common/SignalKit.h"
#include "patterns/FactoryPatterns.h"
#include "patterns/PatternPlayer.h"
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
