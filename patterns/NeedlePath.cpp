#include "NeedlePath.h"

#include "CurveEvaluation.h"

#include <algorithm>
#include <cmath>

namespace
{
    double usableLoopSeconds (double loopSeconds) noexcept
    {
        return std::isfinite (loopSeconds) && loopSeconds > 0.0 ? loopSeconds : 0.0;
    }

    double usableTempo (double bpm) noexcept
    {
        return std::isfinite (bpm) ? std::max (bpm, 1.0) : 120.0;
    }
}

double integrateSpeedCurve (const std::vector<CurvePoint>& speedCurve, float x, float startPos,
                            float lengthBeats, double loopSeconds, double bpm) noexcept
{
    const auto seconds = usableLoopSeconds (loopSeconds);

    if (seconds <= 0.0 || ! std::isfinite (x))
        return startPos;

    // Midpoint steps, about 128 across the whole pattern (ties to even, at least one).
    const auto n = std::max ((int) std::nearbyint (128.0f * x), 1);
    const auto dt = (double) lengthBeats * 60.0 * (double) x / ((double) n * usableTempo (bpm));
    double p = startPos;

    for (int j = 0; j < n; ++j)
        p += (double) evaluateCurve (speedCurve, ((float) j + 0.5f) * x / (float) n, false, 1.0f, true) * dt / seconds;

    return p;
}

std::vector<CurvePoint> speedToPositionCurve (const KorvanePatternPreset& pattern, double loopSeconds, double bpm)
{
    if (pattern.recordPosition)
        return pattern.record;

    const auto range = curveRangeOf (CurveKind::Position);
    std::vector<CurvePoint> points;
    points.reserve (9);

    for (int k = 0; k <= 8; ++k)
    {
        CurvePoint p;
        p.x = (float) k / 8.0f;
        const auto y = integrateSpeedCurve (pattern.record, p.x, pattern.startPos, pattern.lengthBeats, loopSeconds, bpm);
        p.y = std::isfinite (y) ? (float) std::clamp (y, (double) range.yMin, (double) range.yMax) : pattern.startPos;
        points.push_back (p);
    }

    return points;
}

double lapOf (double position) noexcept
{
    if (! std::isfinite (position) || (position >= 0.0 && position <= 1.0))
        return 0.0;

    // A lap holds its top end, as the loop holds 1: 2 is the top of the lap from 1, not the
    // bottom of the next; below the loop a lap holds its bottom end.
    return position > 1.0 ? std::ceil (position) - 1.0 : std::floor (position);
}

float foldIntoLoop (double position) noexcept
{
    if (! std::isfinite (position))
        return 0.0f;

    const auto folded = (float) (position - lapOf (position));

    // A hair below a whole lap may round up to 1 in single precision: that is the lap's end.
    return std::clamp (folded, 0.0f, 1.0f);
}
