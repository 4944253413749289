/*
 * Drives an EnvelopeCanvas with synthetic mouse presses, drags, releases and key presses through
 * the fixture's helpers, and checks what lands in the record and fader curves of `pattern`, in the
 * model's per-lane selection, in its undo and redo stacks, and in the fixture's edit and history
 * counters. Each test installs a pattern with usePositionPattern, whose third argument sets how
 * many beats the lane spans and so the width of a grid step. Some tests then set gridDivisions or
 * model state directly before they act and assert. Points are given in lane units, with x and y in
 * 0 to 1, and mapped to screen pixels by screenFor and screenOf. A value difference turns into
 * pixels through valueScale, and a rise in value is a move toward negative screen y. Tests that
 * loop over cases reinstall the pattern on each pass, and clear history or selection where an
 * assertion depends on it.
 */
#include "CanvasTestKit.h"

namespace
{

// An empty spot of a lane, far from any point of the fixtures below.
juce::Point<float> emptySpot (const EnvelopeCanvas& canvas, int lane, float x = 0.37f, float y = 0.63f)
{
    return screenForValue (canvas, lane, x, y);
}
}

//==============================================================================
// Adding, deleting, selecting

TEST_F (CanvasFixture, CtrlClickAddsASnappedPointAndShiftKeepsItFree)
{
    // On a two-beat lane the grid has eight steps, so a Ctrl-click at x 0.07 snaps to the nearest
    // step, 1/8 = 0.125, while y is kept as clicked.
    usePositionPattern ({}, {}, 2.0f);  // 8 grid steps
    const auto at = screenFor (record, 0.07f, 0.4f);

    click (at, mods::ctrl);
    ASSERT_EQ (pattern.record.size(), 1u);
    EXPECT_NEAR (pattern.record[0].x, 0.125f, 1e-6f);
    EXPECT_NEAR (pattern.record[0].y, 0.4f, 1e-3f);
    // The new point becomes the only selected one, and the add counts as one edit and one undo
    // step.
    EXPECT_EQ (canvas->model.selection[record], std::vector<int> { 0 });
    EXPECT_EQ (edits, 1);
    EXPECT_EQ (canvas->model.undoStack.size(), 1u);

    // Shift keeps x free at 0.07. Sorted by x it now comes before 0.125, so index 0 is the new
    // point and the selection follows it there.
    click (at, mods::ctrl | mods::shift);
    ASSERT_EQ (pattern.record.size(), 2u) << describe (pattern.record);
    EXPECT_NEAR (pattern.record[0].x, 0.07f, 1e-4f);
    EXPECT_EQ (canvas->model.selection[record], std::vector<int> { 0 });
    EXPECT_EQ (canvas->model.undoStack.size(), 2u);
}

TEST_F (CanvasFixture, DoubleClickAddsOnEmptyLaneAndDeletesAPoint)
{
    // The record lane gets three points and the fader lane one at x 0, so fader x 0.5 is empty
    // space.
    usePositionPattern ({ pt (0.0f, 0.2f), pt (0.5f, 0.8f), pt (1.0f, 0.2f) }, { pt (0.0f, 1.0f) });

    // The third argument of press is the click count. A double press on empty lane space adds a
    // point at the pressed value; here it follows the fader's first point, so it is index 1 and
    // becomes selected.
    press (emptySpot (*canvas, fader, 0.5f, 0.25f), 0, 2);
    ASSERT_EQ (pattern.fader.size(), 2u);
    EXPECT_NEAR (pattern.fader[1].y, 0.25f, 1e-3f);
    EXPECT_EQ (canvas->model.selection[fader], std::vector<int> { 1 });

    const auto middle = screenOf (record, 1);
    // A double press on a point deletes it: record keeps (0, 0.2) and (1, 0.2), and the selections
    // of both lanes are emptied.
    press (middle, 0, 2);
    ASSERT_EQ (pattern.record.size(), 2u) << describe (pattern.record);
    EXPECT_EQ (pattern.record[1].x, 1.0f);
    EXPECT_TRUE (canvas->model.selection[0].empty() && canvas->model.selection[1].empty());
    EXPECT_EQ (canvas->model.undoStack.size(), 2u);

    // Two undo steps were pushed, one per double press; a single undo brings back the deleted
    // middle point.
    canvas->model.undo();
    EXPECT_EQ (pattern.record.size(), 3u);
}

TEST_F (CanvasFixture, ClickOnOneOfSeveralSelectedSelectsItAloneOnRelease)
{
    usePositionPattern ({ pt (0.0f, 0.2f), pt (0.25f, 0.4f), pt (0.5f, 0.6f), pt (0.75f, 0.3f) });
    // A press on an already selected point has to leave the group selected, because a drag started
    // from it moves all of them. Only a release without movement narrows the selection to the
    // pressed point, and that narrowing is no edit and pushes no undo step.
    canvas->model.setSelection (record, { 1, 2 });

    const auto second = screenOf (record, 2);
    press (second);
    EXPECT_EQ (canvas->model.selection[record], (std::vector<int> { 1, 2 })) << "still both while pressed";
    release (second, second);
    EXPECT_EQ (canvas->model.selection[record], std::vector<int> { 2 });
    EXPECT_EQ (edits, 0);
    EXPECT_TRUE (canvas->model.undoStack.empty());
}

TEST_F (CanvasFixture, DraggingOneOfSeveralSelectedMovesThemAll)
{
    usePositionPattern ({ pt (0.0f, 0.2f), pt (0.25f, 0.4f), pt (0.5f, 0.6f), pt (1.0f, 0.3f) });
    canvas->model.setSelection (record, { 1, 2 });
    // valueScale converts a value difference to pixels for the lane, so moving the pointer by -dy
    // pixels on screen raises the value by 0.1.
    const float dy = 0.1f * canvas->geometry().valueScale (record);

    // Dragging point 2 moves the whole selection by +0.1, taking 0.4 to 0.5 and 0.6 to 0.7, while
    // the unselected point 0 stays exactly where it was.
    gesture (screenOf (record, 2), screenOf (record, 2) + juce::Point<float> (0.0f, -dy));

    EXPECT_NEAR (pattern.record[1].y, 0.5f, 2e-3f) << describe (pattern.record);
    EXPECT_NEAR (pattern.record[2].y, 0.7f, 2e-3f);
    EXPECT_EQ (pattern.record[0].y, 0.2f);
    EXPECT_EQ (canvas->model.selection[record], (std::vector<int> { 1, 2 }));
    EXPECT_EQ (canvas->model.undoStack.size(), 1u) << "one gesture, one undo step";
    // The value bubble's text exists only during a drag and is emptied when the gesture ends.
    EXPECT_TRUE (canvas->gesture().dragLabel.isEmpty());
}

TEST_F (CanvasFixture, ShiftClickTogglesAPointInTheSelection)
{
    usePositionPattern ({ pt (0.0f, 0.2f), pt (0.25f, 0.4f), pt (0.5f, 0.6f) }, { pt (0.5f, 0.5f) });
    // A fader selection is set first, to show that shift-clicking a record point drops the
    // selection in the other lane and makes record the active lane.
    canvas->model.setSelection (fader, { 0 });

    // Shift toggles membership: 2 is added, then 0 is added and kept sorted as {0, 2}, then 2 is
    // removed again.
    click (screenOf (record, 2), mods::shift);
    EXPECT_EQ (canvas->model.selection[record], std::vector<int> { 2 });
    EXPECT_TRUE (canvas->model.selection[fader].empty());
    click (screenOf (record, 0), mods::shift);
    EXPECT_EQ (canvas->model.selection[record], (std::vector<int> { 0, 2 }));
    click (screenOf (record, 2), mods::shift);
    EXPECT_EQ (canvas->model.selection[record], std::vector<int> { 0 });
    EXPECT_EQ (canvas->model.activeLane, record);
}

