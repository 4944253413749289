// A file that holds less than it claims loads what it holds, never padded with silence, and the
// load says that it came up short; a sound file says nothing of the kind.
#include "common/DamagedSampleFiles.h"
#include "common/Mp3Frames.h"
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

// A FLAC missing its last bytes (a copy or download cut short) loads its whole frames, exactly,
// and nothing after them: the frame the cut went through is lost, and no silence takes its place
// up to the length the header names. The load says it came up short.
TEST (SampleCutShort, AFlacMissingItsLastBytesLoadsItsWholeFramesOnlyAndSaysSo)
{
    const auto flac = damaged::flacTone (88200);  // 2 s, stereo, 16-bit
    const auto whole = decodeAt44k (written ("end-whole.flac", flac));
    ASSERT_NE (whole.sample, nullptr) << whole.error;
    ASSERT_EQ (whole.sample->buffer.getNumSamples(), 88200);

    for (const size_t missing : { (size_t) 1, (size_t) 100, (size_t) 1500, (size_t) 6000 })
    {
        SCOPED_TRACE ("last " + std::to_string (missing) + " bytes missing");
        const auto r = decodeAt44k (written ("end-missing.flac", damaged::cut (flac, flac.getSize() - missing)));
        ASSERT_NE (r.sample, nullptr) << r.error;
        const auto& b = r.sample->buffer;
        const int n = b.getNumSamples();
        EXPECT_LT (n, 88200);
        EXPECT_GT (n, 88200 / 2);
        EXPECT_TRUE (r.cutShort);
        EXPECT_NEAR (r.loadedSeconds, n / 44100.0, 1e-9);
        EXPECT_NEAR (r.claimedSeconds, 2.0, 1e-9);
        const int firstDifference = firstDifferingFrame (b, whole.sample->buffer);
        EXPECT_EQ (firstDifference, -1) << "first frame that differs from the whole file, of " << n;
        // The tone never rests for 64 frames: the sample ends in the tone, not in padding.
        EXPECT_GT (b.getMagnitude (n - 64, 64), 0.1f) << "the sample ends in silence the file does not hold";
    }
}

