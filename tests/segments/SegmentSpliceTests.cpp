#include "common/PatternTestSupport.h"
#include "patterns/CurveEvaluation.h"
#include "patterns/SegmentSplice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using patterntest::linear;
using patterntest::point;
using patterntest::positionPattern;
using patterntest::speedPattern;

namespace
{
    constexpr int bezier = 3;

    // A grid of `divisions` steps per beat over a pattern of `beats` beats.
    SpliceContext grid (int divisions, float beats, double loopSeconds = 0.0, double bpm = 120.0)
    {
        KorvanePatternPreset edited;
        edited.lengthBeats = beats;
        return { SpliceContext::gridStepsFor (divisions, &edited), loopSeconds, bpm, {} };
    }

    // Base record: linear through 0.2, 0.6, 0.3, 0.7, 0.4 at quarters.
    KorvanePatternPreset zigzagBase()
    {
        return positionPattern ({ linear (0, 0.2f), linear (0.25f, 0.6f), linear (0.5f, 0.3f),
                                  linear (0.75f, 0.7f), linear (1, 0.4f) });
    }

    // A one-beat position gesture 0.5 -> 0.7 -> 0.5 whose crossfader closes halfway.
    KorvanePatternPreset bumpSegment (float beats = 1.0f)
    {
        auto s = positionPattern ({ linear (0, 0.5f), linear (0.5f, 0.7f), linear (1, 0.5f) }, beats);
        s.fader = { linear (0, 1), linear (0.5f, 0), linear (1, 1) };
        return s;
    }

    std::vector<float> xsOfType (const std::vector<CurvePoint>& curve, int type)
    {
        std::vector<float> xs;
        for (const auto& p : curve)
            if ((int) p.type == type)
                xs.push_back (p.x);
        return xs;
    }

    // A Bezier join of the result at x with the value y.
    bool isJoin (const KorvanePatternPreset& result, float x, float y)
    {
        return std::any_of (result.record.begin(), result.record.end(), [x, y] (const CurvePoint& p)
                            { return p.x == x && std::abs (p.y - y) < 1e-5f && p.type == CurvePointType::Bezier; });
    }

    float recordAt (const KorvanePatternPreset& p, float x)
    {
        return evaluateCurve (p.record, x, false, p.recordPosition ? p.startPos : 1.0f, true);
    }

    float faderAt (const KorvanePatternPreset& p, float x)
    {
        return evaluateCurve (p.fader, x, p.faderStepped, 1.0f, false);
    }
}

//==============================================================================
// Where the segment lands: the grid, the room left and the widths that place nothing.

TEST (SegmentSplicePlacement, RangeFollowsGridAndRoomOrLeavesBaseAlone)
{
    struct Case
    {
        const char* name;
        int divisions; float startX, widthBeats;
        bool placed; float start, end;
    };

    const Case cases[] = {
        { "one beat at the middle of two",      4, 0.5f,  1.0f, true,  0.5f,  1.0f },
        { "three beats cut to the room left",   4, 0.5f,  3.0f, true,  0.5f,  1.0f },
        { "drop snapped back to the grid",      4, 0.26f, 0.5f, true,  0.25f, 0.5f },
        { "half a beat from the start",         4, 0.0f,  0.5f, true,  0.0f,  0.25f },
        { "zero width",                         4, 0.5f,  0.0f, false, 0, 0 },
        { "negative width",                     4, 0.5f, -1.0f, false, 0, 0 },
        { "drop at the end",                    4, 1.0f,  1.0f, false, 0, 0 },
        { "drop snapped onto the end",          1, 0.8f,  1.0f, false, 0, 0 },
        { "end snaps back onto the start",      1, 0.3f,  0.2f, false, 0, 0 },
    };

    const auto base = zigzagBase();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto result = spliceSegment (grid (c.divisions, 2.0f), bumpSegment(), base, c.startX, c.widthBeats, 1.0f);

        if (! c.placed)
        {
            EXPECT_EQ (result, base);
            continue;
        }

        const auto joins = xsOfType (result.record, bezier);
        ASSERT_EQ (joins.size(), 2u);
        EXPECT_FLOAT_EQ (joins[0], c.start);
        EXPECT_FLOAT_EQ (joins[1], c.end);
        // The inserted part starts and ends on the base.
        EXPECT_NEAR (recordAt (result, c.start), recordAt (base, c.start), 1e-6);
        EXPECT_NEAR (recordAt (result, c.end), recordAt (base, c.end), 1e-6);

        // Outside the range the base is untouched.
        for (const auto& p : base.record)
        {
            const bool outside = p.x < c.start - 1e-5f || p.x > c.end + 1e-5f;
            const bool kept = std::find (result.record.begin(), result.record.end(), p) != result.record.end();
            EXPECT_TRUE (kept || ! outside) << "base point at x " << p.x << " lost";
        }
    }
}

