/*
 * Turns library segments into edits of the working pattern, either by replacing it whole or by
 * splicing one into a span that a placement box can resize. dropSegment records the base pattern
 * and the segment and opens the placement. Each resizePlacement splices again from that base
 * through placeSegment, which commits the result and hands a View to the canvas, and
 * cancelPlacement closes it. Side effects go through std::function members that are skipped when
 * unset, most of them set by connectCanvas. The segment menu answers asynchronously through a weak
 * reference that the destructor clears.
 */
#include "SegmentPlacement.h"

#include "EnvelopeCanvas.h"
#include "patterns/PatternGrid.h"

#include <cmath>

namespace
{
    // Room in beats at or below this counts as none, so a drop at the pattern's right edge opens
    // no placement.
    constexpr float noRoom = 1.0e-5f;
}

SegmentPlacement::SegmentPlacement (SegmentLibrary& libraryToUse)
    : library (libraryToUse)
{
    // Created here, on the message thread, before any menu callback can take a reference.
    masterReference.getSharedPointer (this);
}

SegmentPlacement::~SegmentPlacement()
{
    // After this, pending menu callbacks resolve their WeakReference to null and
    // applySegmentMenuChoice returns without touching the object.
    masterReference.clear();
}

int SegmentPlacement::currentGridDivisions() const
{
    // With no canvas wired, the grid falls back to 4 divisions per beat.
    return gridDivisions != nullptr ? gridDivisions() : 4;
}

SpliceContext SegmentPlacement::currentSpliceContext() const
{
    if (spliceContext != nullptr)
        return spliceContext();

    // Unwired fallback: grid steps from the fallback divisions, zero loop seconds, 120 bpm and
    // default material.
    return { SpliceContext::gridStepsFor (currentGridDivisions(), pattern), 0.0, 120.0, {} };
}

//==============================================================================
void SegmentPlacement::useSegment (int index)
{
    if (const auto* segment = library.find (index))
        usePattern (segment->preset);
}

void SegmentPlacement::usePattern (const KorvanePatternPreset& preset)
{
    if (pattern == nullptr)
        return;

    // The undo step holds the pattern before it is overwritten, so one undo restores it.
    if (pushUndo != nullptr)
        pushUndo (*pattern);

    *pattern = preset;

    if (commitPattern != nullptr)
        commitPattern();

    // Cleared after the commit so a later resize cannot splice over the newly used pattern.
    placementActive = false;

    if (refreshFromSlot != nullptr)
        refreshFromSlot();
}

void SegmentPlacement::dropSegment (int index, float x)
{
    const auto* segment = library.find (index);

    if (segment == nullptr || pattern == nullptr)
        return;

    // The base is what the slot plays, not points a press made of a speed pattern's path.
    if (settlePattern != nullptr)
        settlePattern();

    placementSegment = segment->preset;
    // Taken after settlePattern; every resize splices from this snapshot rather than from the last
    // splice.
    placementBase = *pattern;

    const auto context = currentSpliceContext();

    // On failure nothing is committed and no undo is pushed, and placementActive stays as it was.
    if (! splicePathsFit (context, segment->preset, *pattern))
    {
        if (showStatus != nullptr)
            showStatus ("NOT PLACED  -  THE NEEDLE PATH WILL NOT FIT INTO POINTS");
        return;
    }

    // A non-finite x counts as 0; the snapped value is then clamped to the pattern.
    placementStart = juce::jlimit (0.0f, 1.0f, context.snapX (std::isfinite (x) ? x : 0.0f));

    // Example: start 0.75 of a 4-beat pattern leaves 1 beat of room.
    const auto room = (1.0f - placementStart) * pattern->lengthBeats;

    if (room <= noRoom)
        return;

    // The shorter of the segment's own length and the room, snapped to the grid with the room
    // passed as its bound; a 2-beat segment in 1 beat of room starts from 1.
    const auto width = PatternGrid::snapWidthBeats (std::min (room, segment->preset.lengthBeats), currentGridDivisions(), room);

    placementWidthBeats = width;
    placementScale = 1.0f;
    placementActive = true;

    // One undo step per drop, pushed before the first splice; resizes add none, so a single undo
    // removes the whole placement.
    if (pushUndo != nullptr)
        pushUndo (*pattern);

    if (beginPlacement != nullptr)
        beginPlacement (width, 1.0f);

    if (focusCanvas != nullptr)
        focusCanvas();

    // The first splice runs through the same path as a drag, with the width and scale just stored.
    resizePlacement (width, 1.0f);
}

void SegmentPlacement::resizePlacement (float widthBeats, float scale)
{
    if (! placementActive)
        return;

    // Measured on the base, because the spliced pattern's length may differ from it.
    const auto room = (1.0f - placementStart) * placementBase.lengthBeats;

    // A drag that produced no number keeps what the box had.
    if (std::isfinite (widthBeats))
        placementWidthBeats = PatternGrid::clampWidthBeats (widthBeats, currentGridDivisions(), room);

    // Scale is held within minScale .. maxScale (0.1 .. 3).
    if (std::isfinite (scale))
        placementScale = juce::jlimit (minScale, maxScale, scale);

    placeSegment (placementSegment, placementStart, placementWidthBeats, placementScale);
}

