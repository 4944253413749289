#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "BenchSupport.h"
#include "look/DrawingKit.h"
#include "look/Fonts.h"
#include "look/KorvaneLookAndFeel.h"

// Cost of the drawings that run while painting: the dot grid over the editor's default area
// (drawn once per size into a cached background), the grain texture (built once per set of
// shared resources), a brand fill with grain, and font lookups from the cache.

static void BM_DotGrid_EditorArea (benchmark::State& state)
{
    bench::initialiseJuceOnce();
    juce::Image image (juce::Image::ARGB, 1040, 760, true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        drawDotGrid (g, { 0, 0, 1040, 760 });
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_DotGrid_EditorArea)->Unit (benchmark::kMillisecond);

static void BM_GrainTexture_Create (benchmark::State& state)
{
    bench::initialiseJuceOnce();
    for (auto _ : state)
        benchmark::DoNotOptimize (createGrainTexture());
}
BENCHMARK (BM_GrainTexture_Create)->Unit (benchmark::kMillisecond);

static void BM_BrandSquircle_KnobSized (benchmark::State& state)
{
    bench::initialiseJuceOnce();
    KorvaneLookAndFeel lookAndFeel;
    juce::Image image (juce::Image::ARGB, 120, 80, true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        fillBrandSquircle (g, { 10.0f, 10.0f, 100.0f, 60.0f }, 12.0f, { 10.0f, 10.0f, 100.0f, 60.0f }, 1.0f, 1.0f);
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_BrandSquircle_KnobSized)->Unit (benchmark::kMicrosecond);

static void BM_MakeFont_CachedLookup (benchmark::State& state)
{
    bench::initialiseJuceOnce();
    KorvaneLookAndFeel lookAndFeel;
    makeFont (12.0f, 1, 0.02f);

    for (auto _ : state)
        benchmark::DoNotOptimize (makeFont (12.0f, 1, 0.02f));
}
BENCHMARK (BM_MakeFont_CachedLookup);

static void BM_DrawTextWithEllipsis_Cut (benchmark::State& state)
{
    bench::initialiseJuceOnce();
    KorvaneLookAndFeel lookAndFeel;
    const auto font = makeFont (12.0f, 1, 0.0f);
    juce::Image image (juce::Image::ARGB, 200, 30, true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        drawTextWithEllipsis (g, "SEQUENCER SLOT TWELVE: LIVE TAKE", { 0, 0, 90, 30 }, font, juce::Justification::centredLeft);
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_DrawTextWithEllipsis_Cut)->Unit (benchmark::kMicrosecond);
