// A finished live take becomes the pattern of the slot it was armed for.
#include "DrawerTestKit.h"

#include "patterns/LiveTakeFit.h"

// Each case records a take into slot 1, applies it and checks the status line, the slot's fields
// and the bank's two copies. Slot 1 is reused, so each case overwrites the take of the case
// before.
TEST_F (DrawerFixture, AFinishedTakeIsWrittenWithTheStatusThatSaysHowItWasFitted)
{
    // A take that wraps round the loop is kept across its laps; only one that leaves what a
    // position curve can hold (-16 .. 17 loop lengths) is moved or squeezed.
    struct Case
    {
        // Label appended to every failure message, so a failing case can be told apart within the
        // loop.
        const char* name;
        // Take length in beats. It must come back unchanged as the slot's lengthBeats.
        float beats;
        // Needle position in loop lengths, unwrapped, for t from 0 to 1 over the take. recordTake
        // wraps it into 0..1 before handing it over.
        std::function<double (double)> position;
        // Exact status text the drawer must show after applying this take.
        const char* status;
    };
    // Worked ranges: "past the loop end" runs 0.7 to 1.2 and "over two loop lengths" runs 0.1 to
    // 2.5, both inside -16..17, so they are plain saves. "out 32.7" peaks at 33.2 at t = 0.5 and
    // returns, so it is moved. "over 34" ends at 34.1, so it is compressed. The needle jump adds
    // 0.4 in a single step once t passes 0.5.
    const Case cases[] = {
        { "inside the loop", 2.0f, [] (double t) { return 0.5 + 0.3 * std::sin (t * 6.283); }, "TAKE SAVED  -  UNDO TO GO BACK" },
        { "past the loop end", 2.0f, [] (double t) { return 0.7 + 0.5 * t; }, "TAKE SAVED  -  UNDO TO GO BACK" },
        { "over two loop lengths", 2.0f, [] (double t) { return 0.1 + 2.4 * t; }, "TAKE SAVED  -  UNDO TO GO BACK" },
        { "out 32.7 loop lengths and back", 64.0f, [] (double t) { return 0.5 + 32.7 * std::sin (t * 3.1416); },
          "TAKE SAVED  -  MOVED BACK INSIDE THE LOOP" },
        { "over 34 loop lengths", 32.0f, [] (double t) { return 0.1 + 34.0 * t; },
          "TAKE SAVED  -  MOVEMENT WIDER THAN THE LOOP, COMPRESSED" },
        { "a needle jump", 2.0f, [] (double t) { return 0.3 + 0.1 * t + (t > 0.5 ? 0.4 : 0.0); }, "TAKE SAVED  -  NEEDLE JUMPS IGNORED" },
        // 400 turns: more than a curve holds keys for.
        { "two hundred strokes out and back", 64.0f, [] (double t) { return 0.5 + 0.3 * std::sin (t * 6.2832 * 200.0); },
          "TAKE SAVED  -  TOO MANY MOVES, SIMPLIFIED" },
    };

    for (const auto& c : cases)
    {
        // Both the shown slot and the armed slot are 1, so the take needs no slot switch.
        drawer->selectSlot (1);
        drawer->takeSlot = 1;
        // The fader is fully open for the first half and closed after, a single cut. That is why
        // faderStepped must come out true.
        recordTake (c.beats, c.position, [] (double t) { return t < 0.5 ? 1.0f : 0.0f; });
        // ASSERT ends the whole test, not just this case, when the capture has not finished.
        // Applying an unfinished take would do nothing, and every later check would mislead.
        ASSERT_EQ (processor->take.getState(), TakeState::finished) << c.name;

        drawer->applyLiveTake();

        // Applying consumes the take, so the capture returns to idle for the next one.
        EXPECT_EQ (processor->take.getState(), TakeState::idle) << c.name << ": the take is handed back";
        EXPECT_EQ (drawer->statusText, juce::String (c.status)) << c.name;

        const auto s = slot (1);
        EXPECT_EQ (s.name, "Live Take") << c.name;
        EXPECT_TRUE (s.recordPosition) << c.name;
        EXPECT_TRUE (s.faderStandalone) << c.name;
        EXPECT_FALSE (s.loopSample) << c.name;
        EXPECT_TRUE (s.faderStepped) << c.name << ": the crossfader only cut";
        EXPECT_FLOAT_EQ (s.lengthBeats, c.beats) << c.name;
        EXPECT_GE (s.record.size(), (size_t) 2) << c.name;
        EXPECT_GE (s.fader.size(), (size_t) 2) << c.name;
        // The drawer's editable pattern must mirror what was written to the bank.
        EXPECT_EQ (drawer->pattern, s) << c.name;
        // The title joins the pattern name and the slot's note text with the separator built by
        // title().
        EXPECT_EQ (drawer->titleText, title ("Live Take", "C#5")) << c.name;
        // Every record point, in every case, must lie within the range a position curve holds.
        for (const auto& p : s.record)
            EXPECT_TRUE (p.y >= -16.0f && p.y <= 17.0f) << c.name << ": y " << p.y << " at x " << p.x;

        // The audio-side copy of slot 1 must exist and equal the bank's pattern.
        ASSERT_NE (bank().getAudioSlot (1), nullptr) << c.name;
        EXPECT_EQ (*bank().getAudioSlot (1), s) << c.name;
    }
}

