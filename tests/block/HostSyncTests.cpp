#include "common/BlockTestKit.h"
#include "common/DeckTestKit.h"

#include <limits>

using blocktest::ProcessorTest;

namespace
{
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// The host at 120 BPM at beat `ppq`, its transport running or not; the plug-in's own BPM the
// same, with BPM Sync and the trigger mode (0 Retrigger, 1 Loop) as given.
void hostAt120Bpm (ProcessorTest& t, std::optional<double> ppq, bool playing, bool sync = true, int triggerMode = 1)
{
    t.playHead.bpm = 120.0;
    t.playHead.ppq = ppq;
    t.playHead.playing = playing;
    t.set (ParamIDs::bpm, 120.0f);
    t.set (ParamIDs::bpmSync, sync ? 1.0f : 0.0f);
    t.set (ParamIDs::triggerMode, (float) triggerMode);
}
}

TEST_F (ProcessorTest, SyncRateFactorFollowsOnlyAUsableHostTempo)
{
    struct Case { const char* name; std::optional<double> hostBpm; float ownBpm; float rateFactor; };
    const Case cases[] = {
        { "no host tempo", std::nullopt, 70.0f, 1.0f },
        { "host at 0 BPM", 0.0, 70.0f, 1.0f },
        { "host tempo NaN", notANumber, 70.0f, 1.0f },
        { "host at exactly 1 BPM", 1.0, 70.0f, 1.0f },
        { "host 140 over own 70", 140.0, 70.0f, 2.0f },
        { "host 90 over own 120", 90.0, 120.0f, 0.75f },
    };
    set (ParamIDs::bpmSync, 1.0f);
    watchChunks();
    for (const auto& c : cases)
    {
        playHead.bpm = c.hostBpm;
        playHead.playing = true;
        set (ParamIDs::bpm, c.ownBpm);
        log.chunks.clear();
        process (32);
        ASSERT_EQ (log.chunks.size(), 1u) << c.name;
        EXPECT_FLOAT_EQ (log.chunks[0].settings.rateFactor, c.rateFactor) << c.name;
    }

    // Without BPM Sync the host's tempo never changes the rate.
    set (ParamIDs::bpmSync, 0.0f);
    playHead.bpm = 140.0;
    set (ParamIDs::bpm, 70.0f);
    log.chunks.clear();
    process (32);
    EXPECT_FLOAT_EQ (log.chunks.at (0).settings.rateFactor, 1.0f) << "sync off";
}

TEST_F (ProcessorTest, TriggerInLoopModeJoinsTheHostBeatOrFallsBackToTheLoopStart)
{
    struct Case
    {
        const char* name;
        bool sync;
        int triggerMode;  // 0 Retrigger, 1 Loop
        bool playing;
        std::optional<double> ppq;
        double syncSeconds;  // -1: no sync jump
        float cue;           // -1: no cue jump
    };
    const Case cases[] = {
        { "ppq 6 at 120 BPM", true, 1, true, 6.0, 3.0, -1.0f },
        { "ppq 0", true, 1, true, 0.0, 0.0, -1.0f },
        { "pre-roll ppq -1", true, 1, true, -1.0, -1.0, 0.0f },
        { "ppq not a number", true, 1, true, notANumber, -1.0, 0.0f },
        { "no ppq", true, 1, true, std::nullopt, -1.0, 0.0f },
        { "transport stopped", true, 1, false, 6.0, -1.0, 0.0f },
        { "sync off", false, 1, true, 6.0, -1.0, 0.0f },
        { "retrigger mode", true, 0, true, 6.0, -1.0, 0.0f },
    };
    for (const auto& c : cases)
    {
        hostAt120Bpm (*this, c.ppq, c.playing, c.sync, c.triggerMode);
        set (ParamIDs::trigger, 0.0f);
        process (0);  // a block of 0 samples runs every step but renders nothing
        processor->deck.pendingCue = -1.0f;
        processor->deck.pendingSyncSeconds = -1.0;

        set (ParamIDs::trigger, 1.0f);
        process (0);
        EXPECT_DOUBLE_EQ (processor->deck.pendingSyncSeconds, c.syncSeconds) << c.name;
        EXPECT_FLOAT_EQ (processor->deck.pendingCue, c.cue) << c.name;
    }
}

