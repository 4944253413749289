// Damaged WAV, AIFF and FLAC files: chunks whose sizes pass the end of the file, counts their
// chunk cannot hold, long runs of empty chunks, audio cut short. Each load ends, loaded or
// refused, within a bound; and a host closing the plug-in while one runs gets its thread back at
// once.
#include "common/DamagedSampleFiles.h"
#include "loading/LoadingTestKit.h"

#include "common/AllocationCounter.h"

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

using namespace loadtest;
using namespace damaged;

namespace
{
constexpr int fileFrames = 48000;  // 192 kB of 16-bit stereo
constexpr int flacFrames = 20000;

// `head`, then a hole of zeros up to `size` bytes (no disk is used for it), then `tail`.
juce::File sparse (const juce::String& name, const Bytes& head, juce::int64 size, const Bytes& tail = {})
{
    auto file = written (name, head);
    std::filesystem::resize_file (file.getFullPathName().toStdString(), (std::uintmax_t) size);
    if (tail.getSize() > 0)
        file.appendData (tail.getData(), tail.getSize());
    return file;
}

Bytes wavHeaderClaiming (juce::uint32 dataBytes)
{
    return text ("RIFF") + [&] { Bytes b; put32 (b, 36 + dataBytes, false); return b; }() + text ("WAVE")
         + wavFmtChunk (2, 44100, 16) + text ("data") + [&] { Bytes b; put32 (b, dataBytes, false); return b; }();
}

struct Expected
{
    const char* refusal = nullptr;  // the text, or null when the file loads
    int minFrames = 0, maxFrames = 0;
};

Expected loads (int n) { return { nullptr, n, n }; }
Expected loadsBetween (int lo, int hi) { return { nullptr, lo, hi }; }
Expected refused (const char* text) { return { text, 0, 0 }; }

struct DamagedFile
{
    const char* name;
    juce::File file;
    Expected expected;
};

std::vector<DamagedFile> damagedFiles()
{
    const auto labl = wavChunk ("labl", text ("\1\0\0\0"), 64);  // claims 64 bytes, holds 4
    const auto listAdtl = wavChunk ("LIST", text ("adtl") + labl, 0x10000);
    const auto le32 = [] (juce::uint32 v) { Bytes b; put32 (b, v, false); return b; };
    const auto cueOne = le32 (1000000) + zeros (24);          // a count, then one point
    const auto smplHead = zeros (28) + le32 (1000000) + zeros (4);  // the loop count at byte 28
    // Empty chunks of a kind JUCE's reader parses (it stops at an empty chunk it does not know).
    const auto emptySmpl = wavChunk ("smpl", {});
    const auto half = fileFrames / 2;

    const auto wavData = pcm16 (2, fileFrames, false);
    const auto aiffData = pcm16 (2, fileFrames, true);
    Bytes markHead;
    put16 (markHead, 0xffff, true);
    Bytes comtHead;
    put16 (comtHead, 47104, true);
    comtHead = comtHead + zeros (8);

    const auto flacTone20k = flacTone (flacFrames);
    const auto flacTone300 = flacTone (300);
    const auto flacLong = flacTone (100000);

    return {
        // WAV
        { "WAV: LIST/adtl after the data, cut short", written ("list-adtl-after.wav", wavWith (fileFrames, {}, { listAdtl })), loads (fileFrames) },
        { "WAV: LIST/adtl before the data, running past the end", written ("list-adtl-before.wav", wavWith (fileFrames, { wavChunk ("LIST", text ("adtl") + labl, 0x7fffff00) }, {})),
          refused (sampleLoadText::unreadable) },
        { "WAV: cue claiming 1,000,000 points past the end, after the data", written ("cue-after.wav", wavWith (fileFrames, {}, { wavChunk ("cue ", cueOne, 4 + 24000000) })), loads (fileFrames) },
        { "WAV: cue claiming 1,000,000 points in 28 bytes", written ("cue-small.wav", wavWith (fileFrames, { wavChunk ("cue ", cueOne) }, {})), loads (fileFrames) },
        { "WAV: cue claiming 1,000,000 points past the end, before the data", written ("cue-before.wav", wavWith (fileFrames, { wavChunk ("cue ", cueOne, 4 + 24000000) }, {})),
          refused (sampleLoadText::unreadable) },
        { "WAV: smpl claiming 1,000,000 loops past the end", written ("smpl-after.wav", wavWith (fileFrames, {}, { wavChunk ("smpl", smplHead, 36 + 24000000) })), loads (fileFrames) },
        { "WAV: 1,000,000 empty chunks after the data", written ("empty-after.wav", wavWith (fileFrames, {}, { repeated (emptySmpl, 1000000) })), loads (fileFrames) },
        { "WAV: 1,000,000 empty chunks before the data", written ("empty-before.wav", wavWith (fileFrames, { repeated (emptySmpl, 1000000) }, {})), refused (sampleLoadText::unreadable) },
        { "WAV: data cut short", written ("data-cut.wav", cut (wavWith (fileFrames, {}, {}), 44 + (size_t) half * 4 + 1)), loads (half) },
        { "WAV: data size 0xffffffff", written ("data-unsized.wav", wavHeaderClaiming (0xffffffffu) + wavData), loads (fileFrames) },
        { "WAV: data chunk holding nothing", written ("data-empty.wav", wavHeaderClaiming ((juce::uint32) wavData.getSize())), refused (sampleLoadText::invalidFormat) },
        { "WAV: format chunk running past the end", written ("fmt-past-end.wav", riffWave ({ wavChunk ("fmt ", zeros (16), 0x7fffffff) })), refused (sampleLoadText::unreadable) },
        { "WAV: bext claiming 2 GB before the data", written ("bext-before.wav", wavWith (fileFrames, { wavChunk ("bext", zeros (16), 0x7fffffff) }, {})), refused (sampleLoadText::unreadable) },
        { "WAV: 2 GB of empty chunks and no data", sparse ("empty-2g.wav", riffWave ({ wavFmtChunk (2, 44100, 16) }), (juce::int64) 2 << 30), refused (sampleLoadText::unreadable) },
        // AIFF
        { "AIFF: MARK claiming 65535 markers in 2 bytes, after the sound", written ("mark-after.aiff", aiffWith (fileFrames, {}, { aiffChunk ("MARK", markHead) })), loads (fileFrames) },
        { "AIFF: MARK claiming 65535 markers in 2 bytes, before the sound", written ("mark-before.aiff", aiffWith (fileFrames, { aiffChunk ("MARK", markHead) }, {})), loads (fileFrames) },
        { "AIFF: COMT claiming gigabytes after the sound", written ("comt-after.aiff", aiffWith (fileFrames, {}, { aiffChunk ("COMT", comtHead, 0xa1000004u) })), loads (fileFrames) },
        { "AIFF: chunk running past the end before the sound", written ("anno-before.aiff", aiffWith (fileFrames, { aiffChunk ("ANNO", text ("ab"), 0x7fffffff) }, {})),
          refused (sampleLoadText::unreadable) },
        { "AIFF: 64 MB of empty chunks", sparse ("empty-64m.aiff", formAiff ({ aiffCommChunk (2, fileFrames, 16, 44100) }), (juce::int64) 64 << 20), refused (sampleLoadText::unreadable) },
        { "AIFF: 2 GB of empty chunks, then the sound", sparse ("empty-2g.aiff", formAiff ({ aiffCommChunk (2, fileFrames, 16, 44100) }), (juce::int64) 2 << 30, aiffSsndChunk (aiffData)),
          refused (sampleLoadText::unreadable) },
        { "AIFF: sound cut short", written ("ssnd-cut.aiff", cut (aiffWith (fileFrames, {}, {}), 12 + 26 + 16 + (size_t) half * 4 + 3)), loads (half) },
        { "AIFF: sound holding nothing", written ("ssnd-empty.aiff", cut (aiffWith (fileFrames, {}, {}), 12 + 26 + 16)), refused (sampleLoadText::invalidFormat) },
        // FLAC
        { "FLAC: header claiming 100,000,000 frames", written ("claims-1e8.flac", withFlacTotalSamples (flacTone20k, 100000000)), loads (flacFrames) },
        { "FLAC: 300 frames claiming 100,000,000", written ("300-claims-1e8.flac", withFlacTotalSamples (flacTone300, 100000000)), loads (300) },
        { "FLAC: header claiming more than the longest sample", written ("claims-2e36.flac", withFlacTotalSamples (flacTone20k, 0xfffffffffull)), refused (sampleLoadText::invalidFormat) },
        { "FLAC: cut in half", written ("cut.flac", cut (flacLong, flacLong.getSize() / 2)), loadsBetween (30000, 55000) },
        { "FLAC: header claiming fewer frames than it holds", written ("claims-fewer.flac", withFlacTotalSamples (flacTone20k, 5000)), loads (5000) },
        // A FLAC holding no audio frame holds no audio, whatever its header says: refused, not
        // loaded as silence. Cut after its stream header (42 bytes: the blocks after it missing),
        // inside its comment block, or after all its header blocks.
        { "FLAC: its stream header alone", written ("header-alone.flac", cut (flacTone20k, 42)), refused (sampleLoadText::invalidFormat) },
        { "FLAC: cut inside its comment block", written ("header-cut-comment.flac", cut (flacTone20k, 60)), refused (sampleLoadText::invalidFormat) },
        { "FLAC: its header blocks alone", written ("header-blocks.flac", cut (flacTone20k, flacFramesStart (flacTone20k))), refused (sampleLoadText::invalidFormat) },
        { "FLAC: its header blocks and the start of a frame", written ("header-part-frame.flac", cut (flacTone20k, flacFramesStart (flacTone20k) + 18)),
          refused (sampleLoadText::invalidFormat) },
    };
}

}

