// The sequencer through processBlock: notes 60 to 71 play their slot's pattern, which drives the
// deck until the note is released and the platter spins back.
#include "common/BlockTestKit.h"
#include "common/PatternMakers.h"
#include "common/PatternSlotBankTestAccess.h"
#include "patterns/FactoryPatterns.h"

#include <algorithm>
#include <array>
#include <limits>

namespace
{
using blocktest::ProcessorTest;

// At 120 BPM, 100 ticks make one second and therefore two beats. Many tests below count ticks
// against that.
constexpr int tick = 441;  // 10 ms at 44.1 kHz
// The needle is a fraction of the tone's length. One second of playback at speed 1 moves it 1 /
// 1.5 ≈ 0.667.
constexpr int sampleFrames = 66150;  // 1.5 s

// Both helpers use MIDI channel 1. Note-ons carry velocity 100.
juce::MidiMessage noteOn (int note) { return juce::MidiMessage::noteOn (1, note, (juce::uint8) 100); }
juce::MidiMessage noteOff (int note) { return juce::MidiMessage::noteOff (1, note); }

// Speed 1 throughout, looping or one pass.
KorvanePatternPreset steadyPattern (float lengthBeats, bool loop, float startPos = 0.5f)
{
    using patterntest::linear;
    // A speed of 1 at both ends of the curve plays the sample at its own pace for the whole
    // pattern.
    auto p = patterntest::speedPattern ({ linear (0.0f, 1.0f), linear (1.0f, 1.0f) }, lengthBeats, startPos);
    p.name = "Test";
    p.loop = loop;
    return p;
}

// The fixture switches the sequencer on and sets spread to 0, so that start positions and lengths
// come out exactly. At 120 BPM the patterns run at 2 beats per second.
struct SequencerTest : ProcessorTest
{
    void SetUp() override
    {
        ProcessorTest::SetUp();
        set (ParamIDs::seqEnabled, 1.0f);
        set (ParamIDs::seqSpread, 0.0f);
        set (ParamIDs::bpm, 120.0f);
    }

    // The preset the audio thread told the bank it plays.
    const KorvanePatternPreset* heldByAudio() const { return PatternSlotBankTestAccess (processor->patternBank).heldByAudio(); }

    void loadSample()
    {
        // One tick is processed after the install, so each test that loads a sample goes on from a
        // block that has already run with it.
        ASSERT_TRUE (processor->installSample (blocktest::makeTone (sampleFrames), "/tmp/sequencer-test.wav", false));
        process (tick);
    }

    // One block of `frames` with the message after all of its audio.
    void atEnd (const juce::MidiMessage& m, int frames = 32)
    {
        juce::MidiBuffer midi;
        // The event's offset equals the block's length, which places it after every sample of
        // audio in the block.
        midi.addEvent (m, frames);
        process (frames, midi);
    }

    float needle() const { return processor->deck.uiNeedle.load(); }
    PatternPlayer& player() { return processor->patternPlayer; }
};
}

TEST_F (SequencerTest, NoteOnAnEmptySlotJumpsToCueC)
{
    // Note 61 maps to slot 1, which is empty, so the note falls back to jumping to the cue value
    // set here.
    set (ParamIDs::cueC3, 0.31f);
    // Setting -1 first shows that the note itself wrote the pending cue.
    processor->deck.pendingCue = -1.0f;
    ASSERT_EQ (processor->patternBank.getAudioSlot (1), nullptr) << "slot 1 is empty by default";
    atEnd (noteOn (61));
    EXPECT_TRUE (player().isIdle());
    EXPECT_FLOAT_EQ (processor->deck.pendingCue, 0.31f);
    // The key counts as held even though no pattern started.
    EXPECT_EQ (processor->heldNoteCount, 1);
}

TEST_F (SequencerTest, NoteOnAFilledSlotStartsItsPatternWithoutAJump)
{
    // The pending cue stays at -1, showing that a filled slot starts its pattern without also
    // jumping to a cue.
    processor->deck.pendingCue = -1.0f;
    atEnd (noteOn (60));
    EXPECT_EQ (player().state, PatternPlayerState::playing);
    EXPECT_EQ (player().pattern, processor->patternBank.getAudioSlot (0));
    EXPECT_EQ (player().pattern->name, "Back & Forth");
    EXPECT_EQ (processor->patternNote, 60);
    EXPECT_EQ (processor->deck.pendingCue, -1.0f);
    // Instead of a cue jump, the pattern's start position is handed to the deck as the pending
    // needle position.
    EXPECT_FLOAT_EQ (processor->deck.pendingNeedle, 0.2f) << "the pattern's start position";
    // The audio thread reports to the bank exactly the preset it plays, so the bank knows that
    // preset is in use.
    EXPECT_EQ (heldByAudio(), player().pattern);
}

