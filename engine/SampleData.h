#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// A loaded sample: one or two channels of decoded audio (at most maxSampleFrames frames) and the
// rate they are at. Made on the loader thread and never changed once handed to the audio thread.
struct SampleData
{
    juce::AudioBuffer<float> buffer;
    double sampleRate = 44100.0;
};
