// A whole file loads whole, at the pitch it was made at, and says nothing: files as encoders
// writing to a pipe leave them, files joined from parts made at other rates, files whose tags
// come before the audio.
#include "common/DamagedSampleFiles.h"
#include "common/Mp3Frames.h"
#include "loading/LoadingTestKit.h"

using namespace loadtest;

namespace
{
// A stereo tone of `frames` at `rate` as a FLAC written to a pipe: the encoder cannot go back
// to the stream header, so its length stays 0.
damaged::Bytes pipedFlac (int frames, double rate)
{
    juce::AudioBuffer<float> tone (2, frames);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < frames; ++i)
            tone.setSample (ch, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * (ch + 1) * i / rate));
    damaged::Bytes block;
    {
        juce::FlacAudioFormat flac;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            flac.createWriterFor (new juce::MemoryOutputStream (block, false), rate, 2, 16, {}, 0));
        writer->writeFromAudioSampleBuffer (tone, 0, frames);
    }
    return damaged::withFlacTotalSamples (block, 0);
}

// The loudest frame among the last `frames` of channel 0.
float tailPeak (const juce::AudioBuffer<float>& b, int frames)
{
    return b.getMagnitude (0, std::max (0, b.getNumSamples() - frames), std::min (frames, b.getNumSamples()));
}
}

// Every encoder that streams its FLAC (to a pipe, or to a socket) leaves the stream header's
// length at 0. Such a file holds all its frames: it loads whole, at any rate, and says nothing.
TEST (SampleWholeFile, AFlacWrittenToAPipeLoadsWholeAndSaysNothing)
{
    struct Case { const char* name; damaged::Bytes bytes; double hostRate; int frames; };
    const auto tenSeconds = pipedFlac (441000, 44100.0);
    const Case cases[] = {
        { "10 s at 44.1 kHz", tenSeconds, 44100.0, 441000 },
        { "10 s at 44.1 kHz, not yet prepared", tenSeconds, 0.0, 441000 },
        { "10 s at 96 kHz, played at 44.1 kHz", pipedFlac (960000, 96000.0), 44100.0, (int) std::floor (960000 / (96000.0 / 44100.0)) },
        { "300 s at 44.1 kHz", damaged::withFlacTotalSamples (damaged::flacRepeated (damaged::flacTone (88200), 88200, 150), 0),
          44100.0, 88200 * 150 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_GT (c.bytes.getSize(), 42u);
        const auto r = decodeFor (written ("piped.flac", c.bytes), c.hostRate);
        ASSERT_NE (r.sample, nullptr) << r.error;
        EXPECT_EQ (r.sample->buffer.getNumSamples(), c.frames);
        EXPECT_FALSE (r.cutShort) << cutShortText (r.loadedSeconds, r.claimedSeconds);
        EXPECT_GT (tailPeak (r.sample->buffer, 512), 0.1f) << "the end of the file is missing or silent";
    }
}

// Dropped on the view or restored with a project, the piped FLAC installs all its frames, and
// the drop reports success.
TEST_F (ProcessorTest, APipedFlacDroppedOrRestoredInstallsAllItsFrames)
{
    const auto file = written ("piped-installed.flac", pipedFlac (441000, 44100.0));
    EXPECT_EQ (load (file), "");
    process();
    ASSERT_NE (processor->deck.sample, nullptr);
    EXPECT_EQ (processor->deck.sample->buffer.getNumSamples(), 441000) << "dropped";

    juce::XmlElement xml ("STATE");
    xml.setAttribute ("samplePath", file.getFullPathName());
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (xml, state);
    KorvaneAudioProcessor restored;
    restored.prepareToPlay (44100.0, 512);
    restored.setStateInformation (state.getData(), (int) state.getSize());
    juce::AudioBuffer<float> block (2, 64);
    juce::MidiBuffer midi;
    ASSERT_TRUE (pumpUntil ([&]
    {
        restored.processBlock (block, midi);
        return restored.deck.sample != nullptr;
    })) << "nothing was installed";
    EXPECT_EQ (restored.deck.sample->buffer.getNumSamples(), 441000) << "restored";
}

namespace
{
// Ogg Vorbis of a 440 Hz tone, as JUCE's writer makes it.
damaged::Bytes oggTone (double rate, int channels, double seconds)
{
    const int frames = (int) (rate * seconds);
    juce::AudioBuffer<float> tone (channels, frames);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < frames; ++i)
            tone.setSample (ch, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * i / rate));
    damaged::Bytes block;
    {
        juce::OggVorbisAudioFormat ogg;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            ogg.createWriterFor (new juce::MemoryOutputStream (block, false), rate, (unsigned int) channels, 16, {}, 5));
        writer->writeFromAudioSampleBuffer (tone, 0, frames);
    }
    return block;
}