TEST_F (SequencerTest, WithTheSequencerOffPatternNotesJumpToCues)
{
    set (ParamIDs::seqEnabled, 0.0f);
    set (ParamIDs::cueC3, 0.4f);
    atEnd (noteOn (60));
    EXPECT_TRUE (player().isIdle());
    EXPECT_FLOAT_EQ (processor->deck.pendingCue, 0.4f);
}

TEST_F (SequencerTest, BackAndForthMovesThePublishedNeedleThroughItsShapeOverTwoBeats)
{
    loadSample();
    // The reference shape is the same factory pattern that the boundary-mode cases below label
    // "Back & Forth".
    const auto shape = makeFactoryPattern (2, 60, 1.0f);
    // The note sits at the end of a one-frame block. After i ticks, about i × 10 ms of the pattern
    // has played, which is x = i / 100 of its two-beat pass.
    atEnd (noteOn (60), 1);

    // 2 beats at 120 BPM: one second.
    float highest = 0.0f;
    int highestTick = -1;
    for (int i = 1; i <= 100; ++i)
    {
        process (tick);
        const float x = (float) i / 100.0f;
        EXPECT_NEAR (needle(), shape.positionAt (x), 0.02f) << "at beat " << 2.0f * x;
        if (needle() > highest)
        {
            highest = needle();
            highestTick = i;
        }
    }
    // The gesture peaks at a needle position of 0.8, halfway through the pass, and returns to 0.2
    // at the end.
    EXPECT_NEAR (highest, 0.8f, 0.01f);
    EXPECT_NEAR (highestTick, 50, 3) << "the turn comes at one beat";
    EXPECT_NEAR (needle(), 0.2f, 0.02f) << "back at the start after two beats";
    EXPECT_EQ (player().state, PatternPlayerState::playing) << "a looping pattern plays on";
}

TEST_F (SequencerTest, ReleaseWithBackspinSpinsBackAndLandsOnTheStartNeedle)
{
    loadSample();
    // The release time is 400 ms, so the backspin should last about 40 ticks.
    set (ParamIDs::seqRelease, 400.0f);
    atEnd (noteOn (60), 1);
    for (int i = 0; i < 50; ++i)
        process (tick);  // one beat: the needle is at the far end of the gesture
    // Fifty ticks are one beat, which is the turning point at 0.8.
    ASSERT_NEAR (needle(), 0.8f, 0.02f);

    atEnd (noteOff (60), 1);
    ASSERT_EQ (player().state, PatternPlayerState::backspin);
    float previous = needle();
    int ticks = 0;
    float beforeLanding = previous;
    while (! player().isIdle() && ticks < 200)
    {
        beforeLanding = needle();
        process (tick);
        ++ticks;
        // The needle never moves forward during the backspin; a tolerance of 1e-4 is allowed.
        EXPECT_LE (needle(), previous + 1e-4f) << "the platter only travels back, tick " << ticks;
        previous = needle();
    }
    // Each tick is 10 ms, and the spin should end within two ticks of 400 ms.
    EXPECT_NEAR (ticks * 10, 400, 20) << "ms of backspin";
    EXPECT_NEAR (beforeLanding, 0.2f, 0.03f) << "the platter itself travelled back to the start";
    process (tick);
    // One more tick lets the landing settle, within a tighter 0.005.
    EXPECT_NEAR (needle(), 0.2f, 0.005f) << "landed, with what the platter's momentum adds after";
    EXPECT_EQ (processor->uiPatternNote.load(), -1);
    EXPECT_EQ (processor->patternNote, -1);
    EXPECT_EQ (player().pattern, nullptr);
    // Nothing is held for the audio thread any more, and the published note is cleared to -1.
    EXPECT_EQ (heldByAudio(), nullptr) << "the bank may free the preset now";
}

