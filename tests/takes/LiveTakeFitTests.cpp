// Fitting a finished take into a position curve and a crossfader curve, on synthetic takes.
#include "TakeTestKit.h"

#include "patterns/NeedlePath.h"

#include <limits>
#include <string>

using namespace taketest;

namespace
{
    constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();

    ::testing::AssertionResult isFiniteCurve (const std::vector<FitPoint>& curve, float lo, float hi)
    {
        for (size_t i = 0; i < curve.size(); ++i)
        {
            const auto& p = curve[i];
            if (! std::isfinite (p.x) || ! std::isfinite (p.y) || ! std::isfinite (p.inX) || ! std::isfinite (p.inY)
                || ! std::isfinite (p.outX) || ! std::isfinite (p.outY) || p.y < lo || p.y > hi || p.x < 0 || p.x > 1)
                return ::testing::AssertionFailure() << "point " << i << " " << ::testing::PrintToString (p);
            if (i > 0 && curve[i - 1].x > p.x)
                return ::testing::AssertionFailure() << "unsorted at " << i;
        }
        return ::testing::AssertionSuccess();
    }

    std::vector<std::pair<float, float>> xy (const std::vector<FitPoint>& curve)
    {
        std::vector<std::pair<float, float>> out;
        for (const auto& p : curve)
            out.push_back ({ p.x, p.y });
        return out;
    }
}

