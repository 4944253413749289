// Beat sync and what the user does on purpose: a hand on the record and a recording live take own
// the needle also when the transport starts or SYNC is switched on; a record let go on the beat
// lands on it once it has spun up; turning the loop's own tempo or loading a new sample sets a
// new rate and a new lock rather than an error for the pull to take back. Each case on the
// set-up of SimulatedDaw.h: a 2 s tone as a 4-beat loop at `bpm` 120, the trigger held in Loop
// mode, BPM SYNC on, the host at 128 BPM in 512-sample blocks.
#include "common/SimulatedDaw.h"

#include <functional>
#include <iomanip>
#include <sstream>

using daw::BeatSyncTest;
using daw::LockCount;

namespace
{
// Seconds of output rendered at a rate factor pulled away from the one the tempo asks for
// (by more than a tenth of the pull's largest share).
struct PullWatch : KorvaneAudioProcessor::ChunkObserver
{
    PullWatch (double sampleRate, std::function<float()> ownRate) : rate (sampleRate), own (std::move (ownRate)) {}
    void chunkRendered (int, int n, const DeckSettings& s) override
    {
        const float asked = own();
        if (std::abs (s.rateFactor - asked) > 0.1f * BeatPhaseTrim::largestShare * asked)
            pulledSeconds += n / rate;
    }
    double rate;
    std::function<float()> own;
    double pulledSeconds = 0.0;
};

// What starts the locks of a loop that plays: the host's transport, SYNC switched on, KEY = FADER
// switched on, or the trigger pressed in Loop mode.
struct Start
{
    const char* name;
    std::function<void (BeatSyncTest&)> before;  // the state before: transport stopped, SYNC off, the trigger up
    std::function<void (BeatSyncTest&)> start;
};

const Start starts[] = {
    { "the transport started", [] (BeatSyncTest& t) { t.daw.playing = false; }, [] (BeatSyncTest& t) { t.daw.playing = true; } },
    { "SYNC switched on", [] (BeatSyncTest& t) { t.set (ParamIDs::bpmSync, 0.0f); }, [] (BeatSyncTest& t) { t.set (ParamIDs::bpmSync, 1.0f); } },
    { "KEY = FADER switched on", [] (BeatSyncTest& t) { t.set (ParamIDs::trigger, 0.0f); }, [] (BeatSyncTest& t) { t.set (ParamIDs::keyFader, 1.0f); } },
    { "the trigger pressed", [] (BeatSyncTest& t) { t.set (ParamIDs::trigger, 0.0f); }, [] (BeatSyncTest& t) { t.set (ParamIDs::trigger, 1.0f); } },
};
}

// A hand on the record owns the needle: pressing the DAW's Play, switching SYNC or KEY = FADER on
// or pressing the trigger does not move it from under the hand, whether the hand holds the record
// still or turns it.
TEST_F (BeatSyncTest, TheStartLocksLeaveTheRecordUnderTheHand)
{
    struct Hand { const char* name; float speed; };
    const Hand hands[] = { { "held still", 0.0f }, { "turning at 0.3", 0.3f }, { "dragged back at -0.3", -0.3f } };
    for (const auto& s : starts)
    {
        for (const auto& h : hands)
        {
            SCOPED_TRACE (juce::String (s.name) + ", the record " + h.name);
            restart();
            s.before (*this);
            play (1.0);
            set (ParamIDs::handSpeed, h.speed);
            set (ParamIDs::mouseTouch, 1.0f);
            play (0.3);  // the platter comes to the hand's speed

            const double handMs = std::abs (h.speed) * blockSize / rate * 1000.0;
            double last = processor->deck.position, largestMs = 0.0;
            s.start (*this);
            play (1.0, blockSize, [&] (int)
            {
                largestMs = std::max (largestMs, needleMovedMs (last));
                last = processor->deck.position;
            });
            largestMs = std::max (largestMs, needleMovedMs (last));
            std::cout << "[ figures  ] " << s.name << ", the record " << h.name << ": the needle moved by at most "
                      << largestMs << " ms of material in a block (the hand turns it " << handMs << ")\n";
            EXPECT_LT (largestMs, handMs + 1.5) << "ms of material the needle moved in one block under the hand";
        }
    }
}

// A live take keeps what the user plays: pressing the DAW's Play, switching SYNC or KEY = FADER
// on or pressing the trigger while it records neither moves the needle nor leaves a jump out of
// the take.
TEST_F (BeatSyncTest, TheStartLocksLeaveARecordingTakeAsPlayed)
{
    for (const auto& s : starts)
    {
        SCOPED_TRACE (s.name);
        restart();
        useSequencer();
        s.before (*this);
        play (0.5);
        const auto take = recordTake ([&] (int b) { if (b == 100) s.start (*this); });
        std::cout << "[ figures  ] a take while " << s.name << ": the needle moved by at most " << take.largestMoveMs
                  << " ms of material in a 32-sample block; " << take.jumpsLeftOut << " jumps left out of the take\n";
        EXPECT_EQ (take.jumpsLeftOut, 0) << "jumps the take left out";
        EXPECT_LT (take.largestMoveMs, 2.0) << "ms of material the needle moved in one block";
    }
}

