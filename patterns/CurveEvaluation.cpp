#include "CurveEvaluation.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr float epsilon = 1.0e-6f;
    constexpr int maxBezierSteps = 12;

    float chordSlope (const CurvePoint& a, const CurvePoint& b) noexcept
    {
        const auto dx = b.x - a.x;
        return dx > epsilon ? (b.y - a.y) / dx : 0.0f;
    }

    float cubic (float t, const float (&c)[4]) noexcept
    {
        const auto s = 1.0f - t;
        return s * s * s * c[0] + 3.0f * s * s * t * c[1] + 3.0f * s * t * t * c[2] + t * t * t * c[3];
    }

    // The control points of a Bezier segment from point li to li + 1 (L is a Bezier point).
    CurvePiece bezierControls (const CurvePoint* points, std::size_t numPoints, std::size_t li,
                               float dx, bool smooth) noexcept
    {
        const auto& L = points[li];
        const auto& R = points[li + 1];

        // R's incoming handle: its own when it is a Bezier point, else a third of the segment
        // along the slope the curve has at R.
        float hx, hy;

        if (R.type == CurvePointType::Bezier)
        {
            hx = R.inX;
            hy = R.inY;
        }
        else
        {
            const auto s = (smooth && R.type == CurvePointType::Smooth)
                               ? curveTangentAt (points, numPoints, li + 1)
                               : (R.y - L.y) / dx;
            hx = -dx / 3.0f;
            hy = s * hx;
        }

        // Handles that reach past each other would fold X(t) back on itself: shrink both so
        // that together they span the segment once. The y offsets stay as drawn.
        auto u = clampTo (L.outX, 0.0f, dx);
        auto v = clampTo (-hx, 0.0f, dx);

        if (u + v > dx)
        {
            const auto k = dx / (u + v);
            u *= k;
            v *= k;
        }

        return { { L.x, L.x + u, R.x - v, R.x }, { L.y, L.y + L.outY, R.y + hy, R.y } };
    }

    // Newton steps on X(t) = x, kept inside a shrinking bracket so that a flat derivative falls
    // back to bisection instead of jumping out of the segment.
    float solveForX (const CurvePiece& c, float x) noexcept
    {
        const auto& X = c.x;
        const auto dx = X[3] - X[0];
        auto t = dx > 0.0f ? clampTo ((x - X[0]) / dx, 0.0f, 1.0f) : 0.0f;
        float lo = 0.0f, hi = 1.0f;

        for (int step = 0; step < maxBezierSteps; ++step)
        {
            const auto e = cubic (t, X) - x;

            if (std::abs (e) < epsilon)
                break;

            if (e > 0.0f)
                hi = t;
            else
                lo = t;

            const auto s = 1.0f - t;
            const auto d = 3.0f * (s * s * (X[1] - X[0]) + 2.0f * s * t * (X[2] - X[1]) + t * t * (X[3] - X[2]));

            t = d > epsilon ? t - e / d : (lo + hi) * 0.5f;

            if (! (t > lo && t < hi))
                t = (lo + hi) * 0.5f;
        }

        return t;
    }

    float bezierSegment (const CurvePoint* points, std::size_t numPoints, std::size_t li,
                         float x, float dx, bool smooth) noexcept
    {
        const auto c = bezierControls (points, numPoints, li, dx, smooth);
        return cubic (solveForX (c, x), c.y);
    }
}

float curveTangentAt (const CurvePoint* points, std::size_t n, std::size_t i) noexcept
{
    if (n < 2 || i >= n)
        return 0.0f;

    const auto& p = points[i];

    if (p.type == CurvePointType::Bezier)
    {
        if (p.outX > epsilon && i + 1 < n)
            return p.outY / p.outX;

        if (p.inX < -epsilon)
            return i > 0 ? p.inY / p.inX : chordSlope (points[0], points[1]);
    }

    if (i == 0)
        return chordSlope (points[0], points[1]);

    if (i == n - 1)
        return chordSlope (points[n - 2], points[n - 1]);

    const auto& a = points[i - 1];
    const auto& b = points[i + 1];
    const auto hL = p.x - a.x;
    const auto hR = b.x - p.x;

    if (hL <= epsilon || hR <= epsilon)
        return 0.0f;

    const auto dL = (p.y - a.y) / hL;
    const auto dR = (b.y - p.y) / hR;

    // A peak, a trough or a flat side: a zero tangent is what keeps the curve from overshooting.
    if (dL * dR <= 0.0f)
        return 0.0f;

    // Weighted harmonic mean of the two secants (monotone piecewise cubic Hermite).
    return 3.0f * (hL + hR) / ((2.0f * hR + hL) / dL + (2.0f * hL + hR) / dR);
}

