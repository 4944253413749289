/*
 * Draws toggle buttons as animated switches. drawToggleButton chooses the switch's size from the
 * component ID and fetches the button's animation state through switchAnimationFor. That function
 * adds an entry at rest for an unseen button, updates its targets from the toggle and press state,
 * and starts a 16 ms ticker while the entry is unsettled. stepSwitchAnimations then advances every
 * live entry and repaints its button until none moves, and drawAnimatedSwitch renders one state.
 */
#include "look/KorvaneLookAndFeel.h"

#include "look/DrawingKit.h"
#include "look/Fonts.h"
#include "look/Palette.h"
#include "look/StyleContract.h"
#include "look/StyleReading.h"
#include "look/ToggleSpring.h"

#include <algorithm>
#include <cmath>

namespace
{
    const juce::Colour mainThumbOff    { 0xFFF4F4F2 };
    const juce::Colour smallThumbOff   { 0xFFB5B5B3 };
    const juce::Colour thumbOn         { 0xFF080909 };
    const juce::Colour captionColour   { 0xFFF4F4F2 };

    // A rounded bar whose corners are single cubics with handles at 0.45 of the corner size.
    juce::Path makeThumbPath (float tx, float ty, float tw, float th)
    {
        // c is the corner size, half the smaller side, and v is half the height. For a bar wider
        // than tall, c equals v, so both ends come out fully round.
        const float c = juce::jmin (tw, th) / 2.0f;
        const float v = th / 2.0f;

        juce::Path p;
        p.startNewSubPath (tx, ty + v);
        p.cubicTo (tx, ty + 0.45f * v, tx + 0.45f * c, ty, tx + c, ty);
        p.lineTo (tx + tw - c, ty);
        p.cubicTo (tx + tw - 0.45f * c, ty, tx + tw, ty + 0.45f * v, tx + tw, ty + v);
        p.cubicTo (tx + tw, ty + th - 0.45f * v, tx + tw - 0.45f * c, ty + th, tx + tw - c, ty + th);
        p.lineTo (tx + c, ty + th);
        p.cubicTo (tx + 0.45f * c, ty + th, tx, ty + th - 0.45f * v, tx, ty + v);
        p.closeSubPath();
        return p;
    }
}

//==============================================================================
void drawAnimatedSwitch (juce::Graphics& g, const SwitchAnimation& a, juce::Rectangle<float> bounds, float thumbInset,
                         float trackAlpha, bool drawOutline, juce::Colour thumbOffColour, juce::Colour thumbOnColour)
{
    const float x = bounds.getX(), y = bounds.getY(), bw = bounds.getWidth(), bh = bounds.getHeight();
    const float inset = thumbInset;
    const float p = a.position;
    // The clamped pc drives colours, the outline's alpha and the thumb's widening shift, while p
    // itself drives motion.
    const float pc = juce::jlimit (0.0f, 1.0f, p);
    const float r = bh / 2.0f;

    g.setColour (StyleReading::at (juce::Colours::white, trackAlpha));
    g.fillRoundedRectangle (bounds, r);

    if (drawOutline)
    {
        g.setColour (juce::Colours::white.withAlpha (0.22f * (1.0f - pc)));
        g.drawRoundedRectangle (x + 0.5f, y + 0.5f, juce::jmax (bw - 1.0f, 0.0f), juce::jmax (bh - 1.0f, 0.0f), r, 1.0f);
    }

    // The thumb stretches with speed and widens while pressed.
    const float D  = bh - 2.0f * inset;
    // Speed stretches the thumb: a velocity of 5 gives s = 0.2, and from 8.75 upward s stays at
    // 0.35.
    const float s  = juce::jmin (0.04f * std::abs (a.velocity), 0.35f);
    // For the main switch, D = 26 - 8 = 18. Fully pressed and at rest, E = 5.4, so the thumb is
    // 23.4 px wide.
    const float E  = (0.3f * a.highlight + s) * D;
    const float TW = D + E;
    const float TH = (1.0f - 0.25f * s) * D;

    // p is not clamped here: an overshooting spring carries the thumb past its rest.
    float tx = (x + inset) + ((x + bw - inset - D) - (x + inset)) * p - pc * E;
    // Subtracting pc · E keeps a widened thumb's right edge in place when on. The clamp then holds
    // it within half the inset of either end. For the main switch at p = 1 this gives tx = 23 - E,
    // bounded by 3 and 43 - TW.
    tx = tx < x + inset / 2.0f ? x + inset / 2.0f : juce::jmin (tx, x + bw - inset / 2.0f - TW);
    const float ty = y + r - TH / 2.0f;

    if (p > 0.002f)
    {
        // The brand gradient spreads out from the thumb as the switch turns on.
        const juce::Graphics::ScopedSaveState state (g);
        // The reveal is a circle around the thumb's centre. At p = 1 its radius is bw + 4, which
        // covers the whole track from any thumb position.
        g.reduceClipRegion (makeCirclePath ({ tx + TW / 2.0f, ty + TH / 2.0f }, (bw + 4.0f) * p));
        fillBrandSquircle (g, bounds, r, bounds, 1.0f, 1.0f);
    }

    const auto thumb = makeThumbPath (tx, ty, TW, TH);
    juce::DropShadow (juce::Colours::black.withAlpha (0.45f), 3, { 0, 1 }).drawForPath (g, thumb);
    g.setColour (thumbOffColour.interpolatedWith (thumbOnColour, pc));
    g.fillPath (thumb);
}

