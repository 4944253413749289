#include "engine/TwoStageSmoother.h"

#include <algorithm>
#include <cmath>

double TwoStageSmoother::steps (double& stage1, double& output, double target, double n) const noexcept
{
    const auto a = stage1 - target, b = output - target;

    if (! (c > 0.0))
    {
        stage1 = output = target;
        return n * target;
    }

    // Each stage's distance shrinks by the pole per sample. After i samples: stage 1 at a c^i,
    // the output at c^i (b + i (1 - c) a).
    const auto cn = std::pow (c, n);
    const auto s1 = c * (1.0 - cn) / (1.0 - c);                                        // sum of c^i
    const auto s2 = c * (1.0 - (n + 1.0) * cn + n * cn * c) / ((1.0 - c) * (1.0 - c));   // sum of i c^i
    const auto sum = n * target + b * s1 + (1.0 - c) * a * s2;

    stage1 = target + a * cn;
    output = target + cn * (b + n * (1.0 - c) * a);
    return sum;
}

double TwoStageSmoother::ramp (double& stage1, double& output, double from, double to, double n) const noexcept
{
    return ramp (stage1, output, from, to, n, c > 0.0 ? std::pow (c, n) : 0.0);
}

double TwoStageSmoother::ramp (double& stage1, double& output, double from, double to, double n, double cn) const noexcept
{
    const auto slope = (to - from) / n;
    const auto targetSum = n * from + slope * n * (n + 1.0) / 2.0;

    if (! (c > 0.0))
    {
        stage1 = output = to;
        return targetSum;
    }

    // A stage that follows a ramp settles `lag` behind it, the output twice that; what is left of
    // each stage's distance from there shrinks by the pole per sample, as in steps.
    const auto lag = slope * c / (1.0 - c);
    const auto a = stage1 - (from - lag), b = output - (from - 2.0 * lag);
    const auto s1 = c * (1.0 - cn) / (1.0 - c);
    const auto s2 = c * (1.0 - (n + 1.0) * cn + n * cn * c) / ((1.0 - c) * (1.0 - c));
    const auto sum = targetSum - 2.0 * lag * n + b * s1 + (1.0 - c) * a * s2;

    stage1 = to - lag + a * cn;
    output = to - 2.0 * lag + cn * (b + n * (1.0 - c) * a);
    return sum;
}

double TwoStageSmoother::distanceToCome (double stage1, double output, double target) const noexcept
{
    // The sum of steps' closed form less n targets, as n grows without end.
    if (! (c > 0.0 && c < 1.0))
        return 0.0;
    return c * ((stage1 - target) + (output - target)) / (1.0 - c);
}

double platterSmoothingCoefficient (float ms, double sampleRate)
{
    const double m = std::max (ms == ms ? (double) ms : 0.0, 0.0);
    return m * 0.0005 > 1e-6 ? std::exp (-1.0 / (m * 0.0005 * sampleRate)) : 0.0;
}

double faderLagCoefficient (float ms, double sampleRate)
{
    if (! (ms >= 0.02f))
        return 0.0;
    return std::exp (-1.0 / ((double) std::min (ms, 20.0f) * 0.001 / 3.35 * sampleRate));
}
