// A placed segment and the other edits around it: an edit of its own ends the placement (the
// box no longer splices again from the pattern as it was before the drop), and the selection
// never names points the splice has renumbered.

#include "DrawerTestKit.h"

namespace
{
    // Curve index of the record curve, used in selection calls.
    constexpr int record = 0;

    // Returns the library index of the named segment, or -1 when it is absent.
    int segmentNamed (const SequencerDrawer& d, const char* name)
    {
        for (size_t i = 0; i < d.library.segments.size(); ++i)
            if (d.library.segments[i].preset.name == name)
                return (int) i;
        return -1;
    }

    // Builds a left-button mouse event at pos, with downPos as the press point and the given
    // dragged flag.
    juce::MouseEvent mouseAt (EnvelopeCanvas& canvas, juce::Point<float> pos, juce::Point<float> downPos, bool dragged)
    {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos,
                                 juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &canvas, &canvas, juce::Time::getCurrentTime(), downPos, juce::Time::getCurrentTime(), 1, dragged);
    }

    // A drag of the placement box's right handle, as the user would make it.
    void dragRightHandle (EnvelopeCanvas& canvas, juce::Point<float> handle, float dx)
    {
        // Press, four equal steps, then release at the full offset; for dx = 60 the steps are 15,
        // 30, 45 and 60 px.
        canvas.mouseDown (mouseAt (canvas, handle, handle, false));
        for (int i = 1; i <= 4; ++i)
            canvas.mouseDrag (mouseAt (canvas, handle + juce::Point<float> (dx * (float) i / 4.0f, 0.0f), handle, true));
        canvas.mouseUp (mouseAt (canvas, handle + juce::Point<float> (dx, 0.0f), handle, true));
    }
}

// Each case makes a change the placement did not make, then checks the placement has ended. A
// later drag where the box was must leave the edit alone.
TEST_F (DrawerFixture, AnotherEditEndsThePlacementAndTheNextBoxDragKeepsIt)
{
    struct Case
    {
        const char* edit;
        std::function<void (SequencerDrawer&)> apply;
        std::function<bool (const KorvanePatternPreset&)> kept;
    };

    // Each kept test checks the edit survived. "+" takes customPattern's 3 beats to 4. Delete on
    // point 0 leaves a first point past x = 0. F9 turns point 0 into a Bezier point.
    const Case cases[] = {
        { "LOOP", [] (SequencerDrawer& d) { d.loopToggle.setToggleState (! d.pattern.loop, juce::sendNotificationSync); },
          [] (const KorvanePatternPreset& p) { return ! p.loop; } },
        { "SQUARE CUTS", [] (SequencerDrawer& d) { d.squareCutsToggle.setToggleState (! d.pattern.faderStepped, juce::sendNotificationSync); },
          [] (const KorvanePatternPreset& p) { return p.faderStepped; } },
        { "+", [] (SequencerDrawer& d) { d.longerButton.onClick(); },
          [] (const KorvanePatternPreset& p) { return p.lengthBeats == 4.0f; } },
        { "Delete", [] (SequencerDrawer& d)
          {
              d.canvas.model.setSelection (record, { 0 });
              EXPECT_TRUE (d.canvas.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
          },
          [] (const KorvanePatternPreset& p) { return p.record.front().x > 0.0f; } },
        { "F9", [] (SequencerDrawer& d)
          {
              d.canvas.model.setSelection (record, { 0 });
              EXPECT_TRUE (d.canvas.keyPressed (juce::KeyPress (juce::KeyPress::F9Key)));
          },
          [] (const KorvanePatternPreset& p) { return p.record.front().type == CurvePointType::Bezier; } },
    };

    const int backAndForth = segmentNamed (*drawer, "Back & Forth");
    ASSERT_GE (backAndForth, 0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.edit);
        drawer->selectSlot (5);
        // Reset per case so every edit starts from the same committed pattern.
        drawer->pattern = customPattern();  // three beats, a position pattern, loop on
        drawer->commitPattern();

        // Drops "Back & Forth" at x = 0.5 into a fresh pattern, starting a placement.
        drawer->dropSegment (backAndForth, 0.5f);
        ASSERT_TRUE (drawer->placement.placementActive);
        // The box and its right handle are taken before the edit, so the later drag aims where the
        // box used to be.
        const auto box = drawer->canvas.placementBounds();
        const juce::Point<float> handle (box.getRight(), box.getCentreY());
        const auto undoSteps = drawer->canvas.model.undoStack.size();

        c.apply (*drawer);
        EXPECT_FALSE (drawer->placement.placementActive);
        EXPECT_FALSE (drawer->canvas.placementEditing);
        EXPECT_FALSE (drawer->canvas.placementVisible);
        const auto edited = slot (5);
        EXPECT_TRUE (c.kept (edited));
        // The edit adds exactly one undo step of its own on top of the drop.
        EXPECT_EQ (drawer->canvas.model.undoStack.size(), undoSteps + 1) << "the edit is a step of its own";

        dragRightHandle (drawer->canvas, handle, 60.0f);
        // Had the placement survived, this drag would rebuild the pattern from its pre-drop base
        // and lose the edit.
        EXPECT_EQ (slot (5), edited) << "a drag where the box was must not splice again from the old base";
        EXPECT_TRUE (c.kept (slot (5)));
    }
}

TEST_F (DrawerFixture, DeleteAfterADropRemovesOnlySelectedPoints)
{
    drawer->selectSlot (6);
    drawer->pattern = customPattern();
    drawer->pattern.record = { point (0.0f, 0.5f), point (0.5f, 0.5f), point (1.0f, 0.2f) };
    drawer->commitPattern();

    // Selects the third record point, at x = 1, before the drop.
    drawer->canvas.model.setSelection (record, { 2 });  // (1, 0.2)
    drawer->dropSegment (segmentNamed (*drawer, "Back & Forth"), 0.25f);
    ASSERT_TRUE (drawer->placement.placementActive);
    // The splice renumbers points, so the drop clears the selection instead of keeping a stale
    // index.
    EXPECT_TRUE (drawer->canvas.model.selection[record].empty()) << "the splice renumbered the points the selection named";

    const auto placed = drawer->pattern;
    // With nothing selected, Delete reports the key unused and leaves the placed pattern
    // unchanged.
    EXPECT_FALSE (drawer->canvas.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    EXPECT_EQ (drawer->pattern, placed) << "nothing is selected, nothing goes";

    // The point the user picks now is the one that goes, and no other.
    const auto last = (int) drawer->pattern.record.size() - 1;
    // Selects the last point of the spliced pattern; the expected result is that pattern minus
    // exactly that point.
    drawer->canvas.model.setSelection (record, { last });
    EXPECT_TRUE (drawer->canvas.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    auto expected = placed.record;
    expected.erase (expected.begin() + last);
    EXPECT_EQ (slot (6).record, expected);

    // A resize renumbers them again.
    drawer->canvas.model.undo();
    drawer->dropSegment (segmentNamed (*drawer, "Back & Forth"), 0.25f);
    drawer->canvas.model.setSelection (record, { 1 });
    drawer->canvas.onPlacementResized (0.5f, 1.0f);
    // Resizing the placement also renumbers points, so it too clears the selection.
    EXPECT_TRUE (drawer->canvas.model.selection[record].empty());
}