// The pitch of channel `ch` over [from, from + frames) at `rate`, from its upward zero crossings.
double pitchOf (const juce::AudioBuffer<float>& b, int ch, int from, int frames, double rate)
{
    int first = -1, last = -1, crossings = 0;
    for (int i = from + 1; i < from + frames && i < b.getNumSamples(); ++i)
        if (b.getSample (ch, i - 1) < 0.0f && b.getSample (ch, i) >= 0.0f)
        {
            if (first < 0)
                first = i;
            last = i;
            ++crossings;
        }
    return crossings > 1 ? (crossings - 1) * rate / (last - first) : 0.0;
}
}

// A chained Ogg file (streams played one after the other, each with its own rate and channels)
// and an MP3 joined from parts made at other rates: each part plays at its own pitch and for its
// own length, a mono part in both channels of a stereo sample, at the host's rate or before the
// host has one.
TEST (SampleWholeFile, EachPartOfAJoinedFilePlaysAtItsOwnPitchAndLength)
{
    using damaged::operator+;
    const mpegaudio::Stream mp3Parts[] = { { mpegaudio::Version::mpeg2, 24000, 48, 2, 125 },    // 3 s, stereo
                                           { mpegaudio::Version::mpeg25, 12000, 32, 1, 42 } };  // 2.016 s
    const auto firstMp3 = mpegaudio::encodedFile (mp3Parts[0]), secondMp3 = mpegaudio::encodedFile (mp3Parts[1]);

    struct Case
    {
        const char* name;
        juce::String extension;
        damaged::Bytes first, second;  // each a whole file of its own
        double hostRate;
    };
    const Case cases[] = {
        { "Ogg: 2 s stereo at 44.1 kHz, then 2 s mono at 22.05 kHz", "ogg", oggTone (44100.0, 2, 2.0), oggTone (22050.0, 1, 2.0), 44100.0 },
        { "Ogg: the same at 48 kHz", "ogg", oggTone (44100.0, 2, 2.0), oggTone (22050.0, 1, 2.0), 48000.0 },
        { "Ogg: the same, no host rate yet", "ogg", oggTone (44100.0, 2, 2.0), oggTone (22050.0, 1, 2.0), 0.0 },
        { "MP3: 3 s stereo at 24 kHz, then 2 s mono at 12 kHz, each with its tag and Info frame", "mp3", firstMp3, secondMp3, 44100.0 },
        { "MP3: the same, no host rate yet", "mp3", firstMp3, secondMp3, 0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto alone1 = decodeFor (written ("part-1." + c.extension, c.first), c.hostRate);
        const auto alone2 = decodeFor (written ("part-2." + c.extension, c.second), c.hostRate);
        ASSERT_NE (alone1.sample, nullptr) << alone1.error;
        ASSERT_NE (alone2.sample, nullptr) << alone2.error;
        const auto seconds1 = alone1.sample->buffer.getNumSamples() / alone1.sample->sampleRate;
        const auto seconds2 = alone2.sample->buffer.getNumSamples() / alone2.sample->sampleRate;

        const auto r = decodeFor (written ("joined." + c.extension, c.first + c.second), c.hostRate);
        ASSERT_NE (r.sample, nullptr) << r.error;
        const auto& b = r.sample->buffer;
        const double rate = r.sample->sampleRate;
        EXPECT_EQ (rate, c.hostRate > 0.0 ? c.hostRate : alone1.sample->sampleRate);
        EXPECT_NEAR (b.getNumSamples() / rate, seconds1 + seconds2, 0.002) << "seconds, " << seconds1 << " + " << seconds2 << " alone";
        EXPECT_FALSE (r.cutShort) << cutShortText (r.loadedSeconds, r.claimedSeconds);
        ASSERT_EQ (b.getNumChannels(), 2);

        // The pitch of the middle of each part, against the part loaded alone and heard at the
        // same rate.
        const auto partFrames = [&] (double seconds) { return (int) (seconds * rate); };
        const int second = partFrames (seconds1);
        const double pitch1 = pitchOf (b, 0, partFrames (seconds1 * 0.25), partFrames (seconds1 * 0.5), rate);
        const double pitch2 = pitchOf (b, 0, second + partFrames (seconds2 * 0.25), partFrames (seconds2 * 0.5), rate);
        const auto& b2 = alone2.sample->buffer;
        const double alonePitch2 = pitchOf (b2, 0, b2.getNumSamples() / 4, b2.getNumSamples() / 2, alone2.sample->sampleRate);
        const auto& b1 = alone1.sample->buffer;
        const double alonePitch1 = pitchOf (b1, 0, b1.getNumSamples() / 4, b1.getNumSamples() / 2, alone1.sample->sampleRate);
        EXPECT_NEAR (pitch1, alonePitch1, alonePitch1 * 0.01) << "Hz, first part";
        EXPECT_NEAR (pitch2, alonePitch2, alonePitch2 * 0.01) << "Hz, second part";

        // A mono part sounds in both channels.
        const int middle = second + partFrames (seconds2 * 0.5);
        EXPECT_EQ (b.getSample (0, middle), b.getSample (1, middle));
        EXPECT_GT (b.getMagnitude (1, second + partFrames (seconds2 * 0.25), partFrames (seconds2 * 0.5)), 0.1f);
    }
}

// ID3v2 tags stacked before the audio (a tagger adding its own in front of an encoder's): the
// audio starts at its first frame, Info frame skipped, and keeps its last one, exactly as the
// file without the tags.
TEST (SampleWholeFile, AnMp3BehindStackedTagsLoadsAsTheSameFileWithoutThem)
{
    using damaged::operator+;
    const mpegaudio::Stream s { mpegaudio::Version::mpeg2, 22050, 64, 2, 200 };
    const auto frameBytes = (juce::uint32) (72000 * s.kbps / s.rate);
    const auto audio = mpegaudio::infoFrame (s, 200, frameBytes * 201) + mpegaudio::layer3Tone (s);
    const auto bare = decodeFor (written ("untagged.mp3", audio), 0.0);
    ASSERT_NE (bare.sample, nullptr) << bare.error;
    ASSERT_EQ (bare.sample->buffer.getNumSamples(), 200 * 576);

    struct Case { const char* name; damaged::Bytes tags; };
    const Case cases[] = {
        { "one tag", mpegaudio::id3v2Tag (300) },
        { "two tags", mpegaudio::id3v2Tag (300) + mpegaudio::id3v2Tag (1000) },
        { "three tags, one of 100 kB", mpegaudio::id3v2Tag (45) + mpegaudio::id3v2Tag (100000) + mpegaudio::id3v2Tag (10) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto r = decodeFor (written ("tagged.mp3", c.tags + audio), 0.0);
        ASSERT_NE (r.sample, nullptr) << r.error;
        const auto& b = r.sample->buffer;
        ASSERT_EQ (b.getNumSamples(), bare.sample->buffer.getNumSamples());
        EXPECT_FALSE (r.cutShort);
        const int firstDifference = firstDifferingFrame (b, bare.sample->buffer);
        EXPECT_EQ (firstDifference, -1) << "first frame that differs from the untagged file";
    }
}
