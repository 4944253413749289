// A file whose audio is followed by bytes that are no audio: a download written into a file of its
// final size (preallocated: zeros where the rest should go) or cut off by garbage. The load reads
// the file about once, however long the tail, loads the audio and says what it kept.
#include "common/DamagedSampleFiles.h"
#include "common/Mp3Frames.h"
#include "loading/FaultyStreams.h"
#include "loading/LoadingTestKit.h"
#include "loading/NotAudioFiles.h"

#include <filesystem>

using namespace loadtest;

namespace
{
damaged::Bytes threeSecondOgg()
{
    damaged::Bytes block;
    juce::OggVorbisAudioFormat ogg;
    {
        std::unique_ptr<juce::AudioFormatWriter> writer (
            ogg.createWriterFor (new juce::MemoryOutputStream (block, false), 44100.0, 2, 16, {}, 4));
        writer->writeFromAudioSampleBuffer (tones (2, 44100 * 3, 44100.0), 0, 44100 * 3);
    }
    return block;
}

// `audio`, then `tailBytes` of zeros (a hole: no disk is used) or of random bytes.
juce::File withTail (const juce::String& name, const damaged::Bytes& audio, juce::int64 tailBytes, bool garbage)
{
    const auto file = written (name, audio);
    if (garbage)
    {
        const auto noise = notaudio::randomBytes (1 << 20, 29);
        for (juce::int64 done = 0; done < tailBytes; done += (juce::int64) noise.getSize())
            file.appendData (noise.getData(), (size_t) std::min ((juce::int64) noise.getSize(), tailBytes - done));
    }
    else
    {
        std::filesystem::resize_file (file.getFullPathName().toStdString(), (std::uintmax_t) ((juce::int64) audio.getSize() + tailBytes));
    }
    return file;
}
}

TEST (SampleStrayTail, AudioFollowedByZerosOrGarbageLoadsReadingTheFileOnceAndSaysWhatItKept)
{
    const auto ogg = threeSecondOgg();
    const auto mp3 = mpegaudio::encodedFile ({ mpegaudio::Version::mpeg2, 24000, 48, 2, 125 });  // 3 s
    struct Case { const char* name; juce::String file; const damaged::Bytes& audio; juce::int64 tail; bool garbage; };
    const Case cases[] = {
        { "Ogg, 16 MB of zeros", "tail-zeros.ogg", ogg, 16 << 20, false },
        { "Ogg, 16 MB of garbage", "tail-garbage.ogg", ogg, 16 << 20, true },
        { "Ogg, 1 MB of zeros", "tail-1m.ogg", ogg, 1 << 20, false },
        { "MP3, 16 MB of zeros", "tail-zeros.mp3", mp3, 16 << 20, false },
        { "MP3, 16 MB of garbage", "tail-garbage.mp3", mp3, 16 << 20, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = withTail (c.file, c.audio, c.tail, c.garbage);
        const faults::Scoped counted (faults::plan ("tail-", faults::Kind::none, 0));
        const auto load = loadWithin (file, 44100.0, 60000.0 * slowdown);
        ASSERT_TRUE (load.ended) << "still loading a minute later";
        const auto read = counted.plan->bytesRead.load();
        EXPECT_LE (read, 2 * file.getSize()) << "bytes read of a file of " << file.getSize();

        const auto& r = load.result;
        ASSERT_NE (r.sample, nullptr) << r.error;
        EXPECT_NEAR (r.sample->buffer.getNumSamples(), 44100 * 3, 2) << "frames";
        EXPECT_TRUE (r.cutShort) << "a file that is mostly no audio loads without a word";
        EXPECT_NEAR (r.loadedSeconds, 3.0, 0.01);
        EXPECT_EQ (cutShortText (r.loadedSeconds, r.claimedSeconds), "Audio file is cut short (3.00 s).");
    }
}

// Tags and a little padding after the audio are a whole file's own, and say nothing.
TEST (SampleStrayTail, AWholeFileWithItsTagsAndPaddingSaysNothing)
{
    using damaged::operator+;
    const auto mp3 = mpegaudio::encodedFile ({ mpegaudio::Version::mpeg2, 24000, 48, 2, 125 });
    struct Case { const char* name; juce::String file; damaged::Bytes bytes; };
    const Case cases[] = {
        { "Ogg", "whole.ogg", threeSecondOgg() },
        { "MP3 with an ID3v1 tag", "whole-v1.mp3", mp3 + mpegaudio::id3v1Tag() },
        { "MP3 with an APE tag and an ID3v1 tag", "whole-ape.mp3", mp3 + damaged::text ("APETAGEX") + damaged::zeros (24) + mpegaudio::id3v1Tag() },
        { "MP3 with 4 kB of zeros", "whole-padded.mp3", mp3 + damaged::zeros (4096) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto r = decodeFor (written (c.file, c.bytes), 44100.0);
        ASSERT_NE (r.sample, nullptr) << r.error;
        EXPECT_FALSE (r.cutShort) << cutShortText (r.loadedSeconds, r.claimedSeconds);
        EXPECT_NEAR (r.sample->buffer.getNumSamples(), 44100 * 3, 2) << "frames";
    }
}
