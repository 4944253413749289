/*
 * Carries out the canvas's edits directly on the working pattern: an undo and redo history of
 * whole pattern copies, a selection of point indices per lane, hit testing of points and Bezier
 * handles, point edits, mouse gestures, keys, segment drops and the placement box. A mouse press
 * copies the pattern into editSnapshot, and the first edit of that gesture pushes the copy once,
 * so a whole drag undoes as one step. Editing the record lane of a speed pattern first converts it
 * to points; the conversion stays pending and is undone by settlePendingConversion if no edit used
 * the points. The point edits end in notifyEdited, which closes an open placement, settles that
 * conversion, recomputes startPos, repaints and calls onEdited.
 */
#include "sequencer/EnvelopeCanvas.h"

#include "patterns/CurveEvaluation.h"
#include "patterns/NeedlePath.h"
#include "patterns/PatternGrid.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    constexpr int recordLane = (int) CurveLane::Record;
    constexpr int faderLane = (int) CurveLane::Fader;

    void stableSortByX (std::vector<CurvePoint>& curve)
    {
        // The sort is stable, so points at the same x keep their order, and a point pushed at the
        // end lands after any existing point with its x.
        std::stable_sort (curve.begin(), curve.end(), [] (const CurvePoint& a, const CurvePoint& b) { return a.x < b.x; });
    }

    bool isValidIndex (const std::vector<CurvePoint>& curve, int index)
    {
        return index >= 0 && index < (int) curve.size();
    }

    // The point nearest to x when one lies closer than `gap` (or at x itself), else -1.
    int pointNear (const std::vector<CurvePoint>& curve, float x, float gap)
    {
        int nearest = -1;
        float best = std::numeric_limits<float>::max();

        for (size_t i = 0; i < curve.size(); ++i)
        {
            const auto d = std::abs (curve[i].x - x);
            // With gap 0 only a point exactly at x matches. With gap 0.01 and points at 0.300 and
            // 0.305, x = 0.304 picks the second point, whose distance is 0.001.
            if ((d < gap || d == 0.0f) && d < best)
            {
                nearest = (int) i;
                best = d;
            }
        }
        return nearest;
    }
}

//==============================================================================
// History

void EnvelopeCanvas::pushUndo (const KorvanePatternPreset& snapshot)
{
    // While a press has converted a speed pattern without editing it, the bank still holds the
    // speed pattern: that is the state the step must lead back to.
    undoStack.push_back (withoutUnusedConversion (snapshot));

    // Once the stack grows past maxUndoSteps the oldest step is dropped. Any new step clears redo,
    // because a fresh edit branches off the history.
    if ((int) undoStack.size() > maxUndoSteps)
        undoStack.erase (undoStack.begin());
    redoStack.clear();
}

void EnvelopeCanvas::undo()
{
    if (pattern == nullptr || undoStack.empty())
        return;

    // The current state goes onto the redo stack without an unused conversion. The pending flag is
    // cleared because the restored pattern replaces the converted one.
    redoStack.push_back (withoutUnusedConversion (*pattern));
    hasPendingConversion = false;
    *pattern = std::move (undoStack.back());
    undoStack.pop_back();
    // The selected indices may not exist in the restored curve, so the selection is dropped.
    clearSelection();
    if (onHistoryChanged)
        onHistoryChanged();
}

void EnvelopeCanvas::redo()
{
    if (pattern == nullptr || redoStack.empty())
        return;

    undoStack.push_back (withoutUnusedConversion (*pattern));
    hasPendingConversion = false;
    *pattern = std::move (redoStack.back());
    redoStack.pop_back();
    clearSelection();
    if (onHistoryChanged)
        onHistoryChanged();
}

void EnvelopeCanvas::clearHistory()
{
    undoStack.clear();
    redoStack.clear();
    hasPendingConversion = false;
}

void EnvelopeCanvas::pushEditSnapshotOnce()
{
    // Only the first edit after a press pushes editSnapshot, the pattern as mouseDown found it;
    // mouseDown resets the flag for the next gesture.
    if (editSnapshotPushed)
        return;
    pushUndo (editSnapshot);
    editSnapshotPushed = true;
}

bool EnvelopeCanvas::convertBeforeRecordEdit()
{
    // Without a pattern, or when the record lane already holds positions, nothing needs converting
    // and the call counts as success.
    if (pattern == nullptr || pattern->recordPosition)
        return true;

    // The speed pattern is copied before the conversion rewrites it in place, so it can be put
    // back.
    const auto source = *pattern;

    if (! convertToPositionPattern())
    {
        // Points that cut the path short would change what plays at the next commit.
        if (onStatus)
            onStatus ("SPEED PATTERN KEPT  -  ITS NEEDLE PATH WILL NOT FIT INTO POINTS");
        return false;
    }

    // Until an edit uses the points, the bank still holds the speed pattern: undo steps lead
    // back to it, and a commit of anything else puts it back.
    pendingConversionSource = source;
    hasPendingConversion = true;
    // The converted points are kept with the source for as long as the conversion is pending.
    pendingConvertedRecord = pattern->record;
    return true;
}

void EnvelopeCanvas::settlePendingConversion()
{
    if (! hasPendingConversion)
        return;

    // If the pattern still holds the untouched converted points, it goes back to the speed
    // pattern. In either case the conversion stops being pending, so points that an edit has used
    // stay.
    if (pattern != nullptr && isUnusedConversion (*pattern))
    {
        *pattern = withoutUnusedConversion (*pattern);

        // The selection and the hover named the points, which are gone.
        selection[recordLane].clear();
        if (hoverLane == recordLane)
            hoverLane = hoverIndex = hoverHandle = -1;
        repaint();
    }

    hasPendingConversion = false;
}

//==============================================================================
// Selection

void EnvelopeCanvas::clearSelection()
{
    selection[0].clear();
    selection[1].clear();
    repaint();
}

