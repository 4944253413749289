// Beat sync through what a DAW does every day, each case on the same set-up (SimulatedDaw.h): a
// 2 s tone as a 4-beat loop at `bpm` 120, the trigger held in Loop mode, BPM SYNC on, the host
// at 128 BPM in 512-sample blocks. "Off" is the needle against ppq * 60 / bpm folded into the
// loop. Every case also holds the output's largest step to what the tone itself steps by.
#include "common/MessagePump.h"
#include "common/PatternMakers.h"
#include "common/ScratchFolder.h"
#include "common/SimulatedDaw.h"
#include "patterns/CurveEvaluation.h"

#include <functional>
#include <iomanip>
#include <iostream>
#include <sstream>

using daw::BeatSyncTest;
using daw::LockCount;

namespace
{
// A crossfaded jump may step a little beyond the tone's own largest step (the two voices move
// apart while one fades out); a restart without one steps by several times it.
constexpr float stepAllowance = 1.25f;
}

//==============================================================================
// 1. A locate or a DAW loop while playing re-locks as a start does.

TEST_F (BeatSyncTest, ALocateWhilePlayingRelocksToTheNewBeat)
{
    play (2.0);
    ASSERT_LT (std::abs (offMs()), 0.01) << "locked from the start";

    daw.locate (37.3);
    play (4.0);
    printFigures ("locate to beat 37.3");
    EXPECT_LT (std::abs (offMs()), 5.0) << "ms off after the locate";
    EXPECT_LE (steps.largest, signalStep() * stepAllowance) << "the tone itself steps by " << signalStep();
}

TEST_F (BeatSyncTest, ADawLoopWhilePlayingRelocksAtEveryWrap)
{
    struct Case { const char* name; double loopBeats; };
    const Case cases[] = { { "6 beats", 6.0 }, { "5.5 beats", 5.5 }, { "8 beats (two loops)", 8.0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        restart();
        double worst = 0.0;  // at a block end after the host's loop first wrapped
        int wraps = 0;
        play (10.0, blockSize, [&] (int)
        {
            if (wraps > 0)
                worst = std::max (worst, std::abs (offMs()));
            // The host reports the position after its loop's wrap at the next block.
            if (daw.ppq >= c.loopBeats)
            {
                daw.locate (std::fmod (daw.ppq, c.loopBeats));
                ++wraps;
            }
        });
        printFigures (juce::String ("DAW loop of ") + c.name);
        EXPECT_LT (std::abs (offMs()), 5.0) << "ms off at the end";
        EXPECT_LT (worst, 5.0) << "ms off at worst at a block end after " << wraps << " wraps";
        EXPECT_LE (steps.largest, signalStep() * stepAllowance) << "the tone itself steps by " << signalStep();
    }
}

// A hand on the record owns the needle: the wraps of the host's loop do not pull the record from
// under it. The host's next jump after the hand lets go brings the loop back to the beat.
TEST_F (BeatSyncTest, TheHostsJumpsLeaveTheRecordUnderTheHandAndRelockAfterIt)
{
    struct Case { const char* name; float handSpeed; };
    const Case cases[] = { { "held still", 0.0f }, { "dragged back", -0.3f }, { "pushed on", 0.6f } };
    constexpr double dawLoopBeats = 3.0;
    const auto dawLoop = [&] (int) { if (daw.ppq >= dawLoopBeats) daw.locate (std::fmod (daw.ppq, dawLoopBeats)); };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        restart();
        play (2.0);
        ASSERT_LT (std::abs (offMs()), 0.01) << "locked before the hand takes the record";

        set (ParamIDs::handSpeed, c.handSpeed);
        set (ParamIDs::mouseTouch, 1.0f);
        play (0.3, blockSize, dawLoop);  // the platter comes to the hand's speed

        // From here the needle moves block by block as the hand turns it, never by a jump.
        const double loopFrames = loopSeconds * loop->sampleRate;
        const double handFrames = std::abs (c.handSpeed) * blockSize * loop->sampleRate / rate;
        double last = processor->deck.position, largestMove = 0.0;
        play (6.0, blockSize, [&] (int b)
        {
            dawLoop (b);
            const double moved = std::fmod (processor->deck.position - last + 1.5 * loopFrames, loopFrames) - 0.5 * loopFrames;
            largestMove = std::max (largestMove, std::abs (moved));
            last = processor->deck.position;
        });
        std::cout << "[ figures  ] a hand " << c.name << " under a 3-beat DAW loop: the needle moved by at most " << largestMove
                  << " frames in a block (the hand turns it " << handFrames << ")\n";
        EXPECT_LT (largestMove, handFrames + 64.0) << "frames the needle moved in one block under the hand";

        set (ParamIDs::mouseTouch, 0.0f);
        set (ParamIDs::handSpeed, 0.0f);
        play (4.0, blockSize, dawLoop);
        printFigures (juce::String ("after the hand let go (") + c.name + ")");
        EXPECT_LT (std::abs (offMs()), 5.0) << "ms off after the host's next wraps";
    }
}

