// The two-stage smoother that the deck plays and the sequencer's lanes and crossfader preview
// draw: its step, its closed form for many steps, and the two pole laws.
#include "engine/TwoStageSmoother.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// From rest at 0 toward 1: after n samples the output is 1 - c^n (1 + n (1 - c)).
double stepResponse (double pole, int n)
{
    return 1.0 - std::pow (pole, n) * (1.0 + n * (1.0 - pole));
}

// Samples the pair takes to rise from `from` to `to` of a unit step.
int samplesToRise (double pole, double from, double to)
{
    const TwoStageSmoother smoother (pole);
    double stage1 = 0.0, output = 0.0;
    int n = 0, start = -1;
    while (output < to && n < 10000000)
    {
        smoother.step (stage1, output, 1.0);
        ++n;
        if (start < 0 && output >= from)
            start = n;
    }
    return n - start;
}
}

TEST (TwoStageSmoother, aStepRisesWithoutOvershootAlongItsClosedForm)
{
    for (const double pole : { 0.5, 0.9, 0.999 })
    {
        const TwoStageSmoother smoother (pole);
        double stage1 = 0.0, output = 0.0, before = 0.0;
        for (int n = 1; n <= 5000; ++n)
        {
            smoother.step (stage1, output, 1.0);
            ASSERT_NEAR (output, stepResponse (pole, n), 1e-12) << "pole " << pole << ", sample " << n;
            ASSERT_LE (output, 1.0) << "pole " << pole << ", sample " << n;
            ASSERT_GE (output, before) << "pole " << pole << ", sample " << n;
            ASSERT_GE (stage1, output) << "the first stage leads: pole " << pole << ", sample " << n;
            before = output;
        }
    }
}

TEST (TwoStageSmoother, theDistanceToComeIsWhatTheStepsStillAddUpToBeyondTheTarget)
{
    struct Case { double pole, stage1, output, target; };
    const Case cases[] = { { 0.9, 0.0, 0.0, 1.0 }, { 0.99, 1.2, 1.0, 1.0667 }, { 0.999, -0.5, 0.3, 0.25 }, { 0.0, 3.0, 2.0, 1.0 } };
    for (const auto& c : cases)
    {
        const TwoStageSmoother smoother (c.pole);
        double stage1 = c.stage1, output = c.output, beyond = 0.0;
        for (int n = 0; n < 200000; ++n)
            beyond += smoother.step (stage1, output, c.target) - c.target;
        EXPECT_NEAR (smoother.distanceToCome (c.stage1, c.output, c.target), beyond, 1e-7) << "pole " << c.pole;
    }
}

TEST (TwoStageSmoother, poleZeroFollowsAtOnce)
{
    const TwoStageSmoother smoother (0.0);
    double stage1 = -3.0, output = 2.5;
    EXPECT_EQ (smoother.step (stage1, output, 0.75), 0.75);
    EXPECT_EQ (stage1, 0.75);
    EXPECT_EQ (output, 0.75);
}

// The needle path steps a held target many samples at once; it must land where the samples taken
// one by one land, and travel as far.
TEST (TwoStageSmoother, manyStepsAtOnceMatchTheStepsTakenOneByOne)
{
    struct Case { double pole, stage1, output, target, n; };
    const Case cases[] = {
        { 0.0, 1.0, 1.0, -2.0, 32.0 },     // follows at once
        { 0.5, 0.0, 0.0, 1.0, 1.0 },
        { 0.9, 2.0, -1.0, 0.5, 7.0 },      // the stages apart, the output moving away first
        { 0.99, -4.0, -4.0, 4.0, 100.0 },
        { 0.9995, 1.0, 0.8, 1.0, 5000.0 }, // settling onto a target it nearly holds
    };

    for (const auto& c : cases)
    {
        const TwoStageSmoother smoother (c.pole);
        double stage1 = c.stage1, output = c.output, sum = 0.0;
        for (int i = 0; i < (int) c.n; ++i)
            sum += smoother.step (stage1, output, c.target);

        double s1 = c.stage1, out = c.output;
        const double closedSum = smoother.steps (s1, out, c.target, c.n);

        const double scale = std::abs (sum) + c.n;
        EXPECT_NEAR (closedSum, sum, 1e-9 * scale) << "pole " << c.pole << ", " << c.n << " samples";
        EXPECT_NEAR (s1, stage1, 1e-9) << "pole " << c.pole << ", " << c.n << " samples";
        EXPECT_NEAR (out, output, 1e-9) << "pole " << c.pole << ", " << c.n << " samples";
    }
}

