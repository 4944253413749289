// Edits that turn a speed pattern into a needle path: what the converted pattern plays, and that
// every edit of the record lane converts first.

#include "CanvasTestKit.h"

#include "patterns/PatternSlotBank.h"
#include "patterns/SegmentSplice.h"
#include "processor/ParameterIDs.h"

namespace
{

    // The slowest speed the pattern plays over x in 0 .. 1: 1 s of loop at 120 BPM.
    std::pair<float, float> slowestSpeed (const KorvanePatternPreset& p)
    {
        std::pair<float, float> slowest { 1.0e9f, -1.0f };
        for (int i = 0; i <= 2000; ++i)
        {
            const auto x = (float) i / 2000.0f;
            const auto v = patternSpeedAt (p, x, 1.0, 2.0, 1.0, 0.0);
            if (v < slowest.first)
                slowest = { v, x };
        }
        return slowest;
    }
}

TEST_F (CanvasFixture, DoubleClickIntoAnEmptySlotKeepsTheForwardPath)
{
    installSample (1.0);
    setParam (ParamIDs::bpm, 120.0f);  // the two beats travel exactly one loop
    pattern = PatternSlotBank().getSlotPattern (0);
    ASSERT_FALSE (pattern.recordPosition);

    // On the path: 0.3 of the way, the needle is at 0.8.
    press (screenFor (record, 0.3f, 0.8f), mods::shift, 2);
    ASSERT_TRUE (pattern.recordPosition);
    auto slowest = slowestSpeed (committed());
    EXPECT_GT (slowest.first, 0.95f) << "x=" << slowest.second << " speed=" << slowest.first << "\n" << describe (pattern.record);

    // Past the loop's end the lane shows the needle where it is inside the loop (1.2 as 0.2):
    // a point added there joins the path on the lap it is on.
    press (screenFor (record, 0.7f, 0.2f), mods::shift, 2);
    const auto added = std::find_if (pattern.record.begin(), pattern.record.end(),
                                     [] (const CurvePoint& p) { return std::abs (p.x - 0.7f) < 1e-3f; });
    ASSERT_NE (added, pattern.record.end()) << describe (pattern.record);
    EXPECT_NEAR (added->y, 1.2f, 0.01f);
    slowest = slowestSpeed (committed());
    EXPECT_GT (slowest.first, 0.9f) << "x=" << slowest.second << " speed=" << slowest.first << "\n" << describe (pattern.record);
    EXPECT_NEAR (screenOf (record, (int) (added - pattern.record.begin())).y, screenFor (record, 0.7f, 0.2f).y, 2.0f);

    // The lane draws the path folded into the loop: up from 0.5, over the loop's end at half the
    // pattern, on from the loop's start.
    saveReviewImage (render(), "double-click-past-the-loop-end");
}

TEST_F (CanvasFixture, SelectAllThenAnArrowOnASpeedPatternConvertsFirst)
{
    installSample (2.0);
    pattern = {};
    pattern.record = { pt (0.0f, 1.0f), pt (0.5f, 2.0f), pt (1.0f, 1.0f) };
    const auto speedPattern = pattern;

    auto converted = pattern;
    ASSERT_TRUE (needlePathPoints (pattern, canvas->needleMaterial(), converted.record));

    EXPECT_TRUE (key ('a', mods::ctrl));
    EXPECT_TRUE (pattern.recordPosition) << "select-all on the record lane converts like a press does";
    EXPECT_EQ (canvas->model.selection[record].size(), 9u);

    EXPECT_TRUE (key (juce::KeyPress::upKey));
    ASSERT_EQ (pattern.record.size(), 9u) << describe (pattern.record);
    for (size_t k = 0; k < 9; ++k)
        EXPECT_NEAR (pattern.record[k].y, converted.record[k].y + 0.02f, 1e-5f) << "point " << k;
    EXPECT_TRUE (committed().recordPosition);

    canvas->model.undo();
    EXPECT_EQ (pattern, speedPattern) << "one undo step leads back to the speed pattern";

    // Delete and F9 after select-all go the same way.
    for (const int code : { (int) juce::KeyPress::deleteKey, (int) juce::KeyPress::F9Key })
    {
        pattern = speedPattern;
        canvas->model.clearHistory();
        EXPECT_TRUE (key ('a', mods::ctrl));
        EXPECT_TRUE (key (code));
        EXPECT_TRUE (pattern.recordPosition) << "key " << code;
        canvas->model.undo();
        EXPECT_EQ (pattern, speedPattern) << "key " << code;
    }
}