// The backspin turns the platter back as far as the pattern turned it, so the needle comes back
// to where the pattern started in every boundary mode: in BOUNCE too, where the needle's own way
// through the sample is reflected at each edge the pattern crossed.
TEST_F (SequencerTest, ReleaseWithBackspinBringsTheNeedleBackInEveryModeAcrossTheRegionsEdges)
{
    // A constant speed of 3, one beat long, starting at 0.3. Held for 0.75 s, it moves about 1.5
    // lengths of the tone past its start, so it crosses the region's edges. Modes 1 and 2 are LOOP
    // and BOUNCE, as the case names state.
    auto fast = steadyPattern (1.0f, true, 0.3f);
    fast.record = { patterntest::linear (0.0f, 3.0f), patterntest::linear (1.0f, 3.0f) };
    struct Case { const char* name; KorvanePatternPreset pattern; int mode; int heldTicks; };
    const Case cases[] = {
        { "steady 3, LOOP", fast, 1, 75 },
        { "steady 3, BOUNCE", fast, 2, 75 },    // 1.5 loops on from 0.3: reflected once
        { "steady 3 back each pass, BOUNCE", [&] { auto p = fast; p.loopSample = false; return p; }(), 2, 90 },
        { "Forward, BOUNCE", makeFactoryPattern (0, 60, 1.0f), 2, 240 },
        { "Back & Forth, BOUNCE", makeFactoryPattern (2, 60, 1.0f), 2, 160 },
    };

    for (const auto& c : cases)
    {
        // Each case replaces slot 0 and reloads the sample, so the cases start from the same
        // footing.
        processor->setPattern (0, c.pattern);
        set (ParamIDs::seqRelease, 100.0f);
        set (ParamIDs::boundaryMode, (float) c.mode);
        loadSample();
        atEnd (noteOn (60), 1);
        for (int i = 0; i < c.heldTicks; ++i)
            process (tick);
        // The start needle is read after the pattern has played, to compare with where the
        // backspin lands.
        const float start = processor->patternStartNeedle;

        atEnd (noteOff (60), 1);
        float beforeLanding = processor->deck.uiRegionPosition.load();
        // The loop steps in 32-frame chunks, so the last reading before idle is at most one chunk
        // from the landing. A cap of 100000 chunks keeps a spin that never ends from hanging the
        // test.
        for (int chunks = 0; ! player().isIdle() && chunks < 100000; ++chunks)
        {
            beforeLanding = processor->deck.uiRegionPosition.load();
            process (32);
        }
        // What one chunk at the top speed travels: the backspin ends within one.
        const double off = std::abs (beforeLanding - start) * sampleFrames;
        // At the top speed of 4, one 32-frame chunk covers 128 frames of the tone; one frame more
        // is allowed on top.
        EXPECT_LT (off, 4.0 * 32 + 1.0) << c.name << ": the backspin left the needle " << off << " frames from where the pattern started";
        // One tick between cases lets the landing finish before the next setup.
        process (tick);
    }
}

TEST_F (SequencerTest, ReleaseWithoutBackspinGoesToTheStartNeedleAtOnce)
{
    loadSample();
    // A release time of 0 means there is no backspin: the needle goes straight back.
    set (ParamIDs::seqRelease, 0.0f);
    atEnd (noteOn (60), 1);
    for (int i = 0; i < 50; ++i)
        process (tick);
    atEnd (noteOff (60), 1);
    // The 64-frame block carries out the jump after the note-off.
    process (64);
    EXPECT_TRUE (player().isIdle());
    EXPECT_NEAR (needle(), 0.2f, 1e-3f);
}

TEST_F (SequencerTest, SpreadZeroStartsExactlyAndHundredStaysWithinItsBounds)
{
    atEnd (noteOn (60));
    // With spread at 0, the start and length are exactly the pattern's values: 0.2 and 2 beats.
    EXPECT_EQ (processor->patternStartNeedle, 0.2f);
    EXPECT_EQ (player().lengthBeats, 2.0);

    set (ParamIDs::seqSpread, 100.0f);
    float lowStart = 1.0f, highStart = 0.0f;
    double lowLength = 10.0, highLength = 0.0;
    // A thousand note-ons at spread 100 must keep the start within 0.05 of 0.2 and the length
    // within 4 % of 2 beats. The checks also require the draws to cover most of that range.
    for (int i = 0; i < 1000; ++i)
    {
        atEnd (noteOn (60), 1);
        lowStart = std::min (lowStart, processor->patternStartNeedle);
        highStart = std::max (highStart, processor->patternStartNeedle);
        lowLength = std::min (lowLength, player().lengthBeats);
        highLength = std::max (highLength, player().lengthBeats);
    }
    EXPECT_GE (lowStart, 0.2f - 0.05f - 1e-6f);
    EXPECT_LE (highStart, 0.2f + 0.05f + 1e-6f);
    EXPECT_GE (lowLength, 2.0 * 0.96 - 1e-6);
    EXPECT_LE (highLength, 2.0 * 1.04 + 1e-6);
    EXPECT_GT (highStart - lowStart, 0.09f) << "the draws spread over the whole range";
    EXPECT_GT (highLength - lowLength, 0.15);
}

