// A file that holds less than it claims loads what it holds, never padded with silence, and the
// load says that it came up short; a sound file says nothing of the kind.
#include "common/DamagedSampleFiles.h"
#include "loading/FaultyStreams.h"
#include "loading/LoadingTestKit.h"

using namespace loadtest;

namespace
{
SampleLoadResult decodeAt44k (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    return decodeSampleFile (formats, file, 44100.0, neverStop);
}
}

TEST (SampleCutShort, WhatAFileHoldsLoadsAndAShortFileSaysSo)
{
    using namespace damaged;
    const auto tone = tones (2, 44100, 44100.0);
    juce::WavAudioFormat wav;
    juce::OggVorbisAudioFormat ogg;
    const auto flac = flacTone (20000);

    struct Case
    {
        const char* name;
        juce::File file;
        int frames;             // loaded; -1: fewer than the file claims, not counted here
        bool cutShort;
        double claimedSeconds;  // checked when cut short
    };
    const Case cases[] = {
        { "WAV claiming 352,800 bytes, holding 1,000", writeWavHeader ("claims-2s.wav", 2, 44100, 352800, 1000), 250, true, 2.0 },
        { "AIFF cut short", written ("cut-short.aiff", cut (aiffWith (4000, {}, {}), 12 + 26 + 16 + 2000 * 4)), 2000, true, 4000 / 44100.0 },
        { "FLAC claiming 100,000,000 frames", written ("claims-long.flac", withFlacTotalSamples (flac, 100000000)), 20000, true, 100000000 / 44100.0 },
        { "sound WAV", writeAudio ("sound.wav", wav, tone, 44100.0, 16), 44100, false, 0.0 },
        { "sound FLAC", written ("sound.flac", flac), 20000, false, 0.0 },
        { "sound Ogg", writeAudio ("sound.ogg", ogg, tone, 44100.0, 16, 4), 44100, false, 0.0 },
        { "WAV with unsized data (streamed)", written ("unsized.wav", riffWave ({ wavFmtChunk (2, 44100, 16) }) + text ("data")
                                                                         + [] { Bytes b; put32 (b, 0xffffffffu, false); return b; }()
                                                                         + pcm16 (2, 3000, false)), 3000, false, 0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto r = decodeAt44k (c.file);
        ASSERT_NE (r.sample, nullptr) << r.error;
        if (c.frames >= 0)
        {
            EXPECT_EQ (r.sample->buffer.getNumSamples(), c.frames);
        }
        EXPECT_EQ (r.cutShort, c.cutShort);
        if (c.cutShort)
        {
            EXPECT_NEAR (r.loadedSeconds, r.sample->buffer.getNumSamples() / 44100.0, 1e-6);
            EXPECT_NEAR (r.claimedSeconds, c.claimedSeconds, 1e-3);
        }
    }
}

// Cut short while it loads (rewritten in place, or its reads failing): what was read loads, and
// nothing after it.
TEST (SampleCutShort, AFileCutShortWhileLoadingLoadsWhatWasReadAndSaysSo)
{
    juce::WavAudioFormat wav;
    juce::OggVorbisAudioFormat ogg;
    const auto tone = tones (2, 44100 * 10, 44100.0);
    struct Case { const char* name; juce::File file; faults::Kind kind; int atRead; int frames; };
    const Case cases[] = {
        { "WAV rewritten shorter", writeAudio ("cut-while.wav", wav, tone, 44100.0, 16), faults::Kind::shrinkFile, 40, 44100 * 10 },
        { "WAV on a failing share", writeAudio ("cut-while-eio.wav", wav, tone, 44100.0, 16), faults::Kind::failReads, 40, 44100 * 10 },
        { "Ogg with a read error", writeAudio ("cut-while.ogg", ogg, tone, 44100.0, 16, 4), faults::Kind::failReads, 40, 44100 * 10 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const faults::Scoped fault (faults::plan ("cut-while", c.kind, c.atRead, c.file.getSize() / 3));
        const auto r = decodeAt44k (c.file);
        ASSERT_NE (r.sample, nullptr) << r.error;
        const auto& b = r.sample->buffer;
        EXPECT_LT (b.getNumSamples(), c.frames);
        EXPECT_GT (b.getNumSamples(), 0);
        EXPECT_TRUE (r.cutShort);
        EXPECT_NEAR (r.claimedSeconds, c.frames / 44100.0, 0.01);
        // No silence the file never held: the tone runs to the last frame.
        EXPECT_GT (b.getMagnitude (0, b.getNumSamples() - 32, 32), 0.1f) << "the sample ends in padding";
    }
}
