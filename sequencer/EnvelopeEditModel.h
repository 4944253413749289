#pragma once

#include "patterns/NeedlePath.h"
#include "patterns/PatternModel.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

// The edit rules of the sequencer's curve canvas, with no view: the selection, undo and redo,
// the clipboard, and every edit of the working pattern's two curves (adding, deleting and moving
// points, shaping handles, point types, easy ease, paste), with the record lane's pending
// conversion of a speed pattern into points. Points come in as values (x as 0 .. 1 of the
// pattern, y in the lane's units); mapping the pointer is the canvas's job.
//
// Every edit ends in notifyEdited, undo and redo in the listener's historyStepped. Message
// thread only.
class EnvelopeEditModel
{
public:
    EnvelopeEditModel() = default;

    // Handle offsets (x as a fraction of the pattern, y in the lane's units).
    struct Handles
    {
        float inX = 0.0f, inY = 0.0f, outX = 0.0f, outY = 0.0f;
    };

    // How the opposite handle answers a dragged one: it keeps its length and takes the same
    // slope, it mirrors the dragged one (within its own room), or it stays.
    enum class OppositeHandle { sameSlope, mirror, stays };

    // What the model tells its view.
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void selectionChanged() {}
        // The record lane's points went back to the speed pattern they were made of: anything
        // that names them by index is stale.
        virtual void recordPointsReplaced() {}
        virtual void patternEdited() {}   // after every edit
        virtual void historyStepped() {}  // after undo or redo
        virtual void editRefused (const juce::String& /*why*/) {}
    };

    //==============================================================================
    KorvanePatternPreset* pattern = nullptr;  // the working pattern; nothing is edited while null
    Listener* listener = nullptr;

    // What the slot's pattern is played over now (sample, tempo, boundary mode); a default
    // material (no sample) when unset.
    std::function<NeedleMaterial()> material;

    std::vector<int> selection[2];  // selected indices, one vector per lane
    int activeLane = 0;             // lane of the last selection

    KorvanePatternPreset editSnapshot;  // the pattern as it was at the press
    bool editSnapshotPushed = false;    // ... and already pushed in this gesture
    std::vector<KorvanePatternPreset> undoStack, redoStack;
    std::vector<CurvePoint> clipboard;
    int clipboardLane = 0;
    // How each copied point showed: its height on the lane (a needle position on the record
    // lane) and which way a rise of it moved there (-1 on a lap Bounce plays backwards).
    std::vector<float> clipboardHeights;
    std::vector<int> clipboardDirections;

    static constexpr int maxUndoSteps = 100;

    static bool isLane (int lane) noexcept { return lane == 0 || lane == 1; }

    //==============================================================================
    // History. Snapshots are whole patterns; gestures push the pattern as it was at the press
    // once, commands push the current pattern first.
    void pushUndo (const KorvanePatternPreset& snapshot);
    void undo();
    void redo();
    void clearHistory();
    void beginGesture();  // a press: the snapshot a gesture's edit will push
    void pushEditSnapshotOnce();

    //==============================================================================
    // Selection.
    void clearSelection();
    void setSelection (int lane, std::vector<int> indices);
    bool isSelected (int lane, int index) const;
    int selectedLane() const;  // the lane selection commands act on, -1 none
    void selectAll();          // every point of the active lane
    // Shift on a point: in or out of its lane's selection (sorted), the other lane's cleared.
    // True when the point is now selected.
    bool togglePointSelection (int lane, int index);
    // The type all selected points of a lane share (a Smooth fader point counts as Linear), or
    // -1 when they differ or none is selected.
    int commonPointType (int lane) const;

    //==============================================================================
    // Point edits.
    Handles defaultHandles (int lane, int index) const;  // handles that keep the point's shape
    void makeBezierPoint (int lane, int index);
    void addPoint (int lane, CurvePoint point);  // a point the pointer made (Smooth, no handles)
    void deletePoint (int lane, int index);      // a double click on it
    bool deleteSelectedPoints();
    void moveSelectedPoints (int lane, const std::vector<CurvePoint>& origin, float dx, float dy);
    bool moveSelection (float dx, float dy);     // the arrow keys: false without a selection
    // The point's handle (0 incoming, 1 outgoing) dragged to (hx, hy) from the point.
    void moveHandle (int lane, int index, int handle, float hx, float hy, OppositeHandle opposite);
    void setSelectedPointType (int lane, CurvePointType type);
    void easyEase();
    void copySelection();
    // At x (already on the grid; the first point lands there). A copied point keeps the height
    // it showed, however close to another it was copied; points that would land outside the
    // pattern, or past the lane's 256, are left out, and the listener hears how many.
    void pasteClipboard (float x);
    void notifyEdited();

    //==============================================================================
    // The needle path, and what the record lane shows of it.
    NeedleMaterial needleMaterial() const;

    // The path the slot plays: the pattern as the bank holds it (a speed pattern a press has
    // turned into points shows the path it still plays until an edit uses the points).
    const NeedlePath& needlePath() const;
    float integratePosition (float x, const std::vector<CurvePoint>& speedCurve) const;
    float needlePositionAt (float x) const;

    // Where the record lane shows a position value of the edited curve, and which way a rise of
    // that value moves on the screen there (-1 on a lap Bounce plays backwards).
    float shownRecordValue (double y) const;
    int recordDirection (double y) const;
    // The same for a point of either lane: 1 but on such a lap.
    float valueDirection (int lane, const CurvePoint& point) const;
    // The value a point is drawn at: on the record lane the needle position there.
    float shownValue (int lane, const CurvePoint& point) const;

    bool isSteppedFaderLane (int lane) const;

    // The record points of a position pattern the needle cannot reach: where the pattern asks
    // for more than the deck's top speed the needle falls behind, and passes such a point more
    // than a hundredth of a loop away. The lanes then also draw the points' own curve.
    std::vector<int> pointsOutOfReach (const KorvanePatternPreset&) const;
    std::vector<int> pointsOutOfReach() const;  // of the working pattern as it plays

    //==============================================================================
    // The pending conversion. A press on the record lane shows a speed pattern's path as
    // points, to select and edit; until an edit of that lane uses them the slot plays the speed
    // pattern. Anything else that commits the pattern first turns unused points back into the
    // speed pattern (nothing is published that no one edited).

    // False, and the pattern untouched, when the speed pattern's needle path does not fit into
    // position points (see needlePathPoints).
    bool convertToPositionPattern();
    // The same before an edit of the record lane; a refusal is reported to the listener.
    bool convertBeforeRecordEdit();
    void settlePendingConversion();  // idempotent