// A FLAC written to a pipe names no length: only its frames say what it holds. One cut inside a
// frame has lost the rest of that frame, and says it came up short, of no claimed length; what
// follows a whole last frame (junk, a preallocated file's zeros) is no audio it promised, and
// one followed by it loads whole and says nothing.
TEST (SampleCutShort, APipedFlacCutInsideAFrameSaysItCameUpShortAndOneFollowedByJunkDoesNot)
{
    const auto whole = damaged::flacTone (88200);  // 2 s, stereo, 16-bit
    const auto piped = damaged::withFlacTotalSamples (whole, 0);
    juce::MemoryBlock junk (16384);
    juce::Random (5).fillBitsRandomly (junk.getData(), junk.getSize());

    struct Case { const char* name; damaged::Bytes bytes; bool cutShort; };
    const Case cases[] = {
        { "last byte missing", damaged::cut (piped, piped.getSize() - 1), true },
        { "last 100 bytes missing", damaged::cut (piped, piped.getSize() - 100), true },
        { "last 3,000 bytes missing", damaged::cut (piped, piped.getSize() - 3000), true },
        { "whole", piped, false },
        { "followed by 16 kB of junk", damaged::operator+ (piped, junk), false },
        { "followed by 1 MB of zeros", damaged::operator+ (piped, damaged::Bytes (1 << 20, true)), false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto r = decodeAt44k (written ("piped-end.flac", c.bytes));
        ASSERT_NE (r.sample, nullptr) << r.error;
        const int n = r.sample->buffer.getNumSamples();
        EXPECT_EQ (r.cutShort, c.cutShort) << n << " frames loaded";

        // The same whole frames as the file whose header names its length, cut the same way.
        const auto named = decodeAt44k (written ("named-end.flac", damaged::cut (whole, c.bytes.getSize())));
        ASSERT_NE (named.sample, nullptr) << named.error;
        EXPECT_EQ (n, named.sample->buffer.getNumSamples());
        if (c.cutShort)
        {
            EXPECT_LT (n, 88200);
            EXPECT_NEAR (r.loadedSeconds, n / 44100.0, 1e-9);
            EXPECT_NEAR (r.claimedSeconds, r.loadedSeconds, 1e-9) << "the file names no length";
        }
    }
}

// An MP3 holds no length of its own: one cut inside a frame loads its whole frames and says it came
// up short; one whose Info frame counts more frames than it holds says of how much.
TEST (SampleCutShort, AnMp3CutShortLoadsItsWholeFramesAndSaysSo)
{
    const mpegaudio::Stream s { mpegaudio::Version::mpeg2, 24000, 32, 1, 100 };  // 96-byte frames
    const auto tone = mpegaudio::layer3Tone (s);
    auto tagged = mpegaudio::infoFrame (s, 100);
    tagged.append (tone.getData(), 60 * 96);

    struct Case { const char* name; juce::MemoryBlock bytes; int frames; double claimedSeconds; };
    const Case cases[] = {
        { "cut inside its last frame", damaged::cut (tone, tone.getSize() - 40), 99 * 576, 99 * 576 / 24000.0 },
        { "cut inside its first frame (refused by JUCE's reader)", damaged::cut (tone, 60), -1, 0.0 },
        { "Info frame counting 100 frames, 60 held", tagged, 60 * 576, 100 * 576 / 24000.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto r = decodeAt44k (written ("mp3-cut.mp3", c.bytes));
        if (c.frames < 0)
        {
            EXPECT_EQ (r.sample, nullptr);
            EXPECT_EQ (r.error, juce::String (sampleLoadText::unreadable));
            continue;
        }
        ASSERT_NE (r.sample, nullptr) << r.error;
        EXPECT_EQ (r.sample->sampleRate, 44100.0);
        EXPECT_NEAR (r.loadedSeconds, c.frames / 24000.0, 1e-9);
        EXPECT_TRUE (r.cutShort);
        EXPECT_NEAR (r.claimedSeconds, c.claimedSeconds, 1e-9);
    }
}

// Cut short while it loads (rewritten in place, or its reads failing): what was read loads, and
// nothing after it.
TEST (SampleCutShort, AFileCutShortWhileLoadingLoadsWhatWasReadAndSaysSo)
{
    juce::WavAudioFormat wav;
    juce::OggVorbisAudioFormat ogg;
    juce::FlacAudioFormat flac;
    const auto tone = tones (2, 44100 * 10, 44100.0);
    // 30 s at 22.05 kHz, which names no length: loaded at 44.1 kHz, it would be twice its frames.
    const auto mp3 = mpegaudio::layer3Tone ({ mpegaudio::Version::mpeg2, 22050, 64, 2, 1150 });
    const int mp3Frames = 1150 * 576 * 2;
    struct Case { const char* name; juce::File file; faults::Kind kind; int atRead; int frames; };
    const Case cases[] = {
        { "WAV rewritten shorter", writeAudio ("cut-while.wav", wav, tone, 44100.0, 16), faults::Kind::shrinkFile, 40, 44100 * 10 },
        { "WAV on a failing share", writeAudio ("cut-while-eio.wav", wav, tone, 44100.0, 16), faults::Kind::failReads, 40, 44100 * 10 },
        { "Ogg with a read error", writeAudio ("cut-while.ogg", ogg, tone, 44100.0, 16, 4), faults::Kind::failReads, 40, 44100 * 10 },
        { "FLAC rewritten shorter", writeAudio ("cut-while.flac", flac, tone, 44100.0, 16), faults::Kind::shrinkFile, 40, 44100 * 10 },
        { "FLAC on a failing share", writeAudio ("cut-while-eio.flac", flac, tone, 44100.0, 16), faults::Kind::failReads, 40, 44100 * 10 },
        { "MP3 rewritten shorter", written ("cut-while.mp3", mp3), faults::Kind::shrinkFile, 80, mp3Frames },
        { "MP3 on a failing share", written ("cut-while-eio.mp3", mp3), faults::Kind::failReads, 80, mp3Frames },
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
        if (! c.file.hasFileExtension ("mp3"))
        {
            EXPECT_NEAR (r.claimedSeconds, c.frames / 44100.0, 0.01);
        }
        // No silence the file never held: the tone runs to the last frame.
        EXPECT_GT (b.getMagnitude (0, b.getNumSamples() - 32, 32), 0.1f) << "the sample ends in padding";
    }
}

// A network share or a FUSE file system may hand over only part of a read and the rest on the
// next one. That is not the end of the file: the load reads on and loads the file whole, the same
// frames as a load without the short read, and does not say it came up short.
TEST (SampleCutShort, AReadGivingPartOfWhatWasAskedIsReadOnAndTheFileLoadsWhole)
{
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    const auto tone = tones (2, 44100 * 4, 44100.0);
    const auto mp3 = mpegaudio::layer3Tone ({ mpegaudio::Version::mpeg2, 22050, 64, 2, 400 });
    struct Case { const char* name; juce::File file; int atRead; };
    const Case cases[] = {
        { "WAV", writeAudio ("part-read.wav", wav, tone, 44100.0, 16), 5 },
        { "AIFF", writeAudio ("part-read.aiff", aiff, tone, 44100.0, 16), 5 },
        { "FLAC", writeAudio ("part-read.flac", flac, tone, 44100.0, 16), 3 },
        { "Ogg, early", writeAudio ("part-read-early.ogg", ogg, tone, 44100.0, 16, 4), 3 },
        { "Ogg, mid-file", writeAudio ("part-read-mid.ogg", ogg, tone, 44100.0, 16, 4), 20 },
        { "MP3", written ("part-read.mp3", mp3), 3 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto whole = decodeAt44k (c.file);
        ASSERT_NE (whole.sample, nullptr) << whole.error;

        const faults::Scoped fault (faults::plan ("part-read", faults::Kind::shortRead, c.atRead));
        const auto r = decodeAt44k (c.file);
        EXPECT_GT (fault.plan->faultAtMs.load(), 0.0) << "the load made fewer than " << c.atRead << " reads";
        if (r.sample == nullptr)
        {
            ADD_FAILURE() << "refused: " << r.error;
            continue;
        }
        EXPECT_FALSE (r.cutShort);
        const auto& b = r.sample->buffer;
        EXPECT_EQ (b.getNumSamples(), whole.sample->buffer.getNumSamples());
        if (b.getNumSamples() != whole.sample->buffer.getNumSamples())
            continue;
        const int firstDifference = firstDifferingFrame (b, whole.sample->buffer);
        EXPECT_EQ (firstDifference, -1) << "first frame that differs from a load without the short read";
    }
}

namespace
{
// An RF64 file of `heldFrames` of 16-bit stereo whose size chunk claims `claimedFrames`.
damaged::Bytes rf64Claiming (juce::uint64 claimedFrames, int heldFrames)
{
    using namespace damaged;
    Bytes ds64;
    const auto put64 = [&] (juce::uint64 v) { put32 (ds64, (juce::uint32) v, false); put32 (ds64, (juce::uint32) (v >> 32), false); };
    put64 (claimedFrames * 4 + 80);  // the file
    put64 (claimedFrames * 4);       // the audio
    put64 (claimedFrames);           // the frames
    put32 (ds64, 0, false);
    Bytes b = text ("RF64");
    put32 (b, 0xffffffffu, false);
    return b + text ("WAVE") + wavChunk ("ds64", ds64) + wavFmtChunk (2, 44100, 16) + text ("data")
         + [] { Bytes size; put32 (size, 0xffffffffu, false); return size; }() + pcm16 (2, heldFrames, false);
}
}

// "Cut short" comes exactly when data the file promises is missing: a WAV's audio chunk, a FLAC's
// header, an MP3's Info frame counting bytes the file does not hold, a frame or page cut by the
// end of the file, an Ogg stream without its last page. A claim no sample could have (2^40
// frames, an Info frame's 0xffffffff) promises nothing and is never shown; a whole file says
// nothing, whatever its tags claim.
TEST (SampleCutShort, TheNoticeComesExactlyWhenDataTheFilePromisesIsMissing)
{
    using namespace damaged;
    const mpegaudio::Stream s { mpegaudio::Version::mpeg2, 24000, 48, 2, 125 };  // 3 s of 144-byte frames
    const auto audio = mpegaudio::layer3Tone (s);
    const auto streamBytes = (juce::uint32) (144 + audio.getSize());
    const auto mp3 = [&] (juce::uint32 framesClaimed, juce::uint32 bytesClaimed, size_t audioBytes)
    {
        return mpegaudio::id3v2Tag (40) + mpegaudio::infoFrame (s, framesClaimed, bytesClaimed) + cut (audio, audioBytes);
    };
    juce::OggVorbisAudioFormat oggFormat;
    juce::MemoryBlock ogg;
    {
        std::unique_ptr<juce::AudioFormatWriter> writer (oggFormat.createWriterFor (new juce::MemoryOutputStream (ogg, false), 44100.0, 2, 16, {}, 8));
        juce::AudioBuffer<float> noise (2, 44100 * 3);
        juce::Random random (3);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < noise.getNumSamples(); ++i)
                noise.setSample (ch, i, 0.3f * (random.nextFloat() - 0.5f));
        writer->writeFromAudioSampleBuffer (noise, 0, noise.getNumSamples());
    }
    const auto flac = flacTone (88200);

    struct Case
    {
        const char* name;
        juce::String file;
        Bytes bytes;
        bool cutShort;
        double claimedSeconds;  // 0: the notice claims nothing
    };
    const Case cases[] = {
        { "WAV claiming 2 s, holding 1 s", "claims.wav", cut (wavWith (88200, {}, {}), 44 + 44100 * 4), true, 2.0 },
        { "RF64 claiming 2^40 frames, holding 1 s", "absurd.wav", rf64Claiming ((juce::uint64) 1 << 40, 44100), false, 0.0 },
        { "FLAC cut in half", "half.flac", cut (flac, flac.getSize() / 2), true, 2.0 },
        { "Ogg cut in half", "half.ogg", cut (ogg, ogg.getSize() / 2), true, 0.0 },
        { "Ogg, whole", "whole.ogg", ogg, false, 0.0 },
        { "MP3, whole, its Info frame counting 20 times its frames", "vbr-20x.mp3", mp3 (125 * 20, streamBytes, audio.getSize()), false, 0.0 },
        { "MP3, whole, its Info frame counting 0xffffffff frames", "vbr-ff.mp3", mp3 (0xffffffffu, streamBytes, audio.getSize()), false, 0.0 },
        { "MP3 cut at a frame, its Info frame counting its frames and bytes", "half.mp3", mp3 (125, streamBytes, 60 * 144), true, 3.0 },
        { "MP3 cut inside a frame, its Info frame counting 0xffffffff frames", "cut-ff.mp3", mp3 (0xffffffffu, streamBytes, 60 * 144 + 50), true, 0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto r = decodeAt44k (written (c.file, c.bytes));
        ASSERT_NE (r.sample, nullptr) << r.error;
        const auto text = r.cutShort ? cutShortText (r.loadedSeconds, r.claimedSeconds) : juce::String();
        EXPECT_EQ (r.cutShort, c.cutShort) << text;
        if (! c.cutShort)
            continue;
        if (c.claimedSeconds > 0.0)
        {
            EXPECT_NEAR (r.claimedSeconds, c.claimedSeconds, 1e-3) << text;
        }
        else
        {
            EXPECT_FALSE (text.contains (" of ")) << text;
        }
        EXPECT_LT (r.loadedSeconds, 2.0) << text;
    }
}

// A WAV or AIFF that gives out while it loads (rewritten shorter in place, mid-frame; its reads
// failing from one on) keeps exactly the whole frames it read, bit for bit as the file holds
// them, and not one frame of the silence its reader fills in for the rest.
TEST (SampleCutShort, AWavOrAiffThatGivesOutWhileLoadingKeepsExactlyTheWholeFramesItRead)
{
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    const auto tone = tones (2, 44100 * 10, 44100.0);
    struct Case { const char* name; juce::File file; faults::Kind kind; int atRead; int heldFrames; };
    const auto wavFile = writeAudio ("gives-out.wav", wav, tone, 44100.0, 16);
    const auto aiffFile = writeAudio ("gives-out.aiff", aiff, tone, 44100.0, 16);
    // Each writer puts the audio last.
    const auto audioStartOf = [] (const juce::File& f) { return f.getSize() - 44100 * 10 * 4; };
    const Case cases[] = {
        { "WAV rewritten to 100,000 frames and half of one", wavFile, faults::Kind::shrinkFile, 2, 100000 },
        { "AIFF rewritten to 100,000 frames and half of one", aiffFile, faults::Kind::shrinkFile, 2, 100000 },
        { "WAV whose reads fail from the fourth on", wavFile, faults::Kind::failReads, 4, -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto whole = decodeAt44k (c.file);
        ASSERT_NE (whole.sample, nullptr) << whole.error;

        const auto audioStart = audioStartOf (c.file);
        const faults::Scoped fault (faults::plan ("gives-out", c.kind, c.atRead, audioStart + (juce::int64) c.heldFrames * 4 + 2));
        const auto r = decodeAt44k (c.file);
        ASSERT_GT (fault.plan->faultAtMs.load(), 0.0) << "the fault never struck";
        if (c.kind == faults::Kind::shrinkFile)
            writeAudio (c.file.getFileName(), c.file == wavFile ? (juce::AudioFormat&) wav : (juce::AudioFormat&) aiff, tone, 44100.0, 16);
        ASSERT_NE (r.sample, nullptr) << r.error;
        EXPECT_TRUE (r.cutShort);
        const auto& b = r.sample->buffer;
        if (c.heldFrames >= 0)
        {
            EXPECT_EQ (b.getNumSamples(), c.heldFrames);
        }
        EXPECT_GT (b.getNumSamples(), 0);
        const int firstDifference = firstDifferingFrame (b, whole.sample->buffer);
        EXPECT_EQ (firstDifference, -1) << "first of " << b.getNumSamples() << " frames that is not the file's";
    }
}