// Only one lane holds a selection at a time. An invalid lane clears both lanes and leaves
// activeLane as it was.
void EnvelopeCanvas::setSelection (int lane, std::vector<int> indices)
{
    selection[0].clear();
    selection[1].clear();
    if (isLane (lane))
    {
        selection[lane] = std::move (indices);
        activeLane = lane;
    }
    repaint();
}

bool EnvelopeCanvas::isSelected (int lane, int index) const
{
    if (! isLane (lane))
        return false;
    const auto& s = selection[lane];
    return std::find (s.begin(), s.end(), index) != s.end();
}

int EnvelopeCanvas::selectedLane() const
{
    // The active lane wins when it has a selection. Otherwise the record lane is tried, then the
    // fader lane, and -1 means nothing is selected.
    if (isLane (activeLane) && ! selection[activeLane].empty())
        return activeLane;
    if (! selection[recordLane].empty())
        return recordLane;
    if (! selection[faderLane].empty())
        return faderLane;
    return -1;
}

//==============================================================================
// Hit testing and handles

EnvelopeCanvas::Hit EnvelopeCanvas::hitTestPoint (juce::Point<float> p) const
{
    if (pattern == nullptr)
        return {};

    // Handles of the selected points are tested first: at most 8 per lane, with the stepped fader
    // lane skipped. Then comes the nearest point of either lane within 10 px times the UI scale,
    // stepped fader points included.
    const float u = uiScale();

    for (int lane = 0; lane < 2; ++lane)
    {
        if (isSteppedFaderLane (lane))
            continue;

        const auto& curve = pattern->curve ((CurveLane) lane);
        const auto r = laneBounds (lane);
        const float scale = valueScale (lane);
        const auto& chosen = selection[lane];

        for (size_t k = 0; k < std::min<size_t> (8, chosen.size()); ++k)
        {
            const int index = chosen[k];
            if (! isValidIndex (curve, index))
                continue;

            const auto P = pointToScreen (lane, curve[(size_t) index]);
            const auto h = defaultHandles (lane, index);

            const auto direction = valueDirection (lane, curve[(size_t) index]);
            auto hits = [&] (float hx, float hy)
            {
                const juce::Point<float> H { P.x + hx * r.getWidth(), P.y - hy * scale * direction };
                // A handle counts only within 9 px of the pointer and more than 7 px from its
                // point; at UI scale 2 those limits are 18 px and 14 px.
                return H.getDistanceFrom (p) <= 9.0f * u && H.getDistanceFrom (P) > 7.0f * u;
            };

            if (index > 0 && hits (h.inX, h.inY))
                return { lane, index, 0 };
            if (index + 1 < (int) curve.size() && hits (h.outX, h.outY))
                return { lane, index, 1 };
        }
    }

    Hit nearest;
    float best = (10.0f * u) * (10.0f * u);
    for (int lane = 0; lane < 2; ++lane)
    {
        const auto& curve = pattern->curve ((CurveLane) lane);
        for (size_t i = 0; i < curve.size(); ++i)
        {
            const float d2 = pointToScreen (lane, curve[i]).getDistanceSquaredFrom (p);
            if (d2 < best)
            {
                best = d2;
                nearest = { lane, (int) i, -1 };
            }
        }
    }
    return nearest;
}

float EnvelopeCanvas::valueDirection (int lane, const CurvePoint& point) const
{
    // Only a record lane holding positions can flip. recordDirection of the point's y gives the
    // sign, so handles on a lap drawn the other way up are mirrored vertically.
    return lane == recordLane && pattern != nullptr && pattern->recordPosition ? (float) recordDirection (point.y) : 1.0f;
}

EnvelopeCanvas::Handles EnvelopeCanvas::defaultHandles (int lane, int index) const
{
    const auto* curve = laneCurve (lane);
    if (curve == nullptr || ! isValidIndex (*curve, index))
        return {};

    const auto& c = *curve;
    const auto& point = c[(size_t) index];
    // Bezier points return their stored handles. Every other type gets handles derived from its
    // neighbours.
    if (point.type == CurvePointType::Bezier)
        return { point.inX, point.inY, point.outX, point.outY };

    const bool hasPrev = index > 0, hasNext = index + 1 < (int) c.size();
    const float dxPrev = hasPrev ? point.x - c[(size_t) index - 1].x : 0.0f;
    const float dxNext = hasNext ? c[(size_t) index + 1].x - point.x : 0.0f;

    float inSlope = 0.0f, outSlope = 0.0f;
    // Hold keeps both slopes at 0, so its handles lie flat.
    if (point.type == CurvePointType::Hold)
    {
    }
    else if (lane == recordLane && point.type == CurvePointType::Smooth)
    {
        inSlope = outSlope = curveTangentAt (c, (size_t) index);
    }
    else
    {
        // Linear points, and Smooth points on the fader lane, take the straight slope to each
        // neighbour. A neighbour closer than 1e-6 in x gives slope 0 instead of a division by
        // almost nothing.
        if (hasPrev && dxPrev > 1.0e-6f)
            inSlope = (point.y - c[(size_t) index - 1].y) / dxPrev;
        if (hasNext && dxNext > 1.0e-6f)
            outSlope = (c[(size_t) index + 1].y - point.y) / dxNext;
    }

    // Each handle reaches a third of the gap to its neighbour. A previous point at (0.2, 0.1) and
    // this point at (0.5, 0.4) give dxPrev 0.3 and inSlope 1, so the incoming handle is (-0.1,
    // -0.1).
    return { -dxPrev / 3.0f, -dxPrev / 3.0f * inSlope, dxNext / 3.0f, dxNext / 3.0f * outSlope };
}

void EnvelopeCanvas::makeBezierPoint (int lane, int index)
{
    auto* curve = laneCurve (lane);
    if (curve == nullptr || ! isValidIndex (*curve, index))
        return;

    // The handles are computed before the type changes, because once a point is Bezier
    // defaultHandles returns its stored values; this way the point keeps its present shape.
    const auto h = defaultHandles (lane, index);
    auto& point = (*curve)[(size_t) index];
    point.type = CurvePointType::Bezier;
    point.inX = h.inX;
    point.inY = h.inY;
    point.outX = h.outX;
    point.outY = h.outY;
}

