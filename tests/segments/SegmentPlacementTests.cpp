/*
 * Tests SegmentPlacement, which places segments from a SegmentLibrary onto the working pattern.
 * dropSegment opens a placement at a snapped start, resizePlacement re-splices it with a new width
 * and scale, cancelPlacement closes it, and useSegment replaces the whole pattern. The fixture
 * wires every callback on the placement to a recorder, so each test can count undo pushes, commits
 * and begin/show/hide/focus calls. Expected patterns are recomputed with spliceSegment from the
 * pre-drop pattern, which ties placement to the splice instead of to fixed curves. The last test
 * runs the same path through a real EnvelopeCanvas wired by connectCanvas.
 */
#include "common/PatternTestSupport.h"
#include "common/PluginHost.h"
#include "common/ScratchFolder.h"
#include "sequencer/EnvelopeCanvas.h"
#include "sequencer/SegmentBank.h"
#include "sequencer/SegmentPlacement.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

using patterntest::point;

namespace
{
    // The drawer around the segment operations, reduced to what they touch: the working pattern,
    // the canvas's undo stack, grid and placement box, and the commits into the bank.
    struct PlacementFixture : ::testing::Test
    {
        // Built from a default File. Tests that use fixed indices such as 0 and 2 rely on the
        // segments present after rebuild() in SetUp.
        SegmentLibrary library { juce::File() };
        std::unique_ptr<SegmentPlacement> placement;
        KorvanePatternPreset pattern;
        // Steps per beat. It is read through the gridDivisions lambda on every call, so setting it
        // inside a test takes effect at once.
        int grid = 4;

        // undoStack receives the pattern handed to pushUndo, which is the state before a change.
        // commits copies the pattern each time commitPattern fires.
        std::vector<KorvanePatternPreset> undoStack, commits;
        std::vector<std::pair<float, float>> begun;
        std::vector<SegmentPlacement::View> views;
        int refreshes = 0, hides = 0, focuses = 0;

        void SetUp() override
        {
            library.rebuild();
            placement = std::make_unique<SegmentPlacement> (library);
            auto& p = *placement;
            p.pattern = &pattern;
            p.pushUndo = [this] (const KorvanePatternPreset& s) { undoStack.push_back (s); };
            p.commitPattern = [this] { commits.push_back (pattern); };
            // The refresh ends any open placement. This is why useSegment leaves placementActive
            // false.
            p.refreshFromSlot = [this] { ++refreshes; placement->endPlacementForRefresh(); };
            p.gridDivisions = [this] { return grid; };
            p.spliceContext = [this] { return context(); };
            p.beginPlacement = [this] (float w, float s) { begun.emplace_back (w, s); };
            p.showPlacement = [this] (const SegmentPlacement::View& v) { views.push_back (v); };
            p.hidePlacement = [this] { ++hides; };
            p.focusCanvas = [this] { ++focuses; };

            // A two-point position record, sanitised so that copies taken as `before` compare
            // equal to what the placement later reads.
            pattern.recordPosition = true;
            pattern.record = { point (0, 0.2f, 1), point (1, 0.6f, 1) };
            pattern.sanitise();
        }

        SpliceContext context() const
        {
            // Rebuilt from the current grid and pattern on each call, so expected splices use the
            // same grid the placement sees. The loop length is 0 seconds and the tempo is 120 bpm.
            return { SpliceContext::gridStepsFor (grid, &pattern), 0.0, 120.0, {} };
        }

        // Appends a position segment of the given length; returns its index.
        int addSegment (float beats, const juce::String& name = "Test")
        {
            // The segment is appended after the library's own, so the returned index never
            // collides with them.
            Segment s;
            s.preset.name = name;
            s.preset.recordPosition = true;
            s.preset.lengthBeats = beats;
            s.preset.record = { point (0, 0.5f, 1), point (0.5f, 0.8f, 1), point (1, 0.5f, 1) };
            s.preset.sanitise();
            library.segments.push_back (s);
            return (int) library.segments.size() - 1;
        }
    };
}

