#pragma once

#include <algorithm>
#include <cmath>

// A unit mass on a damped spring, integrated by semi-implicit Euler in sub-steps of at most
// 1/240 s, so a jittery or stalled timer can neither make it ring harder nor blow it up. It moves
// a toggle switch's thumb and slides the editor's pages; what each does when the spring comes to
// rest (snap, clamp) is its own.
struct DampedSpring
{
    float stiffness;  // per second squared
    float damping;    // per second

    static constexpr double subStepsPerSecond = 240.0;

    // Critically damped at natural frequency omega (per second): the fastest settling without
    // overshoot.
    static constexpr DampedSpring critical (float omega) noexcept { return { omega * omega, 2.0f * omega }; }

    // Sub-steps for a frame: max(1, ceil(seconds x 240)). Worked out in the precision of the
    // caller's clock (the look's ticker keeps double, the editor's pages float), so a frame of
    // 1/60 s counts as its own clock counts it.
    template <typename Seconds>
    static int subStepsFor (Seconds seconds) noexcept
    {
        return std::max (1, (int) std::ceil (seconds * (Seconds) subStepsPerSecond));
    }

    // Moves position and velocity on by a frame toward target: in each sub-step the velocity takes
    // the spring's pull first, then the position moves by the new velocity.
    template <typename Seconds>
    void advance (float& position, float& velocity, float target, Seconds seconds) const noexcept
    {
        const int n = subStepsFor (seconds);
        const auto h = (float) (seconds / (Seconds) n);

        for (int i = 0; i < n; ++i)
        {
            velocity += (stiffness * (target - position) - damping * velocity) * h;
            position += velocity * h;
        }
    }
};
