/*
 * Checks that decodeSampleFile turns files of each supported format into a buffer with the right
 * channels, length, rate and values. It also checks that extra channels are dropped, the rate gap
 * that triggers resampling, that a raised stop flag ends a load with no text, and that non-finite
 * or huge float samples come out finite. It covers MP3 lengths against JUCE's own decoder,
 * odd-sized WAV chunks, 12- and 20-bit depths, and WAVs whose sizes were never filled in. Each
 * test writes bytes to a scratch file with the kit's helpers, loads it through `decode`, and reads
 * the SampleLoadResult fields sample, error, cutShort and stopped.
 */
#include "common/DamagedSampleFiles.h"
#include "common/Mp3Frames.h"
#include "loading/LoadingTestKit.h"

using namespace loadtest;

namespace
{

// Builds a fresh format manager on each call, so no test shares reader state with another, and
// passes neverStop so the load runs to its end; a host rate of 0 keeps the file's own rate, as the
// rate test's last case shows.
SampleLoadResult decode (const juce::File& file, double hostRate)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    return decodeSampleFile (formats, file, hostRate, neverStop);
}

// RMS of one channel over the whole buffer, used where a lossy codec rules out comparing sample by
// sample.
float rms (const juce::AudioBuffer<float>& b, int ch)
{
    return b.getRMSLevel (ch, 0, b.getNumSamples());
}
}

