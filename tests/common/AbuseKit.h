#pragma once

// What the host-abuse tests share: a full-scale sample file and a saved state that loads it, the
// output audit every rendered block goes through, and the storms of parameter values and MIDI
// a hostile host and player throw at the built bundle.
#include "common/PluginHost.h"
#include "common/ScratchFolder.h"
#include "common/StateBlocks.h"
#include "engine/Deck.h"
#include "engine/Sinc.h"
#include "processor/KorvaneAudioProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <thread>
#include <vector>

namespace abuse
{
//==============================================================================
// Loop counts are multiplied by this. Sanitizer builds run a quarter of the work; the
// environment variable KORVANE_ABUSE_SCALE (a positive number) overrides both.
inline double workScale()
{
    if (const char* text = std::getenv ("KORVANE_ABUSE_SCALE"))
        if (const double v = std::atof (text); v > 0.0)
            return v;
   #if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return 0.25;
   #elif defined(__has_feature)
    #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    return 0.25;
    #else
    return 1.0;
    #endif
   #else
    return 1.0;
   #endif
}

inline int scaled (int count) { return std::max (1, (int) std::lround (count * workScale())); }

//==============================================================================
// The loudest the plug-in can ever be for a sample whose peak is 1. The deck reads through the
// windowed-sinc kernel (whose weights sum to 1 but have negative lobes, so a sample can be
// overshot by the sum of the weights' magnitudes), then through the DC blocker
// y[n] = x[n] - (1 - c) * sum_k c^(k-1) x[n-k], which can at most double a bounded input (a
// full-scale step from +1 to -1), then through the sample gain of at most +12 dB. Every other
// factor (gate, fader, edge fade, declick tails whose weights share a total of 1, the take
// preview's crossfade) is a weight of at most 1 or a convex mix of outputs under the same
// bound. The kernel's magnitude sum is measured over read positions and speeds.
inline float kernelMagnitudeSum()
{
    static const float worst = []
    {
        float result = 0.0f;
        std::vector<float> weights ((size_t) maxSincKernelWeights);
        for (double speed : { 0.0, 0.5, 1.0, 1.02, 1.5, 2.0, 3.0, 4.0, 6.0, 8.0, 16.0 })
            for (int f = 0; f < 64; ++f)
            {
                int first = 0;
                const int count = computeSincKernel (sincTable(), 1000.0 + f / 64.0, speed, first, weights.data());
                float sum = 0.0f;
                for (int j = 0; j < count; ++j)
                    sum += std::abs (weights[(size_t) j]);
                result = std::max (result, sum);
            }
        return result;
    }();
    return worst;
}

inline float outputBound()
{
    return 2.0f * sampleGainFromDb (12.0f) * kernelMagnitudeSum() * 1.001f;  // 0.1 % for rounding
}

//==============================================================================
// One second of full-scale material at 44.1 kHz, stereo, 24 bits, a quarter second each: a sine;
// a long +1 then a long -1 (a full-scale step after the DC blocker has settled, its worst case);
// white noise; and an alternating-sign run (the worst case for the kernel's lobes).
inline juce::File writeFullScaleSample (const juce::File& folder, const juce::String& name = "abuse-full-scale.wav")
{
    constexpr int rate = 44100, frames = rate;
    juce::AudioBuffer<float> content (2, frames);
    juce::Random random (1234);
    const float full = 8388607.0f / 8388608.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < frames; ++i)
        {
            float v = 0.0f;
            switch (i * 4 / frames)
            {
                case 0: v = (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * (ch + 1) * i / rate); break;
                case 1: v = (i - frames / 4) < (frames / 8 + ch * 441) ? 1.0f : -1.0f; break;
                case 2: v = random.nextFloat() * 2.0f - 1.0f; break;
                default: v = ((i + ch) % 2 == 0) ? 1.0f : -1.0f; break;
            }
            content.setSample (ch, i, juce::jlimit (-full, full, v));
        }

    auto file = folder.getChildFile (name);
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), rate, 2, 24, {}, 0));
    writer->writeFromAudioSampleBuffer (content, 0, frames);
    return file;
}

// The plug-in's own saved state, with `samplePath` and the given plain parameter values, as the
// host stores it.
using stateblocks::hostState;

//==============================================================================
// Every sample of every block passes through here: it must be a number and within the bound.
struct OutputAudit
{
    float bound = outputBound();
    std::int64_t blocks = 0, samples = 0, nonFinite = 0, overBound = 0;
    float peak = 0.0f;
    std::string firstFault;  // set once, outside the hot path