TEST_F (ProcessorTest, KeyFaderSwitchedOnLocksToTheBeatAndIgnoresTheTrigger)
{
    hostAt120Bpm (*this, 6.0, true);
    process (0);
    processor->deck.pendingSyncSeconds = -1.0;

    set (ParamIDs::keyFader, 1.0f);
    process (0);
    EXPECT_DOUBLE_EQ (processor->deck.pendingSyncSeconds, 3.0) << "KEY = FADER switched on";

    processor->deck.pendingSyncSeconds = -1.0;
    set (ParamIDs::trigger, 1.0f);
    process (0);
    EXPECT_DOUBLE_EQ (processor->deck.pendingSyncSeconds, -1.0) << "trigger under KEY = FADER";
    EXPECT_FLOAT_EQ (processor->deck.pendingCue, -1.0f) << "trigger under KEY = FADER";

    set (ParamIDs::keyFader, 0.0f);
    process (0);
    EXPECT_DOUBLE_EQ (processor->deck.pendingSyncSeconds, -1.0) << "KEY = FADER switched off";
}

TEST_F (ProcessorTest, TransportStartLocksALoopThatIsPlaying)
{
    hostAt120Bpm (*this, 2.0, false);
    set (ParamIDs::trigger, 1.0f);
    process (0);
    processor->deck.pendingCue = -1.0f;

    playHead.playing = true;
    process (0);
    EXPECT_DOUBLE_EQ (processor->deck.pendingSyncSeconds, 1.0);
}

TEST_F (ProcessorTest, PlayMovesTheNeedleOnlyBeyondTheDeadBandAndNeverRightAfterPrepare)
{
    *processor->playParam = 0.5f;
    process (0);
    EXPECT_FLOAT_EQ (processor->deck.pendingNeedle, -1.0f) << "first block after prepare adopts the value";

    struct Case { float from, to; bool moves; };
    const Case cases[] = { { 0.0f, 0.00001f, false }, { 0.0f, 0.00002f, true }, { 0.25f, 0.75f, true } };
    for (const auto& c : cases)
    {
        *processor->playParam = c.from;
        process (0);
        processor->deck.pendingNeedle = -1.0f;
        *processor->playParam = c.to;
        process (0);
        EXPECT_FLOAT_EQ (processor->deck.pendingNeedle, c.moves ? c.to : -1.0f) << c.from << " -> " << c.to;
    }

    *processor->playParam = 0.9f;
    processor->prepareToPlay (rate, 512);
    process (0);
    EXPECT_FLOAT_EQ (processor->deck.pendingNeedle, -1.0f) << "after a second prepare";
}

// With sync the motor may ask for more than the platter's limit (speed 3 at twice the tempo is
// 6); the spin-up ends when the platter reaches what it really can, 4.
TEST_F (ProcessorTest, SpinUpAboveTheSpeedLimitUnderSyncReachesDriven)
{
    ASSERT_TRUE (processor->installSample (blocktest::makeTone (44100), "/tmp/korvane-spin.wav", false));
    playHead.bpm = 140.0;
    playHead.playing = true;
    set (ParamIDs::bpmSync, 1.0f);
    set (ParamIDs::bpm, 70.0f);
    set (ParamIDs::speed, 3.0f);
    set (ParamIDs::motor, 0.0f);
    for (int i = 0; i < 20; ++i)
        process (512);
    ASSERT_EQ (processor->deck.uiMotorState.load(), (int) MotorState::braking);

    set (ParamIDs::motor, 1.0f);
    process (512);
    ASSERT_EQ (processor->deck.uiMotorState.load(), (int) MotorState::spinUp);
    for (int i = 0; i < 172; ++i)  // 2 s at 44.1 kHz: the 80 ms spin-up is long over
        process (512);
    EXPECT_EQ (processor->deck.uiMotorState.load(), (int) MotorState::driven) << "platter speed " << processor->deck.speed;
    EXPECT_NEAR (processor->deck.speed, 4.0, 1e-3);
}