//==============================================================================
// Edits

void EnvelopeCanvas::addPoint (int lane, juce::Point<float> screen, bool free)
{
    auto* curve = laneCurve (lane);
    // A curve that already holds maxCurvePoints refuses the point without a message, before any
    // undo step is pushed.
    if (curve == nullptr || curve->size() >= maxCurvePoints)
        return;

    pushEditSnapshotOnce();

    auto point = screenToPoint (lane, screen, free);

    // The lane shows the needle path folded into the loop: a point goes onto the lap the path
    // is on there (or the one beside it, where that is nearer), not a whole loop away.
    if (lane == recordLane && pattern->recordPosition)
    {
        const auto range = curveRangeOf (CurveKind::Position);
        const auto offset = curveOffsetOf (*pattern);
        const auto path = (double) evaluateCurve (*curve, point.x, false, pattern->startPos, true) - offset;
        // unfoldNear moves the clicked height onto the lap nearest the path's own value at that x,
        // measured from the curve offset; the result is then kept inside the position range.
        point.y = juce::jlimit (range.yMin, range.yMax, (float) (unfoldNear (point.y, path, needleMaterial().edge) + offset));
    }

    // A path takes one point per moment: a new point as close to another as the deck's chunks
    // moves that point to its height instead of making a jump no needle can play.
    if (lane == recordLane && pattern->recordPosition)
        if (const auto near = pointNear (*curve, point.x, needleMaterial().narrowestPathStep (pattern->lengthBeats)); near >= 0)
        {
            (*curve)[(size_t) near].y = point.y;
            setSelection (lane, { near });
            notifyEdited();
            return;
        }

    curve->push_back (point);
    stableSortByX (*curve);

    // After sorting, the new point is found by exact x and y. The last match wins, which is the
    // new point even when an equal one existed, because the stable sort placed it after.
    int index = -1;
    for (size_t i = 0; i < curve->size(); ++i)
        if ((*curve)[i].x == point.x && (*curve)[i].y == point.y)
            index = (int) i;

    setSelection (lane, { index });
    notifyEdited();
}

bool EnvelopeCanvas::deleteSelectedPoints()
{
    const int lane = selectedLane();
    auto* curve = laneCurve (lane);
    if (curve == nullptr)
        return false;

    // The current pattern is pushed directly, since this path comes from the keys and the menu
    // rather than from a press's snapshot.
    pushUndo (*pattern);

    // Highest index first, each index once: a repeated index must not take a second point.
    auto indices = selection[lane];
    // Erasing from the top down keeps the lower indices valid. A selection {2, 5, 2} becomes {5,
    // 2}, so point 5 is erased first, then point 2.
    std::sort (indices.begin(), indices.end(), std::greater<int>());
    indices.erase (std::unique (indices.begin(), indices.end()), indices.end());
    for (int index : indices)
        if (isValidIndex (*curve, index))
            curve->erase (curve->begin() + index);

    selection[0].clear();
    selection[1].clear();
    notifyEdited();
    return true;
}

void EnvelopeCanvas::moveSelectedPoints (int lane, const std::vector<CurvePoint>& originIn, float dx, float dy)
{
    auto* curve = laneCurve (lane);
    // The origin must match the curve point for point. If the curve changed size since the press,
    // nothing moves.
    if (curve == nullptr || originIn.size() != curve->size())
        return;

    // The origin may be the lane's own curve (arrow keys): read from a copy then.
    const std::vector<CurvePoint> originCopy = (&originIn == curve) ? originIn : std::vector<CurvePoint>();
    const auto& origin = (&originIn == curve) ? originCopy : originIn;

    std::vector<bool> chosen (origin.size(), false);
    std::vector<int> indices;
    // Duplicate and out-of-range selection indices are dropped, so each chosen point moves exactly
    // once.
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
    // On the record path, y is shifted by the curve offset before folding, so shown is the height
    // the lane draws, 0 to 1 within the loop.
    const auto shownOf = [&] (float y) { return path ? foldIntoLoopPrecisely ((double) y - offset, edge) : (double) y; };
    const auto directionOf = [&] (float y) { return path ? (float) foldDirection ((double) y - offset, edge) : 1.0f; };

    // A needle path's points keep a few of the deck's chunks from their neighbours: a step
    // between two points at one x is a jump no needle makes. A point already closer is not
    // pushed away; it only cannot come closer still.
    const float gap = path ? needleMaterial().narrowestPathStep (pattern->lengthBeats) : 0.0f;

    // lo and hi bound the x move, dyLow and dyHigh the y move; every chosen point narrows them.
    float lo = -std::numeric_limits<float>::max(), hi = std::numeric_limits<float>::max();
    float dyLow = -std::numeric_limits<float>::max(), dyHigh = std::numeric_limits<float>::max();

    for (int i : indices)
    {
        const float x = origin[(size_t) i].x;
        // Chosen neighbours move along, so each point is bounded only by the nearest unchosen
        // point on each side, or by 0 and 1 at the ends, kept gap away from it.
        float prev = 0.0f, next = 1.0f;
        for (int j = i - 1; j >= 0; --j)
            if (! chosen[(size_t) j]) { prev = std::min (origin[(size_t) j].x + gap, x); break; }
        for (int j = i + 1; j < (int) origin.size(); ++j)
            if (! chosen[(size_t) j]) { next = std::max (origin[(size_t) j].x - gap, x); break; }

        lo = std::max (lo, prev - x);
        hi = std::min (hi, next - x);

        const auto shown = shownOf (origin[(size_t) i].y);
        // The shown height must stay in 0 to 1: a point shown at 0.3 allows dy from -0.3 to 0.7. A
        // point already outside that range allows no move further out.
        dyLow = std::max (dyLow, (float) std::min (-shown, 0.0));
        dyHigh = std::min (dyHigh, (float) std::max (1.0 - shown, 0.0));
    }

    // When different points set bounds that cross, the x move is frozen rather than favouring one
    // side.
    if (lo > hi)
        lo = hi = 0.0f;
    const float moveX = juce::jlimit (lo, hi, dx);
    const float moveY = juce::jlimit (dyLow, dyHigh, dy);
    const bool stepped = isSteppedFaderLane (lane);

    for (int i : indices)
    {
        auto& point = (*curve)[(size_t) i];
        point.x = juce::jlimit (0.0f, 1.0f, origin[(size_t) i].x + moveX);
        // On a lap with direction -1, moveY 0.1 lowers y by 0.1, which still raises the point on
        // the screen.
        point.y = origin[(size_t) i].y + directionOf (origin[(size_t) i].y) * moveY;
        if (stepped)
            point.y = point.y > 0.5f ? 1.0f : 0.0f;
    }
}

