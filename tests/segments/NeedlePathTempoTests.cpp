// The needle path at the tempo and rate that play: the rate factor in the travel and in the top
// speed the deck holds a pattern to, and the points a speed pattern becomes, which a position
// pattern's own platter smooths again.

#include "common/PatternTestSupport.h"
#include "patterns/CurveEvaluation.h"
#include "patterns/NeedlePath.h"
#include "engine/TwoStageSmoother.h"

#include <gtest/gtest.h>

#include <cmath>

using patterntest::linear;
using patterntest::point;
using patterntest::positionPattern;
using patterntest::speedPattern;

namespace
{
    NeedleMaterial material (double loopSeconds, double bpm, double rateFactor = 1.0)
    {
        NeedleMaterial m;
        m.loopSeconds = loopSeconds;
        m.bpm = bpm;
        m.rateFactor = rateFactor;
        return m;
    }

    // How the platter follows a pattern with SMOOTH `smoothMs` (a position pattern's platter
    // smooths for at most 1.5 ms), from `before` at the note; spinning up over 80 ms when the
    // motor was off.
    NeedleMaterial withPlatter (NeedleMaterial m, float smoothMs, bool motorOn, double before = 1.0)
    {
        m.drivenPole[0] = platterSmoothingCoefficient (smoothMs, m.sampleRate);
        m.drivenPole[1] = platterSmoothingCoefficient (std::min (smoothMs, 1.5f), m.sampleRate);
        m.spinUpPole[0] = platterSmoothingCoefficient (80.0f, m.sampleRate);
        m.spinningUp = ! motorOn;
        m.speedBefore = motorOn ? before : 0.0;
        return m;
    }
}

TEST (NeedlePathAtTheTempoThatPlays, TheRateFactorCarriesTheNeedleAndTheTopSpeedHoldsItsProduct)
{
    // Two beats at 160 BPM over a 1 s loop: a pass lasts 0.75 s.
    struct Case { const char* name; float speed; double rate; double travel; };
    const Case cases[] = {
        { "speed 1 at rate 1", 1.0f, 1.0, 0.75 },
        { "speed 1 at rate 4/3", 1.0f, 4.0 / 3.0, 1.0 },
        { "speed 4 at rate 4/3: the platter is held at 4", 4.0f, 4.0 / 3.0, 3.0 },
        { "speed 3.5 at rate 2: held at 4", 3.5f, 2.0, 3.0 },
        { "speed -4 at rate 4/3: held at -4", -4.0f, 4.0 / 3.0, -3.0 },
        { "speed 4 at rate 0.5: 2", 4.0f, 0.5, 1.5 },
    };

    for (const auto& c : cases)
    {
        const auto p = speedPattern ({ linear (0.0f, c.speed), linear (1.0f, c.speed) }, 2.0f, 0.0f);
        const NeedlePath path (p, material (1.0, 160.0, c.rate));
        EXPECT_NEAR (path.at (1.0f), c.travel, 1e-6) << c.name;

        // A smooth curve that crosses the held speed: the held part plays at the top.
        const auto ramp = speedPattern ({ point (0.0f, 0.0f), point (1.0f, c.speed) }, 2.0f, 0.0f);
        const NeedlePath rampPath (ramp, material (1.0, 160.0, c.rate));
        double expected = 0.0;
        constexpr int steps = 20000;
        const auto top = 4.0 / std::max (c.rate, 1.0);
        for (int i = 0; i < steps; ++i)
        {
            const auto v = (double) evaluateCurve (ramp.record, (i + 0.5f) / steps, false, 1.0f, true);
            expected += std::clamp (v, -top, top) / steps;
        }
        EXPECT_NEAR (rampPath.at (1.0f), expected * 0.75 * c.rate, 1e-4) << c.name << ", a ramp";
    }
}

TEST (NeedlePathAtTheTempoThatPlays, APositionPatternFallsBehindAtTheRateFactorsTopSpeed)
{
    // 0.98 of a loop up in half a pass of 2 beats at 120 BPM over a 2 s loop: 3.92 s of sample
    // a second, then still.
    const auto p = positionPattern ({ linear (0.0f, 0.0f), linear (0.5f, 0.98f), linear (1.0f, 0.98f) }, 2.0f, 0.0f);

    struct Case { const char* name; double rate; bool reaches; double at1; };
    const Case cases[] = {
        { "rate 1: within the top speed", 1.0, true, 0.98 },
        { "rate 1.5: the platter still turns at 3.92", 1.5, true, 0.98 },
        { "rate 0.8: at most 3.2 of sample a second", 0.8, false, 0.8 },
    };

    for (const auto& c : cases)
    {
        const auto m = material (2.0, 120.0, c.rate);
        EXPECT_NEAR (m.steepestPlayableSlope (2.0), 2.0 * std::min (c.rate, 1.0), 1e-9) << c.name;
        const NeedlePath path (p, m);
        EXPECT_EQ (path.isWithinTopSpeed(), c.reaches) << c.name;
        EXPECT_NEAR (path.at (1.0f), c.at1, 0.01) << c.name;
        EXPECT_NEAR (path.missBy (1.0f, 0.98), 0.98 - c.at1, 0.01) << c.name << ": the last point";
    }
}

TEST (NeedlePathAtTheTempoThatPlays, ASpeedPatternsPointsPlayAsTheSpeedPatternPlaysWhateverItsSmoothing)
{
    // A speed pattern with a held jump; as points, a position pattern that its platter smooths
    // by at most 1.5 ms, which the points must not lose the lag of a longer SMOOTH to.
    auto speeds = speedPattern ({ point (0.0f, -2.0f), point (0.3f, 3.0f, CurvePointType::Hold), point (0.6f, 0.5f), point (1.0f, 2.0f) }, 2.0f, 0.3f);

    struct Case { float smoothMs; bool motorOn; double rate; };
    const Case cases[] = {
        { 0.0f, true, 1.0 }, { 1.0f, true, 1.0 }, { 14.5f, true, 1.0 }, { 30.0f, true, 1.0 },
        { 14.5f, false, 1.0 }, { 0.0f, false, 1.0 }, { 14.5f, true, 1.5 }, { 30.0f, true, 0.6 },
    };

    for (const auto& c : cases)
    {
        const auto m = withPlatter (material (1.0, 120.0, c.rate), c.smoothMs, c.motorOn);
        auto points = speeds;
        ASSERT_TRUE (needlePathPoints (speeds, m, points.record));
        points.recordPosition = true;
        points.startPos = startPositionOf (points);

        const NeedlePath played (speeds, m), asPoints (points, m);
        double worst = 0.0;
        float worstAt = 0.0f;
        for (int i = 0; i <= 400; ++i)
        {
            const auto x = (float) i / 400.0f;
            const auto d = std::abs (played.at (x) - asPoints.at (x));
            if (d > worst)
            {
                worst = d;
                worstAt = x;
            }
        }
        EXPECT_LT (worst, 0.01) << "SMOOTH " << c.smoothMs << (c.motorOn ? "" : ", motor off") << ", rate " << c.rate
                                << ": " << worst << " of a loop apart at x " << worstAt;
    }
}
