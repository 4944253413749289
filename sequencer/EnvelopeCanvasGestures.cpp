// The canvas's gestures: the mouse and the keys, turned into the edit model's edits.
#include "sequencer/EnvelopeCanvas.h"

#include "patterns/PatternGrid.h"

#include <algorithm>

//==============================================================================
// The press table, one row per case: the first row that matches a press acts, and a press that
// no row matches does nothing. Right-button presses count whatever their clicks; single and
// double clicks are of another button.

const EnvelopeCanvas::PressRow EnvelopeCanvas::pressTable[] = {
    // right button on a point: it is selected (alone, unless it already was), the point menu opens
    { [] (const Press& p) { return p.right() && p.onPoint(); },                         &EnvelopeCanvas::openPointMenu },
    // right button on a handle or on nothing
    { [] (const Press& p) { return p.right(); },                                        &EnvelopeCanvas::ignorePress },
    // single on a handle: the handle is dragged
    { [] (const Press& p) { return p.single() && p.onHandle(); },                       &EnvelopeCanvas::startHandleDrag },
    // single on nothing, outside both lanes
    { [] (const Press& p) { return p.single() && p.onNothing() && p.lane < 0; },        &EnvelopeCanvas::ignorePress },
    // single with Ctrl on nothing: a point is added (free of the grid with Shift)
    { [] (const Press& p) { return p.single() && p.onNothing() && p.mods.isCommandDown(); }, &EnvelopeCanvas::addPointAtPress },
    // single on nothing: a box selection (adding to the lane's selection with Shift)
    { [] (const Press& p) { return p.single() && p.onNothing(); },                      &EnvelopeCanvas::startBoxSelection },
    // single with Shift on a point: it toggles in the selection, and is dragged when now selected
    { [] (const Press& p) { return p.single() && p.onPoint() && p.mods.isShiftDown(); }, &EnvelopeCanvas::togglePointAndDrag },
    // single on a selected point: the selection is dragged (the point alone if it stays still)
    { [] (const Press& p) { return p.single() && p.onPoint() && p.selected; },          &EnvelopeCanvas::pressSelectedPoint },
    // single on an unselected point: it is selected alone and dragged
    { [] (const Press& p) { return p.single() && p.onPoint(); },                        &EnvelopeCanvas::pressUnselectedPoint },
    // double click on a point: it is deleted
    { [] (const Press& p) { return p.twice() && p.onPoint(); },                         &EnvelopeCanvas::deletePressedPoint },
    // double click on a handle or on nothing, inside a lane: a point is added (free with Shift)
    { [] (const Press& p) { return p.twice() && p.lane >= 0; },                         &EnvelopeCanvas::addPointAtPress },
};

void EnvelopeCanvas::mouseDown (const juce::MouseEvent& e)
{
    if (model.pattern == nullptr)
        return;

    grabKeyboardFocus();

    if (placementEditing)
    {
        pressPlacementBox (e.position);
        return;
    }

    drag.dragGesture = CanvasDragMode::None;
    drag.dragMoved = false;
    drag.clickedIndex = -1;
    model.beginGesture();

    const auto lane = pressLaneAt (e.position);
    if (! lane)
        return;

    const auto hit = hitTestPoint (e.position);
    const Press press { e.position, e.mods, e.getNumberOfClicks() >= 2, *lane, hit, model.isSelected (hit.lane, hit.index) };

    for (const auto& row : pressTable)
        if (row.matches (press))
        {
            (this->*row.act) (press);
            return;
        }
}

std::optional<int> EnvelopeCanvas::pressLaneAt (juce::Point<float> pos)
{
    const auto geo = geometry();

    if (geo.motionLaneBounds().expanded (5.0f).contains (pos))
    {
        // A speed pattern shows its path as points before anything is edited; a path that
        // cannot be held as points is not offered for editing at all.
        if (! model.convertBeforeRecordEdit())
            return std::nullopt;
        return recordLane;
    }

    if (geo.faderLaneBounds().expanded (5.0f).contains (pos))
        return faderLane;

    return -1;
}

void EnvelopeCanvas::openPointMenu (const Press& p)
{
    if (! p.selected)
        model.setSelection (p.hit.lane, { p.hit.index });
    showPointMenu (buildPointMenu (p.hit.lane), p.hit.lane);
}

void EnvelopeCanvas::ignorePress (const Press&)
{
}

