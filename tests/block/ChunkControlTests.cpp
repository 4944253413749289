/*
 * Tests deriveChunkSettings and crossfaderAt directly, with no processor. Each case fills an
 * Inputs bundle of block controls, MIDI controls and current readings. derive then copies the
 * block's settings and lets deriveChunkSettings apply the chunk's overrides, and the case checks
 * the DeckSettings that come back. FaderLagWindows is the state carried from one call to the next,
 * so the window test calls deriveChunkSettings twice on the same windows to see the cut-edge
 * counter count down and the settle window take over.
 */
#include "engine/ChunkControls.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
// Pairs the derived settings with the fader windows that deriveChunkSettings updates in place.
struct Derived
{
    DeckSettings settings;
    FaderLagWindows windows;
};

// The defaults mean no hand start, no held notes and an open gate, so each case sets only the
// inputs it tests.
struct Inputs
{
    BlockControls block;
    MidiControls midi;
    ChunkReadings now;
    float handStart = 0.0f;
    int heldNotes = 0;
    bool gateOpen = true;
};

// The default span is a 32-frame chunk whose ramp fractions run from 0 to 1 across the block.
Derived derive (const Inputs& in, ChunkSpan span = { 32, 0.0f, 1.0f })
{
    Derived d;
    // Settings start as a copy of the block's settings, so any field deriveChunkSettings leaves
    // alone keeps its block value.
    d.settings = in.block.settings;
    // The windows are freshly constructed on every derive call, so no cut edge or settle window is
    // running when a case starts.
    deriveChunkSettings (d.settings, in.block, in.midi, in.now, span, in.handStart, in.heldNotes, in.gateOpen, d.windows);
    return d;
}
}

TEST (ChunkControls, EachOverrideShapesTheRecordAsItsRuleSays)
{
    struct Case
    {
        const char* name;
        std::function<void (Inputs&)> setUp;
        std::function<void (const DeckSettings&)> check;
    };
    // Each setUp changes a default Inputs, and each check reads only the settings. For example,
    // the free platter ramps from 0 towards handNow 8, and the end is expected at 4, which the
    // failure message calls clamped.
    const Case cases[] = {
        { "MIDI fader caps a 5 ms lag at 1.5 ms",
          [] (Inputs& in) { in.block.faderLag = 5.0f; in.midi.midiCrossfaderActive = true; in.midi.midiCrossfader = 0.25f; },
          [] (const DeckSettings& s) { EXPECT_FLOAT_EQ (s.faderLagMs, 1.5f); EXPECT_FLOAT_EQ (s.faderEnd, 0.25f); } },
        { "CC4 touch stops the motor with a 1.5 ms brake",
          [] (Inputs& in) { in.midi.midiTouch = true; in.block.brake = 600.0f; },
          [] (const DeckSettings& s) { EXPECT_FALSE (s.motorOn); EXPECT_FLOAT_EQ (s.brakeMs, 1.5f); } },
        { "pitch bend up at speed 4 stays at 4",
          [] (Inputs& in) { in.block.speedNow = in.block.rampFromSpeed = 4.0f; in.midi.pitchBendRatio = 1.1224f; in.midi.pitchBendActive = true; },
          [] (const DeckSettings& s) { EXPECT_FLOAT_EQ (s.speedStart, 4.0f); EXPECT_FLOAT_EQ (s.speedEnd, 4.0f); EXPECT_FLOAT_EQ (s.inertiaMs, 1.5f); } },
        { "MIDI speed replaces the knob",
          [] (Inputs& in) { in.block.speedNow = 2.0f; in.midi.midiSpeedActive = true; in.midi.midiSpeed = -1.25f; },
          [] (const DeckSettings& s) { EXPECT_FLOAT_EQ (s.speedStart, -1.25f); EXPECT_FLOAT_EQ (s.speedEnd, -1.25f); } },
        { "MIDI direction replaces the switch",
          [] (Inputs& in) { in.block.revNow = false; in.midi.midiReverseActive = true; in.midi.midiReverse = true; },
          [] (const DeckSettings& s) { EXPECT_TRUE (s.reverse); } },
        { "held platter follows the hand from where the last chunk ended",
          [] (Inputs& in) { in.now.touchParam = true; in.handStart = 0.5f; in.now.handSpeed = 1.5f; in.block.handNow = 9.0f; },
          [] (const DeckSettings& s) { EXPECT_FLOAT_EQ (s.handSpeedStart, 0.5f); EXPECT_FLOAT_EQ (s.handSpeedEnd, 1.5f); EXPECT_TRUE (s.handTouch); EXPECT_FALSE (s.motorOn); } },
        { "free platter ramps the hand speed across the block",
          [] (Inputs& in) { in.block.rampFromHandSpeed = 0.0f; in.block.handNow = 8.0f; },
          [] (const DeckSettings& s) { EXPECT_FLOAT_EQ (s.handSpeedStart, 0.0f); EXPECT_FLOAT_EQ (s.handSpeedEnd, 4.0f) << "clamped"; } },
        { "KEY = FADER without a held note keeps the fader shut",
          [] (Inputs& in) { in.block.keyFaderOn = true; in.heldNotes = 0; },
          [] (const DeckSettings& s) { EXPECT_FALSE (s.faderOpen); } },
        { "KEY = FADER with a held note opens it",
          [] (Inputs& in) { in.block.keyFaderOn = true; in.heldNotes = 1; },
          [] (const DeckSettings& s) { EXPECT_TRUE (s.faderOpen); } },
        { "cut without CUT OPENS closes the fader",
          [] (Inputs& in) { in.now.cutActive = true; },
          [] (const DeckSettings& s) { EXPECT_EQ (s.faderStart, 0.0f); EXPECT_EQ (s.faderEnd, 0.0f); EXPECT_LE (s.faderLagMs, 0.15f); } },
        { "CUT OPENS without a cut closes the fader",
          [] (Inputs& in) { in.now.cutOpens = true; },
          [] (const DeckSettings& s) { EXPECT_EQ (s.faderEnd, 0.0f); EXPECT_GE (s.faderLagMs, 10.0f); } },
        { "CUT OPENS with a cut opens it",
          [] (Inputs& in) { in.now.cutOpens = true; in.now.cutActive = true; in.block.crossNow = in.block.rampFromCrossfader = 0.6f; },
          [] (const DeckSettings& s) { EXPECT_FLOAT_EQ (s.faderEnd, 0.6f); } },
        { "gate passes through",
          [] (Inputs& in) { in.gateOpen = false; },
          [] (const DeckSettings& s) { EXPECT_FALSE (s.gateOpen); } },
    };
    // A fresh Inputs per case keeps one case's overrides out of the next case.
    for (const auto& c : cases)
    {
        Inputs in;
        c.setUp (in);
        // The trace adds the case name to any failure that check reports.
        SCOPED_TRACE (c.name);
        c.check (derive (in).settings);
    }
}

