// Random sessions in a DAW: a host whose tempo differs from the BPM knob (slower and faster) or
// matches it or is missing, BPM SYNC off and on, STOP, LOOP and BOUNCE, host blocks of several
// sizes, and edits of every kind the panel offers, each committed as the panel commits it. After
// every step the whole pass plays where the lanes draw it, block by block.

#include "RandomSessions.h"

#include "patterns/CurveEvaluation.h"
#include "patterns/PatternTextWriter.h"

#include <array>
#include <iostream>

using namespace randompatterns;

namespace
{
    // Indexed by (int) edge in materialText and by m in the summary, so its order has to follow
    // the Edge values 0, 1 and 2 that random.nextInt (3) and session % 3 produce.
    constexpr const char* modeNames[] = { "STOP", "LOOP", "BOUNCE" };
}

// A random session keeps its current material in the fields below; applyMaterial hands all of it
// to the processor, and each step ends in played, which plays a whole pass, checks it against the
// lanes and keeps the tallies printed at the end.
struct HostTempoProperty : randompatterns::RandomSessionFixture
{
    host::TestPlayHead playHead;

    // What the session plays over now.
    Edge edge = Edge::loop;
    // These change only in the test body and changeMaterial, and reach the processor only through
    // applyMaterial.
    float knobBpm = 120.0f, smoothMs = 0.0f;
    std::optional<double> hostBpm;
    bool sync = false, motor = true;

    // The farthest any pass was off the lanes, in loops, and how many passes were played, kept per
    // mode and indexed by (size_t) edge.
    struct Worst { double distance = 0.0; int passes = 0; };
    std::array<Worst, 3> worstByMode;
    // hostPasses counts passes at a host tempo other than the knob's, and syncPasses is the subset
    // of those with SYNC on.
    int passes = 0, hostPasses = 0, syncPasses = 0;
    double worstWithHost = 0.0, worstWithSync = 0.0;

    HostTempoProperty()
    {
        // The processor reads the host's tempo from this play head; the destructor clears it again
        // because playHead dies with the fixture.
        processor->setPlayHead (&playHead);
        jumps = true;
    }
    ~HostTempoProperty() override { processor->setPlayHead (nullptr); }

    //==============================================================================
    void settle (double seconds = 0.8)
    {
        // Whole blocks run until at least seconds * rate frames have passed, so the last block can
        // overrun: at a rate of 44100, 0.8 s is 35280 frames, which is 80 blocks of 441 but 36
        // blocks (36000 frames) of 1000.
        for (int frames = 0; frames < (int) (seconds * rate); frames += framesPerBlock)
            process (framesPerBlock);
    }

    void applyMaterial()
    {
        playHead.bpm = hostBpm;
        set (ParamIDs::bpm, knobBpm);
        set (ParamIDs::bpmSync, sync ? 1.0f : 0.0f);
        set (ParamIDs::seqMomentum, smoothMs);
        // The mode goes to the parameter as the integer value of Edge.
        set (ParamIDs::boundaryMode, (float) (int) edge);
        set (ParamIDs::motor, motor ? 1.0f : 0.0f);
        set (ParamIDs::brake, 10.0f);  // with the motor off, the platter rests again soon after a pass
        // Lets the processor take up the new tempo, smoothing and mode before the next pass is
        // measured.
        settle();
    }

    juce::String materialText() const
    {
        return juce::String (modeNames[(int) edge]) + ", knob " + juce::String (knobBpm, 1) + " BPM, host "
             + (hostBpm.has_value() ? juce::String (*hostBpm, 1) : juce::String ("none")) + (sync ? ", SYNC" : "")
             + ", SMOOTH " + juce::String (smoothMs, 1) + (motor ? "" : ", motor off") + ", blocks of " + juce::String (framesPerBlock);
    }

    // The check after every step: the step is logged with its material, then one full pass is
    // played and measured.
    void played (const juce::String& what) override
    {
        steps.add (what + " [" + materialText() + "]");

        // With the motor off the lanes draw the platter spinning up from rest: the last pass's
        // spin has to brake away first.
        if (! motor)
            settle (0.3);

        const auto pass = playPass();
        ++passes;

        auto& worst = worstByMode[(size_t) edge];
        worst.distance = std::max (worst.distance, pass.worst);
        ++worst.passes;

        // A host that is missing, or within 0.01 BPM of the knob (case 1 of pickHostTempo), does
        // not count as a host tempo: a knob of 120 with a host of 120 is left out, while a host of
        // 114 counts.
        const bool hostRules = hostBpm.has_value() && std::abs (*hostBpm - knobBpm) > 0.01;
        if (hostRules)
        {
            ++hostPasses;
            worstWithHost = std::max (worstWithHost, pass.worst);
        }
        if (hostRules && sync)
        {
            ++syncPasses;
            worstWithSync = std::max (worstWithSync, pass.worst);
        }

        // The message lists every step since the session began, so a failing session can be
        // replayed from its seed.
        EXPECT_LT (pass.worst, tolerance) << pass.describe() << "\nafter: " << steps.joinIntoString ("\n  / ")
                                          << "\nslot: " << patternText (slot (drawer->selectedSlot));
    }