TEST_F (CanvasFixture, BoxSelectionCollectsPointsInsideAndShiftAdds)
{
    usePositionPattern ({ pt (0.1f, 0.2f), pt (0.3f, 0.4f), pt (0.5f, 0.6f), pt (0.9f, 0.5f) });
    // The box spans x 0.2 to 0.6 over nearly the whole height (y 0.95 to 0.05), so it encloses the
    // points at x 0.3 and 0.5, indices 1 and 2, but not those at 0.1 or 0.9.
    const auto from = screenFor (record, 0.2f, 0.95f), to = screenFor (record, 0.6f, 0.05f);

    // A press on empty space with no modifier starts a box selection rather than adding a point.
    press (from);
    EXPECT_EQ (canvas->gesture().dragGesture, CanvasDragMode::BoxSelect);
    // The selection is updated while dragging, not only on release, and the box rectangle stays
    // set until release empties it.
    drag (from, to);
    EXPECT_EQ (canvas->model.selection[record], (std::vector<int> { 1, 2 }));
    EXPECT_FALSE (canvas->gesture().boxRect.isEmpty());
    release (from, to);
    EXPECT_TRUE (canvas->gesture().boxRect.isEmpty());

    const auto from2 = screenFor (record, 0.8f, 0.95f), to2 = screenFor (record, 1.0f, 0.05f);
    // With shift, the second box (x 0.8 to 1.0) adds index 3 to the existing {1, 2} instead of
    // replacing it.
    press (from2, mods::shift);
    drag (from2, to2, mods::shift);
    release (from2, to2, mods::shift);
    EXPECT_EQ (canvas->model.selection[record], (std::vector<int> { 1, 2, 3 }));

    // A plain press on empty lane area clears the selection.
    click (emptySpot (*canvas, record, 0.7f, 0.9f));
    EXPECT_TRUE (canvas->model.selection[record].empty());
    EXPECT_EQ (edits, 0);
}

TEST_F (CanvasFixture, PressOutsideBothLanesDoesNothing)
{
    usePositionPattern ({ pt (0.5f, 0.5f) });
    canvas->model.setSelection (record, { 0 });
    // The sample strip belongs to neither lane, so neither a plain press nor a Ctrl press there
    // may select, deselect or add anything.
    const auto s = canvas->geometry().sampleStripBounds();
    click ({ s.getCentreX(), s.getCentreY() });
    click ({ s.getCentreX(), s.getCentreY() }, mods::ctrl);
    EXPECT_EQ (pattern.record.size(), 1u);
    EXPECT_EQ (canvas->model.selection[record], std::vector<int> { 0 });
    EXPECT_EQ (edits, 0);
}

//==============================================================================
// Moving

TEST_F (CanvasFixture, DragSnapsThePressedPointToTheGridUnlessShift)
{
    struct Case { int modifiers; float expectedX; };
    // With gridDivisions 4 on two beats a step is 0.125. Point 1, dragged from 0.25 by 0.07 of the
    // width, reaches 0.32, which snaps to 0.375 (0.32 / 0.125 = 2.56, rounded to 3); with shift it
    // stays at 0.32.
    const Case cases[] = { { 0, 0.375f }, { mods::shift, 0.32f } };
    for (const auto& c : cases)
    {
        usePositionPattern ({ pt (0.0f, 0.2f), pt (0.25f, 0.5f), pt (1.0f, 0.2f) }, {}, 2.0f);
        canvas->gridDivisions = 4;
        // History and selection are reset so that each case starts from the same model state as
        // the first.
        canvas->model.clearHistory();
        canvas->model.clearSelection();
        const auto from = screenOf (record, 1);
        const float dx = 0.07f * canvas->geometry().motionLaneBounds().getWidth();
        gesture (from, from + juce::Point<float> (dx, 0.0f), c.modifiers);
        EXPECT_NEAR (pattern.record[1].x, c.expectedX, 2e-3f) << "modifiers " << c.modifiers;
        EXPECT_NEAR (pattern.record[1].y, 0.5f, 1e-3f);
    }
}

// A crossfader point may land on its neighbour's x (a cut); a needle path's point stops a few of
// the deck's chunks short of it: two points at one moment would be a jump no needle can make.
TEST_F (CanvasFixture, DragStopsAtUnselectedNeighbours)
{
    // gap is how far a dragged point must stay from an unselected neighbour's x: zero on the fader
    // lane, and on the record lane the needle material's narrowest path step.
    struct Case { int lane; float gap; };
    const Case cases[] = {
        { fader, 0.0f },
        { record, canvas->needleMaterial().narrowestPathStep (2.0) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.lane == record ? "record lane" : "fader lane");
        const std::vector<CurvePoint> curve { pt (0.0f, 0.2f), pt (0.3f, 0.5f), pt (0.5f, 0.7f), pt (1.0f, 0.2f) };
        // The same four points go into the lane under test, and the other lane stays empty.
        usePositionPattern (c.lane == record ? curve : std::vector<CurvePoint> {}, c.lane == fader ? curve : std::vector<CurvePoint> {});
        const auto& points = pattern.curve ((CurveLane) c.lane);
        const auto from = screenOf (c.lane, 2);
        const float w = canvas->geometry().motionLaneBounds().getWidth();

        // Dragging point 2 (x 0.5) right by 0.6 of the width would reach 1.1. It stops at the last
        // point's x of 1.0, less the gap.
        gesture (from, from + juce::Point<float> (0.6f * w, 0.0f));
        EXPECT_NEAR (points[2].x, 1.0f - c.gap, 1e-6f) << describe (points);
        // Dragging it left by 0.9 would pass point 1 at 0.3. It stops at 0.3 plus the gap, and
        // point 1 itself does not move.
        gesture (screenOf (c.lane, 2), screenOf (c.lane, 2) - juce::Point<float> (0.9f * w, 0.0f));
        EXPECT_NEAR (points[2].x, 0.3f + c.gap, 1e-6f) << describe (points);
        EXPECT_EQ (points[1].x, 0.3f);
    }
    // Confirms that the record case tested a real gap, not a zero that would make both cases
    // identical.
    EXPECT_GT (cases[1].gap, 0.0f);
}

TEST_F (CanvasFixture, SelectionMovesAsABlockWithinZeroToOne)
{
    usePositionPattern ({ pt (0.1f, 0.2f), pt (0.4f, 0.9f), pt (0.7f, 0.5f) });
    canvas->model.setSelection (record, { 0, 1, 2 });
    // moveSelectedPoints takes an origin curve and a delta, and the block moves by the largest
    // part of that delta every point can take. The point at y 0.9 allows only +0.1 of the asked
    // +0.5, which gives 0.3, 1.0 and 0.6.
    canvas->model.moveSelectedPoints (record, pattern.record, 0.0f, 0.5f);
    EXPECT_NEAR (pattern.record[0].y, 0.3f, 1e-6f);
    EXPECT_NEAR (pattern.record[1].y, 1.0f, 1e-6f);
    EXPECT_NEAR (pattern.record[2].y, 0.6f, 1e-6f);

    const auto origin = pattern.record;
    // An x move of -0.5 is limited by the leftmost x of 0.1 to -0.1, which gives 0.0, 0.3 and 0.6.
    canvas->model.moveSelectedPoints (record, origin, -0.5f, 0.0f);
    EXPECT_NEAR (pattern.record[0].x, 0.0f, 1e-6f);
    EXPECT_NEAR (pattern.record[2].x, 0.6f, 1e-6f);

    // A stale origin of another size changes nothing.
    const auto before = pattern.record;
    // A one-point origin does not match the three-point curve, so the call leaves the curve
    // untouched.
    canvas->model.moveSelectedPoints (record, { pt (0.0f, 0.0f) }, 0.1f, 0.1f);
    EXPECT_EQ (pattern.record, before);
}

