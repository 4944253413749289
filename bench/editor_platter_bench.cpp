#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "editor/PlatterComponent.h"
#include "processor/KorvaneAudioProcessor.h"

// Cost of the platter view: one animation frame (the cached body, the turned artwork, the centre
// and the status dot, drawn every 16 ms), and the rebuild of the two cached layers after a
// resize or a change of display scale. Argument: the display scale.

namespace
{
    constexpr int platterSize = 420;

    // The platter as the editor shows it, its timer stopped: the benchmark draws every frame itself.
    struct ShownPlatter
    {
        bool juceReady = (bench::initialiseJuceOnce(), true);
        KorvaneAudioProcessor processor;
        PlatterComponent platter { processor };

        ShownPlatter() { platter.stopTimer(); }

        void paint (juce::Image& target, float scale)
        {
            bench::paintScaled (target, scale, [this] (juce::Graphics& g) { platter.paintEntireComponent (g, true); });
        }
    };

    juce::Image squareImage (int size, float scale)
    {
        return { juce::Image::ARGB, juce::roundToInt (size * scale), juce::roundToInt (size * scale), true };
    }
}

static void BM_PlatterFrame (benchmark::State& state)
{
    ShownPlatter shown;
    shown.platter.setSize (platterSize, platterSize);

    const auto scale = (float) state.range (0);
    auto target = squareImage (platterSize, scale);
    float rotation = 0.0f;

    for (auto _ : state)
    {
        rotation = std::fmod (rotation + 0.0089f, 1.0f);  // one 16 ms frame at normal speed
        shown.processor.deck.uiRotation.store (rotation);
        shown.paint (target, scale);
    }
}
BENCHMARK (BM_PlatterFrame)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);

static void BM_PlatterLayerRebuild (benchmark::State& state)
{
    ShownPlatter shown;

    const auto scale = (float) state.range (0);
    auto target = squareImage (platterSize + 1, scale);
    int grow = 0;

    for (auto _ : state)
    {
        grow ^= 1;  // alternate sizes so every paint rebuilds
        shown.platter.setSize (platterSize + grow, platterSize + grow);
        shown.paint (target, scale);
    }
}
BENCHMARK (BM_PlatterLayerRebuild)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);