    // A point of the lane selected alone (the record lane shown as points first); -1 for none.
    int selectSomePoint (int lane)
    {
        if (lane == record)
            click (emptySpot (record));
        // Taken after the click, so for the record lane it is the curve as points.
        const auto& curve = drawer->pattern.curve ((CurveLane) lane);
        if (curve.empty())
            return -1;
        const int index = random.nextInt ((int) curve.size());
        canvas().model.setSelection (lane, { index });
        return index;
    }

    // The fader lane is chosen one time in three, and only when it has points; when it is empty,
    // no random number is drawn at all, which changes the rest of the session's sequence.
    int someLane() { return drawer->pattern.fader.empty() || random.nextInt (3) != 0 ? record : fader; }

    //==============================================================================
    // The edits, each as the user makes it.
    void pointType()
    {
        const int lane = someLane();
        if (selectSomePoint (lane) < 0)
            return;
        // Menu choices 1 to 6.
        const int choice = 1 + random.nextInt (6);
        canvas().applyPointMenuChoice (choice, lane);
        played ("point menu " + juce::String (choice) + (lane == record ? " on record" : " on fader"));
    }

    void easyEase()
    {
        if (selectSomePoint (someLane()) < 0)
            return;
        key (juce::KeyPress::F9Key);
        played ("easy ease");
    }

    void selectAllAndArrow()
    {
        click (emptySpot (record));
        key ('a', juce::ModifierKeys::commandModifier);
        const int keys[] = { juce::KeyPress::upKey, juce::KeyPress::downKey, juce::KeyPress::leftKey, juce::KeyPress::rightKey };
        key (keys[random.nextInt (4)], random.nextBool() ? juce::ModifierKeys::shiftModifier : 0);
        played ("select all, arrow");
    }

    // Copy two neighbouring record points, then paste them in this slot or in another one,
    // anywhere, near the end too.
    void copyAndPasteAnywhere()
    {
        if (! copyTwoRecordPoints())
            return;

        juce::String where = "this slot";
        if (random.nextBool())
        {
            // Adding 1 to 11 slots, modulo 12, never picks the selected slot: with slot 11
            // selected and a draw of 0, the paste goes to slot 0.
            const int other = (drawer->selectedSlot + 1 + random.nextInt (11)) % 12;
            // An empty slot first gets a random pattern at the current length, so the paste lands
            // among points.
            if (slot (other).record.empty())
                commitToSlot (other, randomPattern (random, drawer->pattern.lengthBeats, true));
            else
                drawer->selectSlot (other);
            where = "slot " + juce::String (other);
        }

        // Half the pastes fall in the last fifth of the lane, where copied points may run past the
        // end.
        const float x = random.nextBool() ? between (random, 0.8f, 1.0f) : between (random, 0.0f, 0.8f);
        hover (screenFor (record, x, 0.5f));
        key ('v', juce::ModifierKeys::commandModifier);
        played ("copy, paste at " + juce::String (x, 3) + " in " + where);
    }

    void undoRedo()
    {
        // From 1 to 20 undos, then from 0 up to as many redos as undos.
        const int undos = 1 + random.nextInt (20), redos = random.nextInt (undos + 1);
        for (int i = 0; i < undos; ++i)
            key ('z', juce::ModifierKeys::commandModifier);
        for (int i = 0; i < redos; ++i)
            key ('y', juce::ModifierKeys::commandModifier);
        played (juce::String (undos) + " undo, " + juce::String (redos) + " redo");
    }

    void preset()
    {
        const auto menu = drawer->createPresetMenu();
        const int choice = 1 + random.nextInt (menu.getNumItems());
        drawer->applyPresetChoice (choice);
        played ("PRESET " + drawer->pattern.name);
    }

    void saveAndUseSegment()
    {
        drawer->saveAsSegment();
        drawer->rebuildSegmentLibrary();
        drawer->useSegment (0);
        played ("+ SEG, then use it");
    }

    void toggleInfinity()
    {
        // The toggle's notification flips the pattern's loopSample, as a click on INFINITY does.
        drawer->infinityToggle.setToggleState (! drawer->pattern.loopSample, juce::sendNotificationSync);
        played ("INFINITY");
    }

    // The material: the knob, SMOOTH, the host's tempo, SYNC, the mode, the motor, the blocks.
    void pickHostTempo()
    {
        // Five outcomes, two of them faster: faster hosts come up 2 times in 5. The ranges stop 5%
        // short of the knob, far outside the 0.01 BPM that played treats as the knob's own tempo.
        switch (random.nextInt (5))
        {
            case 0:  hostBpm.reset(); break;
            case 1:  hostBpm = knobBpm; break;
            case 2:  hostBpm = knobBpm * between (random, 0.4f, 0.95f); break;  // slower
            default: hostBpm = knobBpm * between (random, 1.05f, 2.5f); break;  // faster
        }
    }