void EnvelopeCanvas::setSelectedPointType (int lane, CurvePointType type)
{
    auto* curve = laneCurve (lane);
    if (curve == nullptr)
        return;

    pushUndo (*pattern);

    // Non-Bezier types zero the stored handles, so a later switch to Bezier rebuilds them from the
    // neighbours through makeBezierPoint.
    for (int index : selection[lane])
    {
        if (! isValidIndex (*curve, index))
            continue;

        if (type == CurvePointType::Bezier)
        {
            makeBezierPoint (lane, index);
        }
        else
        {
            auto& point = (*curve)[(size_t) index];
            point.type = type;
            point.inX = point.inY = point.outX = point.outY = 0.0f;
        }
    }
    notifyEdited();
}

void EnvelopeCanvas::easyEase()
{
    const int lane = selectedLane();
    auto* curve = laneCurve (lane);
    if (curve == nullptr)
        return;

    pushUndo (*pattern);

    // Each selected point becomes Bezier with flat handles reaching a third of the way to each
    // neighbour. Neighbours 0.3 before and 0.6 after give inX -0.1 and outX 0.2.
    for (int index : selection[lane])
    {
        if (! isValidIndex (*curve, index))
            continue;

        auto& c = *curve;
        auto& point = c[(size_t) index];
        const float dxPrev = index > 0 ? point.x - c[(size_t) index - 1].x : 0.0f;
        const float dxNext = index + 1 < (int) c.size() ? c[(size_t) index + 1].x - point.x : 0.0f;
        point.type = CurvePointType::Bezier;
        point.inX = -dxPrev / 3.0f;
        point.inY = 0.0f;
        point.outX = dxNext / 3.0f;
        point.outY = 0.0f;
    }
    notifyEdited();
}

void EnvelopeCanvas::notifyEdited()
{
    // An edit of its own ends an open placement: the placed segment stays, and the box can no
    // longer splice again from the pattern as it was before the drop, which would drop this edit.
    endPlacementForEdit();

    // Points of a speed pattern's path that this edit left alone go back to the speed pattern.
    settlePendingConversion();

    // The needle starts where the lane draws the path's start, on whatever lap the curve begins.
    if (pattern != nullptr)
        pattern->startPos = startPositionOf (*pattern);

    // The repaint and onEdited follow the startPos update, so both see the final pattern.
    repaint();
    if (onEdited)
        onEdited();
}

//==============================================================================
// Point menu

juce::PopupMenu EnvelopeCanvas::buildPointMenu (int lane) const
{
    juce::PopupMenu menu;
    const auto* curve = laneCurve (lane);

    // common stays -1 when no selected point is valid or when types are mixed, so no item is
    // ticked. Fader Smooth points count as Linear, because the fader lane offers no Smooth item.
    int common = -1;
    bool mixed = false;
    if (curve != nullptr)
        for (int index : selection[lane])
        {
            if (! isValidIndex (*curve, index))
                continue;
            auto type = (*curve)[(size_t) index].type;
            if (lane == faderLane && type == CurvePointType::Smooth)
                type = CurvePointType::Linear;
            if (common < 0)
                common = (int) type;
            else if (common != (int) type)
                mixed = true;
        }
    if (mixed)
        common = -1;

    if (lane == recordLane)
        menu.addItem (1, "Smooth", true, common == (int) CurvePointType::Smooth);
    menu.addItem (2, "Linear", true, common == (int) CurvePointType::Linear);
    if (lane == faderLane)
        menu.addItem (3, "Hold", true, common == (int) CurvePointType::Hold);
    menu.addItem (4, "Bezier", true, common == (int) CurvePointType::Bezier);
    menu.addSeparator();
    menu.addItem (5, "Easy ease  (F9)");
    menu.addItem (6, "Reset handles");
    menu.addSeparator();
    menu.addItem (7, "Delete");
    return menu;
}

void EnvelopeCanvas::showPointMenu (juce::PopupMenu menu, int lane)
{
    menu.setLookAndFeel (&getLookAndFeel());
    juce::Component::SafePointer<EnvelopeCanvas> safe (this);
    // The menu answers asynchronously; if the canvas was deleted meanwhile, the safe pointer is
    // null and the choice is dropped.
    menu.showMenuAsync (juce::PopupMenu::Options().withMousePosition(), [safe, lane] (int result)
    {
        if (auto* canvas = safe.getComponent())
            canvas->applyPointMenuChoice (result, lane);
    });
}

void EnvelopeCanvas::applyPointMenuChoice (int result, int lane)
{
    switch (result)
    {
        case 1: setSelectedPointType (lane, CurvePointType::Smooth); break;
        case 2: setSelectedPointType (lane, CurvePointType::Linear); break;
        case 3: setSelectedPointType (lane, CurvePointType::Hold); break;
        case 4: setSelectedPointType (lane, CurvePointType::Bezier); break;
        case 5: easyEase(); break;
        // Reset handles is carried out by setting the selection to Smooth.
        case 6: setSelectedPointType (lane, CurvePointType::Smooth); break;
        case 7: deleteSelectedPoints(); break;
        default: break;
    }
}

//==============================================================================
// Mouse

