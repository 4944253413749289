#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "patterns/NeedlePath.h"
#include "patterns/PatternModel.h"

#include <functional>
#include <vector>

class KorvaneAudioProcessor;

// The gesture in progress on the canvas.
enum class CanvasDragMode
{
    None = 0,
    MovePoints = 1,
    MoveHandle = 2,
    BoxSelect = 3,
    PlacementWidth = 4,        // right handle of the placement box
    PlacementScaleTop = 5,
    PlacementScaleBottom = 6
};

// The segment index a drag description names ("seg:" followed by the index), or -1 when the
// description is not a segment drag. "seg:" without digits names segment 0.
int segmentIndexOf (const juce::var& description);

// The curve editor of the sequencer drawer: the record lane (always drawn as needle positions
// over the whole sample, the loop region as a band), the crossfader lane below it and the
// sample strip on the left. It edits the drawer's working pattern in place and tells the drawer
// through its callbacks; it never touches the pattern bank itself.
class EnvelopeCanvas : public juce::Component,
                       public juce::DragAndDropTarget
{
public:
    EnvelopeCanvas();
    ~EnvelopeCanvas() override;

    //==============================================================================
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;

    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragMove (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;

    //==============================================================================
    // What lies under the pointer: a point (handle -1) or one of its handles (0 incoming,
    // 1 outgoing); lane and index are -1 for nothing.
    struct Hit
    {
        int lane = -1, index = -1, handle = -1;
        bool operator== (const Hit& o) const noexcept { return lane == o.lane && index == o.index && handle == o.handle; }
        bool operator!= (const Hit& o) const noexcept { return ! operator== (o); }
    };

    // Handle offsets (x as a fraction of the pattern, y in the lane's units).
    struct Handles
    {
        float inX = 0.0f, inY = 0.0f, outX = 0.0f, outY = 0.0f;
    };

    //==============================================================================
    // Geometry and mapping: const queries on the current size, the parameters and the pattern.
    float uiScale() const;
    juce::Rectangle<float> motionLaneBounds() const;
    juce::Rectangle<float> faderLaneBounds() const;
    juce::Rectangle<float> faderPlotBounds() const;
    juce::Rectangle<float> sampleStripBounds() const;
    juce::Rectangle<float> laneBounds (int lane) const;
    float valueScale (int lane) const;
    float loopStartValue() const;
    float loopEndValue() const;
    double loopSeconds() const;
    double beatsPerMinute() const;
    float gridSteps() const;  // grid steps across the pattern (PatternGrid)
    float snapX (float x) const;
    float snapXUnclamped (float x) const;
    float integratePosition (float x, const std::vector<CurvePoint>& speedCurve) const;
    float needlePositionAt (float x) const;
    // False, and the pattern untouched, when the speed pattern's needle path does not fit into
    // position points (see needlePathPoints).
    bool convertToPositionPattern();
    float positionToY (float position, juce::Rectangle<float> lane) const;
    juce::Point<float> pointToScreen (int lane, const CurvePoint& point) const;
    CurvePoint screenToPoint (int lane, juce::Point<float> screen, bool free) const;

    // What the slot's pattern is played over now (sample, tempo, boundary mode).
    NeedleMaterial needleMaterial() const;

    // The path the slot plays: the pattern as the bank holds it (a speed pattern a press has
    // turned into points shows the path it still plays until an edit uses the points).
    const NeedlePath& needlePath() const;

    // Where the record lane shows a position value of the edited curve, and which way a rise of
    // that value moves on the screen there (-1 on a lap Bounce plays backwards).
    float shownRecordValue (double y) const;
    int recordDirection (double y) const;
    // The same for a point of either lane: 1 but on such a lap.
    float valueDirection (int lane, const CurvePoint& point) const;

    //==============================================================================
    // Editing.
    void pushUndo (const KorvanePatternPreset& snapshot);
    void undo();
    void redo();
    void clearHistory();
    void clearSelection();
    void setSelection (int lane, std::vector<int> indices);
    bool isSelected (int lane, int index) const;
    int selectedLane() const;
    Hit hitTestPoint (juce::Point<float> pointer) const;
    Handles defaultHandles (int lane, int index) const;
    void makeBezierPoint (int lane, int index);
    void addPoint (int lane, juce::Point<float> screen, bool free);
    bool deleteSelectedPoints();
    void moveSelectedPoints (int lane, const std::vector<CurvePoint>& origin, float dx, float dy);
    void setSelectedPointType (int lane, CurvePointType type);
    void easyEase();
    void notifyEdited();

    // A press on the record lane shows a speed pattern's path as points, to select and edit;
    // until an edit of that lane uses them the slot plays the speed pattern. Anything else that
    // commits the pattern first turns unused points back into the speed pattern (nothing is
    // published that no one edited). Idempotent.
    void settlePendingConversion();
    void applyPointMenuChoice (int result, int lane);
    juce::PopupMenu buildPointMenu (int lane) const;

    // Segment placement (the drawer drives it).
    void beginPlacement (float widthBeats, float scale);
    void endPlacement();
    // An open placement box is closed as by Esc (the placed segment stays); nothing otherwise.
    void endPlacementForEdit();

    //==============================================================================
    // Painting pieces.
    void drawCanvasPanel (juce::Graphics&, juce::Rectangle<float> r, float corner) const;
    void drawGrid (juce::Graphics&, juce::Rectangle<float> lane) const;
    void drawPoint (juce::Graphics&, int lane, int index) const;
    void drawHandles (juce::Graphics&, int lane) const;
    void drawValueBubble (juce::Graphics&, const juce::String& text, juce::Point<float> anchor) const;
    float patternPositionAt (const KorvanePatternPreset& preset, float x) const;
    void drawPlacementTrace (juce::Graphics&) const;
    juce::Rectangle<float> placementBounds() const;
    void drawPlacementBox (juce::Graphics&) const;

    //==============================================================================
    std::function<void()> onEdited;
    std::function<void()> onHistoryChanged;
    std::function<void (int segment, float x)> onSegmentDropped;
    std::function<void (float widthBeats, float scale)> onPlacementResized;
    std::function<void()> onPlacementCancelled;
    std::function<float (int segment, float x)> maxPlacementWidth;
    std::function<void (const juce::String&)> onStatus;  // a refusal, for the drawer's status line

    KorvaneAudioProcessor* processor = nullptr;
    KorvanePatternPreset* pattern = nullptr;
    float playhead = -1.0f;

    bool placementVisible = false;
    KorvanePatternPreset placementPattern;
    float placementStart = 0.0f, placementEnd = 0.0f;
    bool placementEditing = false;
    float placementWidthBeats = 0.0f;
    float placementScale = 1.0f;

    int gridDivisions = 4;
    int dropHoverSegment = -1;
    float dropHoverX = 0.0f;
    float pasteX = 0.0f;

    std::vector<int> selection[2];
    int activeLane = 0;
    int hoverLane = -1, hoverIndex = -1, hoverHandle = -1;

    CanvasDragMode dragGesture = CanvasDragMode::None;
    int dragLane = 0, dragIndex = -1, dragHandle = -1;
    int clickedIndex = -1;
    bool dragMoved = false;
    bool editSnapshotPushed = false;
    float dragStartWidth = 0.0f, dragStartScale = 1.0f;
    juce::Point<float> dragStartPos;
    std::vector<CurvePoint> dragOrigin;
    std::vector<int> boxBaseSelection;
    juce::Rectangle<float> boxRect;
    juce::String dragLabel;
    juce::Point<float> dragLabelPos;
    KorvanePatternPreset editSnapshot;
    std::vector<KorvanePatternPreset> undoStack, redoStack;
    std::vector<CurvePoint> clipboard;
    int clipboardLane = 0;

    static constexpr int maxUndoSteps = 100;

protected:
    // Opens the point menu for the lane of a right click. Tests replace it: a real menu needs a
    // desktop window.
    virtual void showPointMenu (juce::PopupMenu menu, int lane);

private:
    static bool isLane (int lane) noexcept { return lane == 0 || lane == 1; }
    std::vector<CurvePoint>* laneCurve (int lane) const;
    bool isSteppedFaderLane (int lane) const;
    void pasteClipboard();
    void copySelection();
    bool moveSelectionByKey (float dx, float dy);
    void dragPoints (const juce::MouseEvent&);
    void dragHandleTo (const juce::MouseEvent&);
    void pushEditSnapshotOnce();
    bool convertBeforeRecordEdit();
    float gridStep() const;
    bool isUnusedConversion (const KorvanePatternPreset&) const;
    KorvanePatternPreset withoutUnusedConversion (KorvanePatternPreset) const;
    const NeedlePath& placementPath() const;

    // A press on the record lane turns a speed pattern into a position pattern before any
    // edit. Until an edit changes those points, the speed pattern is kept here: the bank holds
    // it, the lanes draw its path, and undo steps lead back to it.
    bool hasPendingConversion = false;
    KorvanePatternPreset pendingConversionSource;
    std::vector<CurvePoint> pendingConvertedRecord;

    mutable NeedlePathCache pathCache, placementPathCache;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnvelopeCanvas)
};