//==============================================================================
void KorvaneLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                           bool, bool shouldDrawButtonAsDown)
{
    const auto& id = button.getComponentID();
    const auto text = button.getButtonText();
    // One pixel is kept clear on each side, which is why the placements below add 1.
    const float W = (float) juce::jmax (button.getWidth() - 2, 0);
    const float H = (float) juce::jmax (button.getHeight() - 2, 0);
    const bool on = button.getToggleState();
    const bool enabled = button.isEnabled();

    // The reference points into switchAnimations and stays valid only until the next call, which
    // may erase or append entries.
    const auto& animation = switchAnimationFor (button, on, shouldDrawButtonAsDown);

    if (id == ComponentIds::mainToggle || id == ComponentIds::mainSnapToggle)
    {
        // The main switch is 44 × 26, centred vertically in the inner height.
        drawAnimatedSwitch (g, animation, { 1.0f, H / 2.0f + 1.0f - 13.0f, 44.0f, 26.0f },
                            4.0f, 0.1f, true, mainThumbOff, thumbOn);

        if (id == ComponentIds::mainToggle)
        {
            g.setColour (captionColour.withAlpha (enabled ? 0.82f : 0.35f));
            // The caption starts 8 px past the switch's right edge and takes the rest of the
            // width.
            drawAutoSizedText (g, text, { 53, 1, juce::roundToInt (juce::jmax (W + 1.0f - 53.0f, 0.0f)), juce::roundToInt (H) },
                               juce::Justification::centredLeft, 10.0f, 0.08f, false);
        }

        return;
    }

    // Without text, the small 32 px switch is centred horizontally; with text, it sits at the
    // left.
    const float x = text.isNotEmpty() ? 1.0f : W / 2.0f + 1.0f - 16.0f;
    drawAnimatedSwitch (g, animation, { x, H / 2.0f + 1.0f - 9.0f, 32.0f, 18.0f },
                        3.0f, 0.16f, false, smallThumbOff, thumbOn);

    if (text.isNotEmpty())
    {
        g.setColour ((on ? Palette::text : Palette::textMuted).withAlpha (enabled ? 1.0f : 0.35f));
        // The font size is 0.68 of the rounded height, capped at 10 and raised to at least 9.5. A
        // height of 20 gives 13.6, which becomes 10.
        const auto font = makeFont (juce::jmax (juce::jmin ((float) juce::roundToInt (H) * 0.68f, 10.0f), 9.5f), 0, 0.14f);
        drawTextWithEllipsis (g, text, { 43, 1, juce::roundToInt (juce::jmax (W + 1.0f - 43.0f, 0.0f)), juce::roundToInt (H) },
                              font, juce::Justification::centredLeft);
    }
}

//==============================================================================
SwitchAnimation& KorvaneLookAndFeel::switchAnimationFor (juce::Button& button, bool on, bool pressed)
{
    // Entries of deleted buttons are dropped here, lazily, rather than on every tick.
    switchAnimations.erase (std::remove_if (switchAnimations.begin(), switchAnimations.end(),
                                            [] (const SwitchAnimation& a) { return a.button == nullptr; }),
                            switchAnimations.end());

    const float target = on ? 1.0f : 0.0f;
    const float highlightTarget = pressed ? 1.0f : 0.0f;

    auto found = std::find_if (switchAnimations.begin(), switchAnimations.end(),
                               [&button] (const SwitchAnimation& a) { return a.button.get() == &button; });

    // A new entry starts with position and highlight already at their targets, so isSettled holds
    // and the ticker is not started for it.
    if (found == switchAnimations.end())
    {
        // A switch seen for the first time is drawn at rest.
        SwitchAnimation fresh;
        fresh.button = &button;
        fresh.position = fresh.target = target;
        fresh.velocity = 0.0f;
        fresh.highlight = fresh.highlightTarget = highlightTarget;
        switchAnimations.push_back (fresh);
        // After push_back, found points to the newly appended entry.
        found = std::prev (switchAnimations.end());
    }

    auto& entry = *found;
    // Targets are refreshed on every paint, so a toggle or press change starts the spring moving
    // from wherever it is.
    entry.target = target;
    entry.highlightTarget = highlightTarget;

    // The ticker is started only when motion is needed and it is not already running, so a
    // repeated paint neither restarts it nor resets its clock.
    if (! SwitchSpring::isSettled (entry) && ! switchTicker.isTimerRunning())
    {
        // A fresh start time, so the first step after a pause has a small frame.
        lastSwitchTickMs = nowMs();
        switchTicker.callback = [this] { stepSwitchAnimations(); };
        switchTicker.startTimer (16);
    }

    return entry;
}

void KorvaneLookAndFeel::stepSwitchAnimations()
{
    const double now = nowMs();
    // dt is clamped to 0..1/30 s, so a late tick advances the spring by at most one 30 Hz frame.
    const double dt = SwitchSpring::frameSeconds (lastSwitchTickMs, now);
    lastSwitchTickMs = now;

    bool anyRunning = false;

    // Repainting only marks the buttons dirty, so the list cannot change inside this loop.
    for (auto& entry : switchAnimations)
    {
        auto* button = entry.button.get();

        if (button == nullptr)
            continue;

        // advance returns true while the entry still moves. A settling entry is snapped in the
        // same call and still repainted below, so its final position gets drawn.
        if (SwitchSpring::advance (entry, dt))
            anyRunning = true;

        button->repaint();
    }

    // The ticker stops only once every live entry has settled; the next unsettled paint starts it
    // again.
    if (! anyRunning)
        switchTicker.stopTimer();
}
