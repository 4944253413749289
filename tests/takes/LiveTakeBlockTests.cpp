// Live takes through processBlock: the needle is scripted by the platter's motor over a loop
// region, the crossfader by its parameter, the starts by a touch of the disc, a held cut key and
// a MIDI note.
#include "common/AllocationCounter.h"
#include "common/BlockTestKit.h"

#include <functional>
#include <string>

namespace
{
    // A 2 s tone with a loop region of its first quarter (0.5 s of material): at speed 1 the
    // needle crosses the region twice a second. 120 BPM: a beat is half a second.
    struct LiveTakeBlock : blocktest::ProcessorTest
    {
        static constexpr int blockSize = 512;

        void SetUp() override
        {
            ProcessorTest::SetUp();
            ASSERT_TRUE (processor->installSample (blocktest::makeTone (88200), "/tmp/take-tone.wav", false));
            set (ParamIDs::triggerMode, 1.0f);   // Loop: the needle runs without a note
            set (ParamIDs::boundaryMode, 1.0f);  // and wraps at the region's end
            set (ParamIDs::loopEnd, 0.25f);
            set (ParamIDs::bpm, 120.0f);
            run (4);
        }

        LiveTakeCapture& take() { return processor->take; }
        TakeState state() { return take().getState(); }

        void run (int blocks, const juce::MidiBuffer& events = {})
        {
            for (int b = 0; b < blocks; ++b)
                process (blockSize, b == 0 ? events : juce::MidiBuffer {});
        }

        int runUntilNot (TakeState s, int limit = 2000)
        {
            int blocks = 0;
            while (state() == s && blocks < limit)
            {
                process (blockSize);
                ++blocks;
            }
            return blocks;
        }

        static juce::MidiBuffer noteOn (int note)
        {
            juce::MidiBuffer m;
            m.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 100);
            return m;
        }

        LiveTakeSnapshot collect()
        {
            LiveTakeSnapshot snap;
            EXPECT_TRUE (take().collectFinishedTake (snap));
            return snap;
        }

        // The ways a take starts, and how each is let go again.
        struct Start
        {
            const char* name;
            std::function<void (LiveTakeBlock&)> press, release;
            juce::MidiBuffer events;
        };

        std::vector<Start> starts()
        {
            return {
                { "touch of the disc", [] (LiveTakeBlock& t) { t.set (ParamIDs::mouseTouch, 1.0f); },
                  [] (LiveTakeBlock& t) { t.set (ParamIDs::mouseTouch, 0.0f); }, {} },
                { "held cut key", [] (LiveTakeBlock& t) { t.processor->keyCutHeld.store (true); },
                  [] (LiveTakeBlock& t) { t.processor->keyCutHeld.store (false); }, {} },
                // Note 60 plays slot 0's pattern when no take waits.
                { "MIDI note", [] (LiveTakeBlock& t) { t.set (ParamIDs::seqEnabled, 1.0f); },
                  [] (LiveTakeBlock& t)
                  {
                      EXPECT_TRUE (t.processor->patternPlayer.isIdle()) << "the note started a pattern";
                      juce::MidiBuffer off;
                      off.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
                      t.process (blockSize, off);
                  },
                  noteOn (60) },
            };
        }
    };
}

TEST_F (LiveTakeBlock, ArmedTakeWaitsForItsStartThenRecordsTheNeedleAcrossLoopWraps)
{
    for (auto& start : starts())
    {
        take().requestArm (4.0f);
        run (20);
        ASSERT_EQ (state(), TakeState::armed) << start.name << ": nothing starts an armed take by itself";

        const double clockAtStart = processor->deck.sampleClock;
        start.press (*this);
        run (1, start.events);
        start.release (*this);
        ASSERT_EQ (state(), TakeState::recording) << start.name;
        EXPECT_TRUE (processor->uiDeckActive.load()) << start.name << ": a recording take opens the gate";

        const int blocks = runUntilNot (TakeState::recording);
        ASSERT_EQ (state(), TakeState::finished) << start.name;
        EXPECT_NEAR (blocks * blockSize / rate, 2.0, 0.03) << start.name << ": 4 beats at 120 BPM";
        EXPECT_EQ (take().getProgress(), 1.0f) << start.name;

        const auto snap = collect();
        ASSERT_GE (snap.points.size(), 400u) << start.name;
        EXPECT_EQ (snap.lengthBeats, 4.0f) << start.name;
        EXPECT_NEAR (snap.regionSeconds, 0.5, 1e-9) << start.name;
        EXPECT_FALSE (snap.endedEarly) << start.name;
        EXPECT_EQ (snap.jumpCount, 0) << start.name;
        EXPECT_EQ (snap.points.front().beat, 0.0f) << start.name;
        EXPECT_EQ (snap.points.back().beat, 4.0f) << start.name;

        // About two seconds at speed 1 over a half-second region: four loop lengths, unwrapped,
        // exactly what the platter played from the start block to the end block, give or take
        // the part of those two blocks outside the take.
        const double played = (processor->deck.sampleClock - clockAtStart) / 0.5;
        const float travelled = snap.points.back().position - snap.points.front().position;
        EXPECT_NEAR (travelled, 4.0f, 0.25f) << start.name;
        EXPECT_NEAR (travelled, played, blockSize / rate / 0.5 * 2) << start.name;
        for (size_t i = 1; i < snap.points.size(); ++i)
            ASSERT_GE (snap.points[i].position, snap.points[i - 1].position) << start.name << ", point " << i;

        EXPECT_EQ (state(), TakeState::idle) << start.name;
    }
}

