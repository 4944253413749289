/*
 * Checks the pattern model's sanitising rules against hand-made inputs: the scalar fields of a
 * preset, single curve points clamped against the range curveRangeOf gives for each curve kind,
 * and whole curves whose order and length sanitiseCurve must fix. Most tests are tables of input
 * and wanted output run in a loop, with each case's label streamed into its failure messages.
 * Later tests show that the record curve's range follows the recordPosition flag at each sanitise
 * call, that copies share no curve storage, and how positionAt reads the record curve.
 */
#include "common/PatternTestSupport.h"
#include "patterns/PatternModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
    using patterntest::notANumber;
    using patterntest::infinity;
    using patterntest::point;
}

// A default preset already lies inside every range, so sanitising it must change nothing; the
// field checks also pin the default values the other tests rely on.
TEST (PatternSanitise, DefaultPresetSanitisesToItself)
{
    KorvanePatternPreset preset;
    preset.sanitise();

    EXPECT_EQ (preset, KorvanePatternPreset{});
    EXPECT_EQ (preset.name, "Init");
    EXPECT_EQ (preset.note, 60);
    EXPECT_EQ (preset.lengthBeats, 2.0f);
    EXPECT_EQ (preset.startPos, 0.5f);
    EXPECT_TRUE (preset.loop);
    EXPECT_TRUE (preset.loopSample);
    EXPECT_FALSE (preset.faderStepped || preset.recordPosition || preset.faderStandalone);
    EXPECT_TRUE (preset.record.empty() && preset.fader.empty());
}

// Each row sets note, length and start on a fresh default preset. The rows show note clamped to
// 60..71, length to 0.25..64 and start to 0..1. A non-finite length or start falls back to its
// default (2 or 0.5) rather than to the nearest bound.
TEST (PatternSanitise, ScalarFieldsTable)
{
    struct Case { const char* what; int note; float lengthBeats, startPos; int wantNote; float wantLength, wantStart; };

    const Case cases[] = {
        //  what                       note  length  start  ->  note  length  start
        { "in range stays",            65,   3.0f,   0.25f,     65,   3.0f,   0.25f },
        { "note below range",          59,   2.0f,   0.5f,      60,   2.0f,   0.5f },
        { "note above range",          72,   2.0f,   0.5f,      71,   2.0f,   0.5f },
        { "note far below",            std::numeric_limits<int>::min(), 2.0f, 0.5f, 60, 2.0f, 0.5f },
        { "length NaN is default",     60,   notANumber,    0.5f,      60,   2.0f,   0.5f },
        { "length +inf is default",    60,   infinity,    0.5f,      60,   2.0f,   0.5f },
        { "length -inf is default",    60,   -infinity,   0.5f,      60,   2.0f,   0.5f },
        { "length too short",          60,   0.1f,   0.5f,      60,   0.25f,  0.5f },
        { "length too long",           60,   100.0f, 0.5f,      60,   64.0f,  0.5f },
        { "start -inf is default",     60,   2.0f,   -infinity,      60,   2.0f,   0.5f },
        { "start NaN is default",      60,   2.0f,   notANumber,       60,   2.0f,   0.5f },
        { "start below 0",             60,   2.0f,   -0.3f,     60,   2.0f,   0.0f },
        { "start above 1",             60,   2.0f,   1.7f,      60,   2.0f,   1.0f },
    };

    for (const auto& c : cases)
    {
        KorvanePatternPreset preset;
        preset.note = c.note;
        preset.lengthBeats = c.lengthBeats;
        preset.startPos = c.startPos;
        preset.sanitise();

        EXPECT_EQ (preset.note, c.wantNote) << c.what;
        EXPECT_EQ (preset.lengthBeats, c.wantLength) << c.what;
        EXPECT_EQ (preset.startPos, c.wantStart) << c.what;
    }
}

// Sanitising touches only numeric ranges and curves. An unusual name and every flag flipped from
// its default must survive, which the whole-preset comparison against the unsanitised original
// shows.
TEST (PatternSanitise, NameAndFlagsAreLeftAlone)
{
    KorvanePatternPreset preset;
    preset.name = "  odd name \xe2\x9c\x93 ";
    preset.faderStepped = true;
    preset.loop = false;
    preset.loopSample = false;
    preset.recordPosition = true;
    preset.faderStandalone = true;

    auto copy = preset;
    copy.sanitise();

    EXPECT_EQ (copy, preset);
}

