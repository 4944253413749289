// The canvas's edit rules, driven headless: no component, no processor, a material of the test's
// own. Points go in as values; the canvas's mapping of the pointer is tested elsewhere.

#include "CanvasTestKit.h"

#include "sequencer/EnvelopeEditModel.h"

namespace
{

using Opposite = EnvelopeEditModel::OppositeHandle;

// What the model told its view.
struct News : EnvelopeEditModel::Listener
{
    // One counter per listener callback, so a test can reset the struct and count what a single
    // call reported.
    int selections = 0, replaced = 0, edits = 0, steps = 0;
    // Every editRefused message in arrival order, so a test can compare the exact wording.
    juce::StringArray refusals;

    void selectionChanged() override { ++selections; }
    void recordPointsReplaced() override { ++replaced; }
    void patternEdited() override { ++edits; }
    void historyStepped() override { ++steps; }
    void editRefused (const juce::String& why) override { refusals.add (why); }
};

// Builds a fresh position pattern: recordPosition set, the given length, record and fader curves,
// everything else default.
KorvanePatternPreset positionPattern (std::vector<CurvePoint> recordCurve, std::vector<CurvePoint> faderCurve = {}, float beats = 2.0f)
{
    KorvanePatternPreset p;
    p.recordPosition = true;
    p.lengthBeats = beats;
    p.record = std::move (recordCurve);
    p.fader = std::move (faderCurve);
    return p;
}

// A one-second loop at 120 BPM: a two-beat pass travels one loop at speed 1.
NeedleMaterial oneSecondLoop()
{
    NeedleMaterial m;
    m.loopSeconds = 1.0;
    m.bpm = 120.0;
    return m;
}

struct EditModelFixture : ::testing::Test
{
    KorvanePatternPreset pattern;
    NeedleMaterial material;  // no sample
    News news;
    // The model edits the fixture's pattern and reports to news through the pointers set below.
    EnvelopeEditModel model;

    EditModelFixture()
    {
        model.pattern = &pattern;
        model.listener = &news;
        // The lambda returns material by value on each call, so a test that changes material after
        // construction is seen at the model's next call.
        model.material = [this] { return material; };
    }

    // The x values of a lane in stored order; the int lane is cast to CurveLane, so record and
    // fader must match its values.
    std::vector<float> xs (int lane) const
    {
        std::vector<float> v;
        for (const auto& p : pattern.curve ((CurveLane) lane))
            v.push_back (p.x);
        return v;
    }

    std::vector<float> ys (int lane) const
    {
        std::vector<float> v;
        for (const auto& p : pattern.curve ((CurveLane) lane))
            v.push_back (p.y);
        return v;
    }
};

// The size check is fatal only inside this helper: on a mismatch the element checks are skipped
// and the calling test continues.
void expectNear (const std::vector<float>& actual, const std::vector<float>& expected, float tolerance, const std::string& what)
{
    ASSERT_EQ (actual.size(), expected.size()) << what;
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR (actual[i], expected[i], tolerance) << what << " [" << i << "]";
}
}

//==============================================================================
// History

// One function steps both ways: the newest entry of one stack becomes the pattern, the pattern
// goes onto the other stack, the selection empties and the view hears of it once.
TEST_F (EditModelFixture, UndoAndRedoAreMirrorImages)
{
    // Presets differing only by name, so each stack entry can be told apart by its name.
    auto named = [] (const char* name) { KorvanePatternPreset p; p.name = name; return p; };

    struct Case { const char* name; bool redo; };
    // The same checks run for both directions, with the source and target stacks swapped.
    for (const Case c : { Case { "undo", false }, Case { "redo", true } })
    {
        SCOPED_TRACE (c.name);
        auto& from = c.redo ? model.redoStack : model.undoStack;
        auto& to = c.redo ? model.undoStack : model.redoStack;
        pattern = named ("now");
        // The newest entry is at the back: after the step "newest" is the pattern, "older" stays,
        // and "now" is appended after "other".
        from = { named ("older"), named ("newest") };
        to = { named ("other") };
        model.setSelection (record, { 0 });
        // Reset after setSelection so steps counts only the step under test.
        news = {};

        c.redo ? model.redo() : model.undo();
        EXPECT_EQ (pattern.name, "newest");
        ASSERT_EQ (from.size(), 1u);
        EXPECT_EQ (from[0].name, "older");
        ASSERT_EQ (to.size(), 2u);
        EXPECT_EQ (to[1].name, "now");
        EXPECT_TRUE (model.selection[record].empty());
        EXPECT_EQ (news.steps, 1);

        // An empty stack, or no pattern: nothing at all.
        from.clear();
        // With the source stack emptied the pattern, the target stack and the step count all stay
        // as they were.
        c.redo ? model.redo() : model.undo();
        EXPECT_EQ (pattern.name, "newest");
        EXPECT_EQ (to.size(), 2u);
        EXPECT_EQ (news.steps, 1);
    }
}

TEST_F (EditModelFixture, NewStepsKeepAHundredAndEmptyRedoWhileRedoIgnoresTheLimit)
{
    // 101 pushes with startPos 0.000 to 0.100: the cap of 100 drops the first, so the front is the
    // one at 0.001.
    for (int i = 0; i < 101; ++i)
    {
        pattern.startPos = (float) i / 1000.0f;
        model.pushUndo (pattern);
    }
    ASSERT_EQ (model.undoStack.size(), 100u);
    EXPECT_FLOAT_EQ (model.undoStack.front().startPos, 0.001f) << "the oldest went";

    // Redo pushes the current pattern onto the undo stack as well, taking it to 101 entries: the
    // cap holds only for pushUndo.
    model.redoStack = { pattern };
    model.redo();
    EXPECT_EQ (model.undoStack.size(), 101u) << "redo puts the pattern back whatever the count";

    model.redoStack = { pattern };
    // A fresh push empties the redo stack, so a redo can never follow a new edit.
    model.pushUndo (pattern);
    EXPECT_TRUE (model.redoStack.empty());
}

