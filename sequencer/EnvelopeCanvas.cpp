/*
 * Puts the canvas in front of its EnvelopeEditModel. The constructor makes the canvas the model's
 * listener and gives the model a lambda that reads the playing material. geometry() rebuilds the
 * layout on every call from the component size, the processor's loop parameters, the grid and the
 * pattern, and point positions, handles and hit tests all go through it and through the model's
 * shown values. Edits go to the model, whose listener callbacks repaint the canvas and call the
 * drawer's callbacks. A segment drag is read by segmentIndexOf and handed on through
 * onSegmentDropped, and the drawer then opens and closes the placement box with beginPlacement and
 * endPlacement.
 */
#include "sequencer/EnvelopeCanvas.h"

#include "patterns/PatternGrid.h"
#include "processor/KorvaneAudioProcessor.h"
#include "processor/ParameterAccess.h"
#include "sequencer/PlayingMaterial.h"

#include <cmath>
#include <limits>

// After the prefix it reads one optional sign and then digits, stopping at the first character
// that is not a digit. So "seg:12abc" gives 12 and "seg:-3" gives -3, which callers reject because
// they test for >= 0.
int segmentIndexOf (const juce::var& description)
{
    const auto text = description.toString();
    if (! text.startsWith ("seg:"))
        return -1;

    // Parsed by hand so an absurdly long number saturates instead of overflowing.
    auto rest = text.substring (4).trimStart();
    bool negative = false;
    if (rest.startsWithChar ('-') || rest.startsWithChar ('+'))
    {
        negative = rest[0] == '-';
        rest = rest.substring (1);
    }

    long long value = 0;
    for (auto c : rest)
    {
        if (c < '0' || c > '9')
            break;
        // The clamp on every step keeps value at most INT_MAX, so value * 10 + 9 always fits in
        // long long. For example "seg:99999999999" yields 2147483647, and a negative value stops
        // at -INT_MAX, so the cast back to int stays in range.
        value = std::min<long long> (value * 10 + (c - '0'), std::numeric_limits<int>::max());
    }
    return (int) (negative ? -value : value);
}

EnvelopeCanvas::EnvelopeCanvas()
{
    // The model reports through the listener overrides below and gets its material through this
    // lambda, so both refer to this canvas. The destructor takes the listener back off the model
    // before the model member itself is destroyed.
    model.listener = this;
    model.material = [this] { return needleMaterial(); };
    // Focus on click lets keyPressed receive the arrows, Delete and the Command shortcuts once the
    // user has pressed on the canvas.
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (true);
}

EnvelopeCanvas::~EnvelopeCanvas()
{
    model.listener = nullptr;
}

//==============================================================================
// What the processor says

float EnvelopeCanvas::loopStartValue() const
{
    // Without a processor no parameter is passed, and the fallback is 0 for the loop start and 1
    // for the loop end below, so the loop spans the whole range.
    return parameterValueOr (processor != nullptr ? processor->loopStartParam : nullptr, 0.0f);
}

float EnvelopeCanvas::loopEndValue() const
{
    return parameterValueOr (processor != nullptr ? processor->loopEndParam : nullptr, 1.0f);
}

double EnvelopeCanvas::loopSeconds() const
{
    return playingMaterialOf (processor).loopSeconds;
}

double EnvelopeCanvas::beatsPerMinute() const
{
    return playingMaterialOf (processor).bpm;
}

NeedleMaterial EnvelopeCanvas::needleMaterial() const
{
    return playingMaterialOf (processor);
}

EnvelopeGeometry EnvelopeCanvas::geometry() const
{
    // Built fresh on each call, so a caller that needs it several times keeps one copy. Without a
    // pattern the grid is laid out over 4 beats and the fader lane counts as not stepped.
    const auto* pattern = model.pattern;
    EnvelopeGeometry geo;
    geo.width = (float) getWidth();
    geo.height = (float) getHeight();
    geo.loopStart = loopStartValue();
    geo.loopEnd = loopEndValue();
    geo.gridSteps = PatternGrid::stepsAcross (gridDivisions, pattern != nullptr ? pattern->lengthBeats : 4.0f);
    geo.steppedFader = pattern != nullptr && pattern->faderStepped;
    return geo;
}

