#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <vector>

// Where an MPEG audio file (an MP3) holds audio, and how much, told by its own frames.
//
// An MP3 carries no length of its own: it is a run of frames, each with a header that gives its
// size, its rate and how many sample frames it decodes to. A header is only 4 bytes with 11 bits
// of sync, so any file holds things that look like one: a PNG, an MP4 or random bytes named .mp3
// hold dozens. As players do, audio is taken only where headers confirm one another: a header
// followed, at the distance its frame's size gives, by more headers of the same kind. JUCE's
// decoder takes the first header it meets, and decodes whatever follows as audio; it is only
// ever handed the frames this walk found.
//
// A file may also hold several runs: files joined from parts made at other rates (each part
// with its own tags and Info frame), which one decoder would play at the first part's rate.

struct MpegAudioRun
{
    // The run's bytes in the file: its first frame (an Info or Xing frame included) up to the end
    // of its last whole frame, damaged stretches the decoder skips as well.
    juce::int64 start = 0, end = 0;

    int sampleRate = 0;
    int channels = 0;
    juce::int64 frames = 0;  // sample frames its audio frames decode to (an Info frame is none)

    // What an Info or Xing frame at its start says the run holds: sample frames, and bytes from
    // that frame on; -1 where it says nothing.
    juce::int64 taggedFrames = -1;
    juce::int64 taggedBytes = -1;
};

struct MpegAudioExtent
{
    std::vector<MpegAudioRun> runs;  // none when the file holds no confirmed frames
    juce::int64 frames = 0;          // all runs together

    // The last frame passes the end of the file: the file was cut inside it.
    bool endsInsideAFrame = false;

    // Bytes after the last run that are neither audio nor a tag: what a preallocated or partly
    // written file holds where its audio should go on.
    juce::int64 strayBytesAtTheEnd = 0;

    bool stopped = false;  // the stop flag was seen; nothing else is set
};

// Frames a walk counts at most: a file holding more is too long anyway.
constexpr juce::int64 mpegAudioMaxCountedFrames = (juce::int64) 1 << 28;

// Headers after a first one that must follow it, each at its frame's distance and of its kind,
// before it is taken as the start of audio; fewer will do where they run to the end of the audio.
constexpr int mpegAudioConfirmingFrames = 3;

// Walks `file` from its start: skips ID3v2 tags, finds the first confirmed frame (within 64 KiB),
// skips an Info or Xing frame, then counts frames for as long as their headers follow one
// another. Where a header is damaged the walk looks up to 32 KiB further for the next confirmed
// frame of the kind, as JUCE's decoder does; where a confirmed frame of another kind follows
// (after the tags of a joined part, say), a new run begins. ID3v1, APE and Lyrics tags at the
// end hold no audio. Reads through a buffer, and looks at `stop` every few hundred frames and
// every few kilobytes searched.
MpegAudioExtent scanMpegAudio (juce::InputStream& file, const std::atomic<bool>& stop);