void EnvelopeCanvas::startHandleDrag (const Press& p)
{
    drag.dragGesture = CanvasDragMode::MoveHandle;
    drag.dragLane = p.hit.lane;
    drag.dragIndex = p.hit.index;
    drag.dragHandle = p.hit.handle;
    drag.dragStartPos = p.pos;
}

void EnvelopeCanvas::addPointAtPress (const Press& p)
{
    addPoint (p.lane, p.pos, p.mods.isShiftDown());
}

void EnvelopeCanvas::startBoxSelection (const Press& p)
{
    drag.dragGesture = CanvasDragMode::BoxSelect;
    drag.dragLane = p.lane;
    drag.dragStartPos = p.pos;
    if (p.mods.isShiftDown())
    {
        drag.boxBaseSelection = model.selection[p.lane];
    }
    else
    {
        drag.boxBaseSelection.clear();
        model.setSelection (p.lane, {});
    }
    drag.boxRect = {};
    repaint();
}

void EnvelopeCanvas::beginPointDrag (const Press& p)
{
    drag.dragLane = p.hit.lane;
    drag.dragIndex = p.hit.index;
    drag.dragStartPos = p.pos;
    drag.dragOrigin = model.pattern->curve ((CurveLane) p.hit.lane);
}

void EnvelopeCanvas::togglePointAndDrag (const Press& p)
{
    beginPointDrag (p);
    if (model.togglePointSelection (p.hit.lane, p.hit.index))
        drag.dragGesture = CanvasDragMode::MovePoints;
    repaint();
}

void EnvelopeCanvas::pressSelectedPoint (const Press& p)
{
    beginPointDrag (p);
    drag.clickedIndex = p.hit.index;
    drag.dragGesture = CanvasDragMode::MovePoints;
    repaint();
}

void EnvelopeCanvas::pressUnselectedPoint (const Press& p)
{
    beginPointDrag (p);
    model.setSelection (p.hit.lane, { p.hit.index });
    drag.dragGesture = CanvasDragMode::MovePoints;
    repaint();
}

void EnvelopeCanvas::deletePressedPoint (const Press& p)
{
    model.deletePoint (p.hit.lane, p.hit.index);
}

//==============================================================================
// The placement box takes the press while it is open.

CanvasDragMode EnvelopeCanvas::placementHandleAt (juce::Point<float> pos) const
{
    const auto box = placementBounds();
    auto square = [] (juce::Point<float> centre) { return juce::Rectangle<float> (26.0f, 26.0f).withCentre (centre); };

    if (square ({ box.getCentreX(), box.getY() }).contains (pos))
        return CanvasDragMode::PlacementScaleTop;
    if (square ({ box.getCentreX(), box.getBottom() }).contains (pos))
        return CanvasDragMode::PlacementScaleBottom;
    if (square ({ box.getRight(), box.getCentreY() }).contains (pos))
        return CanvasDragMode::PlacementWidth;
    return CanvasDragMode::None;
}

void EnvelopeCanvas::pressPlacementBox (juce::Point<float> pos)
{
    const auto mode = placementHandleAt (pos);

    if (mode == CanvasDragMode::None)
    {
        if (onPlacementCancelled)
            onPlacementCancelled();
        placementEditing = false;
        repaint();
        return;
    }

    drag.dragGesture = mode;
    drag.dragStartWidth = placementWidthBeats;
    drag.dragStartScale = placementScale;
    drag.dragStartPos = pos;
}

//==============================================================================
// Dragging

void EnvelopeCanvas::mouseDrag (const juce::MouseEvent& e)
{
    if (model.pattern == nullptr)
        return;

    switch (drag.dragGesture)
    {
        case CanvasDragMode::PlacementWidth:
            dragPlacementWidth (e.position);
            return;

        case CanvasDragMode::PlacementScaleTop:
        case CanvasDragMode::PlacementScaleBottom:
            dragPlacementScale (e.position);
            return;

        case CanvasDragMode::BoxSelect:
            dragBox (e.position);
            return;

        case CanvasDragMode::MovePoints:
        case CanvasDragMode::MoveHandle:
            if (! drag.dragMoved)
            {
                if (juce::roundToInt (e.position.getDistanceFrom (drag.dragStartPos)) < 3)
                    return;
                drag.dragMoved = true;
            }
            model.pushEditSnapshotOnce();
            if (drag.dragGesture == CanvasDragMode::MovePoints)
                dragPoints (e);
            else
                dragHandleTo (e);
            return;

        case CanvasDragMode::None:
        default:
            return;
    }
}

