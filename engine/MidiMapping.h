#pragma once

#include <juce_core/juce_core.h>

#include <array>

// How MIDI reaches the turntable: what a raw message is, and the laws that turn controller and
// pitch-bend values and note numbers into speeds, ratios and cue markers. Pure functions, safe on
// the audio thread.

// What the engine sees in a MIDI message. The channel is ignored everywhere.
enum class MidiEventKind
{
    other,       // anything else, including malformed or truncated messages
    noteOn,      // 0x9n with a velocity above 0
    noteOff,     // 0x8n, or 0x9n with velocity 0
    controller,  // 0xBn
    pitchBend    // 0xEn
};

struct MidiEvent
{
    MidiEventKind kind = MidiEventKind::other;
    int number = 0;  // note or controller number, 0..127
    int value = 0;   // velocity or controller value 0..127; for pitch bend the 14-bit bend 0..16383
};

// Reads a message's status byte and its two data bytes. A message shorter than its kind needs, or
// one that does not start with a status byte, is `other`; data bytes are masked to seven bits, so
// a stray high bit can never index past a table.
MidiEvent classifyMidiEvent (const juce::uint8* data, int numBytes) noexcept;

// Controller value 0..127 to platter speed -4..4: the curve of the speed knob spread over the
// controller's two halves, 64 standing still. Values outside 0..127 are clamped.
float ccToSpeed (int value) noexcept;

// 14-bit pitch bend to a playback-rate factor of +-2 semitones; exactly 1 at 8192.
float pitchBendToRatio (int bend) noexcept;

constexpr int numCues = 7;

// The cue a note jumps to: C, D, E, F of the cue octave always, G, A and B only while their cue
// is active; every other note (and an inactive G, A or B) goes to cue C (index 0).
// `optionalCueOn` holds the active flags of G, A and B in that order.
int cueIndexForNote (int note, const std::array<bool, 3>& optionalCueOn) noexcept;