// A needle path may leave the loop (a live take, a converted speed pattern that ran past the
// loop's end); the lane draws it folded into the loop. Each point moves within the lap it is
// drawn in, so none jumps to the lane's other edge, and the bounds of a mixed selection never
// cross.
TEST_F (CanvasFixture, SelectionOutsideTheLoopMovesWithinTheLapItIsDrawnIn)
{
    // dy is the asked move; expectedLow and expectedHigh are the stored y of the points at -0.2
    // and 1.3 afterwards; shownLow is where the first point is drawn in the loop.
    struct Case { float dy, expectedLow, expectedHigh, shownLow; };
    const Case cases[] = {
        { 0.3f, 0.0f, 1.5f, 1.0f },     // -0.2 reaches its lap's top (0), 1.3 follows by as much
        { -0.5f, -0.5f, 1.0f, 0.5f },   // 1.3 reaches its lap's bottom (1)
        { 0.0f, -0.2f, 1.3f, 0.8f },
    };
    for (const auto& c : cases)
    {
        usePositionPattern ({ pt (0.2f, -0.2f), pt (0.6f, 1.3f) });
        canvas->model.setSelection (record, { 0, 1 });
        // Point -0.2 is drawn at 0.8 and point 1.3 at 0.3, each in its own lap. The block move is
        // clamped so that neither crosses its lap's edge: +0.3 is cut to +0.2 by the first point's
        // room up to 0, and -0.5 is cut to -0.3 by the second point's room down to 1.
        canvas->model.moveSelectedPoints (record, pattern.record, 0.0f, c.dy);
        // The first point stays a hair inside its lap: the path starts on the lap it started on.
        EXPECT_NEAR (pattern.record[0].y, c.expectedLow, 1e-5f) << "dy " << c.dy;
        // A shownLow of 1.0 in the first case shows that the moved point stays drawn at the top of
        // its own lap instead of wrapping to the lane's bottom.
        EXPECT_NEAR (canvas->model.shownValue (record, pattern.record[0]), c.shownLow, 1e-5f) << "dy " << c.dy;
        EXPECT_FLOAT_EQ (pattern.record[1].y, c.expectedHigh) << "dy " << c.dy;
    }

    // Drawn at 0.3 of the loop, a point at 1.3 moves up to the loop's top like any other.
    usePositionPattern ({ pt (0.2f, 0.5f), pt (0.6f, 1.3f) });
    canvas->model.setSelection (record, { 1 });
    // On its own, point 1.3 has room up to its lap's top at 2.0, so +0.9 is cut to +0.7, and it is
    // drawn at the lane's top edge, the y that positionToY (1.0) gives.
    canvas->model.moveSelectedPoints (record, pattern.record, 0.0f, 0.9f);
    EXPECT_FLOAT_EQ (pattern.record[1].y, 2.0f);
    EXPECT_NEAR (screenOf (record, 1).y, canvas->geometry().positionToY (1.0f, canvas->geometry().motionLaneBounds()), 1e-3f);
}

TEST_F (CanvasFixture, DragBelowThresholdEditsNothing)
{
    usePositionPattern ({ pt (0.5f, 0.5f) });
    const auto from = screenOf (record, 0);
    press (from);
    drag (from, from + juce::Point<float> (1.5f, 1.5f));  // rounds to 2 px
    release (from, from + juce::Point<float> (1.5f, 1.5f));
    // A movement below the drag threshold must neither move the point nor record an edit or an
    // undo step.
    EXPECT_EQ (edits, 0);
    EXPECT_TRUE (canvas->model.undoStack.empty());
}

TEST_F (CanvasFixture, DragShowsBeatAndPercentInTheValueBubble)
{
    usePositionPattern ({ pt (0.0f, 0.5f), pt (0.2f, 0.7f), pt (1.0f, 0.5f) }, {}, 2.0f);
    const auto from = screenOf (record, 1);
    // On a two-beat lane, point 1 is dragged from (0.2, 0.7) to (0.25, 0.75). The bubble shows
    // that x as 1.50 and that y as 75 %, joined by a separator.
    const auto to = screenFor (record, 0.25f, 0.75f);
    press (from);
    drag (from, to);
    EXPECT_NEAR (pattern.record[1].x, 0.25f, 1e-6f);
    EXPECT_EQ (canvas->gesture().dragLabel, "1.50" + juce::String::fromUTF8 ("  \xc2\xb7  ") + "75 %");
    release (from, to);
    EXPECT_TRUE (canvas->gesture().dragLabel.isEmpty());
}

//==============================================================================
// Point types and handles

TEST_F (CanvasFixture, TurningPointsIntoBezierKeepsTheCurveShape)
{
    struct Case { int lane; CurvePointType type; };
    // Each lane is tried with two non-Bezier types. Record curves are evaluated with the smooth
    // flag set and fader curves without it.
    const Case cases[] = { { record, CurvePointType::Smooth }, { record, CurvePointType::Linear }, { fader, CurvePointType::Linear }, { fader, CurvePointType::Smooth } };
    for (const auto& c : cases)
    {
        const std::vector<CurvePoint> points { pt (0.0f, 0.1f, c.type), pt (0.2f, 0.6f, c.type), pt (0.45f, 0.9f, c.type),
                                               pt (0.7f, 0.3f, c.type), pt (1.0f, 0.5f, c.type) };
        usePositionPattern (points, points);
        const bool smooth = c.lane == record;
        const auto before = pattern.curve ((CurveLane) c.lane);
        canvas->model.setSelection (c.lane, { 0, 1, 2, 3, 4 });
        // Turning every point into Bezier must choose handles that reproduce the old curve. The
        // curve is sampled at 101 x values from 0 to 1 and must match within 2e-4.
        canvas->model.setSelectedPointType (c.lane, CurvePointType::Bezier);

        const auto& after = pattern.curve ((CurveLane) c.lane);
        for (const auto& p : after)
            EXPECT_EQ (p.type, CurvePointType::Bezier);
        for (int i = 0; i <= 100; ++i)
        {
            const float x = (float) i / 100.0f;
            EXPECT_NEAR (evaluateCurve (after, x, false, 1.0f, smooth), evaluateCurve (before, x, false, 1.0f, smooth), 2e-4f)
                << "lane " << c.lane << " type " << (int) c.type << " x " << x;
        }
    }
}

TEST_F (CanvasFixture, MenuChoicesSetTypesAndResetHandles)
{
    usePositionPattern ({ pt (0.0f, 0.1f), pt (0.5f, 0.6f), pt (1.0f, 0.2f) }, { pt (0.0f, 0.0f), pt (0.5f, 1.0f), pt (1.0f, 0.0f) });
    // choice is the menu item id (1 Smooth, 2 Linear, 3 Hold, 4 Bezier, 5 Easy ease, 6 Reset
    // handles, 7 Delete, as the menu test lists them). A true handles skips the check for zero
    // handles. Cases run in order on one pattern, so choice 6 after choice 4 turns the Bezier
    // record point back into Smooth with its handles zeroed.
    struct Case { int lane, choice; CurvePointType type; bool handles; };
    const Case cases[] = {
        { record, 4, CurvePointType::Bezier, true }, { record, 6, CurvePointType::Smooth, false }, { record, 2, CurvePointType::Linear, false },
        { fader, 3, CurvePointType::Hold, false }, { fader, 5, CurvePointType::Bezier, false }, { record, 1, CurvePointType::Smooth, false },
    };
    for (const auto& c : cases)
    {
        canvas->model.setSelection (c.lane, { 1 });
        const auto steps = canvas->model.undoStack.size();
        canvas->applyPointMenuChoice (c.choice, c.lane);
        const auto& p = pattern.curve ((CurveLane) c.lane)[1];
        EXPECT_EQ (p.type, c.type) << "choice " << c.choice;
        if (c.choice == 5)
        {
            // Easy ease: flat handles a third of the way to each neighbour.
            EXPECT_NEAR (p.inX, -0.5f / 3.0f, 1e-6f);
            EXPECT_NEAR (p.outX, 0.5f / 3.0f, 1e-6f);
            EXPECT_EQ (p.inY, 0.0f);
            EXPECT_EQ (p.outY, 0.0f);
        }
        else if (! c.handles)
        {
            EXPECT_TRUE (p.inX == 0.0f && p.inY == 0.0f && p.outX == 0.0f && p.outY == 0.0f) << "choice " << c.choice;
        }
        // Every applied choice is exactly one undo step.
        EXPECT_EQ (canvas->model.undoStack.size(), steps + 1);
    }

    const auto before = pattern;
    canvas->applyPointMenuChoice (0, record);  // dismissed
    EXPECT_EQ (pattern, before);
    canvas->model.setSelection (fader, { 0, 2 });
    // Delete with fader {0, 2} selected removes both points and leaves only the middle one.
    canvas->applyPointMenuChoice (7, fader);
    EXPECT_EQ (pattern.fader.size(), 1u);
}