void EnvelopeCanvas::dragPlacementWidth (juce::Point<float> pos)
{
    const auto m = geometry().motionLaneBounds();
    const float L = model.pattern->lengthBeats;
    const float room = std::max ((1.0f - placementStart) * L, 0.0f);
    const float raw = (pos.x - drag.dragStartPos.x) / std::max (m.getWidth(), 1.0f) * L + drag.dragStartWidth;
    const float width = PatternGrid::snapWidthBeats (raw, gridDivisions, room);
    if (onPlacementResized)
        onPlacementResized (width, drag.dragStartScale);
}

// Dragging the top handle up or the bottom handle down enlarges.
void EnvelopeCanvas::dragPlacementScale (juce::Point<float> pos)
{
    const auto m = geometry().motionLaneBounds();
    const float sign = drag.dragGesture == CanvasDragMode::PlacementScaleTop ? -1.0f : 1.0f;
    const float scale = juce::jlimit (0.1f, 3.0f, drag.dragStartScale + (pos.y - drag.dragStartPos.y) * sign
                                                                          / std::max (0.35f * m.getHeight(), 1.0f));
    if (onPlacementResized)
        onPlacementResized (drag.dragStartWidth, scale);
}

void EnvelopeCanvas::dragBox (juce::Point<float> pos)
{
    const int lane = drag.dragLane;
    if (! EnvelopeEditModel::isLane (lane))
        return;

    const auto& curve = model.pattern->curve ((CurveLane) lane);
    drag.boxRect = juce::Rectangle<float> (drag.dragStartPos, pos).getIntersection (geometry().laneBounds (lane).expanded (6.0f));
    auto chosen = drag.boxBaseSelection;
    if (! drag.boxRect.isEmpty())
        for (size_t i = 0; i < curve.size(); ++i)
            if (drag.boxRect.contains (pointToScreen (lane, curve[i])))
                chosen.push_back ((int) i);
    std::sort (chosen.begin(), chosen.end());
    chosen.erase (std::unique (chosen.begin(), chosen.end()), chosen.end());
    model.setSelection (lane, std::move (chosen));
}

// The pressed point lands on the grid unless Shift is held; the selection moves with it.
void EnvelopeCanvas::dragPoints (const juce::MouseEvent& e)
{
    const int lane = drag.dragLane;
    if (! EnvelopeEditModel::isLane (lane))
        return;

    const auto& curve = model.pattern->curve ((CurveLane) lane);
    if (drag.dragOrigin.size() != curve.size() || drag.dragIndex < 0 || drag.dragIndex >= (int) curve.size())
        return;

    const auto geo = geometry();
    const auto r = geo.laneBounds (lane);
    float dx = r.getWidth() > 0.0f ? (e.position.x - drag.dragStartPos.x) / r.getWidth() : 0.0f;
    if (! e.mods.isShiftDown())
    {
        const float originX = drag.dragOrigin[(size_t) drag.dragIndex].x;
        dx = geo.snapXUnclamped (originX + dx) - originX;
    }
    const float scale = geo.valueScale (lane);
    const float dy = scale > 0.0f ? -(e.position.y - drag.dragStartPos.y) / scale : 0.0f;

    model.moveSelectedPoints (lane, drag.dragOrigin, dx, dy);

    const auto& point = curve[(size_t) drag.dragIndex];
    drag.dragLabel = juce::String (model.pattern->lengthBeats * point.x + 1.0f, 2)
                   + juce::String::fromUTF8 ("  \xc2\xb7  ")
                   + juce::String (juce::roundToInt (point.y * 100.0f)) + " %";
    drag.dragLabelPos = pointToScreen (lane, point);
    model.notifyEdited();
}