// KEY = FADER opens the gate at once, but with no note held the fader is shut: switching it on
// while the deck is silent must stay silent, not let the sample through while the fader closes.
TEST_F (ProcessorTest, KeyFaderSwitchedOnFromSilenceStaysExactlySilent)
{
    ASSERT_TRUE (processor->installSample (blocktest::makeTone (44100), "/tmp/korvane-keyfader.wav", false));
    set (ParamIDs::triggerMode, 1.0f);
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ (process (512).getMagnitude (0, 512), 0.0f) << "silent before the switch";

    set (ParamIDs::keyFader, 1.0f);
    for (int i = 0; i < 20; ++i)
    {
        const auto out = process (128);
        for (int ch = 0; ch < 2; ++ch)
            ASSERT_EQ (out.getMagnitude (ch, 0, 128), 0.0f) << "block " << i << ", channel " << ch
                                                             << ", RMS " << out.getRMSLevel (ch, 0, 128);
    }

    // A note held opens the fader and the deck sounds.
    juce::MidiBuffer note;
    note.addEvent (juce::MidiMessage::noteOn (1, 40, (juce::uint8) 100), 0);
    process (512, note);
    float loudest = 0.0f;
    for (int i = 0; i < 10; ++i)
        loudest = std::max (loudest, process (512).getMagnitude (0, 512));
    EXPECT_GT (loudest, 0.1f);
}

// A host that leaves out its tempo for one block (hosts do now and then) keeps the last one for
// that block; a host that stops giving it, playing or not, gives none from the second block on:
// sync lets go of the rate and the patterns play at the plug-in's own tempo.
TEST_F (ProcessorTest, AMissingHostTempoIsKeptForOneBlockOnly)
{
    struct Case { const char* name; bool playing; int blocksWithout; };
    const Case cases[] = {
        { "one block without, playing", true, 1 }, { "four blocks without, playing", true, 4 },
        { "one block without, stopped", false, 1 }, { "four blocks without, stopped", false, 4 },
    };
    set (ParamIDs::bpmSync, 1.0f);
    set (ParamIDs::bpm, 70.0f);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        processor->prepareToPlay (rate, 512);
        playHead.playing = c.playing;
        playHead.ppq = 0.0;
        watchChunks();
        const auto blockAt = [&] (std::optional<double> bpm)
        {
            playHead.bpm = bpm;
            log.chunks.clear();
            process (512);
            if (c.playing)
                *playHead.ppq += 512.0 / rate * 140.0 / 60.0;
            return std::make_pair (log.chunks.back().settings.rateFactor, processor->uiPatternTempo.load().hostBpm);
        };
        for (int b = 0; b < 4; ++b)
            blockAt (140.0);
        for (int b = 0; b < c.blocksWithout; ++b)
        {
            const auto [rateFactor, patternBpm] = blockAt (std::nullopt);
            const bool kept = b == 0;
            EXPECT_FLOAT_EQ (rateFactor, kept ? 2.0f : 1.0f) << "rate factor in block " << b + 1 << " without a tempo";
            EXPECT_FLOAT_EQ (patternBpm, kept ? 140.0f : 0.0f) << "the patterns' host tempo in block " << b + 1 << " without one";
        }
        EXPECT_FLOAT_EQ (blockAt (140.0).first, 2.0f) << "rate factor once the tempo is back";
    }
}

