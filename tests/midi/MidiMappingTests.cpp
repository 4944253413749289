/*
 * Pins the MIDI mapping helpers to fixed numbers: the controller-to-speed curve, pitch bend to a
 * playback ratio, notes to cue indices, and raw message bytes to an event kind with its number and
 * value. Each test walks a table of inputs and expected results, and every failure message carries
 * the input so the broken row can be found.
 */
#include "engine/MidiMapping.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (CcToSpeed, ControllerValuesGiveTheSpeedCurve)
{
    struct Case { int value; float speed; float tolerance; };
    // The ends and the centre are exact (tolerance 0), so controller 0, 64 and 127 must give -4, 0
    // and 4 with no rounding; the two rows between them only fix the shape of the curve.
    const Case cases[] = {
        { 0, -4.0f, 0.0f },
        { 32, -1.25f, 1e-6f },
        { 64, 0.0f, 0.0f },
        { 93, 1.116f, 5e-4f },
        { 127, 4.0f, 0.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (ccToSpeed (c.value), c.speed, c.tolerance) << "controller value " << c.value;
}

TEST (CcToSpeed, ValuesOutsideTheControllerRangeAreClamped)
{
    EXPECT_EQ (ccToSpeed (-5), -4.0f);
    EXPECT_EQ (ccToSpeed (500), 4.0f);
}

TEST (CcToSpeed, CurveRisesMonotonically)
{
    // Each step from v - 1 to v must rise strictly, so a flat stretch anywhere in 0..127 fails as
    // well as a dip.
    for (int v = 1; v <= 127; ++v)
        EXPECT_GT (ccToSpeed (v), ccToSpeed (v - 1)) << "between " << v - 1 << " and " << v;
}

TEST (PitchBendToRatio, BendValuesGiveTwoSemitonesEachWay)
{
    struct Case { int bend; float ratio; float tolerance; };
    // The rows imply a semitone offset of (bend - 8192) / 4096, so 16383 gives 8191 / 4096 =
    // 1.99976 semitones. The -100 and 99999 rows show that out-of-range bends are clamped to the
    // two ends.
    const Case cases[] = {
        { 0, 0.890899f, 1e-5f },     // 2^(-2/12)
        { 8192, 1.0f, 0.0f },        // exactly 1 in the centre
        { 16383, 1.122446f, 1e-5f }, // 2^((8191/4096)/12): a hair under two semitones
        { -100, 0.890899f, 1e-5f },
        { 99999, 1.122446f, 1e-5f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (pitchBendToRatio (c.bend), c.ratio, c.tolerance) << "bend " << c.bend;
}

TEST (CueMap, NotesPickTheirCueAndInactiveOptionalCuesFallBackToC)
{
    struct Case { int note; std::array<bool, 3> optionalOn; int cue; };
    // C, D, E and F of the octave from 72 always give cues 0 to 3. G, A and B give 4 to 6 only
    // when their optionalOn flag is set, and 0 otherwise. Black keys and notes outside 72..83 give
    // 0 whatever the flags are.
    const Case cases[] = {
        { 72, { false, false, false }, 0 },
        { 73, { true, true, true }, 0 },    // a black key is no cue
        { 74, { false, false, false }, 1 },
        { 76, { false, false, false }, 2 },
        { 77, { false, false, false }, 3 },
        { 79, { false, false, false }, 0 },
        { 79, { true, false, false }, 4 },
        { 81, { false, false, false }, 0 },
        { 81, { false, true, false }, 5 },
        { 83, { false, false, false }, 0 },
        { 83, { false, false, true }, 6 },
        { 61, { true, true, true }, 0 },
        { 84, { true, true, true }, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (cueIndexForNote (c.note, c.optionalOn), c.cue)
            << "note " << c.note << " G/A/B on " << c.optionalOn[0] << c.optionalOn[1] << c.optionalOn[2];
}

TEST (MidiClassify, MessagesAreReadByStatusWithDataBytesMasked)
{
    struct Case { std::vector<juce::uint8> bytes; MidiEventKind kind; int number; int value; const char* what; };
    // The kind comes from the status nibble, and the data bytes are masked to 7 bits: 0xbc & 0x7f
    // = 60 and 0xe4 & 0x7f = 100. Pitch bend joins the bytes low first, so 0x00, 0x40 gives 0x40
    // << 7 = 8192. Too few bytes, a first byte below 0x80, and any other status all give other.
    const Case cases[] = {
        { { 0x90, 60, 100 }, MidiEventKind::noteOn, 60, 100, "note-on" },
        { { 0x9f, 60, 1 }, MidiEventKind::noteOn, 60, 1, "note-on on channel 16" },
        { { 0x90, 60, 0 }, MidiEventKind::noteOff, 60, 0, "note-on with velocity 0" },
        { { 0x85, 61, 64 }, MidiEventKind::noteOff, 61, 64, "note-off" },
        { { 0xb0, 1, 127 }, MidiEventKind::controller, 1, 127, "controller" },
        { { 0xe0, 0x00, 0x40 }, MidiEventKind::pitchBend, 0, 8192, "pitch bend centre" },
        { { 0xe3, 0x7f, 0x7f }, MidiEventKind::pitchBend, 0, 16383, "pitch bend top" },
        { { 0x90, 0xbc, 0xe4 }, MidiEventKind::noteOn, 60, 100, "high bits in data bytes are masked" },
        { { 0xb0, 0x81, 0xff }, MidiEventKind::controller, 1, 127, "masked controller" },
        { { 0x90, 60 }, MidiEventKind::other, 0, 0, "truncated note-on" },
        { { 0xb0 }, MidiEventKind::other, 0, 0, "status byte alone" },
        { {}, MidiEventKind::other, 0, 0, "empty" },
        { { 0x3c, 100, 0 }, MidiEventKind::other, 0, 0, "running status (no status byte)" },
        { { 0xc0, 5, 0 }, MidiEventKind::other, 0, 0, "program change" },
        { { 0xa0, 60, 50 }, MidiEventKind::other, 0, 0, "aftertouch" },
        { { 0xf8, 0, 0 }, MidiEventKind::other, 0, 0, "clock" },
    };
    for (const auto& c : cases)
    {
        const auto e = classifyMidiEvent (c.bytes.data(), (int) c.bytes.size());
        EXPECT_EQ (e.kind, c.kind) << c.what;
        // For other, number and value are not checked, and for pitch bend only the value is
        // checked, so those fields are free in such results.
        if (e.kind != MidiEventKind::other)
        {
            EXPECT_EQ (e.value, c.value) << c.what;
            if (e.kind != MidiEventKind::pitchBend)
            {
                EXPECT_EQ (e.number, c.number) << c.what;
            }
        }
    }
    // A null buffer with a non-zero size must still read as other.
    EXPECT_EQ (classifyMidiEvent (nullptr, 3).kind, MidiEventKind::other);
}