// A gesture pushes the pattern as it was at its press, once however often it edits.
TEST_F (EditModelFixture, AGesturePushesItsPressSnapshotOnce)
{
    pattern = positionPattern ({ pt (0.0f, 0.2f), pt (1.0f, 0.8f) });
    const auto atPress = pattern;
    model.beginGesture();
    model.setSelection (record, { 1 });
    for (int i = 0; i < 3; ++i)
    {
        model.pushEditSnapshotOnce();
        // Each move starts from the press-time curve with a growing offset (-0.1, -0.2, -0.3), so
        // moves are measured from the press, not added up.
        model.moveSelectedPoints (record, atPress.record, 0.0f, -0.1f * (float) (i + 1));
    }
    // Three pushEditSnapshotOnce calls left one entry, and it equals the pattern as it was before
    // the first move.
    ASSERT_EQ (model.undoStack.size(), 1u);
    EXPECT_EQ (model.undoStack[0], atPress);

    // beginGesture re-arms the once-per-gesture push, so the next snapshot is stored.
    model.beginGesture();
    model.pushEditSnapshotOnce();
    EXPECT_EQ (model.undoStack.size(), 2u) << "the next press is a gesture of its own";
}

//==============================================================================
// Selection

TEST_F (EditModelFixture, SelectedLaneIsTheActiveOneThenRecordThenFader)
{
    struct Case { int active; std::vector<int> recordSelection, faderSelection; int expected; };
    // The active lane wins if it has a selection, then record, then fader, and -1 if neither has
    // one. For example, fader active with only a record selection gives record; the unknown lane 7
    // falls back to record.
    const Case cases[] = {
        { record, { 1 }, {}, record },
        { fader, { 1 }, {}, record },
        { fader, { 1 }, { 2 }, fader },
        { record, {}, { 2 }, fader },
        { record, { 1 }, { 2 }, record },
        { 7, { 1 }, { 2 }, record },
        { fader, {}, {}, -1 },
    };
    for (const auto& c : cases)
    {
        model.activeLane = c.active;
        model.selection[record] = c.recordSelection;
        model.selection[fader] = c.faderSelection;
        EXPECT_EQ (model.selectedLane(), c.expected) << "active " << c.active << ", record " << c.recordSelection.size()
                                                     << ", fader " << c.faderSelection.size();
    }
}

TEST_F (EditModelFixture, ShiftTogglesAPointInItsLaneAndClearsTheOther)
{
    struct Step { int lane, index; bool nowSelected; std::vector<int> recordAfter, faderAfter; };
    // Traced from a fader selection of { 4 }: selecting record 3 clears the fader; record 1 joins
    // and the list stays sorted as { 1, 3 }; record 3 again is removed; fader 0 clears the record
    // lane; record 2 clears the fader again.
    const Step steps[] = {
        { record, 3, true, { 3 }, {} },
        { record, 1, true, { 1, 3 }, {} },
        { record, 3, false, { 1 }, {} },
        { fader, 0, true, {}, { 0 } },
        { record, 2, true, { 2 }, {} },
    };
    model.setSelection (fader, { 4 });
    for (const auto& s : steps)
    {
        EXPECT_EQ (model.togglePointSelection (s.lane, s.index), s.nowSelected) << "lane " << s.lane << " index " << s.index;
        EXPECT_EQ (model.selection[record], s.recordAfter) << "lane " << s.lane << " index " << s.index;
        EXPECT_EQ (model.selection[fader], s.faderAfter) << "lane " << s.lane << " index " << s.index;
        // Every toggle also makes its lane the active one.
        EXPECT_EQ (model.activeLane, s.lane);
    }
}

TEST_F (EditModelFixture, SelectAllTakesEveryPointOfTheActiveLane)
{
    // Two record points and three fader points; with the fader active, select-all picks 0, 1, 2
    // and leaves record empty.
    pattern = positionPattern ({ pt (0.0f, 0.2f), pt (1.0f, 0.3f) }, { pt (0.0f, 1.0f), pt (0.5f, 0.0f), pt (1.0f, 1.0f) });
    model.activeLane = fader;
    model.selectAll();
    EXPECT_EQ (model.selection[fader], (std::vector<int> { 0, 1, 2 }));
    EXPECT_TRUE (model.selection[record].empty());
}

// The point menu ticks the type all selected points share; a Smooth fader point draws as a line.
TEST_F (EditModelFixture, CommonTypeOfTheSelection)
{
    using T = CurvePointType;
    struct Case { int lane; std::vector<T> types; std::vector<int> chosen; int expected; };
    // -1 stands for mixed types or an empty selection. On the fader lane a Smooth point counts as
    // Linear, so Smooth with Linear agrees there but not on record. Index 9 is out of range and
    // ignored, so { 9, 1 } yields point 1's Bezier.
    const Case cases[] = {
        { record, { T::Smooth, T::Smooth }, { 0, 1 }, (int) T::Smooth },
        { record, { T::Smooth, T::Linear }, { 0, 1 }, -1 },
        { record, { T::Smooth, T::Linear }, { 1 }, (int) T::Linear },
        { fader, { T::Smooth, T::Linear }, { 0, 1 }, (int) T::Linear },
        { fader, { T::Hold, T::Bezier }, { 0 }, (int) T::Hold },
        { fader, { T::Hold, T::Bezier }, {}, -1 },
        { fader, { T::Hold, T::Bezier }, { 9, 1 }, (int) T::Bezier },
    };
    for (const auto& c : cases)
    {
        std::vector<CurvePoint> curve;
        for (size_t i = 0; i < c.types.size(); ++i)
            curve.push_back (pt ((float) i / 2.0f, 0.5f, c.types[i]));
        pattern = positionPattern (curve, curve);
        model.setSelection (c.lane, c.chosen);
        EXPECT_EQ (model.commonPointType (c.lane), c.expected) << "lane " << c.lane << " " << describe (curve);
    }
}

//==============================================================================
// Adding and deleting

TEST_F (EditModelFixture, AnAddedPointKeepsTheLaneSortedAndIsSelectedAlone)
{
    struct Case { int lane; std::vector<CurvePoint> curve; CurvePoint point; int expectedIndex; };
    // Insertion keeps x order: 0.5 between 0 and 1 takes index 1, an empty lane gives index 0, and
    // a point at an equal x goes after the one already there.
    const Case cases[] = {
        { fader, { pt (0.0f, 1.0f), pt (1.0f, 0.0f) }, pt (0.5f, 0.3f), 1 },
        { fader, {}, pt (0.5f, 0.3f), 0 },
        { fader, { pt (0.5f, 1.0f) }, pt (0.5f, 0.0f), 1 },  // equal x: after the one there
        { record, { pt (0.0f, 0.2f), pt (1.0f, 0.8f) }, pt (0.25f, 0.6f), 1 },
    };
    for (const auto& c : cases)
    {
        pattern = c.lane == record ? positionPattern (c.curve) : positionPattern ({}, c.curve);
        // History is cleared and a gesture begun, so the add's snapshot is the only undo entry.
        model.clearHistory();
        model.beginGesture();
        news = {};
        model.addPoint (c.lane, c.point);

        const auto& curve = pattern.curve ((CurveLane) c.lane);
        ASSERT_EQ (curve.size(), c.curve.size() + 1) << describe (curve);
        EXPECT_TRUE (std::is_sorted (curve.begin(), curve.end(), [] (auto& a, auto& b) { return a.x < b.x; })) << describe (curve);
        EXPECT_EQ (model.selection[c.lane], std::vector<int> { c.expectedIndex }) << describe (curve);
        // The inserted point keeps the requested height in every case, including the record case
        // where no sample material is set.
        EXPECT_EQ (curve[(size_t) c.expectedIndex].y, c.point.y);
        EXPECT_EQ (model.undoStack.size(), 1u);
        EXPECT_EQ (news.edits, 1);
    }
}

