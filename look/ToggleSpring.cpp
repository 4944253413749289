/*
 * Steps toggle-switch animations. frameSeconds turns two tick timestamps into a clamped frame
 * time, and advance moves the thumb with the shared DampedSpring and the press highlight by an
 * exponential approach. isSettled decides when both are close enough to snap onto their targets
 * and report rest.
 */
#include "look/ToggleSpring.h"

#include <cmath>

namespace SwitchSpring
{
    double frameSeconds (double previousMs, double nowMs)
    {
        return juce::jlimit (0.0, maxFrameSeconds, (nowMs - previousMs) / 1000.0);
    }

    int subStepsFor (double dt)
    {
        return DampedSpring::subStepsFor (dt);
    }

    bool isSettled (const SwitchAnimation& a)
    {
        return std::abs (a.position - a.target) <= 0.001f
            && std::abs (a.velocity) <= 0.01f
            && std::abs (a.highlight - a.highlightTarget) <= 0.002f;
    }

    bool advance (SwitchAnimation& a, double dt)
    {
        spring.advance (a.position, a.velocity, a.target, dt);

        // This is an exact exponential step, so it holds for any dt. At dt = 1/60, 1 - e^(-0.4) ≈
        // 0.33 of the remaining gap is closed.
        a.highlight += (float) (1.0 - std::exp (-highlightRate * dt)) * (a.highlightTarget - a.highlight);

        if (isSettled (a))
        {
            a.position = a.target;
            a.velocity = 0.0f;
            a.highlight = a.highlightTarget;
            return false;
        }

        return true;
    }
}