// Slot 0 is shown while the take is armed for slot 3, and slot 3 already holds a pattern of its
// own.
TEST_F (DrawerFixture, ATakeArmedForAnotherSlotSwitchesToItAndOneUndoBringsItsPatternBack)
{
    auto previous = customPattern ("Before");
    bank().installPattern (3, previous);
    // The timer lets the drawer pick up the installed pattern before anything else happens.
    drawer->timerCallback();
    drawer->selectSlot (0);
    drawer->takeSlot = 3;

    recordTake (2.0f, [] (double t) { return 0.25 + 0.5 * t; });
    drawer->applyLiveTake();

    // The drawer and its keyboard both follow the take to slot 3.
    EXPECT_EQ (drawer->selectedSlot, 3);
    EXPECT_EQ (drawer->keyboard.selectedSlot, 3);
    EXPECT_EQ (slot (3).name, "Live Take");
    EXPECT_EQ (slot (0).name, "Back & Forth") << "the shown slot is not the take's";
    // Switching slots and writing the take together make one undo step, not two.
    ASSERT_EQ (drawer->canvas.model.undoStack.size(), (size_t) 1);

    // Undo must restore slot 3's earlier pattern in full: name, points and length.
    drawer->canvas.model.undo();
    auto restored = slot (3);
    EXPECT_EQ (restored.name, "Before");
    EXPECT_EQ (restored.record, previous.record);
    EXPECT_FLOAT_EQ (restored.lengthBeats, previous.lengthBeats);
}

TEST_F (DrawerFixture, TheLoopFlagOfTheSlotIsKeptByATake)
{
    auto p = customPattern();
    p.loop = false;
    bank().installPattern (0, p);
    drawer->timerCallback();

    // The take is one beat long, with the needle running from 0.5 down to 0.3.
    recordTake (1.0f, [] (double t) { return 0.5 - 0.2 * t; });
    drawer->applyLiveTake();
    // The take must not override the slot's loop = false.
    EXPECT_FALSE (slot (0).loop);
    EXPECT_FLOAT_EQ (slot (0).lengthBeats, 1.0f);
}

TEST_F (DrawerFixture, ATooShortTakeWritesNothingAndSaysSo)
{
    const auto before = slot (0);
    const int version = bank().getVersion();
    // stopAfterChunks = 1 posts stop right after the first chunk. The capture finishes with fewer
    // than two published points.
    recordTake (2.0f, [] (double t) { return 0.3 + t; }, {}, 1);
    ASSERT_EQ (processor->take.getState(), TakeState::finished);
    ASSERT_LT (processor->take.publishedCount.load(), 2);

    drawer->applyLiveTake();

    // Checked both against the shared constant and as literal text, so a change to either is
    // caught.
    EXPECT_EQ (drawer->statusText, juce::String (takeTooShortText));
    EXPECT_EQ (drawer->statusText, "TAKE TOO SHORT - NOTHING WRITTEN");
    // Nothing is written: slot, bank version and undo history all stay as they were.
    EXPECT_EQ (slot (0), before);
    EXPECT_EQ (bank().getVersion(), version);
    EXPECT_TRUE (drawer->canvas.model.undoStack.empty());
    // Even a rejected take is consumed.
    EXPECT_EQ (processor->take.getState(), TakeState::idle) << "the capture is free for the next take";
}