//==============================================================================
// Points on the screen

juce::Point<float> EnvelopeCanvas::pointToScreen (int lane, const CurvePoint& point) const
{
    // The height comes from the model's shown value rather than from point.y, so a record-lane
    // point is drawn where the model displays it on the loop.
    return geometry().toScreen (lane, point.x, model.shownValue (lane, point));
}

std::vector<EnvelopeCanvas::ShownHandle> EnvelopeCanvas::shownHandles (int lane) const
{
    std::vector<ShownHandle> shown;
    // Returns an empty list without a pattern, for an invalid lane and on a stepped fader lane,
    // whose points get no handles.
    if (model.pattern == nullptr || ! EnvelopeEditModel::isLane (lane) || model.isSteppedFaderLane (lane))
        return shown;

    const auto& curve = model.pattern->curve ((CurveLane) lane);
    const auto geo = geometry();
    const auto r = geo.laneBounds (lane);
    const float scale = geo.valueScale (lane);
    const auto& chosen = model.selection[lane];

    // Only the first 8 selected indices get handles, and an index that no longer exists in the
    // curve is skipped.
    for (size_t k = 0; k < std::min<size_t> (8, chosen.size()); ++k)
    {
        const int index = chosen[k];
        if (index < 0 || index >= (int) curve.size())
            continue;

        const auto P = pointToScreen (lane, curve[(size_t) index]);
        const auto h = model.defaultHandles (lane, index);
        const auto direction = model.valueDirection (lane, curve[(size_t) index]);
        // Handle offsets are in lane units: x is scaled by the lane width, and y by the value
        // scale and flipped by the point's direction. For example, hx = 0.1 on a 500 px wide lane
        // puts the handle 50 px right of the point.
        auto place = [&] (float hx, float hy)
        {
            return juce::Point<float> { P.x + hx * r.getWidth(), P.y - hy * scale * direction };
        };

        // The first point has no incoming handle and the last has no outgoing one, so a curve with
        // one point shows no handles.
        if (index > 0)
            shown.push_back ({ index, 0, P, place (h.inX, h.inY) });
        if (index + 1 < (int) curve.size())
            shown.push_back ({ index, 1, P, place (h.outX, h.outY) });
    }
    return shown;
}