TEST (SampleDamagedFiles, EachLoadEndsWithinTwoSecondsAnd64MBLoadingWhatTheFileHolds)
{
    const double limitMs = 2000.0 * slowdown;
    const std::int64_t limitBytes = 64 << 20;
    for (const auto& c : damagedFiles())
    {
        SCOPED_TRACE (c.name);
        const auto load = loadWithin (c.file, 44100.0, limitMs);
        if (! load.ended)
        {
            ADD_FAILURE() << c.name << ": still loading after " << limitMs << " ms";
            continue;
        }
        EXPECT_LT (load.ms, limitMs) << "ms";
        EXPECT_LT (load.bytes, limitBytes) << "bytes allocated";
        const auto& r = load.result;
        EXPECT_FALSE (r.stopped);
        if (c.expected.refusal != nullptr)
        {
            EXPECT_EQ (r.error, juce::String (c.expected.refusal));
            EXPECT_EQ (r.sample, nullptr);
            continue;
        }
        if (r.sample == nullptr)
        {
            ADD_FAILURE() << "refused: " << r.error;
            continue;
        }
        const int got = r.sample->buffer.getNumSamples();
        EXPECT_GE (got, c.expected.minFrames) << "frames loaded";
        EXPECT_LE (got, c.expected.maxFrames) << "frames loaded";
        EXPECT_EQ (r.sample->buffer.getNumChannels(), 2);
        // What loads is the file's audio: its last frame is the tone's, not padding.
        if (c.expected.minFrames == c.expected.maxFrames)
        {
            EXPECT_NE (r.sample->buffer.getSample (0, got - 1), 0.0f) << "the last frame is silent";
        }
    }
}

