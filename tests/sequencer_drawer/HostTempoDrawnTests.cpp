// The lanes draw at the tempo and rate that play, in a DAW as well as alone: each case as a user
// met it, with the host's play head set as a DAW sets it.

#include "PlayedDrawnKit.h"

#include "patterns/CurveEvaluation.h"
#include "patterns/FactoryPatterns.h"
#include "patterns/PatternTextWriter.h"

namespace
{
    // The height of the lane's drawing (0 .. 1 of the loop) at x, as the canvas draws it.
    float drawnAt (SequencerDrawer& drawer, float x) { return drawer.canvas.model.needlePositionAt (x); }
}

struct HostTempoFixture : PlayedDrawnFixture
{
    host::TestPlayHead playHead;

    HostTempoFixture() { processor->setPlayHead (&playHead); }
    ~HostTempoFixture() override { processor->setPlayHead (nullptr); }

    // The host's tempo and BPM SYNC, heard by the processor before anything is drawn.
    void hostAt (std::optional<double> bpm, bool sync = false)
    {
        playHead.bpm = bpm;
        set (ParamIDs::bpmSync, sync ? 1.0f : 0.0f);
        for (int i = 0; i < 20; ++i)
            process (framesPerBlock);
    }
};

//==============================================================================
// 1. A host tempo other than the knob's, SYNC off: the patterns play at the host's tempo.

TEST_F (HostTempoFixture, AHostTempoOtherThanTheKnobsIsTheTempoTheLanesDrawAt)
{
    // A 2-beat speed-1 pattern from 0.1 on a 4 s loop at BPM 90: one pass travels 1.333 s at
    // 90 BPM, 1 s at 120 and 2 s at 60.
    struct Case { const char* name; std::optional<double> host; float end; };
    const Case cases[] = {
        { "a DAW at 120", 120.0, 0.35f },
        { "a DAW at 60", 60.0, 0.6f },
        { "a DAW at the knob's 90", 90.0, 0.1f + 1.3333333f / 4.0f },
        { "no host", std::nullopt, 0.1f + 1.3333333f / 4.0f },
    };

    for (const auto& c : cases)
    {
        useMaterial (4.0, 90.0f);
        hostAt (c.host);
        commitToSlot (0, steadyPattern (2.0f, 1.0f, 0.1f));
        EXPECT_NEAR (drawnAt (*drawer, 1.0f), c.end, 1e-4f) << c.name;

        auto pass = playPass();
        EXPECT_LT (pass.worst, tolerance) << c.name << ": " << pass.describe();

        // The first edit of the record lane turns the speed pattern into points on that path.
        click (screenFor (record, 0.5f, 0.9f));
        click (screenFor (fader, 0.5f, 0.5f), 0, 2);
        ASSERT_TRUE (slot (0).recordPosition == false) << "an edit of the fader lane keeps the speed pattern";
        click (screenFor (record, 0.3f, 0.9f));
        canvas().model.setSelection (record, { 8 });
        ASSERT_TRUE (key (juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier));
        ASSERT_TRUE (slot (0).recordPosition) << c.name;
        EXPECT_NEAR (evaluateCurve (slot (0).record, 0.5f, false, 0.0f, true), 0.1f + 0.5f * (c.end - 0.1f), 1e-3f) << c.name;

        pass = playPass();
        EXPECT_LT (pass.worst, tolerance) << c.name << ", as points: " << pass.describe();
    }
}

TEST_F (HostTempoFixture, SlotPreviewsTilesAndTheCrossfaderPreviewFollowTheHostsTempo)
{
    // One loop up in half a pass over a 1.5 s loop: the needle follows at BPM 90, and falls
    // behind at a host's 180.
    useMaterial (1.5, 90.0f);
    const auto path = pathPattern (2.0f, { linear (0.0f, 0.1f), linear (0.5f, 1.1f), linear (1.0f, 1.1f) });
    commitToSlot (5, path);
    const NeedlePath atKnob (slot (5), drawer->canvas.needleMaterial());
    ASSERT_TRUE (atKnob.isWithinTopSpeed());

    hostAt (180.0);
    drawer->timerCallback();
    render();

    const NeedlePath atHost (slot (5), drawer->canvas.needleMaterial());
    ASSERT_FALSE (atHost.isWithinTopSpeed());
    float apart = 0.0f;
    for (int k = 0; k < SequencerKeyboard::previewSamples; ++k)
    {
        const auto x = (float) k / (float) (SequencerKeyboard::previewSamples - 1);
        EXPECT_NEAR (drawer->keyboard.previews[5][(size_t) k], atHost.shownAt (x), 1e-5f) << "sample " << k;
        apart = std::max (apart, std::abs (atHost.shownAt (x) - atKnob.shownAt (x)));
    }
    EXPECT_GT (apart, 0.1f) << "the host's tempo changes where the needle plays";
    EXPECT_DOUBLE_EQ (drawer->canvas.beatsPerMinute(), 180.0) << "the crossfader's preview smooths at the host's tempo";
    EXPECT_TRUE (drawer->segmentBank.material == drawer->canvas.needleMaterial()) << "the segment tiles draw over it too";
}

