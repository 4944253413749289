/*
 * Computes the popup drop-in as stateless functions of the milliseconds since its first step.
 * springEnvelope gives the normalised displacement of an under-damped spring released from rest,
 * and dropOffset rounds it to whole pixels. windowAlpha and itemAlpha give eased fades, so a
 * caller passes the same time to each of them every frame.
 */
#include "look/PopupTimeline.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace PopupTimeline
{
    namespace
    {
        constexpr double naturalFrequency = 17.0;
        constexpr double dampingRatio = 0.62;
        constexpr double decayRate = naturalFrequency * dampingRatio;   // 10.54 per second
        const double dampedFrequency = naturalFrequency * std::sqrt (1.0 - dampingRatio * dampingRatio);
    }

    double springEnvelope (double tMs)
    {
        const double s = tMs / 1000.0;
        // The sine term, weighted by decayRate / dampedFrequency, makes the slope zero at t = 0,
        // so the window starts at rest. At t = 0 the envelope is exactly 1, giving a 12 px offset.
        return std::exp (-decayRate * s) * (std::cos (dampedFrequency * s) + (decayRate / dampedFrequency) * std::sin (dampedFrequency * s));
    }

    int dropOffset (double tMs)
    {
        return juce::roundToInt (dropPixels * springEnvelope (tMs));
    }

    float windowAlpha (double tMs)
    {
        const double p = juce::jlimit (0.0, 1.0, tMs / windowFadeMs);
        return (float) (1.0 - std::pow (1.0 - p, 3.0));
    }

    float itemAlpha (double tMs, int itemIndex)
    {
        // Each item waits 22 ms per index before fading. Item 2 at 100 ms gives q = (100 - 44) /
        // 170 ≈ 0.33, so the alpha is 1 - 0.67² ≈ 0.55; before its start q clamps to 0.
        const double q = juce::jlimit (0.0, 1.0, (tMs - itemStaggerMs * itemIndex) / itemFadeMs);
        return (float) (1.0 - (1.0 - q) * (1.0 - q));
    }
}