TEST (SampleFormats, EachFormatLoadsWithItsChannelsLengthAndRate)
{
    // Half a second at 44.1 kHz; the mono tone is written at 48 kHz so a case checks a rate other
    // than the default.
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
    // The tolerances are about two quantisation steps: 1/16384 is two steps of 1/32768 at 16 bits,
    // and 1/4000000 is a little over two steps of 1/8388608 at 24 bits; 32-bit float must
    // round-trip exactly; the lossy cases pass -1 and get only the RMS check, and MP3 allows 2400
    // frames of encoder delay and padding.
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
        // Decoding at the file's own rate means no resampling, so the loaded rate must equal the
        // written one exactly.
        const auto r = decode (c.file, c.rate);
        ASSERT_TRUE (r.sample != nullptr) << r.error;
        const auto& b = r.sample->buffer;
        EXPECT_EQ (b.getNumChannels(), c.channels);
        // With a tolerance of 0, as for every lossless case, the length must match exactly.
        EXPECT_NEAR (b.getNumSamples(), c.frames, c.frameTolerance);
        EXPECT_EQ (r.sample->sampleRate, c.rate);

        if (c.sampleTolerance >= 0.0f)
        {
            // The mono 48 kHz WAV is the only one-channel case, so the channel count picks which
            // written tone to compare against.
            const auto& written = c.channels == 2 ? stereo : mono;
            float worst = 0.0f;
            // Only the first `frames` frames are compared; for the lossless cases that is the
            // whole buffer, since its length was checked to match.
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
    // Each channel holds its own constant, 0.1 times its number plus one, so reading one frame
    // shows which channels were kept and in what order.
    juce::AudioBuffer<float> six (6, 1000);
    for (int ch = 0; ch < 6; ++ch)
        for (int i = 0; i < 1000; ++i)
            six.setSample (ch, i, 0.1f * (float) (ch + 1));
    juce::WavAudioFormat wav;
    // Written as 32-bit float so 0.1 and 0.2 come back as the same floats and EXPECT_FLOAT_EQ can
    // hold.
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
    // Host rates within half a hertz of 44100 keep the file's rate and length; 44101 and farther
    // are resampled; a host rate of 0 means no resampling at all.
    for (const auto& c : { Case { 44100.0, false }, Case { 44100.4, false }, Case { 44099.6, false },
                           Case { 44101.0, true }, Case { 48000.0, true }, Case { 22050.0, true }, Case { 0.0, false } })
    {
        const auto r = decode (file, c.hostRate);
        ASSERT_TRUE (r.sample != nullptr) << r.error;
        const double expectedRate = c.resampled ? c.hostRate : 44100.0;
        // The resampled length is frames divided by the rate ratio, rounded down: at 48 kHz, 44100
        // / (44100 / 48000) gives 48000 frames; at 22.05 kHz it gives 22050.
        const int expectedFrames = c.resampled ? (int) std::floor (frames / (44100.0 / c.hostRate)) : frames;
        EXPECT_EQ (r.sample->sampleRate, expectedRate) << "host " << c.hostRate;
        EXPECT_EQ (r.sample->buffer.getNumSamples(), expectedFrames) << "host " << c.hostRate;
        EXPECT_EQ (r.sample->buffer.getNumChannels(), 2) << "host " << c.hostRate;
    }
}

TEST (SampleFormats, AStopSeenBeforeDecodingEndsTheLoadWithoutAText)
{
    // 200000 frames, so a load that ignored the flag would do real work; the flag is already true
    // when decodeSampleFile is called.
    const auto file = writeWav ("stop.wav", 2, 200000, 44100.0);
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const std::atomic<bool> stop { true };
    struct Case { double hostRate; };
    // Both the plain path and the resampling path (48 kHz) must see the flag.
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
    // Four non-finite values are put at chosen channels and frames, so a bad sample on one channel
    // shares its frame with a finite one on the other.
    auto audio = tones (2, 1000, 44100.0);
    struct Bad { int channel, frame; float value; };
    const Bad bad[] = { { 0, 10, std::numeric_limits<float>::quiet_NaN() }, { 1, 11, std::numeric_limits<float>::infinity() },
                        { 0, 500, -std::numeric_limits<float>::infinity() }, { 1, 999, std::numeric_limits<float>::quiet_NaN() } };
    for (const auto& b : bad)
        audio.setSample (b.channel, b.frame, b.value);
    juce::WavAudioFormat wav;
    // Written as 32-bit float, the only depth here that can store NaN and infinities.
    const auto file = writeAudio ("non-finite.wav", wav, audio, 44100.0, 32);

    // The file really holds them.
    {
        // Reads the file with JUCE's reader directly, bypassing the loader, to show the file holds
        // the non-finite values and any zeros later come from the loader.
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (file), true));
        ASSERT_NE (reader, nullptr);
        juce::AudioBuffer<float> raw (2, 1000);
        reader->read (&raw, 0, 1000, 0, true, true);
        for (const auto& b : bad)
            ASSERT_FALSE (std::isfinite (raw.getSample (b.channel, b.frame))) << "frame " << b.frame;
    }

    // At 48 kHz only finiteness is checked, since resampling mixes each output value from several
    // inputs; at 44.1 kHz the loaded frames line up with the written ones and the exact zeros can
    // be checked.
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
        // Frame 11 is infinite on channel 1 only, so its channel 0 must keep the tone's value, and
        // the reverse for frame 10.
        EXPECT_EQ (loaded.getSample (0, 11), audio.getSample (0, 11)) << "the other channel of a bad frame is kept";
        EXPECT_EQ (loaded.getSample (1, 10), audio.getSample (1, 10));
    }
}

