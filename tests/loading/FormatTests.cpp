#include "common/DamagedSampleFiles.h"
#include "common/Mp3Frames.h"
#include "loading/LoadingTestKit.h"

using namespace loadtest;

namespace
{

SampleLoadResult decode (const juce::File& file, double hostRate)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    return decodeSampleFile (formats, file, hostRate, neverStop);
}

float rms (const juce::AudioBuffer<float>& b, int ch)
{
    return b.getRMSLevel (ch, 0, b.getNumSamples());
}
}

TEST (SampleFormats, EachFormatLoadsWithItsChannelsLengthAndRate)
{
    const int frames = 22050;
    const auto stereo = tones (2, frames, 44100.0);
    const auto mono = tones (1, frames, 48000.0);
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;

    struct Case
    {
        const char* name;
        juce::File file;
        int channels, frames;
        double rate;
        int frameTolerance;    // lossy codecs add encoder delay and padding
        float sampleTolerance; // largest difference to the written tone; < 0 when not compared
    };
    const Case cases[] = {
        { "WAV 16-bit stereo", writeAudio ("s16.wav", wav, stereo, 44100.0, 16), 2, frames, 44100.0, 0, 1.0f / 16384 },
        { "WAV 24-bit stereo", writeAudio ("s24.wav", wav, stereo, 44100.0, 24), 2, frames, 44100.0, 0, 1.0f / 4000000 },
        { "WAV 32-bit float stereo", writeAudio ("f32.wav", wav, stereo, 44100.0, 32), 2, frames, 44100.0, 0, 0.0f },
        { "WAV 16-bit mono 48k", writeAudio ("m16.wav", wav, mono, 48000.0, 16), 1, frames, 48000.0, 0, 1.0f / 16384 },
        { "AIFF 16-bit stereo", writeAudio ("s16.aiff", aiff, stereo, 44100.0, 16), 2, frames, 44100.0, 0, 1.0f / 16384 },
        { "FLAC 24-bit stereo", writeAudio ("s24.flac", flac, stereo, 44100.0, 24), 2, frames, 44100.0, 0, 1.0f / 4000000 },
        { "Ogg Vorbis stereo", writeAudio ("s.ogg", ogg, stereo, 44100.0, 16, 4), 2, frames, 44100.0, 0, -1.0f },
        { "MP3 stereo (committed)", committedFixture ("tone-stereo-44k1.mp3"), 2, 22050, 44100.0, 2400, -1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (c.file.existsAsFile());
        const auto r = decode (c.file, c.rate);
        ASSERT_TRUE (r.sample != nullptr) << r.error;
        const auto& b = r.sample->buffer;
        EXPECT_EQ (b.getNumChannels(), c.channels);
        EXPECT_NEAR (b.getNumSamples(), c.frames, c.frameTolerance);
        EXPECT_EQ (r.sample->sampleRate, c.rate);

        if (c.sampleTolerance >= 0.0f)
        {
            const auto& written = c.channels == 2 ? stereo : mono;
            float worst = 0.0f;
            for (int ch = 0; ch < c.channels; ++ch)
                for (int i = 0; i < frames; ++i)
                    worst = std::max (worst, std::abs (b.getSample (ch, i) - written.getSample (ch, i)));
            EXPECT_LE (worst, c.sampleTolerance);
        }
        else
        {
            // Lossy: each channel still carries a tone of about the written level (0.5 / sqrt 2).
            for (int ch = 0; ch < c.channels; ++ch)
                EXPECT_NEAR (rms (b, ch), 0.3536f, 0.05f) << "channel " << ch;
        }
    }
}

TEST (SampleFormats, ASixChannelFileGivesItsFirstTwoChannels)
{
    juce::AudioBuffer<float> six (6, 1000);
    for (int ch = 0; ch < 6; ++ch)
        for (int i = 0; i < 1000; ++i)
            six.setSample (ch, i, 0.1f * (float) (ch + 1));
    juce::WavAudioFormat wav;
    const auto file = writeAudio ("six.wav", wav, six, 44100.0, 32);
    const auto r = decode (file, 44100.0);
    ASSERT_TRUE (r.sample != nullptr) << r.error;
    ASSERT_EQ (r.sample->buffer.getNumChannels(), 2);
    EXPECT_FLOAT_EQ (r.sample->buffer.getSample (0, 500), 0.1f);
    EXPECT_FLOAT_EQ (r.sample->buffer.getSample (1, 500), 0.2f);
}

TEST (SampleFormats, OnlyARateMoreThanHalfAHertzAwayIsResampled)
{
    const int frames = 44100;
    const auto file = writeWav ("rate.wav", 2, frames, 44100.0);
    struct Case { double hostRate; bool resampled; };
    for (const auto& c : { Case { 44100.0, false }, Case { 44100.4, false }, Case { 44099.6, false },
                           Case { 44101.0, true }, Case { 48000.0, true }, Case { 22050.0, true }, Case { 0.0, false } })
    {
        const auto r = decode (file, c.hostRate);
        ASSERT_TRUE (r.sample != nullptr) << r.error;
        const double expectedRate = c.resampled ? c.hostRate : 44100.0;
        const int expectedFrames = c.resampled ? (int) std::floor (frames / (44100.0 / c.hostRate)) : frames;
        EXPECT_EQ (r.sample->sampleRate, expectedRate) << "host " << c.hostRate;
        EXPECT_EQ (r.sample->buffer.getNumSamples(), expectedFrames) << "host " << c.hostRate;
        EXPECT_EQ (r.sample->buffer.getNumChannels(), 2) << "host " << c.hostRate;
    }
}

TEST (SampleFormats, AStopSeenBeforeDecodingEndsTheLoadWithoutAText)
{
    const auto file = writeWav ("stop.wav", 2, 200000, 44100.0);
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const std::atomic<bool> stop { true };
    struct Case { double hostRate; };
    for (const auto& c : { Case { 44100.0 }, Case { 48000.0 } })
    {
        const auto r = decodeSampleFile (formats, file, c.hostRate, stop);
        EXPECT_TRUE (r.stopped) << "host " << c.hostRate;
        EXPECT_TRUE (r.error.isEmpty()) << r.error;
        EXPECT_EQ (r.sample, nullptr);
    }
}

// A float file can carry NaN and infinities; the deck never meets them.
TEST (SampleFormats, NonFiniteSamplesOfAFloatFileLoadAsZeros)
{
    auto audio = tones (2, 1000, 44100.0);
    struct Bad { int channel, frame; float value; };
    const Bad bad[] = { { 0, 10, std::numeric_limits<float>::quiet_NaN() }, { 1, 11, std::numeric_limits<float>::infinity() },
                        { 0, 500, -std::numeric_limits<float>::infinity() }, { 1, 999, std::numeric_limits<float>::quiet_NaN() } };
    for (const auto& b : bad)
        audio.setSample (b.channel, b.frame, b.value);
    juce::WavAudioFormat wav;
    const auto file = writeAudio ("non-finite.wav", wav, audio, 44100.0, 32);

    // The file really holds them.
    {
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (file), true));
        ASSERT_NE (reader, nullptr);
        juce::AudioBuffer<float> raw (2, 1000);
        reader->read (&raw, 0, 1000, 0, true, true);
        for (const auto& b : bad)
            ASSERT_FALSE (std::isfinite (raw.getSample (b.channel, b.frame))) << "frame " << b.frame;
    }

    for (const double hostRate : { 44100.0, 48000.0 })
    {
        const auto r = decode (file, hostRate);
        ASSERT_NE (r.sample, nullptr) << r.error;
        const auto& loaded = r.sample->buffer;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < loaded.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (loaded.getSample (ch, i))) << "host " << hostRate << ", channel " << ch << ", frame " << i;
        if (hostRate != 44100.0)
            continue;
        for (const auto& b : bad)
            EXPECT_EQ (loaded.getSample (b.channel, b.frame), 0.0f) << "frame " << b.frame;
        EXPECT_EQ (loaded.getSample (0, 11), audio.getSample (0, 11)) << "the other channel of a bad frame is kept";
        EXPECT_EQ (loaded.getSample (1, 10), audio.getSample (1, 10));
    }
}

