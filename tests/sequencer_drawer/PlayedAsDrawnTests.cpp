// The cases a user met where a slot played something other than what its lanes drew, each as it
// was met: the needle's start, a press that edits nothing, BOUNCE, a placement at scale 3 and a
// paste.

#include "PlayedDrawnKit.h"

#include "patterns/CurveEvaluation.h"
#include "patterns/PatternText.h"
#include "patterns/PatternTextWriter.h"

//==============================================================================
// The needle starts where the lane draws x = 0.

TEST_F (PlayedDrawnFixture, PathStartingPastTheLoopEndPlaysAsDrawnAfterItsFirstPointsAreDeleted)
{
    useMaterial (0.5, 120.0f);
    commitToSlot (3, steadyPattern (2.0f, 1.0f));  // 0.5 to 2.5 loops

    click (screenFor (record, 0.55f, 0.95f));  // empty lane area: converts, edits nothing
    ASSERT_TRUE (drawer->pattern.recordPosition);
    canvas().model.setSelection (record, { 0, 1, 2 });
    ASSERT_TRUE (key (juce::KeyPress::deleteKey));

    ASSERT_NEAR (evaluateCurve (drawer->pattern.record, 0.0f, false, 0.5f, true), 1.25f, 1e-3f) << curveText (drawer->pattern.record);
    EXPECT_NEAR (slot (3).startPos, 0.25f, 1e-3f);
    EXPECT_NEAR (drawer->canvas.model.needlePositionAt (0.0f), 0.25f, 1e-3f);

    const auto pass = playPass();
    EXPECT_LT (pass.worst, tolerance) << pass.describe();
}

TEST_F (PlayedDrawnFixture, LoadedPathPastTheLoopEndKeepsItsStartWhenTheFaderLaneIsEdited)
{
    useMaterial (0.5, 120.0f);
    drawer->selectSlot (4);

    auto file = scratch.getChildFile ("high.korvanepreset");
    auto high = pathPattern (2.0f, { linear (0.0f, 1.3f), linear (1.0f, 1.8f) });
    high.startPos = 0.3f;
    ASSERT_TRUE (file.replaceWithText (writePatternText (high)));
    drawer->loadPatternFile (file);
    ASSERT_NEAR (slot (4).startPos, 0.3f, 1e-6f);

    auto pass = playPass();
    EXPECT_LT (pass.worst, tolerance) << "as loaded: " << pass.describe();

    click (screenFor (fader, 0.5f, 0.4f), 0, 2);  // one crossfader point
    ASSERT_EQ (slot (4).fader.size(), 1u);
    EXPECT_NEAR (slot (4).startPos, 0.3f, 1e-6f) << "an edit of the fader lane moved the record lane";

    pass = playPass();
    EXPECT_LT (pass.worst, tolerance) << "after the fader point: " << pass.describe();
}

//==============================================================================
// A press that edits nothing does not change the sound.

