/*
 * Benchmarks one full software paint of the envelope canvas for a speed pattern and a position
 * pattern, each at widths 660 and 1300. paintCanvas builds a processor holding a four-second 44.1
 * kHz stereo sine sample, a 4-beat pattern with 33 record points and 17 fader points, and a
 * look-and-feel, wires them into the canvas with points 1 to 3 selected and the playhead at 0.4,
 * and then paints the whole component into one reused image per iteration.
 */
#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "common/PatternMakers.h"
#include "look/KorvaneLookAndFeel.h"
#include "processor/KorvaneAudioProcessor.h"
#include "sequencer/EnvelopeCanvas.h"

#include <cmath>

// One full paint of the envelope canvas, which the drawer repeats every 33 ms. A speed pattern
// is the costly case: every column of the record lane integrates up to 128 speed samples.

namespace
{
using patterntest::point;

void paintCanvas (benchmark::State& state, bool speedPattern)
{
    bench::initialiseJuceOnce();
    auto processor = std::make_unique<KorvaneAudioProcessor>();
    auto sample = std::make_shared<SampleData>();
    sample->sampleRate = 44100.0;
    sample->buffer.setSize (2, 44100 * 4);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < sample->buffer.getNumSamples(); ++i)
            sample->buffer.setSample (ch, i, 0.5f * std::sin ((float) i * 0.01f));
    processor->installSample (sample, "bench.wav", true);

    KorvaneLookAndFeel lookAndFeel;
    KorvanePatternPreset pattern;
    pattern.lengthBeats = 4.0f;
    pattern.recordPosition = ! speedPattern;
    for (int i = 0; i <= 32; ++i)
        pattern.record.push_back (point ((float) i / 32.0f, speedPattern ? 2.0f * std::sin ((float) i) : 0.5f + 0.4f * std::sin ((float) i)));
    for (int i = 0; i <= 16; ++i)
        pattern.fader.push_back (point ((float) i / 16.0f, (float) (i % 2)));

    EnvelopeCanvas canvas;
    canvas.setLookAndFeel (&lookAndFeel);
    canvas.processor = processor.get();
    canvas.model.pattern = &pattern;
    // The height is 9/20 of the width, so 660 gives a 660 by 297 canvas and 1300 gives 1300 by
    // 585.
    canvas.setSize ((int) state.range (0), (int) state.range (0) * 9 / 20);
    canvas.model.setSelection (0, { 1, 2, 3 });
    canvas.playhead = 0.4f;

    // The image is allocated once, outside the loop, so each iteration times painting only; each
    // new Graphics simply paints over the previous frame.
    juce::Image image (juce::Image::ARGB, canvas.getWidth(), canvas.getHeight(), true, juce::SoftwareImageType());
    for (auto _ : state)
    {
        juce::Graphics g (image);
        canvas.paintEntireComponent (g, false);
        benchmark::ClobberMemory();
    }
    // With kIsIterationInvariantRate and kInvert the counter reads as the time per iteration
    // divided by 33 ms, so a 3.3 ms paint shows 0.1.
    state.counters["shareOfTick"] = benchmark::Counter (33.0e-3, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    // This clears the canvas's pointer to the local look-and-feel before either object goes out of
    // scope.
    canvas.setLookAndFeel (nullptr);
}

void BM_CanvasPaintSpeedPattern (benchmark::State& state)    { paintCanvas (state, true); }
void BM_CanvasPaintPositionPattern (benchmark::State& state) { paintCanvas (state, false); }
}

BENCHMARK (BM_CanvasPaintSpeedPattern)->Arg (660)->Arg (1300)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_CanvasPaintPositionPattern)->Arg (660)->Arg (1300)->Unit (benchmark::kMillisecond);