    void changeMaterial()
    {
        juce::String what;
        switch (random.nextInt (7))
        {
            case 0: knobBpm = between (random, 40.0f, 300.0f); what = "BPM"; break;
            // SMOOTH is exactly zero at least half the time.
            case 1: smoothMs = random.nextBool() ? 0.0f : between (random, 0.0f, 30.0f); what = "SMOOTH"; break;
            case 2: pickHostTempo(); what = "host tempo"; break;
            case 3: sync = ! sync; what = "SYNC"; break;
            case 4: edge = (Edge) random.nextInt (3); what = "mode"; break;
            case 5: motor = random.nextInt (4) != 0; what = "motor"; break;
            // The sizes include the odd 17 and the large 1000, which cut the pass at uneven
            // points.
            default: framesPerBlock = std::array<int, 5> { 441, 512, 64, 1000, 17 }[(size_t) random.nextInt (5)]; what = "block size"; break;
        }
        applyMaterial();
        played (what);
    }
};

TEST_F (HostTempoProperty, EveryPassPlaysWhereTheLanesDrawItWithAHostTempoSyncOrNotInEveryMode)
{
    constexpr int sessions = 240;

    for (int session = 0; session < sessions; ++session)
    {
        // A seed for each session lets any single session be rerun on its own.
        random.setSeed (3300 + session);
        steps.clear();

        // Over each run of six sessions, every pair of mode and SYNC comes up once: sessions 0 to
        // 2 without SYNC, 3 to 5 with it.
        edge = (Edge) (session % 3);
        sync = (session / 3) % 2 == 1;
        const auto loopSeconds = logBetween (random, 0.05f, 4.0f);
        const auto beats = random.nextInt (6) == 0 ? logBetween (random, 8.0f, 32.0f) : logBetween (random, 0.5f, 8.0f);
        // The knob is set so that one pass lasts 0.4 to 1.2 s, then clamped: 2 beats over 0.5 s
        // gives 240 BPM, while 16 beats over 1 s would give 960 and is held at 300.
        knobBpm = juce::jlimit (40.0f, 300.0f, 60.0f * beats / between (random, 0.4f, 1.2f));
        pickHostTempo();
        // Even sessions always have a host, at least 10% off the knob.
        if (session % 2 == 0 && ! hostBpm.has_value())
            hostBpm = knobBpm * (random.nextBool() ? between (random, 0.5f, 0.9f) : between (random, 1.1f, 2.0f));
        smoothMs = session % 4 == 0 ? 0.0f : (session % 4 == 1 ? 12.0f : between (random, 0.0f, 30.0f));
        motor = random.nextInt (6) != 0;
        framesPerBlock = session % 5 == 0 ? 512 : 441;

        const auto pattern = randomPattern (random, beats, true);
        steps.add ("session " + juce::String (session) + ": loop " + juce::String (loopSeconds, 3) + " s, " + patternText (pattern));
        SCOPED_TRACE (steps[0]);

        useMaterial (loopSeconds, knobBpm, edge, smoothMs);
        applyMaterial();
        commitToSlot (session % 12, pattern);
        played ("commit");

        // Long patterns get only 3 edits, others 7.
        for (int edit = 0, edits = beats > 8.0f ? 3 : 7; edit < edits; ++edit)
        {
            // Cases 15 to 18 all change the material, so 4 draws in 19 do that.
            switch (random.nextInt (19))
            {
                case 0:  doubleClick(); break;
                case 1:  movePoint (random.nextInt (4) == 0 ? 1.0f : 0.3f); break;
                case 2:  pointType(); break;
                case 3:  easyEase(); break;
                case 4:  selectAllAndArrow(); break;
                case 5:  deletePoint(); break;
                case 6:  copyAndPasteAnywhere(); break;
                case 7:  undoRedo(); break;
                case 8:  placeSegment(); break;
                case 9:  load(); break;
                case 10: preset(); break;
                case 11: saveAndUseSegment(); break;
                case 12: toggleLoop(); break;
                case 13: toggleInfinity(); break;
                case 14: changeLength(); break;
                default: changeMaterial(); break;
            }
            // A fatal failure inside a step ends the whole test, not just this session, because
            // later steps would build on a broken state.
            if (HasFatalFailure())
                return;
        }
    }

    // The totals are printed even when every pass stayed within tolerance, to show how close each
    // group came.
    std::cout << sessions << " sessions, " << passes << " passes (" << hostPasses << " at a host tempo other than the knob's, "
              << syncPasses << " of them with SYNC); worst " << worstWithHost << " of a loop with the host's tempo, "
              << worstWithSync << " with SYNC" << std::endl;
    for (int m = 0; m < 3; ++m)
        std::cout << "  " << modeNames[m] << ": " << worstByMode[(size_t) m].passes << " passes, worst "
                  << worstByMode[(size_t) m].distance << " of a loop" << std::endl;
}