void EnvelopeCanvas::mouseDown (const juce::MouseEvent& e)
{
    if (pattern == nullptr)
        return;

    grabKeyboardFocus();
    const auto pos = e.position;

    // While the box is open, a press only grabs one of its three 26 px handle squares (scale at
    // top and bottom, width at the right). Anywhere else the press closes the box through
    // onPlacementCancelled; no point is edited either way.
    if (placementEditing)
    {
        const auto box = placementBounds();
        auto square = [] (juce::Point<float> centre) { return juce::Rectangle<float> (26.0f, 26.0f).withCentre (centre); };

        auto mode = CanvasDragMode::None;
        if (square ({ box.getCentreX(), box.getY() }).contains (pos))
            mode = CanvasDragMode::PlacementScaleTop;
        else if (square ({ box.getCentreX(), box.getBottom() }).contains (pos))
            mode = CanvasDragMode::PlacementScaleBottom;
        else if (square ({ box.getRight(), box.getCentreY() }).contains (pos))
            mode = CanvasDragMode::PlacementWidth;

        if (mode != CanvasDragMode::None)
        {
            dragGesture = mode;
            // The box as it stands at the press is the base that every later drag move is measured
            // from.
            dragStartWidth = placementWidthBeats;
            dragStartScale = placementScale;
            dragStartPos = pos;
        }
        else
        {
            if (onPlacementCancelled)
                onPlacementCancelled();
            placementEditing = false;
            repaint();
        }
        return;
    }

    // A new gesture resets its state and copies the pattern; the copy becomes an undo step only
    // when the gesture first edits.
    dragGesture = CanvasDragMode::None;
    dragMoved = false;
    clickedIndex = -1;
    editSnapshot = *pattern;
    editSnapshotPushed = false;

    int pressLane = -1;
    // Each lane takes presses up to 5 px outside its bounds, and the record lane is tried first.
    if (motionLaneBounds().expanded (5.0f).contains (pos))
    {
        // A path that cannot be held as points is not offered for editing at all.
        if (! convertBeforeRecordEdit())
            return;
        pressLane = recordLane;
    }
    else if (faderLaneBounds().expanded (5.0f).contains (pos))
    {
        pressLane = faderLane;
    }

    // The hit test spans both lanes, so a press can hit a point of the lane the pointer is not
    // inside.
    const auto h = hitTestPoint (pos);
    const auto& mods = e.mods;

    if (mods.isRightButtonDown())
    {
        // A right click acts only on a point, never on a handle or empty space. The point becomes
        // the selection unless it is already part of it, so the menu applies to the whole
        // selection.
        if (h.index >= 0 && h.handle < 0)
        {
            if (! isSelected (h.lane, h.index))
                setSelection (h.lane, { h.index });
            showPointMenu (buildPointMenu (h.lane), h.lane);
        }
        return;
    }

    // A double click removes the point under the pointer, or adds a point at the pointer on a
    // lane, with Shift passed on as the free flag.
    if (e.getNumberOfClicks() >= 2)
    {
        if (h.index >= 0 && h.handle < 0)
        {
            pushEditSnapshotOnce();
            auto& curve = pattern->curve ((CurveLane) h.lane);
            // The point is erased here rather than through deleteSelectedPoints, so the undo step
            // is the press's snapshot.
            curve.erase (curve.begin() + h.index);
            selection[0].clear();
            selection[1].clear();
            notifyEdited();
        }
        else if (pressLane >= 0)
        {
            addPoint (pressLane, pos, mods.isShiftDown());
        }
        return;
    }

    // A press on a handle only records the drag; nothing changes until the pointer passes the
    // threshold in mouseDrag.
    if (h.handle >= 0)
    {
        dragGesture = CanvasDragMode::MoveHandle;
        dragLane = h.lane;
        dragIndex = h.index;
        dragHandle = h.handle;
        dragStartPos = pos;
        return;
    }

    if (h.index < 0)
    {
        if (pressLane < 0)
            return;

        // Command-click on empty lane space adds a point. A plain press starts a box selection,
        // which with Shift adds to the current selection.
        if (mods.isCommandDown())
        {
            addPoint (pressLane, pos, mods.isShiftDown());
            return;
        }

        dragGesture = CanvasDragMode::BoxSelect;
        dragLane = pressLane;
        dragStartPos = pos;
        if (mods.isShiftDown())
        {
            boxBaseSelection = selection[pressLane];
        }
        else
        {
            boxBaseSelection.clear();
            setSelection (pressLane, {});
        }
        boxRect = {};
        repaint();
        return;
    }

    dragLane = h.lane;
    dragIndex = h.index;
    dragStartPos = pos;
    // The lane's curve is copied at the press, and every drag move is applied to this copy, so
    // moves do not compound.
    dragOrigin = pattern->curve ((CurveLane) h.lane);

    // Shift toggles the point in the selection and keeps it sorted. Only a newly added point
    // starts a drag; removing one does not.
    if (mods.isShiftDown())
    {
        auto& chosen = selection[h.lane];
        const auto found = std::find (chosen.begin(), chosen.end(), h.index);
        const bool nowSelected = found == chosen.end();
        if (nowSelected)
            chosen.push_back (h.index);
        else
            chosen.erase (found);
        std::sort (chosen.begin(), chosen.end());
        selection[1 - h.lane].clear();
        activeLane = h.lane;
        if (nowSelected)
            dragGesture = CanvasDragMode::MovePoints;
    }
    else if (isSelected (h.lane, h.index))
    {
        // A plain press on a selected point drags the whole selection; released without moving,
        // mouseUp narrows the selection to that point.
        clickedIndex = h.index;
        dragGesture = CanvasDragMode::MovePoints;
    }
    else
    {
        setSelection (h.lane, { h.index });
        dragGesture = CanvasDragMode::MovePoints;
    }
    repaint();
}