TEST_F (LiveTakeBlock, StopFinishesEarlyAndKeepsWhatWasRecorded)
{
    take().requestArm (8.0f);
    run (1);
    processor->keyCutHeld.store (true);
    run (1);
    processor->keyCutHeld.store (false);
    ASSERT_EQ (state(), TakeState::recording);

    run ((int) (1.0 * rate / blockSize));  // one second: two beats
    take().post (TakeCommand::stop);
    run (1);
    ASSERT_EQ (state(), TakeState::finished);

    const auto snap = collect();
    EXPECT_TRUE (snap.endedEarly);
    EXPECT_EQ (snap.lengthBeats, 8.0f);
    EXPECT_NEAR (snap.points.back().beat, 2.0f, 0.05f);
    EXPECT_GT (snap.points.size(), 200u);
}

TEST_F (LiveTakeBlock, CancelFromEveryState)
{
    struct Case { TakeState from, after; };
    using S = TakeState;
    for (const auto c : { Case { S::idle, S::idle }, Case { S::armed, S::idle }, Case { S::recording, S::idle },
                          Case { S::finished, S::finished } })
    {
        if (c.from != S::idle)
        {
            take().requestArm (0.25f);
            run (1);
        }
        if (c.from == S::recording || c.from == S::finished)
        {
            processor->keyCutHeld.store (true);
            run (1);
            processor->keyCutHeld.store (false);
        }
        if (c.from == S::finished)
            runUntilNot (S::recording);
        ASSERT_EQ (state(), c.from);

        take().post (TakeCommand::cancel);
        run (1);
        EXPECT_EQ (state(), c.after) << "cancel from " << (int) c.from;

        LiveTakeSnapshot snap;
        EXPECT_EQ (take().collectFinishedTake (snap), c.after == S::finished) << "cancel from " << (int) c.from;
        EXPECT_EQ (state(), S::idle);
    }
}

TEST_F (LiveTakeBlock, CrossfaderCutLandsOnTheChunkWhereItCrossedHalf)
{
    take().requestArm (4.0f);
    run (1);
    set (ParamIDs::mouseTouch, 1.0f);
    run (1);
    set (ParamIDs::mouseTouch, 0.0f);
    run (100);

    // The block ramps the crossfader from 1 to 0 across its 512 samples: it passes one half at
    // the middle of the block.
    const double beatsBefore = take().elapsedBeats;
    set (ParamIDs::crossfader, 0.0f);
    run (1);
    set (ParamIDs::crossfader, 1.0f);
    run (60);
    runUntilNot (TakeState::recording);

    const auto snap = collect();
    const TakePoint* cut = nullptr;
    for (const auto& p : snap.points)
        if (p.fader <= 0.5f)
        {
            cut = &p;
            break;
        }
    ASSERT_NE (cut, nullptr);
    const double expected = beatsBefore + 256.0 / rate * 2.0;
    EXPECT_NEAR (cut->beat, expected, 32.0 / rate * 2.0 * 1.01) << "the cut is placed to the chunk";
}

TEST_F (LiveTakeBlock, NeedleJumpIsCountedAndLeavesNoStep)
{
    take().requestArm (2.0f);
    run (1);
    processor->keyCutHeld.store (true);
    run (1);
    processor->keyCutHeld.store (false);
    run (20);

    // A click on the waveform, half a region away from the needle.
    const double before = take().position;
    set (ParamIDs::play, std::fmod (processor->deck.uiRegionPosition.load() + 0.5f, 1.0f));
    run (1);
    EXPECT_EQ (take().jumpCount.load(), 1);
    EXPECT_NEAR (take().position - before, blockSize / rate / 0.5, 0.01) << "only the motor's travel is recorded";
}

