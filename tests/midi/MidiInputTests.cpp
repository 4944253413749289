// MIDI through processBlock: what each event does to the deck's controls, the held notes, the
// cut and the sequencer, at the sample where it arrives.
#include "common/BlockTestKit.h"
#include "engine/MidiMapping.h"

namespace
{
using blocktest::ProcessorTest;

// Samples per processed block: positions 0 to 255 fall inside a block, and 256 falls after its
// last sample.
constexpr int blockSize = 256;

// Every helper sends on channel 1, and note-ons carry velocity 100.
juce::MidiMessage cc (int number, int value) { return juce::MidiMessage::controllerEvent (1, number, value); }
juce::MidiMessage noteOn (int note) { return juce::MidiMessage::noteOn (1, note, (juce::uint8) 100); }
juce::MidiMessage noteOff (int note) { return juce::MidiMessage::noteOff (1, note); }

struct MidiTest : ProcessorTest
{
    // Runs one block with the messages at the given positions.
    void play (std::initializer_list<std::pair<juce::MidiMessage, int>> events)
    {
        // Each pair is a message and its sample offset within the single block processed.
        juce::MidiBuffer midi;
        for (const auto& [m, pos] : events)
            midi.addEvent (m, pos);
        process (blockSize, midi);
    }

    // One block with the message after all of its audio: its effect is visible before any chunk
    // consumes it.
    void atEnd (const juce::MidiMessage& m) { play ({ { m, blockSize } }); }

    // Settings of the newest logged chunk. It reads log.chunks.back(), so it needs watchChunks and
    // at least one processed block.
    const DeckSettings& lastChunk() { return log.chunks.back().settings; }
};
}

TEST_F (MidiTest, ControllerOneDrivesTheMotorUntilTheSpeedKnobMoves)
{
    // With CC1 in control, speedStart and speedEnd both equal the mapped speed in every chunk, so
    // there is no ramp within a block.
    watchChunks();
    struct Case { int value; float speed; };
    // 64 gives 0 and 0 gives -4, so a straight line would map 32 to -2. The expected -1.25 is
    // closer to zero, so the mapping is not a straight line.
    const Case cases[] = { { 64, 0.0f }, { 0, -4.0f }, { 127, 4.0f }, { 32, -1.25f } };
    for (const auto& c : cases)
    {
        log.chunks.clear();
        play ({ { cc (1, c.value), 0 } });
        for (const auto& chunk : log.chunks)
        {
            EXPECT_EQ (chunk.settings.speedStart, c.speed) << "CC1 " << c.value << " chunk at " << chunk.start;
            EXPECT_EQ (chunk.settings.speedEnd, c.speed) << "CC1 " << c.value << " chunk at " << chunk.start;
            EXPECT_EQ (chunk.settings.inertiaMs, 1.5f) << "a MIDI speed follows the controller closely";
        }
    }

    // Moving the knob gives it control back: the ramp runs from the knob's old value to its new.
    set (ParamIDs::speed, 2.0f);
    log.chunks.clear();
    process (blockSize);
    // The ramp starts at 1.0, the knob's value before the set, not at the last MIDI speed of
    // -1.25, and midiSpeedActive clears.
    EXPECT_NEAR (log.chunks.front().settings.speedStart, 1.0f, 1e-6f);
    EXPECT_EQ (lastChunk().speedEnd, 2.0f);
    EXPECT_FALSE (processor->midiSpeedActive);
}

TEST_F (MidiTest, EventsActFromTheirOwnSample)
{
    watchChunks();
    play ({ { cc (1, 0), 100 } });
    for (const auto& chunk : log.chunks)
    {
        // Before sample 100 the deck still runs at the knob's 1.0; from sample 100 on, CC1 at 0
        // gives -4.
        const float expected = chunk.start < 100 ? 1.0f : -4.0f;
        EXPECT_EQ (chunk.settings.speedEnd, expected) << "chunk at " << chunk.start << " of " << chunk.n;
    }
    // The block is split into chunks at the event, so one chunk ends exactly at sample 100.
    EXPECT_TRUE (std::any_of (log.chunks.begin(), log.chunks.end(), [] (auto& c) { return c.start + c.n == 100; }))
        << "a chunk ends exactly at the event";
}