// The width is the segment length rounded to grid steps, at least one step, and capped by the room
// left. At 4 steps per beat, 1.3 beats is 5.2 steps, which rounds to 5 steps, or 1.25 beats. A
// drop at 0.9 on 8 steps snaps to 7/8, leaving 0.25 beats. On 1.5 steps, x 0.7 snaps to 2/3, and
// the room of 0.5 beats is less than a step.
TEST_F (PlacementFixture, DropWidthIsSegmentLengthOnTheGridWithinTheRoom)
{
    struct Case { const char* name; float patternBeats, segmentBeats, x; int grid; float width, start; };
    const Case cases[] = {
        { "4-beat segment at the middle of 2 beats", 2, 4,    0.5f,  4, 1.0f,  0.5f },
        { "1.3 beats at 4 steps per beat",           4, 1.3f, 0.0f,  4, 1.25f, 0.0f },
        { "1.3 beats at 1 step per beat",            4, 1.3f, 0.0f,  1, 1.0f,  0.0f },
        { "tiny segment widened to one step",        4, 0.1f, 0.0f,  4, 0.25f, 0.0f },
        { "drop snapped to the last step",           2, 1,    0.9f,  4, 0.25f, 0.875f },
        { "room smaller than a step",                1.5f, 1, 0.7f, 1, 0.5f, 2.0f / 3.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // SetUp is rerun to get a fresh placement and pattern. The recorder vectors are not reset
        // by SetUp, so they are cleared by hand.
        SetUp();
        undoStack.clear(); commits.clear(); begun.clear(); views.clear();
        focuses = 0;
        pattern.lengthBeats = c.patternBeats;
        grid = c.grid;
        const auto before = pattern;
        const auto index = addSegment (c.segmentBeats);

        placement->dropSegment (index, c.x);

        EXPECT_TRUE (placement->placementActive);
        EXPECT_FLOAT_EQ (placement->placementStart, c.start);
        EXPECT_FLOAT_EQ (placement->placementWidthBeats, c.width);
        EXPECT_FLOAT_EQ (placement->placementScale, 1.0f);
        ASSERT_EQ (undoStack.size(), 1u);
        EXPECT_EQ (undoStack[0], before);
        ASSERT_EQ (begun.size(), 1u);
        EXPECT_FLOAT_EQ (begun[0].first, c.width);
        EXPECT_EQ (focuses, 1);
        ASSERT_EQ (commits.size(), 1u);
        // The committed pattern must equal a direct splice of the segment into the pre-drop
        // pattern at the chosen start and width, with scale 1.
        EXPECT_EQ (pattern, spliceSegment (context(), library.segments[(size_t) index].preset, before, c.start, c.width, 1.0f));
        ASSERT_EQ (views.size(), 1u);
        EXPECT_FLOAT_EQ (views[0].start, c.start);
        // The view end is the start plus the width as a fraction of the pattern, capped at 1. For
        // 0.5 + 1/2 this gives 1.0.
        EXPECT_FLOAT_EQ (views[0].end, std::min (c.start + c.width / c.patternBeats, 1.0f));
        EXPECT_EQ (views[0].pattern, pattern);
    }
}

// A drop at x 1 leaves no room. The start, base and segment are still recorded, but nothing is
// activated, pushed, committed or shown.
TEST_F (PlacementFixture, DropWithoutRoomStartsNothing)
{
    const auto before = pattern;
    const auto index = addSegment (1.0f);
    placement->dropSegment (index, 1.0f);

    EXPECT_FALSE (placement->placementActive);
    EXPECT_FLOAT_EQ (placement->placementStart, 1.0f);
    EXPECT_EQ (placement->placementBase, before);
    EXPECT_EQ (placement->placementSegment.name, "Test");
    EXPECT_TRUE (undoStack.empty());
    EXPECT_TRUE (commits.empty());
    EXPECT_TRUE (views.empty());
    EXPECT_EQ (pattern, before);

    // A resize without an open placement does nothing either.
    placement->resizePlacement (1.0f, 2.0f);
    EXPECT_TRUE (commits.empty());
}

TEST_F (PlacementFixture, ResizeClampsWidthAndScaleAndNeverAccumulates)
{
    pattern.lengthBeats = 4.0f;
    const auto before = pattern;
    const auto index = addSegment (1.0f);
    // The room is (1 - 0.5) × 4 = 2 beats.
    placement->dropSegment (index, 0.5f); // room: 2 beats

    struct Case { float width, scale, expectedWidth, expectedScale; };
    // Widths clamp to between one step (0.25) and the room (2), and scales clamp to between 0.1
    // and 3. The NaN/infinity case expects the 2.0/2.0 left by the case before it, so non-finite
    // input keeps the previous values.
    const Case cases[] = {
        { 1.5f, 10.0f,  1.5f,  3.0f },
        { 0.0f, -5.0f,  0.25f, 0.1f },
        { 9.0f, 2.0f,   2.0f,  2.0f },
        { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 2.0f, 2.0f },
        { 0.75f, 1.0f,  0.75f, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        placement->resizePlacement (c.width, c.scale);
        EXPECT_FLOAT_EQ (placement->placementWidthBeats, c.expectedWidth);
        EXPECT_FLOAT_EQ (placement->placementScale, c.expectedScale);
        // Always spliced from the pattern as it was before the drop.
        EXPECT_EQ (pattern, spliceSegment (context(), library.segments[(size_t) index].preset, before, 0.5f,
                                           c.expectedWidth, c.expectedScale));
        EXPECT_EQ (views.back().pattern, pattern);
    }

    // The drop's single undo push covers every resize. Commits are the drop's one plus one per
    // resize.
    EXPECT_EQ (undoStack.size(), 1u) << "one undo step for the whole placement";
    EXPECT_EQ (commits.size(), 1u + std::size (cases));
}

// Cancelling hides the box but keeps the spliced pattern. Later resizes no longer change it.
TEST_F (PlacementFixture, CancelKeepsThePlacedSegmentAndHidesTheBox)
{
    const auto index = addSegment (1.0f);
    placement->dropSegment (index, 0.0f);
    const auto placed = pattern;

    placement->cancelPlacement();
    EXPECT_FALSE (placement->placementActive);
    EXPECT_EQ (hides, 1);
    EXPECT_EQ (pattern, placed);

    placement->resizePlacement (2.0f, 2.0f);
    EXPECT_EQ (pattern, placed) << "a cancelled placement no longer resizes";
}

TEST_F (PlacementFixture, UseSegmentTakesItOverWholeWithOneUndoStep)
{
    const auto before = pattern;
    const auto index = addSegment (3.0f, "Whole");
    // A placement is opened first, so useSegment has to close it. Its undo push must hold the
    // placed pattern, not the older one.
    placement->dropSegment (addSegment (1.0f), 0.0f);
    undoStack.clear(); commits.clear();
    const auto placed = pattern;

    placement->useSegment (index);

    ASSERT_EQ (undoStack.size(), 1u);
    EXPECT_EQ (undoStack[0], placed) << "undo brings back the slot's previous pattern";
    EXPECT_EQ (pattern, library.segments[(size_t) index].preset);
    EXPECT_EQ (commits.size(), 1u);
    EXPECT_EQ (refreshes, 1);
    EXPECT_FALSE (placement->placementActive);
    (void) before;
}

TEST_F (PlacementFixture, IndicesOutsideTheLibraryAreIgnored)
{
    const auto before = pattern;
    const auto count = (int) library.segments.size();

    // Covers below zero, one past the end and far past the end.
    for (const int index : { -1, count, 1 << 30 })
    {
        placement->useSegment (index);
        placement->dropSegment (index, 0.0f);
        // An invalid index gives a maximum width of 0.
        EXPECT_FLOAT_EQ (placement->maxPlacementWidth (index, 0.0f), 0.0f);
        SegmentPlacement::applySegmentMenuChoice (SegmentPlacement::useItem, index, placement.get());
        SegmentPlacement::applySegmentMenuChoice (SegmentPlacement::deleteItem, index, placement.get());
    }

    EXPECT_EQ (pattern, before);
    EXPECT_TRUE (undoStack.empty());
    EXPECT_TRUE (commits.empty());
    EXPECT_FALSE (placement->placementActive);
}

// The result is a fraction of the pattern: the smaller of segment beats divided by pattern beats
// and the room 1 - start. Four beats at 0.5 gives min(2, 0.5) = 0.5. One beat at 1.5 has no room
// and gives 0. A start of -1 still gives 0.5.
TEST_F (PlacementFixture, MaxPlacementWidthIsTheSegmentOrTheRoom)
{
    pattern.lengthBeats = 2.0f;
    const auto four = addSegment (4.0f);
    const auto one = addSegment (1.0f);
    EXPECT_FLOAT_EQ (placement->maxPlacementWidth (four, 0.5f), 0.5f);
    EXPECT_FLOAT_EQ (placement->maxPlacementWidth (one, 0.0f), 0.5f);
    EXPECT_FLOAT_EQ (placement->maxPlacementWidth (one, 1.5f), 0.0f);
    EXPECT_FLOAT_EQ (placement->maxPlacementWidth (one, -1.0f), 0.5f);
}

// Segments from the library offer only item 1. A segment with isUser set also offers item 2,
// delete. Inserting it at the front makes it index 0.
TEST_F (PlacementFixture, MenuOffersDeleteOnlyForUserSegments)
{
    auto itemsOf = [this] (int index)
    {
        std::vector<std::pair<int, juce::String>> items;
        const auto menu = placement->createSegmentMenu (index);
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            items.emplace_back (it.getItem().itemID, it.getItem().text);
        return items;
    };

    const std::vector<std::pair<int, juce::String>> builtIn { { 1, "Use as whole pattern (edit it)" } };
    EXPECT_EQ (itemsOf (0), builtIn);

    Segment user;
    user.isUser = true;
    user.filePath = "/nowhere/x.korvanepreset";
    library.segments.insert (library.segments.begin(), user);
    const std::vector<std::pair<int, juce::String>> withDelete { { 1, "Use as whole pattern (edit it)" }, { 2, "Delete segment" } };
    EXPECT_EQ (itemsOf (0), withDelete);
}

// The choice goes through a WeakReference. Result 0 (menu dismissed) does nothing, and a choice
// arriving after the placement is destroyed is dropped.
TEST_F (PlacementFixture, MenuChoiceDoesNothingOnceThePlacementIsGoneOrDismissed)
{
    const auto before = pattern;
    juce::WeakReference<SegmentPlacement> weak (placement.get());

    SegmentPlacement::applySegmentMenuChoice (0, 0, weak); // dismissed
    EXPECT_EQ (pattern, before);

    placement.reset();
    SegmentPlacement::applySegmentMenuChoice (SegmentPlacement::useItem, 0, weak);
    EXPECT_EQ (pattern, before);
    EXPECT_TRUE (commits.empty());
}

TEST_F (PlacementFixture, MenuUseChoiceUsesTheSegment)
{
    SegmentPlacement::applySegmentMenuChoice (SegmentPlacement::useItem, 2, placement.get());
    EXPECT_EQ (pattern, library.segments[2].preset);
    EXPECT_EQ (undoStack.size(), 1u);
}

// The user file is loaded as index 0. Deleting it removes the file, fires onChanged once and
// rebuilds the library to 35 segments.
TEST (SegmentPlacementMenu, DeleteChoiceRemovesTheUserFileAndRebuilds)
{
    const ScratchFolder folder { "korvane-segments-menu" };
    const auto file = folder.getChildFile ("mine.korvanepreset");
    file.replaceWithText ("<KorvanePattern name=\"Mine\"/>");

    SegmentLibrary library { folder.getFile() };
    library.rebuild();
    ASSERT_TRUE (library.segments[0].isUser);

    int changes = 0;
    library.onChanged = [&] { ++changes; };
    SegmentPlacement placement { library };
    SegmentPlacement::applySegmentMenuChoice (SegmentPlacement::deleteItem, 0, &placement);

    EXPECT_FALSE (file.exists());
    EXPECT_EQ (changes, 1);
    EXPECT_EQ (library.segments.size(), 35u);
}

//==============================================================================
// The whole road with the real canvas: a strip's drag description dropped on the canvas opens a
// placement, the box's handles resize it, Esc or a press elsewhere closes it, undo takes it back.

TEST (SegmentPlacementCanvas, DropResizeCancelAndUndoThroughTheCanvas)
{
    // JUCE must be initialised before a component such as the canvas can be created.
    host::initialiseJuce();
    SegmentLibrary library { juce::File() };
    library.rebuild();

    KorvanePatternPreset pattern;
    pattern.recordPosition = true;
    pattern.lengthBeats = 2.0f;
    pattern.record = { point (0, 0.2f, 1), point (1, 0.6f, 1) };
    pattern.sanitise();
    const auto before = pattern;

    EnvelopeCanvas canvas;
    canvas.setSize (660, 300);
    canvas.model.pattern = &pattern;

    SegmentPlacement placement { library };
    // connectCanvas wires the placement's callbacks to the canvas. commitPattern is replaced
    // afterwards only to count commits.
    placement.connectCanvas (canvas);
    int commits = 0;
    placement.commitPattern = [&] { ++commits; };

    // "Forward Backward 1 - Classic" is two beats long: dropped at the middle it gets the beat left.
    const auto lane = canvas.geometry().motionLaneBounds();
    // The middle of the motion lane maps to a start of 0.5. A two-beat segment there gets the one
    // beat left, an end of 1.0.
    const juce::Point<int> dropAt ((int) (lane.getX() + lane.getWidth() * 0.5f), (int) lane.getCentreY());
    EXPECT_EQ (canvas.maxPlacementWidth (3, 0.5f), 0.5f);
    canvas.itemDropped (juce::DragAndDropTarget::SourceDetails (SegmentBank::dragDescriptionFor (3), nullptr, dropAt));

    ASSERT_TRUE (placement.placementActive);
    EXPECT_FLOAT_EQ (placement.placementStart, 0.5f);
    EXPECT_FLOAT_EQ (placement.placementWidthBeats, 1.0f);
    EXPECT_EQ (canvas.model.undoStack.size(), 1u);
    EXPECT_TRUE (canvas.placementVisible);
    EXPECT_TRUE (canvas.placementEditing);
    EXPECT_FLOAT_EQ (canvas.placementStart, 0.5f);
    EXPECT_FLOAT_EQ (canvas.placementEnd, 1.0f);
    EXPECT_EQ (canvas.placementPattern, pattern);
    EXPECT_NE (pattern, before);
    EXPECT_EQ (commits, 1);

    // The box's scale handle, as the canvas reports it.
    canvas.onPlacementResized (0.5f, 5.0f);
    EXPECT_FLOAT_EQ (canvas.placementScale, 3.0f);
    EXPECT_FLOAT_EQ (canvas.placementWidthBeats, 0.5f);
    EXPECT_FLOAT_EQ (canvas.placementEnd, 0.75f);
    EXPECT_EQ (canvas.model.undoStack.size(), 1u);

    // Escape closes the placement and the box without undoing the splice.
    canvas.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_FALSE (placement.placementActive);
    EXPECT_FALSE (canvas.placementVisible);
    EXPECT_FALSE (canvas.placementEditing);

    // A single undo restores the pattern from before the drop, across the drop and the resize.
    canvas.model.undo();
    EXPECT_EQ (pattern, before) << "one undo step takes the whole placement back";
}
