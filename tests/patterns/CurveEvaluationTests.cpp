/*
 * Checks the curve reader that the patterns rest on: evaluateCurve for each segment type,
 * curveTangentAt for the slopes that smooth segments use, patternSpeedAt and patternFaderAt for
 * the speed and fader level a preset gives at a place, and that none of these allocate. Fixed
 * tables pin edge cases to exact numbers, and the Bezier expectations come from an independent
 * double-precision reference. Curves from a fixed seed check that smooth segments never leave the
 * range of their ends and that rising points give a rising curve.
 */
#include "common/PatternTestSupport.h"
#include "patterns/CurveEvaluation.h"

#include "common/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

using patterntest::point;
using patterntest::positionPattern;
using patterntest::speedPattern;

namespace
{
    // These are the integer type codes that point() takes as its third argument. The type belongs
    // to the left point of a segment: point (0, 0, linear) followed by point (1, 1) reads as a
    // straight line.
    constexpr int smooth = 0, linear = 1, hold = 2, bezier = 3;
    using patterntest::notANumber;

    using Curve = std::vector<CurvePoint>;

    // Reference for one Bezier segment in double precision: the control points as the handle
    // rules give them, and X(t) = x solved by plain bisection (X is monotone once the handles do
    // not cross).
    double referenceBezier (double X0, double X1, double X2, double X3,
                            double Y0, double Y1, double Y2, double Y3, double x)
    {
        // This is the cubic Bernstein form: with control values a, b1, c, d it gives the curve
        // value at parameter t.
        auto b = [] (double t, double a, double b1, double c, double d)
        {
            const auto s = 1.0 - t;
            return s * s * s * a + 3 * s * s * t * b1 + 3 * s * t * t * c + t * t * t * d;
        };

        double lo = 0, hi = 1;

        // 200 halvings go far past the 53 bits of a double, so lo and hi end on neighbouring
        // values of t.
        for (int i = 0; i < 200; ++i)
        {
            const auto mid = (lo + hi) / 2;
            (b (mid, X0, X1, X2, X3) < x ? lo : hi) = mid;
        }

        // The Y polynomial is read at the t where X(t) reaches x, which turns the parametric
        // segment into a value at an x.
        return b ((lo + hi) / 2, Y0, Y1, Y2, Y3);
    }
}