private:
    std::vector<CurvePoint>* laneCurve (int lane) const;
    // One undo step over every selected point of the lane that still exists; nothing when the
    // lane has no curve.
    void editSelectedPoints (int lane, const std::function<void (std::vector<CurvePoint>&, int index)>& edit);
    void stepHistory (std::vector<KorvanePatternPreset>& from, std::vector<KorvanePatternPreset>& to);
    bool isUnusedConversion (const KorvanePatternPreset&) const;
    KorvanePatternPreset withoutUnusedConversion (KorvanePatternPreset) const;
    float pathGap() const;  // how close a needle path's points may lie
    // After an edit of the record lane: the path starts on lap `lapBefore` as before the edit,
    // or its curve is turned over so that every point still shows where it showed.
    void keepStartLap (double lapBefore);
    // Adds the clipboard's points that land within the pattern, moved by `shift`; the number
    // left out because the lane was full.
    size_t pastePoints (int lane, float shift, const std::function<bool (const CurvePoint&)>& landsWithin);
    void selectionChanged();

    bool hasPendingConversion = false;
    KorvanePatternPreset pendingConversionSource;
    std::vector<CurvePoint> pendingConvertedRecord;

    mutable NeedlePathCache pathCache, otherPathCache;

    JUCE_DECLARE_NON_COPYABLE (EnvelopeEditModel)
};