EnvelopeCanvas::Hit EnvelopeCanvas::hitTestPoint (juce::Point<float> p) const
{
    const auto* pattern = model.pattern;
    if (pattern == nullptr)
        return {};

    // Radii follow the UI scale. At u = 1 a handle is hit within 9 px, but only when it lies more
    // than 7 px from its point, so a handle sitting on its point leaves the point itself pickable.
    const float u = geometry().uiScale();

    // Handles of the selected points come first.
    for (int lane = 0; lane < 2; ++lane)
        for (const auto& shown : shownHandles (lane))
            if (shown.handle.getDistanceFrom (p) <= 9.0f * u && shown.handle.getDistanceFrom (shown.point) > 7.0f * u)
                return { lane, shown.index, shown.which };

    // Then the nearest point of both lanes; a later point wins only when strictly nearer.
    Hit nearest;
    // Squared distances avoid a square root. At u = 1 the start value is 100, the square of the 10
    // px pick radius, so nothing farther is taken.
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

void EnvelopeCanvas::addPoint (int lane, juce::Point<float> screen, bool free)
{
    // The screen position goes through the same geometry the drawing uses, so the new point lands
    // under the pointer; the model does the insertion.
    model.addPoint (lane, geometry().screenToPoint (lane, screen, free));
}

//==============================================================================
// The model's news

void EnvelopeCanvas::selectionChanged()
{
    repaint();
}

void EnvelopeCanvas::recordPointsReplaced()
{
    // The hover named one of the points that are gone.
    if (hoverLane == recordLane)
        hoverLane = hoverIndex = hoverHandle = -1;
    repaint();
}

void EnvelopeCanvas::patternEdited()
{
    // An edit of its own ends an open placement: the placed segment stays, and the box can no
    // longer splice again from the pattern as it was before the drop, which would drop this edit.
    endPlacementForEdit();
    repaint();
    // onEdited runs after the repaint request, once the pattern already holds the edit.
    if (onEdited)
        onEdited();
}

void EnvelopeCanvas::historyStepped()
{
    if (onHistoryChanged)
        onHistoryChanged();
}

void EnvelopeCanvas::editRefused (const juce::String& why)
{
    if (onStatus)
        onStatus (why);
}

//==============================================================================
// Point menu

juce::PopupMenu EnvelopeCanvas::buildPointMenu (int lane) const
{
    juce::PopupMenu menu;
    // The common type of the selection ticks the matching item. Smooth is offered only on the
    // record lane and Hold only on the fader lane.
    const int common = model.commonPointType (lane);

    if (lane == recordLane)
        menu.addItem (1, "Smooth", true, common == (int) CurvePointType::Smooth);
    menu.addItem (2, "Linear", true, common == (int) CurvePointType::Linear);
    if (lane == faderLane)
        menu.addItem (3, "Hold", true, common == (int) CurvePointType::Hold);
    menu.addItem (4, "Bezier", true, common == (int) CurvePointType::Bezier);
    menu.addSeparator();
    // Item IDs 1 to 7 are the cases of applyPointMenuChoice, so renumbering one side breaks the
    // other.
    menu.addItem (5, "Easy ease  (F9)");
    menu.addItem (6, "Reset handles");
    menu.addSeparator();
    menu.addItem (7, "Delete");
    return menu;
}

void EnvelopeCanvas::showPointMenu (juce::PopupMenu menu, int lane)
{
    menu.setLookAndFeel (&getLookAndFeel());
    // The answer arrives asynchronously and the canvas may be gone by then; the safe pointer is
    // null in that case and the choice is dropped.
    juce::Component::SafePointer<EnvelopeCanvas> safe (this);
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
        case 1: model.setSelectedPointType (lane, CurvePointType::Smooth); break;
        case 2: model.setSelectedPointType (lane, CurvePointType::Linear); break;
        case 3: model.setSelectedPointType (lane, CurvePointType::Hold); break;
        case 4: model.setSelectedPointType (lane, CurvePointType::Bezier); break;
        case 5: model.easyEase(); break;
        // Reset handles sets the selected points to Smooth, exactly as item 1 does.
        case 6: model.setSelectedPointType (lane, CurvePointType::Smooth); break;
        case 7: model.deleteSelectedPoints(); break;
        default: break;
    }
}

//==============================================================================
// Segment drops and placement

bool EnvelopeCanvas::isInterestedInDragSource (const SourceDetails& details)
{
    // Only descriptions that parse to an index of 0 or more are accepted, so other drags pass over
    // the canvas.
    return segmentIndexOf (details.description) >= 0;
}

void EnvelopeCanvas::itemDragMove (const SourceDetails& details)
{
    dropHoverSegment = segmentIndexOf (details.description);
    // The pointer's x as a fraction of the lane, kept for the drop hint that paint shows while a
    // segment hovers.
    dropHoverX = geometry().laneFraction ((float) details.localPosition.x);
    repaint();
}

void EnvelopeCanvas::itemDragExit (const SourceDetails&)
{
    dropHoverSegment = -1;
    repaint();
}

void EnvelopeCanvas::itemDropped (const SourceDetails& details)
{
    const auto geo = geometry();
    // The drop position is snapped to the grid before it goes to the drawer, whereas the hover
    // hint used the raw fraction.
    const float x = geo.snapX (geo.laneFraction ((float) details.localPosition.x));
    const int index = segmentIndexOf (details.description);
    // Cleared before the callback, so the hint is gone whatever the drawer does next.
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
    // Unlike endPlacement, this also tells the drawer through onPlacementCancelled. It does so
    // only while a box is open, so repeated edits call it once.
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
