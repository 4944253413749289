// The point edits of the canvas's edit model: handles, adding, deleting, moving, point types,
// easy ease, copy and paste.
#include "sequencer/EnvelopeEditModel.h"

#include "patterns/CurveEvaluation.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{

    void stableSortByX (std::vector<CurvePoint>& curve)
    {
        std::stable_sort (curve.begin(), curve.end(), [] (const CurvePoint& a, const CurvePoint& b) { return a.x < b.x; });
    }

    bool isValidIndex (const std::vector<CurvePoint>& curve, int index)
    {
        return index >= 0 && index < (int) curve.size();
    }

    // The point nearest to x when one lies closer than `gap` (or at x itself), else -1. Points
    // marked in `skip` (as many marks as points, or none) do not count.
    int pointNear (const std::vector<CurvePoint>& curve, float x, float gap, const std::vector<char>& skip = {})
    {
        int nearest = -1;
        float best = std::numeric_limits<float>::max();

        for (size_t i = 0; i < curve.size(); ++i)
        {
            if (i < skip.size() && skip[i])
                continue;
            const auto d = std::abs (curve[i].x - x);
            if ((d < gap || d == 0.0f) && d < best)
            {
                nearest = (int) i;
                best = d;
            }
        }
        return nearest;
    }

    // The distances to the previous and the next point (0 where there is none).
    std::pair<float, float> neighbourGaps (const std::vector<CurvePoint>& c, int index)
    {
        const auto& point = c[(size_t) index];
        const float dxPrev = index > 0 ? point.x - c[(size_t) index - 1].x : 0.0f;
        const float dxNext = index + 1 < (int) c.size() ? c[(size_t) index + 1].x - point.x : 0.0f;
        return { dxPrev, dxNext };
    }
}

//==============================================================================
// Handles

EnvelopeEditModel::Handles EnvelopeEditModel::defaultHandles (int lane, int index) const
{
    const auto* curve = laneCurve (lane);
    if (curve == nullptr || ! isValidIndex (*curve, index))
        return {};

    const auto& c = *curve;
    const auto& point = c[(size_t) index];
    if (point.type == CurvePointType::Bezier)
        return { point.inX, point.inY, point.outX, point.outY };

    const bool hasPrev = index > 0, hasNext = index + 1 < (int) c.size();
    const auto [dxPrev, dxNext] = neighbourGaps (c, index);

    float inSlope = 0.0f, outSlope = 0.0f;
    if (point.type == CurvePointType::Hold)
    {
    }
    else if (lane == recordLane && point.type == CurvePointType::Smooth)
    {
        inSlope = outSlope = curveTangentAt (c, (size_t) index);
    }
    else
    {
        if (hasPrev && dxPrev > 1.0e-6f)
            inSlope = (point.y - c[(size_t) index - 1].y) / dxPrev;
        if (hasNext && dxNext > 1.0e-6f)
            outSlope = (c[(size_t) index + 1].y - point.y) / dxNext;
    }

    return { -dxPrev / 3.0f, -dxPrev / 3.0f * inSlope, dxNext / 3.0f, dxNext / 3.0f * outSlope };
}

void EnvelopeEditModel::makeBezierPoint (int lane, int index)
{
    auto* curve = laneCurve (lane);
    if (curve == nullptr || ! isValidIndex (*curve, index))
        return;

    const auto h = defaultHandles (lane, index);
    auto& point = (*curve)[(size_t) index];
    point.type = CurvePointType::Bezier;
    point.inX = h.inX;
    point.inY = h.inY;
    point.outX = h.outX;
    point.outY = h.outY;
}