// The record lane shows a needle path folded into the loop; a point goes onto the lap the path
// is on there, and onto a point already at that moment (closer than a few of the deck's chunks).
TEST_F (EditModelFixture, ARecordPointJoinsThePathsLapAndItsMoment)
{
    material = oneSecondLoop();
    // The narrowest step a two-beat pass can resolve, used as the closeness threshold for points
    // at the same moment.
    const float gap = material.narrowestPathStep (2.0);
    ASSERT_GT (gap, 0.0f);

    struct Case { const char* name; CurvePoint point; size_t expectedSize; float expectedY; };
    const Case cases[] = {
        { "past the loop's end", pt (0.75f, 0.2f), 3, 1.2f },
        { "inside the loop", pt (0.25f, 0.8f), 3, 0.8f },
        { "on the moment of a point", pt (1.0f - 0.5f * gap, 0.4f), 2, 1.4f },
    };
    for (const auto& c : cases)
    {
        pattern = positionPattern ({ pt (0.0f, 0.5f, CurvePointType::Linear), pt (1.0f, 1.5f, CurvePointType::Linear) });
        model.beginGesture();
        model.addPoint (record, c.point);
        ASSERT_EQ (pattern.record.size(), c.expectedSize) << c.name << ": " << describe (pattern.record);
        // Whether added or merged, the model selects the point it changed, so its index is read
        // from the selection.
        const int chosen = model.selection[record].at (0);
        EXPECT_NEAR (pattern.record[(size_t) chosen].y, c.expectedY, 1e-4f) << c.name << ": " << describe (pattern.record);
    }
}

TEST_F (EditModelFixture, AFullLaneRefusesAPointAndPushesNothing)
{
    // Exactly maxCurvePoints fader points spread from x 0, so one more add must be refused.
    std::vector<CurvePoint> full;
    for (size_t i = 0; i < maxCurvePoints; ++i)
        full.push_back (pt ((float) i / (float) maxCurvePoints, 0.5f));
    pattern = positionPattern ({}, full);
    model.beginGesture();
    model.addPoint (fader, pt (0.999f, 0.1f));
    EXPECT_EQ (pattern.fader.size(), maxCurvePoints);
    EXPECT_TRUE (model.undoStack.empty());
    // A refused add neither pushes a snapshot nor reports an edit.
    EXPECT_EQ (news.edits, 0);
}

TEST_F (EditModelFixture, DeletingTakesEachSelectedPointOnce)
{
    struct Case { std::vector<int> chosen; bool used; std::vector<float> remainingXs; };
    // From points at 0, 0.5, 0.75, 1: { 2, 0, 2 } removes 0.75 and 0 once each; in { 9, 1 } index
    // 9 is out of range and only 0.5 goes; an empty selection returns false and pushes nothing.
    const Case cases[] = {
        { { 2, 0, 2 }, true, { 0.5f, 1.0f } },
        { { 9, 1 }, true, { 0.0f, 0.75f, 1.0f } },
        { {}, false, { 0.0f, 0.5f, 0.75f, 1.0f } },
    };
    for (const auto& c : cases)
    {
        pattern = positionPattern ({ pt (0.0f, 0.1f), pt (0.5f, 0.2f), pt (0.75f, 0.3f), pt (1.0f, 0.4f) });
        model.clearHistory();
        model.setSelection (record, c.chosen);
        EXPECT_EQ (model.deleteSelectedPoints(), c.used) << c.chosen.size() << " chosen";
        expectNear (xs (record), c.remainingXs, 0.0f, "after delete");
        EXPECT_EQ (model.undoStack.size(), c.used ? 1u : 0u);
        // The selection is emptied whether or not anything was deleted.
        EXPECT_TRUE (model.selection[record].empty());
    }

    // A double click deletes the point it hit, once per gesture in the history.
    pattern = positionPattern ({ pt (0.0f, 0.1f), pt (0.5f, 0.2f) });
    model.clearHistory();
    model.beginGesture();
    model.deletePoint (record, 0);
    // Index 7 is out of range and does nothing; both calls share the gesture's single snapshot.
    model.deletePoint (record, 7);
    expectNear (xs (record), { 0.5f }, 0.0f, "after a double click");
    EXPECT_EQ (model.undoStack.size(), 1u);
}