// A record held still is let go just as the host jumps or starts: the lock lands it where the
// beat will have it once the motor has spun it up, so it is on the beat then, with no seconds of
// pull, also with a spin-up of a second.
TEST_F (BeatSyncTest, ARecordLetGoOnTheBeatIsOnItOnceSpunUpWithoutSecondsOfPull)
{
    struct Release { const char* name; std::function<void (BeatSyncTest&)> before, at; };
    constexpr double dawLoopBeats = 3.0;
    const Release releases[] = {
        { "as the DAW's loop wraps", [] (BeatSyncTest&) {}, [] (BeatSyncTest& t) { t.daw.locate (std::fmod (t.daw.ppq, dawLoopBeats)); } },
        { "as the host locates", [] (BeatSyncTest&) {}, [] (BeatSyncTest& t) { t.daw.locate (21.3); } },
        { "as the transport starts", [] (BeatSyncTest& t) { t.daw.playing = false; }, [] (BeatSyncTest& t) { t.daw.playing = true; } },
    };
    for (const float spinUpMs : { 80.0f, 1000.0f })
    {
        for (const auto& r : releases)
        {
            const auto name = juce::String (r.name) + ", spin-up " + juce::String (spinUpMs, 0) + " ms";
            SCOPED_TRACE (name);
            restart();
            set (ParamIDs::spinUp, spinUpMs);
            play (1.0);
            r.before (*this);
            set (ParamIDs::handSpeed, 0.0f);
            set (ParamIDs::mouseTouch, 1.0f);
            play (1.0);

            // Let go in the block in which the host jumps or starts.
            PullWatch pull (rate, [] { return (float) (128.0 / ownBpm); });
            processor->chunkObserver = &pull;
            r.at (*this);
            set (ParamIDs::mouseTouch, 0.0f);
            int blocks = 0;
            double halfASecondOn = 0.0, spunUp = -1.0;
            while ((spunUp < 0.0 || blocks * blockSize < 0.5 * rate) && blocks < 10000)
            {
                block (blockSize);
                ++blocks;
                if (spunUp < 0.0 && processor->deck.uiMotorState.load() == (int) MotorState::driven)
                    spunUp = blocks * blockSize / rate;
                if (blocks == (int) std::ceil (0.5 * rate / blockSize))
                    halfASecondOn = offMs();
            }
            play (0.5);
            const double offThen = offMs();
            play (6.0);
            processor->chunkObserver = nullptr;
            std::cout << "[ figures  ] a record let go " << name << ": " << halfASecondOn << " ms off 0.5 s later, spun up after "
                      << spunUp << " s, " << offThen << " ms off 0.5 s after that, " << offMs() << " ms 6 s on; pulled for "
                      << pull.pulledSeconds << " s\n";
            if (spunUp < 0.5)
            {
                EXPECT_LT (std::abs (halfASecondOn), 5.0) << "ms off 0.5 s after the record was let go";
            }
            EXPECT_LT (std::abs (offThen), 5.0) << "ms off 0.5 s after the spin-up";
            EXPECT_LT (std::abs (offMs()), 1.0) << "ms off 6 s later";
            EXPECT_LT (pull.pulledSeconds, 0.25) << "seconds the beat pulled the loop";
        }
    }
}