void EnvelopeEditModel::moveHandle (int lane, int index, int handle, float hx, float hy, OppositeHandle opposite)
{
    auto* curve = laneCurve (lane);
    if (curve == nullptr || ! isValidIndex (*curve, index))
        return;

    // The shape must not jump when a handle is first grabbed.
    if ((*curve)[(size_t) index].type != CurvePointType::Bezier)
        makeBezierPoint (lane, index);

    auto& c = *curve;
    auto& point = c[(size_t) index];
    const bool hasPrev = index > 0, hasNext = index + 1 < (int) c.size();
    const auto [dxPrev, dxNext] = neighbourGaps (c, index);

    // The dragged handle stays between its point and the neighbour on its side.
    const bool outgoing = handle == 1;
    float x, y;
    float* oppositeX;
    float* oppositeY;
    bool hasOpposite;
    float oppositeRoom;
    if (outgoing)
    {
        point.outX = x = juce::jlimit (0.0f, std::max (dxNext, 0.0f), hx);
        point.outY = y = hy;
        oppositeX = &point.inX; oppositeY = &point.inY;
        hasOpposite = hasPrev; oppositeRoom = dxPrev;
    }
    else
    {
        point.inX = x = juce::jlimit (-std::max (dxPrev, 0.0f), 0.0f, hx);
        point.inY = y = hy;
        oppositeX = &point.outX; oppositeY = &point.outY;
        hasOpposite = hasNext; oppositeRoom = dxNext;
    }

    if (hasOpposite && opposite == OppositeHandle::mirror)
    {
        float mx = -x, my = -y;
        if (std::abs (x) > oppositeRoom && std::abs (x) > 1.0e-6f)
        {
            const float shrink = oppositeRoom / std::abs (x);
            mx *= shrink;
            my *= shrink;
        }
        *oppositeX = mx;
        *oppositeY = my;
    }
    else if (hasOpposite && opposite == OppositeHandle::sameSlope && std::abs (x) > 1.0e-5f)
    {
        *oppositeY = hy / x * *oppositeX;
    }
    notifyEdited();
}

//==============================================================================
// Adding and deleting

void EnvelopeEditModel::addPoint (int lane, CurvePoint point)
{
    auto* curve = laneCurve (lane);
    if (curve == nullptr || curve->size() >= maxCurvePoints)
        return;

    pushEditSnapshotOnce();

    const auto lapBefore = curveOffsetOf (*pattern);

    // The lane shows the needle path folded into the loop: a point goes onto the lap the path
    // is on there (or the one beside it, where that is nearer), not a whole loop away.
    if (lane == recordLane && pattern->recordPosition)
    {
        const auto range = curveRangeOf (CurveKind::Position);
        const auto offset = curveOffsetOf (*pattern);
        const auto path = (double) evaluateCurve (*curve, point.x, false, pattern->startPos, true) - offset;
        point.y = juce::jlimit (range.yMin, range.yMax, (float) (unfoldNear (point.y, path, needleMaterial().edge) + offset));
    }

    // A path takes one point per moment: a new point as close to another as the deck's chunks
    // moves that point to its height instead of making a jump no needle can play.
    if (lane == recordLane && pattern->recordPosition)
        if (const auto near = pointNear (*curve, point.x, pathGap()); near >= 0)
        {
            (*curve)[(size_t) near].y = point.y;
            keepStartLap (lapBefore);
            setSelection (lane, { near });
            notifyEdited();
            return;
        }

    curve->push_back (point);
    stableSortByX (*curve);

    int index = -1;
    for (size_t i = 0; i < curve->size(); ++i)
        if ((*curve)[i].x == point.x && (*curve)[i].y == point.y)
            index = (int) i;

    if (lane == recordLane)
        keepStartLap (lapBefore);
    setSelection (lane, { index });
    notifyEdited();
}

void EnvelopeEditModel::deletePoint (int lane, int index)
{
    auto* curve = laneCurve (lane);
    if (curve == nullptr || ! isValidIndex (*curve, index))
        return;

    pushEditSnapshotOnce();
    const auto lapBefore = curveOffsetOf (*pattern);
    curve->erase (curve->begin() + index);
    if (lane == recordLane)
        keepStartLap (lapBefore);
    selection[0].clear();
    selection[1].clear();
    notifyEdited();
}

bool EnvelopeEditModel::deleteSelectedPoints()
{
    const int lane = selectedLane();
    auto* curve = laneCurve (lane);
    if (curve == nullptr)
        return false;

    pushUndo (*pattern);
    const auto lapBefore = curveOffsetOf (*pattern);

    // Highest index first, each index once: a repeated index must not take a second point.
    auto indices = selection[lane];
    std::sort (indices.begin(), indices.end(), std::greater<int>());
    indices.erase (std::unique (indices.begin(), indices.end()), indices.end());
    for (int index : indices)
        if (isValidIndex (*curve, index))
            curve->erase (curve->begin() + index);

    if (lane == recordLane)
        keepStartLap (lapBefore);
    selection[0].clear();
    selection[1].clear();
    notifyEdited();
    return true;
}

