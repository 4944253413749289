// Files that change or fail under the reader, loads that are stopped, closed or replaced:
// every load ends soon after its data runs out or its stop flag is raised, keeps what it had
// read and says that it came up short, and no loader thread outlives its work.
#include "common/DamagedSampleFiles.h"
#include "common/Mp3Frames.h"
#include "loading/FaultyStreams.h"
#include "loading/LoadingTestKit.h"

#include <algorithm>
#include <filesystem>
#include <vector>

using namespace loadtest;

namespace
{
// About 30 s of a noisy stereo tone (it compresses little, so decoding takes a while), as a
// FLAC whose header gives its length.
const damaged::Bytes& longFlac()
{
    static const auto bytes = damaged::flacRepeated (damaged::flacTone (88200, true), 88200, 15);
    return bytes;
}

// A streamed FLAC (its header's length 0, as a piped encoder writes it) of about 200 s: JUCE's
// reader decodes all of it once just to learn its length.
const damaged::Bytes& streamedFlac()
{
    static const auto bytes = damaged::withFlacTotalSamples (damaged::flacRepeated (damaged::flacTone (88200, true), 88200, 100), 0);
    return bytes;
}

const damaged::Bytes& longMp3()
{
    static const auto bytes = mpegaudio::layer3Tone ({ mpegaudio::Version::mpeg2, 22050, 64, 2, 1500 });
    return bytes;
}

juce::MemoryBlock encoded (juce::AudioFormat& format, const juce::AudioBuffer<float>& audio, double rate, int bits, int quality)
{
    juce::MemoryBlock block;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (new juce::MemoryOutputStream (block, false), rate, (unsigned int) audio.getNumChannels(), bits, {}, quality));
    if (writer != nullptr)
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    writer.reset();
    return block;
}

const damaged::Bytes& longOgg()
{
    static const auto bytes = []
    {
        juce::OggVorbisAudioFormat ogg;
        return encoded (ogg, tones (2, 44100 * 20, 44100.0), 44100.0, 16, 4);
    }();
    return bytes;
}

const damaged::Bytes& longWav()
{
    static const auto bytes = []
    {
        juce::WavAudioFormat wav;
        return encoded (wav, tones (2, 44100 * 30, 44100.0), 44100.0, 16, 0);
    }();
    return bytes;
}

struct Format
{
    const char* name;
    const char* extension;
    const damaged::Bytes& (*bytes)();
    juce::int64 frames;  // what the whole file holds
    int faultAtRead;     // a read well into the audio, past what the reader's constructor reads
};

const Format formats[] = {
    { "FLAC", "flac", &longFlac, 88200 * 15, 8 },
    { "MP3 (MPEG-2, 22.05 kHz)", "mp3", &longMp3, 1500 * 576, 8 },
    { "Ogg Vorbis", "ogg", &longOgg, 44100 * 20, 40 },
    { "WAV", "wav", &longWav, 44100 * 30, 40 },
};
}

// A stick pulled out or a share that drops (reads fail from some read on), or a file rewritten
// shorter in place: the load ends within a second of it, with what it had read or a failure.
TEST (SampleLoadEnds, AFileThatFailsOrShrinksWhileLoadingEndsTheLoadWithinASecond)
{
    struct Kind { const char* name; faults::Kind kind; };
    const Kind kinds[] = { { "reads fail", faults::Kind::failReads }, { "file shrinks", faults::Kind::shrinkFile } };
    for (const auto& format : formats)
        for (const auto& kind : kinds)
        {
            SCOPED_TRACE (juce::String (format.name) + ", " + kind.name);
            const auto& bytes = format.bytes();
            const auto file = written (juce::String ("faulty.") + format.extension, bytes);
            const faults::Scoped fault (faults::plan ("faulty.", kind.kind, format.faultAtRead, (juce::int64) bytes.getSize() / 3));

            const auto load = loadWithin (file, 0.0, 5000.0 * slowdown);
            ASSERT_TRUE (load.ended) << "still loading 5 s later";
            ASSERT_GT (fault.plan->faultAtMs.load(), 0.0) << "the load ended before the fault";
            EXPECT_LT (load.endedAtMs - fault.plan->faultAtMs.load(), 1000.0 * slowdown) << "ms from the fault to the load's end";

            const auto& r = load.result;
            EXPECT_FALSE (r.stopped);
            if (r.sample == nullptr)
            {
                EXPECT_EQ (r.error, juce::String (sampleLoadText::readFailed));
                continue;
            }
            const auto got = r.sample->buffer.getNumSamples();
            EXPECT_LT (got, format.frames) << "frames loaded: the missing part was filled with something";
            EXPECT_TRUE (r.cutShort) << "a load that came up short must say so";
            float lastPeak = 0.0f;
            for (int ch = 0; ch < r.sample->buffer.getNumChannels(); ++ch)
                lastPeak = std::max (lastPeak, r.sample->buffer.getMagnitude (ch, std::max (0, got - 64), std::min (got, 64)));
            EXPECT_GT (lastPeak, 0.0f) << "the sample ends in silence the file never held (" << got << " frames)";
        }
}