// The path starts on the lap its curve starts on. A deletion that takes the first points away
// must not turn the others over: each keeps the height it showed, and plays there.
TEST_F (EditModelFixture, DeletingTheFirstPointsLeavesTheOthersWhereTheyShowed)
{
    struct Case { const char* name; LoopEdge edge; std::vector<CurvePoint> curve; std::vector<int> deleted; bool byDoubleClick; };
    const Case cases[] = {
        { "BOUNCE, the first of three: the rest start a lap on", LoopEdge::bounce,
          { pt (0.1f, 0.5f), pt (0.5f, 1.5f), pt (1.0f, 1.8f) }, { 0 }, false },
        { "BOUNCE, the same by a double click", LoopEdge::bounce,
          { pt (0.1f, 0.5f), pt (0.5f, 1.5f), pt (1.0f, 1.8f) }, { 0 }, true },
        { "BOUNCE, the first two: the rest start a lap on", LoopEdge::bounce,
          { pt (0.0f, 0.3f), pt (0.3f, 0.9f), pt (0.6f, 1.4f), pt (1.0f, 2.6f) }, { 0, 1 }, false },
        { "BOUNCE, from a lap below the loop", LoopEdge::bounce,
          { pt (0.0f, -0.3f), pt (0.5f, 0.2f), pt (1.0f, 0.6f) }, { 0 }, false },
        { "BOUNCE, two laps on: nothing to turn", LoopEdge::bounce,
          { pt (0.0f, 0.3f), pt (0.5f, 2.2f), pt (1.0f, 2.6f) }, { 0 }, false },
        { "LOOP, the first of three", LoopEdge::wrap,
          { pt (0.1f, 0.5f), pt (0.5f, 1.5f), pt (1.0f, 1.8f) }, { 0 }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        material = oneSecondLoop();
        material.edge = c.edge;
        pattern = positionPattern (c.curve);
        model.clearHistory();
        // An edit first sets startPos from the curve's start, so the shown values below are
        // measured on a settled pattern.
        model.notifyEdited();

        std::vector<float> shownBefore;
        // Only the points that stay are recorded, in order, so index i lines up with the curve
        // after the deletion.
        for (size_t i = 0; i < pattern.record.size(); ++i)
            if (std::find (c.deleted.begin(), c.deleted.end(), (int) i) == c.deleted.end())
                shownBefore.push_back (model.shownValue (record, pattern.record[i]));

        if (c.byDoubleClick)
        {
            model.beginGesture();
            model.deletePoint (record, c.deleted.front());
        }
        else
        {
            model.setSelection (record, c.deleted);
            ASSERT_TRUE (model.deleteSelectedPoints());
        }

        ASSERT_EQ (pattern.record.size(), shownBefore.size());
        for (size_t i = 0; i < pattern.record.size(); ++i)
        {
            const auto& p = pattern.record[i];
            EXPECT_NEAR (model.shownValue (record, p), shownBefore[i], 1e-5f) << "point " << i << " at y " << p.y;
            // What the lane shows must also be where the needle plays at that x.
            EXPECT_NEAR (model.needlePositionAt (p.x), shownBefore[i], 1e-5f) << "point " << i << ": where it plays";
        }
        // The start position follows the first remaining point's shown value.
        EXPECT_NEAR (pattern.startPos, shownBefore.front(), 1e-5f);

        model.undo();
        // The whole deletion is a single undo step that restores the original curve exactly.
        EXPECT_EQ (pattern.record, c.curve) << "one undo step";
    }
}

// A first point moved onto an end of its lap keeps the path on that lap: the points after it,
// on the lap beyond that end, show where they did.
TEST_F (EditModelFixture, AFirstPointMovedOntoItsLapsEndTurnsNothingOver)
{
    struct Case { const char* name; std::vector<CurvePoint> curve; float dy; std::vector<float> shown; };
    const Case cases[] = {
        // The path rises from the loop onto lap 1, which Bounce shows mirrored.
        { "up to the top, the path going on over it", { pt (0.0f, 0.7f), pt (0.5f, 1.4f), pt (1.0f, 1.8f) },
          0.5f, { 1.0f, 0.6f, 0.2f } },
        // From lap 1 onto lap 2: the path's own lap shows as the loop, the next mirrored.
        { "down to the bottom, the path going on the other way", { pt (0.0f, 1.3f), pt (0.5f, 2.4f), pt (1.0f, 2.8f) },
          -0.5f, { 0.0f, 0.6f, 0.2f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        material = oneSecondLoop();
        material.edge = LoopEdge::bounce;
        pattern = positionPattern (c.curve);
        model.notifyEdited();

        model.setSelection (record, { 0 });
        // dy of 0.5 reaches past the lane's edge, so the move is limited to what the lane allows.
        ASSERT_TRUE (model.moveSelection (0.0f, c.dy));  // as far as the lane goes
        for (size_t i = 0; i < c.shown.size(); ++i)
            EXPECT_NEAR (model.shownValue (record, pattern.record[i]), c.shown[i], 1e-5f) << "point " << i;
        EXPECT_NEAR (model.needlePositionAt (1.0f), c.shown.back(), 1e-5f) << "where the path plays";
        EXPECT_NEAR (pattern.startPos, c.shown.front(), 1e-5f);
    }
}

//==============================================================================
// Moving

// A selection moves as a block: never past an unselected neighbour (it may land on its x), never
// out of 0 .. 1; a stepped fader lane keeps 0 and 1; a needle path's points keep their moment.
TEST_F (EditModelFixture, SelectionMovesAsABlockWithinItsNeighbours)
{
    material = oneSecondLoop();
    const float gap = material.narrowestPathStep (2.0);

    struct Case
    {
        const char* name;
        int lane;
        bool stepped;
        std::vector<int> chosen;
        float dx, dy;
        std::vector<float> xs, ys;
    };
    const std::vector<CurvePoint> curve { pt (0.0f, 0.2f), pt (0.3f, 0.5f), pt (0.5f, 0.9f), pt (1.0f, 0.2f) };
    // Traced on the four points: point 2 at 0.5 moved by +0.8 stops on its neighbour at 1.0 and by
    // -0.8 on 0.3; the block at 0.5 and 0.9 going up 0.5 is limited by 0.9 to +0.1; the block
    // starting at 0.3 going left is limited to -0.3; stepped 0.5 + 0.1 snaps to 1.0; a record
    // point stops one gap short of x 1.
    const Case cases[] = {
        { "fader right to the neighbour", fader, false, { 2 }, 0.8f, 0.0f, { 0.0f, 0.3f, 1.0f, 1.0f }, { 0.2f, 0.5f, 0.9f, 0.2f } },
        { "fader left to the neighbour", fader, false, { 2 }, -0.8f, 0.0f, { 0.0f, 0.3f, 0.3f, 1.0f }, { 0.2f, 0.5f, 0.9f, 0.2f } },
        { "block up by its highest point", fader, false, { 1, 2 }, 0.0f, 0.5f, { 0.0f, 0.3f, 0.5f, 1.0f }, { 0.2f, 0.6f, 1.0f, 0.2f } },
        { "block left by its first point", fader, false, { 1, 2 }, -0.5f, 0.0f, { 0.0f, 0.0f, 0.2f, 1.0f }, { 0.2f, 0.5f, 0.9f, 0.2f } },
        { "stepped fader", fader, true, { 1 }, 0.0f, 0.1f, { 0.0f, 0.3f, 0.5f, 1.0f }, { 0.2f, 1.0f, 0.9f, 0.2f } },
        { "path keeps its moment", record, false, { 2 }, 0.8f, 0.0f, { 0.0f, 0.3f, 1.0f - gap, 1.0f }, { 0.2f, 0.5f, 0.9f, 0.2f } },
    };
    for (const auto& c : cases)
    {
        pattern = c.lane == record ? positionPattern (curve) : positionPattern ({}, curve);
        // faderStepped is set in every case, but only the stepped case turns it on.
        pattern.faderStepped = c.stepped;
        model.setSelection (c.lane, c.chosen);
        model.moveSelectedPoints (c.lane, pattern.curve ((CurveLane) c.lane), c.dx, c.dy);
        expectNear (xs (c.lane), c.xs, 1e-6f, std::string (c.name) + " x");
        expectNear (ys (c.lane), c.ys, 1e-6f, std::string (c.name) + " y");
    }

    // An origin of another size (a stale drag) moves nothing.
    pattern = positionPattern ({}, curve);
    model.setSelection (fader, { 1 });
    // The origin holds one point while the lane holds four, so the move is ignored and the fader
    // curve stays equal to the original.
    model.moveSelectedPoints (fader, { pt (0.0f, 0.0f) }, 0.1f, 0.1f);
    EXPECT_EQ (pattern.fader, curve);
}

TEST_F (EditModelFixture, ArrowMovesAreOneUndoStepAndNeedASelection)
{
    pattern = positionPattern ({}, { pt (0.0f, 0.2f), pt (0.5f, 0.5f), pt (1.0f, 0.2f) });
    // Without a selection an arrow move returns false and pushes nothing.
    EXPECT_FALSE (model.moveSelection (0.1f, 0.0f));
    EXPECT_TRUE (model.undoStack.empty());

    model.setSelection (fader, { 1 });
    // The point moves from (0.5, 0.5) to (0.625, 0.48), with one undo step and one edit reported.
    EXPECT_TRUE (model.moveSelection (0.125f, -0.02f));
    EXPECT_NEAR (pattern.fader[1].x, 0.625f, 1e-6f);
    EXPECT_NEAR (pattern.fader[1].y, 0.48f, 1e-6f);
    EXPECT_EQ (model.undoStack.size(), 1u);
    EXPECT_EQ (news.edits, 1);
}

//==============================================================================
// Handles

// The middle point of three Linear points: its handles point at its neighbours a third of the
// way, incoming (-0.4/3, -0.1) and outgoing (0.2/3, -0.2/3); the outgoing one is dragged.
TEST_F (EditModelFixture, ADraggedHandleLeadsTheOppositeOneAsAsked)
{
    struct Case { const char* name; int handle; float hx, hy; Opposite opposite; EnvelopeEditModel::Handles expected; };
    const float third = 1.0f / 3.0f;
    // Handle 1 is the outgoing handle and 0 the incoming one. Same slope keeps the incoming x and
    // follows slope 2, giving y -0.8/3; mirror negates the dragged handle. An outgoing x of 0.5 is
    // clamped to 0.2, the gap to the next point, keeping y 0.1. A mirrored incoming (-0.35, 0.1)
    // needs x 0.35 on the right but has only 0.2, so it shrinks along its line. An incoming x of
    // 0.1 is clamped to 0.
    const Case cases[] = {
        { "same slope", 1, 0.1f, 0.2f, Opposite::sameSlope, { -0.4f * third, -0.8f * third, 0.1f, 0.2f } },
        { "mirror", 1, 0.1f, 0.2f, Opposite::mirror, { -0.1f, -0.2f, 0.1f, 0.2f } },
        { "stays", 1, 0.1f, 0.2f, Opposite::stays, { -0.4f * third, -0.1f, 0.1f, 0.2f } },
        { "outgoing stops at the next point", 1, 0.5f, 0.1f, Opposite::mirror, { -0.2f, -0.1f, 0.2f, 0.1f } },
        { "mirror shrinks into the room", 0, -0.35f, 0.1f, Opposite::mirror, { -0.35f, 0.1f, 0.2f, -0.1f * 0.2f / 0.35f } },
        { "incoming stays left of its point", 0, 0.1f, 0.3f, Opposite::stays, { 0.0f, 0.3f, 0.2f * third, -0.2f * third } },
    };
    for (const auto& c : cases)
    {
        using T = CurvePointType;
        pattern = positionPattern ({}, { pt (0.0f, 0.2f, T::Linear), pt (0.4f, 0.5f, T::Linear), pt (0.6f, 0.3f, T::Linear) });
        news = {};
        model.moveHandle (fader, 1, c.handle, c.hx, c.hy, c.opposite);
        const auto& p = pattern.fader[1];
        // Any handle move turns the point into a Bezier and reports exactly one edit.
        EXPECT_EQ (p.type, T::Bezier) << c.name;
        EXPECT_NEAR (p.inX, c.expected.inX, 1e-5f) << c.name;
        EXPECT_NEAR (p.inY, c.expected.inY, 1e-5f) << c.name;
        EXPECT_NEAR (p.outX, c.expected.outX, 1e-5f) << c.name;
        EXPECT_NEAR (p.outY, c.expected.outY, 1e-5f) << c.name;
        EXPECT_EQ (news.edits, 1) << c.name;
    }

    // The first point has no incoming handle to follow.
    pattern = positionPattern ({}, { pt (0.0f, 0.2f), pt (0.4f, 0.5f) });
    // Point 0 has no incoming handle, so the mirror leaves its incoming values at zero.
    model.moveHandle (fader, 0, 1, 0.1f, 0.3f, Opposite::mirror);
    EXPECT_EQ (pattern.fader[0].inX, 0.0f);
    EXPECT_EQ (pattern.fader[0].inY, 0.0f);
}

TEST_F (EditModelFixture, TypeChangesAndEasyEaseAreOneStepEach)
{
    using T = CurvePointType;
    struct Case { const char* name; T type; bool ease; T expectedType; float inY, outY; };
    // The middle point, between (0, 0.2) and (0.6, 0.2) at (0.3, 0.5): gaps of 0.3 both sides.
    const Case cases[] = {
        { "linear", T::Linear, false, T::Linear, 0.0f, 0.0f },
        { "hold", T::Hold, false, T::Hold, 0.0f, 0.0f },
        { "bezier keeps the lines' shape", T::Bezier, false, T::Bezier, -0.1f, -0.1f },
        { "easy ease lies flat", T::Smooth, true, T::Bezier, 0.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        pattern = positionPattern ({}, { pt (0.0f, 0.2f, T::Linear), pt (0.3f, 0.5f, T::Linear), pt (0.6f, 0.2f, T::Linear) });
        // Non-zero handles set beforehand check that every type change rewrites them rather than
        // keeping old values.
        pattern.fader[1].inX = -0.05f;
        pattern.fader[1].outY = 0.3f;
        model.clearHistory();
        model.setSelection (fader, { 1 });
        if (c.ease)
            model.easyEase();
        else
            model.setSelectedPointType (fader, c.type);

        const auto& p = pattern.fader[1];
        EXPECT_EQ (p.type, c.expectedType) << c.name;
        EXPECT_NEAR (p.inY, c.inY, 1e-5f) << c.name;
        EXPECT_NEAR (p.outY, c.outY, 1e-5f) << c.name;
        if (c.expectedType == T::Bezier)
        {
            EXPECT_NEAR (p.inX, -0.1f, 1e-6f) << c.name;
            EXPECT_NEAR (p.outX, 0.1f, 1e-6f) << c.name;
        }
        else
        {
            EXPECT_EQ (p.inX, 0.0f) << c.name;
        }
        // Each change is one undo step; clearing the history first makes the count exact.
        EXPECT_EQ (model.undoStack.size(), 1u) << c.name;
    }
}

//==============================================================================
// Copy and paste

TEST_F (EditModelFixture, PasteLandsTheFirstPointAtTheGivenXAndSelectsThePastedPoints)
{
    struct Case { const char* name; float at; bool stepped; std::vector<float> xs, ys; std::vector<int> selection; };
    const Case cases[] = {
        { "in the middle", 0.5f, false, { 0.0f, 0.5f, 0.625f, 1.0f }, { 0.1f, 0.1f, 0.9f, 0.5f }, { 1, 2 } },
        { "past the end: the second point is left out", 0.95f, false, { 0.0f, 0.95f, 1.0f }, { 0.1f, 0.1f, 0.5f }, { 1 } },
        { "onto a stepped lane", 0.5f, true, { 0.0f, 0.5f, 0.625f, 1.0f }, { 0.1f, 0.0f, 1.0f, 0.5f }, { 1, 2 } },
    };
    for (const auto& c : cases)
    {
        pattern = positionPattern ({}, { pt (0.0f, 0.1f), pt (0.125f, 0.9f), pt (1.0f, 0.5f) });
        model.clearHistory();
        model.setSelection (fader, { 0, 1 });
        // Copying records the source lane alongside the points.
        model.copySelection();
        ASSERT_EQ (model.clipboard.size(), 2u);
        EXPECT_EQ (model.clipboardLane, fader);

        // The copied middle point is removed so the paste lands in a lane holding only the two end
        // points.
        pattern.fader.erase (pattern.fader.begin() + 1);
        pattern.faderStepped = c.stepped;
        model.pasteClipboard (c.at);
        expectNear (xs (fader), c.xs, 1e-6f, std::string (c.name) + " x");
        expectNear (ys (fader), c.ys, 1e-6f, std::string (c.name) + " y");
        EXPECT_EQ (model.selection[fader], c.selection) << c.name;
        EXPECT_EQ (model.undoStack.size(), 1u) << c.name;
    }
}

TEST_F (EditModelFixture, PasteStopsAtAFullLane)
{
    std::vector<CurvePoint> nearlyFull;
    // Two slots below the limit while the clipboard holds four points: only two fit, the lane ends
    // full, and the two pasted points are selected.
    for (size_t i = 0; i < maxCurvePoints - 2; ++i)
        nearlyFull.push_back (pt ((float) i / (float) maxCurvePoints, 0.5f));
    pattern = positionPattern ({}, nearlyFull);
    model.clipboard = { pt (0.1f, 0.2f), pt (0.2f, 0.3f), pt (0.3f, 0.4f), pt (0.4f, 0.5f) };
    model.clipboardLane = fader;
    model.pasteClipboard (0.5f);
    EXPECT_EQ (pattern.fader.size(), maxCurvePoints);
    EXPECT_EQ (model.selection[fader].size(), 2u);

    // Nothing to paste: nothing pushed.
    model.clearHistory();
    model.clipboard.clear();
    // An empty clipboard pastes nothing and pushes no undo step.
    model.pasteClipboard (0.5f);
    EXPECT_TRUE (model.undoStack.empty());
}

TEST_F (EditModelFixture, PastedPointsThatWouldLandPastThePatternAreLeftOutAndCounted)
{
    // The path's last point shows 0.3; copies of the points at 0.25 and 0.5 (and 0.75) pasted
    // near the end reach past x = 1.
    material = oneSecondLoop();
    struct Case { const char* name; std::vector<int> copied; float at; size_t pastedCount; const char* said; };
    // Copied points sit 0.25 apart: at 0.875 the second would land at 1.125 and is left out,
    // singular message; three points at 0.9 would land at 0.9, 1.15 and 1.4, so two are left out;
    // at 0.5 both fit and nothing is reported.
    const Case cases[] = {
        { "one of two past the end", { 1, 2 }, 0.875f, 1, "PASTE  -  1 POINT DID NOT FIT, LEFT OUT" },
        { "two of three past the end", { 1, 2, 3 }, 0.9f, 1, "PASTE  -  2 POINTS DID NOT FIT, LEFT OUT" },
        { "all within", { 1, 2 }, 0.5f, 2, nullptr },
    };

    for (const auto& c : cases)
    {
        pattern = positionPattern ({ pt (0.0f, 0.2f), pt (0.25f, 0.5f), pt (0.5f, 0.7f), pt (0.75f, 0.6f), pt (1.0f, 0.3f) });
        const auto before = pattern;
        model.clearHistory();
        news.refusals.clear();
        model.setSelection (record, c.copied);
        model.copySelection();

        model.pasteClipboard (c.at);
        EXPECT_EQ (model.selection[record].size(), c.pastedCount) << c.name;
        // The end point at x 1 stays and keeps its height; the paste never replaces it.
        EXPECT_EQ (pattern.record.back().x, 1.0f) << c.name;
        EXPECT_EQ (pattern.record.back().y, 0.3f) << c.name << ": the last point keeps its height";
        for (const auto& p : pattern.record)
            EXPECT_TRUE (p.x >= 0.0f && p.x <= 1.0f) << c.name;

        if (c.said != nullptr)
        {
            ASSERT_EQ (news.refusals.size(), 1) << c.name;
            EXPECT_EQ (news.refusals[0], c.said);
        }
        else
        {
            EXPECT_TRUE (news.refusals.isEmpty()) << c.name << ": " << news.refusals.joinIntoString ("; ");
        }

        model.undo();
        // Paste and its left-out count form a single undo step back to the exact pattern.
        EXPECT_EQ (pattern, before) << c.name << ": one undo step";
    }
}

TEST_F (EditModelFixture, APastedPointKeepsTheHeightItShowedWhenCopied)
{
    // Copied from a path on the loop's own lap where it shows 0.3; pasted into paths that lie
    // on other laps. Bounce shows every second lap mirrored.
    struct Case { const char* name; LoopEdge edge; float lap; };
    // Each target path runs from lap + 0.1 to lap + 0.9, so it lies wholly on the given lap; lap 0
    // under Bounce is the control case.
    const Case cases[] = {
        { "LOOP, a path on lap 1", LoopEdge::wrap, 1.0f },
        { "BOUNCE, a path on lap 1", LoopEdge::bounce, 1.0f },
        { "BOUNCE, a path on lap -1", LoopEdge::bounce, -1.0f },
        { "BOUNCE, a path on lap 2", LoopEdge::bounce, 2.0f },
        { "BOUNCE, the same lap", LoopEdge::bounce, 0.0f },
    };

    for (const auto& c : cases)
    {
        material = oneSecondLoop();
        material.edge = c.edge;
        pattern = positionPattern ({ pt (0.0f, 0.1f), pt (0.25f, 0.3f), pt (1.0f, 0.6f) });
        model.setSelection (record, { 1 });
        model.copySelection();
        // The clipboard keeps, next to each point, the height it showed when copied: 0.3 on the
        // loop's own lap.
        ASSERT_NEAR (model.clipboardHeights.at (0), 0.3f, 1e-6f);

        pattern = positionPattern ({ pt (0.0f, c.lap + 0.1f), pt (1.0f, c.lap + 0.9f) });
        model.clearHistory();
        model.pasteClipboard (0.5f);
        ASSERT_EQ (model.selection[record].size(), 1u) << c.name;
        const auto& pasted = pattern.record[(size_t) model.selection[record][0]];
        // Whatever y the pasted point is stored with, it must show 0.3 on its new path.
        EXPECT_NEAR (model.shownValue (record, pasted), 0.3f, 1e-5f) << c.name << ": pasted at " << pasted.y;
    }
}

// Points closer together than a path's narrowest step (a take's, a file's) paste as they were
// copied: no pasted point takes the place of another, also where both land on a point already
// there. One beat at 199 BPM: the narrowest step is 0.0144 of the pass.
TEST_F (EditModelFixture, APasteKeepsEveryCopiedHeightHoweverCloseThePointsWereCopied)
{
    struct Case { const char* name; std::vector<CurvePoint> target; float at; };
    const Case cases[] = {
        { "onto an empty stretch", { pt (0.0f, 0.5f), pt (1.0f, 0.5f) }, 0.6f },
        { "onto a point already there", { pt (0.0f, 0.5f), pt (0.605f, 0.7f), pt (1.0f, 0.5f) }, 0.6f },
        { "onto two points already there", { pt (0.0f, 0.5f), pt (0.596f, 0.7f), pt (0.61f, 0.9f), pt (1.0f, 0.5f) }, 0.6f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        material = oneSecondLoop();
        material.bpm = 199.0;
        // The copied points sit at 0.2 and 0.2078, 0.0078 apart, closer than the narrowest step;
        // the guard below fails the test early if the step is not wider.
        pattern = positionPattern ({ pt (0.0f, 0.5f), pt (0.2f, 0.2f), pt (0.2078f, 0.32f), pt (1.0f, 0.5f) }, {}, 1.0f);
        ASSERT_GT (material.narrowestPathStep (pattern.lengthBeats), 0.0078f);
        model.setSelection (record, { 1, 2 });
        model.copySelection();

        // Only the record curve is swapped; the one-beat length and the 199 BPM material stay, so
        // the step stays the same.
        pattern.record = c.target;
        news.refusals.clear();
        // Pasted at 0.6 the points land at 0.6 and 0.6078; the targets put existing points between
        // or beside them within one step.
        model.pasteClipboard (c.at);

        EXPECT_TRUE (news.refusals.isEmpty()) << news.refusals.joinIntoString ("; ");
        ASSERT_EQ (model.selection[record].size(), 2u) << describe (pattern.record);
        std::vector<float> heights;
        for (const int i : model.selection[record])
            heights.push_back (model.shownValue (record, pattern.record[(size_t) i]));
        // Both pasted points must still show the copied heights, 0.2 and 0.32, in selection order.
        expectNear (heights, { 0.2f, 0.32f }, 1e-5f, std::string ("pasted heights in ") + describe (pattern.record));
    }
}

// A paste whose points land exactly on the pattern's end keeps them: only a point past it is left
// out.
TEST_F (EditModelFixture, APasteLandingExactlyOnThePatternsEndIsKept)
{
    struct Case { const char* name; int lane; std::vector<int> copied; float at; };
    const Case cases[] = {
        { "the record lane, the last of two points", record, { 1, 2 }, 0.75f },
        { "the record lane, a single point", record, { 2 }, 1.0f },
        { "the fader lane, the last of two points", fader, { 1, 2 }, 0.75f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        material = oneSecondLoop();
        pattern = positionPattern ({ pt (0.0f, 0.2f), pt (0.25f, 0.5f), pt (0.5f, 0.7f), pt (1.0f, 0.3f) },
                                   { pt (0.0f, 0.2f), pt (0.25f, 0.5f), pt (0.5f, 0.7f), pt (1.0f, 0.3f) });
        model.setSelection (c.lane, c.copied);
        model.copySelection();
        news.refusals.clear();

        model.pasteClipboard (c.at);
        EXPECT_TRUE (news.refusals.isEmpty()) << news.refusals.joinIntoString ("; ");
        EXPECT_EQ (model.selection[c.lane].size(), c.copied.size());
        const auto& curve = pattern.curve ((CurveLane) c.lane);
        EXPECT_EQ (curve.back().x, 1.0f);
        // In each case the point landing at x 1 is the copied one at height 0.7, so the curve
        // there must read 0.7.
        EXPECT_NEAR (evaluateCurve (curve, 1.0f, false, 0.5f, true), 0.7f, 1e-6f) << "the copied height at the end";
    }
}

//==============================================================================
// The pending conversion: a press on the record lane shows a speed pattern's path as points;
// until an edit of that lane uses them, nothing that plays changes.

namespace
{
// A speed pattern (recordPosition false): speed falls linearly from 1.0 to 0.5 over two beats,
// starting at position 0.25, with a single fader point.
KorvanePatternPreset slowingSpeedPattern()
{
    KorvanePatternPreset p;
    p.lengthBeats = 2.0f;
    p.startPos = 0.25f;
    p.record = { pt (0.0f, 1.0f), pt (1.0f, 0.5f) };
    p.fader = { pt (0.0f, 0.2f) };
    return p;
}
}

TEST_F (EditModelFixture, PointsAPressMadeAreUsedOnlyByAnEditOfTheRecordLane)
{
    material = oneSecondLoop();
    const auto speed = slowingSpeedPattern();

    struct Case { const char* name; std::function<void (EnvelopeEditModel&)> then; bool pointsKept; int replaced; };
    const Case cases[] = {
        { "an edit of the fader lane", [] (EnvelopeEditModel& m) { m.setSelection (fader, { 0 }); m.moveSelection (0.0f, 0.1f); }, false, 1 },
        { "an edit of the record lane", [] (EnvelopeEditModel& m) { m.setSelection (record, { 4 }); m.moveSelection (0.0f, 0.02f); }, true, 0 },
        { "a commit from elsewhere", [] (EnvelopeEditModel& m) { m.settlePendingConversion(); m.settlePendingConversion(); }, false, 1 },
        { "an edit that changes nothing", [] (EnvelopeEditModel& m) { m.notifyEdited(); }, false, 1 },
    };
    for (const auto& c : cases)
    {
        pattern = speed;
        model.clearHistory();
        model.clearSelection();
        // Sampled before the conversion so the converted points can be checked against the
        // needle's real path.
        const float shownBefore = model.needlePositionAt (0.6f);

        ASSERT_TRUE (model.convertBeforeRecordEdit()) << c.name;
        ASSERT_TRUE (pattern.recordPosition) << c.name;
        // The path becomes at least nine position points, and the needle at x 0.6 still sits where
        // it did.
        EXPECT_GE (pattern.record.size(), 9u) << c.name;
        EXPECT_EQ (model.needlePositionAt (0.6f), shownBefore) << c.name << ": the lane still draws what plays";

        news = {};
        c.then (model);
        EXPECT_EQ (pattern.recordPosition, c.pointsKept) << c.name;
        if (! c.pointsKept)
        {
            EXPECT_EQ (pattern.record, speed.record) << c.name;
            EXPECT_EQ (pattern.startPos, speed.startPos) << c.name;
        }
        EXPECT_EQ (news.replaced, c.replaced) << c.name;
        // Whatever each case does, every stored undo step is the speed pattern, never the unused
        // converted points.
        for (const auto& step : model.undoStack)
            EXPECT_EQ (step, speed) << c.name << ": every step leads back to the speed pattern";
    }
}

TEST_F (EditModelFixture, HistoryDuringAPendingConversionHoldsTheSpeedPattern)
{
    material = oneSecondLoop();
    const auto speed = slowingSpeedPattern();
    auto earlier = speed;
    earlier.name = "earlier";

    pattern = speed;
    model.undoStack = { earlier };
    ASSERT_TRUE (model.convertBeforeRecordEdit());
    // A push made while the conversion is pending stores the speed pattern, not the converted
    // points.
    model.pushUndo (pattern);
    EXPECT_EQ (model.undoStack.back(), speed) << "a step pushed from elsewhere";

    pattern = speed;
    model.undoStack = { earlier };
    ASSERT_TRUE (model.convertBeforeRecordEdit());
    // Undo while a conversion is pending swaps in "earlier" and puts the speed pattern on the redo
    // stack.
    model.undo();
    EXPECT_EQ (pattern.name, "earlier");
    ASSERT_EQ (model.redoStack.size(), 1u);
    EXPECT_EQ (model.redoStack[0], speed) << "redo brings back what played, not the unused points";
    model.redo();
    EXPECT_EQ (pattern, speed);
}

TEST_F (EditModelFixture, APathThatPointsCannotHoldIsNotConverted)
{
    // 64 beats at 120 BPM last 32 seconds; at a speed of 4 that is about 2560 laps of 0.05
    // seconds, far beyond what the points can hold.
    material.loopSeconds = 0.05;  // top speed for 64 beats crosses far more laps than points hold
    material.bpm = 120.0;
    KorvanePatternPreset p;
    p.lengthBeats = 64.0f;
    p.record = { pt (0.0f, 4.0f) };
    pattern = p;

    // The refusal leaves the pattern untouched and reports exactly one message.
    EXPECT_FALSE (model.convertBeforeRecordEdit());
    EXPECT_EQ (pattern, p);
    ASSERT_EQ (news.refusals.size(), 1);
    EXPECT_EQ (news.refusals[0], "SPEED PATTERN KEPT  -  ITS NEEDLE PATH WILL NOT FIT INTO POINTS");

    // Ctrl+A on the record lane selects nothing then.
    model.activeLane = record;
    model.selectAll();
    EXPECT_TRUE (model.selection[record].empty());
}

//==============================================================================
// Every edit

TEST_F (EditModelFixture, AnEditStartsTheNeedleWhereTheCurveStarts)
{
    struct Case { bool position; float firstY; float expectedStart; };
    // A position curve's first y is folded into the loop by whole laps: 1.25 gives 0.25 and -0.25
    // gives 0.75; a speed curve's first y is not a position, so startPos stays 0.6.
    const Case cases[] = { { true, 0.3f, 0.3f }, { true, 1.25f, 0.25f }, { true, -0.25f, 0.75f }, { false, 2.0f, 0.6f } };
    for (const auto& c : cases)
    {
        pattern = {};
        pattern.recordPosition = c.position;
        pattern.startPos = 0.6f;
        pattern.record = { pt (0.0f, c.firstY), pt (1.0f, 0.5f) };
        model.notifyEdited();
        EXPECT_NEAR (pattern.startPos, c.expectedStart, 1e-6f) << "first y " << c.firstY << (c.position ? " position" : " speed");
    }
}

TEST_F (EditModelFixture, WithoutAPatternNothingIsEditedAndTheNeedleSitsMidway)
{
    // With no pattern, undo leaves its stack alone, every edit is a no-op, the needle reads 0.5,
    // conversion reports success as there is nothing to convert, and no news is sent.
    model.pattern = nullptr;
    model.undoStack = { KorvanePatternPreset() };
    model.undo();
    EXPECT_EQ (model.undoStack.size(), 1u);
    EXPECT_FALSE (model.deleteSelectedPoints());
    EXPECT_FALSE (model.moveSelection (0.1f, 0.1f));
    model.beginGesture();
    model.addPoint (record, pt (0.5f, 0.5f));
    model.pasteClipboard (0.5f);
    EXPECT_EQ (model.needlePositionAt (0.3f), 0.5f);
    EXPECT_EQ (model.integratePosition (0.3f, {}), 0.5f);
    EXPECT_TRUE (model.convertBeforeRecordEdit());
    EXPECT_EQ (news.edits, 0);
    EXPECT_EQ (news.steps, 0);
}
