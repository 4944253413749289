#include "SegmentSplice.h"

#include "CurveEvaluation.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr float edgeTolerance = 1.0e-5f;  // source points this close to 0 or 1 are its ends
    constexpr float emptyWidth = 1.0e-6f;

    float clampTo (float v, float lo, float hi) noexcept
    {
        return v < lo ? lo : (v > hi ? hi : v);
    }

    CurvePoint plainPoint (float x, float y) noexcept
    {
        CurvePoint p;
        p.x = x;
        p.y = y;
        return p;
    }

    // The fractional part, made non-negative: -0.2 becomes 0.8. A value a hair below a whole
    // number may round up to 1 in single precision; it is the wrap point, so 0.
    float wrapUnit (double p) noexcept
    {
        const auto f = static_cast<float> (p - std::floor (p));
        return f >= 1.0f || ! (f >= 0.0f) ? 0.0f : f;
    }

    // Vertical distance of point i from the straight line through its two neighbours.
    float flatness (const std::vector<CurvePoint>& c, std::size_t i) noexcept
    {
        const auto& l = c[i - 1];
        const auto& m = c[i];
        const auto& r = c[i + 1];
        const auto t = (m.x - l.x) / std::max (r.x - l.x, 1.0e-6f);
        return std::abs (m.y - (l.y + t * (r.y - l.y)));
    }
}

//==============================================================================
float SpliceContext::gridStepsFor (int gridDivisions, const KorvanePatternPreset* editedPattern) noexcept
{
    const auto steps = editedPattern != nullptr ? (float) gridDivisions * editedPattern->lengthBeats : 4.0f;
    return std::isfinite (steps) ? std::max (steps, 1.0f) : 4.0f;
}

float SpliceContext::snapXUnclamped (float x) const noexcept
{
    const auto steps = std::isfinite (gridSteps) ? std::max (gridSteps, 1.0f) : 4.0f;
    return std::round (steps * x) / steps; // std::round takes halves away from zero
}

float SpliceContext::snapX (float x) const noexcept
{
    const auto snapped = snapXUnclamped (x);
    return std::isfinite (snapped) ? clampTo (snapped, 0.0f, 1.0f) : 0.0f;
}

double SpliceContext::tempo() const noexcept
{
    return std::isfinite (bpm) ? std::max (bpm, 1.0) : 120.0;
}

double SpliceContext::loopLength() const noexcept
{
    return std::isfinite (loopSeconds) && loopSeconds > 0.0 ? loopSeconds : 0.0;
}

//==============================================================================
std::vector<CurvePoint> speedToPositionCurve (const KorvanePatternPreset& pattern, double loopSeconds, double bpm)
{
    if (pattern.recordPosition)
        return pattern.record;

    const SpliceContext guard { 4.0f, loopSeconds, bpm };
    const auto seconds = guard.loopLength();
    const auto tempo = guard.tempo();

    std::vector<CurvePoint> points;
    points.reserve (9);

    for (int k = 0; k <= 8; ++k)
    {
        const auto x = (float) k / 8.0f;

        if (seconds <= 0.0)
        {
            points.push_back (plainPoint (x, pattern.startPos));
            continue;
        }

        // Midpoint steps, about 128 across the whole pattern (ties to even, at least one).
        const auto n = std::max ((int) std::nearbyint (128.0f * x), 1);
        const auto dt = (double) pattern.lengthBeats * 60.0 * (double) x / ((double) n * tempo);
        double p = pattern.startPos;

        for (int j = 0; j < n; ++j)
        {
            const auto v = evaluateCurve (pattern.record, ((float) j + 0.5f) * x / (float) n, false, 1.0f, true);
            p += (double) v * dt / seconds;
        }

        points.push_back (plainPoint (x, wrapUnit (p)));
    }

    return points;
}

