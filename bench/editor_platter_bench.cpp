#include <benchmark/benchmark.h>

#include "editor/PlatterComponent.h"
#include "processor/KorvaneAudioProcessor.h"

// Cost of the platter view: one animation frame (the cached body, the turned artwork, the centre
// and the status dot, drawn every 16 ms), and the rebuild of the two cached layers after a
// resize or a change of display scale. Argument: the display scale.

namespace
{
    void initialiseJuceOnce()
    {
        static auto* gui = new juce::ScopedJuceInitialiser_GUI();
        juce::ignoreUnused (gui);
    }

    constexpr int platterSize = 420;
}

static void BM_PlatterFrame (benchmark::State& state)
{
    initialiseJuceOnce();
    KorvaneAudioProcessor processor;
    PlatterComponent platter (processor);
    platter.stopTimer();
    platter.setSize (platterSize, platterSize);

    const auto scale = (float) state.range (0);
    juce::Image target (juce::Image::ARGB, juce::roundToInt (platterSize * scale), juce::roundToInt (platterSize * scale), true);
    float rotation = 0.0f;

    for (auto _ : state)
    {
        rotation = std::fmod (rotation + 0.0089f, 1.0f);  // one 16 ms frame at normal speed
        processor.deck.uiRotation.store (rotation);
        juce::Graphics g (target);
        g.addTransform (juce::AffineTransform::scale (scale));
        platter.paintEntireComponent (g, true);
    }
}
BENCHMARK (BM_PlatterFrame)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);

static void BM_PlatterLayerRebuild (benchmark::State& state)
{
    initialiseJuceOnce();
    KorvaneAudioProcessor processor;
    PlatterComponent platter (processor);
    platter.stopTimer();

    const auto scale = (float) state.range (0);
    juce::Image target (juce::Image::ARGB, juce::roundToInt ((platterSize + 1) * scale), juce::roundToInt ((platterSize + 1) * scale), true);
    int grow = 0;

    for (auto _ : state)
    {
        grow ^= 1;  // alternate sizes so every paint rebuilds
        platter.setSize (platterSize + grow, platterSize + grow);
        juce::Graphics g (target);
        g.addTransform (juce::AffineTransform::scale (scale));
        platter.paintEntireComponent (g, true);
    }
}
BENCHMARK (BM_PlatterLayerRebuild)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);