// The stop flag raised in the middle of a load, in a reader's own work too (JUCE's FLAC reader
// decodes a streamed file whole to learn its length): the load ends at once. Alone it ends within
// a millisecond; the bound leaves room for a loaded machine that does not schedule the loader.
TEST (SampleLoadEnds, AStopRaisedWhileReadingEndsTheLoadWellWithinASecond)
{
    struct Case { const char* name; juce::File file; int atRead; double hostRate; };
    const Case cases[] = {
        { "streamed FLAC, in the reader's length scan", written ("stopped-streamed.flac", streamedFlac()), 5, 0.0 },
        { "FLAC", written ("stopped.flac", longFlac()), 20, 0.0 },
        { "MP3", written ("stopped.mp3", longMp3()), 10, 0.0 },
        { "Ogg Vorbis", written ("stopped.ogg", longOgg()), 10, 0.0 },
        { "WAV, resampled", written ("stopped.wav", longWav()), 200, 48000.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto stop = std::make_shared<std::atomic<bool>> (false);
        const faults::Scoped fault (faults::plan ("stopped", faults::Kind::raiseStop, c.atRead, 0, stop));
        const auto load = loadWithin (c.file, c.hostRate, 10000.0 * slowdown, stop);
        ASSERT_TRUE (load.ended);
        ASSERT_GT (fault.plan->faultAtMs.load(), 0.0) << "the load ended before the stop";
        EXPECT_TRUE (load.result.stopped);
        EXPECT_EQ (load.result.sample, nullptr);
        EXPECT_LT (load.endedAtMs - fault.plan->faultAtMs.load(), 250.0 * slowdown) << "ms from the stop to the load's end";
    }
}

// After a load that failed under the reader the instance loads again, and once it is closed no
// loader thread is left running.
TEST_F (ProcessorTest, AfterALoadFailsUnderTheReaderTheNextLoadWorksAndNoLoaderOutlivesTheInstance)
{
    const auto faulty = written ("failing-share.flac", longFlac());
    const faults::Scoped fault (faults::plan ("failing-share", faults::Kind::failReads, 8));

    processor->loadSampleAsync (faulty, true, {});
    const auto good = writeWav ("next-after-the-share.wav", 2, 4410, 44100.0);
    const auto start = nowMs();
    EXPECT_EQ (load (good), "");
    EXPECT_LT (nowMs() - start, 2000.0 * slowdown) << "ms until the next load was installed";
    EXPECT_EQ (processor->getCurrentSamplePath(), good.getFullPathName());

    const int loadersBefore = threadsNamed ("Sample loader");  // this instance's among them
    processor.reset();
    const bool ended = pumpUntil ([&] { return threadsNamed ("Sample loader") < loadersBefore; }, 1000);
    EXPECT_TRUE (ended) << threadsNamed ("Sample loader") << " loader threads run, " << loadersBefore << " did before";
}

namespace
{
juce::MemoryBlock stateNaming (const juce::File& file)
{
    juce::XmlElement xml ("STATE");
    xml.setAttribute ("samplePath", file.getFullPathName());
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (xml, state);
    return state;
}

std::unique_ptr<KorvaneAudioProcessor> restoredInstance (const juce::MemoryBlock& state)
{
    auto p = std::make_unique<KorvaneAudioProcessor>();
    p->prepareToPlay (48000.0, 512);
    p->setStateInformation (state.getData(), (int) state.getSize());
    return p;
}

// 200 MB that start as a streamed FLAC (its stream header the last of its metadata, its length
// 0) and go on as nothing a decoder can sync to (a hole of zeros): JUCE's reader looks through
// all of it for audio to count.
juce::File garbageFlac()
{
    auto head = damaged::withFlacTotalSamples (damaged::cut (damaged::flacTone (300), 42), 0);
    static_cast<std::uint8_t*> (head.getData())[4] |= 0x80;
    const auto file = written ("garbage-200m.flac", head);
    std::filesystem::resize_file (file.getFullPathName().toStdString(), (std::uintmax_t) 200 << 20);
    return file;
}
}

// A host closing a project of many instances, each loading a long streamed FLAC or a large
// garbage one: all of them close within a second in all, and no loader is left behind.
TEST (SampleLoaderClose, ClosingEightInstancesDuringLongLoadsReturnsWithinASecondInAll)
{
    host::initialiseJuce();
    struct Case { const char* name; juce::File file; };
    const Case cases[] = { { "streamed FLAC", written ("closing-streamed.flac", streamedFlac()) },
                           { "200 MB garbage FLAC", garbageFlac() } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const int loadersBefore = threadsNamed ("Sample loader");
        const auto state = stateNaming (c.file);
        std::vector<std::unique_ptr<KorvaneAudioProcessor>> instances;
        for (int i = 0; i < 8; ++i)
            instances.push_back (restoredInstance (state));
        juce::Thread::sleep (100);  // every load is under way

        juce::String each;
        const auto start = nowMs();
        for (auto& instance : instances)
        {
            const auto t = nowMs();
            instance.reset();
            each << juce::String (nowMs() - t, 1) << " ";
        }
        const auto elapsed = nowMs() - start;
        EXPECT_LT (elapsed, 1000.0 * slowdown) << "ms to close eight instances (each: " << each << ")";

        const bool ended = messagepump::pumpUntil ([&] { return threadsNamed ("Sample loader") <= loadersBefore; }, 1000);
        EXPECT_TRUE (ended) << threadsNamed ("Sample loader") - loadersBefore << " loader threads still run a second later";
    }
}

// Fifty instances closed one after the other while they load cost no more than fifty idle ones
// (each used to wait a quarter of a second for its load), and leave no loader behind. Idle and
// loading closes take turns, so both meet the same machine.
TEST (SampleLoaderClose, FiftyClosesInARowDuringLoadsCostNoMoreThanIdleCloses)
{
    host::initialiseJuce();
    const int loadersBefore = threadsNamed ("Sample loader");
    const auto state = stateNaming (written ("closing-in-a-row.flac", streamedFlac()));
    const auto timedClose = [] (std::unique_ptr<KorvaneAudioProcessor> instance)
    {
        const auto t = nowMs();
        instance.reset();
        return nowMs() - t;
    };
    std::vector<double> loading, idle;
    for (int i = 0; i < 50; ++i)
    {
        auto idleInstance = std::make_unique<KorvaneAudioProcessor>();
        idleInstance->prepareToPlay (48000.0, 512);
        auto loadingInstance = restoredInstance (state);
        juce::Thread::sleep (20);
        idle.push_back (timedClose (std::move (idleInstance)));
        loading.push_back (timedClose (std::move (loadingInstance)));
    }
    // Judged by the typical close, not by the sum: on a shared machine a few closes stall for
    // whatever else runs there (the sum has gone 500 ms over on a loaded machine), while the fault
    // this guards against, a close that waits out its load, slows every close made during a load
    // by a quarter of a second. The margin leaves the loader a few time slices to see its stop on
    // two busy cores.
    const auto median = [] (std::vector<double> ms)
    {
        std::nth_element (ms.begin(), ms.begin() + (std::ptrdiff_t) ms.size() / 2, ms.end());
        return ms[ms.size() / 2];
    };
    EXPECT_LT (median (loading), median (idle) + 25.0 * slowdown)
        << "ms for the typical close during a load (the longest " << *std::max_element (loading.begin(), loading.end())
        << " ms), against " << median (idle) << " ms for an idle one";
    const bool ended = messagepump::pumpUntil ([&] { return threadsNamed ("Sample loader") <= loadersBefore; }, 1000);
    EXPECT_TRUE (ended) << threadsNamed ("Sample loader") - loadersBefore << " loader threads still run a second later";
}

// Restores (or drops) that a later one replaces before they have finished stop, and the last
// one plays soon.
TEST_F (ProcessorTest, LoadsReplacedBeforeTheyEndStopAndTheLastOnePlaysSoon)
{
    processor->prepareToPlay (192000.0, 512);
    const auto slow = writeWav ("replaced-slow.wav", 1, 8000 * 60, 8000.0);  // resampled 24 times over
    for (int i = 0; i < 4; ++i)
        processor->loadSampleAsync (slow, false, {});
    juce::Thread::sleep (50);

    const auto last = writeWav ("replacing.wav", 2, 1920, 192000.0);
    const auto start = nowMs();
    EXPECT_EQ (load (last), "");
    EXPECT_LT (nowMs() - start, 1000.0 * slowdown) << "ms until the last load was installed";
    process();
    ASSERT_NE (processor->deck.sample, nullptr);
    EXPECT_EQ (processor->deck.sample->buffer.getNumSamples(), 1920);
    pumpUntil ([] { return false; }, 200);
    EXPECT_EQ (processor->getCurrentSamplePath(), last.getFullPathName()) << "a replaced load was installed after the last";
}

// What a load may cost in memory is bound by the size of the file: a few kilobytes whose header
// claims a rate of 1 Hz must not become hundreds of megabytes of resampled sample. Where the
// header already tells it (its length at its rate), the load is refused before it decodes or
// allocates anything for the sample.
namespace
{
// Stereo digital silence as Ogg Vorbis: a few bytes a packet.
damaged::Bytes oggSilence (double seconds)
{
    juce::AudioBuffer<float> silence (2, (int) (44100 * seconds));
    silence.clear();
    juce::OggVorbisAudioFormat ogg;
    return encoded (ogg, silence, 44100.0, 16, 0);
}
}

TEST (SampleMemory, ALoadCostsAtMost16MiBPlus4KiBPerByteOfFile)
{
    const auto silence = damaged::flacSilence (4000000);  // 90.7 s of silence in 15 kB
    // A refusal comes before anything large is allocated, unless only the decoded audio shows it.
    struct Case { const char* name; juce::File file; double hostRate; bool loads; bool refusedOnlyOnceDecoded = false; };
    const Case cases[] = {
        { "8 kB stereo WAV at 1 Hz", writeWavHeader ("rate-1hz.wav", 2, 1, 8100, 8100), 48000.0, false },
        { "8 kB mono WAV at 3 Hz", writeWavHeader ("rate-3hz.wav", 1, 3, 8100, 8100), 192000.0, false },
        { "8 kB mono WAV at 100 Hz", writeWavHeader ("rate-100hz.wav", 1, 100, 8100, 8100), 192000.0, true },
        { "15 kB FLAC of 4,000,000 frames at 1 Hz", written ("silence-1hz.flac", damaged::withFlacRate (silence, 1)), 48000.0, false },
        { "15 kB FLAC of 4,000,000 frames at 10 Hz", written ("silence-10hz.flac", damaged::withFlacRate (silence, 10)), 192000.0, false },
        { "64 kB stereo WAV at 8 kHz", writeWav ("rate-8k.wav", 2, 16000, 8000.0), 192000.0, true },
        // Real audio, if hardly any: 90 s of digital silence, which FLAC codes in a few bytes a
        // block, costs 64 MiB at 48 kHz and loads within the 73 MiB its 15 kB allow.
        { "15 kB FLAC of 90 s of silence", written ("silence.flac", silence), 48000.0, true },
        // At 96 kHz the same would cost 97 MiB: too long for its size, refused before decoding.
        { "15 kB FLAC of 90 s of silence, at 96 kHz", written ("silence-96k.flac", silence), 96000.0, false },
        // A header claiming more than the size pays for is not believed: the buffer grows as the
        // audio comes, and every buffer it grows into counts. Here they add up to more than the
        // budget long before the audio ends.
        { "15 kB FLAC of 90 s of silence claiming 100,000,000 frames, at 48 kHz",
          written ("silence-claims.flac", damaged::withFlacTotalSamples (silence, 100000000)), 48000.0, false, true },
        // A chained file of silence played at 192 kHz: each link fits the budget with what it
        // will still cost (its place in the joined sample, resampled), both together do not.
        { "Ogg of two 15 s links of silence, at 192 kHz", written ("silence-links.ogg", oggSilence (15.0) + oggSilence (15.0)), 192000.0, false, true },
        { "Ogg of two 5 s links of silence, at 192 kHz", written ("silence-short-links.ogg", oggSilence (5.0) + oggSilence (5.0)), 192000.0, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto load = loadWithin (c.file, c.hostRate, 20000.0 * slowdown);
        ASSERT_TRUE (load.ended);
        const auto bound = ((std::int64_t) 16 << 20) + 4096 * c.file.getSize();
        EXPECT_LE (load.bytes, bound) << "bytes allocated for a file of " << c.file.getSize() << " bytes: "
                                      << load.result.error << (load.result.sample != nullptr ? "loaded" : "");
        EXPECT_EQ (load.result.sample != nullptr, c.loads) << load.result.error;
        if (load.result.sample == nullptr)
        {
            EXPECT_TRUE (load.result.error == sampleLoadText::invalidFormat || load.result.error == sampleLoadText::tooLong)
                << load.result.error;
            if (! c.refusedOnlyOnceDecoded)
            {
                EXPECT_LT (load.bytes, 1 << 20) << "bytes allocated before the refusal";
            }
        }
    }
    // A sound file at a low rate still loads.
    const auto sound = loadWithin (cases[5].file, cases[5].hostRate, 20000.0 * slowdown);
    ASSERT_NE (sound.result.sample, nullptr) << sound.result.error;
    EXPECT_EQ (sound.result.sample->buffer.getNumSamples(), 16000 * 24);
}

namespace
{
// Everything JUCE writes to its log meanwhile (a thread it had to kill says so).
struct CapturedLog : juce::Logger
{
    CapturedLog() : previous (juce::Logger::getCurrentLogger()) { juce::Logger::setCurrentLogger (this); }
    ~CapturedLog() override { juce::Logger::setCurrentLogger (previous); }
    void logMessage (const juce::String& message) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        lines.add (message);
    }
    juce::String text()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return lines.joinIntoString (" | ");
    }

    juce::Logger* previous;
    std::mutex mutex;
    juce::StringArray lines;
};
}