// What a lock allows for: the travel the platter has still to make beyond one turning steadily at
// the motor's speed, as its spin-up and then its inertia bring it there. The deck then makes that
// travel, whether the record was just let go or is some way through a spin-up (towards another
// speed, so that its two stages lie either side of the new one), however long the spin-up, and
// whether the platter starts below the motor's speed, above it or turning backwards.
TEST (PlatterTravelToCome, IsTheTravelTheDeckThenMakes)
{
    struct Case
    {
        const char* name;
        double rate;
        float spinUpMs, inertiaMs;
        float handSpeed, motorSpeed;
        double spunForSeconds;
        float spunTowards = 0.0f;  // the motor's speed while it spun so far, when not motorSpeed
    };
    const Case cases[] = {
        { "let go at rest, 80 ms spin-up", 44100.0, 80.0f, 5.0f, 0.0f, 1.0f, 0.0 },
        { "let go turning back at -2, 80 ms", 44100.0, 80.0f, 5.0f, -2.0f, 1.5f, 0.0 },
        { "let go pushed on at 3, 80 ms", 44100.0, 80.0f, 50.0f, 3.0f, 1.0f, 0.0 },
        { "let go at rest, 1000 ms", 44100.0, 1000.0f, 5.0f, 0.0f, 2.5f, 0.0 },
        { "half-way through a 1000 ms spin-up", 44100.0, 1000.0f, 20.0f, -1.0f, 1.0f, 0.4 },
        { "near the end of a 1000 ms spin-up", 44100.0, 1000.0f, 5.0f, 0.0f, 1.0f, 3.0 },
        { "a 1000 ms spin-up towards 3 turned down to 1 at 0.8", 44100.0, 1000.0f, 5.0f, 0.0f, 1.0f, 0.43, 3.0f },
        { "a 1000 ms spin-up towards -2 turned to -1 at -0.53", 44100.0, 1000.0f, 5.0f, 0.0f, -1.0f, 0.5, -2.0f },
        { "a 3000 ms spin-up towards 4 turned down to 2 at 1.6", 48000.0, 3000.0f, 50.0f, 0.0f, 2.0f, 1.3, 4.0f },
        { "let go at -4, 3000 ms, at 96 kHz", 96000.0, 3000.0f, 5.0f, -4.0f, 4.0f, 0.0 },
        { "a third into a 3000 ms spin-up at 96 kHz", 96000.0, 3000.0f, 5.0f, 0.0f, 0.5f, 1.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        decktest::DeckRig rig (c.rate, 2);
        const auto sample = decktest::makeConstant ((int) c.rate, 0.5f, c.rate);
        rig.load (sample);

        // The hand holds the record at its speed, then lets go with the motor on.
        auto settings = decktest::playing (c.motorSpeed);
        settings.handTouch = true;
        settings.motorOn = false;
        settings.handSpeedStart = settings.handSpeedEnd = c.handSpeed;
        settings.spinUpMs = c.spinUpMs;
        settings.inertiaMs = c.inertiaMs;
        rig.render (settings, (int) (0.2 * c.rate));
        settings.handTouch = false;
        settings.motorOn = true;
        auto spinning = settings;
        if (c.spunTowards != 0.0f)
            spinning.speedStart = spinning.speedEnd = c.spunTowards;
        rig.render (spinning, (int) (c.spunForSeconds * c.rate));
        rig.left.clear();
        rig.right.clear();

        const bool spinningUp = rig.deck.handActive || rig.deck.motorState != MotorState::driven;
        ASSERT_TRUE (spinningUp) << "the platter is still spinning up";
        const double toCome = platterTravelToCome (rig.deck, c.motorSpeed, spinningUp, c.spinUpMs, c.inertiaMs);
        const double clockBefore = rig.deck.sampleClock;
        const int frames = 32 * (int) (30.0 * c.rate / 32);
        for (int done = 0; done < frames; done += 32)
            renderDeck (rig.deck, rig.chunk, 0, 32, settings);
        const double travelled = rig.deck.sampleClock - clockBefore - frames * (double) c.motorSpeed / c.rate;
        std::cout << "[ figures  ] " << c.name << ": " << toCome * 1000.0 << " ms of material to come, the deck travelled "
                  << travelled * 1000.0 << " ms beyond a steady platter\n";
        EXPECT_EQ (rig.deck.motorState, MotorState::driven) << "the platter came to the motor's speed";
        EXPECT_NEAR (toCome, travelled, 1.0e-5 + 1.0e-6 * std::abs (travelled)) << "seconds of material to come";
    }
}
