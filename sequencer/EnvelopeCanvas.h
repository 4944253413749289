#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "patterns/NeedlePath.h"
#include "patterns/PatternModel.h"
#include "sequencer/EnvelopeEditModel.h"
#include "sequencer/EnvelopeGeometry.h"

#include <functional>
#include <optional>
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

// What a press set going, from the press to the release.
struct CanvasGesture
{
    CanvasDragMode dragGesture = CanvasDragMode::None;
    int dragLane = 0, dragIndex = -1, dragHandle = -1;  // handle: 0 incoming, 1 outgoing
    int clickedIndex = -1;     // a selected point pressed without Shift: alone if the press ends still
    bool dragMoved = false;    // past the drag threshold
    float dragStartWidth = 0.0f, dragStartScale = 1.0f;  // the placement box at the press
    juce::Point<float> dragStartPos;
    std::vector<CurvePoint> dragOrigin;  // the dragged lane's curve at the press
    std::vector<int> boxBaseSelection;   // what a Shift box selection adds to
    juce::Rectangle<float> boxRect;
    juce::String dragLabel;              // the value bubble while points are dragged
    juce::Point<float> dragLabelPos;
};

// The segment index a drag description names ("seg:" followed by the index), or -1 when the
// description is not a segment drag. "seg:" without digits names segment 0.
int segmentIndexOf (const juce::var& description);

// The curve editor of the sequencer drawer: the record lane (always drawn as needle positions
// over the whole sample, the loop region as a band), the crossfader lane below it and the
// sample strip on the left. The edit rules are its `model`'s, the layout its `geometry`'s; the
// canvas turns the mouse and the keys into the model's edits and draws. It edits the drawer's
// working pattern in place and tells the drawer through its callbacks; it never touches the
// pattern bank itself.
class EnvelopeCanvas : public juce::Component,
                       public juce::DragAndDropTarget,
                       private EnvelopeEditModel::Listener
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
    // The edit rules and the working pattern (`model.pattern`, set by the drawer).
    EnvelopeEditModel model;

    // The layout as the canvas's size, the loop parameters, the grid and the pattern give it now.
    EnvelopeGeometry geometry() const;

    // What the processor's parameters and sample say (defaults without a processor).
    float loopStartValue() const;
    float loopEndValue() const;
    double loopSeconds() const;
    double beatsPerMinute() const;
    NeedleMaterial needleMaterial() const;  // what the slot's pattern is played over now

    // What lies under the pointer: a point (handle -1) or one of its handles (0 incoming,
    // 1 outgoing); lane and index are -1 for nothing.
    struct Hit
    {
        int lane = -1, index = -1, handle = -1;
        bool operator== (const Hit& o) const noexcept { return lane == o.lane && index == o.index && handle == o.handle; }
        bool operator!= (const Hit& o) const noexcept { return ! operator== (o); }
    };

    juce::Point<float> pointToScreen (int lane, const CurvePoint& point) const;

    // A handle the canvas shows: `which` 0 incoming, 1 outgoing, with its point and its own
    // place on the screen.
    struct ShownHandle
    {
        int index = -1, which = 0;
        juce::Point<float> point, handle;
    };
    // The handles of the first 8 selected points of a lane (none on a stepped fader lane), in
    // selection order, incoming before outgoing; the first point has no incoming handle, the
    // last no outgoing one. Drawing and hit testing both go by this list.
    std::vector<ShownHandle> shownHandles (int lane) const;

    Hit hitTestPoint (juce::Point<float> pointer) const;
    void addPoint (int lane, juce::Point<float> screen, bool free);

    // The point menu of a right click on `lane`, and its answer.
    juce::PopupMenu buildPointMenu (int lane) const;
    void applyPointMenuChoice (int result, int lane);

    // Segment placement (the drawer drives it).
    void beginPlacement (float widthBeats, float scale);
    void endPlacement();
    // An open placement box is closed as by Esc (the placed segment stays); nothing otherwise.
    void endPlacementForEdit();

    const CanvasGesture& gesture() const noexcept { return drag; }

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
    int hoverLane = -1, hoverIndex = -1, hoverHandle = -1;