// A close at any stage of loading a 768 kHz WAV at 44.1 kHz (reading it, resampling it 17 times
// down, installing it while the thumbnail is built): the instance is gone within the loader's
// grace, its loader and thumbnail threads have ended with it, and JUCE killed no thread.
TEST (SampleLoaderClose, ClosingAtAnyStageOfA768kHzLoadEndsItsThreadsWithinTheGrace)
{
    host::initialiseJuce();
    juce::WavAudioFormat wav;
    const auto file = writeAudio ("close-768k.wav", wav, tones (2, 768000 * 20, 768000.0), 768000.0, 24);
    ASSERT_TRUE (file.existsAsFile());
    CapturedLog log;
    const int loadersBefore = threadsNamed ("Sample loader"), thumbsBefore = threadsNamed ("thumb cache");

    double longest = 0.0;
    juce::String closes;
    for (const int afterMs : { 0, 10, 40, 100, 200, 350, 500, 700, 1000, 1500 })
    {
        auto instance = std::make_unique<KorvaneAudioProcessor>();
        instance->prepareToPlay (44100.0, 512);
        instance->loadSampleAsync (file, true, {});
        messagepump::pumpUntil ([] { return false; }, afterMs);

        const auto start = nowMs();
        instance.reset();
        const auto ms = nowMs() - start;
        longest = std::max (longest, ms);
        closes << afterMs << " ms: " << juce::String (ms, 1) << " ms; ";
        EXPECT_EQ (threadsNamed ("Sample loader"), loadersBefore) << "a loader was left running, closed " << afterMs << " ms into the load";
        EXPECT_EQ (threadsNamed ("thumb cache"), thumbsBefore) << "a thumbnail thread was left running, closed " << afterMs << " ms in";
    }
    EXPECT_LT (longest, (SampleLoadWorker::closeGraceMs + 100.0) * slowdown) << "ms to close, by how far into the load: " << closes;
    EXPECT_FALSE (log.text().contains ("kill")) << log.text();
}