void EnvelopeEditModel::keepStartLap (double lapBefore)
{
    // The path starts on the lap its curve starts on, and every point shows where it lies from
    // there. An edit that leaves the first value on another lap would move the path by that
    // lap: Loop shows every lap alike, Bounce every second one the other way up, so the others
    // would turn over.
    if (pattern == nullptr || ! pattern->recordPosition || pattern->record.empty())
        return;

    const auto lap = curveOffsetOf (*pattern);
    if (lap == lapBefore)
        return;

    // A first point moved or placed onto an end of its lap stays a hair inside the lap.
    auto& first = pattern->record.front();
    const auto within = (double) first.y - lapBefore;
    if (within >= -lapEndSlack && within <= 1.0 + lapEndSlack)
    {
        constexpr double hair = 4.0 * lapEndSlack;  // clear of the end after rounding to float
        first.y = (float) (lapBefore + std::clamp (within, hair, 1.0 - hair));
        return;
    }

    // The first points were deleted and the path now starts on another lap. Where Bounce shows
    // that lap the other way, the curve is turned over about a lap's end (a mirror it shows the
    // same): it then starts on a lap of the old parity, and each point keeps the height it showed.
    if (needleMaterial().edge != LoopEdge::bounce || std::fmod (lap - lapBefore, 2.0) == 0.0)
        return;

    auto& curve = pattern->record;
    const auto range = curveRangeOf (CurveKind::Position);
    const auto [lowest, highest] = std::minmax_element (curve.begin(), curve.end(),
                                                        [] (const CurvePoint& a, const CurvePoint& b) { return a.y < b.y; });
    // y -> 2c - y, with c the lap's start nearest the path's where the curve stays in range.
    const auto cLow = std::ceil (((double) highest->y + range.yMin) / 2.0);
    const auto cHigh = std::floor (((double) lowest->y + range.yMax) / 2.0);
    if (cLow > cHigh)
        return;  // wider than the range holds turned over: nothing the lane could keep

    const auto c = std::clamp (lap, cLow, cHigh);
    for (auto& point : curve)
    {
        point.y = (float) (2.0 * c - point.y);
        point.inY = -point.inY;
        point.outY = -point.outY;
    }
}

//==============================================================================
// Moving

void EnvelopeEditModel::moveSelectedPoints (int lane, const std::vector<CurvePoint>& originIn, float dx, float dy)
{
    auto* curve = laneCurve (lane);
    if (curve == nullptr || originIn.size() != curve->size())
        return;

    // The origin may be the lane's own curve (arrow keys): read from a copy then.
    const std::vector<CurvePoint> originCopy = (&originIn == curve) ? originIn : std::vector<CurvePoint>();
    const auto& origin = (&originIn == curve) ? originCopy : originIn;

    std::vector<bool> chosen (origin.size(), false);
    std::vector<int> indices;
    for (int index : selection[lane])
        if (isValidIndex (origin, index) && ! chosen[(size_t) index])
        {
            chosen[(size_t) index] = true;
            indices.push_back (index);
        }

    if (indices.empty())
        return;

    // Each point moves within the lap of the loop it is drawn in (0 .. 1, or 1 .. 2 for a needle
    // path that has run on past the loop's end), so it never jumps to the lane's other edge; dy
    // moves it up the screen, which on a lap Bounce plays backwards is down the path. A
    // selection moves as far as its most constrained point allows.
    const bool path = lane == recordLane && pattern->recordPosition;
    const auto offset = path ? curveOffsetOf (*pattern) : 0.0;
    const auto edge = needleMaterial().edge;
    const auto shownOf = [&] (float y) { return path ? foldIntoLoopPrecisely ((double) y - offset, edge) : (double) y; };
    const auto directionOf = [&] (float y) { return path ? (float) foldDirection ((double) y - offset, edge) : 1.0f; };

    // A needle path's points keep a few of the deck's chunks from their neighbours: a step
    // between two points at one x is a jump no needle makes. A point already closer is not
    // pushed away; it only cannot come closer still.
    const float gap = path ? pathGap() : 0.0f;

    float lo = -std::numeric_limits<float>::max(), hi = std::numeric_limits<float>::max();
    float dyLow = -std::numeric_limits<float>::max(), dyHigh = std::numeric_limits<float>::max();

    for (int i : indices)
    {
        const float x = origin[(size_t) i].x;
        float prev = 0.0f, next = 1.0f;
        for (int j = i - 1; j >= 0; --j)
            if (! chosen[(size_t) j]) { prev = std::min (origin[(size_t) j].x + gap, x); break; }
        for (int j = i + 1; j < (int) origin.size(); ++j)
            if (! chosen[(size_t) j]) { next = std::max (origin[(size_t) j].x - gap, x); break; }

        lo = std::max (lo, prev - x);
        hi = std::min (hi, next - x);

        const auto shown = shownOf (origin[(size_t) i].y);
        dyLow = std::max (dyLow, (float) std::min (-shown, 0.0));
        dyHigh = std::min (dyHigh, (float) std::max (1.0 - shown, 0.0));
    }

    if (lo > hi)
        lo = hi = 0.0f;
    const float moveX = juce::jlimit (lo, hi, dx);
    const float moveY = juce::jlimit (dyLow, dyHigh, dy);
    const bool stepped = isSteppedFaderLane (lane);

    for (int i : indices)
    {
        auto& point = (*curve)[(size_t) i];
        point.x = juce::jlimit (0.0f, 1.0f, origin[(size_t) i].x + moveX);
        point.y = origin[(size_t) i].y + directionOf (origin[(size_t) i].y) * moveY;
        if (stepped)
            point.y = point.y > 0.5f ? 1.0f : 0.0f;
    }

    if (path)
        keepStartLap (curveStartLap (origin, pattern->startPos));
}