// A project names the damaged file, and the host closes the plug-in (or the project) while it
// loads: release and destruction give the host its thread back at once, and nothing left
// running crashes it later.
TEST (SampleDamagedFiles, ClosingThePluginDuringEachLoadReturnsWithinOneSecond)
{
    host::initialiseJuce();
    const double limitMs = 1000.0 * slowdown;
    for (const auto& c : damagedFiles())
    {
        SCOPED_TRACE (c.name);
        auto processor = std::make_unique<KorvaneAudioProcessor>();
        processor->prepareToPlay (48000.0, 512);  // the load resamples as well
        juce::XmlElement xml ("STATE");
        xml.setAttribute ("samplePath", c.file.getFullPathName());
        juce::MemoryBlock state;
        juce::AudioProcessor::copyXmlToBinary (xml, state);
        processor->setStateInformation (state.getData(), (int) state.getSize());
        juce::Thread::sleep (20);  // the load is under way

        const auto start = juce::Time::getMillisecondCounterHiRes();
        processor->releaseResources();
        processor.reset();
        const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;
        EXPECT_LT (elapsed, limitMs) << "ms to close the plug-in";
    }
    pumpUntil ([] { return false; }, 300);
}

// The chunk walk itself looks at the stop flag: a closing plug-in ends it with no text.
TEST (SampleDamagedFiles, AStopSeenDuringTheChunkWalkEndsTheLoadWithoutAText)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const std::atomic<bool> stop { true };
    struct Case { const char* name; juce::File file; };
    const Case cases[] = {
        { "AIFF: 2 GB of empty chunks", sparse ("stop-2g.aiff", formAiff ({ aiffCommChunk (2, fileFrames, 16, 44100) }), (juce::int64) 2 << 30) },
        { "WAV: 2 GB of empty chunks", sparse ("stop-2g.wav", riffWave ({ wavFmtChunk (2, 44100, 16) }), (juce::int64) 2 << 30) },
    };
    for (const auto& c : cases)
    {
        const auto r = decodeSampleFile (formats, c.file, 44100.0, stop);
        EXPECT_TRUE (r.stopped) << c.name;
        EXPECT_TRUE (r.error.isEmpty()) << c.name << ": " << r.error;
        EXPECT_EQ (r.sample, nullptr) << c.name;
    }
}