// Alt keeps the opposite handle, Shift mirrors the dragged one into it; otherwise it takes the
// dragged handle's slope at its own length.
void EnvelopeCanvas::dragHandleTo (const juce::MouseEvent& e)
{
    const int lane = drag.dragLane;
    if (! EnvelopeEditModel::isLane (lane))
        return;

    const auto& curve = model.pattern->curve ((CurveLane) lane);
    if (drag.dragIndex < 0 || drag.dragIndex >= (int) curve.size())
        return;

    const auto& point = curve[(size_t) drag.dragIndex];
    const auto geo = geometry();
    const auto P = pointToScreen (lane, point);
    const auto r = geo.laneBounds (lane);
    const float scale = geo.valueScale (lane);
    const float hx = r.getWidth() > 0.0f ? (e.position.x - P.x) / r.getWidth() : 0.0f;
    const float hy = scale > 0.0f ? -(e.position.y - P.y) / scale * model.valueDirection (lane, point) : 0.0f;

    using Opposite = EnvelopeEditModel::OppositeHandle;
    const auto opposite = e.mods.isAltDown() ? Opposite::stays : e.mods.isShiftDown() ? Opposite::mirror : Opposite::sameSlope;
    model.moveHandle (lane, drag.dragIndex, drag.dragHandle, hx, hy, opposite);
}

void EnvelopeCanvas::mouseUp (const juce::MouseEvent& e)
{
    if (drag.dragGesture == CanvasDragMode::PlacementWidth || drag.dragGesture == CanvasDragMode::PlacementScaleTop
        || drag.dragGesture == CanvasDragMode::PlacementScaleBottom)
    {
        drag.dragGesture = CanvasDragMode::None;
        return;
    }

    if (drag.dragGesture == CanvasDragMode::MovePoints && ! drag.dragMoved && drag.clickedIndex >= 0 && ! e.mods.isShiftDown())
        model.setSelection (drag.dragLane, { drag.clickedIndex });

    drag.dragGesture = CanvasDragMode::None;
    drag.dragLabel.clear();
    drag.dragIndex = -1;
    drag.boxRect = {};
    repaint();
}

//==============================================================================
// Hovering

void EnvelopeCanvas::mouseMove (const juce::MouseEvent& e)
{
    if (model.pattern == nullptr)
        return;

    const auto pos = e.position;

    if (placementEditing)
    {
        const auto handle = placementHandleAt (pos);
        if (handle == CanvasDragMode::PlacementScaleTop || handle == CanvasDragMode::PlacementScaleBottom)
            setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
        else if (handle == CanvasDragMode::PlacementWidth)
            setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
        else
            setMouseCursor (juce::MouseCursor::NormalCursor);
        return;
    }

    pasteX = geometry().laneFraction (pos.x);

    const auto h = hitTestPoint (pos);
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
// Keys: Ctrl is the command modifier; letters match in either case.

bool EnvelopeCanvas::keyPressed (const juce::KeyPress& key)
{
    if (model.pattern == nullptr)
        return false;

    const auto mods = key.getModifiers();
    const int code = key.getKeyCode();

    // Ctrl with a key of its own falls through to the plain keys.
    if (mods.isCommandDown() && commandKey (code, mods.isShiftDown()))
        return true;
    return plainKey (code, mods.isShiftDown());
}

bool EnvelopeCanvas::commandKey (int code, bool shift)
{
    switch (juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) code))
    {
        case 'Z': if (shift) model.redo(); else model.undo(); return true;
        case 'Y': model.redo(); return true;
        case 'A': model.selectAll(); return true;
        case 'C': model.copySelection(); return true;
        case 'V': model.pasteClipboard (geometry().snapXUnclamped (pasteX)); return true;
        default: return false;
    }
}

// Delete and the arrows are used only with a selection, so that the enclosing components get
// them otherwise.
bool EnvelopeCanvas::plainKey (int code, bool shift)
{
    if (code == juce::KeyPress::backspaceKey || code == juce::KeyPress::deleteKey)
        return model.deleteSelectedPoints();

    if (code == juce::KeyPress::escapeKey)
    {
        if (placementEditing)
            endPlacementForEdit();
        else
            model.clearSelection();
        return true;
    }

    if (code == juce::KeyPress::F9Key)
    {
        model.easyEase();
        return true;
    }

    // One grid step across, or an eighth of one with Shift; 0.02 up or down, 0.002 with Shift.
    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey)
    {
        const float step = geometry().gridStep() / (shift ? 8.0f : 1.0f);
        return model.moveSelection (code == juce::KeyPress::leftKey ? -step : step, 0.0f);
    }
    if (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey)
    {
        const float step = shift ? 0.002f : 0.02f;
        return model.moveSelection (0.0f, code == juce::KeyPress::downKey ? -step : step);
    }
    return false;
}