//==============================================================================
// 2. SYNC on, the host faster than the knob: the deck holds speed times rate to 4.

TEST_F (HostTempoFixture, SyncWithAFasterHostDrawsTheDecksTopSpeedWithTheRateFactorInIt)
{
    // Speed 4 at host 160 over BPM 120: the deck would play 5.33 and holds 4. A 2-beat pass
    // lasts 0.75 s: 3 s of a 4 s loop.
    useMaterial (4.0, 120.0f);
    hostAt (160.0, true);
    commitToSlot (0, steadyPattern (2.0f, 4.0f, 0.1f));
    EXPECT_NEAR (drawnAt (*drawer, 1.0f), 0.85f, 1e-4f);
    auto pass = playPass();
    EXPECT_LT (pass.worst, tolerance) << pass.describe();

    // The factory PRESET #2, before any edit.
    useMaterial (1.0, 120.0f);
    hostAt (160.0, true);
    drawer->selectSlot (2);
    drawer->createPresetMenu();
    drawer->applyPresetChoice (2);
    ASSERT_EQ (slot (2).name, KorvaneFactory::createPatterns()[1].name);
    pass = playPass();
    EXPECT_LT (pass.worst, tolerance) << "PRESET #2: " << pass.describe();
}

//==============================================================================
// A pattern owns the needle while it plays: with the Loop trigger held and SYNC on, the wrap of
// the DAW's own loop moves the host's beat but not the pass the lanes draw.

TEST_F (HostTempoFixture, APassUnderADawLoopWithTheLoopTriggerHeldPlaysAsDrawn)
{
    useMaterial (2.0, 120.0f, Edge::loop, 12.0f);
    set (ParamIDs::triggerMode, 1.0f);
    set (ParamIDs::trigger, 1.0f);

    // A DAW at 128 BPM looping 3 beats; the pattern's pass of 4 beats spans a wrap or two.
    double ppq = 0.0;
    beforeEachBlock = [&]
    {
        playHead.playing = true;
        playHead.ppq = ppq;
        ppq += framesPerBlock / rate * 128.0 / 60.0;
        if (ppq >= 3.0)
            ppq -= 3.0;
    };
    hostAt (128.0, true);

    struct Case { const char* name; KorvanePatternPreset pattern; };
    std::vector<Case> cases;
    for (int i = 0; i < 6; ++i)
        cases.push_back ({ "factory pattern", makeFactoryPattern (i, 60, 1.0f) });
    cases.push_back ({ "a steady speed", steadyPattern (4.0f, 1.0f, 0.1f) });
    cases.push_back ({ "speeds back and forth", patterntest::speedPattern ({ point (0.0f, -2.0f), point (0.3f, 3.0f), point (0.6f, 0.5f), point (1.0f, 2.0f) }, 4.0f, 0.3f) });

    for (auto& c : cases)
    {
        c.pattern.lengthBeats = 4.0f;
        commitToSlot (0, c.pattern);
        const auto pass = playPass();
        EXPECT_LT (pass.worst, tolerance) << c.name << " " << c.pattern.name << ": " << pass.describe();
    }
    beforeEachBlock = nullptr;
}

//==============================================================================
// 3. A point pasted into another slot shows where it showed when it was copied.

TEST_F (HostTempoFixture, APointPastedIntoAnotherSlotShowsTheHeightItWasCopiedAt)
{
    for (const auto edge : { Edge::loop, Edge::bounce })
    {
        useMaterial (1.0, 120.0f, edge);
        commitToSlot (0, pathPattern (2.0f, { linear (0.0f, 0.1f), linear (0.25f, 0.3f), linear (1.0f, 0.6f) }));
        canvas().model.setSelection (record, { 1 });
        ASSERT_TRUE (key ('c', juce::ModifierKeys::commandModifier));

        // Slot 1's path lies on the lap above the loop: from 1.1 to 1.9.
        commitToSlot (1, pathPattern (2.0f, { linear (0.0f, 1.1f), linear (1.0f, 1.9f) }));
        hover (screenFor (record, 0.5f, 0.5f));
        ASSERT_TRUE (key ('v', juce::ModifierKeys::commandModifier));

        const auto& chosen = canvas().model.selection[record];
        ASSERT_EQ (chosen.size(), 1u);
        const auto pasted = drawer->pattern.record[(size_t) chosen[0]];
        EXPECT_NEAR (canvas().pointToScreen (record, pasted).y, screenFor (record, 0.5f, 0.3f).y, 0.5f)
            << (edge == Edge::bounce ? "BOUNCE" : "LOOP") << ": pasted at " << pasted.y;

        const auto pass = playPass();
        EXPECT_LT (pass.worst, tolerance) << pass.describe();
    }
}