void SegmentPlacement::placeSegment (const KorvanePatternPreset& segment, float start, float widthBeats, float scale)
{
    if (pattern == nullptr)
        return;

    const auto context = currentSpliceContext();

    // Always from the base: resizing never piles one splice on another. The swing is what the
    // deck can follow, so that the needle plays the placed part as drawn and the rest after it.
    const auto playable = playableSpliceScale (context, segment, placementBase, start, widthBeats, scale);
    *pattern = spliceSegment (context, segment, placementBase, start, widthBeats, playable);

    if (commitPattern != nullptr)
        commitPattern();

    View view;
    view.pattern = *pattern;
    view.start = juce::jlimit (0.0f, 1.0f, start);
    // Width in beats becomes a fraction of the pattern, with the length floored at 0.25 against
    // division by zero; start 0.25, width 1, length 4 gives end 0.5.
    const auto end = context.snapX (std::min (start + widthBeats / std::max (pattern->lengthBeats, 0.25f), 1.0f));
    // The end never lies before the start.
    view.end = juce::jlimit (view.start, 1.0f, std::max (end, start));
    view.widthBeats = widthBeats;
    view.scale = scale;

    if (showPlacement != nullptr)
        showPlacement (view);
}

void SegmentPlacement::cancelPlacement()
{
    // No commit or undo here: placeSegment already committed the spliced pattern.
    placementActive = false;

    if (hidePlacement != nullptr)
        hidePlacement();
}

float SegmentPlacement::maxPlacementWidth (int index, float x) const
{
    const auto* segment = library.find (index);

    if (segment == nullptr)
        return 0.0f;

    const auto length = pattern != nullptr ? pattern->lengthBeats : KorvanePatternPreset::defaultLengthBeats;
    const auto clampedX = std::isfinite (x) ? juce::jlimit (0.0f, 1.0f, x) : 0.0f;
    // Example: x 0.5, a 4-beat segment and a 4-beat pattern give min (0.5, 1) = 0.5.
    return std::min (1.0f - clampedX, segment->preset.lengthBeats / std::max (length, 0.25f));
}

//==============================================================================
juce::PopupMenu SegmentPlacement::createSegmentMenu (int index) const
{
    juce::PopupMenu menu;
    menu.addItem (useItem, "Use as whole pattern (edit it)");

    // Deletion is offered only for user segments.
    if (const auto* segment = library.find (index); segment != nullptr && segment->isUser)
        menu.addItem (deleteItem, "Delete segment");

    return menu;
}

void SegmentPlacement::showSegmentMenu (int index, juce::Component* strip, juce::LookAndFeel* lookAndFeel)
{
    if (! library.isValidIndex (index))
        return;

    auto menu = createSegmentMenu (index);
    menu.setLookAndFeel (lookAndFeel);

    auto options = juce::PopupMenu::Options().withMousePosition();
    if (strip != nullptr)
        options = options.withTargetComponent (strip).withMousePosition();

    juce::WeakReference<SegmentPlacement> self (this);
    // Index and weak reference are captured by value and the handler is static, so the callback
    // never holds this directly; a dismissed menu gives 0, which matches no item.
    menu.showMenuAsync (options, [self, index] (int result) { applySegmentMenuChoice (result, index, self); });
}

void SegmentPlacement::applySegmentMenuChoice (int result, int index, juce::WeakReference<SegmentPlacement> placement)
{
    auto* self = placement.get();

    if (self == nullptr)
        return;

    // The index is checked again because the library may have been rebuilt while the menu was
    // open; useSegment checks through find.
    if (result == useItem)
        self->useSegment (index);
    else if (result == deleteItem && self->library.isValidIndex (index))
    {
        // The name is read before deleting, since the entry at this index may go with the file.
        const auto fileName = juce::File (self->library.segments[(size_t) index].filePath).getFileName();

        // A file that stays is listed again; the status line says why it stayed.
        if (const auto why = self->library.deleteUserSegment (index); why.isNotEmpty() && self->showStatus != nullptr)
            self->showStatus (SegmentLibrary::fileStatus ("COULD NOT DELETE", fileName, why));
    }
}

//==============================================================================
void SegmentPlacement::connectCanvas (EnvelopeCanvas& canvas)
{
    // Every wired lambda holds this raw pointer, so the canvas must outlive any call into them.
    auto* c = &canvas;
    // The canvas model's pattern pointer must already be set; the drawer sets it before calling
    // this.
    pattern = canvas.model.pattern;

    pushUndo = [c] (const KorvanePatternPreset& snapshot) { c->model.pushUndo (snapshot); };
    gridDivisions = [c] { return c->gridDivisions; };
    spliceContext = [c]
    {
        const auto material = c->needleMaterial();
        return SpliceContext { SpliceContext::gridStepsFor (c->gridDivisions, c->model.pattern), material.loopSeconds, material.bpm, material };
    };
    beginPlacement = [c] (float widthBeats, float scale) { c->beginPlacement (widthBeats, scale); };
    showPlacement = [c] (const View& view)
    {
        // The splice renumbers the points: a selection would name others than the user chose.
        c->model.clearSelection();
        c->placementPattern = view.pattern;
        c->placementStart = view.start;
        c->placementEnd = view.end;
        c->placementVisible = true;
        // Keeps the box editable, so drags keep arriving as onPlacementResized.
        c->placementEditing = true;
        c->placementWidthBeats = view.widthBeats;
        c->placementScale = view.scale;
        c->repaint();
    };
    hidePlacement = [c]
    {
        c->placementVisible = false;
        c->endPlacement();
    };
    settlePattern = [c] { c->model.settlePendingConversion(); };
    focusCanvas = [c]
    {
        if (c->isShowing())
            c->grabKeyboardFocus();
    };

    // The canvas's callbacks capture this object, so the wiring runs both ways.
    canvas.onSegmentDropped = [this] (int index, float x) { dropSegment (index, x); };
    canvas.onPlacementResized = [this] (float widthBeats, float scale) { resizePlacement (widthBeats, scale); };
    canvas.onPlacementCancelled = [this] { cancelPlacement(); };
    canvas.maxPlacementWidth = [this] (int index, float x) { return maxPlacementWidth (index, x); };
}
