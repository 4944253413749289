/*
 * Times the widget drawing code, each case drawing into a software image or target that is reused
 * across iterations. A component sized like the editor is the source that renderBlurredSnapshot
 * captures for a 232 by 330 menu rectangle, and that snapshot then feeds the glass effect at
 * display scales 1 and 2. The knob and switch cases draw at fixed values, while the spring case
 * times a single 1/60 s advance toward target 1.
 */
#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "BenchSupport.h"
#include "look/DrawingKit.h"
#include "look/GlassEffect.h"
#include "look/KorvaneLookAndFeel.h"
#include "look/Sliders.h"
#include "look/ToggleSpring.h"

// Cost of the widget drawings: the glass backdrop (rendered and blurred once per menu window, at
// its first animation step), the glass drawn on every paint of a menu, a main knob and a toggle
// switch (painted on every value change or spring frame), and one spring frame.

namespace
{
    // An editor-sized window behind the menu: the dot grid and a panel.
    struct EditorLikeBackdrop : public juce::Component
    {
        // The 1040 by 760 bounds fully contain the menu rectangle used below, which starts at
        // (300, 200) and ends at (532, 530).
        EditorLikeBackdrop() { setBounds (0, 0, 1040, 760); }

        void paint (juce::Graphics& g) override
        {
            drawDotGrid (g, getLocalBounds());
            drawPanel (g, { 40.0f, 80.0f, 600.0f, 400.0f }, 12.0f);
        }
    };
}

static void BM_GlassBackdrop_MenuOverEditor (benchmark::State& state)
{
    bench::initialiseJuceOnce();
    KorvaneLookAndFeel lookAndFeel;
    EditorLikeBackdrop backdrop;

    for (auto _ : state)
        benchmark::DoNotOptimize (renderBlurredSnapshot (backdrop, { 300, 200, 232, 330 }));
}
BENCHMARK (BM_GlassBackdrop_MenuOverEditor)->Unit (benchmark::kMillisecond);

static void BM_GlassEffect_MenuPaint (benchmark::State& state)
{
    bench::initialiseJuceOnce();
    KorvaneLookAndFeel lookAndFeel;
    EditorLikeBackdrop backdrop;
    juce::Component window;
    window.setBounds (0, 0, 232, 330);

    KorvaneLookAndFeel::GlassEffect glass (window);
    // The snapshot is rendered once, before the loop, so the timed loop measures only the
    // per-paint cost of applying the glass.
    glass.backdrop = renderBlurredSnapshot (backdrop, { 300, 200, 232, 330 });

    // The items and target images grow with the scale, so scale 2 paints 464 by 660 pixels, which
    // is four times the area at scale 1.
    const auto scale = (float) state.range (0);
    juce::Image items (juce::Image::ARGB, (int) (232 * scale), (int) (330 * scale), true);
    juce::Image target (juce::Image::ARGB, items.getWidth(), items.getHeight(), true);

    for (auto _ : state)
    {
        juce::Graphics g (target);
        glass.applyEffect (items, g, scale, 1.0f);
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_GlassEffect_MenuPaint)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);

static void BM_MainKnob_80px (benchmark::State& state)
{
    bench::initialiseJuceOnce();
    KorvaneLookAndFeel lookAndFeel;
    juce::Image image (juce::Image::ARGB, 80, 80, true);
    // The arc runs from 1.2π to 2.8π radians, a sweep of 1.6π (288 degrees). The value 0.63 sits
    // 63% of the way along it, matching the "63 %" text.
    const float start = juce::MathConstants<float>::pi * 1.2f, end = juce::MathConstants<float>::pi * 2.8f;

    for (auto _ : state)
    {
        juce::Graphics g (image);
        drawMainKnob (g, 0, 0, 80, 80, 0.63f, start, end, "63 %", false);
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_MainKnob_80px)->Unit (benchmark::kMicrosecond);

static void BM_ToggleSwitch_MidSpring (benchmark::State& state)
{
    bench::initialiseJuceOnce();
    KorvaneLookAndFeel lookAndFeel;
    juce::Image image (juce::Image::ARGB, 48, 30, true);
    // A position of 0.6, moving at velocity 5 toward target 1, holds the switch mid-travel, so
    // every paint draws the in-between state rather than a resting one.
    SwitchAnimation a;
    a.position = 0.6f;
    a.velocity = 5.0f;
    a.target = 1.0f;

    for (auto _ : state)
    {
        juce::Graphics g (image);
        drawAnimatedSwitch (g, a, { 1.0f, 2.0f, 44.0f, 26.0f }, 4.0f, 0.1f, true,
                            juce::Colour (0xFFF4F4F2), juce::Colour (0xFF080909));
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_ToggleSwitch_MidSpring)->Unit (benchmark::kMicrosecond);

static void BM_SwitchSpring_Frame (benchmark::State& state)
{
    for (auto _ : state)
    {
        // The animation is rebuilt every iteration, so each advance starts from the same state and
        // not from where the previous frame left it.
        SwitchAnimation a;
        a.target = 1.0f;
        benchmark::DoNotOptimize (SwitchSpring::advance (a, 1.0 / 60.0));
    }
}
BENCHMARK (BM_SwitchSpring_Frame);
