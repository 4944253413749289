#pragma once

#include "common/MessagePump.h"
#include "common/OwnProcessor.h"
#include "common/ScratchFolder.h"
#include "common/AllocationCounter.h"
#include "engine/SampleLoader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace loadtest
{
using messagepump::pumpUntil;

// A stop flag nobody raises, for loads that must run to the end.
inline const std::atomic<bool> neverStop { false };

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr double slowdown = 4.0;  // sanitized code runs several times slower
#else
constexpr double slowdown = 1.0;
#endif

inline double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

inline juce::File written (const juce::String& name, const juce::MemoryBlock& bytes)
{
    auto file = programScratchFolder().getChildFile (name);
    file.deleteFile();
    if (auto out = file.createOutputStream())
        out->write (bytes.getData(), bytes.getSize());
    return file;
}

// A load run to its end on the calling thread, for `hostRate` (0: no host rate yet).
inline SampleLoadResult decodeFor (const juce::File& file, double hostRate)
{
    juce::AudioFormatManager audioFormats;
    audioFormats.registerBasicFormats();
    return decodeSampleFile (audioFormats, file, hostRate, neverStop);
}

// The loudest sample of every channel.
inline float peakOf (const juce::AudioBuffer<float>& b)
{
    float peak = 0.0f;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        peak = std::max (peak, b.getMagnitude (ch, 0, b.getNumSamples()));
    return peak;
}

// The first frame (of any channel) at which `a` differs from `b`, over a's frames; -1 when none.
inline int firstDifferingFrame (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    int first = -1;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples() && (first < 0 || i < first); ++i)
            if (ch >= b.getNumChannels() || i >= b.getNumSamples() || a.getSample (ch, i) != b.getSample (ch, i))
            {
                first = i;
                break;
            }
    return first;
}

// The outcome of one load run on a thread of its own, with what it allocated there and when
// it ended.
struct BoundedLoad
{
    bool ended = false;
    double ms = 0.0;       // from the start to the end of the load
    double endedAtMs = 0.0;
    std::int64_t bytes = 0;
    SampleLoadResult result;
};

// Runs a load and waits up to `limitMs` for it. `stop` is the load's stop flag (the test may
// raise it); a load still running at the limit is told to stop and left to end on its own.
inline BoundedLoad loadWithin (const juce::File& file, double hostRate, double limitMs,
                               std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>> (false))
{
    struct Shared
    {
        std::mutex mutex;
        std::condition_variable done;
        bool ended = false;
        BoundedLoad outcome;
        juce::AudioFormatManager formats;
    };
    auto shared = std::make_shared<Shared>();
    shared->formats.registerBasicFormats();

    const auto start = nowMs();
    std::thread ([shared, stop, file, hostRate, start]
    {
        BoundedLoad outcome;
        {
            allocation::ScopedCounter counter;
            outcome.result = decodeSampleFile (shared->formats, file, hostRate, *stop);
            outcome.bytes = counter.bytes();
        }
        outcome.endedAtMs = nowMs();
        outcome.ms = outcome.endedAtMs - start;
        outcome.ended = true;
        const std::lock_guard<std::mutex> lock (shared->mutex);
        shared->outcome = std::move (outcome);
        shared->ended = true;
        shared->done.notify_all();
    }).detach();

    std::unique_lock<std::mutex> lock (shared->mutex);
    if (! shared->done.wait_for (lock, std::chrono::duration<double, std::milli> (limitMs), [&] { return shared->ended; }))
    {
        // Left to end on its own (it may never): the test has failed either way.
        stop->store (true);
        BoundedLoad hung;
        hung.ms = limitMs;
        return hung;
    }
    return shared->outcome;
}

// The threads of this process with the given name (Linux: /proc/self/task).
inline int threadsNamed (const juce::String& name)
{
    int count = 0;
    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        if (task.getChildFile ("comm").loadFileAsString().trim() == name)
            ++count;
    return count;
}

// Channel c carries a tone of its own (440 Hz, 660 Hz, ... at 0.5) so channel order shows.
inline juce::AudioBuffer<float> tones (int channels, int frames, double rate)
{
    juce::AudioBuffer<float> b (channels, frames);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < frames; ++i)
            b.setSample (ch, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 220.0 * (ch + 2) * i / rate));
    return b;
}

// Writes `content` with one of JUCE's writers; an empty File when the writer refuses.
inline juce::File writeAudio (const juce::String& name, juce::AudioFormat& format, const juce::AudioBuffer<float>& content,
                              double rate, int bits, int quality = 0)
{
    auto file = programScratchFolder().getChildFile (name);
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return {};
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), rate, (unsigned int) content.getNumChannels(), bits, {}, quality));
    if (writer == nullptr)
        return {};
    stream.release();  // the writer owns it now
    writer->writeFromAudioSampleBuffer (content, 0, content.getNumSamples());
    return file;
}

inline juce::File writeWav (const juce::String& name, int channels, int frames, double rate, int bits = 16)
{
    juce::WavAudioFormat wav;
    return writeAudio (name, wav, tones (channels, frames, rate), rate, bits);
}

// A bare 16-bit PCM WAV header whose fields say whatever the test needs, followed by `dataBytes`
// real bytes of silence.
inline juce::File writeWavHeader (const juce::String& name, int channels, int rate, juce::uint32 claimedDataBytes, int dataBytes = 0)
{
    juce::MemoryOutputStream out;
    const int bits = 16;
    out.write ("RIFF", 4);
    out.writeInt ((int) (36 + claimedDataBytes));
    out.write ("WAVE", 4);
    out.write ("fmt ", 4);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort ((short) channels);
    out.writeInt (rate);
    out.writeInt (rate * channels * bits / 8);
    out.writeShort ((short) (channels * bits / 8));
    out.writeShort ((short) bits);
    out.write ("data", 4);
    out.writeInt ((int) claimedDataBytes);
    for (int i = 0; i < dataBytes; ++i)
        out.writeByte (0);
    auto file = programScratchFolder().getChildFile (name);
    file.replaceWithData (out.getData(), out.getDataSize());
    return file;
}

inline juce::File committedFixture (const char* name)
{
    return juce::File (KORVANE_SOURCE_DIR).getChildFile ("tests/fixtures").getChildFile (name);
}

struct ProcessorTest : ::testing::Test, OwnProcessor
{
    void SetUp() override { processor->prepareToPlay (44100.0, 512); }

    void process (int numSamples = 64)
    {
        juce::AudioBuffer<float> buffer (2, numSamples);
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
    }

    // Loads through the processor and waits for the outcome text.
    juce::String load (const juce::File& file, bool resetLoop = true)
    {
        auto outcome = std::make_shared<std::optional<juce::String>>();
        processor->loadSampleAsync (file, resetLoop, [outcome] (juce::String text) { *outcome = text; });
        EXPECT_TRUE (pumpUntil ([&] { return outcome->has_value(); })) << "no outcome for " << file.getFullPathName();
        return outcome->value_or ("(no outcome)");
    }
};
}
