#include "SegmentSplice.h"

#include "CurveEvaluation.h"
#include "PatternGrid.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr float edgeTolerance = 1.0e-5f;  // source points this close to 0 or 1 are its ends
    constexpr float emptyWidth = 1.0e-6f;

    CurvePoint plainPoint (float x, float y) noexcept
    {
        CurvePoint p;
        p.x = x;
        p.y = y;
        return p;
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
    return editedPattern != nullptr ? PatternGrid::stepsAcross (gridDivisions, editedPattern->lengthBeats) : 4.0f;
}

float SpliceContext::snapXUnclamped (float x) const noexcept
{
    return PatternGrid::snapUnclamped (x, gridSteps);
}

float SpliceContext::snapX (float x) const noexcept
{
    return PatternGrid::snap (x, gridSteps);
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
namespace
{
    // The base's part of a spliced curve draws as before the splice. The evaluator shapes a
    // piece from the points at its two ends and their neighbours: the base point next to a join
    // would bend toward the segment's slope (a sweep nobody drew), and a Smooth point's tangent
    // changes with its new neighbour. So the piece between a join and the base is cut out of the
    // base's own piece, and the base points next to a join become Bezier points carrying the
    // handles the base drew them with: the nearest first, and the next one only while the piece
    // beyond still draws otherwise (a Smooth point after a Linear one, or the reverse, takes its
    // shape from its neighbour's type). Of the ways to do it the closest to the base wins, the
    // one with fewer Bezier points on a tie.
    class BaseShapeKeeper
    {
    public:
        BaseShapeKeeper (std::vector<CurvePoint>& mergedCurve, const std::vector<int>& originOfPoints,
                         const std::vector<CurvePoint>& baseCurve, bool isStepped, bool isSmooth)
            : merged (mergedCurve), origin (originOfPoints), base (baseCurve), stepped (isStepped), smooth (isSmooth)
        {
        }

        // Before the placed range: the base's piece out of the point before the join, cut at start.
        void keepBefore (std::size_t join, float start)
        {
            if (join == 0 || origin[join - 1] < 0)
                return;

            const auto l = join - 1;
            const auto o = origin[l];
            CurvePiece whole, cut, rest;

            if (! basePiece (o, whole))
                return;

            splitCurvePiece (whole, start >= whole.x[3] ? 1.0f : curvePieceParameterAt (whole, start), cut, rest);
            merged[join].inX = cut.x[2] - cut.x[3];
            merged[join].inY = cut.y[2] - cut.y[3];

            auto distance = [&] (const std::vector<CurvePoint>& trial)
            {
                auto d = pieceDistance (trial, l, &cut);
                for (std::size_t k = 1; k <= l; ++k)
                    d += distanceFromBase (trial, l - k);
                return d;
            };

            chooseClosest (distance, [&] (std::vector<CurvePoint>& trial, int k)
            {
                if ((std::size_t) k > l || origin[l - (std::size_t) k] != o - k)
                    return false;

                const auto out = k == 0 ? startHandle (cut) : startHandleOf (o - k);
                makeBezier (trial[l - (std::size_t) k], endHandleOf (o - k - 1), out);
                return true;
            });
        }

        // After the placed range: the base's piece into the point after the join, cut at end.
        void keepAfter (std::size_t join, float end)
        {
            if (join + 1 >= merged.size() || origin[join + 1] < 1)
                return;

            const auto r = join + 1;
            const auto o = origin[r];
            CurvePiece whole, rest, cut;

            if (! basePiece (o - 1, whole))
                return;

            splitCurvePiece (whole, end <= whole.x[0] ? 0.0f : curvePieceParameterAt (whole, end), rest, cut);
            merged[join].outX = cut.x[1] - cut.x[0];
            merged[join].outY = cut.y[1] - cut.y[0];

            auto distance = [&] (const std::vector<CurvePoint>& trial)
            {
                auto d = pieceDistance (trial, join, &cut);
                for (std::size_t k = 0; r + k + 1 < trial.size(); ++k)
                    d += distanceFromBase (trial, r + k);
                return d;
            };

            chooseClosest (distance, [&] (std::vector<CurvePoint>& trial, int k)
            {
                const auto at = r + (std::size_t) k;
                if (at >= trial.size() || origin[at] != o + k)
                    return false;

                const auto in = k == 0 ? endHandle (cut) : endHandleOf (o + k - 1);
                makeBezier (trial[at], in, startHandleOf (o + k));
                return true;
            });
        }

    private:
        static constexpr float exactEnough = 1.0e-4f;

        struct Handle { float x = 0.0f, y = 0.0f; };

        static Handle startHandle (const CurvePiece& p) noexcept { return { p.x[1] - p.x[0], p.y[1] - p.y[0] }; }
        static Handle endHandle (const CurvePiece& p) noexcept   { return { p.x[2] - p.x[3], p.y[2] - p.y[3] }; }

        // Tries 0, 1, 2 ... points made Bezier (convert (trial, k) makes the k-th nearest one;
        // false when there is none) until one draws as the base, and keeps the closest result.
        template <typename Distance, typename Convert>
        void chooseClosest (Distance distance, Convert convert)
        {
            auto best = merged;
            auto bestDistance = distance (merged);
            auto trial = merged;

            for (int k = 0; bestDistance > 0.0f; ++k)
            {
                if (! convert (trial, k))
                    break;

                const auto d = distance (trial);

                if (d < bestDistance)
                {
                    best = trial;
                    bestDistance = d;
                }
            }

            merged = std::move (best);
        }

        bool basePiece (int i, CurvePiece& piece) const noexcept
        {
            return i >= 0 && curvePieceAt (base, (std::size_t) i, stepped, smooth, piece);
        }

        // The handles the base drew point i with (none where a piece is no cubic or missing).
        Handle startHandleOf (int i) const noexcept
        {
            CurvePiece p;
            return basePiece (i, p) ? startHandle (p) : Handle {};
        }

        Handle endHandleOf (int i) const noexcept
        {
            CurvePiece p;
            return basePiece (i, p) ? endHandle (p) : Handle {};
        }

        static void makeBezier (CurvePoint& p, Handle in, Handle out) noexcept
        {
            p.type = CurvePointType::Bezier;
            p.inX = in.x;
            p.inY = in.y;
            p.outX = out.x;
            p.outY = out.y;
        }

        // How far the curve's piece from `index` lies from `expected` (null: a piece that is no
        // cubic, such as a hold), in shares of the piece's width: slopes count, however narrow
        // the piece. Below exactEnough it draws the same but for rounding.
        float pieceDistance (const std::vector<CurvePoint>& curve, std::size_t index, const CurvePiece* expected) const noexcept
        {
            CurvePiece piece;
            const auto isCubic = curvePieceAt (curve, index, stepped, smooth, piece);

            if (expected == nullptr || ! isCubic)
                return (expected == nullptr) == (! isCubic) ? 0.0f : 1.0e6f;

            float d = 0.0f;
            for (int i = 0; i < 4; ++i)
                d += std::abs (piece.x[i] - expected->x[i]) + std::abs (piece.y[i] - expected->y[i]);

            const auto width = std::max (expected->x[3] - expected->x[0], 1.0e-6f);
            return d / width < exactEnough ? 0.0f : d / width;
        }

        // The same against the base's piece between the same two base points; 0 where the
        // curve's piece does not run between two neighbouring base points.
        float distanceFromBase (const std::vector<CurvePoint>& trial, std::size_t index) const noexcept
        {
            if (index + 1 >= trial.size() || origin[index] < 0 || origin[index + 1] != origin[index] + 1)
                return 0.0f;

            CurvePiece before;
            const auto wasCubic = basePiece (origin[index], before);
            return pieceDistance (trial, index, wasCubic ? &before : nullptr);
        }

        std::vector<CurvePoint>& merged;
        const std::vector<int>& origin;
        const std::vector<CurvePoint>& base;
        const bool stepped, smooth;
    };
}

void spliceCurve (SpliceRange range, std::vector<CurvePoint>& destination, const std::vector<CurvePoint>& sourceCurve,
                  bool stepped, float fallback, bool smooth, CurveKind kind, float scale)
{
    const auto start = range.start, end = range.end, width = range.width();
    const auto lane = curveRangeOf (kind);

    // The value the lane swings about: mid-loop for positions, half open for the crossfader,
    // standstill for speeds.
    const auto rest = kind == CurveKind::Speed ? 0.0f : 0.5f;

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
        m.y = clampTo ((p.y - rest) * scale + rest + a + b * p.x, lane.yMin, lane.yMax);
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

    // The slopes the source is drawn with at its two ends (a Bezier handle that reaches past
    // the next point is drawn shortened, so its slope is not the handle's own).
    const auto drawnSlope = [&] (std::size_t piece, bool atItsStart)
    {
        CurvePiece p;
        if (! curvePieceAt (list, piece, stepped, smooth, p))
            return 0.0f;
        const auto dx = atItsStart ? p.x[1] - p.x[0] : p.x[3] - p.x[2];
        const auto dy = atItsStart ? p.y[1] - p.y[0] : p.y[3] - p.y[2];
        return dx > 1.0e-9f ? dy / dx : curveTangentAt (list, atItsStart ? piece : piece + 1);
    };

    {
        const auto D = std::min (list[1].x, (list[1].x - list[0].x) / 3.0f);
        const auto T = stepped ? 0.0f : drawnSlope (0, true);
        first.outX = D * width;
        first.outY = (T * scale + b) * D;
    }

    auto& last = mapped.back();
    last.x = end;
    last.y = E;
    last.type = CurvePointType::Bezier;

    {
        const auto D = (list[n - 1].x - list[n - 2].x) / 3.0f;
        const auto T = stepped ? 0.0f : drawnSlope (n - 2, false);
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

    // Merge, remembering which points are the two joins and where the base's points came from.
    std::vector<CurvePoint> merged;
    std::vector<int> origin;
    merged.reserve (destination.size() + mapped.size());
    origin.reserve (destination.size() + mapped.size());

    for (std::size_t i = 0; i < destination.size(); ++i)
        if (destination[i].x < start - edgeTolerance)
        {
            merged.push_back (destination[i]);
            origin.push_back ((int) i);
        }

    for (const auto& m : mapped)
    {
        merged.push_back (m);
        origin.push_back (-1);
    }

    for (std::size_t i = 0; i < destination.size(); ++i)
        if (destination[i].x > end + edgeTolerance)
        {
            merged.push_back (destination[i]);
            origin.push_back ((int) i);
        }

    auto isJoin = [&] (std::size_t i) { return origin[i] < 0 && (i == 0 || origin[i - 1] >= 0 || i + 1 == merged.size() || origin[i + 1] >= 0); };

    while (merged.size() > maxCurvePoints)
    {
        std::size_t flattest = 0;
        float smallest = 0.0f;

        for (std::size_t i = 1; i + 1 < merged.size(); ++i)
        {
            if (isJoin (i))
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
        origin.erase (origin.begin() + (std::ptrdiff_t) flattest);
    }

    const auto firstJoin = (std::size_t) (std::find (origin.begin(), origin.end(), -1) - origin.begin());
    const auto lastJoin = (std::size_t) (origin.rend() - std::find (origin.rbegin(), origin.rend(), -1)) - 1;

    if (! stepped)
    {
        BaseShapeKeeper keeper (merged, origin, destination, stepped, smooth);
        keeper.keepBefore (firstJoin, start);
        keeper.keepAfter (lastJoin, end);
    }

    destination = std::move (merged);
}

//==============================================================================
namespace
{
    NeedleMaterial materialOf (const SpliceContext& context) noexcept
    {
        auto material = context.deck;
        material.loopSeconds = context.loopLength();
        material.bpm = context.tempo();
        return material;
    }

    // A speed segment placed inside a pass: its own path, which no note starts and no platter
    // smooths before the position pattern it joins plays it.
    NeedleMaterial segmentMaterialOf (const SpliceContext& context) noexcept
    {
        auto material = materialOf (context);
        material.drivenPole[0] = material.drivenPole[1] = material.spinUpPole[0] = material.spinUpPole[1] = 0.0;
        return material;
    }
}

bool splicePathsFit (const SpliceContext& context, const KorvanePatternPreset& segment, const KorvanePatternPreset& base)
{
    std::vector<CurvePoint> points;

    if (segment.recordPosition && ! base.recordPosition)
        return needlePathPoints (base, materialOf (context), points);

    if (! segment.recordPosition && base.recordPosition)
        return needlePathPoints (segment, segmentMaterialOf (context), points);

    return true;
}

namespace
{
    // What a splice settles before it places the record lane: the range, the result's kind (a
    // speed base under a position segment becomes its needle path) and the record source.
    struct SplicePlan
    {
        bool places = false;
        KorvanePatternPreset result;
        std::vector<CurvePoint> recordSource;
        SpliceRange range;

        // The result's record lane with the source placed at `scale`.
        std::vector<CurvePoint> recordAt (float scale) const
        {
            auto record = result.record;
            spliceCurve (range, record, recordSource, false, result.recordPosition ? result.startPos : 1.0f, true,
                         result.recordKind(), scale);
            return record;
        }
    };

    SplicePlan planSplice (const SpliceContext& context, const KorvanePatternPreset& segmentIn,
                           const KorvanePatternPreset& base, float startX, float widthBeats, float scale)
    {
        SplicePlan plan;
        plan.result = base;

        if (! std::isfinite (startX) || ! std::isfinite (widthBeats) || ! std::isfinite (scale))
            return plan;

        // Both come from outside the splice (a user file, an edit in progress): sanitised copies
        // keep NaNs and unsorted points out of the arithmetic below. Sanitised patterns pass
        // unchanged.
        auto segment = segmentIn;
        segment.sanitise();
        auto& result = plan.result;
        result.sanitise();

        const auto start = clampTo (context.snapX (startX), 0.0f, 1.0f);
        const auto L = result.lengthBeats;
        const auto room = 1.0f - start;

        auto w = clampTo (widthBeats, 0.0f, room * L) / std::max (L, 0.25f);
        w = std::min (w, room);

        if (w <= emptyWidth)
            return plan;

        const auto end = std::min (context.snapX (start + w), 1.0f);
        plan.range = { start, end };

        if (plan.range.width() <= emptyWidth)
            return plan;

        const auto material = materialOf (context);

        // A speed pattern meets a position segment as the needle path it plays, and a speed
        // segment meets a position pattern the same way. A path the position range cannot hold
        // is not cut short: nothing is placed.
        if (segment.recordPosition && ! result.recordPosition)
        {
            if (! needlePathPoints (result, material, result.record))
                return plan;

            result.recordPosition = true;
            result.startPos = startPositionOf (result);
        }

        if (! segment.recordPosition && result.recordPosition)
        {
            if (! needlePathPoints (segment, segmentMaterialOf (context), plan.recordSource))
                return plan;
        }
        else
        {
            plan.recordSource = segment.record;
        }

        if (segment.faderStepped)
            result.faderStepped = true;

        spliceCurve (plan.range, result.fader, segment.fader, result.faderStepped, 1.0f, false, CurveKind::Crossfader, 1.0f);
        plan.places = true;
        return plan;
    }
}

float playableSpliceScale (const SpliceContext& context, const KorvanePatternPreset& segment,
                           const KorvanePatternPreset& base, float startX, float widthBeats, float scale)
{
    const auto material = materialOf (context);
    const auto plan = planSplice (context, segment, base, startX, widthBeats, scale);

    // Speeds are held to the top speed by their range; without a sample nothing plays.
    if (! plan.places || ! plan.result.recordPosition || ! material.hasSample())
        return scale;

    const auto limit = material.steepestPlayableSlope (plan.result.lengthBeats);
    auto steepnessAt = [&] (float s) { return steepestSlopeOf (plan.recordAt (s), plan.range.start, plan.range.end); };

    if (steepnessAt (scale) <= limit || steepnessAt (0.0f) > limit)
        return scale;

    float playable = 0.0f, tooMuch = scale;

    for (int i = 0; i < 20; ++i)
    {
        const auto middle = 0.5f * (playable + tooMuch);
        (steepnessAt (middle) <= limit ? playable : tooMuch) = middle;
    }

    return playable;
}

KorvanePatternPreset spliceSegment (const SpliceContext& context, const KorvanePatternPreset& segment,
                                    const KorvanePatternPreset& base, float startX, float widthBeats, float scale)
{
    auto plan = planSplice (context, segment, base, startX, widthBeats, scale);

    if (! plan.places)
        return base;

    auto& result = plan.result;
    result.record = plan.recordAt (scale);

    // The needle starts where the lane draws the path's start.
    result.startPos = startPositionOf (result);

    result.sanitise();
    return result;
}
