#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

// How much audio an MPEG audio file (an MP3) holds, told by its own frames.
//
// An MP3 carries no length of its own: it is a run of frames, each with a header that gives
// its size and how many sample frames it decodes to. JUCE's reader guesses the length from the
// file's size and its first frame (twice the truth for the 576-frame frames of MPEG-2 and 2.5),
// and past the end of the audio its decoder gives silence for as long as it is asked. Walking
// the frame headers gives the real number, so a decode can be taken exactly that far.
struct MpegAudioExtent
{
    // Sample frames that the file's whole audio frames decode to; 0 when no frame was found. A
    // Xing or Info frame (a VBR table that JUCE's decoder skips too) is not audio and not counted.
    juce::int64 frames = 0;

    // What a Xing or Info frame says the file holds, in sample frames; -1 when it says nothing.
    juce::int64 taggedFrames = -1;

    // The last frame passes the end of the file: the file was cut inside it.
    bool endsInsideAFrame = false;

    bool stopped = false;  // the stop flag was seen; nothing else is set
};

// Frames a walk counts at most: a file holding more is too long anyway.
constexpr juce::int64 mpegAudioMaxCountedFrames = (juce::int64) 1 << 28;

// Walks the frame headers of `file` from its start: skips ID3v2 tags at the front, finds the
// first frame (a header whose frame is followed by another header of the same kind, or ends the
// file), skips a Xing or Info frame, then counts frames for as long as their headers follow one
// another. Where a header is damaged the walk looks up to 32 KiB further for the next one, as
// JUCE's decoder does; an ID3v1 or APE tag at the end holds none. Reads 4 bytes a frame through
// a small buffer, looks at `stop` every few hundred frames, and leaves the stream's position
// anywhere.
MpegAudioExtent scanMpegAudio (juce::InputStream& file, const std::atomic<bool>& stop);
