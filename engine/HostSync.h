#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

// What the engine takes from the host's transport, and the laws that tie the deck to it.

struct HostPosition
{
    double bpm = 0.0;           // 0 when the host gives no tempo
    std::optional<double> ppq;  // quarter notes at the block start, when the host gives them
    bool playing = false;       // false without a position
};

// Reads tempo, musical position and the playing flag; an absent play head or position gives
// the defaults above.
HostPosition readHostPosition (juce::AudioPlayHead* playHead);

// A host tempo the engine follows: finite and above 1 BPM.
inline bool isUsableHostTempo (double bpm) { return std::isfinite (bpm) && bpm > 1.0; }

// Playback rate under BPM sync: the host's tempo over the plug-in's own; 1 without sync.
inline float syncRateFactor (bool syncActive, double hostBpm, float ownBpm)
{
    return syncActive ? (float) hostBpm / ownBpm : 1.0f;
}

// Seconds of sample material that put the needle on the host's beat, or nothing when the beat
// cannot be known: sync off, transport stopped, no position, no rate, or a pre-roll (negative,
// or not a number) position. ownBpm is the plug-in's tempo, at least 1.
std::optional<double> hostBeatSeconds (bool syncActive, const HostPosition& host, double sampleRate, float ownBpm);