// Runs one point at a time through sanitiseCurve with the bounds of its curve kind. The rows pin
// speed y to -4..4, position y to -16..17, crossfader y to 0..1, x to 0..1, type to 0..3, inX to
// -1..0 and outX to 0..1. Any non-finite field becomes 0 before clamping, so +inf does not land on
// the top bound.
TEST (PatternSanitise, CurvePointFieldsTable)
{
    struct Case { const char* what; CurveKind kind; CurvePoint in, want; };

    // Handle y offsets are bounded by the span of the range, not by the range itself. Speed spans
    // 8, so inY 20 becomes 8. Position spans 17 - (-16) = 33, so inY -40 becomes -33. The
    // crossfader spans 1, so outY 2 becomes 1.
    const Case cases[] = {
        { "x NaN becomes 0",                    CurveKind::Speed,      point (notANumber, 0),                  point (0, 0) },
        { "x +inf becomes 0, not 1",            CurveKind::Speed,      point (infinity, 0),                  point (0, 0) },
        { "x negative becomes 0",               CurveKind::Speed,      point (-0.5f, 0),                point (0, 0) },
        { "x above 1 becomes 1",                CurveKind::Speed,      point (1.5f, 0),                 point (1, 0) },
        { "speed y 9 becomes 4",                CurveKind::Speed,      point (0.5f, 9),                 point (0.5f, 4) },
        { "speed y -9 becomes -4",              CurveKind::Speed,      point (0.5f, -9),                point (0.5f, -4) },
        { "position y 9 stays",                 CurveKind::Position,   point (0.5f, 9),                 point (0.5f, 9) },
        { "position y -20 becomes -16",         CurveKind::Position,   point (0.5f, -20),               point (0.5f, -16) },
        { "position y 18 becomes 17",           CurveKind::Position,   point (0.5f, 18),                point (0.5f, 17) },
        { "y NaN becomes 0",                    CurveKind::Position,   point (0.5f, notANumber),               point (0.5f, 0) },
        { "y +inf becomes 0, not the top",      CurveKind::Speed,      point (0.5f, infinity),               point (0.5f, 0) },
        { "fader y 1.5 becomes 1",              CurveKind::Crossfader, point (0.5f, 1.5f),              point (0.5f, 1) },
        { "fader y -1 becomes 0",               CurveKind::Crossfader, point (0.5f, -1),                point (0.5f, 0) },
        { "type 7 becomes Bezier",              CurveKind::Speed,      point (0, 0, 7),                 point (0, 0, 3) },
        { "type -1 becomes Smooth",             CurveKind::Speed,      point (0, 0, -1),                point (0, 0, 0) },
        { "type Hold stays",                    CurveKind::Speed,      point (0, 0, 2),                 point (0, 0, 2) },
        { "inX positive becomes 0",             CurveKind::Speed,      point (0, 0, 3, 0.3f),           point (0, 0, 3, 0) },
        { "inX below -1 becomes -1",            CurveKind::Speed,      point (0, 0, 3, -2),             point (0, 0, 3, -1) },
        { "inX NaN becomes 0",                  CurveKind::Speed,      point (0, 0, 3, notANumber),            point (0, 0, 3, 0) },
        { "outX negative becomes 0",            CurveKind::Speed,      point (0, 0, 3, 0, 0, -0.2f),    point (0, 0, 3) },
        { "outX above 1 becomes 1",             CurveKind::Speed,      point (0, 0, 3, 0, 0, 3),        point (0, 0, 3, 0, 0, 1) },
        { "outX -inf becomes 0",                CurveKind::Speed,      point (0, 0, 3, 0, 0, -infinity),     point (0, 0, 3) },
        { "speed inY 20 becomes 8",             CurveKind::Speed,      point (0, 0, 3, 0, 20),          point (0, 0, 3, 0, 8) },
        { "position inY -40 becomes -33",       CurveKind::Position,   point (0, 0, 3, 0, -40),         point (0, 0, 3, 0, -33) },
        { "fader outY 2 becomes 1",             CurveKind::Crossfader, point (0, 0, 3, 0, 0, 0.5f, 2),  point (0, 0, 3, 0, 0, 0.5f, 1) },
        { "outY NaN becomes 0",                 CurveKind::Speed,      point (0, 0, 3, 0, 0, 0.5f, notANumber), point (0, 0, 3, 0, 0, 0.5f, 0) },
    };

    for (const auto& c : cases)
    {
        // A one-point curve keeps sorting and the length limit out of the way, so only per-field
        // clamping is under test.
        std::vector<CurvePoint> curve { c.in };
        const auto range = curveRangeOf (c.kind);
        sanitiseCurve (curve, range.yMin, range.yMax);

        ASSERT_EQ (curve.size(), 1u) << c.what;
        EXPECT_EQ (curve[0], c.want) << c.what << ": got " << curve[0];
    }
}

// The NaN x is set to 0 before the curve is sorted, and the sort is stable. The three points at x
// 0 therefore keep their input order (y 0.1, 0.3, 0.4), ahead of x 0.25 and 0.5.
TEST (PatternSanitise, NaNPositionSortsAfterEarlierZeroesAndBeforeLaterX)
{
    std::vector<CurvePoint> curve { point (0, 0.1f), point (0.5f, 0.2f), point (notANumber, 0.3f), point (0, 0.4f), point (0.25f, 0.5f) };
    sanitiseCurve (curve, -4, 4);

    const std::vector<CurvePoint> want { point (0, 0.1f), point (0, 0.3f), point (0, 0.4f), point (0.25f, 0.5f), point (0.5f, 0.2f) };
    ASSERT_EQ (curve.size(), want.size());

    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ (curve[i], want[i]) << "index " << i << ": got " << curve[i];
}