//==============================================================================
// 4. The first edit of a speed pattern moves nothing but what it edits, whatever SMOOTH is.

// The points play the speed pattern's path with what the platter's smoothing made of its speed
// changes, both stages of it, which the position pattern's own platter smooths again: over a loop
// of a twentieth of a second, what one stage lags after the change from -2 to 3 is some 0.02 of
// the loop, while the points hold the path to within 0.005.
TEST_F (HostTempoFixture, NudgingOnlyTheLastPointOfASpeedPatternMovesNothingBeforeIt)
{
    struct Case { float smoothMs; bool motorOn; double loopSeconds; float beats; bool carriesOn; };
    const Case cases[] = {
        { 0.0f, true, 1.0, 2.0f, true }, { 14.5f, true, 1.0, 2.0f, true }, { 30.0f, true, 1.0, 2.0f, true },
        { 14.5f, false, 1.0, 2.0f, true },
        { 14.5f, true, 0.05, 0.5f, false }, { 30.0f, true, 0.05, 0.5f, false }, { 14.5f, true, 0.05, 0.5f, true },
        { 30.0f, true, 0.05, 0.5f, true },
    };

    for (const auto& c : cases)
    {
        const auto name = "SMOOTH " + juce::String (c.smoothMs) + (c.motorOn ? "" : ", motor off") + ", a loop of "
                        + juce::String (c.loopSeconds) + " s" + (c.carriesOn ? ", INFINITY" : ", back each pass");
        set (ParamIDs::motor, c.motorOn ? 1.0f : 0.0f);
        set (ParamIDs::brake, 10.0f);
        useMaterial (c.loopSeconds, 120.0f, Edge::loop, c.smoothMs);
        hostAt (std::nullopt);
        auto speeds = patterntest::speedPattern ({ point (0.0f, -2.0f), point (0.3f, 3.0f), point (0.6f, 0.5f), point (1.0f, 2.0f) }, c.beats, 0.3f);
        speeds.loopSample = c.carriesOn;
        commitToSlot (0, speeds);
        const auto before = playPass().needle;

        click (screenFor (record, 0.5f, 0.6f));  // shows the path as points
        const auto last = canvas().pointToScreen (record, drawer->pattern.record.back());
        dragFromTo (last, last + juce::Point<float> (0.0f, -4.0f));
        ASSERT_TRUE (slot (0).recordPosition) << name;
        const auto after = playPass().needle;

        ASSERT_EQ (before.size(), after.size()) << name;
        double moved = 0.0;
        for (size_t i = 0; i < before.size(); ++i)
            if (before[i].first < 0.75f)
                moved = std::max (moved, circularDistance (before[i].second, after[i].second));
        EXPECT_LT (moved, tolerance) << name << ": the path before the last eighth moved by " << moved << " of a loop";
    }
}

//==============================================================================
// 5. Pasted points that would run past the end are left out, and the status line says so.

TEST_F (HostTempoFixture, PasteNearTheEndLeavesOutWhatDoesNotFitAndSaysHowMany)
{
    useMaterial (1.0, 120.0f);
    drawer->gridBox.setSelectedId (4, juce::sendNotificationSync);  // 1/32
    commitToSlot (0, pathPattern (2.0f, { linear (0.0f, 0.2f), linear (0.25f, 0.5f), linear (0.5f, 0.7f), linear (1.0f, 0.3f) }));
    const auto before = slot (0);

    canvas().model.setSelection (record, { 1, 2 });
    ASSERT_TRUE (key ('c', juce::ModifierKeys::commandModifier));
    hover (screenFor (record, 0.9375f, 0.5f));
    ASSERT_TRUE (key ('v', juce::ModifierKeys::commandModifier));

    const auto after = slot (0);
    ASSERT_EQ (after.record.size(), before.record.size() + 1) << curveText (after.record);
    EXPECT_EQ (after.record.back().x, 1.0f);
    EXPECT_NEAR (after.record.back().y, 0.3f, 1e-6f) << "the last point keeps its height";
    EXPECT_EQ (drawer->statusText, "PASTE  -  1 POINT DID NOT FIT, LEFT OUT");

    const auto pass = playPass();
    EXPECT_LT (pass.worst, tolerance) << pass.describe();

    drawer->undoButton.onClick();
    EXPECT_EQ (slot (0).record, before.record);
}

