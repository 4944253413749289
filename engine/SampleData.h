#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// A loaded sample: one or two channels of decoded audio (at most maxSampleFrames frames) and the
// rate they are at. Made on the loader thread and never changed once handed to the audio thread.
struct SampleData
{
    juce::AudioBuffer<float> buffer;
    double sampleRate = 44100.0;

    // Which file content it was decoded from (see openRegularFileForReading): a file changed on
    // disk and loaded again from the same path gets another value. 0 when it came from no file.
    juce::uint64 sourceIdentity = 0;
};
