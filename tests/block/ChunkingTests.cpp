/*
 * Drives the whole processor through the ProcessorTest fixture and checks how processBlock cuts
 * each block into chunks and what settings each chunk carries. The tests use set to write
 * parameters and process to run a block. watchChunks has the fixture record chunks into
 * log.chunks, which the tests clear between runs. The tests cover the 32-sample cap and the splits
 * at MIDI events, speed ramps carried over from the previous block and reset by prepareToPlay,
 * parameters copied into the settings, the lengths of the cut and settle fader windows counted in
 * one-sample blocks, and the deck-active flag published for the UI.
 */
#include "common/BlockTestKit.h"

#include <functional>

using blocktest::ProcessorTest;

namespace
{
// Renders each chunk as "[start+n]" so a whole split compares as one string. For example, 70
// samples give "[0+32][32+32][64+6]".
std::string describe (const std::vector<blocktest::Chunk>& chunks)
{
    std::string s;
    for (const auto& c : chunks)
        s += "[" + std::to_string (c.start) + "+" + std::to_string (c.n) + "]";
    return s;
}
}

TEST_F (ProcessorTest, ChunksAreAtMost32SamplesAndSplitExactlyAtMidiEvents)
{
    struct Case { const char* name; int blockLength; std::vector<int> events; std::string chunks; };
    // Trace of the second case: a split at 5, then the 32-sample cap gives [5+32], then 3 samples
    // reach the event at 40, and 24 samples finish the block. An event at 0, a repeated event or
    // one past the end adds no chunk, and an empty block yields no chunks at all.
    const Case cases[] = {
        { "70 samples", 70, {}, "[0+32][32+32][64+6]" },
        { "64 samples, events at 5 and 40", 64, { 5, 40 }, "[0+5][5+32][37+3][40+24]" },
        { "event at 0", 64, { 0 }, "[0+32][32+32]" },
        { "two events on one sample", 40, { 10, 10 }, "[0+10][10+30]" },
        { "event past the block end", 64, { 80 }, "[0+32][32+32]" },
        { "1 sample", 1, {}, "[0+1]" },
        { "0 samples", 0, { 0 }, "" },
    };
    watchChunks();
    for (const auto& c : cases)
    {
        juce::MidiBuffer midi;
        for (int pos : c.events)
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), pos);
        // Clearing per case leaves only this block's chunks in the log.
        log.chunks.clear();
        process (c.blockLength, midi);
        EXPECT_EQ (describe (log.chunks), c.chunks) << c.name;
    }
}

TEST_F (ProcessorTest, SpeedRampsFromThePreviousBlockAcrossTheChunks)
{
    // This first block leaves speed 1 as the value the next block ramps from.
    set (ParamIDs::speed, 1.0f);
    process (64);
    set (ParamIDs::speed, 3.0f);
    watchChunks();
    // The 64-sample block splits into two 32-sample chunks, so the ramp from 1 to 3 passes 2 at
    // the chunk boundary.
    process (64);
    ASSERT_EQ (log.chunks.size(), 2u);
    EXPECT_FLOAT_EQ (log.chunks[0].settings.speedStart, 1.0f);
    EXPECT_FLOAT_EQ (log.chunks[0].settings.speedEnd, 2.0f);
    EXPECT_FLOAT_EQ (log.chunks[1].settings.speedStart, 2.0f);
    EXPECT_FLOAT_EQ (log.chunks[1].settings.speedEnd, 3.0f);

    // After prepare the first block starts at its own values instead of a stale ramp.
    set (ParamIDs::speed, -2.0f);
    // prepareToPlay comes between the last block at speed 3 and this one. The expectation below
    // shows the new block starting at -2 instead of ramping from 3.
    processor->prepareToPlay (rate, 512);
    log.chunks.clear();
    process (64);
    EXPECT_FLOAT_EQ (log.chunks.at (0).settings.speedStart, -2.0f);
}

TEST_F (ProcessorTest, BlockSettingsCarryTheParameters)
{
    // The expectations fix how plain values map: fader curve 0 is sharp, boundary mode 2 is
    // bounce, and trigger mode 1 is not retrigger. Spin-up and brake are checked only to within
    // 0.5 ms.
    set (ParamIDs::faderCurve, 0.0f);
    set (ParamIDs::sampleGain, -6.0f);
    set (ParamIDs::spinUp, 200.0f);
    set (ParamIDs::loopStart, 0.25f);
    set (ParamIDs::loopEnd, 0.75f);
    set (ParamIDs::boundaryMode, 2.0f);
    set (ParamIDs::triggerMode, 1.0f);
    set (ParamIDs::inertia, 12.0f);
    set (ParamIDs::brake, 900.0f);
    set (ParamIDs::motor, 0.0f);
    watchChunks();
    process (16);
    const auto& s = log.chunks.at (0).settings;
    EXPECT_EQ (s.faderCurve, FaderCurve::sharp);
    EXPECT_FLOAT_EQ (s.sampleGainDb, -6.0f);
    EXPECT_NEAR (s.spinUpMs, 200.0f, 0.5f);
    EXPECT_FLOAT_EQ (s.loopStart, 0.25f);
    EXPECT_FLOAT_EQ (s.loopEnd, 0.75f);
    EXPECT_EQ (s.boundaryMode, BoundaryMode::bounce);
    EXPECT_FALSE (s.retrigger);
    EXPECT_FLOAT_EQ (s.inertiaMs, 12.0f);
    EXPECT_NEAR (s.brakeMs, 900.0f, 0.5f);
    EXPECT_FALSE (s.motorOn);
    EXPECT_FALSE (s.gateOpen) << "no trigger, no note";

    // KEY = FADER turns Stop into Loop and is never one-pass.
    set (ParamIDs::boundaryMode, 0.0f);
    set (ParamIDs::triggerMode, 0.0f);
    set (ParamIDs::keyFader, 1.0f);
    log.chunks.clear();
    process (16);
    EXPECT_EQ (log.chunks.at (0).settings.boundaryMode, BoundaryMode::loop);
    EXPECT_FALSE (log.chunks.at (0).settings.retrigger);
    EXPECT_TRUE (log.chunks.at (0).settings.gateOpen);
    EXPECT_FALSE (log.chunks.at (0).settings.faderOpen) << "no MIDI note held";
}