void EnvelopeCanvas::mouseDrag (const juce::MouseEvent& e)
{
    if (pattern == nullptr)
        return;

    const auto pos = e.position;
    const auto m = motionLaneBounds();

    switch (dragGesture)
    {
        case CanvasDragMode::PlacementWidth:
        {
            const float L = pattern->lengthBeats;
            // The width is limited to the room from the box start to the lane end, in beats: a
            // start of 0.75 in a 4-beat pattern leaves 1 beat.
            const float room = std::max ((1.0f - placementStart) * L, 0.0f);
            // Pointer travel becomes beats through the lane width: 100 px on a 400 px lane of 4
            // beats adds 1 beat to the starting width.
            const float raw = (pos.x - dragStartPos.x) / std::max (m.getWidth(), 1.0f) * L + dragStartWidth;
            const float width = PatternGrid::snapWidthBeats (raw, gridDivisions, room);
            if (onPlacementResized)
                onPlacementResized (width, dragStartScale);
            return;
        }

        case CanvasDragMode::PlacementScaleTop:
        case CanvasDragMode::PlacementScaleBottom:
        {
            // Dragging the top handle up, or the bottom handle down, grows the scale. One unit of
            // scale is 0.35 of the lane height (70 px on a 200 px lane), and the result stays
            // within 0.1 to 3.
            const float sign = dragGesture == CanvasDragMode::PlacementScaleTop ? -1.0f : 1.0f;
            const float scale = juce::jlimit (0.1f, 3.0f, dragStartScale + (pos.y - dragStartPos.y) * sign
                                                                              / std::max (0.35f * m.getHeight(), 1.0f));
            if (onPlacementResized)
                onPlacementResized (dragStartWidth, scale);
            return;
        }

        case CanvasDragMode::BoxSelect:
        {
            const auto* curve = laneCurve (dragLane);
            if (curve == nullptr)
                return;

            // The box is clipped to the lane plus 6 px, and the selection is rebuilt from the base
            // on each move, so shrinking the box deselects the points it no longer covers.
            boxRect = juce::Rectangle<float> (dragStartPos, pos).getIntersection (laneBounds (dragLane).expanded (6.0f));
            auto chosen = boxBaseSelection;
            if (! boxRect.isEmpty())
                for (size_t i = 0; i < curve->size(); ++i)
                    if (boxRect.contains (pointToScreen (dragLane, (*curve)[i])))
                        chosen.push_back ((int) i);
            std::sort (chosen.begin(), chosen.end());
            chosen.erase (std::unique (chosen.begin(), chosen.end()), chosen.end());
            setSelection (dragLane, std::move (chosen));
            return;
        }

        case CanvasDragMode::MovePoints:
        case CanvasDragMode::MoveHandle:
        {
            if (! dragMoved)
            {
                // Travel that rounds to under 3 px is ignored, so a click edits nothing. Once the
                // threshold is crossed, the drag stays live even back near the start.
                if (juce::roundToInt (pos.getDistanceFrom (dragStartPos)) < 3)
                    return;
                dragMoved = true;
            }
            // The first real move pushes the press snapshot, making the whole drag one undo step.
            pushEditSnapshotOnce();
            if (dragGesture == CanvasDragMode::MovePoints)
                dragPoints (e);
            else
                dragHandleTo (e);
            return;
        }

        case CanvasDragMode::None:
        default:
            return;
    }
}

void EnvelopeCanvas::dragPoints (const juce::MouseEvent& e)
{
    auto* curve = laneCurve (dragLane);
    if (curve == nullptr || dragOrigin.size() != curve->size() || ! isValidIndex (*curve, dragIndex))
        return;

    const auto r = laneBounds (dragLane);
    // dx is the pointer travel as a fraction of the lane width. Without Shift it is adjusted so
    // the pressed point lands on the grid, and the other selected points move by the same amount.
    float dx = r.getWidth() > 0.0f ? (e.position.x - dragStartPos.x) / r.getWidth() : 0.0f;
    if (! e.mods.isShiftDown())
    {
        const float originX = dragOrigin[(size_t) dragIndex].x;
        dx = snapXUnclamped (originX + dx) - originX;
    }
    const float scale = valueScale (dragLane);
    // Screen y grows downward, so the sign is flipped to make an upward drag raise the value.
    const float dy = scale > 0.0f ? -(e.position.y - dragStartPos.y) / scale : 0.0f;

    moveSelectedPoints (dragLane, dragOrigin, dx, dy);

    const auto& point = (*curve)[(size_t) dragIndex];
    // The label shows the position in beats counted from 1 and the value as a percentage: x 0.25
    // in a 4-beat pattern reads 2.00, and y 0.5 reads 50 %.
    dragLabel = juce::String (pattern->lengthBeats * point.x + 1.0f, 2)
              + juce::String::fromUTF8 ("  \xc2\xb7  ")
              + juce::String (juce::roundToInt (point.y * 100.0f)) + " %";
    dragLabelPos = pointToScreen (dragLane, point);
    notifyEdited();
}