TEST_F (SequencerTest, PatternsFollowTheHostTempoWithoutSyncAndTheOwnTempoWithoutAHost)
{
    // A 16-beat pattern stays within its first pass for the one second measured.
    processor->patternBank.installPattern (3, steadyPattern (16.0f, true));
    struct Case { std::optional<double> hostBpm; double beatsPerSecond; };
    // A host at 90 BPM gives 1.5 beats per second. With no host tempo, the plugin's own 120 BPM
    // gives 2.
    const Case cases[] = { { 90.0, 1.5 }, { std::nullopt, 2.0 } };
    for (const auto& c : cases)
    {
        // Each case releases its note and processes a tick before the next one starts.
        playHead.bpm = c.hostBpm;
        atEnd (noteOn (63), 1);
        for (int i = 0; i < 100; ++i)
            process (tick);
        EXPECT_NEAR (player().positionBeats, c.beatsPerSecond, 1e-3) << "host " << c.hostBpm.value_or (0.0);
        atEnd (noteOff (63), 1);
        process (tick);
    }
}

TEST_F (SequencerTest, AHeldCutClosesThePatternFaderEvenWithCutOpens)
{
    watchChunks();
    // With CUT OPENS on, the pattern's fader stays open until a cut is actually held.
    set (ParamIDs::mouseCutOpen, 1.0f);
    atEnd (noteOn (60), 1);
    log.chunks.clear();
    process (tick);
    EXPECT_EQ (log.chunks.back().settings.faderEnd, 1.0f) << "CUT OPENS alone does not close a pattern";

    // A held cut forces both ends of every chunk's fader to 0 for the whole tick.
    set (ParamIDs::mouseCut, 1.0f);
    log.chunks.clear();
    process (tick);
    for (const auto& c : log.chunks)
    {
        EXPECT_EQ (c.settings.faderStart, 0.0f) << "chunk at " << c.start;
        EXPECT_EQ (c.settings.faderEnd, 0.0f) << "chunk at " << c.start;
    }
}

TEST_F (SequencerTest, PatternFaderFollowsTheCrossfaderUnlessItStandsAlone)
{
    watchChunks();
    // A crossfader at 0.5 shows up in a pattern's fader only when the pattern does not stand
    // alone.
    set (ParamIDs::crossfader, 0.5f);
    processor->patternBank.installPattern (5, steadyPattern (4.0f, true));  // not standalone
    atEnd (noteOn (65), 1);
    log.chunks.clear();
    process (tick);
    // The steady pattern in slot 5 is not standalone, so its fader end matches the crossfader.
    EXPECT_FLOAT_EQ (log.chunks.back().settings.faderEnd, 0.5f);
    atEnd (noteOff (65), 1);
    process (tick);

    atEnd (noteOn (60), 1);  // "Back & Forth" has a standalone fader
    log.chunks.clear();
    process (tick);
    // The standalone "Back & Forth" fader ignores the crossfader and stays at 1.
    EXPECT_FLOAT_EQ (log.chunks.back().settings.faderEnd, 1.0f);
}