TEST_F (CanvasFixture, RightClickOpensTheLanesMenuOnPointsOnly)
{
    usePositionPattern ({ pt (0.0f, 0.1f, CurvePointType::Linear), pt (0.5f, 0.6f, CurvePointType::Linear), pt (1.0f, 0.2f) },
                        { pt (0.0f, 0.0f), pt (0.5f, 1.0f, CurvePointType::Linear), pt (1.0f, 0.0f) });

    // Right-clicking an unselected point selects it alone and opens one menu for its lane.
    press (screenOf (record, 1), mods::right);
    ASSERT_EQ (canvas->menus.size(), 1u);
    EXPECT_EQ (canvas->model.selection[record], std::vector<int> { 1 });
    // Formats a recorded menu as its id and text pairs, joined by commas.
    auto texts = [] (const RecordingCanvas::MenuCall& m) { juce::StringArray a; for (auto& i : m.items) a.add (juce::String (i.first) + " " + i.second); return a.joinIntoString (", "); };
    // The record lane's menu has no Hold item, and the fader's has no Smooth item. ticked holds
    // the id of the type the selection shares, here Linear (2).
    EXPECT_EQ (texts (canvas->menus[0]), "1 Smooth, 2 Linear, 4 Bezier, 5 Easy ease  (F9), 6 Reset handles, 7 Delete");
    EXPECT_EQ (canvas->menus[0].ticked, std::vector<int> { 2 });

    // A Smooth fader point counts as Linear; mixed types tick nothing.
    canvas->model.setSelection (fader, { 0, 1 });
    press (screenOf (fader, 1), mods::right);
    ASSERT_EQ (canvas->menus.size(), 2u);
    EXPECT_EQ (texts (canvas->menus[1]), "2 Linear, 3 Hold, 4 Bezier, 5 Easy ease  (F9), 6 Reset handles, 7 Delete");
    EXPECT_EQ (canvas->menus[1].ticked, std::vector<int> { 2 });
    EXPECT_EQ (canvas->model.selection[fader], (std::vector<int> { 0, 1 })) << "an already selected point keeps the selection";
    pattern.fader[2].type = CurvePointType::Hold;
    // With fader point 2 set to Hold, the selection {1, 2} mixes Linear and Hold.
    canvas->model.setSelection (fader, { 1, 2 });
    press (screenOf (fader, 1), mods::right);
    EXPECT_TRUE (canvas->menus.back().ticked.empty());

    // Right-clicking a handle or empty space opens nothing.
    canvas->model.setSelection (record, { 1 });
    const auto h = canvas->model.defaultHandles (record, 1);
    const auto P = screenOf (record, 1);
    // defaultHandles gives the handle offsets the point would show. The handle's screen spot lies
    // outX lane widths to the right of the point and outY value scales above it.
    const juce::Point<float> handle { P.x + h.outX * canvas->geometry().motionLaneBounds().getWidth(), P.y - h.outY * canvas->geometry().valueScale (record) };
    // hitTestPoint reports handle 1 for the outgoing handle, 0 for the incoming one and -1 for
    // none.
    ASSERT_EQ (canvas->hitTestPoint (handle).handle, 1);
    const auto menusBefore = canvas->menus.size();
    press (handle, mods::right);
    press (emptySpot (*canvas, record), mods::right);
    // Neither the handle nor the empty spot adds a menu.
    EXPECT_EQ (canvas->menus.size(), menusBefore);
}

TEST_F (CanvasFixture, DraggingAHandleMakesABezierPointAndTheOppositeHandleFollows)
{
    struct Case { int modifiers; const char* name; };
    // The modifier decides how the incoming handle reacts while the outgoing one is dragged. With
    // none it keeps its length and takes the same slope, shift mirrors it, and alt leaves it as it
    // was.
    const Case cases[] = { { 0, "same slope" }, { mods::shift, "mirror" }, { mods::alt, "opposite stays" } };
    for (const auto& c : cases)
    {
        // All points start Linear, so the drag itself must turn point 1 into Bezier.
        usePositionPattern ({ pt (0.0f, 0.2f, CurvePointType::Linear), pt (0.4f, 0.5f, CurvePointType::Linear), pt (0.6f, 0.3f, CurvePointType::Linear) });
        canvas->model.clearHistory();
        canvas->model.setSelection (record, { 1 });
        const auto before = canvas->model.defaultHandles (record, 1);
        const auto P = screenOf (record, 1);
        const float w = canvas->geometry().motionLaneBounds().getWidth(), vs = canvas->geometry().valueScale (record);
        const juce::Point<float> handle { P.x + before.outX * w, P.y - before.outY * vs };
        ASSERT_EQ (canvas->hitTestPoint (handle).handle, 1) << c.name;

        // Drag the outgoing handle to (0.1, +0.2) from the point.
        const juce::Point<float> to { P.x + 0.1f * w, P.y - 0.2f * vs };
        gesture (handle, to, c.modifiers);

        const auto& p = pattern.record[1];
        EXPECT_EQ (p.type, CurvePointType::Bezier) << c.name;
        EXPECT_NEAR (p.outX, 0.1f, 1e-3f) << c.name;
        EXPECT_NEAR (p.outY, 0.2f, 1e-3f) << c.name;
        if (c.modifiers == mods::shift)
        {
            EXPECT_NEAR (p.inX, -0.1f, 1e-3f);
            EXPECT_NEAR (p.inY, -0.2f, 1e-3f);
        }
        else if (c.modifiers == mods::alt)
        {
            EXPECT_NEAR (p.inX, before.inX, 1e-6f);
            EXPECT_NEAR (p.inY, before.inY, 1e-6f);
        }
        else
        {
            EXPECT_NEAR (p.inX, before.inX, 1e-6f) << "own length kept";
            // inY / inX matches the dragged handle's 0.2 / 0.1 = 2, so both handles lie on one
            // line through the point.
            EXPECT_NEAR (p.inY / p.inX, 2.0f, 1e-2f) << "same slope as the dragged handle";
        }
        // History was cleared before the case, so the whole handle drag is exactly one undo step.
        EXPECT_EQ (canvas->model.undoStack.size(), 1u) << c.name;
    }
}

TEST_F (CanvasFixture, HandleCannotReachPastItsNeighbourAndMirrorShrinksToTheRoom)
{
    // Point 1 sits at 0.7 between neighbours at 0.0 and 0.8, so its incoming handle has 0.7 of
    // room and its outgoing handle only 0.1. The incoming handle is set flat at -0.2.
    usePositionPattern ({ pt (0.0f, 0.2f), pt (0.7f, 0.5f), pt (0.8f, 0.3f) });
    canvas->model.setSelection (record, { 1 });
    canvas->model.makeBezierPoint (record, 1);
    pattern.record[1].inX = -0.2f;
    pattern.record[1].inY = 0.0f;
    const auto P = screenOf (record, 1);
    const float w = canvas->geometry().motionLaneBounds().getWidth(), vs = canvas->geometry().valueScale (record);
    const juce::Point<float> handle { P.x - 0.2f * w, P.y };
    ASSERT_EQ (canvas->hitTestPoint (handle).handle, 0);

    // Dragging the incoming handle to -0.9 clamps it to -0.7, with +0.1 of height. The shift
    // mirror would be (0.7, -0.1); scaled by 0.1 / 0.7 to fit the outgoing room, it becomes (0.1,
    // -0.1 * 0.1 / 0.7).
    gesture (handle, { P.x - 0.9f * w, P.y - 0.1f * vs }, mods::shift);
    const auto& p = pattern.record[1];
    EXPECT_NEAR (p.inX, -0.7f, 1e-3f) << "clamped to the previous point";
    EXPECT_NEAR (p.outX, 0.1f, 1e-3f) << "mirror scaled into the room of 0.1";
    EXPECT_NEAR (p.outY, -0.1f * 0.1f / 0.7f, 1e-3f);
}

TEST_F (CanvasFixture, SteppedFaderLaneKeepsZeroOrOneAndOffersNoHandles)
{
    usePositionPattern ({}, { pt (0.0f, 0.0f), pt (0.5f, 1.0f), pt (1.0f, 0.0f) });
    // With faderStepped set, the fader lane holds only the values 0 and 1.
    pattern.faderStepped = true;

    // A Ctrl-click at y 0.8 lands at x 0.25, between the first two points, and is stored as 1.
    click (screenFor (fader, 0.25f, 0.8f), mods::ctrl);
    ASSERT_EQ (pattern.fader.size(), 4u);
    EXPECT_EQ (pattern.fader[1].y, 1.0f);

    canvas->model.setSelection (fader, { 2 });
    const auto from = screenOf (fader, 2);
    // Point 2 (0.5, 1.0) dragged down by 0.6 reaches 0.4 and is stored as 0.
    gesture (from, from + juce::Point<float> (0.0f, 0.6f * canvas->geometry().valueScale (fader)));
    EXPECT_EQ (pattern.fader[2].y, 0.0f) << describe (pattern.fader);

    canvas->model.setSelection (fader, { 2 });
    const auto h = canvas->model.defaultHandles (fader, 2);
    const auto P = screenOf (fader, 2);
    const juce::Point<float> handle { P.x + h.outX * canvas->geometry().faderLaneBounds().getWidth(), P.y - h.outY * canvas->geometry().valueScale (fader) };
    // A stepped lane offers no handles, so the spot where a handle would sit hits none.
    EXPECT_EQ (canvas->hitTestPoint (handle).handle, -1);

    // Points copied while the lane was continuous paste as 0 or 1.
    pattern.faderStepped = false;
    // A point at 0.3 is copied while the lane is continuous and then pasted into the stepped lane.
    // The pasted point, which becomes the selection, is stored as 0.
    pattern.fader.push_back (pt (1.0f, 0.3f));
    canvas->model.setSelection (fader, { 4 });
    EXPECT_TRUE (key ('c', mods::ctrl));
    pattern.faderStepped = true;
    canvas->pasteX = 0.9f;
    EXPECT_TRUE (key ('v', mods::ctrl));
    ASSERT_EQ (canvas->model.selection[fader].size(), 1u);
    EXPECT_EQ (pattern.fader[(size_t) canvas->model.selection[fader][0]].y, 0.0f) << describe (pattern.fader);
}