// Forty points alternate between x 0.75 and 0.25 while y rises by 0.01 each time, so any
// reordering of equal x shows as a falling y within a run.
TEST (PatternSanitise, EqualPositionsKeepTheirOrder)
{
    std::vector<CurvePoint> curve;

    for (int i = 0; i < 40; ++i)
        curve.push_back (point (i % 2 == 0 ? 0.75f : 0.25f, (float) i * 0.01f));

    sanitiseCurve (curve, -4, 4);

    for (size_t i = 1; i < curve.size(); ++i)
    {
        ASSERT_LE (curve[i - 1].x, curve[i].x) << "index " << i;

        if (curve[i - 1].x == curve[i].x)
        {
            EXPECT_LT (curve[i - 1].y, curve[i].y) << "equal x reordered at index " << i;
        }
    }
}

// Points are pushed with x falling from 1 to 0, so keeping the 256 smallest x proves the curve is
// sorted before it is cut. Index i must then hold i / 299, for i from 0 to 255.
TEST (PatternSanitise, CurveOf300PointsKeepsThe256WithSmallestX)
{
    std::vector<CurvePoint> curve;

    for (int i = 299; i >= 0; --i)
        curve.push_back (point ((float) i / 299.0f, (float) i / 100.0f));

    sanitiseCurve (curve, -4, 4);

    ASSERT_EQ (curve.size(), 256u);

    for (size_t i = 0; i < curve.size(); ++i)
        EXPECT_EQ (curve[i].x, (float) i / 299.0f) << "index " << i;
}

// Curves at or below 256 points, including an empty one, must come back with the same count; only
// longer curves are cut.
TEST (PatternSanitise, NeverAddsOrDropsBelowTheLimit)
{
    for (size_t n : { 0u, 1u, 2u, 255u, 256u })
    {
        std::vector<CurvePoint> curve (n, point (0.5f, 0.5f));
        sanitiseCurve (curve, 0, 1);
        EXPECT_EQ (curve.size(), n);
    }
}

// recordPosition picks the record curve's range at each sanitise call. Under the position range, 6
// and -10 stay. After the flag is cleared, the same points are clamped to the speed bounds 4 and
// -4, and the earlier values are gone for good.
TEST (PatternSanitise, SwitchingRecordPositionReclampsToTheOtherRange)
{
    KorvanePatternPreset preset;
    preset.recordPosition = true;
    preset.record = { point (0, 6), point (1, -10) };
    preset.sanitise();

    EXPECT_EQ (preset.record[0].y, 6.0f);
    EXPECT_EQ (preset.record[1].y, -10.0f);

    preset.recordPosition = false;
    preset.sanitise();

    EXPECT_EQ (preset.record[0].y, 4.0f);
    EXPECT_EQ (preset.record[1].y, -4.0f);
}

// The fader curve is clamped to 0..1 whatever recordPosition says: y 2 becomes 1 and -1 becomes 0.
TEST (PatternSanitise, FaderCurveUsesTheCrossfaderRange)
{
    KorvanePatternPreset preset;
    preset.fader = { point (0, 2), point (1, -1) };
    preset.sanitise();

    EXPECT_EQ (preset.fader[0].y, 1.0f);
    EXPECT_EQ (preset.fader[1].y, 0.0f);
}

// Changing a copy's record point or growing its fader curve must leave the original alone, so each
// preset owns its curve vectors.
TEST (PatternModel, CopiesAreDeep)
{
    KorvanePatternPreset a;
    a.record = { point (0, 1) };

    auto b = a;
    b.record[0].y = 2;
    b.fader.push_back (point (0, 0));

    EXPECT_EQ (a.record[0].y, 1.0f);
    EXPECT_TRUE (a.fader.empty());
}

// positionAt reads the record curve when recordPosition is set; with no points it returns
// startPos.
TEST (PatternModel, PositionAtIsTheClampedSmoothRecordCurve)
{
    KorvanePatternPreset preset;
    preset.recordPosition = true;
    preset.startPos = 0.3f;

    EXPECT_EQ (preset.positionAt (0.7f), 0.3f) << "an empty curve stands at startPos";

    // At each point's x the result is that point's y, clamped to 0..1. So -2 at x 0 reads as 0,
    // 0.5 stays 0.5, and 3 at x 1 reads as 1.
    preset.record = { point (0, -2), point (0.5f, 0.5f), point (1, 3) };

    EXPECT_EQ (preset.positionAt (0), 0.0f);
    EXPECT_EQ (preset.positionAt (0.5f), 0.5f);
    EXPECT_EQ (preset.positionAt (1), 1.0f);
}
