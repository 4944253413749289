#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "editor/KorvaneAudioProcessorEditor.h"
#include "processor/KorvaneAudioProcessor.h"

// Cost of the editor's own work: one refresh tick (runs 62.5 times a second), one paint of the
// window's own layer from the cached background, and a paint that must rebuild the background
// first (after a resize or a change of display scale). Argument: the display scale.

namespace
{
    // The editor as a host opens it, its timer stopped: the benchmark makes every tick itself.
    struct OpenEditor
    {
        bool juceReady = (bench::initialiseJuceOnce(), true);
        KorvaneAudioProcessor processor;
        KorvaneAudioProcessorEditor editor { processor };

        OpenEditor() { editor.stopTimer(); }
    };

    // The editor's default area at a display scale.
    juce::Image editorImage (float scale)
    {
        return { juce::Image::ARGB, juce::roundToInt (1040 * scale), juce::roundToInt (760 * scale), true };
    }
}

static void BM_EditorRefreshTick (benchmark::State& state)
{
    OpenEditor open;
    open.processor.isRecording = true;  // the recording highlight moves too

    for (auto _ : state)
        open.editor.timerCallback();
}
BENCHMARK (BM_EditorRefreshTick)->Unit (benchmark::kMicrosecond);

static void BM_EditorPaintCached (benchmark::State& state)
{
    OpenEditor open;
    const auto scale = (float) state.range (0);
    auto target = editorImage (scale);
    const auto paint = [&] (juce::Graphics& g) { open.editor.paint (g); };
    bench::paintScaled (target, scale, paint);

    for (auto _ : state)
        bench::paintScaled (target, scale, paint);
}
BENCHMARK (BM_EditorPaintCached)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);

static void BM_EditorPaintRebuildingBackground (benchmark::State& state)
{
    OpenEditor open;
    const auto scale = (float) state.range (0);
    auto target = editorImage (scale);
    bool wide = false;

    for (auto _ : state)
    {
        wide = ! wide;
        open.editor.setSize (wide ? 1041 : 1040, 760);  // any resize drops the cached background
        bench::paintScaled (target, scale, [&] (juce::Graphics& g) { open.editor.paint (g); });
    }
}
BENCHMARK (BM_EditorPaintRebuildingBackground)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);