//==============================================================================
// Speed patterns

TEST_F (CanvasFixture, FirstRecordEditOfASpeedPatternUndoesBackToTheSpeedPattern)
{
    installSample (2.0);
    pattern = {};
    // The record lane holds a speed pattern here, falling from 1.0 to -1.0, for a sample set up by
    // installSample (2.0).
    pattern.record = { pt (0.0f, 1.0f), pt (1.0f, -1.0f) };
    pattern.loopSample = false;  // each pass starts from the motor's speed 1: a path nine points hold
    const auto speedPattern = pattern;

    // At 0.5 the path has a point already: it takes the clicked height (a second point at that
    // moment would make the needle jump).
    click (emptySpot (*canvas, record, 0.5f, 0.1f), mods::ctrl);
    EXPECT_TRUE (pattern.recordPosition);
    // The Ctrl-click first converts the speed pattern into a nine-point position path and then
    // edits point 4 at x 0.5 instead of adding a tenth point. Both the live and the committed
    // pattern become position patterns.
    EXPECT_EQ (pattern.record.size(), 9u) << describe (pattern.record);
    EXPECT_NEAR (canvas->model.shownRecordValue (pattern.record[4].y), 0.1f, 1e-3f) << describe (pattern.record);
    EXPECT_TRUE (committed().recordPosition);

    // One undo restores the speed pattern exactly, and the conversion together with the edit is a
    // single history change.
    canvas->model.undo();
    EXPECT_EQ (pattern, speedPattern);
    EXPECT_EQ (historyChanges, 1);
}

// A press on the record lane shows a speed pattern's path as points even when nothing is
// edited; an edit of the other lane leaves the speed pattern as it was (the points it did not
// use are not published), and every edit still undoes back to the speed pattern.
TEST_F (CanvasFixture, ConversionByAPressAloneIsUndoneWithTheNextEdit)
{
    installSample (2.0);
    pattern = {};
    pattern.record = { pt (0.0f, 1.0f), pt (1.0f, 0.5f) };
    pattern.fader = { pt (0.0f, 0.2f) };
    const auto speedPattern = pattern;

    // A plain press on the record lane converts the curve for display only: no undo step and no
    // edit.
    click (emptySpot (*canvas, record, 0.5f, 0.1f));
    EXPECT_TRUE (pattern.recordPosition);
    EXPECT_TRUE (canvas->model.undoStack.empty());
    EXPECT_EQ (edits, 0);

    canvas->model.setSelection (fader, { 0 });
    // Up moves fader point 0 from 0.2 to 0.22. The committed pattern keeps the record curve as the
    // speed pattern, with recordPosition false.
    EXPECT_TRUE (key (juce::KeyPress::upKey));
    EXPECT_FALSE (committed().recordPosition) << "an edit of the fader lane moved the record lane";
    EXPECT_EQ (committed().record, speedPattern.record);
    EXPECT_NEAR (committed().fader[0].y, 0.22f, 1e-6f);
    canvas->model.undo();
    EXPECT_EQ (pattern, speedPattern);

    // An edit of the record lane uses the points.
    click (emptySpot (*canvas, record, 0.5f, 0.1f));
    canvas->model.setSelection (record, { 4 });
    EXPECT_TRUE (key (juce::KeyPress::upKey));
    EXPECT_TRUE (committed().recordPosition) << "the edited points are committed";
    canvas->model.undo();
    EXPECT_EQ (pattern, speedPattern);

    // The same through a paste.
    pattern = speedPattern;
    canvas->model.clearHistory();
    // The clipboard is filled directly, with record as its lane. Pasting it converts the speed
    // pattern first, and undo returns to it.
    canvas->model.clipboard = { pt (0.0f, 0.4f) };
    canvas->model.clipboardLane = record;
    EXPECT_TRUE (key ('v', mods::ctrl));
    EXPECT_TRUE (pattern.recordPosition);
    canvas->model.undo();
    EXPECT_EQ (pattern, speedPattern);
}

TEST_F (CanvasFixture, EditingAPositionCurveMovesTheStartWithIt)
{
    usePositionPattern ({ pt (0.0f, 0.3f), pt (1.0f, 0.8f) });
    // startPos starts far from the first point. After Up moves point 0 from 0.3 to 0.32, both the
    // live and the committed start equal that new first y.
    pattern.startPos = 0.9f;
    canvas->model.setSelection (record, { 0 });
    EXPECT_TRUE (key (juce::KeyPress::upKey));
    EXPECT_NEAR (pattern.startPos, 0.32f, 1e-5f);
    EXPECT_NEAR (committed().startPos, 0.32f, 1e-5f);
}

//==============================================================================
// Keyboard

TEST_F (CanvasFixture, ArrowKeysMoveBySteps)
{
    // dx and dy are the expected moves. Arrows move x by a grid step (two beats, four divisions:
    // 0.125) and with shift by an eighth of that; Up moves y by 0.02, and Down with shift by
    // 0.002.
    struct Case { int key, modifiers; float dx, dy; };
    const Case cases[] = {
        { juce::KeyPress::rightKey, 0, 0.125f, 0.0f }, { juce::KeyPress::leftKey, 0, -0.125f, 0.0f },
        { juce::KeyPress::rightKey, mods::shift, 0.125f / 8.0f, 0.0f },
        { juce::KeyPress::upKey, 0, 0.0f, 0.02f }, { juce::KeyPress::downKey, mods::shift, 0.0f, -0.002f },
    };
    for (const auto& c : cases)
    {
        usePositionPattern ({ pt (0.0f, 0.2f), pt (0.5f, 0.5f), pt (1.0f, 0.2f) }, {}, 2.0f);
        canvas->gridDivisions = 4;
        canvas->model.setSelection (record, { 1 });
        EXPECT_TRUE (key (c.key, c.modifiers));
        EXPECT_NEAR (pattern.record[1].x, 0.5f + c.dx, 1e-6f) << "key " << c.key << " mods " << c.modifiers;
        EXPECT_NEAR (pattern.record[1].y, 0.5f + c.dy, 1e-6f) << "key " << c.key << " mods " << c.modifiers;
    }

    // With nothing selected, the arrow keys are not consumed, so key returns false.
    canvas->model.clearSelection();
    EXPECT_FALSE (key (juce::KeyPress::rightKey));
    EXPECT_FALSE (key (juce::KeyPress::upKey));
}

TEST_F (CanvasFixture, DeleteUsesTheKeyOnlyWithASelection)
{
    usePositionPattern ({ pt (0.0f, 0.2f), pt (0.5f, 0.5f), pt (1.0f, 0.2f) });
    // Delete with an empty selection is not consumed and changes nothing.
    EXPECT_FALSE (key (juce::KeyPress::deleteKey));
    EXPECT_TRUE (canvas->model.undoStack.empty());

    canvas->model.setSelection (record, { 2, 0, 2 });  // a repeated index takes one point only
    // Backspace acts as Delete: points 0 and 2 are removed, only (0.5, 0.5) remains, and it counts
    // as one edit.
    EXPECT_TRUE (key (juce::KeyPress::backspaceKey));
    ASSERT_EQ (pattern.record.size(), 1u);
    EXPECT_EQ (pattern.record[0].x, 0.5f);
    EXPECT_EQ (edits, 1);
}