float evaluateCurve (const CurvePoint* points, std::size_t n, float x,
                     bool stepped, float fallback, bool smooth) noexcept
{
    if (n == 0)
        return fallback;

    const auto& first = points[0];
    const auto& last = points[n - 1];

    // A NaN position compares false with everything; without this it would find no segment.
    if (x <= first.x || x != x)
        return first.y;

    if (x >= last.x)
        return last.y;

    // R: the first point strictly right of x. Where several points share one x, the value at
    // exactly that x is the last of them. Kept within 1 .. n-1 so that even an unsorted curve
    // cannot send L or R outside the points.
    auto ri = static_cast<std::size_t> (std::upper_bound (points, points + n, x,
                                                          [] (float v, const CurvePoint& p) { return v < p.x; })
                                        - points);
    ri = std::clamp<std::size_t> (ri, 1, n - 1);

    const auto li = ri - 1;
    const auto& L = points[li];
    const auto& R = points[ri];

    if (stepped || L.type == CurvePointType::Hold)
        return L.y;

    const auto dx = R.x - L.x;

    if (dx <= epsilon)
        return R.y;

    if (L.type == CurvePointType::Bezier)
        return bezierSegment (points, n, li, x, dx, smooth);

    const auto t = (x - L.x) / dx;

    if (L.type != CurvePointType::Linear && smooth)
    {
        const auto mL = curveTangentAt (points, n, li);
        const auto mR = curveTangentAt (points, n, ri);
        const auto t2 = t * t;
        const auto t3 = t2 * t;

        return (2.0f * t3 - 3.0f * t2 + 1.0f) * L.y
             + (t3 - 2.0f * t2 + t) * dx * mL
             + (3.0f * t2 - 2.0f * t3) * R.y
             + (t3 - t2) * dx * mR;
    }

    return L.y + (R.y - L.y) * t;
}

float playablePatternSpeed (float speed) noexcept
{
    return isFiniteFloat (speed) ? clampPlatterSpeed (speed) : 0.0f;
}

double playablePatternSpeed (double speed) noexcept
{
    return std::isfinite (speed) ? clampPlatterSpeed (speed) : 0.0;
}

float patternSpeedAt (const KorvanePatternPreset& preset, float x, double loopSeconds,
                      double beatsPerSecond, double rateFactor, double lengthBeats) noexcept
{
    if (! preset.recordPosition)
        return playablePatternSpeed (evaluateCurve (preset.record, x, false, 1.0f, true));

    const auto L = lengthBeats > 0.0 ? lengthBeats : (double) preset.lengthBeats;

    // Half the derivative window: the share of the pattern that passes in one millisecond.
    const auto w = (L > 0.0 && beatsPerSecond > 0.0) ? std::clamp (beatsPerSecond * 0.001 / L, 1.0e-6, 0.002)
                                                     : 0.001;

    // Clipped to the pattern, so the slope at either end is measured inside it. The curve is read
    // at float places: the slope is taken over the window those places really span, or a long
    // pattern's narrow window, rounded, would bend every speed by the same share of a percent.
    const auto lo = (double) (float) std::max ((double) x - w, 0.0);
    const auto hi = (double) (float) std::min ((double) x + w, 1.0);

    // Negated comparisons, so that a NaN in any of them also gives 0.
    if (! (lo < hi) || ! (L > 0.0) || ! (loopSeconds > 0.0) || ! (beatsPerSecond > 0.0))
        return 0.0f;

    const auto p0 = evaluateCurve (preset.record, (float) lo, false, preset.startPos, true);
    const auto p1 = evaluateCurve (preset.record, (float) hi, false, preset.startPos, true);

    // (p1 - p0) / (hi - lo) loop lengths per pattern length; a pattern length lasts
    // L / beatsPerSecond seconds; the deck plays rateFactor seconds of material per second.
    const auto speed = (double) (p1 - p0) / (hi - lo) * loopSeconds * beatsPerSecond
                     / (std::max (rateFactor, 0.001) * L);

    return (float) playablePatternSpeed (speed);
}

float patternFaderAt (const KorvanePatternPreset& preset, float x) noexcept
{
    const float fader = evaluateCurve (preset.fader, x, preset.faderStepped, 1.0f, false);
    return isFiniteFloat (fader) ? clampTo (fader, 0.0f, 1.0f) : 1.0f;
}

//==============================================================================
bool curvePieceAt (const CurvePoint* points, std::size_t n, std::size_t i, bool stepped, bool smooth,
                   CurvePiece& piece) noexcept
{
    if (i + 1 >= n || stepped)
        return false;

    const auto& L = points[i];
    const auto& R = points[i + 1];
    const auto dx = R.x - L.x;

    if (L.type == CurvePointType::Hold || ! (dx > epsilon))
        return false;

    if (L.type == CurvePointType::Bezier)
    {
        piece = bezierControls (points, n, i, dx, smooth);
        return true;
    }

    // A Hermite segment is the Bezier whose handles lie a third of the way along its tangents; a
    // straight one has both handles on the chord.
    const bool hermite = L.type != CurvePointType::Linear && smooth;
    const auto mL = hermite ? curveTangentAt (points, n, i) : (R.y - L.y) / dx;
    const auto mR = hermite ? curveTangentAt (points, n, i + 1) : (R.y - L.y) / dx;
    const auto third = dx / 3.0f;

    piece = { { L.x, L.x + third, R.x - third, R.x }, { L.y, L.y + mL * third, R.y - mR * third, R.y } };
    return true;
}

float curvePieceParameterAt (const CurvePiece& piece, float x) noexcept
{
    return solveForX (piece, x);
}

void splitCurvePiece (const CurvePiece& c, float t, CurvePiece& left, CurvePiece& right) noexcept
{
    auto lerp = [t] (float a, float b) { return a + (b - a) * t; };

    auto split = [&] (const float (&p)[4], float (&l)[4], float (&r)[4])
    {
        const auto p01 = lerp (p[0], p[1]), p12 = lerp (p[1], p[2]), p23 = lerp (p[2], p[3]);
        const auto p012 = lerp (p01, p12), p123 = lerp (p12, p23);
        const auto p0123 = lerp (p012, p123);

        l[0] = p[0]; l[1] = p01; l[2] = p012; l[3] = p0123;
        r[0] = p0123; r[1] = p123; r[2] = p23; r[3] = p[3];
    };

    split (c.x, left.x, right.x);
    split (c.y, left.y, right.y);
}