void EnvelopeCanvas::dragHandleTo (const juce::MouseEvent& e)
{
    auto* curve = laneCurve (dragLane);
    if (curve == nullptr || ! isValidIndex (*curve, dragIndex))
        return;

    // The point is first converted to Bezier with its current derived handles, so the handle that
    // is not dragged keeps its shape.
    if ((*curve)[(size_t) dragIndex].type != CurvePointType::Bezier)
        makeBezierPoint (dragLane, dragIndex);

    auto& c = *curve;
    auto& point = c[(size_t) dragIndex];
    const bool hasPrev = dragIndex > 0, hasNext = dragIndex + 1 < (int) c.size();
    const float dxPrev = hasPrev ? point.x - c[(size_t) dragIndex - 1].x : 0.0f;
    const float dxNext = hasNext ? c[(size_t) dragIndex + 1].x - point.x : 0.0f;

    const auto P = pointToScreen (dragLane, point);
    const auto r = laneBounds (dragLane);
    const float scale = valueScale (dragLane);
    const float hx = r.getWidth() > 0.0f ? (e.position.x - P.x) / r.getWidth() : 0.0f;
    // The handle offset is the pointer relative to the point in lane units, with y flipped for the
    // screen and by the point's fold direction.
    const float hy = scale > 0.0f ? -(e.position.y - P.y) / scale * valueDirection (dragLane, point) : 0.0f;

    const bool outgoing = dragHandle == 1;
    float x, y;
    float* oppositeX;
    float* oppositeY;
    bool hasOpposite;
    float oppositeRoom;
    if (outgoing)
    {
        // The outgoing handle stays between the point and its next neighbour in x, and the
        // incoming one between the previous neighbour and the point, so the curve never runs back
        // in time.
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

    // Alt moves the handle alone. Shift mirrors it to the other side, shrunk to that side's room:
    // x 0.2 with only 0.1 of room gives the opposite (-0.1, -y/2). Otherwise the other handle
    // keeps its x and takes the same slope, hy / x.
    if (hasOpposite && ! e.mods.isAltDown())
    {
        if (e.mods.isShiftDown())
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
        else if (std::abs (x) > 1.0e-5f)
        {
            *oppositeY = hy / x * *oppositeX;
        }
    }
    notifyEdited();
}

void EnvelopeCanvas::mouseUp (const juce::MouseEvent& e)
{
    // A placement drag touches no point state; the drawer already has the new size through
    // onPlacementResized.
    if (dragGesture == CanvasDragMode::PlacementWidth || dragGesture == CanvasDragMode::PlacementScaleTop
        || dragGesture == CanvasDragMode::PlacementScaleBottom)
    {
        dragGesture = CanvasDragMode::None;
        return;
    }

    // A still click on a point that was already selected narrows the selection here rather than on
    // the press, so the press could still drag the whole selection.
    if (dragGesture == CanvasDragMode::MovePoints && ! dragMoved && clickedIndex >= 0 && ! e.mods.isShiftDown())
        setSelection (dragLane, { clickedIndex });

    dragGesture = CanvasDragMode::None;
    dragLabel.clear();
    dragIndex = -1;
    boxRect = {};
    repaint();
}

void EnvelopeCanvas::mouseMove (const juce::MouseEvent& e)
{
    if (pattern == nullptr)
        return;

    const auto pos = e.position;

    // While the box is open, only the cursor follows its handles; hover and paste position are
    // left as they are.
    if (placementEditing)
    {
        const auto box = placementBounds();
        auto square = [] (juce::Point<float> centre) { return juce::Rectangle<float> (26.0f, 26.0f).withCentre (centre); };
        if (square ({ box.getCentreX(), box.getY() }).contains (pos) || square ({ box.getCentreX(), box.getBottom() }).contains (pos))
            setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
        else if (square ({ box.getRight(), box.getCentreY() }).contains (pos))
            setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
        else
            setMouseCursor (juce::MouseCursor::NormalCursor);
        return;
    }

    const auto m = motionLaneBounds();
    // pasteX is the pointer's fraction across the record lane, where Command-V pastes; a lane of
    // zero width gives 0.
    pasteX = m.getWidth() > 0.0f ? juce::jlimit (0.0f, 1.0f, (pos.x - m.getX()) / m.getWidth()) : 0.0f;

    const auto h = hitTestPoint (pos);
    // Hover state is written and the canvas repainted only when the hit changes, so movement over
    // empty space does not repaint on every event.
    if (h != Hit { hoverLane, hoverIndex, hoverHandle })
    {
        hoverLane = h.lane;
        hoverIndex = h.index;
        hoverHandle = h.handle;
        if (h.handle >= 0)
            setMouseCursor (juce::MouseCursor::CrosshairCursor);
        else if (h.index >= 0)
            setMouseCursor (juce::MouseCursor::PointingHandCursor);
        else
            setMouseCursor (juce::MouseCursor::NormalCursor);
        repaint();
    }
}

void EnvelopeCanvas::mouseExit (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::NormalCursor);
    if (hoverIndex >= 0)
    {
        hoverLane = hoverIndex = hoverHandle = -1;
        repaint();
    }
}

//==============================================================================
// Keys

void EnvelopeCanvas::copySelection()
{
    const int lane = selectedLane();
    const auto* curve = laneCurve (lane);
    if (curve == nullptr)
        return;

    // The copy holds whole points, handles included, in selection order, and remembers the lane
    // they came from.
    clipboard.clear();
    for (int index : selection[lane])
        if (isValidIndex (*curve, index))
            clipboard.push_back ((*curve)[(size_t) index]);
    clipboardLane = lane;
}

void EnvelopeCanvas::pasteClipboard()
{
    if (clipboard.empty() || pattern == nullptr || ! isLane (clipboardLane))
        return;

    const int lane = clipboardLane;

    // A speed pattern shows its path's points first; the undo step still leads back to the speed
    // pattern rather than to its points.
    if (lane == recordLane && ! convertBeforeRecordEdit())
        return;
    pushUndo (*pattern);

    auto& curve = pattern->curve ((CurveLane) lane);
    // Every point shifts by one amount, chosen so the first copied point lands on the snapped
    // paste position. Points copied at 0.3 and 0.4 and pasted at 0.5 go to 0.5 and 0.6, each
    // clamped to 0..1.
    const float shift = snapXUnclamped (pasteX) - clipboard.front().x;
    const bool stepped = isSteppedFaderLane (lane);

    // On the record lane a pasted point keeps the height it showed and goes onto the lap the
    // path is on where it lands, as a point added there would; a lap shown the other way up
    // turns its handles over. The path is read before anything is added.
    const auto range = curveRangeOf (CurveKind::Position);
    const bool onPath = lane == recordLane && pattern->recordPosition;
    // base is copied before anything is pasted, so each pasted point folds against the path as it
    // was, not one already bent by earlier pasted points.
    const auto base = curve;
    const auto offset = curveOffsetOf (*pattern);
    const auto edge = needleMaterial().edge;

    const float gap = onPath ? needleMaterial().narrowestPathStep (pattern->lengthBeats) : 0.0f;

    std::vector<CurvePoint> pasted;
    for (const auto& source : clipboard)
    {
        // Pasting stops at maxCurvePoints, and the rest of the clipboard is dropped.
        if (curve.size() >= maxCurvePoints)
            break;
        auto point = source;
        point.x = juce::jlimit (0.0f, 1.0f, source.x + shift);
        if (stepped)
            point.y = point.y > 0.5f ? 1.0f : 0.0f;

        if (onPath)
        {
            const auto there = (double) evaluateCurve (base, point.x, false, pattern->startPos, true) - offset;
            point.y = juce::jlimit (range.yMin, range.yMax,
                                    (float) (unfoldNear (foldIntoLoop (source.y - offset, edge), there, edge) + offset));

            if (foldDirection (source.y - offset, edge) != foldDirection (point.y - offset, edge))
            {
                point.inY = -point.inY;
                point.outY = -point.outY;
            }

            // As with a point added there: on an occupied moment the point there takes the height.
            if (const auto near = pointNear (curve, point.x, gap); near >= 0)
            {
                curve[(size_t) near].y = point.y;
                pasted.push_back (curve[(size_t) near]);
                continue;
            }
        }

        curve.push_back (point);
        pasted.push_back (point);
    }
    stableSortByX (curve);

    // The pasted points are found again by exact x and y, each index taken at most once, so two
    // equal pasted points select two curve points when two exist.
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
    setSelection (lane, std::move (chosen));
    notifyEdited();
}