TEST_F (CanvasFixture, CtrlKeysWorkInEitherCase)
{
    for (int letter : { 'z', 'Z' })
    {
        usePositionPattern ({ pt (0.5f, 0.5f) });
        canvas->model.clearHistory();
        canvas->model.setSelection (record, { 0 });
        // Up pushes one undo step, from 0.5 to 0.52, so each letter case can walk through undo,
        // redo by Ctrl-Shift, undo again and redo by Ctrl-Y.
        key (juce::KeyPress::upKey);
        EXPECT_TRUE (key (letter, mods::ctrl));
        EXPECT_NEAR (pattern.record[0].y, 0.5f, 1e-6f) << "undo by " << (char) letter;
        EXPECT_TRUE (key (letter, mods::ctrl | mods::shift));
        EXPECT_NEAR (pattern.record[0].y, 0.52f, 1e-6f) << "redo by shift " << (char) letter;
        EXPECT_TRUE (key (letter, mods::ctrl));
        EXPECT_TRUE (key (letter == 'z' ? 'y' : 'Y', mods::ctrl));
        EXPECT_NEAR (pattern.record[0].y, 0.52f, 1e-6f) << "redo by y";
    }
    // An unbound Ctrl letter is not consumed.
    EXPECT_FALSE (key ('q', mods::ctrl));
}

TEST_F (CanvasFixture, SelectAllCopyAndPasteAtThePointer)
{
    usePositionPattern ({}, { pt (0.0f, 0.1f), pt (0.125f, 0.9f), pt (1.0f, 0.5f) }, 2.0f);
    canvas->model.activeLane = fader;
    // Ctrl-A selects every point of the active lane, here the fader lane.
    EXPECT_TRUE (key ('a', mods::ctrl));
    EXPECT_EQ (canvas->model.selection[fader], (std::vector<int> { 0, 1, 2 }));

    canvas->model.setSelection (fader, { 0, 1 });
    EXPECT_TRUE (key ('c', mods::ctrl));
    ASSERT_EQ (canvas->model.clipboard.size(), 2u);

    // The pointer over the record lane picks where the paste lands (snapped).
    canvas->mouseMove (event (screenFor (record, 0.52f, 0.5f), 0, {}));
    EXPECT_NEAR (canvas->pasteX, 0.52f, 1e-4f);
    EXPECT_TRUE (key ('v', mods::ctrl));
    // The two copied points keep their spacing of 0.125 and their y, landing at 0.5 and 0.625.
    // Sorted into the fader curve they become indices 2 and 3, and those are selected.
    ASSERT_EQ (pattern.fader.size(), 5u) << describe (pattern.fader);
    EXPECT_EQ (canvas->model.selection[fader], (std::vector<int> { 2, 3 }));
    EXPECT_NEAR (pattern.fader[2].x, 0.5f, 1e-6f);
    EXPECT_NEAR (pattern.fader[2].y, 0.1f, 1e-6f);
    EXPECT_NEAR (pattern.fader[3].x, 0.625f, 1e-6f);
    EXPECT_NEAR (pattern.fader[3].y, 0.9f, 1e-6f);

    // Pasting past the end clamps x to 1.
    canvas->pasteX = 0.95f;
    EXPECT_TRUE (key ('v', mods::ctrl));
    EXPECT_EQ (pattern.fader.back().x, 1.0f);
}

TEST_F (CanvasFixture, EscCancelsThePlacementFirstThenClearsTheSelection)
{
    usePositionPattern ({ pt (0.5f, 0.5f) });
    int cancelled = 0;
    canvas->onPlacementCancelled = [&] { ++cancelled; };
    canvas->model.setSelection (record, { 0 });
    // Opens the placement box while a point is selected.
    canvas->beginPlacement (1.0f, 1.0f);

    // The first Escape only cancels the placement: it reports the cancel once and keeps the
    // selection.
    EXPECT_TRUE (key (juce::KeyPress::escapeKey));
    EXPECT_EQ (cancelled, 1);
    EXPECT_FALSE (canvas->placementEditing);
    EXPECT_EQ (canvas->model.selection[record], std::vector<int> { 0 });

    // The second Escape finds no placement and clears the selection, with no further cancel
    // report.
    EXPECT_TRUE (key (juce::KeyPress::escapeKey));
    EXPECT_EQ (cancelled, 1);
    EXPECT_TRUE (canvas->model.selection[record].empty());
}

TEST_F (CanvasFixture, F9EasesTheSelection)
{
    usePositionPattern ({ pt (0.0f, 0.2f), pt (0.3f, 0.5f), pt (0.9f, 0.2f) });
    canvas->model.setSelection (record, { 0, 1, 2 });
    // F9 eases every selected point into a Bezier with flat handles a third of the way to each
    // neighbour. Point 1 at 0.3 gets -0.3 / 3 = -0.1 and 0.6 / 3 = 0.2, and the end points keep 0
    // on their outer side.
    EXPECT_TRUE (key (juce::KeyPress::F9Key));
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (pattern.record[i].type, CurvePointType::Bezier);
        EXPECT_EQ (pattern.record[i].inY, 0.0f);
        EXPECT_EQ (pattern.record[i].outY, 0.0f);
    }
    EXPECT_EQ (pattern.record[0].inX, 0.0f);
    EXPECT_NEAR (pattern.record[1].inX, -0.1f, 1e-6f);
    EXPECT_NEAR (pattern.record[1].outX, 0.2f, 1e-6f);
    EXPECT_EQ (pattern.record[2].outX, 0.0f);
}

TEST_F (CanvasFixture, KeysDoNothingWithoutAPattern)
{
    // With no pattern attached, no key is consumed.
    canvas->model.pattern = nullptr;
    for (int code : { (int) juce::KeyPress::deleteKey, (int) juce::KeyPress::escapeKey, (int) juce::KeyPress::F9Key })
        EXPECT_FALSE (key (code)) << code;
    EXPECT_FALSE (key ('z', mods::ctrl));
}

//==============================================================================
// History

TEST_F (CanvasFixture, UndoKeepsAHundredStepsAndANewEditEmptiesRedo)
{
    usePositionPattern ({ pt (0.5f, 0.0f) });
    canvas->model.setSelection (record, { 0 });
    // 101 shift-Up steps of 0.002 take y from 0 to 0.202, but the undo stack keeps only the latest
    // 100.
    for (int i = 0; i < 101; ++i)
        key (juce::KeyPress::upKey, mods::shift);  // +0.002 each
    EXPECT_EQ (canvas->model.undoStack.size(), 100u);

    // Undos beyond the stack do nothing. y stops at 0.002, the first step's result, and each real
    // undo counts one history change.
    for (int i = 0; i < 150; ++i)
        canvas->model.undo();
    EXPECT_NEAR (pattern.record[0].y, 0.002f, 1e-5f) << "the first edit can no longer be undone";
    EXPECT_EQ (canvas->model.redoStack.size(), 100u);
    EXPECT_EQ (historyChanges, 100);

    // Two redos reach 0.006 and leave 98 steps to redo.
    canvas->model.redo();
    canvas->model.redo();
    EXPECT_NEAR (pattern.record[0].y, 0.006f, 1e-5f);
    EXPECT_EQ (canvas->model.redoStack.size(), 98u);

    canvas->model.setSelection (record, { 0 });
    // A new edit (+0.02, giving 0.026) empties the redo stack, so the following redo changes
    // nothing.
    key (juce::KeyPress::upKey);
    EXPECT_TRUE (canvas->model.redoStack.empty());
    canvas->model.redo();
    EXPECT_NEAR (pattern.record[0].y, 0.026f, 1e-5f);
}

TEST_F (CanvasFixture, UndoRedoSequenceWalksThroughEveryState)
{
    usePositionPattern ({}, {}, 2.0f);
    // states[0] is the empty pattern. Each Ctrl-click on the fader lane at a grid x adds one
    // state, and deleting index 1 (x 0.5) adds the last.
    std::vector<KorvanePatternPreset> states { pattern };
    const float xs[] = { 0.125f, 0.5f, 0.75f };
    for (float x : xs)
    {
        click (screenFor (fader, x, 0.5f), mods::ctrl);
        states.push_back (pattern);
    }
    canvas->model.setSelection (fader, { 1 });
    key (juce::KeyPress::deleteKey);
    states.push_back (pattern);

    // Undoing from the last state walks back through every earlier one and leaves the fader
    // selection empty each time.
    for (int i = (int) states.size() - 2; i >= 0; --i)
    {
        canvas->model.undo();
        EXPECT_EQ (pattern, states[(size_t) i]) << "after undo to state " << i;
        EXPECT_TRUE (canvas->model.selection[fader].empty());
    }
    // One undo past the start still leaves the first state.
    canvas->model.undo();
    EXPECT_EQ (pattern, states[0]);
    for (size_t i = 1; i < states.size(); ++i)
    {
        canvas->model.redo();
        EXPECT_EQ (pattern, states[i]) << "after redo to state " << i;
    }
    // Four undos and four redos make 2 * 5 - 2 = 8 history changes; the undo past the start counts
    // none.
    EXPECT_EQ (historyChanges, (int) (2 * states.size() - 2));
}