bool EnvelopeEditModel::moveSelection (float dx, float dy)
{
    const int lane = selectedLane();
    auto* curve = laneCurve (lane);
    if (curve == nullptr)
        return false;

    pushUndo (*pattern);
    moveSelectedPoints (lane, *curve, dx, dy);
    notifyEdited();
    return true;
}

//==============================================================================
// Point types

void EnvelopeEditModel::editSelectedPoints (int lane, const std::function<void (std::vector<CurvePoint>&, int index)>& edit)
{
    auto* curve = laneCurve (lane);
    if (curve == nullptr)
        return;

    pushUndo (*pattern);

    for (int index : selection[lane])
        if (isValidIndex (*curve, index))
            edit (*curve, index);

    notifyEdited();
}

void EnvelopeEditModel::setSelectedPointType (int lane, CurvePointType type)
{
    editSelectedPoints (lane, [this, lane, type] (std::vector<CurvePoint>& curve, int index)
    {
        if (type == CurvePointType::Bezier)
        {
            makeBezierPoint (lane, index);
        }
        else
        {
            auto& point = curve[(size_t) index];
            point.type = type;
            point.inX = point.inY = point.outX = point.outY = 0.0f;
        }
    });
}

void EnvelopeEditModel::easyEase()
{
    editSelectedPoints (selectedLane(), [] (std::vector<CurvePoint>& curve, int index)
    {
        const auto [dxPrev, dxNext] = neighbourGaps (curve, index);
        auto& point = curve[(size_t) index];
        point.type = CurvePointType::Bezier;
        point.inX = -dxPrev / 3.0f;
        point.inY = 0.0f;
        point.outX = dxNext / 3.0f;
        point.outY = 0.0f;
    });
}

//==============================================================================
// Copy and paste

void EnvelopeEditModel::copySelection()
{
    const int lane = selectedLane();
    const auto* curve = laneCurve (lane);
    if (curve == nullptr)
        return;

    clipboard.clear();
    clipboardHeights.clear();
    clipboardDirections.clear();
    for (int index : selection[lane])
        if (isValidIndex (*curve, index))
        {
            const auto& point = (*curve)[(size_t) index];
            clipboard.push_back (point);
            clipboardHeights.push_back (shownValue (lane, point));
            clipboardDirections.push_back ((int) valueDirection (lane, point));
        }
    clipboardLane = lane;
}