// Counts the one-sample blocks, from the one where `change` acts, whose fader lag is inside the
// window; the window must then end.
TEST_F (ProcessorTest, CutAndSettleWindowsLastTheirFramesAt44k1)
{
    // prime sets the state before the change. frames is the expected length of the window, and
    // faderDuring is the faderEnd expected in the first watched chunk.
    struct Case
    {
        const char* name;
        std::function<void (ProcessorTest&)> prime, change;
        bool settle;  // lag at least 10 ms; otherwise at most 0.15 ms
        int frames;
        float faderDuring;
    };
    const Case cases[] = {
        { "cut pressed", [] (ProcessorTest&) {}, [] (ProcessorTest& t) { t.set (ParamIDs::mouseCut, 1.0f); }, false, 220, 0.0f },
        { "cut released", [] (ProcessorTest& t) { t.set (ParamIDs::mouseCut, 1.0f); },
          [] (ProcessorTest& t) { t.set (ParamIDs::mouseCut, 0.0f); }, false, 220, 1.0f },
        { "cut key held", [] (ProcessorTest&) {}, [] (ProcessorTest& t) { t.processor->keyCutHeld = true; }, false, 220, 0.0f },
        { "CUT OPENS switched on", [] (ProcessorTest&) {}, [] (ProcessorTest& t) { t.set (ParamIDs::mouseCutOpen, 1.0f); }, true, 441, 0.0f },
        { "KEY = FADER switched on", [] (ProcessorTest&) {}, [] (ProcessorTest& t) { t.set (ParamIDs::keyFader, 1.0f); }, true, 441, 1.0f },
    };
    for (const auto& c : cases)
    {
        // A new processor per case keeps windows and ramps from the previous case out of this one.
        processor = std::make_unique<KorvaneAudioProcessor>();
        processor->prepareToPlay (44100.0, 512);
        c.prime (*this);
        // 600 one-sample blocks outlast the 220- and 441-frame windows, so anything started by
        // prime has ended before change acts.
        for (int i = 0; i < 600; ++i)
            process (1);

        c.change (*this);
        watchChunks();
        // The 50 extra blocks put chunks from after the window into the log, so the count below
        // has an end and the last chunk shows the lag that follows.
        for (int i = 0; i < c.frames + 50; ++i)
            process (1);
        // Detaching the observer stops later processing from appending to this case's log.
        processor->chunkObserver = nullptr;

        // Counts leading chunks until the first one outside the band. For "cut pressed", 220
        // chunks with a lag of at most 0.15 ms are expected before one exceeds it.
        int inside = 0;
        for (const auto& chunk : log.chunks)
        {
            const float lag = chunk.settings.faderLagMs;
            if (c.settle ? lag < 10.0f : lag > 0.15f)
                break;
            ++inside;
        }
        EXPECT_EQ (inside, c.frames) << c.name;
        EXPECT_FLOAT_EQ (log.chunks.at (0).settings.faderEnd, c.faderDuring) << c.name;
        // Once the window is over, the lag is expected back at 2 ms.
        EXPECT_FLOAT_EQ (log.chunks.back().settings.faderLagMs, 2.0f) << c.name << ": lag after the window";
    }
}

TEST_F (ProcessorTest, DeckActiveFollowsTheGateOrUnderKeyFaderOnlyHeldNotes)
{
    struct Case { const char* name; float trigger, keyFader; bool active; };
    // The last case shows KEY = FADER overriding the trigger: with both on and no note held, the
    // deck is inactive.
    const Case cases[] = {
        { "nothing held", 0.0f, 0.0f, false },
        { "trigger on", 1.0f, 0.0f, true },
        { "KEY = FADER without a held note", 0.0f, 1.0f, false },
        { "KEY = FADER with the trigger on", 1.0f, 1.0f, false },
    };
    // The cases run in order on one processor with no reset, each after the previous case's block.
    for (const auto& c : cases)
    {
        set (ParamIDs::trigger, c.trigger);
        set (ParamIDs::keyFader, c.keyFader);
        process (16);
        EXPECT_EQ (processor->uiDeckActive.load(), c.active) << c.name;
    }
}