// Turning the loop's own tempo (the BPM knob) while the loop is on the beat is the user's change,
// not drift: the loop takes the new rate at once and joins the beat that tempo puts it on, with
// no seconds of pull, whether the knob jumps or is turned over half a second.
TEST_F (BeatSyncTest, TurningTheLoopsOwnTempoSetsANewRateAndANewLock)
{
    struct Turn { const char* name; double to; double overSeconds; };
    const Turn turns[] = {
        { "120 to 123", 123.0, 0.0 }, { "120 to 126", 126.0, 0.0 }, { "120 to 117", 117.0, 0.0 },
        { "120 to 123 over half a second", 123.0, 0.5 },
    };
    for (const auto& t : turns)
    {
        SCOPED_TRACE (t.name);
        restart();
        daw.bpm = 120.0;
        play (10.0);
        ASSERT_LT (std::abs (offMs()), 0.1) << "on the beat before the knob turns";

        PullWatch pull (rate, [this] { return (float) (120.0 / knobBpm); });
        processor->chunkObserver = &pull;
        if (t.overSeconds > 0.0)
        {
            const int blocks = (int) (t.overSeconds * rate / blockSize);
            play (t.overSeconds, blockSize, [&] (int b) { turnBpmKnob (ownBpm + (t.to - ownBpm) * std::min (1.0, (b + 1.0) / blocks)); });
        }
        turnBpmKnob (t.to);
        play (0.2);
        const double offSoon = offMs();
        play (10.0);
        processor->chunkObserver = nullptr;
        std::cout << "[ figures  ] the BPM knob turned " << t.name << ": " << offSoon << " ms off 0.2 s later, " << offMs()
                  << " ms 10 s on; pulled for " << pull.pulledSeconds << " s\n";
        EXPECT_LT (std::abs (offSoon), 5.0) << "ms off the new tempo's beat 0.2 s after the turn";
        EXPECT_LT (std::abs (offMs()), 1.0) << "ms off 10 s later";
        EXPECT_LT (pull.pulledSeconds, 0.1) << "seconds the beat pulled the loop";
    }
}

// The loop's own tempo automated slowly by the host: the knob moves in steps of its 0.01 BPM now
// and then, each a new beat for the loop, but all of them one turn: the loop takes each new rate
// at once and joins the beat once the turn is over, not at every step (each a crossfaded jump
// of up to 2.5 ms of material at beat 40, ten times that at beat 400).
TEST_F (BeatSyncTest, ASlowAutomationOfTheLoopsOwnTempoJoinsTheBeatOnceItIsOver)
{
    struct Turn { const char* name; double to, seconds; };
    const Turn turns[] = { { "120 to 121 over 10 s", 121.0, 10.0 }, { "120 to 120.3 over 10 s", 120.3, 10.0 },
                           { "120 to 118 over 4 s", 118.0, 4.0 } };
    for (const auto& t : turns)
    {
        SCOPED_TRACE (t.name);
        restart();
        daw.locate (40.0);
        play (2.0);
        ASSERT_LT (std::abs (offMs()), 0.1) << "on the beat before the automation";

        LockCount count (*processor);
        processor->chunkObserver = &count;
        const int blocks = (int) (t.seconds * rate / blockSize);
        play (t.seconds, blockSize, [&] (int b) { turnBpmKnob (ownBpm + (t.to - ownBpm) * std::min (1.0, (b + 1.0) / blocks)); });
        play (0.5);
        processor->chunkObserver = nullptr;
        std::cout << "[ figures  ] the BPM knob automated " << t.name << ": " << count.locks << " relocks, " << offMs()
                  << " ms off the new beat 0.5 s after\n";
        EXPECT_LE (count.locks, 2) << "relocks over the automation and after it";
        EXPECT_LT (std::abs (offMs()), 1.0) << "ms off the new tempo's beat 0.5 s after the automation";
    }
}

// A new sample that arrives while the loop is on the beat plays from the beat at once, at its
// own rate: the old lock's error is not the new sample's to pull back. Its start lies 150 and
// 100 ms from the beat (a small error, to pull back) at two of the loads, 650 ms at the third.
TEST_F (BeatSyncTest, ASampleLoadedWhileTheLoopIsOnTheBeatStartsOnTheBeatAtItsOwnRate)
{
    for (const double atBeat : { 8.3, 11.8, 5.3 })
    {
        SCOPED_TRACE (atBeat);
        restart();
        while (daw.ppq < atBeat)
            block (blockSize);
        ASSERT_LT (std::abs (offMs()), 0.1) << "on the beat before the load";

        // Another tone of the same length: the loop stays 4 beats at 120.
        auto other = blocktest::makeTone ((int) (loopSeconds * rate), rate);
        other->buffer.applyGain (0.5f);
        PullWatch pull (rate, [] { return (float) (128.0 / ownBpm); });
        processor->chunkObserver = &pull;
        useLoop (other, "/tmp/korvane-beat-sync-other.wav");
        block (blockSize);
        ASSERT_EQ (processor->deck.sample, other.get()) << "the new sample was taken";
        const double offAtLoad = offMs();
        play (9.0);
        processor->chunkObserver = nullptr;
        std::cout << "[ figures  ] a sample loaded at beat " << atBeat << ": " << offAtLoad << " ms off after its first block, "
                  << offMs() << " ms 9 s on; pulled for " << pull.pulledSeconds << " s\n";
        EXPECT_LT (std::abs (offAtLoad), 1.0) << "ms off after the new sample's first block";
        EXPECT_LT (std::abs (offMs()), 1.0) << "ms off 9 s later";
        EXPECT_EQ (pull.pulledSeconds, 0.0) << "seconds the beat pulled the new sample";
    }
}