void EnvelopeEditModel::pasteClipboard (float x)
{
    if (clipboard.empty() || pattern == nullptr || ! isLane (clipboardLane))
        return;

    const int lane = clipboardLane;
    const float shift = x - clipboard.front().x;

    // Only points that land within the pattern are pasted: one clamped onto its end would take
    // the place, and the height, of the point there.
    constexpr float edgeSlack = 1.0e-6f;
    auto landsWithin = [&] (const CurvePoint& source)
    {
        const auto to = source.x + shift;
        return to >= -edgeSlack && to <= 1.0f + edgeSlack;
    };

    const auto fitting = (size_t) std::count_if (clipboard.begin(), clipboard.end(), landsWithin);
    auto leftOut = clipboard.size() - fitting;

    if (fitting > 0)
    {
        // A speed pattern shows its path's points first; the undo step still leads back to the
        // speed pattern rather than to its points.
        if (lane == recordLane && ! convertBeforeRecordEdit())
            return;
        pushUndo (*pattern);

        leftOut += pastePoints (lane, shift, landsWithin);
    }

    if (leftOut > 0 && listener != nullptr)
        listener->editRefused ("PASTE  -  " + juce::String ((int) leftOut) + (leftOut == 1 ? " POINT" : " POINTS")
                               + " DID NOT FIT, LEFT OUT");
}

size_t EnvelopeEditModel::pastePoints (int lane, float shift, const std::function<bool (const CurvePoint&)>& landsWithin)
{
    auto& curve = pattern->curve ((CurveLane) lane);
    const bool stepped = isSteppedFaderLane (lane);

    // On the record lane a pasted point keeps the height it showed when it was copied and goes
    // onto the lap the path is on where it lands, as a point added there would; a lap shown the
    // other way up turns its handles over. The path is read before anything is added.
    const auto range = curveRangeOf (CurveKind::Position);
    const bool onPath = lane == recordLane && pattern->recordPosition;
    const auto base = curve;
    const auto offset = curveOffsetOf (*pattern);
    const auto edge = needleMaterial().edge;
    const bool heightsKnown = clipboardHeights.size() == clipboard.size() && clipboardDirections.size() == clipboard.size();

    const float gap = onPath ? pathGap() : 0.0f;
    const auto lapBefore = curveOffsetOf (*pattern);

    size_t full = 0;
    std::vector<CurvePoint> pasted;
    // The points this paste put a height on: each holds a copied height, which a later pasted
    // point must not take over however close the two were copied.
    std::vector<char> holdsPaste (curve.size(), 0);
    for (size_t k = 0; k < clipboard.size(); ++k)
    {
        const auto& source = clipboard[k];
        if (! landsWithin (source))
            continue;
        if (curve.size() >= maxCurvePoints)
        {
            ++full;
            continue;
        }

        auto point = source;
        point.x = juce::jlimit (0.0f, 1.0f, source.x + shift);
        if (stepped)
            point.y = point.y > 0.5f ? 1.0f : 0.0f;

        if (onPath)
        {
            const auto height = heightsKnown ? clipboardHeights[k] : foldIntoLoop (source.y - offset, edge);
            const auto direction = heightsKnown ? clipboardDirections[k] : foldDirection (source.y - offset, edge);
            const auto there = (double) evaluateCurve (base, point.x, false, pattern->startPos, true) - offset;
            point.y = juce::jlimit (range.yMin, range.yMax, (float) (unfoldNear (height, there, edge) + offset));

            if (direction != foldDirection (point.y - offset, edge))
            {
                point.inY = -point.inY;
                point.outY = -point.outY;
            }

            // As with a point added there: on an occupied moment the point there takes the height.
            if (const auto near = pointNear (curve, point.x, gap, holdsPaste); near >= 0)
            {
                curve[(size_t) near].y = point.y;
                holdsPaste[(size_t) near] = 1;
                pasted.push_back (curve[(size_t) near]);
                continue;
            }
        }

        curve.push_back (point);
        holdsPaste.push_back (1);
        pasted.push_back (point);
    }
    stableSortByX (curve);

    std::vector<int> chosen;
    for (const auto& point : pasted)
        for (size_t i = 0; i < curve.size(); ++i)
            if (curve[i].x == point.x && curve[i].y == point.y
                && std::find (chosen.begin(), chosen.end(), (int) i) == chosen.end())
            {
                chosen.push_back ((int) i);
                break;
            }
    std::sort (chosen.begin(), chosen.end());
    if (onPath)
        keepStartLap (lapBefore);
    setSelection (lane, std::move (chosen));
    notifyEdited();
    return full;
}