//==============================================================================
// Limits

TEST_F (CanvasFixture, LaneHoldsAtMost256Points)
{
    std::vector<CurvePoint> full;
    // 255 evenly spaced points, one below the cap.
    for (int i = 0; i < 255; ++i)
        full.push_back (pt ((float) i / 255.0f, 0.5f));
    usePositionPattern (full, {}, 64.0f);  // points far more than a few of the deck's chunks apart

    // Shift keeps the added x free, so it lands at 0.999 rather than snapping onto an existing
    // point.
    click (screenFor (record, 0.999f, 0.2f), mods::ctrl | mods::shift);
    EXPECT_EQ (pattern.record.size(), 256u);
    const auto steps = canvas->model.undoStack.size();
    click (screenFor (record, 0.998f, 0.9f), mods::ctrl | mods::shift);
    EXPECT_EQ (pattern.record.size(), 256u) << "refused";
    EXPECT_EQ (canvas->model.undoStack.size(), steps) << "a refused add pushes nothing";

    // A paste stops at the cap.
    pattern.record.resize (250);
    canvas->model.clipboard.clear();
    for (int i = 0; i < 10; ++i)
        canvas->model.clipboard.push_back (pt (0.1f + 0.01f * (float) i, 0.3f));
    canvas->model.clipboardLane = record;
    canvas->pasteX = 0.5f;
    key ('v', mods::ctrl);
    EXPECT_EQ (pattern.record.size(), 256u);
    EXPECT_EQ (canvas->model.selection[record].size(), 6u);
}

TEST_F (CanvasFixture, HandPlacedRecordPointsStayInsideTheLoop)
{
    setParam (ParamIDs::loopStart, 0.2f);
    // The loop covers 0.2 to 0.6. Clicks 3 px inside the lane's top and bottom are stored as
    // exactly 1 and 0.
    setParam (ParamIDs::loopEnd, 0.6f);
    usePositionPattern ({}, {}, 2.0f);
    const auto m = canvas->geometry().motionLaneBounds();
    click ({ m.getX() + 0.5f * m.getWidth(), m.getY() + 3.0f }, mods::ctrl);
    click ({ m.getX() + 0.75f * m.getWidth(), m.getBottom() - 3.0f }, mods::ctrl);
    ASSERT_EQ (pattern.record.size(), 2u);
    EXPECT_EQ (pattern.record[0].y, 1.0f);
    EXPECT_EQ (pattern.record[1].y, 0.0f);

    canvas->model.setSelection (record, { 0 });
    const auto from = screenOf (record, 0);
    // Dragging 50 px above the lane keeps the point at 1.
    gesture (from, { from.x, m.getY() - 50.0f });
    EXPECT_EQ (pattern.record[0].y, 1.0f);
}

//==============================================================================
// Commit

TEST_F (CanvasFixture, CommittedPatternEvaluatesAsDrawn)
{
    usePositionPattern ({}, {}, 4.0f);
    // On four beats with four divisions a step is 1/16, so every clicked x is already on the grid.
    // Each lane gets three points, and all are then made Linear so that each segment is straight.
    canvas->gridDivisions = 4;
    struct Click { int lane; float x, y; };
    const Click clicks[] = {
        { record, 0.0f, 0.25f }, { record, 0.5f, 0.75f }, { record, 1.0f, 0.5f },
        { fader, 0.0f, 1.0f }, { fader, 0.25f, 0.0f }, { fader, 1.0f, 0.5f },
    };
    for (const auto& c : clicks)
        click (screenFor (c.lane, c.x, c.y), mods::ctrl);
    for (int lane : { record, fader })
    {
        canvas->model.setSelection (lane, { 0, 1, 2 });
        canvas->applyPointMenuChoice (2, lane);  // Linear
    }

    // committed() is the pattern the canvas published. It must be a position pattern holding
    // exactly the drawn points.
    const auto saved = committed();
    ASSERT_EQ (saved.record.size(), 3u) << describe (saved.record);
    ASSERT_EQ (saved.fader.size(), 3u) << describe (saved.fader);
    EXPECT_TRUE (saved.recordPosition);

    struct Probe { float x, record, fader; };
    // Expected values are straight lines between the clicks. Record at 0.125 is halfway from 0.25
    // to 0.75 over the first half, so 0.375; fader at 0.5 is 0 + (0.5 - 0.25) / 0.75 * 0.5 = 1/6.
    const Probe probes[] = { { 0.0f, 0.25f, 1.0f }, { 0.125f, 0.375f, 0.5f }, { 0.25f, 0.5f, 0.0f }, { 0.5f, 0.75f, 1.0f / 6.0f },
                             { 0.75f, 0.625f, 1.0f / 3.0f }, { 1.0f, 0.5f, 0.5f } };
    for (const auto& p : probes)
    {
        EXPECT_NEAR (evaluateCurve (saved.record, p.x, false, saved.startPos, true), p.record, 2e-3f) << "record at " << p.x;
        EXPECT_NEAR (evaluateCurve (saved.fader, p.x, saved.faderStepped, 1.0f, false), p.fader, 2e-3f) << "fader at " << p.x;
    }
    // startPos follows the record curve's first value, 0.25.
    EXPECT_NEAR (saved.startPos, 0.25f, 2e-3f);
}

//==============================================================================
// Segment drops and the placement box

TEST_F (CanvasFixture, SegmentDropsAreAcceptedSnappedAndReported)
{
    usePositionPattern ({}, {}, 2.0f);
    std::vector<std::pair<int, float>> drops;
    canvas->onSegmentDropped = [&] (int segment, float x) { drops.push_back ({ segment, x }); };
    const auto m = canvas->geometry().motionLaneBounds();
    // The drop point sits at x 0.3 of the motion lane, on a two-beat grid of 0.125 steps.
    const juce::Point<int> at { juce::roundToInt (m.getX() + 0.3f * m.getWidth()), juce::roundToInt (m.getCentreY()) };

    using Details = juce::DragAndDropTarget::SourceDetails;
    // Only descriptions with the seg: prefix are accepted, and the number after the prefix is the
    // segment.
    EXPECT_TRUE (canvas->isInterestedInDragSource (Details ("seg:4", nullptr, at)));
    EXPECT_FALSE (canvas->isInterestedInDragSource (Details ("file:4", nullptr, at)));

    // Hovering records the segment and the unsnapped x; leaving resets the segment to -1.
    canvas->itemDragMove (Details ("seg:4", nullptr, at));
    EXPECT_EQ (canvas->dropHoverSegment, 4);
    EXPECT_NEAR (canvas->dropHoverX, 0.3f, 2e-3f);
    canvas->itemDragExit (Details ("seg:4", nullptr, at));
    EXPECT_EQ (canvas->dropHoverSegment, -1);

    canvas->itemDragMove (Details ("seg:4", nullptr, at));
    // A drop reports the segment with x snapped: 0.3 / 0.125 = 2.4 rounds to 2, which gives 0.25.
    // The hover state is reset as well.
    canvas->itemDropped (Details ("seg:4", nullptr, at));
    EXPECT_EQ (canvas->dropHoverSegment, -1);
    ASSERT_EQ (drops.size(), 1u);
    EXPECT_EQ (drops[0].first, 4);
    EXPECT_NEAR (drops[0].second, 0.25f, 1e-6f);
}

