// A loaded sample holds values within +/-16 (+24 dBFS): a float file may be hotter than full
// scale, none holds 1e30. Nothing from there to the host turns a finite value into infinity,
// at any setting.
#include "common/AbuseKit.h"
#include "common/DamagedSampleFiles.h"
#include "loading/LoadingTestKit.h"

using namespace loadtest;

namespace
{
constexpr float sampleBound = 16.0f;

juce::File floatWavWith (const juce::String& name, std::function<float (int ch, int i)> value, int frames)
{
    juce::AudioBuffer<float> audio (2, frames);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < frames; ++i)
            audio.setSample (ch, i, value (ch, i));
    juce::WavAudioFormat wav;
    return writeAudio (name, wav, audio, 44100.0, 32);
}

// A WAV whose format chunk says IEEE float at 16 bits, over 4 kB of random bytes.
juce::File float16Wav()
{
    using namespace damaged;
    Bytes fmt;
    put16 (fmt, 3, false);
    put16 (fmt, 2, false);
    put32 (fmt, 44100, false);
    put32 (fmt, 44100 * 4, false);
    put16 (fmt, 4, false);
    put16 (fmt, 16, false);
    juce::MemoryBlock noise (4096);
    juce::Random (3).fillBitsRandomly (noise.getData(), noise.getSize());
    return written ("float-16.wav", riffWave ({ chunk ("fmt ", fmt, false), chunk ("data", noise, false) }));
}
}

TEST (SampleValues, LoadedValuesStayWithin16AndFullScaleStaysExact)
{
    struct Case { const char* name; juce::File file; double hostRate; };
    const Case cases[] = {
        { "float WAV near 3e38", floatWavWith ("huge.wav", [] (int ch, int i) { return (i % 2 == 0 ? 3.0e38f : -2.9e38f) * (ch == 0 ? 1.0f : -1.0f); }, 4000), 44100.0 },
        { "float WAV near 3e38, resampled", floatWavWith ("huge-rs.wav", [] (int, int i) { return i % 3 == 0 ? 3.0e38f : -1.0e30f; }, 4000), 48000.0 },
        { "WAV claiming float at 16 bits", float16Wav(), 44100.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        const auto r = decodeSampleFile (formats, c.file, c.hostRate, neverStop);
        if (r.sample == nullptr)
            continue;  // refused outright is within bounds too
        float peak = 0.0f;
        for (int ch = 0; ch < r.sample->buffer.getNumChannels(); ++ch)
            peak = std::max (peak, r.sample->buffer.getMagnitude (ch, 0, r.sample->buffer.getNumSamples()));
        EXPECT_LE (peak, sampleBound) << "peak of the loaded sample";
    }

    // A hot but real float file keeps its values exactly.
    const auto hot = floatWavWith ("hot.wav", [] (int ch, int i) { return (ch == 0 ? 15.5f : -8.0f) * (float) std::sin (0.01 * i); }, 4000);
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const auto r = decodeSampleFile (formats, hot, 44100.0, neverStop);
    ASSERT_NE (r.sample, nullptr) << r.error;
    for (int i = 0; i < 4000; ++i)
        ASSERT_EQ (r.sample->buffer.getSample (0, i), 15.5f * (float) std::sin (0.01 * i)) << "frame " << i;
}

TEST_F (ProcessorTest, HugeFiniteSamplesNeverReachTheHostAsInfinityAtFullSampleGain)
{
    // A tone scaled to near the largest float: the deck's filters see steps far below infinity,
    // which the sample gain then multiplies.
    const auto file = floatWavWith ("huge-played.wav", [] (int ch, int i) { return 3.0e38f * (float) std::sin (0.01 * i + ch); }, 44100);
    ASSERT_EQ (load (file), "");
    set (ParamIDs::sampleGain, 12.0f);
    set (ParamIDs::trigger, 1.0f);  // the deck sounds
    int nonFinite = 0;
    float peak = 0.0f;
    for (int block = 0; block < 400; ++block)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
            {
                const float v = buffer.getSample (ch, i);
                if (! std::isfinite (v))
                    ++nonFinite;
                else
                    peak = std::max (peak, std::abs (v));
            }
    }
    EXPECT_EQ (nonFinite, 0) << "non-finite output samples in 400 blocks";
    EXPECT_GT (peak, 1.0f) << "the deck did not sound";
    EXPECT_LE (peak, sampleBound * abuse::outputBound()) << "output peak";
}