    void check (const juce::AudioBuffer<float>& buffer, int numSamples, const char* where = "")
    {
        ++blocks;
        samples += numSamples;
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            const float* data = buffer.getReadPointer (ch);
            for (int i = 0; i < numSamples; ++i)
            {
                const float v = data[i];
                if (! std::isfinite (v))
                    note (nonFinite, where, ch, i, v);
                else if (std::abs (v) > bound)
                    note (overBound, where, ch, i, v);
                else
                    peak = std::max (peak, std::abs (v));
            }
        }
    }

    void merge (const OutputAudit& other)
    {
        blocks += other.blocks;
        samples += other.samples;
        nonFinite += other.nonFinite;
        overBound += other.overBound;
        peak = std::max (peak, other.peak);
        if (firstFault.empty())
            firstFault = other.firstFault;
    }

    bool clean() const { return nonFinite == 0 && overBound == 0; }

    std::string summary() const
    {
        return "blocks " + std::to_string (blocks) + ", samples " + std::to_string (samples) + ", non-finite "
               + std::to_string (nonFinite) + ", over the bound " + std::to_string (overBound) + ", peak "
               + std::to_string (peak) + " (bound " + std::to_string (bound) + ")"
               + (firstFault.empty() ? std::string() : ", first fault: " + firstFault);
    }

private:
    void note (std::int64_t& counter, const char* where, int ch, int i, float v)
    {
        if (counter++ == 0 && firstFault.empty())
            firstFault = std::string (where) + " block " + std::to_string (blocks) + " channel " + std::to_string (ch)
                         + " sample " + std::to_string (i) + " = " + std::to_string (v);
    }
};

//==============================================================================
// Sets every one of the plug-in's own parameters on every call, as automation a host sends each
// block: most keep their value (so a sequencer or a loop stays on long enough to play), the rest
// jump to 0, 1, the middle, just inside either end, or anywhere.
struct ParameterStorm
{
    juce::Array<juce::AudioProcessorParameter*> parameters;
    juce::Random random;
    std::vector<float> held;
    std::int64_t sets = 0;
    float changeChance = 0.3f;

    ParameterStorm (juce::Array<juce::AudioProcessorParameter*> own, juce::int64 seed)
        : parameters (std::move (own)), random (seed), held ((size_t) parameters.size(), 0.0f)
    {
        for (int i = 0; i < parameters.size(); ++i)
            held[(size_t) i] = parameters[i]->getValue();
    }

    // A broken host also sends values outside 0..1 and values that are not numbers.
    bool outOfRange = false;

    float nextValue()
    {
        static constexpr float extremes[] = { 0.0f, 1.0f, 0.5f, 1.0e-7f, 1.0f - 1.0e-7f, 0.25f, 0.75f };
        static const float broken[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                        -std::numeric_limits<float>::infinity(), -1.0f, 2.0f, 1.0e30f, -1.0e30f };
        if (outOfRange && random.nextInt (3) == 0)
            return broken[random.nextInt ((int) std::size (broken))];
        const int pick = random.nextInt (10);
        return pick < 7 ? extremes[pick] : random.nextFloat();
    }

    void apply()
    {
        for (int i = 0; i < parameters.size(); ++i)
        {
            if (random.nextFloat() < changeChance)
                held[(size_t) i] = nextValue();
            parameters.getUnchecked (i)->setValue (held[(size_t) i]);
            ++sets;
        }
    }
};

// A player and a controller surface gone wild: notes 60 to 83 (the patterns' keys and the
// cues), the four mapped controllers, all-sound-off and all-notes-off, and the pitch bend, at
// random positions in the block.
struct MidiStorm
{
    juce::Random random;
    std::array<bool, 128> down {};
    std::int64_t events = 0;
    int maxEventsPerBlock = 6;

    explicit MidiStorm (juce::int64 seed) : random (seed) {}

    void fill (juce::MidiBuffer& midi, int numSamples)
    {
        midi.clear();
        const int count = random.nextInt (maxEventsPerBlock + 1);
        for (int e = 0; e < count; ++e)
        {
            const int pos = numSamples > 0 ? random.nextInt (numSamples) : 0;
            const int kind = random.nextInt (20);
            juce::MidiMessage m;
            if (kind < 9)
            {
                const int note = 60 + random.nextInt (24);
                m = down[(size_t) note] ? juce::MidiMessage::noteOff (1, note)
                                        : juce::MidiMessage::noteOn (1, note, (juce::uint8) (1 + random.nextInt (127)));
                down[(size_t) note] = ! down[(size_t) note];
            }
            else if (kind < 16)
            {
                m = juce::MidiMessage::controllerEvent (1, 1 + random.nextInt (4), random.nextInt (128));
            }
            else if (kind == 16)
            {
                m = juce::MidiMessage::controllerEvent (1, random.nextBool() ? 120 : 123, 0);
                down.fill (false);
            }
            else
            {
                static constexpr int bends[] = { 0, 8192, 16383 };
                m = juce::MidiMessage::pitchWheel (1, random.nextInt (3) < 2 ? bends[random.nextInt (3)] : random.nextInt (16384));
            }
            midi.addEvent (m, pos);
            ++events;
        }
    }
};

// The host's transport: mostly playing at a tempo that moves, sometimes stopped or jumping.
struct TransportStorm
{
    juce::Random random;
    double ppq = 0.0;
    explicit TransportStorm (juce::int64 seed) : random (seed) {}