// A live take keeps what the user plays: the host's jumps while it records (the wrap of its loop,
// a locate, the end of a count-in) do not move the needle, so the take holds no jump it would
// leave out and play back shifted by. The host's next jump after the take puts the loop back on
// the beat.
TEST_F (BeatSyncTest, TheHostsJumpsLeaveARecordingTakeAsPlayed)
{
    struct Case { const char* name; double startPpq; std::function<void (daw::Transport&)> during; };
    const Case cases[] = {
        { "the wrap of a DAW loop 2..5", 2.5, [] (daw::Transport& d) { if (d.ppq >= 5.0) d.locate (d.ppq - 3.0); } },
        { "a locate to beat 17.25", 1.3, [done = false] (daw::Transport& d) mutable { if (! done && d.ppq >= 3.2) { d.locate (17.25); done = true; } } },
        { "a count-in from beat -4", -2.0, [] (daw::Transport&) {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        restart();
        useSequencer();
        if (c.startPpq < 0.0)
            daw.locate (-4.0);
        while (daw.ppq < c.startPpq)
            block (32);

        // The motor plays on at the synced rate: the needle moves by the same small step each block.
        const auto take = recordTake ([&] (int) { c.during (daw); });
        std::cout << "[ figures  ] a take under " << c.name << ": the needle moved by at most " << take.largestMoveMs
                  << " ms of material in a 32-sample block; " << take.jumpsLeftOut << " jumps left out of the take\n";
        EXPECT_EQ (take.jumpsLeftOut, 0) << "jumps the take left out";
        EXPECT_LT (take.largestMoveMs, 2.0) << "ms of material the needle moved in one block";

        daw.locate (daw.ppq + 2.0);
        play (1.0);
        EXPECT_LT (std::abs (offMs()), 5.0) << "ms off after the host's next jump";
    }
}

//==============================================================================
// 2. A count-in or pre-roll locks once the position is known.

TEST_F (BeatSyncTest, ACountInOrPreRollLocksOnceThePositionIsKnown)
{
    struct Case { const char* name; double startPpq; double triggerAtPpq; };
    const Case cases[] = {
        { "count-in from -1.5 with the trigger held", -1.5, -100.0 },
        { "pre-roll from -4, trigger pressed at -2.5", -4.0, -2.5 },
        { "pre-roll from -1, trigger pressed at 0.25", -1.0, 0.25 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        restart();
        set (ParamIDs::trigger, c.triggerAtPpq < c.startPpq ? 1.0f : 0.0f);
        daw.locate (c.startPpq);
        play (6.0, blockSize, [&] (int)
        {
            if (daw.ppq >= c.triggerAtPpq)
                set (ParamIDs::trigger, 1.0f);
        });
        printFigures (c.name);
        EXPECT_LT (std::abs (offMs()), 5.0) << "ms off at the end";
        EXPECT_LE (steps.largest, signalStep() * stepAllowance) << "the tone itself steps by " << signalStep();
    }
}

//==============================================================================
// 3. A sample-rate change reloads the same file for the new rate without a restart.

namespace
{
juce::File writeToneFile (const ScratchFolder& folder, const SampleData& tone)
{
    auto file = folder.getChildFile ("beat-sync-tone.wav");
    auto stream = file.createOutputStream();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), tone.sampleRate, (unsigned int) tone.buffer.getNumChannels(), 32, {}, 0));
    if (writer == nullptr)
        return {};
    stream.release();
    writer->writeFromAudioSampleBuffer (tone.buffer, 0, tone.buffer.getNumSamples());
    return file;
}
}

TEST_F (BeatSyncTest, ASampleRateChangeKeepsTheNeedleTheLoopAndTheLockWithNoStep)
{
    ScratchFolder folder;
    const auto file = writeToneFile (folder, *loop);
    ASSERT_TRUE (file.existsAsFile());
    juce::String outcome = "pending";
    processor->loadSampleAsync (file, true, [&] (juce::String s) { outcome = s; });
    ASSERT_TRUE (messagepump::pumpUntil ([&] { return outcome != "pending"; }));
    ASSERT_EQ (outcome, "");
    set (ParamIDs::loopStart, 0.0f);
    set (ParamIDs::loopEnd, 1.0f);
    play (1.5);
    ASSERT_EQ (processor->deck.sample->sampleRate, 44100.0);
    ASSERT_LT (std::abs (offMs()), 0.01);

    for (const double newRate : { 96000.0, 48000.0 })
    {
        SCOPED_TRACE (newRate);
        const auto* before = processor->deck.sample;
        processor->prepareToPlay (newRate, blockSize);
        rate = newRate;
        daw.sampleRate = newRate;
        steps = {};  // a prepare is a new start for the host's audio too

        // Blocks go on while the reload for the new rate decodes in the background.
        int blocksUntilReload = 0;
        ASSERT_TRUE (messagepump::pumpUntil ([&]
        {
            block (blockSize);
            ++blocksUntilReload;
            return processor->deck.sample != before && processor->deck.sample->sampleRate == newRate;
        }));
        const double offAtReload = offMs();
        play (1.5);

        std::cout << "[ figures  ] " << newRate << " Hz: reload after " << blocksUntilReload << " blocks, "
                  << offAtReload << " ms off at the reload, " << offMs() << " ms at the end, largest step "
                  << steps.largest << " (the tone itself " << signalStep() << ")\n";
        EXPECT_LT (std::abs (offMs()), 5.0) << "ms off at the end";
        EXPECT_LE (steps.largest, signalStep() * stepAllowance) << "the tone itself steps by " << signalStep();
        EXPECT_FLOAT_EQ (raw (ParamIDs::loopStart), 0.0f);
        EXPECT_FLOAT_EQ (raw (ParamIDs::loopEnd), 1.0f);
    }
}

// Two rate changes close together (44.1 to 48 kHz and back): the reloads for both rates reach
// the deck between the same two blocks. The newest goes on from the needle as the one it
// continues would have, with no restart.
TEST_F (BeatSyncTest, TwoRateReloadsTakenInOneBlockGoOnFromTheNeedle)
{
    ScratchFolder folder;
    const auto file = writeToneFile (folder, *loop);
    juce::String outcome = "pending";
    processor->loadSampleAsync (file, true, [&] (juce::String s) { outcome = s; });
    ASSERT_TRUE (messagepump::pumpUntil ([&] { return outcome != "pending"; }));
    ASSERT_EQ (outcome, "");
    play (1.5);
    ASSERT_LT (std::abs (offMs()), 0.01);

    // The reload for 48 kHz decodes while the message thread is busy elsewhere: its hand-over
    // waits for the message thread, and the host is back at 44.1 kHz meanwhile.
    processor->prepareToPlay (48000.0, blockSize);
    juce::Thread::sleep (500);
    processor->prepareToPlay (44100.0, blockSize);
    steps = {};
    play (0.1);
    const double needleBefore = processor->deck.position / processor->deck.sample->sampleRate;
    ASSERT_TRUE (messagepump::pumpUntil ([&]
    {
        const auto last = processor->handoff.lastPushed();
        return last != nullptr && last->sampleRate == 44100.0 && last.get() != processor->deck.sample;
    })) << "the reload for 48 kHz, then the one for 44.1 kHz it asks for, are handed over";

    block (blockSize);
    const double needleAfter = processor->deck.position / processor->deck.sample->sampleRate;
    play (2.0);
    std::cout << "[ figures  ] both reloads in one block: needle " << needleBefore << " s -> " << needleAfter << " s, "
              << offMs() << " ms off 2 s later, largest step " << steps.largest << " (the tone itself " << signalStep() << ")\n";
    EXPECT_NEAR (needleAfter, needleBefore + blockSize / rate, 0.002) << "s of material over the block that took them";
    EXPECT_LT (std::abs (offMs()), 1.0) << "ms off the beat";
    EXPECT_LE (steps.largest, signalStep() * stepAllowance) << "the tone itself steps by " << signalStep();
}

