// What a splice plays: the needle path a placed or converted segment leaves behind, checked as
// the platter speed the pattern player would play over x, with a sample and a tempo.

#include "common/PatternTestSupport.h"
#include "patterns/CurveEvaluation.h"
#include "patterns/FactoryPatterns.h"
#include "patterns/PatternSlotBank.h"
#include "patterns/SegmentSplice.h"
#include "sequencer/SegmentPlacement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>

using patterntest::point;

namespace
{
    // The material the patterns are played over: a loop region of loopSeconds at bpm.
    struct Material
    {
        double loopSeconds = 1.0;
        double bpm = 120.0;

        float speedAt (const KorvanePatternPreset& p, float x) const
        {
            return patternSpeedAt (p, x, loopSeconds, bpm / 60.0, 1.0, 0.0);
        }

        // Half the window the player measures a position pattern's slope over, as a share of it.
        float window (const KorvanePatternPreset& p) const
        {
            return (float) juce::jlimit (1.0e-6, 0.002, bpm / 60.0 * 0.001 / p.lengthBeats);
        }

        SpliceContext context (const KorvanePatternPreset& edited, int gridDivisions = 4) const
        {
            return { SpliceContext::gridStepsFor (gridDivisions, &edited), loopSeconds, bpm, {} };
        }
    };

    KorvanePatternPreset steadyForward (float beats = 2.0f, float startPos = 0.5f)
    {
        auto p = patterntest::speedPattern ({ point (0, 1), point (1, 1) }, beats, startPos);
        p.fader = { point (0, 1), point (1, 1) };
        return p;
    }

    // The slowest speed played over x in 0 .. 1 away from [from, to], and where.
    struct Slowest { float speed = 1.0e9f; float x = -1.0f; };

    Slowest slowestOutside (const Material& m, const KorvanePatternPreset& p, float from, float to)
    {
        const auto margin = 2.0f * m.window (p);
        Slowest s;

        for (int i = 0; i <= 2000; ++i)
        {
            const auto x = (float) i / 2000.0f;

            if (x > from - margin && x < to + margin)
                continue;

            const auto v = m.speedAt (p, x);

            if (v < s.speed)
                s = { v, x };
        }

        return s;
    }

    std::string describe (const std::vector<CurvePoint>& curve)
    {
        std::ostringstream out;
        for (const auto& p : curve)
            out << ::testing::PrintToString (p) << " ";
        return out.str();
    }
}

//==============================================================================
// The three faults as a user met them: each plays a reverse sweep at -4 that nobody drew.

TEST (SegmentNeedlePath, BackAndForthOverTheLastQuarterOfASteadyForwardBaseLeavesTheBaseForward)
{
    const Material m;  // 1 s of loop at 120 BPM: the 2-beat base travels exactly one loop
    const auto base = steadyForward();
    const auto backAndForth = makeFactoryPattern (2, 60, 1.0f);
    ASSERT_EQ (backAndForth.name, "Back & Forth");

    const auto result = spliceSegment (m.context (base), backAndForth, base, 0.75f, 0.5f, 1.0f);
    ASSERT_TRUE (result.recordPosition);

    const auto slowest = slowestOutside (m, result, 0.75f, 1.0f);
    EXPECT_GT (slowest.speed, 0.95f) << "the untouched part plays x=" << slowest.x << " speed=" << slowest.speed
                                    << "\nrecord " << describe (result.record);

    // The needle path runs on through the loop's end instead of jumping back to its start.
    EXPECT_NEAR (evaluateCurve (result.record, 0.75f, false, result.startPos, true), 1.25f, 1e-4f);
    EXPECT_NEAR (evaluateCurve (result.record, 1.0f, false, result.startPos, true), 1.5f, 1e-4f);
}

TEST (SegmentNeedlePath, BuiltInSegmentDroppedOnTheSecondHalfOfAnEmptySlotJoinsTheForwardPath)
{
    const Material m;
    SegmentLibrary library { juce::File() };
    library.rebuild();
    SegmentPlacement placement { library };

    auto pattern = PatternSlotBank().getSlotPattern (0);  // the unfilled slot: forward at speed 1
    ASSERT_EQ (pattern.name, "Empty");
    placement.pattern = &pattern;
    placement.spliceContext = [&] { return m.context (pattern); };

    const auto forward = 29;  // "Forward": a two-point position segment
    ASSERT_EQ (library.find (forward)->preset.name, "Forward");
    placement.dropSegment (forward, 0.5f);
    ASSERT_TRUE (placement.placementActive);

    const auto slowest = slowestOutside (m, pattern, 0.5f, 1.0f);
    EXPECT_GT (slowest.speed, 0.95f) << "x=" << slowest.x << " speed=" << slowest.speed << "\nrecord " << describe (pattern.record);

    for (int i = 0; i <= 8; ++i)
    {
        const auto x = (float) i / 16.0f;  // 0 .. 0.5, before the placed range
        EXPECT_NEAR (evaluateCurve (pattern.record, x, false, pattern.startPos, true), 0.5f + x, 1e-4f) << "x " << x;
    }
    EXPECT_NEAR (evaluateCurve (pattern.record, 1.0f, false, pattern.startPos, true), 1.5f, 1e-4f);
}

