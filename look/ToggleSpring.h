#pragma once

#include "look/DampedSpring.h"
#include "look/KorvaneLookAndFeel.h"

// The spring that carries a toggle switch's thumb: stiffness 420 and damping 26 on a unit mass,
// under-damped so the thumb overshoots a little before it settles. Pure functions: the look and
// feel's ticker feeds them the time between its steps.
namespace SwitchSpring
{
    constexpr double stiffness = 420.0;
    constexpr double damping = 26.0;
    constexpr DampedSpring spring { (float) stiffness, (float) damping };
    constexpr double maxFrameSeconds = 1.0 / 30.0;   // a stalled message thread never makes the thumb jump
    constexpr double highlightRate = 24.0;           // per second, exponential approach

    // Seconds between two ticks, clamped to 0..1/30.
    double frameSeconds (double previousMs, double nowMs);

    // Number of sub-steps for a frame: max(1, ceil(dt x 240)).
    int subStepsFor (double frameSeconds);

    bool isSettled (const SwitchAnimation&);

    // Advances one switch by a frame (semi-implicit Euler in sub-steps, the press amount by an
    // exponential approach). A switch that comes to rest is snapped exactly onto its target.
    // Returns true while it still moves.
    bool advance (SwitchAnimation&, double frameSeconds);
}

// Draws one switch from its animation state (track, outline, brand reveal, thumb and shadow).
void drawAnimatedSwitch (juce::Graphics&, const SwitchAnimation&, juce::Rectangle<float> bounds, float thumbInset,
                         float trackAlpha, bool drawOutline, juce::Colour thumbOffColour, juce::Colour thumbOnColour);