//==============================================================================
// 4. A tempo change leaves no lasting phase error.

TEST_F (BeatSyncTest, ATempoChangeLeavesNoLastingPhaseError)
{
    struct Case { const char* name; float inertiaMs; bool ramp; };
    const Case cases[] = {
        { "steps 128, 90, 170 at 5 ms inertia", 5.0f, false },
        { "ramp 80 to 160 at 5 ms inertia", 5.0f, true },
        { "steps 128, 90, 170 at 50 ms inertia", 50.0f, false },
        { "ramp 80 to 160 at 50 ms inertia", 50.0f, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        restart();
        set (ParamIDs::inertia, c.inertiaMs);
        if (c.ramp)
        {
            daw.bpm = 80.0;
            play (2.0);
            const int rampBlocks = (int) (4.0 * rate / blockSize);
            play (4.0, blockSize, [&] (int b) { daw.bpm = 80.0 + 80.0 * std::min (1.0, (double) (b + 1) / rampBlocks); });
        }
        else
        {
            play (2.0);
            daw.bpm = 90.0;
            play (3.0);
            daw.bpm = 170.0;
        }
        play (5.0);  // settled
        printFigures (c.name);
        EXPECT_LT (std::abs (offMs()), 1.0) << "ms off once settled";
        EXPECT_LE (steps.largest, signalStep() * stepAllowance) << "the tone itself steps by " << signalStep();
    }
}

//==============================================================================
// A lock the deck let go only because it could not follow the host's tempo takes hold again
// once it can; a loop the user took off the beat meanwhile stays off.


TEST_F (BeatSyncTest, ATempoTheDeckCannotFollowAndBackLetsTheLoopJoinTheBeatAgain)
{
    struct Case { const char* name; double knob, host, tooFast, seconds; };
    const Case cases[] = {
        { "knob 120, host 128 -> 500 for 2 s -> 128", 120.0, 128.0, 500.0, 2.0 },
        { "knob 40, host 150 -> 175 for 2 s -> 150", 40.0, 150.0, 175.0, 2.0 },
        { "knob 120, host 128 -> 475 for 2 s -> 128 (within the top speed, not the pull's room)", 120.0, 128.0, 475.0, 2.0 },
        { "knob 120, host 128 -> 500 for one block -> 128", 120.0, 128.0, 500.0, 0.001 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        restart();
        turnBpmKnob (c.knob);
        daw.bpm = c.host;
        play (3.0);
        const double before = offMs();
        daw.bpm = c.tooFast;
        play (c.seconds);
        const double tooFast = offMs();
        daw.bpm = c.host;
        play (6.0);
        std::cout << "[ figures  ] " << c.name << ": " << before << " ms off before, " << tooFast << " ms at the end of the fast part, "
                  << offMs() << " ms 6 s after it came back\n";
        EXPECT_LT (std::abs (before), 1.0) << "ms off before";
        EXPECT_LT (std::abs (offMs()), 1.0) << "ms off 6 s after the host came back";
        EXPECT_LE (steps.largest, signalStep() * stepAllowance) << "the tone itself steps by " << signalStep();
    }
}

TEST_F (BeatSyncTest, ALoopTheUserTookOffTheBeatWhileTheHostWasTooFastStaysOff)
{
    struct Case { const char* name; std::function<void (BeatSyncTest&)> on, off; };
    const auto param = [] (const char* id, float on, float off) -> std::pair<std::function<void (BeatSyncTest&)>, std::function<void (BeatSyncTest&)>>
    {
        return { [=] (BeatSyncTest& t) { t.set (id, on); }, [=] (BeatSyncTest& t) { t.set (id, off); } };
    };
    const auto note = [] (bool on)
    {
        return [on] (BeatSyncTest& t)
        {
            juce::MidiBuffer midi;
            midi.addEvent (on ? juce::MidiMessage::noteOn (1, 48, (juce::uint8) 100) : juce::MidiMessage::noteOff (1, 48), 0);
            t.daw.report (t.playHead);
            t.process (1, midi);
            t.daw.advance (1);
        };
    };
    const auto speed = param (ParamIDs::speed, 0.5f, 1.0f);
    const auto hand = param (ParamIDs::mouseTouch, 1.0f, 0.0f);
    const auto markers = param (ParamIDs::loopEnd, 0.9f, 0.9f);
    const auto needle = param (ParamIDs::play, 0.3f, 0.3f);
    const Case cases[] = {
        { "the speed moved and back", speed.first, speed.second },
        { "the hand on the platter", hand.first, hand.second },
        { "a cue", note (true), note (false) },
        { "the needle moved", needle.first, needle.second },
        { "the loop end moved", markers.first, markers.second },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        restart();
        play (2.0);
        daw.bpm = 500.0;
        play (0.5);
        c.on (*this);
        play (0.3);
        c.off (*this);
        play (0.5);
        LockCount count (*processor);
        processor->chunkObserver = &count;
        daw.bpm = 128.0;
        play (4.0);
        processor->chunkObserver = nullptr;
        EXPECT_EQ (count.locks, 0) << "beat locks after the host came back";
    }
}

TEST_F (BeatSyncTest, AFastTempoRampInLargeBlocksIsFollowedAfterItsFirstBlocks)
{
    // A host that ramps its tempo within its blocks reports the tempo at each block's start and
    // a position that the ramp has moved; one that steps it at the block starts moves the
    // position at the block's own tempo. No host says that a ramp begins: in the ramp's first
    // block the loop falls behind by half the block's change of rate times the block's length,
    // and comes back to the beat from there. Where that is more than a gentle pull takes back
    // soon, the loop joins the beat again at the next block, and once more at the one after
    // (a ramp seen in one long block is not yet taken to go on: a step within it looks the same);
    // from then on the ramp is followed without a relock.
    struct Case { const char* name; double from, to, seconds; int frames; bool withinBlocks; };
    const Case cases[] = {
        { "80 to 160 in 1 s, blocks of 2048", 80.0, 160.0, 1.0, 2048, true },
        { "80 to 160 in 1 s, blocks of 4096", 80.0, 160.0, 1.0, 4096, true },
        { "80 to 160 in 1 s, blocks of 8192", 80.0, 160.0, 1.0, 8192, true },
        { "160 to 80 in 1 s, blocks of 8192", 160.0, 80.0, 1.0, 8192, true },
        { "120 to 180 in 4 s, blocks of 8192", 120.0, 180.0, 4.0, 8192, true },
        { "80 to 160 in 1 s stepped at each block, blocks of 8192", 80.0, 160.0, 1.0, 8192, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        restart();
        daw.bpm = c.from;
        play (2.0, c.frames);

        LockCount count (*processor);
        processor->chunkObserver = &count;
        const double slope = (c.to - c.from) / c.seconds;
        if (c.withinBlocks)
        {
            daw.rampPerSecond = slope;
            daw.rampTo = c.to;
        }
        const double start = (double) daw.samples;
        double worst = 0.0;
        play (c.seconds + 2.0, c.frames, [&] (int)
        {
            worst = std::max (worst, std::abs (offMs()));
            if (! c.withinBlocks)
            {
                const double t = (daw.samples - start) / rate;
                daw.bpm = c.from + (c.to - c.from) * std::min (1.0, t / c.seconds);
            }
        });
        processor->chunkObserver = nullptr;
        fastestRate = std::max (c.from, c.to) / ownBpm;
        const double blockSeconds = c.frames / rate;
        const double firstBlockMs = 0.5 * std::abs (slope) / ownBpm * blockSeconds * blockSeconds * 1000.0;
        const double bound = c.withinBlocks ? firstBlockMs * 1.05 + 0.1 : 1.0;
        std::cout << "[ figures  ] ramp " << c.name << ": " << count.locks << " relocks, worst " << worst << " ms (bound "
                  << bound << "), " << offMs() << " ms at the end\n";
        const int firstBlocksRelocked = firstBlockMs > BeatPhaseTrim::relockSeconds * 1000.0 ? 2 : 0;
        EXPECT_LE (count.locks, firstBlocksRelocked) << "beat locks during the ramp (the first block is " << firstBlockMs << " ms off)";
        EXPECT_LT (worst, bound) << "ms off at worst";
        EXPECT_LT (std::abs (offMs()), 1.0) << "ms off 2 s after the ramp";
        EXPECT_LE (steps.largest, signalStep() * stepAllowance) << "the tone itself steps by " << signalStep();
    }
}

TEST_F (BeatSyncTest, ATempoStepWithinABlockIsNotTakenForARamp)
{
    // The host changes its tempo in the middle of a block: the position at the next block has
    // half the change's worth in it, as a ramp's would. The loop is off by that much after the
    // block (no host says what comes), and by the platter's lag behind the new rate; it must
    // not run on as if the tempo kept changing. Where the step's own share is more than a gentle
    // pull takes back soon, the loop joins the beat again at the next block and is on it after.
    struct Case { const char* name; double from, to; int frames; };
    const Case cases[] = {
        { "128 to 90, blocks of 512", 128.0, 90.0, 512 },
        { "90 to 170, blocks of 512", 90.0, 170.0, 512 },
        { "128 to 90, blocks of 4096", 128.0, 90.0, 4096 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        restart();
        daw.bpm = c.from;
        play (2.0, c.frames);

        // The block that follows is played at `from` by the host for its first half only.
        const double blockSeconds = c.frames / rate;
        block (c.frames);
        daw.ppq += (c.to - c.from) / 60.0 * blockSeconds / 2.0;
        daw.bpm = c.to;

        LockCount count (*processor);
        processor->chunkObserver = &count;
        double worst = 0.0, afterNextBlock = 0.0;
        play (3.0, c.frames, [&] (int b)
        {
            worst = std::max (worst, std::abs (offMs()));
            if (b == 1)
                afterNextBlock = offMs();
        });
        processor->chunkObserver = nullptr;
        const double rateChange = std::abs (c.to - c.from) / ownBpm;
        const double steppedMs = rateChange * blockSeconds / 2.0 * 1000.0;
        const double platterLagMs = rateChange * 5.0;  // the default inertia
        const bool relocks = steppedMs > BeatPhaseTrim::relockSeconds * 1000.0;
        std::cout << "[ figures  ] a step within a block, " << c.name << ": worst " << worst << " ms (the step's own "
                  << steppedMs << ", the platter's lag " << platterLagMs << "), " << afterNextBlock << " ms after the next block, "
                  << offMs() << " ms at the end, " << count.locks << " relocks\n";
        EXPECT_LT (worst, steppedMs + platterLagMs + 0.1) << "ms off at worst";
        EXPECT_LT (std::abs (offMs()), 1.0) << "ms off at the end";
        EXPECT_EQ (count.locks, relocks ? 1 : 0) << "beat locks after the step";
        if (relocks)
        {
            EXPECT_LT (std::abs (afterNextBlock), 1.0) << "ms off once the block after the step has played";
        }
    }
}

//==============================================================================
// What the platter still lags a lock or a tempo change by is taken back, however small; a host
// whose position wavers by a few samples does not bend the pitch.

TEST_F (BeatSyncTest, WhatThePlatterLagsALockOrATempoChangeByIsTakenBack)
{
    struct Case { const char* name; float inertiaMs; std::function<void (BeatSyncTest&)> change; };
    const auto tempoTo = [] (double bpm) { return [bpm] (BeatSyncTest& t) { t.daw.bpm = bpm; }; };
    const Case cases[] = {
        { "sync switched on with the host at 128", 5.0f,
          [] (BeatSyncTest& t)
          {
              t.set (ParamIDs::bpmSync, 0.0f);
              t.play (1.0);
              t.set (ParamIDs::bpmSync, 1.0f);
          } },
        { "two blocks without a tempo", 5.0f,
          [] (BeatSyncTest& t)
          {
              t.daw.givesTempo = false;
              t.play (2.0 * blockSize / t.rate);
              t.daw.givesTempo = true;
          } },
        { "128 to 90 at 50 ms inertia", 50.0f, tempoTo (90.0) },
        { "128 to 170 at 50 ms inertia", 50.0f, tempoTo (170.0) },
        { "a ramp 128 to 200 in 0.5 s at 50 ms inertia", 50.0f,
          [] (BeatSyncTest& t)
          {
              const int blocks = (int) (0.5 * t.rate / blockSize);
              t.play (0.5, blockSize, [&] (int b) { t.daw.bpm = 128.0 + 72.0 * std::min (1.0, (double) (b + 1) / blocks); });
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        restart();
        set (ParamIDs::inertia, c.inertiaMs);
        play (2.0);
        c.change (*this);
        play (5.0);
        printFigures (c.name);
        EXPECT_LT (std::abs (offMs()), 0.1) << "ms off once settled";
    }
}

// The pull that takes back what a heavy platter lags a tempo change goes on while the needle
// crosses the loop's wrap a little behind (or ahead of) the beat: an error of a few ms across the
// wrap is a few ms, not a loop's length, and neither lets the loop go nor relocks it.
TEST_F (BeatSyncTest, APullUnderWayGoesOnAcrossTheLoopsWrap)
{
    struct Case { const char* name; double to; double beatsBeforeWrap; };
    const Case cases[] = {
        { "128 to 160, the wrap 0.1 beat after the change", 160.0, 0.1 },
        { "128 to 160, the wrap 0.5 beat after the change", 160.0, 0.5 },
        { "128 to 100, the wrap 0.1 beat after the change", 100.0, 0.1 },
        { "128 to 100, the wrap 0.5 beat after the change", 100.0, 0.5 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        restart();
        set (ParamIDs::inertia, 50.0f);
        // The loop wraps where the host's beat is a multiple of the loop's 4 beats.
        while (daw.ppq + blockSize / rate * daw.bpm / 60.0 < 8.0 - c.beatsBeforeWrap)
            block (blockSize);
        ASSERT_LT (std::abs (offMs()), 0.01) << "on the beat before the change";

        LockCount count (*processor);
        processor->chunkObserver = &count;
        daw.bpm = c.to;
        double worst = 0.0;
        play (5.0, blockSize, [&] (int) { worst = std::max (worst, std::abs (offMs())); });
        processor->chunkObserver = nullptr;
        const double lagMs = std::abs (c.to - 128.0) / ownBpm * 50.0;
        std::cout << "[ figures  ] " << c.name << " at 50 ms inertia: worst " << worst << " ms (the platter lags " << lagMs
                  << "), " << offMs() << " ms 5 s on, " << count.locks << " relocks\n";
        EXPECT_EQ (count.locks, 0) << "beat locks after the change";
        EXPECT_LT (worst, lagMs + 0.5) << "ms off at worst";
        EXPECT_LT (std::abs (offMs()), 0.1) << "ms off 5 s after the change";
    }
}

TEST_F (BeatSyncTest, ASmallTempoChangeIsTakenBackAtEveryInertia)
{
    // The platter lags any change of rate by the change times its inertia: for a small change
    // that is less than a drift has to reach before the pull engages, and left there it would
    // comb against the same material playing in the host. A slow ramp stepped at every block
    // changes the rate by a hair each time and adds up to as much; the slowest changes it in a
    // block by less than a host's rounding of its tempo may.
    struct Change { const char* name; double to; double rampSeconds; };
    const Change changes[] = {
        { "128 to 131", 131.0, 0.0 },
        { "128 to 136", 136.0, 0.0 },
        { "128 to 140", 140.0, 0.0 },
        { "128 to 122", 122.0, 0.0 },
        { "128 to 129", 129.0, 0.0 },
        { "128 to 127", 127.0, 0.0 },
        { "128 to 129 over 4 s, stepped at every block", 129.0, 4.0 },
        { "128 to 129 over 60 s, stepped at every block", 129.0, 60.0 },
    };
    std::ostringstream table;
    table << std::fixed << std::setprecision (4)
          << "[ figures  ] small tempo changes: ms off before the change, and 3 s after it ended\n";
    for (const float inertiaMs : { 5.0f, 20.0f, 50.0f })
    {
        for (const auto& c : changes)
        {
            const auto name = juce::String (c.name) + " at " + juce::String (inertiaMs, 0) + " ms inertia";
            SCOPED_TRACE (name);
            restart();
            set (ParamIDs::inertia, inertiaMs);
            play (2.0);
            const double before = offMs();
            if (c.rampSeconds > 0.0)
            {
                const int blocks = (int) (c.rampSeconds * rate / blockSize);
                play (c.rampSeconds, blockSize, [&] (int b)
                {
                    daw.bpm = 128.0 + (c.to - 128.0) * std::min (1.0, (double) (b + 1) / blocks);
                });
            }
            daw.bpm = c.to;
            play (3.0);
            table << "[ figures  ] " << std::setw (64) << std::left << name << std::right << std::setw (9) << before
                  << std::setw (9) << offMs() << "\n";
            EXPECT_LT (std::abs (before), 0.1) << "ms off before the change";
            EXPECT_LT (std::abs (offMs()), 0.1) << "ms off once settled";
            EXPECT_LE (steps.largest, signalStep() * stepAllowance) << "the tone itself steps by " << signalStep();
        }
    }
    std::cout << table.str();
}

TEST_F (BeatSyncTest, AHostWhosePositionWaversByAFewSamplesIsFollowedWithoutAnyPull)
{
    for (const int samples : { 2, 8 })
    {
        SCOPED_TRACE (samples);
        restart();
        play (1.0);
        watchChunks();
        juce::Random random (samples);
        double worst = 0.0;
        play (8.0, blockSize, [&] (int)
        {
            // Where the host says it is: a few samples either side of where it is.
            daw.ppqStray = (random.nextInt (2 * samples + 1) - samples) / rate * daw.bpm / 60.0;
            worst = std::max (worst, std::abs (offMs()));
        });
        processor->chunkObserver = nullptr;
        for (const auto& c : log.chunks)
            ASSERT_EQ (c.settings.rateFactor, (float) 128.0 / 120.0f) << "chunk at " << c.start;
        EXPECT_LT (worst, 0.01) << "ms off at worst";
    }
}

TEST_F (BeatSyncTest, AHostWhoseTempoWobblesInItsLastDigitsIsFollowedWithoutAnyPull)
{
    // Some hosts derive the tempo they report and let it wobble in its last digits; with a
    // position that wavers by a few samples on top, that is no change of tempo to take back.
    for (const double wobbleBpm : { 1.0e-9, 1.0e-5, 4.0e-4 })
    {
        SCOPED_TRACE (wobbleBpm);
        restart();
        play (1.0);
        watchChunks();
        juce::Random random (7);
        std::vector<float> ownRates;  // of every block, before any pull
        play (8.0, blockSize, [&] (int)
        {
            daw.bpm = 128.0 + (random.nextInt (3) - 1) * wobbleBpm;
            daw.ppqStray = (random.nextInt (17) - 8) / rate * daw.bpm / 60.0;
            ownRates.push_back ((float) daw.bpm / (float) ownBpm);
        });
        processor->chunkObserver = nullptr;
        size_t blockIndex = 0;
        for (size_t i = 0; i < log.chunks.size(); ++i)
        {
            if (i > 0 && log.chunks[i].start == 0)
                ++blockIndex;
            ASSERT_LT (blockIndex, ownRates.size());
            ASSERT_EQ (log.chunks[i].settings.rateFactor, ownRates[blockIndex]) << "chunk " << i << " of block " << blockIndex;
        }
        EXPECT_EQ (blockIndex + 1, ownRates.size()) << "blocks rendered";
    }
}

//==============================================================================
// 5. A held looping position pattern lands on its positions every pass, whatever the host's
//    block size.

namespace
{
// Watches the playing pattern chunk by chunk: where the needle is at each chunk's start against
// where the pattern's curve puts it there, and that at the first chunk after every wrap.
struct PassWatch : KorvaneAudioProcessor::ChunkObserver
{
    explicit PassWatch (KorvaneAudioProcessor& p) : processor (p) {}

    void chunkRendered (int, int, const DeckSettings&) override
    {
        const auto& player = processor.patternPlayer;
        const auto* sample = processor.deck.sample;
        if (player.pattern == nullptr || sample == nullptr)
            return;
        if (processor.deck.pendingSyncSeconds >= 0.0)
            ++syncJumps;
        fastest = std::max (fastest, std::abs (processor.deck.speed));
        const double x = player.positionBeats / player.lengthBeats;  // at this chunk's end
        if (startX >= 0.0)
        {
            // Here the deck is still at this chunk's start, where the pattern was at startX.
            const auto& preset = *player.pattern;
            const double target = evaluateCurve (preset.record, (float) startX, false, preset.startPos, true);
            double d = processor.deck.position / sample->buffer.getNumSamples() - target;
            d -= std::round (d);
            const double ms = d * sample->buffer.getNumSamples() / sample->sampleRate * 1000.0;
            if (wrappedBefore)
                passEnds.push_back (ms);
            if (passEnds.size() + 1 == lastPass)
                worstInLastPass = std::max (worstInLastPass, std::abs (ms));
            wrappedBefore = false;
        }
        if (startX >= 0.0 && x < startX)
            wrappedBefore = true;
        startX = x;
    }

    KorvaneAudioProcessor& processor;
    double startX = -1.0;
    bool wrappedBefore = false;
    int syncJumps = 0;     // beat locks the deck carried out while the pattern played
    double fastest = 1.0;  // the platter's fastest turn, for the step bound
    size_t lastPass = 0;
    double worstInLastPass = 0.0;  // ms off at any chunk start within the last pass
    std::vector<double> passEnds;  // ms off at the end of each pass
};

struct Held
{
    std::vector<double> passEnds;  // ms off at the end of each pass
    double worstInLastPass = 0.0;  // ms off at worst within the last pass
    int syncJumps = 0;             // beat locks carried out while the pattern played
};

// How the note that holds a pattern comes: half a second after the transport started (the loop
// has joined the beat), or at the first sample of the block the transport starts with.
enum class NoteComes { afterTheStart, withTheStart };

// Holds "Back & Forth" for `passes` passes in blocks of `blockSize` (0: random sizes 0 .. 1024)
// and returns how far off the needle was. `host` acts on the DAW before every block, with the
// passes ended so far.
Held holdBackAndForth (BeatSyncTest& t, int passes, int blockSize, const std::function<void (size_t)>& host = {},
                       NoteComes note = NoteComes::afterTheStart)
{
    t.restart();
    t.useSequencer();
    t.daw.playing = note == NoteComes::afterTheStart;
    t.play (0.5);
    PassWatch watch (*t.processor);
    watch.lastPass = (size_t) passes;
    t.processor->chunkObserver = &watch;
    if (note == NoteComes::afterTheStart)
    {
        t.pressNote (60);
    }
    else
    {
        t.daw.playing = true;
        juce::MidiBuffer on;
        on.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        t.daw.report (t.playHead);
        t.steps.take (t.process (blockSize > 0 ? blockSize : 512, on));
        t.daw.advance (blockSize > 0 ? blockSize : 512);
    }

    juce::Random random (36);
    while ((int) watch.passEnds.size() < passes)
    {
        if (host)
            host (watch.passEnds.size());
        t.block (blockSize > 0 ? blockSize : random.nextInt (1025));
    }
    t.processor->chunkObserver = nullptr;
    t.fastestRate = std::max (t.fastestRate, watch.fastest);
    return { watch.passEnds, watch.worstInLastPass, watch.syncJumps };
}
}

TEST_F (BeatSyncTest, AHeldPositionPatternLandsOnItsPositionsEveryPassAtEveryBlockSize)
{
    constexpr int passes = 40;
    struct Size { const char* name; int frames; };
    const Size sizes[] = { { "1", 1 }, { "32", 32 }, { "64", 64 }, { "441", 441 }, { "512", 512 },
                           { "1024", 1024 }, { "random", 0 } };

    std::ostringstream table;
    table << std::fixed << std::setprecision (3);
    table << "[ figures  ] Back & Forth held at 128 BPM: ms off at the pass end, and at worst within pass 40\n"
          << "[ figures  ]  block    pass 1   pass 10   pass 40    within\n";
    std::vector<double> lastPassEnds;
    for (const auto& s : sizes)
    {
        const auto held = holdBackAndForth (*this, passes, s.frames);
        const auto& ends = held.passEnds;
        ASSERT_GE (ends.size(), (size_t) passes);
        table << "[ figures  ] " << std::setw (6) << s.name << std::setw (10) << ends[0] << std::setw (10) << ends[9]
              << std::setw (10) << ends[passes - 1] << std::setw (10) << held.worstInLastPass << "\n";
        EXPECT_LT (std::abs (ends[passes - 1]), 1.0) << "ms off after " << passes << " passes in blocks of " << s.name;
        EXPECT_LE (steps.largest, signalStep() * stepAllowance)
            << "blocks of " << s.name << "; the tone itself steps by " << signalStep();
        lastPassEnds.push_back (ends[passes - 1]);
    }
    const auto [low, high] = std::minmax_element (lastPassEnds.begin(), lastPassEnds.end());
    table << "[ figures  ] spread over the block sizes after " << passes << " passes: " << (*high - *low) << " ms\n";
    std::cout << table.str();
    EXPECT_LT (*high - *low, 0.2) << "ms between the block sizes after " << passes << " passes";
}

TEST_F (BeatSyncTest, AHeldPatternKeepsToItsPathWhateverTheHostsTransportDoes)
{
    // The pattern owns the needle while it plays: the host's own loop, a locate, or its transport
    // stopped and started again move the host's beat, never the needle.
    struct Case { const char* name; int blockSize; std::function<void (BeatSyncTest&, size_t)> host; };
    const auto dawLoop = [] (double beats)
    {
        return [beats] (BeatSyncTest& t, size_t) { if (t.daw.ppq >= beats) t.daw.locate (std::fmod (t.daw.ppq, beats)); };
    };
    const Case cases[] = {
        { "a DAW loop of 6 beats", blockSize, dawLoop (6.0) },
        { "a DAW loop of 5.5 beats, random blocks", 0, dawLoop (5.5) },
        { "a locate to beat 37.3 after 5 passes", blockSize,
          [located = false] (BeatSyncTest& t, size_t passes) mutable
          {
              if (passes == 5 && ! located)
                  t.daw.locate (37.3);
              located = located || passes == 5;
          } },
        { "the transport stopped in pass 6 and started in pass 8", blockSize,
          [] (BeatSyncTest& t, size_t passes) { t.daw.playing = passes < 5 || passes >= 7; } },
        { "a locate into a count-in at beat -2 in pass 6", blockSize,
          [located = false] (BeatSyncTest& t, size_t passes) mutable
          {
              if (passes == 5 && ! located)
                  t.daw.locate (-2.0);
              located = located || passes == 5;
          } },
    };

    constexpr int passes = 30;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto held = holdBackAndForth (*this, passes, c.blockSize, [&] (size_t done) { c.host (*this, done); });
        ASSERT_GE (held.passEnds.size(), (size_t) passes);
        double worst = 0.0;  // from the tenth pass on
        for (size_t i = 9; i < (size_t) passes; ++i)
            worst = std::max (worst, std::abs (held.passEnds[i]));
        std::cout << "[ figures  ] Back & Forth held, " << c.name << ": pass 5 ends " << held.passEnds[4] << " ms off, pass 30 "
                  << held.passEnds[passes - 1] << " ms, worst of passes 10-30 " << worst << " ms; " << held.syncJumps
                  << " beat locks while it played\n";
        EXPECT_LT (worst, 1.0) << "ms off the curve at a pass end";
        EXPECT_EQ (held.syncJumps, 0) << "beat locks that moved the needle while the pattern played";
        EXPECT_LE (steps.largest, signalStep() * stepAllowance) << "the tone itself steps by " << signalStep();
    }
}

// A note that comes with the transport's start (a clip whose first note sits on the bar the
// host starts from) takes the needle from the loop: the beat lock the start asks for gives way
// to the pattern's start, and to a cue.
TEST_F (BeatSyncTest, ANoteThatComesWithTheTransportsStartTakesTheNeedleFromTheBeatLock)
{
    for (const int frames : { 64, 512, 2048 })
    {
        SCOPED_TRACE (frames);
        const auto held = holdBackAndForth (*this, 10, frames, {}, NoteComes::withTheStart);
        ASSERT_GE (held.passEnds.size(), (size_t) 10);
        double worst = 0.0;
        for (const double ms : held.passEnds)
            worst = std::max (worst, std::abs (ms));
        std::cout << "[ figures  ] Back & Forth held from the transport's start in blocks of " << frames << ": pass 1 ends "
                  << held.passEnds[0] << " ms off its path, worst of 10 passes " << worst << " ms; " << held.syncJumps
                  << " beat locks while it played\n";
        EXPECT_LT (worst, 1.0) << "ms off the path at a pass end";
        EXPECT_EQ (held.syncJumps, 0) << "beat locks that moved the needle while the pattern played";
    }

    // A cue note (C6, at 0.3 of the loop) in the block the transport starts with: the needle plays
    // on from the cue.
    for (const int frames : { 64, 512, 2048 })
    {
        SCOPED_TRACE (frames);
        restart();
        set (ParamIDs::cueC3, 0.3f);
        daw.playing = false;
        play (0.5);
        daw.playing = true;
        juce::MidiBuffer on;
        on.addEvent (juce::MidiMessage::noteOn (1, 72, (juce::uint8) 100), 0);
        daw.report (playHead);
        steps.take (process (frames, on));
        const double travelled = frames * 128.0 / ownBpm * loop->sampleRate / rate;
        const double fromCue = (processor->deck.position - 0.3 * loop->buffer.getNumSamples() - travelled) / loop->sampleRate * 1000.0;
        std::cout << "[ figures  ] a cue with the transport's start in blocks of " << frames << ": the needle " << fromCue
                  << " ms from where the cue and the block put it\n";
        EXPECT_LT (std::abs (fromCue), 1.0) << "ms from where the cue and the block put the needle";
    }
}

TEST_F (BeatSyncTest, AfterAHeldPatternTheHostsNextJumpPutsTheLoopBackOnTheBeat)
{
    useSequencer();
    play (0.5);
    pressNote (60);
    play (3.0, blockSize, [&] (int) { if (daw.ppq >= 6.0) daw.locate (std::fmod (daw.ppq, 6.0)); });

    juce::MidiBuffer off;
    off.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
    daw.report (playHead);
    steps.take (process (1, off));
    daw.advance (1);
    play (1.0);
    ASSERT_TRUE (processor->patternPlayer.isIdle());

    daw.locate (21.3);
    play (2.0);
    printFigures ("a locate after a held pattern");
    EXPECT_LT (std::abs (offMs()), 5.0) << "ms off after the locate";
}

//==============================================================================
// 6. A single missing tempo keeps the last one; a time in samples without ppq still locks.

TEST_F (BeatSyncTest, ASingleBlockWithoutATempoKeepsTheLastOneUnderAPattern)
{
    useSequencer();
    auto steady = patterntest::speedPattern ({ patterntest::linear (0.0f, 1.0f), patterntest::linear (1.0f, 1.0f) }, 4.0f);
    processor->patternBank.installPattern (2, steady);
    pressNote (62);
    play (1.0);

    watchChunks();
    const double beatsBefore = processor->patternPlayer.positionBeats;
    play (0.5, blockSize, [&] (int b) { daw.givesTempo = b != 10; });
    float slowest = 100.0f, fastest = 0.0f;
    for (const auto& c : log.chunks)
    {
        slowest = std::min (slowest, c.settings.speedEnd * c.settings.rateFactor);
        fastest = std::max (fastest, c.settings.speedEnd * c.settings.rateFactor);
    }
    std::cout << "[ figures  ] one block without a tempo under a pattern: needle speed " << slowest << " .. " << fastest
              << "\n";
    EXPECT_NEAR (slowest, 128.0f / 120.0f, 1e-4f) << "needle speed";
    EXPECT_NEAR (fastest, 128.0f / 120.0f, 1e-4f) << "needle speed";
    const int blocks = (int) std::ceil (0.5 * rate / blockSize);
    const double expectedBeats = std::fmod (beatsBefore + blocks * blockSize / rate * 128.0 / 60.0, 4.0);
    EXPECT_NEAR (processor->patternPlayer.positionBeats, expectedBeats, 1e-6) << "beats of the pattern";
}

TEST_F (BeatSyncTest, AHostGivingTimeInSamplesButNoPpqLocks)
{
    struct Case { const char* name; double startPpq; bool relocate; };
    const Case cases[] = {
        { "from the start", 0.0, false },
        { "from beat 9.5", 9.5, false },
        { "located while playing", 0.0, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        restart();
        daw.givesPpq = false;
        daw.locate (c.startPpq);
        play (2.0);
        if (c.relocate)
        {
            daw.locate (21.7);
            play (2.0);
        }
        printFigures (juce::String ("time in samples, no ppq, ") + c.name);
        EXPECT_LT (std::abs (offMs()), 5.0) << "ms off at the end";
        EXPECT_LE (steps.largest, signalStep() * stepAllowance) << "the tone itself steps by " << signalStep();
    }
}

TEST_F (BeatSyncTest, AHostGivingOnlyTimeCarriesItsPositionOnThroughAPauseAfterATempoChange)
{
    // Where the host's time stands still and resumes where it stopped, its position does too;
    // only a time that jumps says where the host is (here a locate, placed as the host's time
    // at the present tempo puts it).
    struct Case { const char* name; std::vector<double> tempos; double locateTo; };
    const Case cases[] = {
        { "steady 128", { 128.0 }, -1.0 },
        { "128 then 100", { 128.0, 100.0 }, -1.0 },
        { "128, 90, then 150", { 128.0, 90.0, 150.0 }, -1.0 },
        { "128 then 100, located to beat 21.7 while stopped", { 128.0, 100.0 }, 21.7 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        restart();
        daw.givesPpq = false;
        for (const double tempo : c.tempos)
        {
            daw.bpm = tempo;
            play (3.0);
        }
        const double running = offMs();
        daw.playing = false;
        play (1.0);
        if (c.locateTo >= 0.0)
            daw.locate (c.locateTo);
        daw.playing = true;
        play (2.0);
        std::cout << "[ figures  ] time only, " << c.name << ": " << running << " ms off while it ran, " << offMs()
                  << " ms after a pause and resume\n";
        EXPECT_LT (std::abs (running), 1.0) << "ms off while it ran";
        EXPECT_LT (std::abs (offMs()), 1.0) << "ms off after the pause";
        EXPECT_LE (steps.largest, signalStep() * stepAllowance) << "the tone itself steps by " << signalStep();
    }
}

//==============================================================================
// What must not change: a steady host from a clean start is never pulled, and a held path does
// not chase a loop region that changed its length.

TEST_F (BeatSyncTest, ASteadyHostFromACleanStartIsFollowedWithoutAnyPull)
{
    watchChunks();
    play (16.0);
    for (const auto& c : log.chunks)
        ASSERT_EQ (c.settings.rateFactor, (float) 128.0 / 120.0f) << "chunk at " << c.start;
    EXPECT_LT (std::abs (offMs()), 0.001) << "ms off after 16 s";
}

TEST_F (BeatSyncTest, AHeldPathDoesNotChaseALoopRegionThatChangedItsLength)
{
    useSequencer();
    using patterntest::linear;
    auto rising = patterntest::positionPattern ({ linear (0.0f, 0.1f), linear (1.0f, 0.6f) }, 2.0f, 0.1f);
    rising.loop = rising.loopSample = true;
    processor->patternBank.installPattern (3, rising);
    play (0.5);
    pressNote (63);
    play (10 * 0.9375);  // ten passes: the path has covered five loop lengths

    set (ParamIDs::loopEnd, 0.5f);
    play (2 * 0.9375);
    watchChunks();
    play (0.9375);
    const auto& player = processor->patternPlayer;
    ASSERT_TRUE (player.holdsNeedleToPath());
    const float own = patternSpeedAt (rising, 0.5f, loopSeconds / 2, 128.0 / 60.0, 128.0 / 120.0, 2.0);
    EXPECT_NEAR (log.chunks.back().settings.speedEnd, own, 0.02f) << "the platter's speed against the pattern's own";
}

TEST_F (BeatSyncTest, AHostHoldingItsPositionWhileItSaysItPlaysLetsTheLoopPlayOn)
{
    play (1.0);
    const double held = daw.ppq;
    double lastNeedle = processor->deck.position;
    int stuckBlocks = 0;
    play (2.0, blockSize, [&] (int b)
    {
        daw.ppq = held;  // the host says it plays, but its position stands
        if (b > 0 && std::abs (processor->deck.position - lastNeedle) < 100.0)
            ++stuckBlocks;
        lastNeedle = processor->deck.position;
    });
    EXPECT_EQ (stuckBlocks, 0) << "blocks in which the needle went back to the held beat";
    EXPECT_LE (steps.largest, signalStep() * stepAllowance) << "the tone itself steps by " << signalStep();
}

//==============================================================================
// While the beat pulls a locked loop back after a tempo change, the rate the lanes read is the
// one patterns play at, not the loop's pulled one.
namespace
{
// The rate factors the deck's chunks are rendered at.
struct RateWatch : KorvaneAudioProcessor::ChunkObserver
{
    void chunkRendered (int, int, const DeckSettings& s) override { last = s.rateFactor; }
    float last = 1.0f;
};
}

TEST_F (BeatSyncTest, ThePublishedRateIsThePatternsOwnWhileTheBeatPullsTheLoop)
{
    set (ParamIDs::inertia, 50.0f);
    play (2.0);
    daw.bpm = 170.0;
    RateWatch rates;
    processor->chunkObserver = &rates;
    bool pulled = false;
    const auto patternRate = (float) (170.0 / ownBpm);
    play (1.0, blockSize, [&] (int b)
    {
        if (b == 0)
            return;  // what was published is still the last block's at 128
        pulled = pulled || rates.last != patternRate;
        EXPECT_FLOAT_EQ (processor->uiPatternTempo.load().rateFactor, patternRate);
    });
    processor->chunkObserver = nullptr;
    EXPECT_TRUE (pulled) << "the beat never pulled the loop: this case shows nothing";
}
