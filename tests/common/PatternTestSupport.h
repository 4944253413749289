/*
 * Gives GoogleTest readable printouts of curve points and pattern presets, and a predicate that
 * checks a curve against the invariants a sanitiser leaves. The stream operator forwards to
 * PrintTo, so a point prints the same way when streamed and in assertion messages.
 * isSanitisedCurve returns an AssertionResult that names the first bad point or pair, so a failing
 * EXPECT_TRUE says where the curve broke.
 */
#pragma once

#include "common/PatternMakers.h"
#include "patterns/PatternModel.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>

// Readable failure output for the pattern types (found by GoogleTest through argument lookup).
inline void PrintTo (const CurvePoint& p, std::ostream* os)
{
    *os << "{x " << p.x << ", y " << p.y << ", type " << (int) p.type << ", in " << p.inX << "/" << p.inY
        << ", out " << p.outX << "/" << p.outY << "}";
}

inline std::ostream& operator<< (std::ostream& os, const CurvePoint& p)
{
    PrintTo (p, &os);
    return os;
}

inline void PrintTo (const KorvanePatternPreset& p, std::ostream* os)
{
    *os << "{\"" << p.name << "\", note " << p.note << ", " << p.lengthBeats << " beats, start " << p.startPos
        << ", flags stepped/loop/loopSample/position/standalone " << p.faderStepped << p.loop << p.loopSample
        << p.recordPosition << p.faderStandalone << ", " << p.record.size() << " record and " << p.fader.size()
        << " fader points}";
}

namespace patterntest
{
    // The values a sanitiser must not let through.
    inline constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
    inline constexpr float infinity = std::numeric_limits<float>::infinity();

    // The invariants every sanitised curve keeps.
    inline ::testing::AssertionResult isSanitisedCurve (const std::vector<CurvePoint>& curve, CurveKind kind)
    {
        // The kind sets the y bounds and, through span, the handle bounds. For a kind ranging
        // 0..1, span is 1, so inY and outY may lie anywhere from -1 to 1.
        const auto range = curveRangeOf (kind);
        const auto span = range.yMax - range.yMin;

        if (curve.size() > maxCurvePoints)
            return ::testing::AssertionFailure() << curve.size() << " points";

        for (size_t i = 0; i < curve.size(); ++i)
        {
            const auto& p = curve[i];
            const auto type = (int) p.type;

            // Each range is tested as a negated "in range", not as "out of range". A NaN
            // coordinate makes every comparison false, so it fails here instead of slipping
            // through. Infinities fall outside every bound.
            if (! (p.x >= 0 && p.x <= 1) || ! (p.y >= range.yMin && p.y <= range.yMax) || type < 0 || type > 3
                || ! (p.inX >= -1 && p.inX <= 0) || ! (p.outX >= 0 && p.outX <= 1)
                || ! (p.inY >= -span && p.inY <= span) || ! (p.outY >= -span && p.outY <= span))
                return ::testing::AssertionFailure() << "point " << i << " out of range: " << ::testing::PrintToString (p);

            // Equal x values pass, and only a decreasing pair counts as unsorted. For example, x
            // 0.5 then 0.5 passes, while 0.5 then 0.4 fails at the second point.
            if (i > 0 && curve[i - 1].x > p.x)
                return ::testing::AssertionFailure() << "unsorted at point " << i;
        }

        return ::testing::AssertionSuccess();
    }
}