TEST (SegmentSplicePlacement, ArgumentsThatAreNotFiniteLeaveBaseAlone)
{
    const auto base = zigzagBase();
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    EXPECT_EQ (spliceSegment (grid (4, 2), bumpSegment(), base, nan, 1.0f, 1.0f), base);
    EXPECT_EQ (spliceSegment (grid (4, 2), bumpSegment(), base, 0.0f, inf, 1.0f), base);
    EXPECT_EQ (spliceSegment (grid (4, 2), bumpSegment(), base, 0.0f, 1.0f, nan), base);
}

TEST (SegmentSplicePlacement, BaseAndSegmentAreNotModified)
{
    const auto base = zigzagBase();
    const auto segment = bumpSegment();
    auto baseCopy = base;
    auto segmentCopy = segment;
    (void) spliceSegment (grid (4, 2), segmentCopy, baseCopy, 0.25f, 1.0f, 2.0f);
    EXPECT_EQ (baseCopy, base);
    EXPECT_EQ (segmentCopy, segment);
}

//==============================================================================
// The inserted values: scale about the rest value, then the tilt onto the base.

TEST (SegmentSpliceValues, ScaleMultipliesSwingBeforeTheTilt)
{
    // Base at 0.5 is 0.3, at 1 it is 0.4; the segment rises from 0.5 to 0.7 and back.
    // a = 0.3 - 0.5 = -0.2, b = 0.4 - 0.5 - a = 0.1: the peak at x 0.75 is 0.2 s + 0.5 - 0.2 + 0.05.
    for (const float scale : { 0.1f, 1.0f, 2.0f, 3.0f })
    {
        SCOPED_TRACE (scale);
        const auto result = spliceSegment (grid (4, 2), bumpSegment(), zigzagBase(), 0.5f, 1.0f, scale);
        const auto peak = std::find_if (result.record.begin(), result.record.end(),
                                        [] (const CurvePoint& p) { return std::abs (p.x - 0.75f) < 1e-6f; });
        ASSERT_NE (peak, result.record.end());
        EXPECT_NEAR (peak->y, 0.2f * scale + 0.35f, 1e-5);
        EXPECT_NEAR (recordAt (result, 0.5f), 0.3f, 1e-6);
        EXPECT_NEAR (recordAt (result, 1.0f), 0.4f, 1e-6);
    }
}

