/*
 * Runs the self-owning pop-in animation. popIn sets the component to 80 % scale about a pivot with
 * zero alpha and starts a 16 ms timer. Each tick computes the scale from a closed-form damped
 * spring and the alpha from a linear fade, both from the time elapsed on the injected clock.
 */
#include "look/PopIn.h"

#include <cmath>

namespace
{
    // Spring: natural frequency 19 rad/s, damping ratio 0.6.
    constexpr double decayPerSecond = 11.4;   // zeta x omega0
    // 19 x sqrt(1 - 0.36) = 19 x 0.8 = 15.2, with 11.4 = 0.6 x 19 above.
    constexpr double dampedFrequency = 15.2;  // omega0 x sqrt(1 - zeta^2)
    // 0.6 / 0.8 = 0.75; this weight makes the spring start with zero velocity.
    constexpr double sineWeight = 0.75;       // zeta / sqrt(1 - zeta^2)
    constexpr float startScale = 0.8f;
    constexpr double fadeMs = 140.0;
    constexpr double endMs = 450.0;
    constexpr int timerPeriodMs = 16;
}

double hiResClockMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}

PopInAnim::PopInAnim (AnimationClock clockToUse)
    : clock (clockToUse ? std::move (clockToUse) : AnimationClock (hiResClockMs))
{
    // The start time is taken at construction, so the first tick already sees about one timer
    // period elapsed.
    startMs = clock();
}

void PopInAnim::timerCallback()
{
    auto* target = component.get();

    // Once the component is deleted its weak reference turns null and the animation deletes
    // itself; nothing may touch members after delete this.
    if (target == nullptr)
    {
        delete this;
        return;
    }

    const double t = clock() - startMs;

    if (t >= endMs)
    {
        // Reset exactly, whatever the spring's last value was.
        target->setTransform ({});
        target->setAlpha (1.0f);
        delete this;
        return;
    }

    const double s = t / 1000.0;
    // The step response of the under-damped spring: 0 at t = 0, settling towards 1 with overshoot,
    // so the scale runs from 0.8 and can briefly exceed 1.
    const double x = 1.0 - std::exp (-decayPerSecond * s)
                               * (std::cos (dampedFrequency * s) + sineWeight * std::sin (dampedFrequency * s));
    const auto scale = (float) (startScale + (1.0f - startScale) * x);

    target->setTransform (juce::AffineTransform::scale (scale, scale, pivot.x, pivot.y));
    // At t = 70 ms the alpha is 0.5; from 140 ms on it stays 1 while the scale may still be
    // settling.
    target->setAlpha ((float) juce::jlimit (0.0, 1.0, t / fadeMs));
}

juce::WeakReference<PopInAnim> popIn (juce::Component& component, juce::Point<int> from, AnimationClock clock)
{
    auto* anim = new PopInAnim (std::move (clock));
    anim->component = &component;
    anim->pivot = (from - component.getPosition()).toFloat();

    component.setAlpha (0.0f);
    component.setTransform (juce::AffineTransform::scale (startScale, startScale, anim->pivot.x, anim->pivot.y));

    anim->startTimer (timerPeriodMs);
    return anim;
}