TEST (CurveEvaluation, SegmentTypesTable)
{
    struct Case
    {
        const char* what;
        Curve curve;
        float x;
        bool stepped, smoothOn;
        float fallback, want, tolerance;
    };

    // With smoothOn, the first point takes its chord slope 2 and the peak takes 0. The Hermite
    // value halfway along the first half is then 0.125 * 0.5 * 2 + 0.5 * 1 = 0.625. With smoothOn
    // off, the same segment reads as the straight line, which gives 0.5.
    const Curve peak { point (0, 0), point (0.5f, 1), point (1, 0) };

    // In the Bezier rows, an end that has no handle gets an inner control point one third of the
    // segment width in. It is sloped like the chord, or like the neighbour's Hermite tangent when
    // that point is smooth on a smooth curve. In the handle rows the x reaches shrink to fit the
    // segment while the handle heights stay as given.
    const Case cases[] = {
        { "empty curve gives the fallback",          {},                                            0.3f,  false, true,  0.7f, 0.7f,   0 },
        { "single point everywhere: before",         { point (0.4f, 0.9f) },                        0.0f,  false, true,  0,    0.9f,   0 },
        { "single point everywhere: after",          { point (0.4f, 0.9f) },                        1.0f,  false, true,  0,    0.9f,   0 },
        { "before the first point: first value",     { point (0.2f, 0.3f), point (0.8f, 0.6f) },    0.1f,  false, true,  0,    0.3f,   0 },
        { "beyond the last point: last value",       { point (0.2f, 0.3f), point (0.8f, 0.6f) },    0.9f,  false, true,  0,    0.6f,   0 },
        { "linear at a quarter",                     { point (0, 0, linear), point (1, 1) },        0.25f, false, true,  0,    0.25f,  1e-7f },
        { "hold keeps its value",                    { point (0, 0, hold), point (1, 1) },          0.999f, false, true, 0,    0.0f,   0 },
        { "hold reaches the next value at its x",    { point (0, 0, hold), point (1, 1) },          1.0f,  false, true,  0,    1.0f,   0 },
        { "stepped holds a linear point",            { point (0, 0, linear), point (1, 1) },        0.5f,  true,  true,  0,    0.0f,   0 },
        { "stepped holds a smooth point",            peak,                                          0.4f,  true,  true,  0,    0.0f,   0 },
        { "step: left of the shared x",              { point (0, 0, linear), point (0.5f, 0, linear), point (0.5f, 1, linear), point (1, 1) }, 0.4999f, false, true, 0, 0.0f, 0 },
        { "step: at the shared x the last point",    { point (0, 0, linear), point (0.5f, 0, linear), point (0.5f, 1, linear), point (1, 1) }, 0.5f,    false, true, 0, 1.0f, 0 },
        { "points closer than 1e-6 jump to the right", { point (0, 0, linear), point (0.5f, 0, linear), point (0.5000005f, 1, linear), point (1, 1) }, 0.5000002f, false, true, 0, 1.0f, 0 },
        { "smooth record curve is Hermite",          peak,                                          0.25f, false, true,  0,    0.625f, 1e-6f },
        { "smooth point on a fader curve is straight", peak,                                        0.25f, false, false, 0,    0.5f,   1e-6f },
        { "smooth peak value",                       peak,                                          0.5f,  false, true,  0,    1.0f,   0 },
        { "bezier with handles on the chord is straight",
          { point (0, 0, bezier, 0, 0, 1.0f / 3, 1.0f / 3), point (1, 1, bezier, -1.0f / 3, -1.0f / 3) }, 0.3f, false, true, 0, 0.3f, 1e-5f },
        { "bezier into a linear point uses the chord",
          { point (0, 0, bezier, 0, 0, 0.25f, 0.5f), point (0.5f, 1, linear) }, 0.25f, false, true, 0,
          (float) referenceBezier (0, 0.25, 0.5 - 0.5 / 3, 0.5, 0, 0.5, 1 - 0.5 / 3 * 2, 1, 0.25), 1e-5f },
        { "bezier into a smooth peak uses its zero tangent",
          { point (0, 0, bezier, 0, 0, 0.1f, 0.2f), point (0.5f, 1), point (1, 0) }, 0.3f, false, true, 0,
          (float) referenceBezier (0, 0.1, 0.5 - 0.5 / 3, 0.5, 0, 0.2, 1, 1, 0.3), 1e-5f },
        { "bezier into a smooth point of a straight curve uses the chord",
          { point (0, 0, bezier, 0, 0, 0.1f, 0.2f), point (0.5f, 1), point (1, 0) }, 0.3f, false, false, 0,
          (float) referenceBezier (0, 0.1, 0.5 - 0.5 / 3, 0.5, 0, 0.2, 1 - 0.5 / 3 * 2, 1, 0.3), 1e-5f },
        { "overlapping handles are shrunk to span the segment once",
          { point (0, 0, bezier, 0, 0, 0.9f, 0), point (1, 1, bezier, -0.8f, 0) }, 0.35f, false, true, 0,
          (float) referenceBezier (0, 0.9 / 1.7, 1 - 0.8 / 1.7, 1, 0, 0, 1, 1, 0.35), 1e-5f },
        { "an out-handle beyond the next point is cut",
          { point (0, 0, bezier, 0, 0, 1, 0.3f), point (0.5f, 1, linear) }, 0.2f, false, true, 0,
          // u = 0.5 (clamped), v = 1/6: together 2/3 of a 0.5 segment, scaled by 0.75.
          (float) referenceBezier (0, 0.375, 0.5 - 0.125, 0.5, 0, 0.3, 1 - 1.0 / 3, 1, 0.2), 1e-5f },
        { "NaN position reads the first value",      peak,                                          notANumber,   false, true,  0,    0.0f,   0 },
    };

    for (const auto& c : cases)
    {
        // The arguments are the curve, the position, stepped, the fallback used for an empty
        // curve, and whether smooth points are read as Hermite.
        const auto got = evaluateCurve (c.curve, c.x, c.stepped, c.fallback, c.smoothOn);
        EXPECT_NEAR (got, c.want, c.tolerance) << c.what << " at x " << c.x;
    }
}