TEST_F (MidiTest, ControllersTwoToFourAndPitchBendTakeOverTheirControls)
{
    watchChunks();
    // A 5 ms fader lag is set and processed first, so the cap checked below has something to cut.
    set (ParamIDs::faderLag, 5.0f);
    process (blockSize);

    log.chunks.clear();
    // 127 / 2 is 63 in integer division, which gives a fader end of 63 / 127; 16383 is the top of
    // the pitch wheel.
    play ({ { cc (2, 127 / 2), 0 }, { cc (3, 64), 0 }, { juce::MidiMessage::pitchWheel (1, 16383), 0 } });
    EXPECT_FLOAT_EQ (lastChunk().faderEnd, 63.0f / 127.0f);
    EXPECT_LE (lastChunk().faderLagMs, 1.5f) << "a MIDI crossfader caps the lag";
    EXPECT_TRUE (lastChunk().reverse);
    // 16383 lies 8191 steps above the 8192 centre. 8191 / 8192 of two semitones is 2^(1.99976 /
    // 12), about 1.122446, which fits a two-semitone bend range.
    EXPECT_NEAR (lastChunk().speedEnd, 1.122446f, 1e-5f);
    EXPECT_TRUE (processor->pitchBendActive);

    log.chunks.clear();
    // 8192 is the wheel's centre: speed returns to 1.0 and pitch bend hands control back.
    play ({ { cc (4, 1), 0 }, { juce::MidiMessage::pitchWheel (1, 8192), 0 } });
    EXPECT_FALSE (lastChunk().motorOn) << "CC4 touch holds the platter";
    EXPECT_EQ (lastChunk().brakeMs, 1.5f);
    EXPECT_EQ (lastChunk().speedEnd, 1.0f);
    EXPECT_FALSE (processor->pitchBendActive);

    log.chunks.clear();
    play ({ { cc (4, 0), 0 } });
    EXPECT_TRUE (lastChunk().motorOn);
}

TEST_F (MidiTest, NotesJumpToTheirCues)
{
    // Seven distinct cue values, so each result shows which cue was picked; the cases use index 0
    // for C, 1 for D, 3 for F and 4 for G.
    const float cueValues[] = { 0.31f, 0.42f, 0.53f, 0.64f, 0.15f, 0.26f, 0.37f };
    for (int i = 0; i < 7; ++i)
        set (ParamIDs::cues[i], cueValues[i]);

    struct Case { int note; bool gOn; bool keyFader; float expected; };
    // Note 40 lands on cue C even though its pitch class is E, so pitch class alone does not
    // choose the cue.
    const Case cases[] = {
        { 73, false, false, 0.31f },   // C# is no cue: cue C
        { 72, false, false, 0.31f },
        { 74, false, false, 0.42f },
        { 77, false, false, 0.64f },
        { 79, true, false, 0.15f },
        { 79, false, false, 0.31f },   // G while its cue is off: cue C
        { 40, false, false, 0.31f },
        { 74, false, true, -1.0f },    // KEY = FADER: no jump
    };
    for (const auto& c : cases)
    {
        // Both toggles are set for each case, and pendingCue is reset to -1 so that an untouched
        // value reads as no jump.
        set (ParamIDs::cueG3On, c.gOn ? 1.0f : 0.0f);
        set (ParamIDs::keyFader, c.keyFader ? 1.0f : 0.0f);
        processor->deck.pendingCue = -1.0f;
        atEnd (noteOn (c.note));
        EXPECT_FLOAT_EQ (processor->deck.pendingCue, c.expected)
            << "note " << c.note << (c.gOn ? " G on" : "") << (c.keyFader ? " KEY = FADER" : "");
        // Releasing the note keeps the next case from starting with a note already held.
        atEnd (noteOff (c.note));
    }
}