// Finite values too large for the resampler's sums (a float file may hold 3e38) must not come out
// of it as infinities or NaN.
TEST (SampleFormats, HugeFiniteSamplesResampleToFiniteValues)
{
    auto audio = tones (2, 2000, 44100.0);
    // Frames 900 to 939 alternate between +3e38 and -3e38, with channel 1 negated, so neighbours
    // differ by 6e38, which is beyond float's largest value of about 3.4e38 and overflows a plain
    // weighted sum.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 900; i < 940; ++i)
            audio.setSample (ch, i, (i % 2 == 0 ? 3.0e38f : -3.0e38f) * (ch == 0 ? 1.0f : -1.0f));
    juce::WavAudioFormat wav;
    const auto file = writeAudio ("huge-finite.wav", wav, audio, 44100.0, 32);

    // Resampling up, down, and to a near rate, so each resampler ratio meets the huge values.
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
    // Each stream gives the MPEG version, sample rate, bit rate in kbit/s, channel count and
    // number of MPEG frames to generate.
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
        // The same scratch name is used for every case; replaceWithData overwrites the previous
        // case's bytes.
        auto file = programScratchFolder().getChildFile ("low-rate.mp3");
        file.replaceWithData (bytes.getData(), bytes.getSize());

        // A host rate of 0 keeps the stream's own rate, so it can be compared to the rate it was
        // generated at.
        const auto r = decode (file, 0.0);
        ASSERT_NE (r.sample, nullptr) << r.error;
        const auto& b = r.sample->buffer;
        // The written length is frames times 576; for 100 frames that is 57600, and up to one
        // granule less (57024 and up) is accepted.
        const int written = c.stream.frames * mpegaudio::framesPerGranule;
        EXPECT_EQ (r.sample->sampleRate, (double) c.stream.rate);
        EXPECT_EQ (b.getNumChannels(), c.stream.channels);
        EXPECT_LE (b.getNumSamples(), written);
        EXPECT_GE (b.getNumSamples(), written - mpegaudio::framesPerGranule) << "frames loaded of " << written;
        EXPECT_FALSE (r.cutShort);
        // A non-silent last granule shows the tail holds decoded audio rather than padding.
        EXPECT_GT (b.getMagnitude (0, b.getNumSamples() - mpegaudio::framesPerGranule, mpegaudio::framesPerGranule), 0.0f) << "the last granule";
    }
}

namespace
{
// What JUCE's own MP3 decoder gives for the first `frames` frames of `bytes`.
juce::AudioBuffer<float> juceMp3Decode (const juce::MemoryBlock& bytes, int frames)
{
    // The memory stream keeps its own copy of the bytes and the reader owns the stream; when no
    // reader is made, an empty buffer is returned and the channel-count assertion in the caller
    // fails.
    juce::MP3AudioFormat mp3;
    std::unique_ptr<juce::AudioFormatReader> reader (mp3.createReaderFor (new juce::MemoryInputStream (bytes, true), true));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> b ((int) reader->numChannels, frames);
    // Reads the first `frames` frames from position 0 into the buffer, filling both left and right
    // when the reader has them.
    reader->read (&b, 0, frames, 0, true, true);
    return b;
}
}