TEST (CurveEvaluation, TangentTable)
{
    struct Case { const char* what; Curve curve; size_t index; float want; };

    const Curve rising { point (0, 0), point (0.25f, 1), point (0.75f, 2) };
    // The chords are 4 over a width of 0.25 and 2 over a width of 0.5. Their weights are 2 * 0.5 +
    // 0.25 = 1.25 and 2 * 0.25 + 0.5 = 1.0, which gives 2.25 / (1.25 / 4 + 1.0 / 2) = 2.25 /
    // 0.8125 ≈ 2.769. That lies between the two chord slopes.
    const auto harmonic = 3.0f * 0.75f / ((2 * 0.5f + 0.25f) / 4.0f + (2 * 0.25f + 0.5f) / 2.0f);

    // When the chords have opposite signs, when one is zero, or when a neighbour is nearer than
    // 1e-6, the tangent is 0, so a smooth segment cannot bulge past its ends. A Bezier point uses
    // its handle slope instead: 0.1 / 0.2 = 0.5 out, and -0.5 / -0.25 = 2 in at the last point. A
    // first point with only an in-handle falls back to its chord, 1 / 0.5 = 2.
    const Case cases[] = {
        { "a single point has none",               { point (0, 1) },                                   0, 0 },
        { "first point: first chord",              rising,                                             0, 4 },
        { "last point: last chord",                rising,                                             2, 2 },
        { "interior: weighted harmonic mean",      rising,                                             1, harmonic },
        { "peak is flat",                          { point (0, 0), point (0.5f, 1), point (1, 0) },    1, 0 },
        { "flat side is flat",                     { point (0, 0), point (0.5f, 1), point (1, 1) },    1, 0 },
        { "neighbour closer than 1e-6 is flat",    { point (0, 0), point (0.5f, 1), point (0.5000001f, 2), point (1, 3) }, 1, 0 },
        { "first chord over a zero-width step",    { point (0.5f, 0), point (0.5f, 1), point (1, 2) }, 0, 0 },
        { "bezier out-handle slope",               { point (0, 0, bezier, 0, 0, 0.2f, 0.1f), point (1, 1) }, 0, 0.5f },
        { "bezier last point uses its in-handle",  { point (0, 0), point (1, 1, bezier, -0.25f, -0.5f, 0.3f, 9) }, 1, 2 },
        { "bezier first point without out-handle", { point (0, 0, bezier, -0.5f, 3), point (0.5f, 1) }, 0, 2 },
        { "bezier without handles is monotone",    { point (0, 0), point (0.25f, 1, bezier), point (0.75f, 2) }, 1, harmonic },
        { "index past the end",                    rising,                                             3, 0 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (curveTangentAt (c.curve, c.index), c.want, 1e-5f) << c.what;
}

namespace
{
    // Smooth curves from a fixed seed, on a coarse x grid so that shared x values occur.
    Curve randomSmoothCurve (juce::Random& random, bool rising)
    {
        // nextInt (23) gives 0..22, so every curve has 2 to 24 points.
        const auto n = 2 + random.nextInt (23);
        std::vector<float> xs;

        // The x values fall on the 65 places k / 64, so repeated x values, and with them
        // zero-width steps, are common.
        for (int i = 0; i < n; ++i)
            xs.push_back ((float) random.nextInt (65) / 64.0f);

        std::sort (xs.begin(), xs.end());

        Curve curve;
        float y = random.nextFloat() * 2 - 1;

        for (auto x : xs)
        {
            curve.push_back (point (x, y));
            // In the rising case each increment is a product of two values in [0, 1) times 3, so
            // it is never negative and y never falls. Otherwise y jumps anywhere in [-4, 4).
            y = rising ? y + random.nextFloat() * random.nextFloat() * 3 : random.nextFloat() * 8 - 4;
        }

        // The curve is sanitised with the bounds shown before either test reads it.
        sanitiseCurve (curve, -16, 17);
        return curve;
    }
}

TEST (CurveEvaluation, SmoothSegmentsNeverOvershootTheirEnds)
{
    // The fixed seed means a failing curve number replays the same curve every run.
    juce::Random random (20240611);

    for (int c = 0; c < 400; ++c)
    {
        const auto curve = randomSmoothCurve (random, false);

        for (size_t i = 1; i < curve.size(); ++i)
        {
            const auto& L = curve[i - 1];
            const auto& R = curve[i];

            // A segment narrower than 1e-6 is a jump to the right point's value, so it has no
            // interior to check.
            if (R.x - L.x <= 1e-6f)
                continue;

            // A slack of 1e-5 on each side absorbs float rounding, so only a real overshoot fails.
            const auto lo = std::min (L.y, R.y) - 1e-5f;
            const auto hi = std::max (L.y, R.y) + 1e-5f;

            for (int k = 0; k <= 50; ++k)
            {
                // k runs from 0 to 50, so 49 interior samples are left once the ends are skipped.
                const auto x = L.x + (R.x - L.x) * (float) k / 50.0f;

                // Exactly at a shared x the value is the last point's; skip the segment ends.
                if (x <= L.x || x >= R.x)
                    continue;

                const auto y = evaluateCurve (curve, x, false, 0, true);
                ASSERT_TRUE (y >= lo && y <= hi) << "curve " << c << " segment " << i << " at x " << x << ": " << y
                                                 << " outside " << L.y << " .. " << R.y;
            }
        }
    }
}

TEST (CurveEvaluation, SmoothCurveThroughRisingPointsRisesEverywhere)
{
    juce::Random random (77);

    for (int c = 0; c < 400; ++c)
    {
        const auto curve = randomSmoothCurve (random, true);
        // The walk starts at x 0, so the first comparison already covers the first segment.
        auto previous = evaluateCurve (curve, 0, false, 0, true);

        for (int k = 1; k <= 2000; ++k)
        {
            const auto x = (float) k / 2000.0f;
            const auto y = evaluateCurve (curve, x, false, 0, true);
            // The check allows a drop of at most 1e-5, so only rounding may make a sample dip
            // below the previous one.
            ASSERT_GE (y, previous - 1e-5f) << "curve " << c << " falls at x " << x;
            previous = y;
        }
    }
}

TEST (CurveEvaluation, OverlappingBezierHandlesStillRiseMonotonically)
{
    // Handles far past each other on both sides; the segment must still read as one pass.
    for (float outX : { 0.5f, 0.9f, 1.0f })
        for (float inX : { -0.5f, -0.9f, -1.0f })
        {
            // The segment is 0.4 wide, yet the handle reaches add up to between 1.0 and 2.0, so
            // every combination must be shrunk to span the segment once. Both handle heights are
            // 0.
            const Curve curve { point (0.2f, 0, bezier, 0, 0, outX, 0), point (0.6f, 1, bezier, inX, 0) };
            auto previous = 0.0f;

            for (int k = 0; k <= 400; ++k)
            {
                const auto x = 0.2f + 0.4f * (float) k / 400.0f;
                const auto y = evaluateCurve (curve, x, false, 0, true);
                // Each sample must not fall below the previous one by more than 1e-5 and must not
                // rise above the right end's value 1.
                ASSERT_TRUE (y >= previous - 1e-5f && y <= 1.0f + 1e-5f)
                    << "outX " << outX << " inX " << inX << " at x " << x << ": " << y << " after " << previous;
                previous = y;
            }
        }
}

TEST (PatternSpeed, EdgeCasesTable)
{
    struct Case
    {
        const char* what;
        KorvanePatternPreset preset;
        float x;
        double loopSeconds, beatsPerSecond, rateFactor, lengthBeats;
        float want;
    };

    // 0 -> 1 over a 4-beat pattern at 2 beats per second with a 2-second loop: 1 * 2 * 2 / 4 = 1.
    const auto sweep = positionPattern ({ point (0, 0), point (1, 1) }, 4);
    const auto falling = positionPattern ({ point (0, 1), point (1, 0) }, 4);

    // A speed pattern is read as is and ignores the timing inputs: its second row passes 0 for the
    // loop and the tempo and still gets 0.5. A length of zero or less falls back to the preset's 4
    // beats. A zero, negative or NaN loop, tempo, rate or position gives 0.
    const Case cases[] = {
        { "empty speed pattern plays at 1",             speedPattern ({}),                        0.3f, 2, 2, 1, 0, 1 },
        { "speed pattern value",                        speedPattern ({ point (0, 0.5f) }),       0.3f, 0, 0, 1, 0, 0.5f },
        { "speed 6 is reported as 4",                   speedPattern ({ point (0, 6) }),          0.3f, 2, 2, 1, 0, 4 },
        { "speed -6 is reported as -4",                 speedPattern ({ point (0, -6) }),         0.3f, 2, 2, 1, 0, -4 },
        { "empty position pattern stands still",        positionPattern ({}, 4),                  0.3f, 2, 2, 1, 0, 0 },
        { "sweep in the middle",                        sweep,                                    0.5f, 2, 2, 1, 0, 1 },
        { "sweep at x 0 measures inside the pattern",   sweep,                                    0.0f, 2, 2, 1, 0, 1 },
        { "sweep at x 1 measures inside the pattern",   sweep,                                    1.0f, 2, 2, 1, 0, 1 },
        { "falling sweep runs backwards",               falling,                                  0.5f, 2, 2, 1, 0, -1 },
        { "effective length overrides the preset",      sweep,                                    0.5f, 2, 2, 1, 8, 0.5f },
        { "zero effective length means the preset's",   sweep,                                    0.5f, 2, 2, 1, 0, 1 },
        { "negative effective length means the preset's", sweep,                                  0.5f, 2, 2, 1, -3, 1 },
        { "half rate factor doubles the speed",         sweep,                                    0.5f, 2, 2, 0.5, 0, 2 },
        { "zero rate factor is floored, then clamped",  sweep,                                    0.5f, 2, 2, 0, 0, 4 },
        { "steep sweep is clamped to 4",                sweep,                                    0.5f, 100, 2, 1, 0, 4 },
        { "steep fall is clamped to -4",                falling,                                  0.5f, 100, 2, 1, 0, -4 },
        { "no sample: speed 0",                         sweep,                                    0.5f, 0, 2, 1, 0, 0 },
        { "tempo 0: speed 0",                           sweep,                                    0.5f, 2, 0, 1, 0, 0 },
        { "negative tempo: speed 0",                    sweep,                                    0.5f, 2, -2, 1, 0, 0 },
        { "NaN loop length: speed 0",                   sweep,                                    0.5f, std::nan (""), 2, 1, 0, 0 },
        { "NaN rate factor: speed 0",                   sweep,                                    0.5f, 2, 2, std::nan (""), 0, 0 },
        { "NaN position: speed 0",                      sweep,                                    notANumber,  2, 2, 1, 0, 0 },
    };

    // The arguments are the preset, the position, the loop in seconds, beats per second, the rate
    // factor and an effective length in beats.
    for (const auto& c : cases)
        EXPECT_NEAR (patternSpeedAt (c.preset, c.x, c.loopSeconds, c.beatsPerSecond, c.rateFactor, c.lengthBeats), c.want, 1e-3f)
            << c.what;
}

// A long pattern measures its slope over a narrow window (a millisecond of it): read at float
// places, that window is only what those places span. Over a 64-beat straight run of 16 loops,
// every speed along it is the run's own, so the needle keeps to the run for the whole pass.
TEST (PatternSpeed, ALongStraightRunPlaysItsOwnSpeedEverywhere)
{
    struct Case { const char* what; float lengthBeats, loops; double beatsPerSecond; };
    const Case cases[] = {
        { "64 beats, 16 loops, at 128 BPM", 64.0f, 16.0f, 128.0 / 60.0 },
        { "64 beats, 16 loops, at 60 BPM", 64.0f, 16.0f, 1.0 },
        { "32 beats, 8 loops, at 174 BPM", 32.0f, 8.0f, 174.0 / 60.0 },
    };
    for (const auto& c : cases)
    {
        const auto run = positionPattern ({ point (0, 0), point (1, c.loops) }, c.lengthBeats);
        constexpr double loopSeconds = 2.0, rateFactor = 128.0 / 120.0;
        // For example, 64 beats, 16 loops and 60 BPM give 16 * 2 * 1 / (128 / 120 * 64) = 0.46875.
        const double want = c.loops * loopSeconds * c.beatsPerSecond / (rateFactor * c.lengthBeats);
        double sum = 0.0, worst = 0.0;
        constexpr int places = 4000;
        // The places run over 1 / 4000 to 3999 / 4000, which leaves out both ends of the run.
        for (int i = 1; i < places; ++i)
        {
            const auto x = (float) i / places;
            const double got = patternSpeedAt (run, x, loopSeconds, c.beatsPerSecond, rateFactor, c.lengthBeats);
            sum += got;
            // worst is the largest relative error of any single place, and meanShare below is the
            // relative error of the mean.
            worst = std::max (worst, std::abs (got / want - 1.0));
        }
        const double meanShare = sum / (places - 1) / want - 1.0;
        EXPECT_LT (std::abs (meanShare), 1.0e-5) << c.what << ": the speeds along the run are off by " << meanShare << " on average";
        // One speed alone may be off by what the curve's float values can tell apart over the
        // window; those errors cancel along the run, a bent window's did not.
        EXPECT_LT (worst, 1.0e-2) << c.what << ": one speed is off by " << worst;
    }
}

TEST (PatternFader, EdgeCasesTable)
{
    struct Case { const char* what; Curve fader; bool stepped; float x, want; };

    // With a stepped fader this dip is open until x 0.5 and closed from there on. Read smoothly,
    // it is the straight line, which is at 0.5 at x 0.25.
    const Curve dip { point (0, 1), point (0.5f, 0), point (1, 1) };

    // An empty fader reads 1. Values outside [0, 1] are clamped into it.
    const Case cases[] = {
        { "empty fader is open",                   {},                  false, 0.3f,  1 },
        { "smooth points are straight",            dip,                 false, 0.25f, 0.5f },
        { "stepped holds before the point",        dip,                 true,  0.49f, 1 },
        { "stepped takes the point at its x",      dip,                 true,  0.5f,  0 },
        { "stepped holds after the point",         dip,                 true,  0.75f, 0 },
        { "above 1 reads as 1",                    { point (0, 1.5f) }, false, 0.5f,  1 },
        { "below 0 reads as 0",                    { point (0, -2) },   false, 0.5f,  0 },
    };

    for (const auto& c : cases)
    {
        KorvanePatternPreset preset;
        preset.fader = c.fader;
        preset.faderStepped = c.stepped;
        EXPECT_NEAR (patternFaderAt (preset, c.x), c.want, 1e-6f) << c.what;
    }
}

TEST (CurveEvaluation, AudioThreadReadersAllocateNothing)
{
    // Each kind gives one curve type. The last kind reads smooth points stepped.
    struct Kind { const char* what; int type; bool stepped, smoothOn; };
    const Kind kinds[] = { { "smooth", smooth, false, true }, { "straight smooth", smooth, false, false },
                           { "linear", linear, false, true }, { "hold", hold, false, true },
                           { "bezier", bezier, false, true }, { "stepped", smooth, true, true } };

    juce::Random random (5);

    for (const auto& kind : kinds)
    {
        KorvanePatternPreset preset;
        preset.recordPosition = true;

        // The points sit 1 / 255 ≈ 0.0039 apart. The handles are (-0.001, 0.01) in and (0.002,
        // -0.01) out, so every handle stays inside its segment.
        for (int i = 0; i < 256; ++i)
            preset.record.push_back (point ((float) i / 255.0f, random.nextFloat(), kind.type, -0.001f, 0.01f, 0.002f, -0.01f));

        // The fader copies the record, so patternFaderAt reads the same points with the kind's
        // stepped flag.
        preset.fader = preset.record;
        preset.faderStepped = kind.stepped;

        float sink = 0;
        // The counter only counts from here on, so the vector pushes above do not count.
        allocation::ScopedCounter counter;

        for (int k = 0; k <= 1000; ++k)
        {
            const auto x = (float) k / 1000.0f;
            sink += evaluateCurve (preset.record, x, kind.stepped, 0.5f, kind.smoothOn);
            // k % 256 cycles through every point index, including the first and the last.
            sink += curveTangentAt (preset.record, (size_t) (k % 256));
            sink += patternSpeedAt (preset, x, 2.0, 2.0, 1.0, 0.0);
            sink += patternFaderAt (preset, x);
        }

        // sink goes into the message, so every result is used.
        EXPECT_EQ (counter.allocations(), 0) << kind.what << " (sum " << sink << ")";
    }
}