float curveSlopeAt (const std::vector<CurvePoint>& curve, bool stepped, float fallback, bool smooth, float x) noexcept
{
    if (stepped)
        return 0.0f;

    const auto hi = std::min (x + 1.0e-4f, 1.0f);
    const auto lo = std::max (x - 1.0e-4f, 0.0f);

    if (! (hi > lo))
        return 0.0f;

    return (evaluateCurve (curve, hi, stepped, fallback, smooth) - evaluateCurve (curve, lo, stepped, fallback, smooth)) / (hi - lo);
}

//==============================================================================
void spliceCurve (SpliceRange range, std::vector<CurvePoint>& destination, const std::vector<CurvePoint>& sourceCurve,
                  bool stepped, float fallback, bool smooth, float yMin, float yMax, float scale)
{
    const auto start = range.start, end = range.end, width = range.width();

    // The value the lane swings about: mid-height for positions and the crossfader, standstill
    // for speeds.
    const auto rest = yMin >= 0.0f ? 0.5f : 0.0f;

    const std::vector<CurvePoint> flat { plainPoint (0.0f, fallback), plainPoint (1.0f, fallback) };
    const auto& source = sourceCurve.empty() ? flat : sourceCurve;

    const auto A = evaluateCurve (destination, start, stepped, fallback, smooth);
    const auto E = evaluateCurve (destination, end, stepped, fallback, smooth);
    const auto SA = curveSlopeAt (destination, stepped, fallback, smooth, start);
    const auto SE = curveSlopeAt (destination, stepped, fallback, smooth, end);

    const auto V0 = evaluateCurve (source, 0.0f, stepped, rest, smooth);
    const auto V1 = evaluateCurve (source, 1.0f, stepped, rest, smooth);

    // The source from 0 to 1 with explicit end points.
    std::vector<CurvePoint> list;
    list.reserve (source.size() + 2);
    list.push_back (source.front().x > edgeTolerance ? plainPoint (0.0f, V0) : source.front());

    for (const auto& p : source)
        if (p.x > edgeTolerance && p.x < 1.0f - edgeTolerance)
            list.push_back (p);

    list.push_back (source.back().x < 1.0f - edgeTolerance ? plainPoint (1.0f, V1) : source.back());

    // Tilt: the scaled source plus a + b.x starts at A and ends at E.
    const auto a = A - ((V0 - rest) * scale + rest);
    const auto b = E - ((V1 - rest) * scale + rest) - a;

    std::vector<CurvePoint> mapped;
    mapped.reserve (list.size());

    for (const auto& p : list)
    {
        CurvePoint m = p;
        m.x = start + width * p.x;
        m.y = clampTo ((p.y - rest) * scale + rest + a + b * p.x, yMin, yMax);
        m.inX = width * p.inX;
        m.inY = p.inX * b + p.inY * scale;
        m.outX = width * p.outX;
        m.outY = p.outX * b + p.outY * scale;
        mapped.push_back (m);
    }

    const auto n = list.size(); // at least 2: the list always has both ends

    // Joins: exactly on the destination, with handles that follow its slope outside the range
    // and the scaled, tilted source inside it.
    auto& first = mapped.front();
    first.x = start;
    first.y = A;
    first.type = CurvePointType::Bezier;

    const auto before = std::find_if (destination.rbegin(), destination.rend(),
                                      [start] (const CurvePoint& p) { return p.x < start; });
    if (before != destination.rend())
    {
        first.inX = -(start - before->x) / 3.0f;
        first.inY = SA * first.inX;
    }

    {
        const auto D = std::min (list[1].x, (list[1].x - list[0].x) / 3.0f);
        const auto T = stepped ? 0.0f : curveTangentAt (list, 0);
        first.outX = D * width;
        first.outY = (T * scale + b) * D;
    }

    auto& last = mapped.back();
    last.x = end;
    last.y = E;
    last.type = CurvePointType::Bezier;

    {
        const auto D = (list[n - 1].x - list[n - 2].x) / 3.0f;
        const auto T = stepped ? 0.0f : curveTangentAt (list, n - 1);
        last.inX = -D * width;
        last.inY = -(T * scale + b) * D;
    }

    const auto after = std::find_if (destination.begin(), destination.end(),
                                     [end] (const CurvePoint& p) { return p.x > end; });
    if (after != destination.end())
    {
        last.outX = (after->x - end) / 3.0f;
        last.outY = SE * last.outX;
    }

    // Merge, remembering which points are the two joins.
    std::vector<CurvePoint> merged;
    std::vector<bool> isProtected;
    merged.reserve (destination.size() + mapped.size());

    for (const auto& p : destination)
        if (p.x < start - edgeTolerance)
        {
            merged.push_back (p);
            isProtected.push_back (false);
        }

    for (std::size_t i = 0; i < mapped.size(); ++i)
    {
        merged.push_back (mapped[i]);
        isProtected.push_back (i == 0 || i + 1 == mapped.size());
    }

    for (const auto& p : destination)
        if (p.x > end + edgeTolerance)
        {
            merged.push_back (p);
            isProtected.push_back (false);
        }

    while (merged.size() > maxCurvePoints)
    {
        std::size_t flattest = 0;
        float smallest = 0.0f;

        for (std::size_t i = 1; i + 1 < merged.size(); ++i)
        {
            if (isProtected[i])
                continue;

            const auto d = flatness (merged, i);

            // A NaN distance never wins, so a broken point can't stall the loop.
            if (flattest == 0 || d < smallest)
            {
                flattest = i;
                smallest = d;
            }
        }

        if (flattest == 0)
            break;

        merged.erase (merged.begin() + (std::ptrdiff_t) flattest);
        isProtected.erase (isProtected.begin() + (std::ptrdiff_t) flattest);
    }

    destination = std::move (merged);
}