    void advance (host::TestPlayHead& head, int numSamples, double rate)
    {
        if (random.nextInt (200) == 0)
            head.playing = ! head.playing;
        if (random.nextInt (300) == 0)
            head.bpm = 40.0 + random.nextFloat() * 260.0;
        if (random.nextInt (500) == 0)
            ppq = random.nextFloat() * 64.0;  // a loop jump in the host
        head.ppq = ppq;
        if (head.playing && head.bpm)
            ppq += numSamples / rate * *head.bpm / 60.0;
    }
};

//==============================================================================
// Processes one block of numSamples frames of `storage` (whose contents a host may leave as
// anything: it is filled with garbage first) and audits it.
inline void processAudited (host::HostedPlugin& hosted, juce::AudioBuffer<float>& storage, int numSamples,
                            juce::MidiBuffer& midi, OutputAudit& audit, const char* where)
{
    const int channels = std::max (1, hosted.plugin().getTotalNumOutputChannels());
    for (int ch = 0; ch < std::min (channels, storage.getNumChannels()); ++ch)
        juce::FloatVectorOperations::fill (storage.getWritePointer (ch), 1000.0f, numSamples);
    juce::AudioBuffer<float> block (storage.getArrayOfWritePointers(), std::min (channels, storage.getNumChannels()), numSamples);
    hosted.process (block, midi);
    audit.check (block, numSamples, where);
}

inline bool isSilent (const juce::AudioBuffer<float>& b, int numSamples)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        if (numSamples > 0 && b.getMagnitude (ch, 0, numSamples) > 0.0f)
            return false;
    return true;
}

// Plays blocks with the trigger on until the restored sample sounds (the load runs in the
// background and comes in through the message thread). False after ten seconds.
inline bool waitForSound (host::HostedPlugin& hosted, int blockSize)
{
    juce::AudioBuffer<float> block (std::max (1, hosted.plugin().getTotalNumOutputChannels()), blockSize);
    juce::MidiBuffer midi;
    const auto giveUp = juce::Time::getMillisecondCounter() + 10000;
    while (juce::Time::getMillisecondCounter() < giveUp)
    {
        block.clear();
        hosted.process (block, midi);
        if (! isSilent (block, blockSize))
            return true;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }
    return false;
}

// The bundle's instance started as the tests start it: the transport playing at `bpm`, prepared
// at `rate` in blocks of `blockSize`, `state` restored, and its sample sounding when played in
// blocks of `soundBlockSize` (0: `blockSize`). A failure names the step that failed.
inline ::testing::AssertionResult startSounding (host::HostedPlugin& hosted, const juce::MemoryBlock& state, double bpm,
                                                 double rate, int blockSize, int soundBlockSize = 0, int outputChannels = 2)
{
    if (! hosted.isLoaded())
        return ::testing::AssertionFailure() << "not loaded: " << hosted.error();
    hosted.playHead.bpm = bpm;
    hosted.playHead.playing = true;
    if (! hosted.prepare (rate, blockSize, outputChannels))
        return ::testing::AssertionFailure() << "prepare at " << rate << " Hz in blocks of " << blockSize << " failed";
    hosted.setState (state);
    if (! waitForSound (hosted, soundBlockSize > 0 ? soundBlockSize : blockSize))
        return ::testing::AssertionFailure() << "the restored sample never sounded";
    return ::testing::AssertionSuccess();
}

inline void pump (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

//==============================================================================
// An audio thread as a host runs one: blocks of random size under the parameter and MIDI
// storms, every block audited, until told to stop.
struct AudioThread
{
    host::HostedPlugin& hosted;
    double rate;
    int maxBlock;
    juce::int64 seed;
    OutputAudit audit;
    std::int64_t sets = 0, events = 0;
    std::atomic<bool> stop { false };
    std::atomic<std::int64_t> blocks { 0 };
    std::thread thread;

    AudioThread (host::HostedPlugin& h, double r, int block, juce::int64 s) : hosted (h), rate (r), maxBlock (block), seed (s) {}

    void start()
    {
        thread = std::thread ([this]
        {
            ParameterStorm storm (params, seed);
            storm.changeChance = 0.05f;
            MidiStorm notes (seed + 1);
            notes.maxEventsPerBlock = 3;
            TransportStorm transport (seed + 2);
            juce::Random random (seed + 3);
            juce::AudioBuffer<float> storage (2, maxBlock);
            juce::MidiBuffer midi;
            while (! stop.load())
            {
                const int n = random.nextInt (8) == 0 ? 0 : 1 + random.nextInt (maxBlock);
                storm.apply();
                notes.fill (midi, n);
                transport.advance (hosted.playHead, n, rate);
                processAudited (hosted, storage, n, midi, audit, "audio thread");
                blocks.fetch_add (1);
            }
            sets = storm.sets;
            events = notes.events;
        });
    }

    void finish()
    {
        stop.store (true);
        thread.join();
    }

    juce::Array<juce::AudioProcessorParameter*> params = hosted.ownParameters();
};
}