TEST_F (SequencerTest, SmoothingFollowsSeqSmoothByPatternKind)
{
    watchChunks();
    processor->patternBank.installPattern (5, steadyPattern (4.0f, true));
    struct Case { int note; float momentum; float inertia; float lag; bool spinUpZero; };
    // For the speed pattern in slot 5, the inertia equals seqMomentum. For the position pattern on
    // note 60, the inertia is capped at 1.5 ms and the spin-up is 0. Momentum values 0, 60, 12 and
    // 0.5 give fader lags of 0.3, 3, 1.2 and 0.3 ms.
    const Case cases[] = {
        { 65, 0.0f, 0.0f, 0.3f, false },   // speed pattern: the inertia is the smoothing
        { 65, 60.0f, 60.0f, 3.0f, false },
        { 65, 12.0f, 12.0f, 1.2f, false },
        { 60, 12.0f, 1.5f, 1.2f, true },   // position pattern: at most 1.5 ms, no spin-up
        { 60, 0.5f, 0.5f, 0.3f, true },
    };
    for (const auto& c : cases)
    {
        set (ParamIDs::seqMomentum, c.momentum);
        atEnd (noteOn (c.note), 1);
        log.chunks.clear();
        process (tick);
        const auto& s = log.chunks.back().settings;
        EXPECT_FLOAT_EQ (s.inertiaMs, c.inertia) << "note " << c.note << " smooth " << c.momentum;
        EXPECT_FLOAT_EQ (s.faderLagMs, c.lag) << "note " << c.note << " smooth " << c.momentum;
        if (c.spinUpZero)
        {
            EXPECT_EQ (s.spinUpMs, 0.0f);
        }
        // Whatever the smoothing, a pattern drives the deck with the motor on, not reversed, with
        // no hand on the platter, the gate open and no retrigger.
        EXPECT_TRUE (s.motorOn);
        EXPECT_FALSE (s.reverse);
        EXPECT_FALSE (s.handTouch);
        EXPECT_TRUE (s.gateOpen);
        EXPECT_FALSE (s.retrigger);
        EXPECT_NE (s.boundaryMode, BoundaryMode::stop) << "a pattern never stops at the edge";
        atEnd (noteOff (c.note), 1);
        process (tick);
    }
}

TEST_F (SequencerTest, AReplacedSlotTakesOverAtTheNextRepeatWithTheLengthScaled)
{
    // Spread at 100 makes the pass length a random draw, so the carried-over factor can be
    // checked.
    set (ParamIDs::seqSpread, 100.0f);
    atEnd (noteOn (60), 1);
    const auto* original = player().pattern;
    const double humanisedLength = player().lengthBeats;

    auto replacement = steadyPattern (4.0f, true);
    // Installing a replacement into slot 0 while slot 0 plays must not cut the current pass.
    processor->patternBank.installPattern (0, replacement);
    const auto* replaced = processor->patternBank.getAudioSlot (0);
    ASSERT_NE (replaced, original);

    // For the rest of this pass, the player and the bank's record of what audio holds both keep
    // the original preset.
    process (tick);
    EXPECT_EQ (player().pattern, original) << "the pass in progress finishes as it began";
    EXPECT_EQ (heldByAudio(), original);

    // The humanised pass lasts at most 2.08 beats: 1.04 s.
    int ticks = 0;
    // The loop waits until the player picks up the replacement. A pass lasts at most 2.08 beats,
    // which is 104 ticks, so 120 ticks leave margin.
    while (player().pattern == original && ticks++ < 120)
        process (tick);
    EXPECT_EQ (player().pattern, replaced);
    // The change should come at the wrap. Ticks × 10 ms should come within about a tick of the
    // humanised length divided by 2 beats per second.
    EXPECT_NEAR (ticks * 0.01, humanisedLength / 2.0, 0.011) << "it changes at the wrap";
    // The replacement is 4 beats, twice the original 2, so the same humanise factor doubles the
    // length.
    EXPECT_DOUBLE_EQ (player().lengthBeats, humanisedLength * 2.0) << "the humanise factor carries over";
    EXPECT_EQ (heldByAudio(), replaced);
}

TEST_F (SequencerTest, AOneShotPatternEndsWithTheNeedleBackAtItsStart)
{
    loadSample();
    // A one-beat pattern in slot 4 that does not loop, starting at 0.6.
    processor->patternBank.installPattern (4, steadyPattern (1.0f, false, 0.6f));
    atEnd (noteOn (64), 1);
    int ticks = 0;
    while (! player().isIdle() && ticks++ < 100)
        process (tick);
    // One beat at 2 beats per second is 0.5 s, which is 50 ticks.
    EXPECT_NEAR (ticks, 50, 1) << "one beat";
    // Half a second at speed 1 would carry the needle about 0.33 further. The check expects it
    // back at the start within 0.01.
    process (32);  // the return is carried out by the next chunk
    // Without the return the needle would stand near 0.6 + 0.5 s / 1.5 s.
    EXPECT_GE (needle(), 0.6f - 1e-3f);
    EXPECT_LE (needle(), 0.6f + 0.01f);
    EXPECT_EQ (processor->patternNote, -1);
    EXPECT_EQ (processor->uiPatternNote.load(), -1);
    // The pattern has ended, but the key is still held, so the held-note count stays at 1.
    EXPECT_EQ (processor->heldNoteCount, 1) << "the key is still down";
    atEnd (noteOff (64), 1);
    // Releasing the key after the pattern has ended leaves the player idle, with no backspin to
    // start.
    EXPECT_TRUE (player().isIdle());
}