//==============================================================================
// The path of a speed pattern as a position curve: continuous, within the position range.

TEST (SegmentNeedlePath, SpeedToPositionRunsOnPastTheLoopAndStopsAtThePositionRange)
{
    struct Case { const char* name; float beats, speed, startPos; double loopSeconds; float expectedEnd; };
    const Case cases[] = {
        { "one loop forward",          2.0f,  1.0f, 0.5f, 1.0,  1.5f },
        { "a quarter loop backward",   2.0f, -1.0f, 0.1f, 4.0, -0.15f },
        { "two loops backward",        2.0f, -4.0f, 0.1f, 2.0, -1.9f },
        // 4x for 64 beats at 120 BPM over a 0.5 s loop would travel 256 loop lengths.
        { "beyond the position range", 64.0f, 4.0f, 0.5f, 0.5, 17.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto p = steadyForward (c.beats, c.startPos);
        p.record = { point (0, c.speed), point (1, c.speed) };
        const auto curve = speedToPositionCurve (p, c.loopSeconds, 120.0);
        ASSERT_EQ (curve.size(), 9u);

        for (size_t k = 1; k < curve.size(); ++k)
            EXPECT_EQ (c.speed > 0 ? curve[k].y >= curve[k - 1].y : curve[k].y <= curve[k - 1].y, true)
                << "point " << k << " turns back: " << describe (curve);

        EXPECT_NEAR (curve[0].y, c.startPos, 1e-6f);
        EXPECT_NEAR (curve[8].y, c.expectedEnd, 1e-4f) << describe (curve);
        EXPECT_TRUE (patterntest::isSanitisedCurve (curve, CurveKind::Position));
    }
}

//==============================================================================
// The same for any base and any segment: outside the placed range the result plays what the
// base played (as the needle path it was converted to, for a speed base under a position
// segment), so a base that never ran backwards still does not; and at each join the speed
// changes by no more than the base and the placed segment (scaled and tilted onto the base)
// differ there.

namespace
{
    CurvePointType randomType (juce::Random& random, bool withBezier)
    {
        const auto r = random.nextInt (withBezier ? 3 : 2);
        return r == 0 ? CurvePointType::Smooth : r == 1 ? CurvePointType::Linear : CurvePointType::Bezier;
    }

    // x from 0 to 1 in random steps; y from `next` (which gets the previous y).
    template <typename NextY>
    std::vector<CurvePoint> randomCurve (juce::Random& random, int points, bool withBezier, NextY next)
    {
        std::vector<CurvePoint> c;
        float y = 0.0f;

        for (int i = 0; i < points; ++i)
        {
            CurvePoint p;
            p.x = i == 0 ? 0.0f : (i + 1 == points ? 1.0f : juce::jlimit (0.0f, 1.0f, c.back().x + 0.02f + random.nextFloat() / (float) points));
            y = next (i, y);
            p.y = y;
            p.type = randomType (random, withBezier);

            c.push_back (p);
        }

        // Handles as the editor makes them: within a third of the gap to each neighbour, so
        // that they never reach past each other (the evaluator would draw them shortened).
        for (size_t i = 0; i < c.size(); ++i)
        {
            auto& p = c[i];
            if (p.type != CurvePointType::Bezier)
                continue;
            const auto dxPrev = i > 0 ? p.x - c[i - 1].x : 0.0f, dxNext = i + 1 < c.size() ? c[i + 1].x - p.x : 0.0f;
            p.inX = -dxPrev / 3.0f * random.nextFloat();
            p.inY = p.inX * (p.y - 0.5f);
            p.outX = dxNext / 3.0f * random.nextFloat();
            p.outY = p.outX * (0.5f - p.y);
        }
        return c;
    }

    // A pattern of random length, start and kind whose record curve `record` makes.
    template <typename Record>
    KorvanePatternPreset randomPattern (juce::Random& random, float minBeats, float maxBeats, Record record)
    {
        KorvanePatternPreset p;
        p.lengthBeats = minBeats + (maxBeats - minBeats) * random.nextFloat();
        p.startPos = random.nextFloat();
        p.recordPosition = random.nextBool();
        p.record = record (p);
        p.sanitise();
        return p;
    }

    // A base that never runs backwards: a needle path that walks forward from its start, or
    // forward speeds.
    KorvanePatternPreset randomBase (juce::Random& random)
    {
        return randomPattern (random, 0.5f, 8.0f, [&random] (const KorvanePatternPreset& p)
        {
            const auto n = 2 + random.nextInt (8);
            if (p.recordPosition)
                return randomCurve (random, n, true, [&] (int i, float y) { return i == 0 ? p.startPos : y + 0.6f * random.nextFloat(); });
            return randomCurve (random, n, false, [&] (int, float) { return 3.0f * random.nextFloat(); });
        });
    }

    // A segment that goes anywhere, backwards too.
    KorvanePatternPreset randomSegment (juce::Random& random)
    {
        return randomPattern (random, 0.25f, 4.0f, [&random] (const KorvanePatternPreset& p)
        {
            const auto low = p.recordPosition ? -0.5f : -4.0f, span = p.recordPosition ? 2.0f : 8.0f;
            return randomCurve (random, 2 + random.nextInt (6), true, [&] (int, float) { return low + span * random.nextFloat(); });
        });
    }

    // The slope of the curve as drawn, just before (side -1) or just after (side +1) x: the
    // derivative of the piece there (flat outside the points and on holds).
    double drawnSlope (const std::vector<CurvePoint>& c, float x, int side)
    {
        for (size_t i = 0; i + 1 < c.size(); ++i)
        {
            const bool inside = side > 0 ? (x >= c[i].x && x < c[i + 1].x) : (x > c[i].x && x <= c[i + 1].x);
            if (! inside)
                continue;

            CurvePiece p;
            if (! curvePieceAt (c, i, false, true, p))
                return 0.0;

            const auto t = (double) (side > 0 && x <= p.x[0] ? 0.0f : (side < 0 && x >= p.x[3] ? 1.0f : curvePieceParameterAt (p, x)));
            auto derivative = [t] (const float (&q)[4])
            {
                const auto u = 1.0 - t;
                return 3.0 * (u * u * (q[1] - q[0]) + 2.0 * u * t * (q[2] - q[1]) + t * t * (q[3] - q[2]));
            };
            const auto dx = derivative (p.x), dy = derivative (p.y);
            if (std::abs (dx) > 1.0e-9)
                return dy / dx;
            // A handle of no length: the curve leaves along the next control point.
            return side > 0 ? (p.y[2] - p.y[0]) / std::max (1.0e-9, (double) (p.x[2] - p.x[0]))
                            : (p.y[3] - p.y[1]) / std::max (1.0e-9, (double) (p.x[3] - p.x[1]));
        }
        return 0.0;
    }

    // What the player plays for a needle path rising by `slope` loop lengths per pattern length.
    float speedOfSlope (const Material& m, const KorvanePatternPreset& p, double slope)
    {
        return (float) juce::jlimit (-4.0, 4.0, slope * m.loopSeconds * (m.bpm / 60.0) / p.lengthBeats);
    }

    // The speed a record curve plays just before (side -1) or just after (side +1) x.
    float speedBeside (const Material& m, const KorvanePatternPreset& p, const std::vector<CurvePoint>& record, float x, int side)
    {
        if (! p.recordPosition)
            return juce::jlimit (-4.0f, 4.0f, evaluateCurve (record, x + (float) side * 1.0e-6f, false, 1.0f, true));

        return speedOfSlope (m, p, drawnSlope (record, x, side));
    }
}

TEST (SegmentNeedlePath, RandomPlacementsKeepTheBasePathAndJoinWithoutJumpsOfTheirOwn)
{
    juce::Random random (170317);
    int placed = 0;

    for (int trial = 0; trial < 2000; ++trial)
    {
        const Material m { 0.5 + 3.5 * random.nextDouble(), 70.0 + 110.0 * random.nextDouble() };
        const auto base = randomBase (random);
        const auto segment = randomSegment (random);
        const auto context = m.context (base, 1 + random.nextInt (8));
        const auto startX = random.nextFloat();
        const auto widthBeats = 0.25f + random.nextFloat() * base.lengthBeats;
        const auto scale = 0.1f + 2.9f * random.nextFloat();

        SCOPED_TRACE (juce::String ("trial ") + juce::String (trial) + ", start " + juce::String (startX)
                      + ", width " + juce::String (widthBeats) + ", scale " + juce::String (scale)
                      + ", base " + (base.recordPosition ? "position " : "speed ") + describe (base.record)
                      + ", segment " + (segment.recordPosition ? "position " : "speed ") + describe (segment.record));

        const auto result = spliceSegment (context, segment, base, startX, widthBeats, scale);

        if (result.record == base.record)
            continue;

        ++placed;
        const auto start = context.snapX (startX);
        const auto w = std::min (juce::jlimit (0.0f, (1.0f - start) * base.lengthBeats, widthBeats)
                                 / std::max (base.lengthBeats, 0.25f), 1.0f - start);
        const auto end = std::min (context.snapX (start + w), 1.0f);

        // What the base played, as the result represents it.
        auto reference = base;
        if (result.recordPosition && ! base.recordPosition)
        {
            reference.record = speedToPositionCurve (base, m.loopSeconds, m.bpm);
            reference.recordPosition = true;
        }

        const auto margin = 1.5f * m.window (result);
        float worst = 0.0f, worstX = -1.0f;

        for (int i = 0; i <= 1000; ++i)
        {
            const auto x = (float) i / 1000.0f;
            if (x > start - margin && x < end + margin)
                continue;

            const auto played = m.speedAt (result, x), before = m.speedAt (reference, x);
            const auto off = std::abs (played - before) / (1.0f + 0.01f * std::abs (before));
            if (off > worst)
            {
                worst = off;
                worstX = x;
            }
        }

        ASSERT_LT (worst, 0.02f) << "outside the placed range the base plays otherwise at x " << worstX << ": "
                                 << m.speedAt (result, worstX) << " instead of " << m.speedAt (reference, worstX)
                                 << "\nresult " << describe (result.record);

        // The placed material: the segment's record (as a needle path on a position result),
        // scaled about its rest value and tilted from the base's value at start to its value at end.
        const auto source = (! segment.recordPosition && result.recordPosition) ? speedToPositionCurve (segment, m.loopSeconds, m.bpm)
                                                                                 : segment.record;
        const auto rest = result.recordPosition ? 0.5f : 0.0f;
        const auto fallback = result.recordPosition ? result.startPos : 1.0f;
        const auto A = evaluateCurve (reference.record, start, false, fallback, true);
        const auto E = evaluateCurve (reference.record, end, false, fallback, true);
        const auto V0 = evaluateCurve (source, 0.0f, false, rest, true), V1 = evaluateCurve (source, 1.0f, false, rest, true);
        const auto a = A - ((V0 - rest) * scale + rest), b = E - ((V1 - rest) * scale + rest) - a;

        // Its speed just inside the range at t = 0 (side +1) or t = 1 (side -1).
        const auto materialSpeed = [&] (float t, int side)
        {
            if (! result.recordPosition)
                return juce::jlimit (-4.0f, 4.0f, (evaluateCurve (source, t, false, rest, true) - rest) * scale + rest + a + b * t);

            return speedOfSlope (m, result, (drawnSlope (source, t, side) * scale + b) / (end - start));
        };

        struct Join { const char* name; float x; float before, after, materialBefore, materialAfter; };
        const auto slope = [&] (const std::vector<CurvePoint>& c, float x, int side) { return speedBeside (m, result, c, x, side); };

        const Join joins[] = {
            { "start", start, slope (result.record, start, -1), slope (result.record, start, +1), slope (reference.record, start, -1), materialSpeed (0.0f, +1) },
            { "end",   end,   slope (result.record, end, -1),   slope (result.record, end, +1),   materialSpeed (1.0f, -1), slope (reference.record, end, +1) },
        };

        for (const auto& j : joins)
        {
            // Nothing of the base on the other side (base points closer than 1e-5 to a join give
            // way to it).
            if ((j.x <= 1.0e-4f && std::strcmp (j.name, "start") == 0) || (j.x >= 1.0f - 1.0e-4f && std::strcmp (j.name, "end") == 0))
                continue;

            const auto jump = std::abs (j.after - j.before), own = std::abs (j.materialAfter - j.materialBefore);
            EXPECT_LE (jump, own + 0.05f + 0.02f * own)
                << "at the " << j.name << " join (x " << j.x << ") the speed jumps from " << j.before << " to " << j.after
                << "; base and segment there: " << j.materialBefore << " / " << j.materialAfter
                << "\nresult " << describe (result.record);
        }
    }

    EXPECT_GT (placed, 1500) << "most trials must place something for the test to mean anything";
}