//==============================================================================
// 6. Short loops with jumps play as drawn whatever the host's blocks.

TEST_F (HostTempoFixture, ShortLoopsWithJumpsPlayAsDrawnWhateverTheBlocks)
{
    struct Case { const char* name; KorvanePatternPreset pattern; };
    const Case cases[] = {
        { "a position step", pathPattern (1.0f, { linear (0.0f, 0.2f), linear (0.4f, 0.3f), linear (0.4f, 0.9f), linear (1.0f, 1.4f) }) },
        { "held positions", pathPattern (1.0f, { point (0.0f, 0.1f, CurvePointType::Hold), point (0.5f, 0.7f, CurvePointType::Hold), linear (1.0f, 0.2f) }) },
        { "held speeds", patterntest::speedPattern ({ point (0.0f, -3.0f, CurvePointType::Hold), point (0.37f, 4.0f, CurvePointType::Hold), linear (0.71f, 0.5f), linear (1.0f, -1.0f) }, 1.0f, 0.4f) },
    };

    for (const auto& c : cases)
        for (const double loopSeconds : { 0.05, 0.1, 0.35 })
            for (const int block : { 441, 17, 1000 })
                for (const float smoothMs : { 0.0f, 12.0f })
                {
                    framesPerBlock = block;
                    useMaterial (loopSeconds, 120.0f, Edge::loop, smoothMs);

                    // As committed, and as loaded from a file.
                    commitToSlot (4, c.pattern);
                    auto pass = playPass();
                    EXPECT_LT (pass.worst, tolerance) << c.name << ", loop " << loopSeconds << " s, blocks of " << block << ", SMOOTH " << smoothMs
                                                      << ": " << pass.describe();

                    const auto file = scratch.getChildFile ("jumps.korvanepreset");
                    ASSERT_TRUE (file.replaceWithText (writePatternText (c.pattern)));
                    drawer->loadPatternFile (file);
                    pass = playPass();
                    EXPECT_LT (pass.worst, tolerance) << c.name << " loaded, loop " << loopSeconds << " s, blocks of " << block
                                                      << ", SMOOTH " << smoothMs << ": " << pass.describe();
                }
}

//==============================================================================
// 7. A point the needle cannot reach: the lanes draw the points' own curve too, where it
//    parts from the path that plays, and the status line says why.

namespace
{
    // Colourful pixels (the lanes' lines, not the grey grid) within a few pixels of a spot.
    int linePixelsNear (const juce::Image& image, juce::Point<float> spot)
    {
        const auto area = juce::Rectangle<int> (juce::roundToInt (spot.x) - 6, juce::roundToInt (spot.y) - 2, 13, 5);
        return countPixels (image, area, [] (juce::Colour c) { return isColourful (c); });
    }
}

TEST_F (HostTempoFixture, APointTheNeedleCannotReachSitsOnTheQuieterLineOfItsOwnCurve)
{
    // The factory "Back & Forth" over a 4 s loop asks for more than the top speed on its way to
    // the middle point; the needle turns back 0.16 of a loop short of it.
    drawer->setSize (1040, 760);
    for (const bool motorOn : { true, false })
    {
        set (ParamIDs::motor, motorOn ? 1.0f : 0.0f);
        useMaterial (4.0, 120.0f);
        commitToSlot (0, makeFactoryPattern (2, 60, 1.0f));
        drawer->timerCallback();

        const auto& middle = drawer->pattern.record[1];
        ASSERT_NEAR (middle.y, 0.8f, 1e-6f);
        EXPECT_GT (canvas().model.needlePositionAt (0.5f), 0.2f) << "the played path is drawn as it plays";
        EXPECT_LT (canvas().model.needlePositionAt (0.5f), 0.7f) << "the played path is drawn as it plays";
        EXPECT_EQ (canvas().model.pointsOutOfReach(), std::vector<int> { 1 });

        const auto image = renderComponent (canvas(), 1.0f, false);
        for (const float x : { 0.3f, 0.4f, 0.45f, 0.55f, 0.6f, 0.7f })
        {
            const auto own = screenFor (record, x, evaluateCurve (drawer->pattern.record, x, false, 0.5f, true));
            const auto played = screenFor (record, x, canvas().model.needlePositionAt (x));
            ASSERT_GT (played.y - own.y, 8.0f) << "x " << x;
            EXPECT_GT (linePixelsNear (image, own), 0)
                << "no line through the points' own curve at x " << x << (motorOn ? "" : ", motor off");
        }

        const auto pass = playPass();
        EXPECT_LT (pass.worst, tolerance) << pass.describe();
    }

    // An edit that leaves a point out of reach says so; one that changes nothing of that does
    // not; the lane of a path the needle follows shows no second line.
    set (ParamIDs::motor, 1.0f);
    useMaterial (2.0, 120.0f);
    commitToSlot (1, steadyPattern (2.0f, 1.0f, 0.5f));
    click (screenFor (record, 0.4375f, 0.72f), 0, 2);  // onto the point at 0.5, a little lower
    EXPECT_EQ (drawer->statusText, "") << "a point the needle reaches";
    EXPECT_TRUE (canvas().model.pointsOutOfReach().empty());

    click (screenFor (record, 0.75f, 0.1f), juce::ModifierKeys::shiftModifier, 2);
    EXPECT_EQ (drawer->statusText, SequencerDrawer::topSpeedText);
    EXPECT_FALSE (canvas().model.pointsOutOfReach().empty());

    click (screenFor (fader, 0.5f, 0.5f), 0, 2);
    EXPECT_EQ (drawer->statusText, "") << "an edit of the fader lane";
}

