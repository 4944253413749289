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
    inline constexpr const char* tooLong = "Audio file is longer than a sample may be.";
    inline constexpr const char* readFailed = "Could not read audio data.";
    inline constexpr const char* resampleFailed = "Could not resample audio data.";
    inline constexpr const char* queueFull = "Sample hand-off queue is full; retry after playback catches up.";
    inline constexpr const char* queueFullLog = "Korvane Lab: sample hand-off queue is full; sample was not installed.";
}

struct SampleLoadResult
{
    std::shared_ptr<SampleData> sample;  // null unless the load succeeded
    juce::String error;                  // one of sampleLoadText, empty on success or when stopped
    bool stopped = false;                // `stop` was seen: report nothing
};

// Frames decoded between two looks at the stop flag: a few milliseconds of work even for the
// slowest codec, so closing the plug-in never waits long for a load.
constexpr int sampleDecodeBlockFrames = 1 << 16;

// Rate differences up to this many hertz are played as they are, without resampling.
constexpr double sampleRateTolerance = 0.5;

// Decodes the first two channels of `file` and brings them to `hostSampleRate` (when it is above
// 0 and differs by more than the tolerance) with the windowed-sinc resampler. Checks `stop`
// while walking a WAV's or AIFF's chunks, between blocks of decoding and during resampling.
// Loads the audio the file really holds, never a length its header only claims: a WAV or AIFF
// cut short loads its whole frames, a compressed file ends where its decoder runs out of data.
// A file holding no audio is refused, and so is one whose length, before or after resampling,
// would pass maxSampleFrames (a WAV or AIFF before its audio is allocated; a compressed file's
// buffer grows only as decoded audio arrives).
SampleLoadResult decodeSampleFile (juce::AudioFormatManager& formats, const juce::File& file,
                                   double hostSampleRate, const std::atomic<bool>& stop);