protected:
    // Opens the point menu for the lane of a right click. Tests replace it: a real menu needs a
    // desktop window.
    virtual void showPointMenu (juce::PopupMenu menu, int lane);

private:
    // The model's news.
    void selectionChanged() override;
    void recordPointsReplaced() override;
    void patternEdited() override;
    void historyStepped() override;
    void editRefused (const juce::String& why) override;

    //==============================================================================
    // A press, as the press table reads it.
    struct Press
    {
        juce::Point<float> pos;
        juce::ModifierKeys mods;
        bool doubleClick = false;
        int lane = -1;          // the lane pressed in (within 5 px), -1 none
        Hit hit;
        bool selected = false;  // the point hit is selected

        bool right() const noexcept     { return mods.isRightButtonDown(); }
        bool single() const noexcept    { return ! right() && ! doubleClick; }
        bool twice() const noexcept     { return ! right() && doubleClick; }
        bool onPoint() const noexcept   { return hit.index >= 0 && hit.handle < 0; }
        bool onHandle() const noexcept  { return hit.handle >= 0; }
        bool onNothing() const noexcept { return hit.index < 0; }
    };

    struct PressRow
    {
        bool (*matches) (const Press&);
        void (EnvelopeCanvas::*act) (const Press&);
    };
    static const PressRow pressTable[];

    // The rows' actions.
    void openPointMenu (const Press&);
    void ignorePress (const Press&);
    void startHandleDrag (const Press&);
    void addPointAtPress (const Press&);
    void startBoxSelection (const Press&);
    void togglePointAndDrag (const Press&);
    void pressSelectedPoint (const Press&);
    void pressUnselectedPoint (const Press&);
    void deletePressedPoint (const Press&);
    void beginPointDrag (const Press&);

    std::optional<int> pressLaneAt (juce::Point<float> pos);
    CanvasDragMode placementHandleAt (juce::Point<float> pos) const;
    void pressPlacementBox (juce::Point<float> pos);

    void dragPlacementWidth (juce::Point<float> pos);
    void dragPlacementScale (juce::Point<float> pos);
    void dragBox (juce::Point<float> pos);
    void dragPoints (const juce::MouseEvent&);
    void dragHandleTo (const juce::MouseEvent&);

    bool commandKey (int code, bool shift);
    bool plainKey (int code, bool shift);

    //==============================================================================
    // paint, section by section.
    void paintSampleStrip (juce::Graphics&, const EnvelopeGeometry&) const;
    void paintSampleCaption (juce::Graphics&, const EnvelopeGeometry&) const;
    void paintBeatRuler (juce::Graphics&, const EnvelopeGeometry&) const;
    void paintLoopShading (juce::Graphics&, const EnvelopeGeometry&) const;
    void paintNeedleCurve (juce::Graphics&, const EnvelopeGeometry&) const;
    void paintOwnCurve (juce::Graphics&, const EnvelopeGeometry&, const std::vector<float>& played) const;
    void paintLanePoints (juce::Graphics&, int lane) const;
    void paintFaderLane (juce::Graphics&, const EnvelopeGeometry&) const;
    void paintFaderCaption (juce::Graphics&, const EnvelopeGeometry&) const;
    void paintDropHint (juce::Graphics&, const EnvelopeGeometry&) const;
    void paintPlacement (juce::Graphics&) const;
    void paintSelectionBox (juce::Graphics&) const;
    void paintPlayhead (juce::Graphics&, const EnvelopeGeometry&) const;
    void paintValueBubble (juce::Graphics&) const;

    const NeedlePath& placementPath() const;

    CanvasGesture drag;
    mutable NeedlePathCache placementPathCache;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnvelopeCanvas)
};