TEST_F (CanvasFixture, PlacementHandlesResizeInGridStepsAndScaleWithinLimits)
{
    usePositionPattern ({ pt (0.0f, 0.3f), pt (1.0f, 0.7f) }, {}, 2.0f);
    canvas->gridDivisions = 4;
    canvas->placementPattern = pattern;
    // The box spans 0.25 to 0.75 of a two-beat lane, which is one beat wide, and grid steps are a
    // quarter beat.
    canvas->placementStart = 0.25f;
    canvas->placementEnd = 0.75f;
    canvas->placementVisible = true;
    canvas->beginPlacement (1.0f, 1.0f);

    std::vector<std::pair<float, float>> resized;
    canvas->onPlacementResized = [&] (float width, float scale) { resized.push_back ({ width, scale }); };
    int cancelled = 0;
    canvas->onPlacementCancelled = [&] { ++cancelled; };

    const auto box = canvas->placementBounds();
    const auto m = canvas->geometry().motionLaneBounds();
    const float beatWidth = m.getWidth() / 2.0f;

    // Right handle: a third of a beat more rounds to a quarter-beat step; far right stops at the room (1.5 beats).
    const juce::Point<float> right { box.getRight(), box.getCentreY() };
    press (right);
    EXPECT_EQ (canvas->gesture().dragGesture, CanvasDragMode::PlacementWidth);
    drag (right, right + juce::Point<float> (beatWidth / 3.0f, 0.0f));
    drag (right, right + juce::Point<float> (5.0f * beatWidth, 0.0f));
    drag (right, right - juce::Point<float> (5.0f * beatWidth, 0.0f));
    release (right, right);
    // Each drag reports a width in beats: first 1 + 1/3 rounded to 1.25, then the room up to the
    // lane end (0.75 of the lane, 1.5 beats), then the floor of one step.
    ASSERT_EQ (resized.size(), 3u);
    EXPECT_NEAR (resized[0].first, 1.25f, 1e-6f);
    EXPECT_NEAR (resized[1].first, 1.5f, 1e-6f);
    EXPECT_NEAR (resized[2].first, 0.25f, 1e-6f) << "never below one grid step";
    EXPECT_EQ (canvas->gesture().dragGesture, CanvasDragMode::None);

    // Top handle up enlarges, bottom handle down enlarges; both clamp to 0.1 .. 3.
    const juce::Point<float> top { box.getCentreX(), box.getY() }, bottom { box.getCentreX(), box.getBottom() };
    resized.clear();
    press (top);
    EXPECT_EQ (canvas->gesture().dragGesture, CanvasDragMode::PlacementScaleTop);
    // A small upward drag of the top handle gives a scale of 1.5, and a huge one the ceiling of 3.
    // A huge upward drag of the bottom handle shrinks the scale to the floor of 0.1, and scale
    // drags report the width unchanged at 1.
    drag (top, top - juce::Point<float> (0.0f, 0.35f * m.getHeight() * 0.5f));
    drag (top, top - juce::Point<float> (0.0f, 20.0f * m.getHeight()));
    release (top, top);
    press (bottom);
    EXPECT_EQ (canvas->gesture().dragGesture, CanvasDragMode::PlacementScaleBottom);
    drag (bottom, bottom - juce::Point<float> (0.0f, 20.0f * m.getHeight()));
    release (bottom, bottom);
    ASSERT_EQ (resized.size(), 3u);
    EXPECT_NEAR (resized[0].second, 1.5f, 1e-4f);
    EXPECT_EQ (resized[1].second, 3.0f);
    EXPECT_EQ (resized[2].second, 0.1f);
    EXPECT_EQ (resized[0].first, 1.0f);

    EXPECT_EQ (cancelled, 0);
    // Resizing the box is no edit of the pattern: nothing is pushed on the undo stack and nothing
    // is cancelled.
    EXPECT_TRUE (canvas->model.undoStack.empty());

    // A press anywhere else dismisses the box and edits nothing.
    const auto before = pattern;
    press (screenFor (record, 0.95f, 0.05f), mods::ctrl);
    EXPECT_EQ (cancelled, 1);
    EXPECT_FALSE (canvas->placementEditing);
    EXPECT_EQ (pattern, before);
}

TEST_F (CanvasFixture, HoverFollowsThePointerAndClearsOnExit)
{
    usePositionPattern ({ pt (0.5f, 0.5f) });
    // A pointer 2 px right of and 1 px below the point is close enough to hover it.
    canvas->mouseMove (event (screenOf (record, 0) + juce::Point<float> (2.0f, 1.0f), 0, {}));
    EXPECT_EQ (canvas->hoverLane, record);
    EXPECT_EQ (canvas->hoverIndex, 0);
    // Leaving the canvas clears the hovered index.
    canvas->mouseExit (event ({ -5.0f, -5.0f }, 0, {}));
    EXPECT_EQ (canvas->hoverIndex, -1);
}

TEST_F (CanvasFixture, HitTestPrefersHandlesThenTheNearestPoint)
{
    usePositionPattern ({ pt (0.0f, 0.2f), pt (0.5f, 0.5f, CurvePointType::Linear), pt (0.52f, 0.5f), pt (1.0f, 0.2f) },
                        { pt (0.5f, 0.5f) });
    const auto a = screenOf (record, 1), b = screenOf (record, 2);

    // Between two close points the nearer one wins.
    EXPECT_EQ (canvas->hitTestPoint (a + (b - a) * 0.3f).index, 1);
    EXPECT_EQ (canvas->hitTestPoint (b + (b - a) * 0.2f).index, 2);
    EXPECT_EQ (canvas->hitTestPoint (screenOf (fader, 0)).lane, fader);

    // Far from everything: nothing.
    const auto none = canvas->hitTestPoint (screenFor (record, 0.25f, 0.9f));
    // Far from every point, both lane and index are -1.
    EXPECT_EQ (none.lane, -1);
    EXPECT_EQ (none.index, -1);

    // A handle of a selected point lying over another point is found first; a handle within
    // 7u of its own point is not offered.
    canvas->model.setSelection (record, { 1 });
    pattern.record[1].type = CurvePointType::Bezier;
    pattern.record[1].outX = 0.02f;
    pattern.record[1].outY = 0.0f;
    pattern.record[1].inX = -0.2f;
    // Point 1's outgoing handle at +0.02 falls right on point 2 (x 0.52, same y), so the hit at b
    // goes to that handle, not to the point.
    pattern.record[1].inY = 0.0f;
    const auto hit = canvas->hitTestPoint (b);
    EXPECT_EQ (hit.lane, record);
    EXPECT_EQ (hit.index, 1);
    EXPECT_EQ (hit.handle, 1);

    pattern.record[1].outX = 0.001f;  // under a pixel from its point
    EXPECT_EQ (canvas->hitTestPoint (a + juce::Point<float> (0.001f * canvas->geometry().motionLaneBounds().getWidth(), 0.0f)).handle, -1);
}

TEST_F (CanvasFixture, CursorShowsWhatAPressWouldDo)
{
    usePositionPattern ({ pt (0.0f, 0.3f), pt (1.0f, 0.7f) }, {}, 2.0f);
    canvas->mouseMove (event (screenOf (record, 0) + juce::Point<float> (3.0f, 0.0f), 0, {}));
    // Near a point the cursor is a pointing hand; on empty lane space it is the normal cursor.
    EXPECT_TRUE (canvas->getMouseCursor() == juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    canvas->mouseMove (event (screenFor (record, 0.5f, 0.95f), 0, {}));
    EXPECT_TRUE (canvas->getMouseCursor() == juce::MouseCursor (juce::MouseCursor::NormalCursor));

    canvas->placementPattern = pattern;
    canvas->placementStart = 0.25f;
    canvas->placementEnd = 0.75f;
    canvas->beginPlacement (1.0f, 1.0f);
    const auto box = canvas->placementBounds();
    canvas->mouseMove (event ({ box.getCentreX(), box.getY() + 5.0f }, 0, {}));
    // Inside the placement box, 5 px from the top edge shows vertical resize and 5 px from the
    // right edge shows horizontal resize. 20 px inside the left edge the cursor is the normal one.
    EXPECT_TRUE (canvas->getMouseCursor() == juce::MouseCursor (juce::MouseCursor::UpDownResizeCursor));
    canvas->mouseMove (event ({ box.getRight() - 5.0f, box.getCentreY() }, 0, {}));
    EXPECT_TRUE (canvas->getMouseCursor() == juce::MouseCursor (juce::MouseCursor::LeftRightResizeCursor));
    canvas->mouseMove (event ({ box.getX() + 20.0f, box.getCentreY() }, 0, {}));
    EXPECT_TRUE (canvas->getMouseCursor() == juce::MouseCursor (juce::MouseCursor::NormalCursor));
}