TEST_F (LiveTakeBlock, HostTempoSetsTheTakeLengthWithoutBpmSync)
{
    playHead.bpm = 60.0;
    take().requestArm (2.0f);
    run (1);
    processor->keyCutHeld.store (true);
    run (1);
    processor->keyCutHeld.store (false);
    const int blocks = runUntilNot (TakeState::recording);
    EXPECT_NEAR (blocks * blockSize / rate, 2.0, 0.03) << "2 beats at the host's 60 BPM";
    // The fit reads the take by its time: a beat of the host's, not of the BPM knob's 120.
    EXPECT_NEAR (collect().secondsPerBeat, 1.0, 1e-9);
}

TEST_F (LiveTakeBlock, PrepareDropsATakeInProgress)
{
    take().requestArm (4.0f);
    run (1);
    processor->keyCutHeld.store (true);
    run (1);
    processor->keyCutHeld.store (false);
    ASSERT_EQ (state(), TakeState::recording);

    processor->prepareToPlay (48000.0, blockSize);
    EXPECT_EQ (state(), TakeState::idle);
    EXPECT_EQ (take().framesPerPoint, 192);
}

TEST_F (LiveTakeBlock, ProcessBlockAllocatesNothingAndTakesNoLockWhileATakeIsArmedRecordedAndFinished)
{
    std::int64_t allocations = 0, locks = 0;
    auto counted = [&] (int blocks)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b)
        {
            allocation::ScopedCounter counter;
            processor->processBlock (buffer, midi);
            allocations += counter.allocations();
            locks += counter.locks();
        }
    };

    for (int round = 0; round < 3; ++round)
    {
        take().requestArm (1.0f);
        counted (3);
        processor->keyCutHeld.store (true);
        counted (1);
        processor->keyCutHeld.store (false);
        ASSERT_EQ (state(), TakeState::recording);
        counted (60);  // past the end of the take
        ASSERT_EQ (state(), TakeState::finished);
        if (round == 1)
        {
            take().requestArm (1.0f);  // drops the finished take
            counted (1);
            take().post (TakeCommand::cancel);
            counted (1);
        }
        else
        {
            collect();
        }
    }
    EXPECT_EQ (allocations, 0);
    if (allocation::locksAreCounted())
    {
        EXPECT_EQ (locks, 0);
    }
}

TEST_F (LiveTakeBlock, ArmingIsRefusedWhileAPatternPlaysOrSpinsBack)
{
    // The editor shows "RELEASE THE SEQUENCER KEY, THEN ARM AGAIN" when it finds the refusal.
    set (ParamIDs::seqEnabled, 1.0f);
    set (ParamIDs::seqRelease, 200.0f);
    ASSERT_NE (processor->patternBank.getAudioSlot (0), nullptr);
    run (1, noteOn (60));
    ASSERT_FALSE (processor->patternPlayer.isIdle());

    take().requestArm (4.0f);
    run (1);
    EXPECT_EQ (state(), TakeState::idle) << "while the pattern plays";
    EXPECT_TRUE (take().takeArmRejected());
    EXPECT_FALSE (take().takeArmRejected()) << "reported once";

    juce::MidiBuffer off;
    off.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
    process (blockSize, off);
    ASSERT_EQ (processor->patternPlayer.state, PatternPlayerState::backspin);
    take().requestArm (4.0f);
    run (1);
    EXPECT_EQ (state(), TakeState::idle) << "while the pattern spins back";
    EXPECT_TRUE (take().takeArmRejected());

    int blocks = 0;
    while (! processor->patternPlayer.isIdle() && blocks++ < 1000)
        run (1);
    take().requestArm (4.0f);
    run (1);
    EXPECT_EQ (state(), TakeState::armed) << "once the pattern is over";
    EXPECT_FALSE (take().takeArmRejected());
}

TEST_F (LiveTakeBlock, NotesStartNoPatternWhileATakeWaitsOrRecords)
{
    set (ParamIDs::seqEnabled, 1.0f);
    set (ParamIDs::cueC3, 0.31f);
    take().requestArm (2.0f);
    run (1);

    // An empty slot: the note jumps to cue C (KEY = FADER is off) and starts the take, whose
    // first point lands after the jump, so the jump is not counted.
    run (1, noteOn (61));
    ASSERT_EQ (state(), TakeState::recording);
    EXPECT_NEAR (take().points[0].position, 0.31f, 0.005f);
    EXPECT_EQ (take().jumpCount.load(), 0);
    run (1, noteOn (60));  // a filled slot
    EXPECT_TRUE (processor->patternPlayer.isIdle()) << "while recording";

    runUntilNot (TakeState::recording);
    collect();
    juce::MidiBuffer off;
    off.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
    process (blockSize, off);
    run (1, noteOn (60));
    EXPECT_FALSE (processor->patternPlayer.isIdle()) << "once the take is over, the slot plays again";
}