TEST_F (PlayedDrawnFixture, PressOnTheRecordLaneThenLoopOffKeepsWhatTheSpeedPatternPlays)
{
    struct Case { const char* name; float beats; double loopSeconds; };
    const Case cases[] = {
        { "64 beats over a 1 s loop", 64.0f, 1.0 },
        { "2 beats over a 50 ms loop", 2.0f, 0.05 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        useMaterial (c.loopSeconds, 120.0f);
        commitToSlot (2, steadyPattern (c.beats, 1.0f));
        const auto before = slot (2);

        click (screenFor (record, 0.4f, 0.95f));
        drawer->loopToggle.setToggleState (false, juce::sendNotificationSync);

        const auto after = slot (2);
        EXPECT_FALSE (after.loop);
        EXPECT_EQ (after.recordPosition, before.recordPosition);
        EXPECT_EQ (after.record, before.record) << curveText (after.record);
        EXPECT_EQ (after.startPos, before.startPos);

        const auto pass = playPass();
        EXPECT_LT (pass.stillShare, 0.01) << "the needle stood still in " << pass.stillShare * 100.0 << " % of the pass";
        EXPECT_LT (pass.worst, tolerance) << pass.describe();
    }
}

TEST_F (PlayedDrawnFixture, SaveAsSegmentAfterAPressSavesTheSpeedPatternTheSlotPlays)
{
    useMaterial (1.0, 120.0f);
    commitToSlot (1, steadyPattern (2.0f, 1.0f));
    click (screenFor (record, 0.4f, 0.95f));
    ASSERT_TRUE (drawer->pattern.recordPosition) << "the press shows the needle path's points";

    drawer->saveAsSegment();

    const auto saved = segmentFolder.findChildFiles (juce::File::findFiles, false, "*.korvanepreset");
    ASSERT_EQ (saved.size(), 1) << drawer->statusText;
    KorvanePatternPreset read;
    ASSERT_TRUE (readPatternFile (saved[0], read).isEmpty());
    EXPECT_FALSE (read.recordPosition);
    EXPECT_EQ (read.record, slot (1).record) << curveText (read.record);
}

//==============================================================================
// BOUNCE reflects the needle at the loop's edges; the lanes show it where it plays.

TEST_F (PlayedDrawnFixture, BounceIsDrawnAsItPlays)
{
    struct Case { const char* name; KorvanePatternPreset pattern; };
    const Case cases[] = {
        { "speed 1 over two loops", steadyPattern (2.0f, 1.0f) },
        { "a path from 0.25 to 1.75", pathPattern (2.0f, { linear (0.0f, 0.25f), linear (1.0f, 1.75f) }) },
        { "a path that starts on the next lap", pathPattern (2.0f, { linear (0.0f, 1.25f), linear (1.0f, 2.75f) }) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        useMaterial (1.0, 120.0f, Edge::bounce);
        commitToSlot (6, c.pattern);

        const auto pass = playPass();
        EXPECT_LT (pass.worst, tolerance) << pass.describe();
    }
}

//==============================================================================
// A placed segment plays as drawn at every scale.

TEST_F (PlayedDrawnFixture, BackAndForthAtScaleThreeOnASteadyBasePlaysAsDrawn)
{
    useMaterial (0.5, 120.0f);
    commitToSlot (5, steadyPattern (2.0f, 1.0f));
    const int backAndForth = segmentNamed ("Back & Forth");
    ASSERT_GE (backAndForth, 0);

    drawer->dropSegment (backAndForth, 0.25f);
    drawer->resizePlacement (1.0f, 3.0f);
    ASSERT_TRUE (drawer->placement.placementActive);
    ASSERT_TRUE (slot (5).recordPosition);

    const auto pass = playPass();
    EXPECT_LT (pass.worst, tolerance) << pass.describe();

    // After the placed range the needle is back on the base's path.
    EXPECT_NEAR (drawer->canvas.model.needlePositionAt (0.9f), std::fmod (0.5f + 2.0f * 0.9f, 1.0f), tolerance);
}

//==============================================================================
// Paste follows the lap rule.

TEST_F (PlayedDrawnFixture, PastedPointsGoOntoTheLapThePathIsOnWhereTheyLand)
{
    useMaterial (0.5, 120.0f);
    commitToSlot (0, steadyPattern (2.0f, 1.0f));  // 0.5 to 2.5 loops
    drawer->gridBox.setSelectedId (4, juce::sendNotificationSync);  // 1/32: sixteen steps

    // Two points on the path's third lap, added where the lane shows the needle.
    click (screenFor (record, 0.8125f, 0.125f), 0, 2);
    click (screenFor (record, 0.9375f, 0.375f), 0, 2);
    std::vector<int> chosen;
    for (size_t i = 0; i < drawer->pattern.record.size(); ++i)
        if (std::abs (drawer->pattern.record[i].x - 0.8125f) < 1e-4f || std::abs (drawer->pattern.record[i].x - 0.9375f) < 1e-4f)
            chosen.push_back ((int) i);
    ASSERT_EQ (chosen.size(), 2u) << curveText (drawer->pattern.record);
    canvas().model.setSelection (record, chosen);
    ASSERT_TRUE (key ('c', juce::ModifierKeys::commandModifier));

    hover (screenFor (record, 0.3125f, 0.5f));
    ASSERT_TRUE (key ('v', juce::ModifierKeys::commandModifier));

    for (const float x : { 0.3125f, 0.4375f })
    {
        const auto at = std::find_if (drawer->pattern.record.begin(), drawer->pattern.record.end(),
                                      [x] (const CurvePoint& p) { return std::abs (p.x - x) < 1e-4f; });
        ASSERT_NE (at, drawer->pattern.record.end()) << curveText (drawer->pattern.record);
        EXPECT_NEAR (at->y, 0.5f + 2.0f * x, 0.01f) << "x " << x;
    }

    float slowest = 4.0f;
    for (int i = 0; i <= 400; ++i)
        slowest = std::min (slowest, patternSpeedAt (slot (0), (float) i / 400.0f, 0.5, 2.0, 1.0, 0.0));
    EXPECT_GT (slowest, 0.5f) << "a pasted point makes the needle sweep back";

    const auto pass = playPass();
    EXPECT_LT (pass.worst, tolerance) << pass.describe();
}

//==============================================================================
// A path the position range cannot hold is not cut short: the speed pattern stays, and says so.

TEST_F (PlayedDrawnFixture, PathTooLongForPointsKeepsTheSpeedPatternAndSaysSo)
{
    useMaterial (0.05, 120.0f);
    commitToSlot (8, steadyPattern (64.0f, 4.0f));  // 2560 loops in one pass
    const auto before = slot (8);

    click (screenFor (record, 0.4f, 0.5f));
    EXPECT_FALSE (drawer->pattern.recordPosition);
    EXPECT_TRUE (drawer->statusText.startsWith ("SPEED PATTERN KEPT")) << drawer->statusText;
    click (screenFor (record, 0.6f, 0.3f), 0, 2);
    EXPECT_EQ (slot (8), before) << "a double-click on the record lane added a point";

    drawer->dropSegment (segmentNamed ("Forward"), 0.5f);
    EXPECT_FALSE (drawer->placement.placementActive);
    EXPECT_TRUE (drawer->statusText.startsWith ("NOT PLACED")) << drawer->statusText;
    EXPECT_EQ (slot (8), before);

    const auto pass = playPass();
    EXPECT_LT (pass.worst, tolerance) << pass.describe();
}

//==============================================================================
// Review pictures: a path that runs over the loop's end, in the lanes, in its slot's preview and
// in a tile, in the editor's own size. build/review/sequencer_drawer/tall-path-1040-*.png

TEST_F (PlayedDrawnFixture, WritesReviewPicturesOfATallPathAt1040)
{
    auto tall = pathPattern (4.0f, { point (0.0f, 0.3f), point (0.25f, 1.15f), point (0.45f, 0.75f),
                                         point (0.7f, 1.9f), point (1.0f, 2.6f) });
    tall.name = "Tall Path";
    ASSERT_TRUE (segmentFolder.createDirectory().wasOk());
    ASSERT_TRUE (segmentFolder.getChildFile ("Tall Path.korvanepreset").replaceWithText (writePatternText (tall)));
    drawer->rebuildSegmentLibrary();
    ASSERT_EQ (drawer->library.segments.front().preset.name, "Tall Path");
    drawer->setSize (1040, 760);

    for (const auto edge : { Edge::loop, Edge::bounce })
    {
        useMaterial (1.0, 120.0f, edge);
        commitToSlot (3, tall);
        drawer->timerCallback();

        saveReviewImage (render(), edge == Edge::loop ? "tall-path-1040-loop" : "tall-path-1040-bounce");

        // The slot's preview, as painted, shows the path where the needle plays it.
        const NeedlePath path (slot (3), drawer->canvas.needleMaterial());
        for (int k = 0; k < SequencerKeyboard::previewSamples; ++k)
            EXPECT_NEAR (drawer->keyboard.previews[3][(size_t) k], path.shownAt ((float) k / 31.0f), 1e-5f) << "sample " << k;
    }
}
