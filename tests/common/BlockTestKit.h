/*
 * A Google Test fixture that drives the processor one block at a time. SetUp attaches a test play
 * head and prepares the processor at 44.1 kHz with 512-sample blocks. process renders a cleared
 * stereo buffer along with the given MIDI. watchChunks makes ChunkLog the observer, so it records
 * each chunk the deck renders.
 */
#pragma once

#include "common/OwnProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace blocktest
{
// One rendered chunk as the deck saw it.
struct Chunk
{
    int start = 0, n = 0;
    DeckSettings settings;
};

struct ChunkLog : KorvaneAudioProcessor::ChunkObserver
{
    std::vector<Chunk> chunks;
    // Reserving room for 65536 chunks keeps chunkRendered, which runs inside processBlock, from
    // reallocating until that many chunks are logged.
    ChunkLog() { chunks.reserve (1 << 16); }
    void chunkRendered (int start, int n, const DeckSettings& s) override { chunks.push_back ({ start, n, s }); }
};

// A sample of `frames` frames: a quiet tone with a small offset, so no stretch is silent.
inline std::shared_ptr<SampleData> makeTone (int frames, double rate = 44100.0, int channels = 2)
{
    auto s = std::make_shared<SampleData>();
    s->sampleRate = rate;
    s->buffer.setSize (channels, frames);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < frames; ++i)
            s->buffer.setSample (ch, i, 0.05f + 0.4f * (float) std::sin (0.05 * (ch + 1) * i));
    return s;
}

struct ProcessorTest : ::testing::Test, OwnProcessor
{
    host::TestPlayHead playHead;
    ChunkLog log;
    double rate = 44100.0;

    void SetUp() override
    {
        processor->setPlayHead (&playHead);
        processor->prepareToPlay (rate, 512);
    }

    void TearDown() override
    {
        // The observer and the play head are both fixture members, so they are detached here and
        // the processor keeps no pointer to them.
        processor->chunkObserver = nullptr;
        processor->setPlayHead (nullptr);
    }

    void watchChunks()
    {
        // Clearing keeps the reserved capacity.
        log.chunks.clear();
        processor->chunkObserver = &log;
    }

    juce::AudioBuffer<float> process (int numSamples, const juce::MidiBuffer& events = {})
    {
        juce::AudioBuffer<float> buffer (2, numSamples);
        buffer.clear();
        // The events are copied because processBlock takes the MIDI buffer by non-const reference,
        // while the caller's buffer is const.
        juce::MidiBuffer midi (events);
        processor->processBlock (buffer, midi);
        return buffer;
    }

    // Runs the message loop for ms milliseconds, so that anything queued on the message thread is
    // handled before the test checks it.
    void pump (int ms = 50) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }
};
}