// Finite values too large for the resampler's sums (a float file may hold 3e38) must not come out
// of it as infinities or NaN.
TEST (SampleFormats, HugeFiniteSamplesResampleToFiniteValues)
{
    auto audio = tones (2, 2000, 44100.0);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 900; i < 940; ++i)
            audio.setSample (ch, i, (i % 2 == 0 ? 3.0e38f : -3.0e38f) * (ch == 0 ? 1.0f : -1.0f));
    juce::WavAudioFormat wav;
    const auto file = writeAudio ("huge-finite.wav", wav, audio, 44100.0, 32);

    for (const double hostRate : { 48000.0, 22050.0, 96000.0 })
    {
        const auto r = decode (file, hostRate);
        ASSERT_NE (r.sample, nullptr) << r.error;
        const auto& loaded = r.sample->buffer;
        int nonFinite = 0;
        for (int ch = 0; ch < loaded.getNumChannels(); ++ch)
            for (int i = 0; i < loaded.getNumSamples(); ++i)
                nonFinite += std::isfinite (loaded.getSample (ch, i)) ? 0 : 1;
        EXPECT_EQ (nonFinite, 0) << "non-finite values after resampling to " << hostRate << " Hz";
    }
}

// MPEG-2 and MPEG-2.5 files (the low rates) hold 576 frames a granule; JUCE's reader guesses
// twice their length and fails past the real end. What decodes is loaded, all of it.
TEST (SampleFormats, LowRateMp3sLoadAllTheyDecode)
{
    struct Case { const char* name; mpegaudio::Stream stream; };
    const Case cases[] = {
        { "MPEG-2 mono 24 kHz 32k", { mpegaudio::Version::mpeg2, 24000, 32, 1, 100 } },
        { "MPEG-2 stereo 16 kHz 48k", { mpegaudio::Version::mpeg2, 16000, 48, 2, 100 } },
        { "MPEG-2.5 mono 8 kHz 16k", { mpegaudio::Version::mpeg25, 8000, 16, 1, 100 } },
        { "MPEG-2 stereo 22.05 kHz 64k", { mpegaudio::Version::mpeg2, 22050, 64, 2, 60 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto bytes = mpegaudio::layer3Tone (c.stream);
        ASSERT_GT (bytes.getSize(), 0u);
        auto file = programScratchFolder().getChildFile ("low-rate.mp3");
        file.replaceWithData (bytes.getData(), bytes.getSize());

        const auto r = decode (file, 0.0);
        ASSERT_NE (r.sample, nullptr) << r.error;
        const auto& b = r.sample->buffer;
        const int written = c.stream.frames * mpegaudio::framesPerGranule;
        EXPECT_EQ (r.sample->sampleRate, (double) c.stream.rate);
        EXPECT_EQ (b.getNumChannels(), c.stream.channels);
        EXPECT_LE (b.getNumSamples(), written);
        EXPECT_GE (b.getNumSamples(), written - mpegaudio::framesPerGranule) << "frames loaded of " << written;
        EXPECT_FALSE (r.cutShort);
        EXPECT_GT (b.getMagnitude (0, b.getNumSamples() - mpegaudio::framesPerGranule, mpegaudio::framesPerGranule), 0.0f) << "the last granule";
    }
}

// A sound WAV with a chunk of odd size (and its pad byte) before the audio loads bit for bit.
TEST (SampleFormats, AnOddSizedChunkAndItsPadByteBeforeTheAudioAreSkipped)
{
    using namespace damaged;
    const auto pcm = pcm16 (2, 1000, false);
    const auto bytes = wavWith (1000, { wavChunk ("JUNK", text ("abc")) }, {});
    auto file = programScratchFolder().getChildFile ("odd-chunk.wav");
    file.replaceWithData (bytes.getData(), bytes.getSize());
    ASSERT_EQ (bytes[12 + 24 + 8 + 3], 0) << "the pad byte is there";

    const auto r = decode (file, 44100.0);
    ASSERT_NE (r.sample, nullptr) << r.error;
    ASSERT_EQ (r.sample->buffer.getNumSamples(), 1000);
    const auto* p = static_cast<const std::uint8_t*> (pcm.getData());
    for (int i = 0; i < 1000; ++i)
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto v = (std::int16_t) (p[(i * 2 + ch) * 2] | (p[(i * 2 + ch) * 2 + 1] << 8));
            ASSERT_EQ (r.sample->buffer.getSample (ch, i), (float) v / 32768.0f) << "frame " << i << ", channel " << ch;
        }
}