TEST (ChunkControls, CrossfaderRampsFromThePreviousBlockValue)
{
    BlockControls block;
    block.rampFromCrossfader = 0.2f;
    block.crossNow = 1.0f;
    const MidiControls midi;
    struct Case { float t, value; };
    // The ramp is linear from rampFromCrossfader to crossNow: 0.2 + (1.0 - 0.2) * 0.5 gives 0.6 at
    // t 0.5.
    for (const auto& c : { Case { 0.0f, 0.2f }, Case { 0.5f, 0.6f }, Case { 1.0f, 1.0f } })
        EXPECT_FLOAT_EQ (crossfaderAt (block, midi, c.t, false, false), c.value) << "t " << c.t;
}

TEST (ChunkControls, FaderWindowsCountDownByTheChunkLength)
{
    Inputs in;
    in.block.sr = 44100.0;
    in.now.cutActive = true;
    // At 44.1 kHz the cut edge lasts 220 frames, and this 20-frame chunk covers the first half of
    // the ramps.
    auto d = derive (in, { 20, 0.0f, 0.5f });
    EXPECT_EQ (d.windows.cutEdgeFrames, 200);  // 220 - 20
    EXPECT_TRUE (d.windows.prevCutActive);

    // CUT OPENS ends a running cut edge and opens the settle window at once.
    in.now.cutOpens = true;
    // The second 20-frame chunk continues the ramps from 0.5 to 1 on the same windows. The
    // expected 421 is the 441-frame settle window less these 20 frames.
    deriveChunkSettings (d.settings, in.block, in.midi, in.now, { 20, 0.5f, 1.0f }, 0.0f, 0, true, d.windows);
    EXPECT_EQ (d.windows.cutEdgeFrames, 0);
    EXPECT_EQ (d.windows.faderSettleFrames, 421);
    EXPECT_GE (d.settings.faderLagMs, 10.0f);
}