TEST (SegmentSpliceValues, InsertedValuesAreClampedToTheLaneRange)
{
    struct Case { const char* name; bool position; float peak; float expected; };
    const Case cases[] = {
        // Position: base 0.5 everywhere, peak 1 scaled by 3 about 0.5 -> 2: a needle path may
        // leave the loop; only the position range (-16 .. 17) bounds it.
        { "position beyond the loop",     true,  1.0f,   2.0f },
        { "position before the loop",     true,  0.0f,  -1.0f },
        { "position past the range",      true,  17.0f,  17.0f },
        { "position before the range",    true,  -16.0f, -16.0f },
        // Speed: base 1 everywhere, peak 4 scaled by 3 about 0, tilted by +1 -> 13, clamped to 4.
        { "speed too fast forward",  false, 4.0f,  4.0f },
        { "speed too fast backward", false, -4.0f, -4.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto ends = c.position ? 0.5f : 0.0f;
        const auto segment = c.position
            ? positionPattern ({ linear (0, ends), linear (0.5f, c.peak), linear (1, ends) })
            : speedPattern ({ linear (0, ends), linear (0.5f, c.peak), linear (1, ends) });
        const auto base = c.position ? positionPattern ({ point (0, 0.5f), point (1, 0.5f) })
                                     : speedPattern ({ point (0, 1), point (1, 1) });

        const auto result = spliceSegment (grid (4, 2), segment, base, 0.0f, 2.0f, 3.0f);
        const auto peak = std::find_if (result.record.begin(), result.record.end(),
                                        [] (const CurvePoint& p) { return std::abs (p.x - 0.5f) < 1e-6f; });
        ASSERT_NE (peak, result.record.end());
        EXPECT_FLOAT_EQ (peak->y, c.expected);
    }
}

TEST (SegmentSpliceValues, JoinHandlesFollowTheBaseOutsideAndTheSegmentInside)
{
    // Base: linear 0.2 -> 0.6 over the pattern (slope 0.4). Segment: linear 0.5 -> 0.5.
    const auto base = positionPattern ({ linear (0, 0.2f), linear (1, 0.6f) });
    const auto segment = positionPattern ({ linear (0, 0.5f), linear (1, 0.5f) });
    const auto result = spliceSegment (grid (4, 2), segment, base, 0.25f, 1.0f, 1.0f); // 0.25 .. 0.75

    ASSERT_EQ (result.record.size(), 4u);
    const auto& first = result.record[1];
    const auto& last = result.record[2];
    // Incoming from the base point at 0: a third of the way back, along the base's slope.
    EXPECT_NEAR (first.inX, -0.25f / 3.0f, 1e-6);
    EXPECT_NEAR (first.inY, 0.4f * -0.25f / 3.0f, 1e-4);
    // Outgoing along the tilted segment: a third of the range, rising with b = 0.2.
    EXPECT_NEAR (first.outX, 0.5f / 3.0f, 1e-6);
    EXPECT_NEAR (first.outY, 0.2f / 3.0f, 1e-6);
    EXPECT_NEAR (last.inX, -0.5f / 3.0f, 1e-6);
    EXPECT_NEAR (last.inY, -0.2f / 3.0f, 1e-6);
    EXPECT_NEAR (last.outX, 0.25f / 3.0f, 1e-6);
    EXPECT_NEAR (last.outY, 0.4f * 0.25f / 3.0f, 1e-4);

    // A straight base stays straight through the splice.
    for (const float x : { 0.1f, 0.3f, 0.5f, 0.7f, 0.9f })
        EXPECT_NEAR (recordAt (result, x), 0.2f + 0.4f * x, 1e-4) << "x " << x;
}

//==============================================================================
// Kinds: speed and position patterns meet.

TEST (SegmentSpliceKinds, PositionSegmentTurnsSpeedBaseIntoNinePointPositionPattern)
{
    // Speed 1 for two beats at 120 bpm is one second: a quarter of a four-second loop.
    const auto base = speedPattern ({ point (0, 1), point (1, 1) }, 2.0f, 0.5f);
    const auto result = spliceSegment (grid (4, 2, 4.0), bumpSegment(), base, 0.5f, 1.0f, 1.0f);

    EXPECT_TRUE (result.recordPosition);
    EXPECT_NEAR (result.startPos, 0.5f, 1e-6);

    // Outside the placed range: the nine-point approximation, 0.5 + x / 4.
    for (const float x : { 0.0f, 0.125f, 0.25f, 0.375f })
    {
        const auto p = std::find_if (result.record.begin(), result.record.end(),
                                     [x] (const CurvePoint& q) { return std::abs (q.x - x) < 1e-6f; });
        ASSERT_NE (p, result.record.end()) << "no point at x " << x;
        EXPECT_NEAR (p->y, 0.5f + x / 4.0f, 1e-5) << "x " << x;
    }

    EXPECT_NEAR (recordAt (result, 0.5f), 0.625f, 1e-5);
    EXPECT_NEAR (recordAt (result, 1.0f), 0.75f, 1e-5);
}

TEST (SegmentSpliceKinds, SpeedSegmentOnPositionBaseIsIntegratedFirst)
{
    // The segment integrates to 0.5 + x / 4; tilted onto a base running 0.2 -> 0.6 it becomes
    // 0.2 + 0.4 x sampled at the nine points.
    const auto segment = speedPattern ({ point (0, 1), point (1, 1) }, 2.0f, 0.5f);
    const auto base = positionPattern ({ linear (0, 0.2f), linear (1, 0.6f) });
    const auto result = spliceSegment (grid (4, 2, 4.0), segment, base, 0.0f, 2.0f, 1.0f);

    EXPECT_TRUE (result.recordPosition);
    ASSERT_EQ (result.record.size(), 9u);
    for (int k = 0; k <= 8; ++k)
    {
        EXPECT_NEAR (result.record[(size_t) k].x, k / 8.0f, 1e-6) << "point " << k;
        EXPECT_NEAR (result.record[(size_t) k].y, 0.2f + 0.4f * k / 8.0f, 1e-5) << "point " << k;
    }
}

TEST (SegmentSpliceKinds, TwoSpeedPatternsSpliceAsSpeeds)
{
    const auto base = speedPattern ({ point (0, 1), point (1, 1) });
    const auto segment = speedPattern ({ linear (0, 0), linear (0.5f, -2), linear (1, 0) });
    const auto result = spliceSegment (grid (4, 2, 4.0), segment, base, 0.0f, 2.0f, 1.0f);

    EXPECT_FALSE (result.recordPosition);
    // Ends tilted from 0 up to the base's 1: the dip reaches -2 + 1.
    EXPECT_NEAR (recordAt (result, 0.5f), -1.0f, 1e-5);
    EXPECT_NEAR (recordAt (result, 0.0f), 1.0f, 1e-6);
}

TEST (SegmentSpliceKinds, SpeedToPositionRunsOnPastTheLoopAndHoldsWithoutSample)
{
    // Constant speed 1, one loop long (2 beats at 120 bpm = 1 s = the loop): rises by 1/8 per
    // point from 0.5 to 1.5, on past the loop's end.
    const auto oneLoop = speedPattern ({ point (0, 1), point (1, 1) }, 2.0f, 0.5f);
    const auto curve = speedToPositionCurve (oneLoop, 1.0, 120.0);
    ASSERT_EQ (curve.size(), 9u);
    for (int k = 0; k <= 8; ++k)
    {
        EXPECT_NEAR (curve[(size_t) k].x, k / 8.0f, 1e-6f);
        EXPECT_NEAR (curve[(size_t) k].y, 0.5f + k / 8.0f, 1e-5f) << "point " << k;
        EXPECT_EQ (curve[(size_t) k].type, CurvePointType::Smooth);
    }

    // Backwards: before the loop's start.
    const auto backwards = speedToPositionCurve (speedPattern ({ point (0, -1), point (1, -1) }, 2.0f, 0.1f), 4.0, 120.0);
    EXPECT_NEAR (backwards[8].y, -0.15f, 1e-5);

    // Without a sample (or with a loop length that is no length) every point sits at startPos.
    for (const double loop : { 0.0, -1.0, std::numeric_limits<double>::quiet_NaN() })
        for (const auto& p : speedToPositionCurve (speedPattern ({ point (0, 3) }, 2.0f, 0.3f), loop, 120.0))
            EXPECT_FLOAT_EQ (p.y, 0.3f) << "loop " << loop;

    // A position pattern's own curve comes back unchanged.
    const auto position = zigzagBase();
    EXPECT_EQ (speedToPositionCurve (position, 1.0, 120.0), position.record);
}

//==============================================================================
// Points: overlaps at the range's edges, the fader lane and the 256-point limit.

TEST (SegmentSplicePoints, BasePointsAtOrWithinToleranceOfTheEdgesAreReplaced)
{
    struct Case { float x; bool kept; };
    const Case cases[] = {
        { 0.25f - 2e-5f, true },  { 0.25f - 0.5e-5f, false }, { 0.25f, false },
        { 0.5f, false },
        { 0.75f, false },         { 0.75f + 0.5e-5f, false }, { 0.75f + 2e-5f, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.x);
        const auto base = positionPattern ({ linear (0, 0.1f), linear (c.x, 0.9f), linear (1, 0.1f) });
        const auto result = spliceSegment (grid (4, 2), bumpSegment(), base, 0.25f, 1.0f, 1.0f);
        // The joins sit at 0.25 and 0.75 on the base; a base point kept beside one may carry
        // Bezier handles that keep the base's shape.
        const bool found = std::any_of (result.record.begin(), result.record.end(),
                                        [&] (const CurvePoint& p) { return p.x == c.x && p.y == 0.9f && p.x != 0.25f && p.x != 0.75f; });
        EXPECT_EQ (found, c.kept);
        EXPECT_TRUE (isJoin (result, 0.25f, recordAt (base, 0.25f))) << ::testing::PrintToString (result.record);
        EXPECT_TRUE (isJoin (result, 0.75f, recordAt (base, 0.75f))) << ::testing::PrintToString (result.record);
    }
}

TEST (SegmentSplicePoints, FaderLaneTakesTheSegmentsFaderAndStepping)
{
    auto segment = bumpSegment();
    segment.faderStepped = true;
    const auto base = zigzagBase(); // open fader (empty), not stepped

    const auto result = spliceSegment (grid (4, 2), segment, base, 0.5f, 1.0f, 1.0f);
    EXPECT_TRUE (result.faderStepped);
    EXPECT_FLOAT_EQ (faderAt (result, 0.25f), 1.0f);
    EXPECT_FLOAT_EQ (faderAt (result, 0.8f), 0.0f);  // the segment closed halfway, held as a step
    EXPECT_FLOAT_EQ (faderAt (result, 1.0f), 1.0f);
}

TEST (SegmentSplicePoints, EmptySegmentFaderInsertsStraightLineBetweenBaseValues)
{
    auto base = zigzagBase();
    base.fader = { linear (0, 0.2f), linear (1, 0.8f) };
    auto segment = bumpSegment();
    segment.fader.clear();

    const auto result = spliceSegment (grid (4, 2), segment, base, 0.25f, 1.0f, 1.0f); // 0.25 .. 0.75
    for (const float x : { 0.25f, 0.4f, 0.5f, 0.6f, 0.75f })
        EXPECT_NEAR (faderAt (result, x), 0.2f + 0.6f * x, 1e-4) << "x " << x;
}

TEST (SegmentSplicePoints, OverfullLaneDropsTheFlattestUnprotectedPoints)
{
    // 256 flat base points at speed 1 and a 200-point zigzag placed over the middle half: 128
    // base points outside the range plus 200 inserted ones is 72 too many.
    std::vector<CurvePoint> flat, zigzag;
    for (int i = 0; i < 256; ++i)
        flat.push_back (linear (i / 255.0f, 1.0f));
    for (int i = 0; i < 200; ++i)
        zigzag.push_back (linear (i / 199.0f, i % 2 == 0 ? 0.0f : 2.0f));

    const auto base = speedPattern (flat);
    const auto result = spliceSegment (grid (4, 2), speedPattern (zigzag), base, 0.25f, 1.0f, 1.0f);

    ASSERT_EQ (result.record.size(), maxCurvePoints);
    EXPECT_EQ (result.record.front().x, 0.0f);
    EXPECT_EQ (result.record.back().x, 1.0f);
    EXPECT_TRUE (isJoin (result, 0.25f, 1.0f) && isJoin (result, 0.75f, 1.0f)) << "the joins are never thinned";

    const auto inside = std::count_if (result.record.begin(), result.record.end(),
                                       [] (const CurvePoint& p) { return p.x > 0.25f && p.x < 0.75f; });
    EXPECT_EQ (inside, 198) << "every zigzag point between the joins survives";
    EXPECT_NEAR (recordAt (result, 0.25f), 1.0f, 1e-6);
    EXPECT_NEAR (recordAt (result, 0.75f), 1.0f, 1e-6);
    EXPECT_TRUE (patterntest::isSanitisedCurve (result.record, CurveKind::Speed));
}

TEST (SegmentSplicePoints, SlopeIsZeroForSteppedCurvesAndMeasuredInsideTheRange)
{
    const std::vector<CurvePoint> ramp { linear (0, 0), linear (1, 2) };
    EXPECT_FLOAT_EQ (curveSlopeAt (ramp, true, 0, false, 0.5f), 0.0f);
    EXPECT_NEAR (curveSlopeAt (ramp, false, 0, false, 0.5f), 2.0f, 1e-2);
    EXPECT_NEAR (curveSlopeAt (ramp, false, 0, false, 0.0f), 2.0f, 1e-2);   // one-sided at the ends
    EXPECT_NEAR (curveSlopeAt (ramp, false, 0, false, 1.0f), 2.0f, 1e-2);
    EXPECT_FLOAT_EQ (curveSlopeAt ({}, false, 0.7f, false, 0.5f), 0.0f);
    EXPECT_FLOAT_EQ (curveSlopeAt (ramp, false, 0, false, std::numeric_limits<float>::quiet_NaN()), 0.0f);
}

TEST (SegmentSpliceGrid, SnapRoundsHalvesAwayFromZeroOnFractionalStepCounts)
{
    EXPECT_FLOAT_EQ (grid (4, 1).snapX (0.51f), 0.5f);
    EXPECT_FLOAT_EQ (grid (1, 0.1f).snapX (0.51f), 1.0f);         // steps raised to 1
    EXPECT_FLOAT_EQ (grid (2, 0.75f).snapX (0.4f), 2.0f / 3.0f); // 1.5 steps: grid at 0 and 2/3
    EXPECT_FLOAT_EQ (grid (4, 1).snapX (0.125f), 0.25f);          // half a step goes up
    EXPECT_FLOAT_EQ (grid (4, 1).snapX (1.3f), 1.0f);
    EXPECT_FLOAT_EQ (grid (4, 1).snapXUnclamped (1.3f), 1.25f);
    const SpliceContext fourSteps { 4.0f, 0, 120, {} };
    EXPECT_FLOAT_EQ (fourSteps.snapX (std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_FLOAT_EQ (SpliceContext::gridStepsFor (8, nullptr), 4.0f);
}

//==============================================================================
// Many random patterns of one kind into another of the same kind: whatever the curves, the
// result is a sanitised pattern that meets the base exactly at both ends of the placed range and
// keeps the base outside it (while no thinning is needed).

namespace
{
    std::vector<CurvePoint> randomCurve (juce::Random& random, int maxPoints, float yMin, float yMax)
    {
        std::vector<CurvePoint> c;
        const auto n = random.nextInt (maxPoints + 1);
        for (int i = 0; i < n; ++i)
        {
            CurvePoint p;
            // Some points on shared x values and on the very ends.
            const auto pick = random.nextInt (10);
            p.x = pick == 0 ? 0.0f : pick == 1 ? 1.0f : pick == 2 ? 0.5f : random.nextFloat();
            p.y = yMin + (yMax - yMin) * random.nextFloat();
            p.type = static_cast<CurvePointType> (random.nextInt (4));
            p.inX = -0.3f * random.nextFloat();
            p.inY = (random.nextFloat() - 0.5f) * (yMax - yMin);
            p.outX = 0.3f * random.nextFloat();
            p.outY = (random.nextFloat() - 0.5f) * (yMax - yMin);
            c.push_back (p);
        }
        return c;
    }

    KorvanePatternPreset randomPattern (juce::Random& random, bool position, int maxPoints)
    {
        KorvanePatternPreset p;
        p.recordPosition = position;
        p.faderStepped = random.nextBool();
        p.lengthBeats = 0.25f + 8.0f * random.nextFloat();
        p.startPos = random.nextFloat();
        const auto range = curveRangeOf (p.recordKind());
        p.record = randomCurve (random, maxPoints, range.yMin, range.yMax);
        p.fader = randomCurve (random, maxPoints, 0.0f, 1.0f);
        p.sanitise();
        return p;
    }
}

TEST (SegmentSpliceProperties, RandomSplicesMeetTheBaseAndStaySanitised)
{
    juce::Random random (20261214);

    for (int trial = 0; trial < 3000; ++trial)
    {
        const bool position = random.nextBool();
        const auto maxPoints = trial % 10 == 0 ? 256 : 12;
        const auto base = randomPattern (random, position, maxPoints);
        const auto segment = randomPattern (random, position, maxPoints);
        const SpliceContext context { SpliceContext::gridStepsFor (1 + random.nextInt (32), &base), 0.0, 120.0, {} };
        const auto startX = random.nextFloat() * 1.2f - 0.1f;
        const auto widthBeats = random.nextFloat() * 10.0f;
        const auto scale = 0.1f + 2.9f * random.nextFloat();

        SCOPED_TRACE (juce::String ("trial ") + juce::String (trial) + ", start " + juce::String (startX)
                      + ", width " + juce::String (widthBeats) + ", scale " + juce::String (scale));

        const auto result = spliceSegment (context, segment, base, startX, widthBeats, scale);

        ASSERT_TRUE (patterntest::isSanitisedCurve (result.record, result.recordKind()));
        ASSERT_TRUE (patterntest::isSanitisedCurve (result.fader, CurveKind::Crossfader));
        ASSERT_EQ (result.recordPosition, position);

        const auto joins = xsOfType (result.record, bezier);
        if (result == base)
            continue; // nothing placed (no room, or the range snapped shut)

        // The range the splice used, worked out from the outside.
        const auto start = context.snapX (startX);
        const auto w = std::min (juce::jlimit (0.0f, (1.0f - start) * base.lengthBeats, widthBeats)
                                 / std::max (base.lengthBeats, 0.25f), 1.0f - start);
        const auto end = std::min (context.snapX (start + w), 1.0f);
        ASSERT_GT (end - start, 1e-6f);

        // A Bezier base may bulge past its lane's range between points; the join then sits on
        // the range's edge, where sanitising puts it.
        const auto range = curveRangeOf (result.recordKind());
        const auto recordFallback = position ? base.startPos : 1.0f;
        auto baseRecordAt = [&] (float x) { return juce::jlimit (range.yMin, range.yMax, evaluateCurve (base.record, x, false, recordFallback, true)); };
        auto resultRecordAt = [&] (float x) { return evaluateCurve (result.record, x, false, position ? result.startPos : 1.0f, true); };
        EXPECT_FLOAT_EQ (resultRecordAt (start), baseRecordAt (start));
        EXPECT_FLOAT_EQ (resultRecordAt (end), baseRecordAt (end));

        const bool stepped = result.faderStepped;
        auto baseFaderAt = [&] (float x) { return juce::jlimit (0.0f, 1.0f, evaluateCurve (base.fader, x, stepped, 1.0f, false)); };
        EXPECT_FLOAT_EQ (evaluateCurve (result.fader, start, stepped, 1.0f, false), baseFaderAt (start));
        EXPECT_FLOAT_EQ (evaluateCurve (result.fader, end, stepped, 1.0f, false), baseFaderAt (end));

        // Without thinning every base point outside the range is still there (the two next to
        // the joins may carry Bezier handles that keep the base's shape).
        if (result.record.size() < maxCurvePoints)
        {
            for (const auto& p : base.record)
            {
                const bool outside = p.x < start - 1e-5f || p.x > end + 1e-5f;
                const auto kept = std::find_if (result.record.begin(), result.record.end(),
                                                [&p] (const CurvePoint& q) { return q.x == p.x && q.y == p.y; });
                ASSERT_TRUE (! outside || kept != result.record.end()) << "lost base point at x " << p.x;
            }
        }
    }
}

TEST (SegmentSpliceValues, SegmentIsStretchedOrSqueezedOntoThePlacedWidth)
{
    // The bump's peak sits at half its own length; placed over any width it lands at the middle
    // of the range, whatever the segment's own length in beats.
    struct Case { const char* name; float segmentBeats, startX, widthBeats, start, end; };
    const Case cases[] = {
        { "one beat stretched over two",   1.0f, 0.25f, 2.0f, 0.25f,  0.75f },
        { "one beat stretched over three", 1.0f, 0.0f,  3.0f, 0.0f,   0.75f },
        { "four beats squeezed into one",  4.0f, 0.5f,  1.0f, 0.5f,   0.75f },
        { "half a beat on the grid",       2.0f, 0.6f,  0.5f, 0.625f, 0.75f },
    };

    const auto base = positionPattern ({ linear (0, 0.5f), linear (1, 0.5f) }, 4.0f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto result = spliceSegment (grid (4, 4), bumpSegment (c.segmentBeats), base, c.startX, c.widthBeats, 1.0f);
        EXPECT_EQ (result.lengthBeats, 4.0f) << "the base keeps its length";
        EXPECT_EQ (xsOfType (result.record, bezier), (std::vector<float> { c.start, c.end }));

        const auto middle = (c.start + c.end) / 2.0f;
        const auto peak = std::find_if (result.record.begin(), result.record.end(),
                                        [middle] (const CurvePoint& p) { return std::abs (p.x - middle) < 1e-6f; });
        ASSERT_NE (peak, result.record.end()) << "no peak at " << middle;
        EXPECT_NEAR (peak->y, 0.7f, 1e-6);
        EXPECT_NEAR (faderAt (result, middle + 0.01f), 0.0f + 0.02f / (c.end - c.start), 1e-4) << "the fader's dip follows";
    }
}
