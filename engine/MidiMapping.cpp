/*
 * Turns raw MIDI bytes into an event kind, ignoring the channel, and maps controller, pitch-bend
 * and note values. A controller value becomes a platter speed on a curve that is cubic in its
 * distance from the centre. A bend becomes a rate ratio, and a note becomes a cue index.
 */
#include "engine/MidiMapping.h"

#include "engine/PlatterSpeed.h"

#include <cmath>

MidiEvent classifyMidiEvent (const juce::uint8* data, int numBytes) noexcept
{
    MidiEvent event;
    if (data == nullptr || numBytes < 3)
        return event;  // every kind we act on carries two data bytes

    const int status = data[0];
    if (status < 0x80)
        return event;  // running status or a stray data byte: not a message we can read

    const int first = data[1] & 0x7f;
    const int second = data[2] & 0x7f;

    switch (status & 0xf0)
    {
        case 0x90:
            // A note-on with velocity 0 is a note-off, as MIDI allows.
            event.kind = second > 0 ? MidiEventKind::noteOn : MidiEventKind::noteOff;
            event.number = first;
            event.value = second;
            break;
        case 0x80:
            event.kind = MidiEventKind::noteOff;
            event.number = first;
            event.value = second;
            break;
        case 0xb0:
            event.kind = MidiEventKind::controller;
            event.number = first;
            event.value = second;
            break;
        case 0xe0:
            event.kind = MidiEventKind::pitchBend;
            // The first data byte holds the low seven bits: bytes 0 and 64 give 8192, the centre.
            event.value = first | (second << 7);
            break;
        default:
            break;
    }
    return event;
}

float ccToSpeed (int value) noexcept
{
    const int c = juce::jlimit (0, 127, value);
    // The lower half has 64 steps below the centre, the upper half only 63 above it.
    const float a = c <= 64 ? (float) (c - 64) / 64.0f : (float) (c - 64) / 63.0f;
    const float m = std::abs (a);
    const float sign = a < 0.0f ? -1.0f : 1.0f;
    return (float) maxPlatterSpeed * sign * (0.5f * m * m * m + 0.5f * m);
}

float pitchBendToRatio (int bend) noexcept
{
    // 4096 steps per semitone: bend 0 gives -2 semitones, a ratio of about 0.891.
    const float semitones = (float) (juce::jlimit (0, 16383, bend) - 8192) * (1.0f / 4096.0f);
    return std::exp2 (semitones / 12.0f);
}

int cueIndexForNote (int note, const std::array<bool, 3>& optionalCueOn) noexcept
{
    // Only the white keys 72 to 83 map to cues; black keys such as 73 fall to the default.
    switch (note)
    {
        case 72: return 0;
        case 74: return 1;
        case 76: return 2;
        case 77: return 3;
        case 79: return optionalCueOn[0] ? 4 : 0;
        case 81: return optionalCueOn[1] ? 5 : 0;
        case 83: return optionalCueOn[2] ? 6 : 0;
        default: return 0;
    }
}