bool EnvelopeCanvas::moveSelectionByKey (float dx, float dy)
{
    const int lane = selectedLane();
    auto* curve = laneCurve (lane);
    if (curve == nullptr)
        return false;

    pushUndo (*pattern);
    // The curve itself is passed as the origin, so moveSelectedPoints reads from its own copy.
    moveSelectedPoints (lane, *curve, dx, dy);
    notifyEdited();
    return true;
}

bool EnvelopeCanvas::keyPressed (const juce::KeyPress& key)
{
    if (pattern == nullptr)
        return false;

    const auto mods = key.getModifiers();
    const int code = key.getKeyCode();

    if (mods.isCommandDown())
    {
        // Letters are compared upper-cased, so a shortcut matches whichever case its key code
        // arrives in.
        switch (juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) code))
        {
            case 'Z':
                if (mods.isShiftDown())
                    redo();
                else
                    undo();
                return true;
            case 'Y':
                redo();
                return true;
            case 'A':
            {
                // The selection will be edited like a pressed point: a speed pattern's record
                // lane becomes its needle path first, and the selection names those points.
                if (activeLane == recordLane && ! convertBeforeRecordEdit())
                    return true;

                // With no valid active lane the list is empty, and setSelection then clears both
                // lanes.
                std::vector<int> all ((size_t) (isLane (activeLane) ? pattern->curve ((CurveLane) activeLane).size() : 0));
                for (size_t i = 0; i < all.size(); ++i)
                    all[i] = (int) i;
                setSelection (activeLane, std::move (all));
                return true;
            }
            case 'C':
                copySelection();
                return true;
            case 'V':
                pasteClipboard();
                return true;
            default:
                break;
        }
    }

    // Delete and Backspace report the key as handled only when a lane has a selection.
    if (code == juce::KeyPress::backspaceKey || code == juce::KeyPress::deleteKey)
        return deleteSelectedPoints();

    if (code == juce::KeyPress::escapeKey)
    {
        // Esc first closes an open placement box, with its cancel callback; only when no box is
        // open does it clear the selection.
        if (placementEditing)
            endPlacementForEdit();
        else
            clearSelection();
        return true;
    }

    if (code == juce::KeyPress::F9Key)
    {
        easyEase();
        return true;
    }

    const bool fine = mods.isShiftDown();
    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey)
    {
        // Left and right move by one grid step, or an eighth of it with Shift. Up and down move by
        // 0.02 of the value range, or 0.002 with Shift.
        const float step = gridStep() / (fine ? 8.0f : 1.0f);
        return moveSelectionByKey (code == juce::KeyPress::leftKey ? -step : step, 0.0f);
    }
    if (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey)
    {
        const float step = fine ? 0.002f : 0.02f;
        return moveSelectionByKey (0.0f, code == juce::KeyPress::downKey ? -step : step);
    }
    return false;
}

//==============================================================================
// Segment drops and placement

bool EnvelopeCanvas::isInterestedInDragSource (const SourceDetails& details)
{
    return segmentIndexOf (details.description) >= 0;
}

void EnvelopeCanvas::itemDragMove (const SourceDetails& details)
{
    const auto m = motionLaneBounds();
    dropHoverSegment = segmentIndexOf (details.description);
    // The hover x is the pointer's fraction across the record lane, clamped to 0..1, and 0 for a
    // lane of no width.
    dropHoverX = m.getWidth() > 0.0f ? juce::jlimit (0.0f, 1.0f, ((float) details.localPosition.x - m.getX()) / m.getWidth()) : 0.0f;
    repaint();
}

void EnvelopeCanvas::itemDragExit (const SourceDetails&)
{
    dropHoverSegment = -1;
    repaint();
}

void EnvelopeCanvas::itemDropped (const SourceDetails& details)
{
    const auto m = motionLaneBounds();
    // The drop position is snapped before it is handed to onSegmentDropped, whereas the hover hint
    // used the unsnapped fraction.
    const float x = snapX (m.getWidth() > 0.0f ? juce::jlimit (0.0f, 1.0f, ((float) details.localPosition.x - m.getX()) / m.getWidth()) : 0.0f);
    const int index = segmentIndexOf (details.description);
    dropHoverSegment = -1;
    if (index >= 0 && onSegmentDropped)
        onSegmentDropped (index, x);
    repaint();
}

void EnvelopeCanvas::beginPlacement (float widthBeats, float scale)
{
    placementWidthBeats = widthBeats;
    placementScale = scale;
    placementEditing = true;
    repaint();
}

void EnvelopeCanvas::endPlacementForEdit()
{
    // Only an open box calls onPlacementCancelled, so the many edits that reach this through
    // notifyEdited cancel at most once.
    if (! placementEditing)
        return;

    if (onPlacementCancelled)
        onPlacementCancelled();
    placementEditing = false;
    repaint();
}

void EnvelopeCanvas::endPlacement()
{
    placementEditing = false;
    repaint();
}
