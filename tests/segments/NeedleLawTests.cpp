// The laws every view of a needle path shares: the fold into the loop for Loop and Bounce, the lap
// of a new point, where the needle starts, a speed pattern's path as points, and the swing a
// placement may have.

#include "common/PatternTestSupport.h"
#include "patterns/CurveEvaluation.h"
#include "patterns/FactoryPatterns.h"
#include "patterns/NeedlePath.h"
#include "patterns/SegmentSplice.h"

#include <gtest/gtest.h>

#include <cmath>

using patterntest::linear;
using patterntest::point;
using patterntest::positionPattern;
using patterntest::speedPattern;

namespace
{

    NeedleMaterial material (double loopSeconds, double bpm, LoopEdge edge = LoopEdge::wrap)
    {
        NeedleMaterial m;
        m.loopSeconds = loopSeconds;
        m.bpm = bpm;
        m.edge = edge;
        return m;
    }

}

TEST (NeedleLaws, FoldWrapsForLoopAndReflectsForBounce)
{
    struct Case { double position; float wrap, bounce; };
    const Case cases[] = {
        { 0.3,   0.3f,  0.3f },
        { 1.0,   1.0f,  1.0f },
        { 1.25,  0.25f, 0.75f },
        { 2.0,   1.0f,  0.0f },   // the top of the lap from 1: Bounce is back at the loop's start
        { 2.25,  0.25f, 0.25f },
        { -0.2,  0.8f,  0.2f },
        { -1.0,  0.0f,  1.0f },
        { 17.0,  1.0f,  1.0f },   // the top of lap 16, which Bounce plays forward
        { std::nan (""), 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        EXPECT_NEAR (foldIntoLoop (c.position, LoopEdge::wrap), c.wrap, 1e-6f) << c.position;
        EXPECT_NEAR (foldIntoLoop (c.position, LoopEdge::bounce), c.bounce, 1e-6f) << c.position;
    }

    EXPECT_EQ (foldDirection (1.5, LoopEdge::bounce), -1);
    EXPECT_EQ (foldDirection (2.5, LoopEdge::bounce), 1);
    EXPECT_EQ (foldDirection (1.5, LoopEdge::wrap), 1);
    EXPECT_EQ (loopEdgeOfBoundaryMode (BoundaryMode::bounce), LoopEdge::bounce);
    EXPECT_EQ (loopEdgeOfBoundaryMode (BoundaryMode::stop), LoopEdge::wrap);  // a pattern never stops at an edge
}

TEST (NeedleLaws, ANewPointGoesOntoTheLapOfThePathWhereItIsShown)
{
    struct Case { const char* name; float shown; double near; LoopEdge edge; double expected; };
    const Case cases[] = {
        { "on the path's lap",                 0.2f,  1.1,  LoopEdge::wrap,   1.2 },
        { "below the path, same lap",          0.9f,  1.95, LoopEdge::wrap,   1.9 },
        { "across the lap's end, nearer",      0.05f, 1.98, LoopEdge::wrap,   2.05 },
        { "the lap's top is not the next's bottom", 0.0f, 1.0, LoopEdge::wrap, 0.0 },
        { "before the loop",                   0.7f, -0.2,  LoopEdge::wrap,  -0.3 },
        { "a mirrored lap",                    0.25f, 1.5,  LoopEdge::bounce, 1.75 },
        { "a mirrored lap, lower",             0.75f, 1.5,  LoopEdge::bounce, 1.25 },
        { "the lap after a mirrored one",      0.25f, 2.5,  LoopEdge::bounce, 2.25 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto v = unfoldNear (c.shown, c.near, c.edge);
        EXPECT_NEAR (v, c.expected, 1e-6);
        EXPECT_NEAR (foldIntoLoop (v, c.edge), c.shown, 1e-6f) << "shown where the pointer was";
    }
}

TEST (NeedleLaws, TheNeedleStartsWhereTheCurveStartsFoldedIntoTheLoop)
{
    struct Case { const char* name; KorvanePatternPreset pattern; float expected; };
    const Case cases[] = {
        { "past the loop's end", positionPattern ({ point (0, 1.25f), point (1, 2.0f) }, 2, 1.0f), 0.25f },
        { "before the loop",     positionPattern ({ point (0, -0.2f), point (1, 0.5f) }, 2, 0.0f), 0.8f },
        { "at the loop's end",   positionPattern ({ point (0.5f, 1.0f) }, 2, 0.3f), 1.0f },
        { "no points",           positionPattern ({}, 2, 0.3f), 0.3f },
        { "a speed pattern",     speedPattern ({ point (0, 3.0f) }, 2, 0.6f), 0.6f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (startPositionOf (c.pattern), c.expected, 1e-6f) << c.name;
}

// A curve whose first value lies within rounding of a lap's end starts on the lap that end's own
// value does, whichever side rounding left it: a take begun at the loop start leaves -3.25e-19 or
// +4.07e-19 there, and a lap chosen by that sign would play the whole take upside down in Bounce.
TEST (NeedleLaws, TheLapACurveStartsOnIsNotChosenByRounding)
{
    struct Case { const char* name; float first, next; double lap; float start, bounceAtEnd; };
    const Case cases[] = {
        { "a hair below the loop start, rising",  -3.25e-19f,  0.4f,  0.0, 0.0f, 0.4f },
        { "a hair above the loop start, rising",   4.07e-19f,  0.4f,  0.0, 0.0f, 0.4f },
        { "on the loop start, rising",             0.0f,       0.4f,  0.0, 0.0f, 0.4f },
        { "a hair below the loop start, falling", -3.25e-19f, -0.4f,  0.0, 0.0f, 0.4f },
        { "on the loop end, rising on",            1.0f,       1.3f,  0.0, 1.0f, 0.7f },
        { "a hair below the loop end, rising on",  0.9999999f, 1.3f,  0.0, 1.0f, 0.7f },
        { "a hair above the loop end, falling",    1.0000001f, 0.7f,  0.0, 1.0f, 0.7f },
        { "a hair above two laps, falling",        2.0000002f, 1.6f,  1.0, 1.0f, 0.6f },
        { "a hair below a lap below the loop",    -1.0000001f, -0.6f, -1.0, 0.0f, 0.4f },
        { "inside a lap",                          1.3f,      -0.5f,  1.0, 0.3f, 0.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto p = positionPattern ({ point (0, c.first), point (0.25f, c.first), point (1, c.next) }, 2, 0.5f);
        EXPECT_EQ (curveOffsetOf (p), c.lap);
        EXPECT_NEAR (startPositionOf (p), c.start, 1e-6f);

        // Where Bounce plays the path's end.
        const NeedlePath path (p, material (1.0, 120.0, LoopEdge::bounce));
        EXPECT_NEAR (path.shownAt (1.0f), c.bounceAtEnd, 1e-5f);
    }
}

TEST (NeedleLaws, ASpeedPatternsPathBecomesPointsThatHoldItOrNoneAtAll)
{
    struct Case { const char* name; KorvanePatternPreset pattern; double loopSeconds; bool holds; int minPoints, maxPoints; };
    const Case cases[] = {
        { "steady: nine points",                 speedPattern ({ point (0, 1), point (1, 1) }, 2), 1.0, true, 9, 9 },
        { "a ramp needs more to hold the path",  speedPattern ({ point (0, 0), point (1, 4) }, 2), 0.25, true, 17, 256 },
        { "32 loops: moved by whole laps",       speedPattern ({ point (0, 1), point (1, 1) }, 64), 1.0, true, 9, 9 },
        { "640 loops: more than the range",      speedPattern ({ point (0, 1), point (1, 1) }, 64), 0.05, false, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto m = material (c.loopSeconds, 120.0);
        std::vector<CurvePoint> points { point (0.5f, 0.5f) };
        const auto before = points;

        ASSERT_EQ (needlePathPoints (c.pattern, m, points), c.holds);

        if (! c.holds)
        {
            EXPECT_EQ (points, before) << "a refusal leaves the points alone";
            continue;
        }

        EXPECT_GE ((int) points.size(), c.minPoints);
        EXPECT_LE ((int) points.size(), c.maxPoints);
        EXPECT_TRUE (patterntest::isSanitisedCurve (points, CurveKind::Position));

        // Played as a position pattern, the points go where the speed pattern went.
        auto converted = c.pattern;
        converted.record = points;
        converted.recordPosition = true;
        converted.startPos = startPositionOf (converted);
        const NeedlePath speed (c.pattern, m), position (converted, m);

        for (int i = 0; i <= 64; ++i)
        {
            const auto x = (float) i / 64.0f;
            // In the loop: 1 and 0 are one place.
            const auto d = std::abs ((double) position.shownAt (x) - speed.shownAt (x));
            EXPECT_LT (std::min (d, 1.0 - d), 0.01) << "x " << x;
        }
    }
}

TEST (NeedleLaws, ACurveSteeperThanTheTopSpeedLeavesTheNeedleBehind)
{
    // A whole loop in a tenth of a 2-beat pass at 120 BPM over a 1 s loop: ten loops per second,
    // where the deck reaches four.
    const auto m = material (1.0, 120.0);
    const auto steep = positionPattern ({ linear (0.0f, 0.2f), linear (0.1f, 1.2f), linear (1.0f, 1.2f) }, 2, 0.2f);
    const NeedlePath path (steep, m);

    EXPECT_FALSE (path.isWithinTopSpeed());
    EXPECT_NEAR (path.at (0.0f), 0.2, 1e-6);
    EXPECT_NEAR (path.at (1.0f), 0.2 + 0.4, 0.02) << "0.1 s at four times normal speed: 0.4 of the loop";

    const auto gentle = positionPattern ({ linear (0.0f, 0.2f), linear (1.0f, 1.2f) }, 2, 0.2f);
    const NeedlePath follows (gentle, m);
    EXPECT_TRUE (follows.isWithinTopSpeed());
    EXPECT_NEAR (follows.at (0.5f), 0.7, 1e-6);
}

TEST (NeedleLaws, APlacementSwingsNoFurtherThanTheDeckCanFollow)
{
    // "Back & Forth" over 1 beat of a 2-beat steady base at 120 BPM over a 0.5 s loop.
    const auto base = speedPattern ({ point (0, 1), point (1, 1) }, 2);
    const auto segment = makeFactoryPattern (2, 60, 1.0f);
    const SpliceContext context { SpliceContext::gridStepsFor (4, &base), 0.5, 120.0, {} };

    const auto scale = playableSpliceScale (context, segment, base, 0.25f, 1.0f, 3.0f);
    EXPECT_GT (scale, 0.1f);
    EXPECT_LT (scale, 3.0f);

    const auto placed = spliceSegment (context, segment, base, 0.25f, 1.0f, scale);
    const auto limit = material (0.5, 120.0).steepestPlayableSlope (2.0);
    EXPECT_LE (steepestSlopeOf (placed.record, 0.25f, 0.75f), limit);
    EXPECT_GT (steepestSlopeOf (placed.record, 0.25f, 0.75f), 0.9 * limit) << "as far as it can";

    // Without a sample nothing plays, and a swing the deck follows stays as asked.
    const SpliceContext silent { SpliceContext::gridStepsFor (4, &base), 0.0, 120.0, {} };
    EXPECT_EQ (playableSpliceScale (silent, segment, base, 0.25f, 1.0f, 3.0f), 3.0f);
    EXPECT_EQ (playableSpliceScale (context, segment, base, 0.25f, 1.0f, 0.5f), 0.5f);
}