TEST_F (MidiTest, TwoNoteOnsOfOneNoteCountOnceAndOneNoteOffReleasesIt)
{
    atEnd (noteOn (64));
    atEnd (noteOn (64));
    // A repeated note-on of a held note adds nothing; lastNote reads -1 once no note is held.
    EXPECT_EQ (processor->heldNoteCount, 1);
    EXPECT_EQ (processor->lastNote, 64);
    atEnd (noteOff (64));
    EXPECT_EQ (processor->heldNoteCount, 0);
    EXPECT_EQ (processor->lastNote, -1);
    atEnd (noteOff (64));
    EXPECT_EQ (processor->heldNoteCount, 0) << "a second note-off takes nothing away";
}

TEST_F (MidiTest, TheBoundNoteCutsAndNeitherJumpsNorCountsAsHeld)
{
    watchChunks();
    // Bindings store a note as note + 1 and a controller as 129 + its number, which leaves 0
    // meaning none; the learn tests read back 51 for note 50 and 149 for CC20.
    set (ParamIDs::cutMidiBinding, 62.0f);  // note 61
    processor->deck.pendingCue = -1.0f;
    atEnd (noteOn (61));
    EXPECT_TRUE (processor->midiCutHeld);
    EXPECT_EQ (processor->heldNoteCount, 0);
    EXPECT_EQ (processor->lastNote, -1);
    EXPECT_EQ (processor->deck.pendingCue, -1.0f) << "the cut note jumps nowhere";

    log.chunks.clear();
    process (blockSize);
    // While the cut note is held, the fader stays at 0 from start to end of the whole next block.
    EXPECT_EQ (lastChunk().faderStart, 0.0f) << "the held cut closes the fader";
    EXPECT_EQ (lastChunk().faderEnd, 0.0f);

    atEnd (noteOff (61));
    EXPECT_FALSE (processor->midiCutHeld);
}

TEST_F (MidiTest, TheBoundControllerCutsFromItsUpperHalf)
{
    // 129 + 64 binds CC64; values from 64 to 127 hold the cut, and values from 0 to 63 release it.
    set (ParamIDs::cutMidiBinding, 129.0f + 64.0f);
    struct Case { int value; bool held; };
    const Case cases[] = { { 127, true }, { 63, false }, { 64, true }, { 0, false } };
    for (const auto& c : cases)
    {
        atEnd (cc (64, c.value));
        EXPECT_EQ (processor->midiCutHeld, c.held) << "CC64 " << c.value;
    }
}

TEST_F (MidiTest, ANoteHeldBeforeItBecameTheCutNoteIsReleasedByItsNoteOff)
{
    atEnd (noteOn (64));
    ASSERT_EQ (processor->heldNoteCount, 1);
    // The rebinding comes after the note-on, so the later note-off must still release the held
    // note and close the deck's gate, not just act as a cut release.
    set (ParamIDs::cutMidiBinding, 65.0f);  // note 64
    process (blockSize);
    atEnd (noteOff (64));
    EXPECT_EQ (processor->heldNoteCount, 0);
    EXPECT_EQ (processor->lastNote, -1);
    EXPECT_FALSE (processor->midiCutHeld);
    process (blockSize);
    EXPECT_FALSE (processor->uiDeckActive.load()) << "the gate closes with the note";
}

TEST_F (MidiTest, APatternWhoseNoteBecameTheCutNoteStillEndsOnItsNoteOff)
{
    set (ParamIDs::seqEnabled, 1.0f);
    atEnd (noteOn (60));
    ASSERT_EQ (processor->patternPlayer.state, PatternPlayerState::playing);
    set (ParamIDs::cutMidiBinding, 61.0f);  // note 60
    process (blockSize);
    atEnd (noteOff (60));
    // The note-off ends the playing state, and one more block lets the player reach idle.
    EXPECT_NE (processor->patternPlayer.state, PatternPlayerState::playing);
    process (blockSize);
    EXPECT_TRUE (processor->patternPlayer.isIdle());
}

