#pragma once

#include "SegmentLibrary.h"
#include "patterns/SegmentSplice.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class EnvelopeCanvas;

// The sequencer's segment operations: taking a segment over as the whole pattern, placing one
// over a part of the pattern and resizing it while the placement box is open, and the segment
// menu. It works on the drawer's working pattern and reaches the canvas and the bank only through
// the callbacks the drawer wires; unset callbacks are skipped.
class SegmentPlacement
{
public:
    explicit SegmentPlacement (SegmentLibrary& libraryToUse);
    ~SegmentPlacement();

    // What the canvas shows of a placement (its placement members).
    struct View
    {
        KorvanePatternPreset pattern; // the pattern with the placed segment, drawn as the trace
        float start = 0.0f, end = 0.0f;
        float widthBeats = 0.0f, scale = 1.0f;
    };

    //==============================================================================
    // Wired by the drawer.
    KorvanePatternPreset* pattern = nullptr;                          // the working pattern
    std::function<void (const KorvanePatternPreset&)> pushUndo;       // canvas undo step
    std::function<void()> commitPattern;                              // into the selected slot
    std::function<void()> refreshFromSlot;
    std::function<int()> gridDivisions;                               // canvas grid steps per beat
    std::function<SpliceContext()> spliceContext;                     // canvas grid, loop length, tempo
    std::function<void (float widthBeats, float scale)> beginPlacement; // canvas box opens, editing
    std::function<void (const View&)> showPlacement;                  // canvas trace and box, repaint
    std::function<void()> hidePlacement;                              // canvas trace off, endPlacement
    std::function<void()> focusCanvas;
    std::function<void()> settlePattern;                              // canvas: unused path points go
    std::function<void (const juce::String&)> showStatus;                // the drawer's status line

    // Wires the canvas both ways: its undo stack, grid, loop length, tempo and placement box feed
    // these operations, and its drop, resize, cancel and drop-hint callbacks call them. The
    // working pattern is the canvas's; the drawer still wires commitPattern and refreshFromSlot.
    void connectCanvas (EnvelopeCanvas&);

    //==============================================================================
    // The drawer's placement state.
    bool placementActive = false;
    KorvanePatternPreset placementBase;    // the pattern as it was before the drop
    KorvanePatternPreset placementSegment;
    float placementStart = 0.0f;
    float placementWidthBeats = 0.0f;
    float placementScale = 1.0f;

    static constexpr float minScale = 0.1f;
    static constexpr float maxScale = 3.0f;

    //==============================================================================
    // A click on a tile, or menu item 1: the segment becomes the whole pattern (one undo step).
    void useSegment (int index);

    // Any pattern (a loaded file, a preset) becomes the whole pattern the same way.
    void usePattern (const KorvanePatternPreset& preset);

    // A segment dropped on the canvas at x (0 .. 1 of the pattern): opens a placement.
    void dropSegment (int index, float x);

    // The placement box was dragged: the segment is spliced again from the base.
    void resizePlacement (float widthBeats, float scale);

    // Splices `segment` into the base over start .. start + width and commits it.
    void placeSegment (const KorvanePatternPreset& segment, float start, float widthBeats, float scale);

    // Esc or a press outside the box: the placed segment stays, the box goes.
    void cancelPlacement();

    // refreshFromSlot ends a placement the same way (the drawer calls this from it).
    void endPlacementForRefresh() noexcept { placementActive = false; }

    // The drop hint's widest placement, as a fraction of the pattern.
    float maxPlacementWidth (int index, float x) const;

    //==============================================================================
    // The segment menu: 1 "Use as whole pattern (edit it)", 2 "Delete segment" (user segments).
    enum MenuItem { useItem = 1, deleteItem = 2 };
    juce::PopupMenu createSegmentMenu (int index) const;

    // Shows the menu at the mouse, asynchronously, with the strip as its target.
    void showSegmentMenu (int index, juce::Component* strip, juce::LookAndFeel* lookAndFeel);

    // The menu's answer; nothing once this object is gone.
    static void applySegmentMenuChoice (int result, int index, juce::WeakReference<SegmentPlacement> placement);

    SegmentLibrary& library;

private:
    int currentGridDivisions() const;
    SpliceContext currentSpliceContext() const;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SegmentPlacement)
    JUCE_DECLARE_NON_COPYABLE (SegmentPlacement)
};
