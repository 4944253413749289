#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>

#include "engine/SampleData.h"

// Decoding a sample file into memory at the host's rate, on a background thread.

namespace sampleLoadText
{
    // The outcome texts a load reports; the empty string means success.
    inline constexpr const char* unreadable = "Unsupported or unreadable audio file.";
    inline constexpr const char* invalidFormat = "Audio file has invalid length, channels, or sample rate.";
    // Longer than maxSampleFrames, before or after resampling, or than the file's size pays for.
    inline constexpr const char* tooLong = "Audio file is longer than a sample may be.";
    inline constexpr const char* readFailed = "Could not read audio data.";
    inline constexpr const char* resampleFailed = "Could not resample audio data.";
    inline constexpr const char* queueFull = "Sample hand-off queue is full; retry after playback catches up.";
    inline constexpr const char* queueFullLog = "Korvane Lab: sample hand-off queue is full; sample was not installed.";

    // A load that installed what the file held, short of what it claimed or of its end (it
    // failed or shrank while it was read): "Audio file is cut short (0.005 s of 2.00 s)." The
    // brackets say how much loaded, and of how much when the file claimed a length.
    inline constexpr const char* cutShort = "Audio file is cut short";
}

// The outcome text of a cut-short load, and the part in its brackets ("0.005 s of 2.00 s") taken
// back out of such a text (empty for any other text).
juce::String cutShortText (double loadedSeconds, double claimedSeconds);
juce::String cutShortDetail (const juce::String& outcome);

struct SampleLoadResult
{
    std::shared_ptr<SampleData> sample;  // null unless the load succeeded
    juce::String error;                  // one of sampleLoadText, empty on success or when stopped
    bool stopped = false;                // `stop` was seen: report nothing

    // The sample holds less than the file claimed, or the file ended or failed while it was read:
    // what was read is loaded, and the load says so.
    bool cutShort = false;
    double loadedSeconds = 0.0;   // at the file's own rate
    double claimedSeconds = 0.0;  // what the file claimed; 0 when it claimed nothing usable
};

// Frames decoded between two looks at the stop flag: a few milliseconds of work even for the
// slowest codec, so closing the plug-in never waits long for a load.
constexpr int sampleDecodeBlockFrames = 1 << 16;

// Rate differences up to this many hertz are played as they are, without resampling.
constexpr double sampleRateTolerance = 0.5;

// The largest magnitude a loaded sample holds: +24 dBFS. A float file may well be hotter than full
// scale, but none holds 1e30; beyond this a value is clipped (NaN and infinity become 0), so no
// gain on the way to the host can turn a sample into infinity.
constexpr float maxSampleMagnitude = 16.0f;

// What a load may spend on sample memory: a first 16 MiB that any file may use, and 4 KiB per
// byte of the file beyond it. Every buffer of samples a load allocates counts, added up: the
// decoded audio, each larger buffer a decode grows into, a shorter copy of it, the resampled
// sample; so the most a load holds at once stays within it too. (The decoders' own working
// memory comes on top: a few MiB at most, for a FLAC's largest blocks.) Coded audio needs under
// 1 KiB per byte even at 8 kbit/s resampled to 192 kHz, and a WAV or AIFF of 8 kHz or more
// about 100 bytes per byte at most; only a header claiming an absurdly low rate, or long digital
// silence (which FLAC codes in a few bytes a block) resampled far up, asks for more.
constexpr juce::int64 sampleMemoryAllowance = (juce::int64) 16 << 20;
constexpr juce::int64 sampleMemoryPerFileByte = 4096;

// Decodes the first two channels of `file` and brings them to `hostSampleRate` (when it is above
// 0 and differs by more than the tolerance) with the windowed-sinc resampler. The format is the
// one its name's extension gives. Checks `stop` while walking the file's structure (a WAV's or
// AIFF's chunks, an MP3's frames, an Ogg file's pages), on every read of the file (a reader's own
// work, such as JUCE's FLAC reader scanning a streamed file for its length, sees the file end at
// once), between blocks of decoding and during resampling.
// Loads the audio the file really holds, never a length its header only claims and never padding:
// a WAV or AIFF cut short loads its whole frames, an MP3 the frames whose headers confirm one
// another (silent ones too; a file without such frames holds no MP3), a FLAC or Ogg file ends
// where its decoder runs out of data, and a file that fails or shrinks while it is read loads
// what was read. Each part of a file joined from parts at other rates (a chained Ogg file, MP3s
// put end to end) is decoded by a reader of its own and brought to one rate, so each plays at
// its own pitch. A load that holds less than the file promises says it came up short. A file
// holding no audio is refused, and so is one whose length, before or after resampling, would
// pass maxSampleFrames or whose sample would cost more memory than the file's size allows:
// before anything is decoded where the length is known (a WAV's or AIFF's bytes, an MP3's
// frames, a FLAC's or Ogg file's header where the file's size could pay for it), else as soon as
// the decoded audio shows it.
SampleLoadResult decodeSampleFile (juce::AudioFormatManager& formats, const juce::File& file,
                                   double hostSampleRate, const std::atomic<bool>& stop);
