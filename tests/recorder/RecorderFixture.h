#pragma once

#include "common/MessagePump.h"
#include "common/OwnProcessor.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// A processor prepared at 48 kHz whose recorder is driven block by block with synthetic
// output buffers: each block runs the recorder's steps in the order the engine's block runs
// them (command, take preview, recording copy).
struct RecorderFixture : ::testing::Test, OwnProcessor
{
    KorvaneAudioProcessor& p = *processor;

    void SetUp() override { p.prepareToPlay (48000.0, 512); }

    void post (RecorderCommand c) { p.postRecorderCommand ((int) c); }

    void block (juce::AudioBuffer<float>& output)
    {
        const int n = output.getNumSamples();
        p.applyRecorderCommand (n);
        p.mixTakePreview (output, n);
        p.copyOutputToTake (output, n);
    }

    // A block of `frames` frames holding `value` in every sample.
    void blockOf (int frames, float value)
    {
        juce::AudioBuffer<float> output (2, frames);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (output.getWritePointer (ch), value, frames);
        block (output);
    }

    // Records `signal` as a new take (Manual start) in blocks of blockSize, then STOP.
    void recordTake (const juce::AudioBuffer<float>& signal, int blockSize = 512)
    {
        set (ParamIDs::recordStart, 0.0f);
        post (RecorderCommand::record);
        for (int start = 0; start < signal.getNumSamples(); start += blockSize)
        {
            const int n = std::min (blockSize, signal.getNumSamples() - start);
            juce::AudioBuffer<float> output (2, n);
            for (int ch = 0; ch < 2; ++ch)
                output.copyFrom (ch, 0, signal, std::min (ch, signal.getNumChannels() - 1), start, n);
            block (output);
        }
        post (RecorderCommand::stop);
        blockOf (1, 0.0f);
    }

    int lastTakeLength() const
    {
        const int t = p.lastTake.load();
        return t < 0 ? -1 : p.takeLengths[t].load();
    }

    float takeSample (int take, int channel, int frame) const { return p.recordBuffers[take].getSample (channel, frame); }

    static bool pumpUntil (const std::function<bool()>& done, int timeoutMs = 10000)
    {
        return messagepump::pumpUntil (done, timeoutMs);
    }
};

// Deterministic test signals.
namespace signals
{
    // Channel 0 carries frame / scale, channel 1 its negative: every frame is distinct.
    inline juce::AudioBuffer<float> ramp (int frames, float scale)
    {
        juce::AudioBuffer<float> b (2, frames);
        for (int i = 0; i < frames; ++i)
        {
            b.setSample (0, i, (float) i / scale);
            b.setSample (1, i, -(float) i / scale);
        }
        return b;
    }

    // A sine of the given peak on channel 0 and a cosine on channel 1.
    inline juce::AudioBuffer<float> tone (int frames, float peak, double cyclesPerFrame = 1.0 / 97.0)
    {
        juce::AudioBuffer<float> b (2, frames);
        for (int i = 0; i < frames; ++i)
        {
            const double phase = juce::MathConstants<double>::twoPi * cyclesPerFrame * i;
            b.setSample (0, i, peak * (float) std::sin (phase));
            b.setSample (1, i, peak * (float) std::cos (phase));
        }
        return b;
    }
}