//==============================================================================
KorvanePatternPreset spliceSegment (const SpliceContext& context, const KorvanePatternPreset& segmentIn,
                                    const KorvanePatternPreset& base, float startX, float widthBeats, float scale)
{
    auto result = base;

    if (! std::isfinite (startX) || ! std::isfinite (widthBeats) || ! std::isfinite (scale))
        return result;

    // Both come from outside the splice (a user file, an edit in progress): sanitised copies keep
    // NaNs and unsorted points out of the arithmetic below. Sanitised patterns pass unchanged.
    auto segment = segmentIn;
    segment.sanitise();
    result.sanitise();

    const auto start = clampTo (context.snapX (startX), 0.0f, 1.0f);
    const auto L = result.lengthBeats;
    const auto room = 1.0f - start;

    auto w = clampTo (widthBeats, 0.0f, room * L) / std::max (L, 0.25f);
    w = std::min (w, room);

    if (w <= emptyWidth)
        return base;

    const auto end = std::min (context.snapX (start + w), 1.0f);
    const SpliceRange range { start, end };

    if (range.width() <= emptyWidth)
        return base;

    const auto loopSeconds = context.loopLength();
    const auto bpm = context.tempo();

    if (segment.recordPosition && ! result.recordPosition)
    {
        result.record = speedToPositionCurve (result, loopSeconds, bpm);
        result.recordPosition = true;
    }

    const auto recordSource = (! segment.recordPosition && result.recordPosition)
                                  ? speedToPositionCurve (segment, loopSeconds, bpm)
                                  : segment.record;

    if (segment.faderStepped)
        result.faderStepped = true;

    if (result.recordPosition)
        spliceCurve (range, result.record, recordSource, false, result.startPos, true, 0.0f, 1.0f, scale);
    else
        spliceCurve (range, result.record, recordSource, false, 1.0f, true, -4.0f, 4.0f, scale);

    spliceCurve (range, result.fader, segment.fader, result.faderStepped, 1.0f, false, 0.0f, 1.0f, 1.0f);

    if (result.recordPosition && ! result.record.empty())
        result.startPos = evaluateCurve (result.record, 0.0f, false, result.startPos, true);

    result.sanitise();
    return result;
}