TEST_F (DrawerFixture, NothingHappensWithoutAFinishedTake)
{
    const int version = bank().getVersion();
    // First call with an idle capture, then a second call once it is only armed; neither may
    // write.
    drawer->applyLiveTake();
    processor->take.requestArm (2.0f);
    processor->take.applyCommand (false);
    drawer->applyLiveTake();
    // An armed take survives applyLiveTake untouched.
    EXPECT_EQ (processor->take.getState(), TakeState::armed);
    EXPECT_EQ (bank().getVersion(), version);
    // No status is set when there was nothing to apply.
    EXPECT_TRUE (drawer->statusText.isEmpty());
}

TEST_F (DrawerFixture, ATakeFinishedBeforeTheDrawerExistedIsDropped)
{
    // No drawer exists while this take is recorded and finished.
    destroyDrawer();
    recordTake (2.0f, [] (double t) { return 0.2 + 0.2 * t; });
    ASSERT_EQ (processor->take.getState(), TakeState::finished);
    const int version = bank().getVersion();

    // Creating the drawer discards a take that finished before it existed, returning the capture
    // to idle.
    makeDrawer();
    EXPECT_EQ (processor->take.getState(), TakeState::idle);
    drawer->applyLiveTake();
    EXPECT_EQ (bank().getVersion(), version);
    // Slot 0 keeps the fixture's starting pattern.
    EXPECT_EQ (slot (0).name, "Back & Forth");
}

TEST_F (DrawerFixture, ATakeAfterAnUnseenBankChangeUndoesToWhatTheBankHeld)
{
    // The drawer is hidden, so its timer does not see the bank change; the take must still be
    // undoable to what the slot really held.
    drawer->setVisible (false);
    // Installed straight into the bank while the drawer is hidden.
    auto outside = customPattern ("Outside");
    bank().installPattern (0, outside);
    drawer->timerCallback();
    // The drawer still shows the old pattern, confirming the timer did not refresh it.
    ASSERT_EQ (drawer->pattern.name, "Back & Forth");

    recordTake (2.0f, [] (double t) { return 0.4 + 0.1 * t; });
    drawer->applyLiveTake();
    ASSERT_EQ (slot (0).name, "Live Take");

    // Undo restores what the bank held ("Outside"), not the stale pattern the drawer was showing.
    drawer->canvas.model.undo();
    EXPECT_EQ (slot (0).name, "Outside");
    EXPECT_EQ (slot (0).record, outside.record);
}

TEST_F (DrawerFixture, WhileATakeRecordsForTheShownSlotThePlayheadIsItsProgress)
{
    // Armed for slot 0, which is the shown slot.
    drawer->takeSlot = 0;
    processor->take.requestArm (4.0f);
    processor->take.applyCommand (false);
    processor->take.requestStart();
    // Forty-one 512-frame chunks at 2 beats per second cover about 0.95 of the 4 beats, so the
    // take is still recording.
    processor->take.recordTakeBlock (512, 2.0, rate, 1.0, 4.0, 0.3f, 1.0f);
    for (int i = 0; i < 40; ++i)
        processor->take.recordTakeBlock (512, 2.0, rate, 1.0, 4.0, 0.3f, 1.0f);
    ASSERT_EQ (processor->take.getState(), TakeState::recording);

    drawer->timerCallback();
    // While recording for the shown slot, the canvas playhead tracks take progress instead of the
    // transport.
    EXPECT_NEAR (drawer->canvas.playhead, processor->take.getProgress(), 1e-6f);
    EXPECT_GT (drawer->canvas.playhead, 0.0f);

    drawer->selectSlot (1);
    drawer->timerCallback();
    // Once another slot is shown, the playhead is -1 and no longer follows the take.
    EXPECT_EQ (drawer->canvas.playhead, -1.0f);
}