// An MP3's length is what its frames hold, silent frames and all: a pause near the end, a
// silent tail, tags before and after the audio or an Info frame change nothing of it. Each frame
// loads as JUCE's decoder gives it.
TEST (SampleFormats, AnMp3LoadsEveryFrameItHoldsAsItsDecoderGivesIt)
{
    using mpegaudio::Version;
    using damaged::operator+;
    // Makes a predicate true for MPEG frame numbers in [from, to); passed as a stream's last
    // field, it marks the frames generated as silence.
    const auto between = [] (int from, int to) { return [=] (int f) { return f >= from && f < to; }; };
    const mpegaudio::Stream low { Version::mpeg2, 24000, 32, 1, 300 };
    juce::MemoryBlock fixture;
    ASSERT_TRUE (committedFixture ("tone-stereo-44k1.mp3").loadFileAsData (fixture));

    // `frames` is the length that must load exactly; `lastSound` is where the last sounding MPEG
    // frame ends, and the 576 samples before it must not be silent.
    struct Case { const char* name; juce::MemoryBlock bytes; int frames; int lastSound; };
    const Case cases[] = {
        // 8 kHz at 8 kbit/s: 72-byte frames, so JUCE's reader holds the last 8 s in its buffer.
        { "MPEG-2.5 8 kHz mono 8k, 2 s pause 3 s before the end",
          mpegaudio::layer3Tone ({ Version::mpeg25, 8000, 8, 1, 300, between (250, 278) }), 300 * 576, 300 * 576 },
        { "MPEG-2 16 kHz stereo 32k, 1 s pause 1 s before the end",
          mpegaudio::layer3Tone ({ Version::mpeg2, 16000, 32, 2, 300, between (244, 272) }), 300 * 576, 300 * 576 },
        { "MPEG-2 22.05 kHz mono 32k, 1 s pause before the last 0.5 s",
          mpegaudio::layer3Tone ({ Version::mpeg2, 22050, 32, 1, 300, between (242, 281) }), 300 * 576, 300 * 576 },
        { "MPEG-2 24 kHz mono 32k, its last second silent",
          mpegaudio::layer3Tone ({ Version::mpeg2, 24000, 32, 1, 300, between (258, 300) }), 300 * 576, 258 * 576 },
        { "MPEG-2 24 kHz mono 32k, 2 s pause in the middle",
          mpegaudio::layer3Tone ({ Version::mpeg2, 24000, 32, 1, 300, between (100, 184) }), 300 * 576, 300 * 576 },
        { "MPEG-2 24 kHz mono 32k, ID3v2 tag before and ID3v1 tag after",
          mpegaudio::id3v2Tag (2000) + mpegaudio::layer3Tone (low) + mpegaudio::id3v1Tag(), 300 * 576, 300 * 576 },
        { "MPEG-2 24 kHz mono 32k, Info frame counting its frames",
          mpegaudio::infoFrame (low, 300) + mpegaudio::layer3Tone (low), 300 * 576, 300 * 576 },
        // MPEG-1 from an encoder: an Info frame, then 21 frames of 1152 (the last ones partly silent).
        { "MPEG-1 44.1 kHz stereo (committed)", fixture, 21 * 1152, 23712 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = written ("frames.mp3", c.bytes);
        const auto r = decode (file, 0.0);
        ASSERT_NE (r.sample, nullptr) << r.error;
        const auto& b = r.sample->buffer;
        // An exact length: silent frames, tags and an Info frame neither add to nor take from it.
        EXPECT_EQ (b.getNumSamples(), c.frames);
        EXPECT_FALSE (r.cutShort);
        EXPECT_GT (b.getMagnitude (c.lastSound - 576, 576), 0.0f) << "the last frame that sounds";

        // JUCE's decoder is asked for exactly the loaded length, and firstDifferingFrame returning
        // -1 means every frame matches.
        const auto reference = juceMp3Decode (c.bytes, b.getNumSamples());
        ASSERT_EQ (reference.getNumChannels(), b.getNumChannels());
        const int firstDifference = firstDifferingFrame (b, reference);
        EXPECT_EQ (firstDifference, -1) << "first frame that differs from JUCE's decoder";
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
    // The pad byte sits after the 12-byte RIFF header, the 24-byte fmt chunk (8 of header, 16 of
    // body), the 8-byte JUNK header and its 3 bytes: offset 47.
    ASSERT_EQ (bytes[12 + 24 + 8 + 3], 0) << "the pad byte is there";

    const auto r = decode (file, 44100.0);
    ASSERT_NE (r.sample, nullptr) << r.error;
    ASSERT_EQ (r.sample->buffer.getNumSamples(), 1000);
    const auto* p = static_cast<const std::uint8_t*> (pcm.getData());
    for (int i = 0; i < 1000; ++i)
        for (int ch = 0; ch < 2; ++ch)
        {
            // Rebuilds each little-endian 16-bit sample from the PCM written into the file;
            // dividing by 32768 is exact in float, so the loaded value must match exactly.
            const auto v = (std::int16_t) (p[(i * 2 + ch) * 2] | (p[(i * 2 + ch) * 2 + 1] << 8));
            ASSERT_EQ (r.sample->buffer.getSample (ch, i), (float) v / 32768.0f) << "frame " << i << ", channel " << ch;
        }
}

// Integer samples of a depth that is no whole number of bytes sit left-justified in whole bytes
// (12 bits in two, 20 in three), in WAV and AIFF alike: they load as the values they hold. A
// depth whose bytes the file does not say is refused in the loader's words, never loaded as
// whatever memory held.
TEST (SampleFormats, DepthsOfTwelveAndTwentyBitsLoadTheirValues)
{
    using namespace damaged;
    constexpr int frames = 3000;
    const auto tone = [] (int i, int ch) { return (ch == 0 ? 0.6 : -0.3) * std::sin (0.05 * i); };

    // Left-justified samples of `bits` in `bytes`, interleaved, in the file's byte order.
    const auto samples = [&] (int channels, int bits, int bytes, bool bigEndian)
    {
        Bytes out;
        // The largest positive value at the depth, e.g. 2047 for 12 bits.
        const double full = (double) ((1 << (bits - 1)) - 1);
        for (int i = 0; i < frames; ++i)
            for (int ch = 0; ch < channels; ++ch)
            {
                // Left-justifies the value: 12 bits in 2 bytes and 20 bits in 3 bytes are both
                // shifted left by 4.
                const auto v = (juce::uint32) ((int) std::lround (tone (i, ch) * full) << (bytes * 8 - bits));
                for (int k = 0; k < bytes; ++k)
                {
                    // WAV samples are little-endian and AIFF big-endian, so the byte order decides
                    // which byte of the value goes first.
                    const auto byte = (std::uint8_t) (v >> (8 * (bigEndian ? bytes - 1 - k : k)));
                    out.append (&byte, 1);
                }
            }
        return out;
    };
    // A PCM fmt chunk (format tag 1) whose block alignment is given apart from the sample bytes,
    // so a case can claim 3-byte frames for 2-byte samples.
    const auto wav = [&] (int channels, int bits, int bytes, int blockAlign)
    {
        Bytes fmt;
        put16 (fmt, 1, false);
        put16 (fmt, (juce::uint16) channels, false);
        put32 (fmt, 44100, false);
        // The byte rate is the rate times the block alignment, e.g. 44100 times 6 for 20-bit
        // stereo.
        put32 (fmt, (juce::uint32) (44100 * blockAlign), false);
        put16 (fmt, (juce::uint16) blockAlign, false);
        put16 (fmt, (juce::uint16) bits, false);
        return riffWave ({ chunk ("fmt ", fmt, false), chunk ("data", samples (channels, bits, bytes, false), false) });
    };
    const auto aiff = [&] (int channels, int bits, int bytes)
    {
        return formAiff ({ aiffCommChunk (channels, frames, bits, 44100), aiffSsndChunk (samples (channels, bits, bytes, true)) });
    };

    struct Case { const char* name; Bytes bytes; int channels, bits; bool loads; };
    const Case cases[] = {
        { "12-bit mono WAV", wav (1, 12, 2, 2), 1, 12, true },
        { "20-bit stereo WAV", wav (2, 20, 3, 6), 2, 20, true },
        { "12-bit mono AIFF", aiff (1, 12, 2), 1, 12, true },
        { "20-bit stereo AIFF", aiff (2, 20, 3), 2, 20, true },
        { "12-bit WAV in 3-byte frames", wav (1, 12, 2, 3), 1, 12, false },
    };
    for (const auto& c : cases)
    {
        // The file name comes from the case name, with the extension chosen by whether the name
        // mentions WAV.
        const auto name = juce::String (c.name).replace (" ", "-") + (juce::String (c.name).contains ("WAV") ? ".wav" : ".aiff");
        const auto r = decode (written (name, c.bytes), 44100.0);
        if (! c.loads)
        {
            EXPECT_EQ (r.sample, nullptr) << c.name;
            EXPECT_EQ (r.error, juce::String (sampleLoadText::unreadable)) << c.name;
            continue;
        }
        ASSERT_NE (r.sample, nullptr) << c.name << ": " << r.error;
        EXPECT_FALSE (r.cutShort) << c.name;
        ASSERT_EQ (r.sample->buffer.getNumSamples(), frames) << c.name;
        ASSERT_EQ (r.sample->buffer.getNumChannels(), c.channels) << c.name;
        // Half a step of rounding, and the written tone's scale (full - 1 of 2^(bits-1)).
        const double step = 2.0 / (double) (1 << (c.bits - 1));
        double worst = 0.0;
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < frames; ++i)
                worst = std::max (worst, std::abs (r.sample->buffer.getSample (ch, i) - tone (i, ch)));
        EXPECT_LE (worst, step) << c.name << ": the loaded values are off the written tone by up to " << worst;
    }
}

// A WAV writer fills in the sizes when it closes the file: a recorder that crashed, or one writing
// where it cannot go back, leaves the audio chunk's size at 0 with the audio after it, as it does
// ~0. Such a file loads the whole frames it holds and says nothing (it promised no length). An
// audio chunk that is really empty, with chunks after it, holds no audio, and those chunks never
// play as sound.
TEST (SampleFormats, AWavWhoseAudioSizeWasNeverFilledInLoadsTheAudioAfterItsHeader)
{
    using namespace damaged;
    // A zero little-endian size, used for both the RIFF size and the data size, as a writer leaves
    // them before it closes the file.
    const auto zeroSize = [] { Bytes b; put32 (b, 0, false); return b; }();
    const auto header = text ("RIFF") + zeroSize + text ("WAVE") + wavFmtChunk (2, 44100, 16) + text ("data") + zeroSize;
    const auto tone = pcm16 (2, 3000, false);
    // 400 frames of silence (1600 bytes at 4 bytes per stereo frame) before the tone, so the
    // loader cannot find the audio's start by looking for sound.
    const auto silenceThenTone = zeros (400 * 4) + tone;

    // `audio` points to the bytes that must load; null means the case must be refused as an
    // invalid format.
    struct Case { const char* name; Bytes bytes; int frames; const Bytes* audio; };
    const Case cases[] = {
        { "a recording whose sizes were never filled in", header + tone, 3000, &tone },
        { "the same with half a frame at its end", header + tone + text ("\x01\x02"), 3000, &tone },
        { "one that starts in silence", header + silenceThenTone, 3400, &silenceThenTone },
        { "an empty audio chunk before its metadata", wavWith (0, {}, { wavChunk ("LIST", text ("INFOISFT\x04\0\0\0abc")) }), 0, nullptr },
        { "an empty audio chunk at its end", header, 0, nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // One scratch name for every case, overwritten each time.
        auto file = programScratchFolder().getChildFile ("unsized.wav");
        file.replaceWithData (c.bytes.getData(), c.bytes.getSize());
        const auto r = decode (file, 44100.0);
        if (c.audio == nullptr)
        {
            EXPECT_EQ (r.sample, nullptr) << r.sample->buffer.getNumSamples() << " frames loaded";
            EXPECT_EQ (r.error, juce::String (sampleLoadText::invalidFormat));
            continue;
        }
        ASSERT_NE (r.sample, nullptr) << r.error;
        EXPECT_FALSE (r.cutShort) << cutShortText (r.loadedSeconds, r.claimedSeconds);
        ASSERT_EQ (r.sample->buffer.getNumSamples(), c.frames);
        const auto* p = static_cast<const std::uint8_t*> (c.audio->getData());
        for (int i = 0; i < c.frames; ++i)
            for (int ch = 0; ch < 2; ++ch)
            {
                // Same little-endian rebuild as the odd-chunk test, over the bytes the case says
                // must load.
                const auto v = (std::int16_t) (p[(i * 2 + ch) * 2] | (p[(i * 2 + ch) * 2 + 1] << 8));
                ASSERT_EQ (r.sample->buffer.getSample (ch, i), (float) v / 32768.0f) << "frame " << i << ", channel " << ch;
            }
    }
}
