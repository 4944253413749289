// Random patterns and random edits, each committed as the panel commits it, then played through
// the processor: after every commit the whole pass plays where the lanes draw it, in Loop and in
// Bounce, and a press on the record lane that edits nothing changes nothing that plays.

#include "RandomSessions.h"

#include "patterns/CurveEvaluation.h"
#include "patterns/PatternTextWriter.h"

using namespace randompatterns;

struct PlayedAsDrawnProperty : randompatterns::RandomSessionFixture
{
    PlayedAsDrawnProperty() { random.setSeed (26); }

    double worstOfAll = 0.0;
    int passes = 0;

    void played (const juce::String& what) override
    {
        steps.add (what);
        const auto pass = playPass();
        ++passes;
        worstOfAll = std::max (worstOfAll, pass.worst);
        EXPECT_LT (pass.worst, tolerance) << pass.describe() << "\nafter: " << steps.joinIntoString (" / ")
                                          << "\nslot: " << patternText (slot (drawer->selectedSlot));
    }

    // The edits, each as the user makes it.
    void pressThenLoop()
    {
        const auto before = slot (drawer->selectedSlot);
        click (emptySpot (record));
        drawer->loopToggle.setToggleState (! drawer->pattern.loop, juce::sendNotificationSync);

        const auto after = slot (drawer->selectedSlot);
        EXPECT_EQ (after.recordPosition, before.recordPosition) << steps.joinIntoString (" / ");
        EXPECT_EQ (after.record, before.record) << curveText (after.record) << "\nwas " << curveText (before.record);
        EXPECT_EQ (after.startPos, before.startPos);
        EXPECT_NE (after.loop, before.loop);
        played ("press, LOOP");
    }
};

TEST_F (PlayedAsDrawnProperty, AfterEveryCommitTheWholePassPlaysAsDrawnInLoopAndBounce)
{
    constexpr int cases = 40;

    for (int c = 0; c < cases; ++c)
    {
        const auto edge = c % 2 == 0 ? Edge::loop : Edge::bounce;
        const auto loopSeconds = logBetween (random, 0.05f, 4.0f);
        // Mostly shorter patterns, some up to 64 beats; the tempo keeps a pass short where it can.
        const auto beats = random.nextInt (5) == 0 ? logBetween (random, 16.0f, 64.0f) : logBetween (random, 0.25f, 16.0f);
        const auto bpm = juce::jlimit (40.0f, 300.0f, 60.0f * beats / between (random, 0.4f, 1.5f));
        const auto pattern = randomPattern (random, beats);
        // SMOOTH off, at its default, or anywhere up to 30 ms: the lanes draw the platter's lag too.
        const auto smooth = c % 3 == 0 ? 0.0f : (c % 3 == 1 ? 12.0f : between (random, 0.0f, 30.0f));

        steps.clear();
        steps.add ("case " + juce::String (c) + (edge == Edge::bounce ? " BOUNCE" : " LOOP") + ", loop "
                   + juce::String (loopSeconds, 3) + " s at " + juce::String (bpm, 1) + " BPM, SMOOTH "
                   + juce::String (smooth, 1) + " ms: " + patternText (pattern));
        SCOPED_TRACE (steps[0]);

        useMaterial (loopSeconds, bpm, edge, smooth);
        commitToSlot (c % 12, pattern);
        played ("commit");

        for (int edit = 0, edits = beats > 16.0f ? 2 : 4; edit < edits; ++edit)
        {
            switch (random.nextInt (9))
            {
                case 0: pressThenLoop(); break;
                case 1: deletePoint(); break;
                case 2: movePoint(); break;
                case 3: copyAndPaste(); break;
                case 4: doubleClick(); break;
                case 5: placeSegment(); break;
                case 6: load(); break;
                case 7: changeLength(); break;
                default: toggleLoop(); break;
            }

        }
    }

    std::cout << passes << " passes, the worst " << worstOfAll << " of a loop from the drawing" << std::endl;
}