//==============================================================================
// Review pictures of item 7, at the editor's narrowest, own and widest size:
// build/review/sequencer_drawer/top-speed-*.png

TEST_F (HostTempoFixture, WritesReviewPicturesOfPointsTheNeedleCannotReach)
{
    for (const int width : { 880, 1040, 1560 })
    {
        drawer->setSize (width, juce::roundToInt (width * 760.0 / 1040.0));

        useMaterial (4.0, 120.0f);
        commitToSlot (0, makeFactoryPattern (2, 60, 1.0f));
        drawer->timerCallback();
        saveReviewImage (render().getClippedImage (canvas().getBounds()), "top-speed-back-and-forth-" + juce::String (width));

        useMaterial (2.0, 120.0f);
        commitToSlot (1, steadyPattern (2.0f, 1.0f, 0.5f));
        click (screenFor (record, 0.75f, 0.1f), juce::ModifierKeys::shiftModifier, 2);
        EXPECT_EQ (drawer->statusText, SequencerDrawer::topSpeedText);
        drawer->timerCallback();
        saveReviewImage (render(), "top-speed-added-point-" + juce::String (width));
    }
}

//==============================================================================
// A held pattern that takes the needle back to its start at every pass: each pass plays as the
// first, the one the lanes draw, also where the platter's speed at a pass's end is far from its
// speed at the start and SMOOTH makes the platter take its time to follow.
TEST_F (HostTempoFixture, EveryHeldPassOfAResettingPatternPlaysAsTheLaneDrawsIt)
{
    struct Case { const char* name; KorvanePatternPreset pattern; };
    const Case patterns[] = {
        { "speed -2.5 throughout", steadyPattern (2.0f, -2.5f, 0.7f) },
        { "speed -2 up to 3, down to 0.5, up to 2",
          patterntest::speedPattern ({ point (0.0f, -2.0f), point (0.3f, 3.0f), point (0.6f, 0.5f), point (1.0f, 2.0f) }, 2.0f, 0.3f) },
        { "factory pattern 2", makeFactoryPattern (2, 60, 1.0f) },
    };
    struct Host { const char* name; std::optional<double> bpm; bool sync; };
    const Host hosts[] = { { "no host", {}, false }, { "host 150, SYNC", 150.0, true } };

    for (const float smooth : { 0.0f, 12.0f })
        for (const auto& host : hosts)
            for (const auto edge : { Edge::stop, Edge::loop, Edge::bounce })
            {
                useMaterial (1.1, 100.0f, edge, smooth);
                hostAt (host.bpm, host.sync);
                for (const auto& c : patterns)
                {
                    auto p = c.pattern;
                    p.lengthBeats = 2.0f;
                    p.loop = true;
                    p.loopSample = false;
                    commitToSlot (0, p);
                    const auto passes = holdPasses (4);
                    ASSERT_EQ (passes.size(), 4u) << c.name;
                    for (size_t i = 0; i < passes.size(); ++i)
                        EXPECT_LT (passes[i], tolerance) << c.name << ", " << host.name << ", boundary mode " << (int) edge
                                                         << ", SMOOTH " << smooth << ": pass " << i + 1 << " is "
                                                         << passes[i] << " of a loop off the lane";
                }
            }
}