//==============================================================================
TEST (TakeFitSizes, ResampledLengthIsASamplePerMillisecondOfTheTakeWithinItsLimits)
{
    struct Case { float beats; double secondsPerBeat; int N; };
    const Case cases[] = {
        { 4.0f, 0.5, 2000 },      // 120 BPM
        { 4.0f, 1.5, 6000 },      // 40 BPM
        { 4.0f, 0.2, 800 },       // 300 BPM
        { 0.25f, 0.2, 192 },      // 50 ms: at least 192
        { 64.0f, 1.5, 96000 },
        { 64.0f, 60.0, 131072 },  // 1 BPM: at most 131072
        { 1.5f, 0.0, 750 },       // an unknown beat reads as 120 BPM
        { 1.5f, std::numeric_limits<double>::quiet_NaN(), 750 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (takefit::resampledLength (c.beats, c.secondsPerBeat), c.N) << c.beats << " beats of " << c.secondsPerBeat << " s";
}

TEST (TakeFitSizes, KeyToleranceIsThreeMillisecondsOfMaterial)
{
    struct Case { double regionSeconds, tolerance; };
    for (const auto c : { Case { 2.0, 0.0015 }, Case { 1.0, 0.003 }, Case { 0.0, 3.0 }, Case { -5.0, 3.0 },
                          Case { std::numeric_limits<double>::quiet_NaN(), 0.003 },
                          Case { std::numeric_limits<double>::infinity(), 0.003 } })
        EXPECT_DOUBLE_EQ (takefit::keyTolerance (c.regionSeconds), c.tolerance) << "region " << c.regionSeconds;
}

//==============================================================================
TEST (TakeFitPosition, SteadyRampGivesTwoKeysAndAStraightCurve)
{
    const auto take = makeTake (4.0f, 1001, [] (double t) { return 0.2 + 0.4 * t; });
    const auto f = fit (take, 4.0f);

    ASSERT_TRUE (f.valid);
    ASSERT_EQ (f.record.size(), 2u) << ::testing::PrintToString (f.record);
    EXPECT_NEAR (f.record[0].y, 0.2f, 1e-5f);
    EXPECT_NEAR (f.record[1].y, 0.6f, 1e-5f);
    EXPECT_FLOAT_EQ (f.record[0].x, 0.0f);
    EXPECT_FLOAT_EQ (f.record[1].x, 1.0f);
    EXPECT_FLOAT_EQ (f.startPos, f.record[0].y);
    EXPECT_FALSE (f.movedInside);
    EXPECT_FALSE (f.compressed);

    // The handles are a third of the span along the slope: the Bezier is the straight line.
    EXPECT_NEAR (f.record[0].outX, 1.0f / 3.0f, 1e-6f);
    EXPECT_NEAR (f.record[0].outY, 0.4f / 3.0f, 1e-4f);
    EXPECT_NEAR (f.record[1].inX, -1.0f / 3.0f, 1e-6f);
    EXPECT_NEAR (f.record[1].inY, -0.4f / 3.0f, 1e-4f);
    for (const float x : { 0.1f, 0.37f, 0.5f, 0.9f })
        EXPECT_NEAR (positionOf (f, x), 0.2f + 0.4f * x, 1e-4f) << "x " << x;
}

TEST (TakeFitPosition, BackAndForthGivesAFlatKeyAtEveryTurn)
{
    // Three swings back and forth: six turns, at t = 1/12, 3/12, ... 11/12.
    const auto take = makeTake (4.0f, 1001, [] (double t) { return 0.5 + 0.3 * std::sin (2.0 * pi * 3.0 * t); });
    const auto f = fit (take, 4.0f);
    ASSERT_TRUE (f.valid);

    std::vector<const FitPoint*> turns;
    for (const auto& p : f.record)
        if (p.inY == 0.0f && p.outY == 0.0f && p.inX != 0.0f && p.outX != 0.0f)
            turns.push_back (&p);

    ASSERT_EQ (turns.size(), 6u) << ::testing::PrintToString (f.record);
    for (size_t k = 0; k < turns.size(); ++k)
    {
        const float expectedX = (float) (2 * k + 1) / 12.0f;
        const float expectedY = k % 2 == 0 ? 0.8f : 0.2f;
        EXPECT_NEAR (turns[k]->x, expectedX, 2.0f / 768.0f) << "turn " << k;
        EXPECT_NEAR (turns[k]->y, expectedY, 0.002f) << "turn " << k;
    }
    EXPECT_LE (f.record.size(), takefit::maxKeys);
}

TEST (TakeFitPosition, WobbleNarrowerThanTheHysteresisMakesNoTurn)
{
    // Region 2 s: tolerance 0.0015, hysteresis 0.003; this wobble swings 0.002 peak to peak.
    const auto take = makeTake (4.0f, 1001, [] (double t) { return 0.4 + 0.001 * std::sin (2.0 * pi * 4.0 * t); });
    const auto track = trackOf (take, 4.0f);
    std::vector<FitKey> keys;
    selectKeyPoints (track.m, track.d, track.N, keys, takefit::keyTolerance (2.0));

    for (const auto& k : keys)
        EXPECT_FALSE (k.flat) << "flat key at " << k.index;
}

TEST (TakeFitPosition, WholeLoopTurnsBeforeTheStartAreRemoved)
{
    struct Case { double start; float expectedStart; };
    for (const auto c : { Case { 3.4, 0.4f }, Case { -0.7, 0.3f }, Case { 0.25, 0.25f }, Case { 12.05, 0.05f } })
    {
        const auto take = makeTake (2.0f, 401, [c] (double t) { return c.start + 0.2 * t; });
        const auto f = fit (take, 2.0f);
        ASSERT_TRUE (f.valid) << "start " << c.start;
        EXPECT_NEAR (f.startPos, c.expectedStart, 1e-4f) << "start " << c.start;
        EXPECT_NEAR (f.record.back().y, c.expectedStart + 0.2f, 1e-4f) << "start " << c.start;
        EXPECT_FALSE (f.movedInside) << "start " << c.start;
    }
}

// A take begun on a lap's end (the needle at the loop start after a load) starts on that end
// whatever the smoothing leaves at its first value (-1e-21, +4e-19): the pattern starts its needle
// there, and Bounce plays the take the way up it was played.
TEST (TakeFitPosition, ATakeBegunOnALapsEndStartsThereWhateverRoundingLeaves)
{
    struct Case { const char* name; double from, to; float start; };
    const Case cases[] = {
        { "the loop start, forward",              0.0,  0.4,   0.0f },
        { "the loop start, slowly forward",       0.0,  0.013, 0.0f },
        { "the loop start, quickly forward",      0.0,  3.7,   0.0f },
        { "the loop start, backward",             0.0, -0.4,   0.0f },
        { "the loop end, forward past it",        1.0,  1.4,   1.0f },
        { "the loop end, backward",               1.0,  0.6,   1.0f },
        { "three laps on, forward",               3.0,  3.25,  1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto take = makeTake (4.0f, 1001, [&c] (double t) { return c.from + (c.to - c.from) * t; });
        const auto f = fit (take, 4.0f);
        ASSERT_TRUE (f.valid);

        KorvanePatternPreset pattern;
        pattern.recordPosition = true;
        pattern.lengthBeats = 4.0f;
        pattern.record = toCurvePoints (f.record);
        EXPECT_NEAR (startPositionOf (pattern), c.start, 1e-6f) << "first value " << f.record.front().y;

        NeedleMaterial bounce;  // a 4-beat pass at 120 BPM is one loop at speed 1
        bounce.loopSeconds = 2.0;
        bounce.edge = LoopEdge::bounce;
        const NeedlePath path (pattern, bounce);
        const auto travelled = c.to - c.from;
        const auto expectedEnd = foldIntoLoop (c.start + travelled, LoopEdge::bounce);
        EXPECT_NEAR (path.shownAt (1.0f), expectedEnd, 1e-3f) << "where Bounce plays its end";
    }
}

// A position curve holds -16 .. 17 loop lengths and its points may lie on any lap, so a movement
// that wraps round the loop is kept as it was played. Only one that leaves that range is moved:
// by whole laps when they bring it inside (it plays the same, no flag), by part of a lap when no
// whole number does, squeezed when it is wider than the range. The flags say which.
TEST (TakeFitPosition, MovementsAcrossTheLoopEndsAreKeptAsPlayedAndTheFlagsSayWhatWasChanged)
{
    struct Case
    {
        const char* name;
        double from, to;
        bool moved, compressed;
        float startPos, endPos;
    };
    const Case cases[] = {
        { "inside the loop",                 0.2,  0.8,   false, false, 0.2f,   0.8f },
        { "touching both ends",              0.0,  1.0,   false, false, 0.0f,   1.0f },
        { "past the loop end",               0.7,  1.3,   false, false, 0.7f,   1.3f },
        { "back past the loop start",        0.3,  -0.2,  false, false, 0.3f,   -0.2f },
        { "four turns forward",              0.1,  4.1,   false, false, 0.1f,   4.1f },
        { "two loop lengths back",           0.9,  -1.1,  false, false, 0.9f,   -1.1f },
        { "up to the top of the range",      0.5,  17.0,  false, false, 0.5f,   17.0f },
        { "twenty turns back: whole laps",   0.5,  -19.5, false, false, 4.5f,   -15.5f },
        { "20.5 turns on: whole laps",       0.25, 20.75, false, false, -3.75f, 16.75f },
        { "32.5 turns: part of a lap",       0.75, 33.25, true,  false, -15.5f, 17.0f },
        { "wider than the range",            0.5,  40.5,  true,  true,  -16.0f, 17.0f },
        { "wider than the range, back",      0.5,  -39.5, true,  true,  17.0f,  -16.0f },
    };

    for (const auto& c : cases)
    {
        const auto take = makeTake (4.0f, 1001, [&c] (double t) { return c.from + (c.to - c.from) * t; });
        const auto f = fit (take, 4.0f);
        ASSERT_TRUE (f.valid) << c.name;
        EXPECT_EQ (f.movedInside, c.moved) << c.name;
        EXPECT_EQ (f.compressed, c.compressed) << c.name;
        EXPECT_NEAR (f.startPos, c.startPos, 1e-4f) << c.name;
        EXPECT_NEAR (f.record.back().y, c.endPos, 1e-4f) << c.name;
        EXPECT_NEAR (positionOf (f, 0.5f), (c.startPos + c.endPos) / 2.0f, 1e-3f) << c.name << ": a straight movement stays straight";
        EXPECT_FLOAT_EQ (f.startPos, f.record.front().y) << c.name;
        EXPECT_TRUE (isFiniteCurve (f.record, -16.0f, 17.0f)) << c.name;
    }
}

TEST (TakeFitPosition, APartOfALapShiftKeepsTheShapeOfTheMovement)
{
    // Out 32.7 loop lengths and back: no whole number of laps brings the peak under 17 while the
    // start stays above -16, so the whole movement moves down until its peak is at 17.
    auto shape = [] (double t) { return 32.7 * std::sin (pi * t); };
    const auto take = makeTake (4.0f, 1001, [&] (double t) { return 0.5 + shape (t); });
    const auto f = fit (take, 4.0f);
    ASSERT_TRUE (f.valid);
    EXPECT_TRUE (f.movedInside);
    EXPECT_FALSE (f.compressed);
    EXPECT_NEAR (f.startPos, 17.0f - 32.7f, 2e-3f);

    float peak = -100.0f;
    for (int i = 0; i <= 200; ++i)
    {
        const float x = (float) i / 200.0f;
        EXPECT_NEAR (positionOf (f, x) - f.startPos, shape (x), 0.01) << "x " << x;
        peak = std::max (peak, positionOf (f, x));
    }
    EXPECT_NEAR (peak, 17.0f, 0.002f);
}

TEST (TakeFitPosition, PositionHoldsAfterTheEndOfWhatWasRecorded)
{
    // Stopped at half of 4 beats: the needle stays where it was.
    const auto recorded = makeTake (2.0f, 501, [] (double t) { return 0.2 + 0.2 * t; });
    const auto f = fit (recorded, 4.0f, 2.0, true);
    ASSERT_TRUE (f.valid);
    EXPECT_FLOAT_EQ (f.record.back().x, 1.0f);
    for (const float x : { 0.6f, 0.75f, 1.0f })
        EXPECT_NEAR (positionOf (f, x), 0.4f, 0.002f) << "x " << x;
}

//==============================================================================
// Corners: where the needle turns at once (a Bounce edge reflects it, a Stop edge halts it, the
// hand pushes or turns it), the capture's points a few milliseconds apart cut across the turn.
// The fit puts one key there with the slope of each side, at the place the two sides meet.

namespace
{
    // A take of one beat at 120 BPM (half a second) with a point every 4 ms, as the capture
    // writes it, over a half-second loop region: the needle runs along two straight lines that
    // meet at `corner` (a fraction of the take, between two of the points) and `value`.
    struct CornerCase
    {
        const char* name;
        double corner, value, inSlope, outSlope;  // slopes in loop lengths per take

        double at (double t) const { return value + (t < corner ? inSlope : outSlope) * (t - corner); }
    };

    constexpr double cornerTakeBeats = 1.0, cornerRegionSeconds = 0.5;
    constexpr int cornerTakePoints = 126;  // every 4 ms of the half second
}

TEST (TakeFitCorners, ANeedleThatTurnsAtOnceGetsOneKeyThereWithTheSlopeOfEachSide)
{
    const CornerCase cases[] = {
        { "reflected at the loop end (Bounce)", 0.50714, 1.0, 1.4, -1.4 },
        { "reflected at the loop start (Bounce)", 0.50833, 0.0, -1.2, 1.2 },
        { "halted at the loop end (Stop)", 0.63636, 1.0, 1.1, 0.0 },
        { "pushed on from rest", 0.4031, 0.2, 0.0, 1.5 },
        { "turned back by the hand", 0.4517, 0.75, 0.9, -1.8 },
    };

    const double tolerance = takefit::keyTolerance (cornerRegionSeconds);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto take = makeTake ((float) cornerTakeBeats, cornerTakePoints, [&c] (double t) { return c.at (t); });
        const auto f = fit (take, (float) cornerTakeBeats, cornerRegionSeconds);
        ASSERT_TRUE (f.valid);
        EXPECT_FALSE (f.simplified);

        // The start, the corner and the end.
        ASSERT_EQ (f.record.size(), 3u) << ::testing::PrintToString (f.record);
        const auto& k = f.record[1];
        EXPECT_NEAR (k.x, c.corner, 0.002) << "where it turned";
        EXPECT_NEAR (k.y, c.value, 0.25 * tolerance) << "the turn's place, which the points cut across";
        EXPECT_NEAR (k.inY / k.inX, c.inSlope, 0.02 * std::abs (c.inSlope) + 1e-3) << "the slope before";
        EXPECT_NEAR (k.outY / k.outX, c.outSlope, 0.02 * std::abs (c.outSlope) + 1e-3) << "the slope after";

        // The curve follows the needle itself, not the cut the points make.
        double worst = 0.0, worstAt = 0.0;
        for (int i = 0; i <= 2000; ++i)
        {
            const double t = i / 2000.0;
            const double miss = std::abs (positionOf (f, (float) t) - c.at (t));
            if (miss > worst)
                worst = miss, worstAt = t;
        }
        EXPECT_LT (worst, tolerance) << "off the needle by " << worst << " loop lengths at " << worstAt;
    }
}

// A take of 64 beats running steadily forward in Bounce over a half-second loop is 64 reflections:
// a corner key each, and the curve stays on the needle. Each used to take a flat key and a few
// more around it, and the 240 keys ran out: 18 ms off.
TEST (TakeFitCorners, ALongTakeReflectedAtEveryEdgeStaysOnTheNeedleWithAKeyPerReflection)
{
    constexpr float beats = 64.0f;
    constexpr double region = 0.5, seconds = 32.0;
    auto needle = [] (double t) { return foldIntoLoopPrecisely (0.37 + t * seconds / region, LoopEdge::bounce); };
    const auto take = makeTake (beats, (int) (seconds / 0.004) + 1, needle);
    const auto f = fit (take, beats, region);
    ASSERT_TRUE (f.valid);
    EXPECT_FALSE (f.simplified);

    int corners = 0;
    for (const auto& p : f.record)
        corners += p.isBezier && std::abs (p.inY / p.inX - p.outY / p.outX) > 1.0 ? 1 : 0;
    EXPECT_EQ (corners, 64);
    EXPECT_LE (f.record.size(), 64u + 4u);

    double worst = 0.0, worstAt = 0.0;
    for (int i = 0; i <= 64000; ++i)
    {
        const double t = i / 64000.0;
        const double miss = std::abs (positionOf (f, (float) t) - needle (t));
        if (miss > worst)
            worst = miss, worstAt = t;
    }
    EXPECT_LT (worst * region * 1000.0, 3.0) << "ms of material off at " << worstAt * seconds << " s";
}

// Where the take has more moves than a curve holds keys for, the fit says so: five pushes a
// second for 64 beats are 320 corners.
TEST (TakeFitCorners, ATakeOfMoreMovesThanACurveHoldsSaysItWasSimplified)
{
    constexpr float beats = 64.0f;
    constexpr double region = 2.0, seconds = 32.0;
    auto pushes = [] (double t)
    {
        const double s = t * seconds, k = std::floor (s / 0.2);
        return 0.37 + 3.0 * (k * 0.06 + std::min (s - k * 0.2, 0.06)) / region;
    };
    const auto f = fit (makeTake (beats, (int) (seconds / 0.004) + 1, pushes), beats, region);
    ASSERT_TRUE (f.valid);
    EXPECT_TRUE (f.simplified);
    EXPECT_LE (f.record.size(), takefit::maxKeys);
    EXPECT_TRUE (isFiniteCurve (f.record, -16.0f, 17.0f));

    // Half as many pushes fit.
    auto fewer = [] (double t) { return 0.37 + 0.1 * std::floor (t * 16.0) + 0.1 * std::min (1.0, 8.0 * (t * 16.0 - std::floor (t * 16.0))); };
    const auto g = fit (makeTake (beats, (int) (seconds / 0.004) + 1, fewer), beats, region);
    EXPECT_FALSE (g.simplified);
}

//==============================================================================
// The search for key points, and what it promises.

TEST (TakeFitKeys, WhenTheSearchConvergesTheCurveStaysWithinTheToleranceOfTheTrack)
{
    struct Case
    {
        const char* name;
        float beats;
        double regionSeconds;
        std::function<double (double)> position;
    };
    const Case cases[] = {
        { "ramp",                4.0f,  2.0,  [] (double t) { return 0.1 + 0.8 * t; } },
        { "sine",                4.0f,  2.0,  [] (double t) { return 0.5 + 0.3 * std::sin (2 * pi * 3 * t); } },
        { "scratch",             2.0f,  0.5,  [] (double t) { return 0.5 + 0.2 * std::sin (2 * pi * 4 * t) * std::exp (-t); } },
        { "slow wander, 16 beats", 16.0f, 4.0, [] (double t) { return 0.5 + 0.2 * std::sin (2 * pi * 1.3 * t)
                                                                       + 0.05 * std::sin (2 * pi * 7 * t + 1); } },
        { "short take",          0.5f,  1.0,  [] (double t) { return 0.3 + 0.1 * t * t; } },
    };

    for (const auto& c : cases)
    {
        const auto take = makeTake (c.beats, 2001, c.position);
        const auto track = trackOf (take, c.beats);
        const auto search = takefit::searchKeys (track, takefit::keyTolerance (c.regionSeconds));
        ASSERT_EQ (search.end, KeySearchEnd::converged) << c.name << ": the case must converge, "
                                                         << search.keys.size() << " keys";

        const auto f = fitLiveTake (take.data(), (int) take.size(), c.beats, false, 0, c.regionSeconds);
        ASSERT_EQ (f.record.size(), search.keys.size()) << c.name;

        const auto dev = deviationFromTrack (toCurvePoints (f.record), track, f.startPos);
        EXPECT_LE (dev.worst, search.tolerance + 2e-5) << c.name << ": off by " << dev.worst << " at sample "
                                                       << dev.at << " of " << track.N << ", tolerance "
                                                       << search.tolerance;
    }
}

TEST (TakeFitKeys, ATakeWithMoreDetailThanTheKeysHoldKeepsTheToleranceAndEveryKeyOnTheTrack)
{
    // A fast, jittery hand over 64 beats in a region of half an hour: three milliseconds of
    // material is a tiny fraction of the loop, and no curve of 240 keys holds the hand to it.
    // The tolerance stays; the keys run out, and the fit says so.
    const auto take = makeTake (64.0f, 16001, jitteryWalk (3, 16000, 0.01, 0.002));
    const double regionSeconds = 1800.0;
    auto track = trackOf (take, 64.0f);
    takefit::fitIntoPositionRange (track);
    const double initial = takefit::keyTolerance (regionSeconds);
    const auto search = takefit::searchKeys (track, initial);

    EXPECT_EQ (search.end, KeySearchEnd::keyLimit);
    EXPECT_EQ (search.tolerance, initial);
    EXPECT_EQ (search.keys.size(), takefit::maxKeys);

    const auto f = fit (take, 64.0f, regionSeconds);
    EXPECT_TRUE (f.simplified);
    ASSERT_EQ (f.record.size(), search.keys.size());
    EXPECT_EQ (f.record.front().x, 0.0f);
    EXPECT_EQ (f.record.back().x, 1.0f);

    // Whatever the error between them, the curve passes through each key on the track.
    const auto curve = toCurvePoints (f.record);
    for (size_t k = 0; k < search.keys.size(); ++k)
    {
        const int i = search.keys[k].index;
        const float x = (float) ((double) i / track.N);
        EXPECT_NEAR (evaluateCurve (curve, x, false, f.startPos, true), track.m[(size_t) i], 1e-4) << "key " << k;
        if (k > 0)
        {
            EXPECT_LT (search.keys[k - 1].index, i) << "key " << k;
        }
    }
}

// Where the keys run out they go where the curve would miss the track most: more of the take
// stays within the tolerance than if the tolerance were widened for all of it until the keys
// sufficed, and no part misses by more.
TEST (TakeFitKeys, WhenTheKeysRunOutTheyGoWhereTheCurveMissesMost)
{
    const auto take = makeTake (64.0f, 16001, jitteryWalk (3, 16000, 0.01, 0.002));
    auto track = trackOf (take, 64.0f);
    takefit::fitIntoPositionRange (track);
    const double initial = takefit::keyTolerance (2.0);
    const auto search = takefit::searchKeys (track, initial);
    ASSERT_EQ (search.end, KeySearchEnd::keyLimit);

    // The same track with the tolerance widened by 1.4 a run until the keys suffice.
    std::vector<FitKey> widened;
    double tolerance = initial;
    do
    {
        tolerance *= 1.4;
        selectKeyPoints (track.m, track.d, track.N, widened, tolerance, track.cornerSpan);
    }
    while (widened.size() >= takefit::maxKeys);

    auto missesOf = [&track] (const std::vector<FitKey>& keys, double within, double& worst)
    {
        const auto curve = toCurvePoints (takefit::positionCurve (track, keys));
        int inside = 0;
        worst = 0.0;
        for (int i = 0; i <= track.N; ++i)
        {
            const auto miss = std::abs (evaluateCurve (curve, (float) ((double) i / track.N), false, 0.0f, true) - track.m[(size_t) i]);
            worst = std::max (worst, miss);
            inside += miss <= within ? 1 : 0;
        }
        return (double) inside / (track.N + 1);
    };

    double worstKept = 0.0, worstWidened = 0.0;
    const auto kept = missesOf (search.keys, initial, worstKept);
    const auto wide = missesOf (widened, initial, worstWidened);
    EXPECT_GT (kept, wide) << "share within the tolerance, the keys kept for the worst misses " << kept << ", widened " << wide;
    EXPECT_LE (worstKept, worstWidened) << "the largest miss";
}

TEST (TakeFitKeys, ListAlreadyAtTheLimitStopsRefinementBeforeItStarts)
{
    // A zigzag of more turns than the list holds, each swing far above the hysteresis: the turns
    // alone fill the list.
    const int N = 10 * ((int) takefit::maxKeys + 20);
    std::vector<double> m ((size_t) N + 1);
    for (int i = 0; i <= N; ++i)
        m[(size_t) i] = (i / 10) % 2 == 0 ? (i % 10) * 0.01 : 0.1 - (i % 10) * 0.01;
    const auto d = takefit::slopes (m);

    std::vector<FitKey> keys;
    EXPECT_EQ (selectKeyPoints (m, d, N, keys, 0.001), KeySearchEnd::keyLimit);
    EXPECT_GE (keys.size(), takefit::maxKeys);
    EXPECT_EQ (keys.front().index, 0);
    EXPECT_EQ (keys.back().index, N);
    EXPECT_FALSE (keys.back().flat);
}

//==============================================================================
// The crossfader.

TEST (TakeFitFader, CutsBecomeStepsAndShortPulsesVanish)
{
    // 4 beats: a pulse shorter than 0.02 beats (0.005 of the take) vanishes with its return,
    // except right after the first point, whose gap is never chosen.
    struct Case
    {
        const char* name;
        std::function<double (double)> fader;
        std::vector<std::pair<float, float>> steps;
    };
    const Case cases[] = {
        { "one cut", [] (double t) { return t >= 0.25 && t < 0.5 ? 0.0 : 1.0; },
          { { 0.0f, 1.0f }, { 0.25f, 0.0f }, { 0.5f, 1.0f }, { 1.0f, 1.0f } } },
        { "short cut vanishes", [] (double t) { return (t >= 0.25 && t < 0.5) || (t >= 0.7 && t < 0.703) ? 0.0 : 1.0; },
          { { 0.0f, 1.0f }, { 0.25f, 0.0f }, { 0.5f, 1.0f }, { 1.0f, 1.0f } } },
        { "short opening vanishes", [] (double t) { return t >= 0.6 && t < 0.603 ? 1.0 : 0.0; },
          { { 0.0f, 0.0f }, { 1.0f, 0.0f } } },
        { "short cut at the start stays", [] (double t) { return t < 0.002 ? 0.0 : 1.0; },
          { { 0.0f, 0.0f }, { 0.002f, 1.0f }, { 1.0f, 1.0f } } },
        { "nearly closed and nearly open count as steps", [] (double t) { return t < 0.5 ? 0.97 : 0.03; },
          { { 0.0f, 1.0f }, { 0.5f, 0.0f }, { 1.0f, 0.0f } } },
        { "cut until the end", [] (double t) { return t >= 0.75 ? 0.0 : 1.0; },
          { { 0.0f, 1.0f }, { 0.75f, 0.0f }, { 1.0f, 0.0f } } },
    };

    for (const auto& c : cases)
    {
        const auto take = makeTake (4.0f, 4001, [] (double) { return 0.5; }, c.fader);
        const auto f = fit (take, 4.0f);
        ASSERT_TRUE (f.valid) << c.name;
        EXPECT_TRUE (f.faderStepped) << c.name;
        const auto got = xy (f.fader);
        ASSERT_EQ (got.size(), c.steps.size()) << c.name << ": " << ::testing::PrintToString (got);
        for (size_t i = 0; i < got.size(); ++i)
        {
            EXPECT_NEAR (got[i].first, c.steps[i].first, 1e-5f) << c.name << ", point " << i;
            EXPECT_EQ (got[i].second, c.steps[i].second) << c.name << ", point " << i;
        }
    }
}

TEST (TakeFitFader, SmoothFaderIsSimplifiedWithinItsTolerance)
{
    // Opens fully, eases to half, pauses there, then closes: not a step curve.
    auto fader = [] (double t)
    {
        if (t < 0.1) return 1.0;
        if (t < 0.3) return 1.0 - 2.5 * (t - 0.1);
        if (t < 0.6) return 0.5;
        if (t < 0.8) return 0.5 - 2.5 * (t - 0.6) + 0.05 * std::sin (40 * t);
        return 0.0;
    };
    const auto take = makeTake (4.0f, 1001, [] (double) { return 0.5; }, fader);
    const auto f = fit (take, 4.0f);

    ASSERT_TRUE (f.valid);
    EXPECT_FALSE (f.faderStepped);
    EXPECT_LT (f.fader.size(), 161u);
    EXPECT_GT (f.fader.size(), 4u);
    EXPECT_EQ (f.fader.front().x, 0.0f);
    EXPECT_EQ (f.fader.back().x, 1.0f);
    EXPECT_TRUE (isFiniteCurve (f.fader, 0.0f, 1.0f));

    const auto curve = toCurvePoints (f.fader);
    for (const auto& p : take)
    {
        const float x = p.beat / 4.0f;
        EXPECT_NEAR (evaluateCurve (curve, x, false, 1.0f, false), p.fader, 0.015f + 1e-5f) << "x " << x;
    }
}

TEST (TakeFitFader, NoisyFaderNeedsAWiderToleranceToFit160Points)
{
    std::mt19937 rng (11);
    std::uniform_real_distribution<double> noise (-0.2, 0.2);
    std::vector<double> values;
    for (int i = 0; i < 4001; ++i)
        values.push_back (std::clamp (0.5 + noise (rng), 0.0, 1.0));
    const auto take = makeTake (8.0f, 4001, [] (double) { return 0.5; },
                                [&values] (double t) { return values[(size_t) std::lround (t * 4000)]; });
    const auto f = fit (take, 8.0f);
    ASSERT_TRUE (f.valid);
    EXPECT_FALSE (f.faderStepped);
    EXPECT_LT (f.fader.size(), 161u);
    EXPECT_GE (f.fader.size(), 2u);
}

TEST (TakeFitFader, EarlyStopOpensTheFaderWhereTheTakeEnded)
{
    // Stopped at beat 2 of 4 with the fader cut from beat 1.
    const auto recorded = makeTake (2.0f, 501, [] (double t) { return 0.3 + 0.1 * t; },
                                    [] (double t) { return t >= 0.5 ? 0.0 : 1.0; });
    const auto stepped = fit (recorded, 4.0f, 2.0, true);
    ASSERT_TRUE (stepped.valid);
    ASSERT_TRUE (stepped.faderStepped);
    const auto got = xy (stepped.fader);
    ASSERT_EQ (got.size(), 4u) << ::testing::PrintToString (got);
    EXPECT_NEAR (got[1].first, 0.25f, 1e-5f);
    EXPECT_EQ (got[1].second, 0.0f);
    EXPECT_NEAR (got[2].first, 0.5f, 1e-5f);
    EXPECT_EQ (got[2].second, 1.0f);
    EXPECT_EQ (got[3], (std::pair<float, float> { 1.0f, 1.0f }));

    // A take that ran to its end keeps the cut.
    const auto full = makeTake (4.0f, 1001, [] (double t) { return 0.3 + 0.1 * t; },
                                [] (double t) { return t >= 0.5 ? 0.0 : 1.0; });
    EXPECT_EQ (fit (full, 4.0f).fader.back().y, 0.0f);

    // A smooth fader opens too.
    const auto smooth = makeTake (2.0f, 501, [] (double) { return 0.5; }, [] (double t) { return 0.6 - 0.2 * t; });
    const auto s = fit (smooth, 4.0f, 2.0, true);
    ASSERT_FALSE (s.faderStepped);
    EXPECT_NEAR (evaluateCurve (toCurvePoints (s.fader), 0.75f, false, 1.0f, false), 1.0f, 1e-6f);
}

//==============================================================================
// The quick pulse removal gives what removing one pulse at a time with a full rescan gives.

namespace
{
    void removeShortPulsesByRescan (std::vector<FitPoint>& p, float w, size_t limit)
    {
        auto narrowestGap = [&p] (float below, bool anyWidth) -> int
        {
            int best = -1;
            float bestWidth = 0.0f;
            for (size_t i = 1; i + 1 < p.size(); ++i)
            {
                const float width = p[i + 1].x - p[i].x;
                if ((anyWidth || width < below) && (best < 0 || width < bestWidth))
                    best = (int) i, bestWidth = width;
            }
            return best;
        };
        while (p.size() >= 3)
        {
            const int i = narrowestGap (w, false);
            if (i < 0)
                break;
            p.erase (p.begin() + i, p.begin() + i + 2);
        }
        while (p.size() >= limit)
        {
            const int i = narrowestGap (0.0f, true);
            if (i < 0)
                break;
            p.erase (p.begin() + i, p.begin() + i + 2);
        }
    }
}

TEST (TakeFitFader, QuickPulseRemovalMatchesRemovingOneAtATime)
{
    std::mt19937 rng (5);
    struct Case { int points; int gridSteps; float minWidth; size_t limit; };
    const Case cases[] = {
        { 3, 1000, 0.01f, 201 }, { 4, 1000, 0.5f, 201 }, { 12, 50, 0.05f, 201 }, { 500, 4000, 0.001f, 201 },
        { 3000, 200000, 0.0003f, 201 }, { 3000, 3000, 0.0f, 201 }, { 800, 1600, 0.002f, 41 },
        { 2001, 100000, 1.0f, 201 },
    };

    for (const auto& c : cases)
        for (int round = 0; round < 5; ++round)
        {
            // x on a coarse grid, so that many gaps are equally wide and ties decide.
            std::uniform_int_distribution<int> grid (0, c.gridSteps);
            std::vector<int> ticks { 0 };
            for (int i = 1; i < c.points; ++i)
                ticks.push_back (grid (rng));
            std::sort (ticks.begin() + 1, ticks.end());

            std::vector<FitPoint> steps;
            for (int i = 0; i < c.points; ++i)
                steps.push_back ({ (float) ticks[(size_t) i] / (float) c.gridSteps, (float) (i % 2) });

            auto quick = steps, reference = steps;
            takefit::removeShortPulses (quick, c.minWidth, c.limit);
            removeShortPulsesByRescan (reference, c.minWidth, c.limit);
            ASSERT_EQ (xy (quick), xy (reference)) << c.points << " points, width " << c.minWidth << ", round " << round;
        }
}

TEST (TakeFitFader, FaderTogglingAtEveryPointEndsWithFewerThan201Steps)
{
    const int count = LiveTakeCapture::maxPoints;
    const auto take = makeTake (64.0f, count, [] (double) { return 0.5; },
                                [count] (double t) { return std::lround (t * (count - 1)) % 2 == 0 ? 1.0 : 0.0; });
    const auto f = fit (take, 64.0f);
    ASSERT_TRUE (f.valid);
    ASSERT_TRUE (f.faderStepped);
    EXPECT_LT (f.fader.size(), 202u);  // 200 at most, and the closing point at x = 1
    for (size_t i = 1; i + 1 < f.fader.size(); ++i)
        EXPECT_NE (f.fader[i].y, f.fader[i - 1].y) << "steps alternate, point " << i;
}

//==============================================================================
TEST (TakeFitResult, TooShortTakesGiveNoCurvesAndTheStatusSaysSo)
{
    const auto ramp = makeTake (4.0f, 101, [] (double t) { return 0.2 + 0.4 * t; });
    std::vector<TakePoint> allAtZero (50, TakePoint { 0.0f, 0.3f, 1.0f });
    std::vector<TakePoint> withinAMillionth;
    for (int i = 0; i < 50; ++i)
        withinAMillionth.push_back ({ 3.0e-6f * (float) i / 50.0f, 0.3f, 1.0f });

    struct Case { const char* name; const TakePoint* points; int count; float beats; };
    const Case cases[] = {
        { "no points",               nullptr,                 0,   4.0f },
        { "null with a count",       nullptr,                 10,  4.0f },
        { "negative count",          ramp.data(),             -3,  4.0f },
        { "one point",               ramp.data(),             1,   4.0f },
        { "all at beat 0",           allAtZero.data(),        50,  4.0f },
        { "all within 1e-6",         withinAMillionth.data(), 50,  4.0f },
        { "zero length",             ramp.data(),             101, 0.0f },
        { "negative length",         ramp.data(),             101, -4.0f },
        { "length not a number",     ramp.data(),             101, notANumber },
        { "infinite length",         ramp.data(),             101, inf },
    };

    for (const auto& c : cases)
    {
        const auto f = fitLiveTake (c.points, c.count, c.beats, false, 7, 2.0);
        EXPECT_FALSE (f.valid) << c.name;
        EXPECT_TRUE (f.record.empty()) << c.name;
        EXPECT_TRUE (f.fader.empty()) << c.name;
        EXPECT_EQ (f.jumpCount, 7) << c.name;
    }
    EXPECT_EQ (std::string (takeTooShortText), "TAKE TOO SHORT - NOTHING WRITTEN");
}

TEST (TakeFitResult, BrokenPointsAreSkippedAndTheCurvesStayFiniteAndInRange)
{
    auto clean = makeTake (4.0f, 1001, [] (double t) { return 0.2 + 0.4 * t; });
    auto broken = clean;
    for (size_t i = 7; i < broken.size(); i += 53)
    {
        const float bad[] = { notANumber, inf, -inf };
        broken[i].position = bad[i % 3];
        broken[i + 1].beat = bad[(i + 1) % 3];
        broken[i + 2].fader = bad[(i + 2) % 3];
    }

    const auto f = fit (broken, 4.0f);
    ASSERT_TRUE (f.valid);
    EXPECT_TRUE (isFiniteCurve (f.record, 0.0f, 1.0f));
    EXPECT_TRUE (isFiniteCurve (f.fader, 0.0f, 1.0f));
    for (const float x : { 0.0f, 0.3f, 0.8f, 1.0f })
        EXPECT_NEAR (positionOf (f, x), 0.2f + 0.4f * x, 1e-3f) << "x " << x;

    // Positions far beyond any loop, faders beyond 0 .. 1, beats going backwards.
    std::vector<TakePoint> wild;
    for (int i = 0; i < 400; ++i)
        wild.push_back ({ (float) ((i * 7919) % 400) / 100.0f, i % 2 == 0 ? 1.0e30f : -3.0e29f, i % 3 == 0 ? 7.0f : -2.0f });
    const auto w = fit (wild, 4.0f);
    ASSERT_TRUE (w.valid);
    EXPECT_TRUE (isFiniteCurve (w.record, -16.0f, 17.0f));
    EXPECT_TRUE (isFiniteCurve (w.fader, 0.0f, 1.0f));
    EXPECT_TRUE (w.faderStepped);
}

TEST (TakeFitResult, CurvePointsCarryTheBezierHandlesAndTheFaderIsSmooth)
{
    const auto take = makeTake (4.0f, 1001, [] (double t) { return 0.5 + 0.3 * std::sin (2 * pi * t); },
                                [] (double t) { return 0.5 + 0.4 * std::cos (2 * pi * t); });
    const auto f = fit (take, 4.0f);
    ASSERT_TRUE (f.valid);

    const auto record = toCurvePoints (f.record);
    ASSERT_EQ (record.size(), f.record.size());
    for (size_t i = 0; i < record.size(); ++i)
    {
        EXPECT_EQ (record[i].type, CurvePointType::Bezier) << i;
        EXPECT_EQ (record[i].x, f.record[i].x) << i;
        EXPECT_EQ (record[i].y, f.record[i].y) << i;
        EXPECT_EQ (record[i].inX, f.record[i].inX) << i;
        EXPECT_EQ (record[i].inY, f.record[i].inY) << i;
        EXPECT_EQ (record[i].outX, f.record[i].outX) << i;
        EXPECT_EQ (record[i].outY, f.record[i].outY) << i;
    }

    const auto fader = toCurvePoints (f.fader);
    ASSERT_EQ (fader.size(), f.fader.size());
    for (size_t i = 0; i < fader.size(); ++i)
    {
        EXPECT_EQ (fader[i].type, CurvePointType::Smooth) << i;
        EXPECT_EQ (fader[i].x, f.fader[i].x) << i;
        EXPECT_EQ (fader[i].y, f.fader[i].y) << i;
        EXPECT_EQ (fader[i].inX, 0.0f) << i;
        EXPECT_EQ (fader[i].inY, 0.0f) << i;
        EXPECT_EQ (fader[i].outX, 0.0f) << i;
        EXPECT_EQ (fader[i].outY, 0.0f) << i;
    }

    // Written into a pattern, the curves survive sanitising unchanged.
    KorvanePatternPreset p;
    p.recordPosition = true;
    p.record = record;
    p.fader = fader;
    auto sanitised = p;
    sanitised.sanitise();
    EXPECT_EQ (sanitised.record, p.record);
    EXPECT_EQ (sanitised.fader, p.fader);
}

TEST (TakeFitResult, SimplifyKeepsEndsAndShortListsAsTheyAre)
{
    const std::vector<FitPoint> two { { 0.0f, 1.0f }, { 1.0f, 0.0f } };
    EXPECT_EQ (xy (simplifyCurve (two, 0.1f)), xy (two));
    EXPECT_TRUE (simplifyCurve ({}, 0.1f).empty());

    // A corner survives, a straight run does not; equal x values do not divide by zero.
    const std::vector<FitPoint> corner { { 0.0f, 0.0f }, { 0.25f, 0.25f }, { 0.5f, 0.5f }, { 0.75f, 0.25f },
                                         { 1.0f, 0.0f }, { 1.0f, 1.0f } };
    const auto kept = xy (simplifyCurve (corner, 0.01f));
    const std::vector<std::pair<float, float>> expected { { 0.0f, 0.0f }, { 0.5f, 0.5f }, { 1.0f, 0.0f }, { 1.0f, 1.0f } };
    EXPECT_EQ (kept, expected) << ::testing::PrintToString (kept);
}