// The needle path and a held pattern's path follow a chunk's ramp of targets at once; they must
// land where the deck's samples taken one by one land, and travel as far.
TEST (TwoStageSmoother, aRampAtOnceMatchesItsSamplesTakenOneByOne)
{
    struct Case { double pole, stage1, output, from, to, n; };
    const Case cases[] = {
        { 0.0, 1.0, 1.0, -2.0, 3.0, 32.0 },    // follows at once: the targets themselves
        { 0.5, 0.0, 0.0, 0.0, 1.0, 1.0 },      // one sample: the target `to`
        { 0.97, -2.4, -2.3, 2.4, 2.1, 32.0 },  // a turn from backwards into a falling ramp
        { 0.99, 4.0, 4.0, 4.0, -4.0, 31.0 },
        { 0.9998, 1.0, 0.9, 1.0, 1.5, 5000.0 },
        { 0.9, 0.3, 0.3, 0.3, 0.3, 17.0 },     // a flat ramp is a held target
    };

    for (const auto& c : cases)
    {
        const TwoStageSmoother smoother (c.pole);
        double stage1 = c.stage1, output = c.output, sum = 0.0;
        for (int k = 1; k <= (int) c.n; ++k)
            sum += smoother.step (stage1, output, c.from + (c.to - c.from) * k / c.n);

        double s1 = c.stage1, out = c.output;
        const double closedSum = smoother.ramp (s1, out, c.from, c.to, c.n);

        const double scale = std::abs (sum) + c.n;
        EXPECT_NEAR (closedSum, sum, 1e-9 * scale) << "pole " << c.pole << ", " << c.n << " samples";
        EXPECT_NEAR (s1, stage1, 1e-9) << "pole " << c.pole << ", " << c.n << " samples";
        EXPECT_NEAR (out, output, 1e-9) << "pole " << c.pole << ", " << c.n << " samples";
    }
}

// A platter time T: each of the two stages keeps 1/e of its distance after T/2.
TEST (TwoStageSmoother, platterPolesGiveEachStageHalfTheTime)
{
    struct Case { float ms; double sampleRate; };
    const Case cases[] = { { 600.0f, 48000.0 }, { 80.0f, 44100.0 }, { 2.0f, 96000.0 } };
    for (const auto& c : cases)
    {
        const double pole = platterSmoothingCoefficient (c.ms, c.sampleRate);
        const double halfTimeSamples = c.ms * 0.0005 * c.sampleRate;
        EXPECT_NEAR (std::pow (pole, halfTimeSamples), std::exp (-1.0), 1e-9) << c.ms << " ms at " << c.sampleRate;
    }
}

TEST (TwoStageSmoother, timesTooShortOrNotANumberFollowAtOnce)
{
    struct Case { const char* what; float ms; };
    const Case cases[] = { { "0 ms", 0.0f }, { "negative", -5.0f }, { "NaN", std::nanf ("") },
                           { "under 0.002 ms", 0.0019f } };
    for (const auto& c : cases)
        EXPECT_EQ (platterSmoothingCoefficient (c.ms, 48000.0), 0.0) << c.what;

    const Case lags[] = { { "0 ms", 0.0f }, { "under 0.02 ms", 0.0199f }, { "negative", -1.0f }, { "NaN", std::nanf ("") } };
    for (const auto& c : lags)
        EXPECT_EQ (faderLagCoefficient (c.ms, 48000.0), 0.0) << c.what;
}

// The fader lag is the pair's 10 to 90 % rise time, up to 20 ms.
TEST (TwoStageSmoother, aFaderLagIsThePairsRiseTimeUpTo20Ms)
{
    constexpr double sampleRate = 48000.0;
    struct Case { float ms; double riseMs; };
    const Case cases[] = { { 1.0f, 1.0 }, { 5.0f, 5.0 }, { 20.0f, 20.0 }, { 50.0f, 20.0 } };
    for (const auto& c : cases)
    {
        const double rise = samplesToRise (faderLagCoefficient (c.ms, sampleRate), 0.1, 0.9) * 1000.0 / sampleRate;
        EXPECT_NEAR (rise, c.riseMs, 0.02 * c.riseMs) << "lag " << c.ms << " ms rises in " << rise << " ms";
    }
}
