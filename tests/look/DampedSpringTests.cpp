// The damped spring that moves the toggle switches' thumbs and slides the editor's pages.
#include "look/DampedSpring.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (DampedSpring, aFrameTakesSubStepsOfAtMostA240thOfASecond)
{
    struct Case { double seconds; int subSteps; };
    const Case cases[] = { { 0.0, 1 }, { 1.0 / 240.0, 1 }, { 0.0042, 2 }, { 1.0 / 60.0, 4 }, { 1.0 / 30.0, 8 }, { 0.05, 12 } };
    for (const auto& c : cases)
        EXPECT_EQ (DampedSpring::subStepsFor (c.seconds), c.subSteps) << c.seconds << " s";

    // The page clock counts in float: its 1/60 s is a hair above 4/240 in double but 4 sub-steps
    // in its own precision.
    EXPECT_EQ (DampedSpring::subStepsFor (1.0f / 60.0f), 4);
    EXPECT_EQ (DampedSpring::subStepsFor ((double) (1.0f / 60.0f)), 5);
}

// Critically damped at omega, from rest at 0 toward 1: x(t) = 1 - (1 + omega t) e^(-omega t), never
// past the target, whatever the frames are. The sub-steps are semi-implicit Euler, which runs about
// 2 % of the travel ahead of the exact curve early on, the same at every frame rate.
TEST (DampedSpring, aCriticalSpringFollowsItsLawWithoutOvershootAtAnyFrameRate)
{
    constexpr float omega = 18.0f;
    const auto spring = DampedSpring::critical (omega);
    EXPECT_EQ (spring.stiffness, omega * omega);
    EXPECT_EQ (spring.damping, 2.0f * omega);

    for (const float frame : { 1.0f / 240.0f, 1.0f / 60.0f, 0.05f })
    {
        float x = 0.0f, v = 0.0f, t = 0.0f;
        while (t < 1.0f)
        {
            spring.advance (x, v, 1.0f, frame);
            t += frame;
            const double law = 1.0 - (1.0 + omega * t) * std::exp (-omega * t);
            ASSERT_LE (x, 1.0f) << "frame " << frame << " s, at " << t << " s";
            ASSERT_NEAR (x, law, 0.03) << "frame " << frame << " s, at " << t << " s";
        }
    }
}

// Under-damped (the switches' 420 and 26) it rings: past the target once, then settles.
TEST (DampedSpring, anUnderdampedSpringOvershootsThenSettles)
{
    const DampedSpring spring { 420.0f, 26.0f };
    float x = 0.0f, v = 0.0f, highest = 0.0f;
    for (int frame = 0; frame < 120; ++frame)
    {
        spring.advance (x, v, 1.0f, 1.0 / 60.0);
        highest = std::max (highest, x);
    }
    EXPECT_GT (highest, 1.0f) << "no overshoot";
    EXPECT_LT (highest, 1.1f) << "rings too hard";
    EXPECT_NEAR (x, 1.0f, 1e-3f) << "not settled after 2 s";
}
