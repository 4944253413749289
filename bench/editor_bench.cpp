#include <benchmark/benchmark.h>

#include "editor/KorvaneAudioProcessorEditor.h"
#include "processor/KorvaneAudioProcessor.h"

// Cost of the editor's own work: one refresh tick (runs 62.5 times a second), one paint of the
// window's own layer from the cached background, and a paint that must rebuild the background
// first (after a resize or a change of display scale). Argument: the display scale.

namespace
{
    void initialiseJuceOnce()
    {
        static auto* gui = new juce::ScopedJuceInitialiser_GUI();
        juce::ignoreUnused (gui);
    }
}

static void BM_EditorRefreshTick (benchmark::State& state)
{
    initialiseJuceOnce();
    KorvaneAudioProcessor processor;
    KorvaneAudioProcessorEditor editor (processor);
    editor.stopTimer();
    processor.isRecording = true;  // the recording highlight moves too

    for (auto _ : state)
        editor.timerCallback();
}
BENCHMARK (BM_EditorRefreshTick)->Unit (benchmark::kMicrosecond);

static void BM_EditorPaintCached (benchmark::State& state)
{
    initialiseJuceOnce();
    KorvaneAudioProcessor processor;
    KorvaneAudioProcessorEditor editor (processor);
    editor.stopTimer();

    const auto scale = (float) state.range (0);
    juce::Image target (juce::Image::ARGB, juce::roundToInt (1040 * scale), juce::roundToInt (760 * scale), true);
    {
        juce::Graphics g (target);
        g.addTransform (juce::AffineTransform::scale (scale));
        editor.paint (g);
    }

    for (auto _ : state)
    {
        juce::Graphics g (target);
        g.addTransform (juce::AffineTransform::scale (scale));
        editor.paint (g);
    }
}
BENCHMARK (BM_EditorPaintCached)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);

static void BM_EditorPaintRebuildingBackground (benchmark::State& state)
{
    initialiseJuceOnce();
    KorvaneAudioProcessor processor;
    KorvaneAudioProcessorEditor editor (processor);
    editor.stopTimer();

    const auto scale = (float) state.range (0);
    juce::Image target (juce::Image::ARGB, juce::roundToInt (1040 * scale), juce::roundToInt (760 * scale), true);
    bool wide = false;

    for (auto _ : state)
    {
        wide = ! wide;
        editor.setSize (wide ? 1041 : 1040, 760);  // any resize drops the cached background
        juce::Graphics g (target);
        g.addTransform (juce::AffineTransform::scale (scale));
        editor.paint (g);
    }
}
BENCHMARK (BM_EditorPaintRebuildingBackground)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);
