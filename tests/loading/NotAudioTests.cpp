// Only sound loads: a file named .mp3 is taken as MPEG audio only where its frame headers confirm
// one another, as players take it; anything else is refused in the loader's words, and nothing
// of it ever reaches the host.
#include "common/Mp3Frames.h"
#include "loading/NotAudioFiles.h"

using namespace loadtest;

// A picture, a video or a FLAC renamed .mp3, and downloads of random bytes: each holds dozens of
// lone headers, and none of them is audio.
TEST (SampleNotAudio, AFileNamedMp3ThatHoldsNoMp3IsRefusedAsUnreadable)
{
    for (const auto& f : notaudio::namedMp3())
    {
        SCOPED_TRACE (f.name);
        const auto r = decodeFor (written (f.name, f.bytes), 44100.0);
        EXPECT_EQ (r.sample, nullptr) << r.sample->buffer.getNumSamples() << " frames loaded, peak " << peakOf (r.sample->buffer);
        EXPECT_EQ (r.error, juce::String (sampleLoadText::unreadable));
        EXPECT_FALSE (r.cutShort);
    }
}

// MPEG audio is where headers confirm one another: a header followed, at its frame's distance, by
// more of its kind, or running so to the end of the audio. A lone valid header, or one followed
// by a header of another kind, is not; real audio behind junk, tags or a few frames at the end of
// a short file is.
TEST (SampleNotAudio, MpegAudioIsTakenOnlyWhereFrameHeadersConfirmOneAnother)
{
    using damaged::operator+;
    const mpegaudio::Stream low { mpegaudio::Version::mpeg2, 24000, 32, 1, 40 };  // 96-byte frames
    const auto tone = mpegaudio::layer3Tone (low);
    const auto firstFrames = [&] (int n) { return damaged::cut (tone, (size_t) n * 96); };
    const auto otherKind = mpegaudio::layer3Tone ({ mpegaudio::Version::mpeg25, 12000, 32, 1, 1 });  // 192 bytes

    struct Case { const char* name; juce::MemoryBlock bytes; int frames; };  // frames < 0: refused
    const Case cases[] = {
        { "one frame alone", firstFrames (1), -1 },
        { "one frame, then random bytes", firstFrames (1) + notaudio::randomBytes (4000, 3), -1 },
        { "one frame, then a frame of another kind", firstFrames (1) + otherKind, -1 },
        { "random bytes around one frame", notaudio::randomBytes (3000, 4) + firstFrames (1) + notaudio::randomBytes (3000, 5), -1 },
        { "two frames, the whole file", firstFrames (2), 2 * 576 },
        { "forty frames after 20 kB of random bytes", notaudio::randomBytes (20000, 6) + tone, 40 * 576 },
        { "forty frames after 20 kB of random bytes holding a lone frame",
          notaudio::randomBytes (10000, 7) + firstFrames (1) + notaudio::randomBytes (10000, 8) + tone, 40 * 576 },
        { "forty frames and an ID3v1 tag", tone + mpegaudio::id3v1Tag(), 40 * 576 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto r = decodeFor (written ("confirmed.mp3", c.bytes), 44100.0);
        if (c.frames < 0)
        {
            EXPECT_EQ (r.sample, nullptr) << r.sample->buffer.getNumSamples() << " frames loaded";
            EXPECT_EQ (r.error, juce::String (sampleLoadText::unreadable));
            continue;
        }
        ASSERT_NE (r.sample, nullptr) << r.error;
        EXPECT_NEAR (r.sample->buffer.getNumSamples(), c.frames * 44100.0 / 24000.0, 1.0);
        EXPECT_LE (peakOf (r.sample->buffer), 1.0f) << "garbage decoded as sound";
    }
}

// Dropped on the view, such a file changes nothing, says why, and the deck stays silent; a real
// MP3 dropped the same way plays.
TEST_F (ProcessorTest, ADroppedFileThatHoldsNoMp3ChangesNothingAndTheOutputStaysSilent)
{
    set (ParamIDs::trigger, 1.0f);  // the deck sounds whatever it holds
    const auto outputPeak = [this]
    {
        juce::AudioBuffer<float> block (2, 512);
        juce::MidiBuffer midi;
        float peak = 0.0f;
        for (int i = 0; i < 40; ++i)
        {
            block.clear();
            processor->processBlock (block, midi);
            peak = std::max (peak, peakOf (block));
        }
        return peak;
    };
    for (const auto& f : notaudio::namedMp3())
    {
        SCOPED_TRACE (f.name);
        EXPECT_EQ (load (written (f.name, f.bytes)), juce::String (sampleLoadText::unreadable));
        EXPECT_EQ (outputPeak(), 0.0f) << "output peak";
        EXPECT_EQ (processor->deck.sample, nullptr);
        EXPECT_TRUE (processor->getCurrentSamplePath().isEmpty()) << processor->getCurrentSamplePath();
    }

    const auto real = written ("real.mp3", mpegaudio::encodedFile ({ mpegaudio::Version::mpeg2, 24000, 32, 1, 100 }));
    EXPECT_EQ (load (real), "");
    EXPECT_GT (outputPeak(), 0.01f) << "a real MP3 dropped the same way does not sound: the silence above says nothing";
}