TEST_F (SequencerTest, SwitchingTheSequencerOffReleasesThePatternLikeItsKey)
{
    loadSample();
    // The release time is 300 ms. The 40 ticks processed after the switch-off give 400 ms, enough
    // for the backspin to finish.
    set (ParamIDs::seqRelease, 300.0f);
    atEnd (noteOn (60), 1);
    for (int i = 0; i < 30; ++i)
        process (tick);
    // Turning the sequencer off mid-pattern starts the same backspin that a note-off would.
    set (ParamIDs::seqEnabled, 0.0f);
    process (tick);
    EXPECT_EQ (player().state, PatternPlayerState::backspin);
    for (int i = 0; i < 40; ++i)
        process (tick);
    EXPECT_TRUE (player().isIdle());
}

TEST_F (SequencerTest, PublishesThePlayingNoteAndItsProgress)
{
    // After 25 ticks, a quarter of a second has played. Of a two-beat pass at 2 beats per second,
    // that is progress 0.25.
    atEnd (noteOn (62), 1);  // "Forward", 2 beats
    for (int i = 0; i < 25; ++i)
        process (tick);
    EXPECT_EQ (processor->uiPatternNote.load(), 62);
    EXPECT_NEAR (processor->uiPatternProgress.load(), 0.25f, 0.01f);
    atEnd (noteOff (62), 1);
    process (tick);
    EXPECT_EQ (processor->uiPatternNote.load(), -1);
    EXPECT_EQ (processor->uiPatternProgress.load(), 0.0f);
}

TEST_F (SequencerTest, RestoringAStateReturnsTheSlotsToTheirDefaults)
{
    processor->patternBank.installPattern (5, steadyPattern (4.0f, true));
    processor->patternBank.installPattern (0, steadyPattern (4.0f, true));
    juce::MemoryBlock saved;
    processor->getStateInformation (saved);
    // Saving and restoring the state brings back the default slots: slot 5 empty, "Back & Forth"
    // in slot 0 and a pattern in slot 2.
    processor->setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (processor->patternBank.getAudioSlot (5), nullptr);
    ASSERT_NE (processor->patternBank.getAudioSlot (0), nullptr);
    EXPECT_EQ (processor->patternBank.getAudioSlot (0)->name, "Back & Forth");
    EXPECT_NE (processor->patternBank.getAudioSlot (2), nullptr);
}

TEST_F (SequencerTest, APatternSetThroughTheProcessorPlaysOnItsNote)
{
    loadSample();
    auto pattern = steadyPattern (2.0f, true, 0.35f);
    pattern.name = "Set From Outside";
    // A note of 0 lets the slot assign it; slot 5 gives note 65, which is 60 + 5.
    pattern.note = 0;  // the slot decides the note
    processor->setPattern (5, pattern);

    const auto* installed = processor->patternBank.getAudioSlot (5);
    ASSERT_NE (installed, nullptr);
    EXPECT_EQ (installed->name, "Set From Outside");
    EXPECT_EQ (installed->note, 65);

    processor->deck.pendingCue = -1.0f;
    atEnd (noteOn (65));
    EXPECT_EQ (player().state, PatternPlayerState::playing);
    EXPECT_EQ (player().pattern, installed);
    EXPECT_FLOAT_EQ (processor->deck.pendingNeedle, 0.35f) << "the pattern's start position";
}

TEST_F (SequencerTest, SettingAPatternOutsideTheTwelveSlotsChangesNothing)
{
    // The bank's version and every slot pointer are recorded, so any change made by an
    // out-of-range index would show.
    const int versionBefore = processor->patternBank.getVersion();
    std::array<const KorvanePatternPreset*, PatternSlotBank::numSlots> before {};
    for (int slot = 0; slot < PatternSlotBank::numSlots; ++slot)
        before[(size_t) slot] = processor->patternBank.getAudioSlot (slot);

    // The indices cover one below the range, one above it, a far value and the lowest int. None of
    // them may touch the bank.
    for (const int slot : { -1, 12, 100, std::numeric_limits<int>::min() })
    {
        processor->setPattern (slot, steadyPattern (1.0f, false));
        EXPECT_EQ (processor->patternBank.getVersion(), versionBefore) << "slot " << slot;
        for (int s = 0; s < PatternSlotBank::numSlots; ++s)
            EXPECT_EQ (processor->patternBank.getAudioSlot (s), before[(size_t) s]) << "slot " << slot << " touched " << s;
    }
}