TEST_F (MidiTest, AllNotesOffDuringAPatternStartsItsBackspinAndReleasesTheCut)
{
    // Both controller numbers get the same setup and checks, each repeated from scratch within the
    // loop.
    for (const int controller : { 123, 120 })
    {
        set (ParamIDs::seqEnabled, 1.0f);
        // A release of 100 sets up the backspin that follows; twenty blocks of 256 samples then
        // give it room to finish and the player to go idle.
        set (ParamIDs::seqRelease, 100.0f);
        set (ParamIDs::cutMidiBinding, 129.0f + 64.0f);
        // CC64 at 127 holds the cut through its binding before the notes start the pattern.
        atEnd (cc (64, 127));
        atEnd (noteOn (60));
        atEnd (noteOn (65));
        ASSERT_TRUE (processor->midiCutHeld);
        ASSERT_EQ (processor->patternPlayer.state, PatternPlayerState::playing);

        atEnd (cc (controller, 0));
        EXPECT_EQ (processor->patternPlayer.state, PatternPlayerState::backspin) << "CC" << controller;
        EXPECT_FALSE (processor->midiCutHeld) << "CC" << controller;
        EXPECT_EQ (processor->heldNoteCount, 0) << "CC" << controller;
        EXPECT_EQ (processor->lastNote, -1) << "CC" << controller;
        process (blockSize * 20);
        EXPECT_TRUE (processor->patternPlayer.isIdle()) << "CC" << controller;
    }
}

TEST_F (MidiTest, LearnTakesExactlyOneEventEvenWithTwoInOneBlock)
{
    // Arming is a flag the processor clears when it learns. The learned binding comes back through
    // learnedCutBinding, which is read with exchange(0) so the read also clears it.
    processor->midiLearnArmed.store (true);
    // Events sit at samples 10, 20 and 30: note 50 is learned, while CC1 and note 52 are handled
    // as normal input.
    play ({ { noteOn (50), 10 }, { cc (1, 0), 20 }, { noteOn (52), 30 } });
    EXPECT_FALSE (processor->midiLearnArmed.load());
    EXPECT_EQ (processor->learnedCutBinding.exchange (0), 51);
    EXPECT_EQ (processor->activeCutBinding, 51);
    EXPECT_TRUE (processor->midiCutHeld) << "the learned note cuts at once";
    EXPECT_TRUE (processor->midiSpeedActive) << "the event after the learned one is handled normally";
    EXPECT_EQ (processor->heldNoteCount, 1) << "only note 52 counts as held";

    // The first learn cleared midiLearnArmed, so note 53 is not learned.
    play ({ { noteOn (53), 0 } });
    EXPECT_EQ (processor->learnedCutBinding.load(), 0) << "nothing more is learned";
}

TEST_F (MidiTest, LearnTakesAControllerAndIgnoresOtherEventsWhileArmed)
{
    processor->midiLearnArmed.store (true);
    // While armed, a note-off is not learned and the pitch wheel is handled normally. CC20 at
    // sample 5 is what gets learned, and its value of 100 is in the upper half, so it also cuts.
    play ({ { noteOff (50), 0 }, { juce::MidiMessage::pitchWheel (1, 0), 0 }, { cc (20, 100), 5 } });
    EXPECT_EQ (processor->learnedCutBinding.exchange (0), 129 + 20);
    EXPECT_TRUE (processor->midiCutHeld);
    EXPECT_TRUE (processor->pitchBendActive) << "a pitch bend while armed is handled normally";
}

TEST_F (MidiTest, TruncatedAndStatuslessMessagesDoNothing)
{
    juce::MidiBuffer midi;
    // Raw bytes: two messages lack their last data byte, and one has no status byte; none of them
    // may count a note or take over the speed.
    const juce::uint8 truncatedNoteOn[] = { 0x90, 64 };
    const juce::uint8 dataOnly[] = { 64, 100, 0 };
    const juce::uint8 truncatedController[] = { 0xb0, 1 };
    midi.addEvent (truncatedNoteOn, 2, 0);
    midi.addEvent (dataOnly, 3, 0);
    midi.addEvent (truncatedController, 2, 0);
    process (blockSize, midi);
    EXPECT_EQ (processor->heldNoteCount, 0);
    EXPECT_FALSE (processor->midiSpeedActive);
}
