#include "recorder/RecorderFixture.h"
#include "common/ScratchFolder.h"
#include "engine/TakeExport.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <optional>
#include <thread>
#include <vector>

namespace text = takeExport::text;

namespace
{
struct WavFile
{
    bool ok = false;
    double rate = 0;
    int bits = 0, channels = 0;
    bool floatingPoint = false;
    juce::AudioBuffer<float> audio;
};

WavFile readWav (const juce::File& file)
{
    WavFile w;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (file), true));
    if (reader == nullptr)
        return w;
    w.ok = true;
    w.rate = reader->sampleRate;
    w.bits = (int) reader->bitsPerSample;
    w.channels = (int) reader->numChannels;
    w.floatingPoint = reader->usesFloatingPointData;
    w.audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&w.audio, 0, (int) reader->lengthInSamples, 0, true, true);
    return w;
}

void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate, int bits)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), rate, (unsigned int) audio.getNumChannels(), bits, {}, 0));
    ASSERT_NE (writer, nullptr);
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

// The 2 ms edge gain of frame i of a take of `frames` frames (96 frames at 48 kHz).
double edgeGain (int i, int frames, int fadeFrames = 96)
{
    const int n = std::min (fadeFrames, frames / 2);
    if (n <= 0)
        return 1.0;
    return std::min ({ (i + 1) / (double) n, (frames - i) / (double) n, 1.0 });
}

juce::AudioBuffer<float> constant (int frames, float value)
{
    juce::AudioBuffer<float> b (2, frames);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (b.getWritePointer (ch), value, frames);
    return b;
}

juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, true))
        names.add (f.getRelativePathFrom (folder));
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, true))
        if (f.isHidden())
            names.add ("(hidden) " + f.getRelativePathFrom (folder));
    names.sort (false);
    return names;
}
}

//==============================================================================
// The processing of a copied take, without a processor.

TEST (TakeExportProcessing, TrimCutsQuietFramesAtBothEndsOnly)
{
    struct Case { const char* name; int lead, body, tail; float quiet; int expectedFrames; };
    const Case cases[] = {
        { "1000 leading and 500 trailing quiet frames", 1000, 6000, 500, 0.0009f, 6000 },
        { "no quiet edges", 0, 6000, 0, 0.0009f, 6000 },
        { "silent throughout is kept whole", 1000, 0, 500, 0.0009f, 1500 },
        { "exactly at the threshold counts as sound", 1000, 0, 500, 0.001f, 1500 },
    };
    for (const auto& c : cases)
    {
        auto take = constant (c.lead + c.body + c.tail, c.quiet);
        for (int i = c.lead; i < c.lead + c.body; ++i)
            take.setSample (0, i, i == c.lead ? 0.2f : -0.3f);  // channel 0 alone carries the sound
        takeExport::trimSilence (take);
        EXPECT_EQ (take.getNumSamples(), c.expectedFrames) << c.name;
        if (c.body > 0)
        {
            EXPECT_EQ (take.getSample (0, 0), 0.2f) << c.name << ": first kept frame";
            EXPECT_EQ (take.getSample (1, 0), c.quiet) << c.name << ": the other channel keeps its frames";
        }
    }
}

TEST (TakeExportProcessing, NormaliseBringsThePeakTo099EvenUpwards)
{
    struct Case { float peak; float gain; };
    for (const auto c : { Case { 0.5f, 1.98f }, Case { 0.1f, 9.9f }, Case { 2.0f, 0.495f } })
    {
        auto take = signals::tone (4800, 0.05f);
        take.setSample (1, 1234, -c.peak);
        const float gain = takeExport::normalise (take);
        EXPECT_NEAR (gain, c.gain, 1e-5f) << "peak " << c.peak;
        EXPECT_NEAR (take.getMagnitude (0, take.getNumSamples()), 0.99f, 1e-6f) << "peak " << c.peak;
        EXPECT_NEAR (take.getSample (1, 1234), -0.99f, 1e-6f) << "peak " << c.peak;
    }

    auto silent = constant (100, 0.0f);
    EXPECT_EQ (takeExport::normalise (silent), 1.0f);
    EXPECT_EQ (silent.getMagnitude (0, 100), 0.0f);
}

TEST (TakeExportProcessing, EdgeFadesLast2msAndAtMostHalfTheTake)
{
    struct Case { int frames; double rate; int fadeFrames; };
    const Case cases[] = { { 4800, 48000.0, 96 }, { 4800, 44100.0, 88 }, { 100, 48000.0, 50 }, { 3, 48000.0, 1 }, { 1, 48000.0, 0 } };
    for (const auto& c : cases)
    {
        auto take = constant (c.frames, 1.0f);
        takeExport::applyEdgeFades (take, c.rate);
        for (int i = 0; i < c.frames; ++i)
            for (int ch = 0; ch < 2; ++ch)
                ASSERT_FLOAT_EQ (take.getSample (ch, i), (float) edgeGain (i, c.frames, c.fadeFrames))
                    << c.frames << " frames at " << c.rate << " Hz, frame " << i;
    }
}

TEST (TakeExportWriting, AFailureWhileFlushingAtCloseIsReported)
{
    // 100 frames fit the stream's buffer, so nothing fails until the header is completed and
    // the stream flushed to a device that has no space left.
    juce::FileOutputStream full (juce::File ("/dev/full"), 16384);
    ASSERT_FALSE (full.failedToOpen());
    EXPECT_EQ (takeExport::writeWav (full, signals::tone (100, 0.5f), 48000.0, 16), juce::String (text::writeFailed));
}

TEST (TakeExportWriting, UnsupportedDepthIsRefusedAndLeavesTheOldFileAlone)
{
    ScratchFolder scratch;
    const auto target = scratch.getFile().getChildFile ("old.wav");
    ASSERT_TRUE (target.replaceWithText ("previous content"));
    for (int bits : { 8, 12, 64 })
    {
        EXPECT_EQ (takeExport::writeWavFile (target, signals::tone (100, 0.5f), 48000.0, bits), juce::String (text::noWriter))
            << bits << " bits";
        EXPECT_EQ (target.loadFileAsString(), "previous content") << bits << " bits";
    }
    EXPECT_EQ (namesIn (scratch.getFile()), juce::StringArray ("old.wav"));
}

TEST (TakeExportWriting, FailuresToOpenOrToReplaceLeaveNothingBehind)
{
    ScratchFolder scratch;
    const auto take = signals::tone (100, 0.5f);

    // A folder that takes no new files, even for root.
    EXPECT_EQ (takeExport::writeWavFile (juce::File ("/proc/korvane_take.wav"), take, 48000.0, 16),
               juce::String (text::openFailed));

    // The destination is a folder with something in it: it cannot be replaced by a file.
    const auto folderInTheWay = scratch.getFile().getChildFile ("take.wav");
    ASSERT_TRUE (folderInTheWay.getChildFile ("inside.txt").create().wasOk());
    EXPECT_EQ (takeExport::writeWavFile (folderInTheWay, take, 48000.0, 16), juce::String (text::replaceFailed));
    EXPECT_TRUE (folderInTheWay.isDirectory());
    EXPECT_EQ (namesIn (scratch.getFile()), juce::StringArray ({ "take.wav", "take.wav/inside.txt" }));
}

// A name longer than the folder can hold (in bytes of UTF-8) cannot be opened for writing: the
// export says so at once, in the words for a file it cannot open, and leaves nothing behind. It
// has no file to replace, so it must not spend time trying and then speak of replacing one.
TEST (TakeExportWriting, ANameLongerThanTheFolderHoldsCannotBeOpened)
{
    ScratchFolder scratch;
    const auto take = signals::tone (480, 0.5f);
    const auto limit = (size_t) ::pathconf (scratch.getFile().getFullPathName().toRawUTF8(), _PC_NAME_MAX);
    ASSERT_GT (limit, 8u);

    const auto threeBytes = juce::String (juce::CharPointer_UTF8 ("\xe9\x8c\xb2"));  // U+9332
    struct Case { const char* what; juce::String name; };
    const Case cases[] = {
        { "one byte over, ASCII", juce::String::repeatedString ("a", (int) limit - 3) + ".wav" },
        { "one byte over, three-byte characters", juce::String::repeatedString ("b", (int) (limit - 3) % 3)
                                                      + juce::String::repeatedString (threeBytes, (int) (limit - 3) / 3) + ".wav" },
        { "far over", juce::String::repeatedString (threeBytes, (int) limit) + ".wav" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_GT (c.name.getNumBytesAsUTF8(), limit);
        const auto file = scratch.getFile().getChildFile (c.name);
        EXPECT_EQ (takeExport::writeWavFile (file, take, 48000.0, 24), juce::String (text::openFailed));
        EXPECT_EQ (namesIn (scratch.getFile()), juce::StringArray());
    }
    // A name the folder can hold, one byte shorter, exports.
    const auto fits = scratch.getFile().getChildFile (juce::String::repeatedString ("c", (int) limit - 4) + ".wav");
    EXPECT_EQ (takeExport::writeWavFile (fits, take, 48000.0, 24), "");
    EXPECT_TRUE (fits.existsAsFile());
}

namespace
{
// The permission bits of the temporary file each time the writer was about to write a take.
std::vector<mode_t> modesWhileWriting;

void noteModeWhileWriting (const juce::File& temporary)
{
    struct stat info {};
    modesWhileWriting.push_back (::stat (temporary.getFullPathName().toRawUTF8(), &info) == 0 ? info.st_mode & 07777 : 07777);
}

struct ModesWhileWriting
{
    ModesWhileWriting() { modesWhileWriting.clear(); takeExportTesting::beforeWriting = noteModeWhileWriting; }
    ~ModesWhileWriting() { takeExportTesting::beforeWriting = nullptr; }
};

struct ScopedUmask
{
    explicit ScopedUmask (mode_t mask) : old (::umask (mask)) {}
    ~ScopedUmask() { ::umask (old); }
    const mode_t old;
};

juce::String octal (mode_t mode) { return juce::String::formatted ("%04o", (unsigned) mode); }

mode_t modeOf (const juce::File& file)
{
    struct stat info {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? info.st_mode & 07777 : 07777;
}
}

// The take is never readable by others while it is written, whatever file it replaces; only
// when whole does it get the mode it keeps: the replaced file's, or what the user's umask gives
// a new file.
TEST (TakeExportWriting, TheTakeIsWrittenPrivatelyAndThenGetsTheModeOfTheFileItBecomes)
{
    struct Case { const char* what; std::optional<mode_t> replaced; mode_t umask; mode_t final; };
    const Case cases[] = {
        { "replacing a private 0600 file", 0600, 022, 0600 },
        { "replacing a 0644 file", 0644, 022, 0644 },
        { "replacing a 0664 file under umask 077", 0664, 077, 0664 },
        { "a new file under umask 022", std::nullopt, 022, 0644 },
        { "a new file under umask 002", std::nullopt, 002, 0664 },
        { "a new file under umask 027", std::nullopt, 027, 0640 },
    };
    ScratchFolder scratch;
    const ModesWhileWriting watch;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = scratch.getFile().getChildFile (juce::String::toHexString (juce::String (c.what).hashCode()) + ".wav");
        if (c.replaced.has_value())
        {
            ASSERT_TRUE (file.replaceWithText ("the older file"));
            ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), *c.replaced), 0);
        }
        modesWhileWriting.clear();
        {
            const ScopedUmask mask (c.umask);
            EXPECT_EQ (takeExport::writeWavFile (file, signals::tone (4800, 0.5f), 48000.0, 24), "");
        }

        ASSERT_EQ (modesWhileWriting.size(), 1u);
        EXPECT_EQ (modesWhileWriting[0] & 077, 0u) << "readable by others as " << octal (modesWhileWriting[0]) << " while written";
        EXPECT_EQ (modeOf (file), c.final) << "became " << octal (modeOf (file)) << ", not " << octal (c.final);
        EXPECT_EQ (readWav (file).audio.getNumSamples(), 4800);
    }
}

// 0.99 / peak passes the largest float when the peak is a subnormal number: such a take cannot
// be scaled and is left as it is. Every sample stays finite, in the take and in the file.
TEST (TakeExportProcessing, NormaliseLeavesATakeTooQuietToScaleAsItIs)
{
    struct Case { float peak; bool scaled; };
    const Case cases[] = { { 0.0f, false }, { 1.0e-39f, false }, { 1.0e-44f, false }, { 1.0e-30f, true } };
    ScratchFolder scratch;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "peak " << c.peak);
        auto take = constant (1000, 0.0f);
        take.setSample (0, 500, c.peak);
        take.setSample (1, 600, -c.peak * 0.5f);
        const auto before = take;

        const float gain = takeExport::normalise (take);
        int nonFinite = 0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 1000; ++i)
                nonFinite += std::isfinite (take.getSample (ch, i)) ? 0 : 1;
        EXPECT_EQ (nonFinite, 0) << "gain " << gain;
        if (c.scaled)
        {
            EXPECT_NEAR (take.getSample (0, 500), 0.99f, 1e-6f);
            EXPECT_NEAR (take.getSample (1, 600), -0.495f, 1e-6f);
        }
        else
        {
            EXPECT_EQ (gain, 1.0f);
            for (int ch = 0; ch < 2; ++ch)
                EXPECT_EQ (std::memcmp (take.getReadPointer (ch), before.getReadPointer (ch), 1000 * sizeof (float)), 0)
                    << "channel " << ch << " changed";
        }

        auto written = before;
        takeExport::Options options;
        options.normalize = true;
        const auto file = scratch.getFile().getChildFile ("quiet.wav");
        ASSERT_EQ (takeExport::exportTake (written, 48000.0, options, file), "");
        const auto wav = readWav (file);
        ASSERT_EQ (wav.audio.getNumSamples(), 1000);
        int nonFiniteWritten = 0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 1000; ++i)
                nonFiniteWritten += std::isfinite (wav.audio.getSample (ch, i)) ? 0 : 1;
        EXPECT_EQ (nonFiniteWritten, 0);
    }
}

//==============================================================================
// Exports through the processor.

namespace
{
struct ExportFixture : RecorderFixture
{
    ScratchFolder scratch;

    struct Result
    {
        bool accepted = false;
        bool calledAtOnce = false;
        bool called = false;
        bool onMessageThread = false;
        juce::String outcome;
    };

    // Starts an export through `start` and, when accepted, pumps the message loop until its
    // completion arrives.
    std::shared_ptr<Result> run (const std::function<bool (std::function<void (juce::String)>)>& start, bool wait = true)
    {
        auto r = std::make_shared<Result>();
        r->accepted = start ([r] (juce::String outcome)
                             {
                                 r->called = true;
                                 r->outcome = outcome;
                                 r->onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
                             });
        r->calledAtOnce = r->called;
        if (r->accepted && wait)
        {
            EXPECT_TRUE (pumpUntil ([r] { return r->called; })) << "the export never completed";
        }
        return r;
    }

    std::shared_ptr<Result> exportTo (const juce::File& file, int bits, bool trim = false, bool normalize = false, bool wait = true)
    {
        return run ([&] (auto cb) { return p.exportToFile (file, bits, trim, normalize, cb); }, wait);
    }
};
}

TEST_F (ExportFixture, RoundTripsAt16And24BitsAndAsFloatKeepRateLengthAndValues)
{
    constexpr int frames = 4800;
    const auto take = signals::tone (frames, 0.8f);
    recordTake (take);

    // Integer depths: one quantisation step (JUCE truncates) plus the float rounding of the take.
    struct Case { int bits; bool floatingPoint; double tolerance; };
    const Case cases[] = { { 16, false, 1.0 / 32767.0 + 1e-7 }, { 24, false, 1.0 / 8388607.0 + 1e-7 }, { 32, true, 1e-7 } };
    for (const auto& c : cases)
    {
        const auto file = scratch.getFile().getChildFile ("take" + juce::String (c.bits) + ".wav");
        const auto r = exportTo (file, c.bits);
        ASSERT_TRUE (r->accepted);
        EXPECT_EQ (r->outcome, "") << c.bits << " bits";

        const auto wav = readWav (file);
        ASSERT_TRUE (wav.ok) << c.bits << " bits";
        EXPECT_EQ (wav.rate, 48000.0);
        EXPECT_EQ (wav.bits, c.bits);
        EXPECT_EQ (wav.channels, 2);
        EXPECT_EQ (wav.floatingPoint, c.floatingPoint);
        ASSERT_EQ (wav.audio.getNumSamples(), frames) << c.bits << " bits";
        double worst = 0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < frames; ++i)
                worst = std::max (worst, std::abs (wav.audio.getSample (ch, i) - take.getSample (ch, i) * edgeGain (i, frames)));
        EXPECT_LE (worst, c.tolerance) << c.bits << " bits";
    }
}

TEST_F (ExportFixture, TrimAndNormaliseShapeTheWrittenTake)
{
    // 1000 quiet frames, 6000 frames of a 0.5 peak, 500 quiet frames.
    auto take = constant (7500, 0.0005f);
    const auto body = signals::tone (6000, 0.5f, 1.0 / 100.0);
    for (int ch = 0; ch < 2; ++ch)
        take.copyFrom (ch, 1000, body, ch, 0, 6000);
    take.setSample (0, 1000, 0.5f);  // the tone's sine starts at 0: make the first frame audible
    recordTake (take);

    struct Case { const char* name; bool trim, normalize; int frames; float peak; };
    const Case cases[] = {
        { "trim", true, false, 6000, 0.5f },
        { "normalise", false, true, 7500, 0.99f },
        { "trim and normalise", true, true, 6000, 0.99f },
    };
    for (const auto& c : cases)
    {
        const auto file = scratch.getFile().getChildFile (juce::String (c.name).replaceCharacter (' ', '_') + ".wav");
        EXPECT_EQ (exportTo (file, 32, c.trim, c.normalize)->outcome, "") << c.name;
        const auto wav = readWav (file);
        EXPECT_EQ (wav.audio.getNumSamples(), c.frames) << c.name;
        EXPECT_NEAR (wav.audio.getMagnitude (0, wav.audio.getNumSamples()), c.peak, 1e-6f) << c.name;
    }
}

TEST_F (ExportFixture, ASilentTakeIsWrittenWholeWhenTrimming)
{
    recordTake (constant (3000, 0.0f));
    const auto file = scratch.getFile().getChildFile ("silent.wav");
    EXPECT_EQ (exportTo (file, 16, true, true)->outcome, "");
    const auto wav = readWav (file);
    EXPECT_EQ (wav.audio.getNumSamples(), 3000);
    EXPECT_EQ (wav.audio.getMagnitude (0, 3000), 0.0f);
}

TEST_F (ExportFixture, ExportingDuringARecordingStopsItAndRefusesASecondExportAtOnce)
{
    set (ParamIDs::recordStart, 0.0f);
    post (RecorderCommand::record);
    blockOf (2000, 0.4f);
    ASSERT_TRUE (p.isRecording.load());

    // The audio thread is inside a block: the first job waits for the recorder to stop.
    ASSERT_TRUE (p.recorderHold.tryTake());
    const auto first = exportTo (scratch.getFile().getChildFile ("first.wav"), 32, false, false, false);
    ASSERT_TRUE (first->accepted);
    EXPECT_FALSE (first->calledAtOnce);

    const auto second = exportTo (scratch.getFile().getChildFile ("second.wav"), 32);
    EXPECT_FALSE (second->accepted);
    EXPECT_TRUE (second->calledAtOnce);
    EXPECT_EQ (second->outcome, juce::String (text::alreadyRunning));
    EXPECT_TRUE (p.postRecorderCommand ((int) RecorderCommand::record)) << "REC is refused while exporting";
    p.recorderHold.release();

    blockOf (512, 0.9f);  // the export's STOP is taken here: nothing of this block is recorded
    EXPECT_TRUE (pumpUntil ([&] { return first->called; }));
    EXPECT_EQ (first->outcome, "");
    EXPECT_TRUE (first->onMessageThread);
    const auto wav = readWav (scratch.getFile().getChildFile ("first.wav"));
    EXPECT_EQ (wav.audio.getNumSamples(), 2000);
    EXPECT_FALSE (scratch.getFile().getChildFile ("second.wav").exists());
}

TEST_F (ExportFixture, ARateChangeRefusesTheExportAtOnce)
{
    recordTake (signals::tone (1000, 0.5f));
    p.rateChanging.store (true);  // as while prepare runs on the host's thread

    const auto toFile = exportTo (scratch.getFile().getChildFile ("x.wav"), 16);
    EXPECT_FALSE (toFile->accepted);
    EXPECT_TRUE (toFile->calledAtOnce);
    EXPECT_EQ (toFile->outcome, juce::String (text::rateChanging));

    const auto dragOut = run ([&] (auto cb) { return p.exportForDragOut (cb); });
    EXPECT_FALSE (dragOut->accepted);
    EXPECT_EQ (dragOut->outcome, juce::String (text::rateChanging));

    p.rateChanging.store (false);
    EXPECT_FALSE (p.exportBusy.load());
    EXPECT_FALSE (p.exportWaiting.load());
    EXPECT_EQ (namesIn (scratch.getFile()), juce::StringArray());
}

TEST_F (ExportFixture, WithoutATakeTheExportIsAcceptedAndReportsLaterOnTheMessageThread)
{
    const auto file = scratch.getFile().getChildFile ("none.wav");
    const auto r = exportTo (file, 24);
    EXPECT_TRUE (r->accepted);
    EXPECT_FALSE (r->calledAtOnce);
    EXPECT_TRUE (r->called);
    EXPECT_TRUE (r->onMessageThread);
    EXPECT_EQ (r->outcome, juce::String (text::noTake));
    EXPECT_FALSE (file.exists());
    EXPECT_FALSE (p.exportBusy.load());
}

TEST_F (ExportFixture, AnEmptyPathIsRefusedWithoutACallback)
{
    recordTake (signals::tone (1000, 0.5f));
    const auto r = exportTo (juce::File(), 16);
    EXPECT_FALSE (r->accepted);
    EXPECT_FALSE (r->called);
    EXPECT_FALSE (p.exportBusy.load());
}

TEST_F (ExportFixture, ExportingOverAnExistingWavWritesJustTheTake)
{
    const auto file = scratch.getFile().getChildFile ("existing.wav");
    writeWav (file, constant (20000, -0.7f), 44100.0, 16);
    ASSERT_EQ (readWav (file).audio.getNumSamples(), 20000);

    const auto take = signals::tone (4800, 0.5f);
    recordTake (take);
    EXPECT_EQ (exportTo (file, 32)->outcome, "");

    const auto wav = readWav (file);
    EXPECT_EQ (wav.rate, 48000.0);
    EXPECT_EQ (wav.bits, 32);
    ASSERT_EQ (wav.audio.getNumSamples(), 4800);
    EXPECT_EQ (wav.audio.getSample (0, 2400), take.getSample (0, 2400));
    EXPECT_EQ (namesIn (scratch.getFile()), juce::StringArray ("existing.wav")) << "no temporary file stays behind";
}

TEST_F (ExportFixture, ADestinationWhoseParentIsAFileLeavesNothingAndSaysWhy)
{
    recordTake (signals::tone (1000, 0.5f));
    const auto blocker = scratch.getFile().getChildFile ("notAFolder");
    ASSERT_TRUE (blocker.replaceWithText ("x"));

    // The file may stand in the folder's own place or further up; the reason names it in our
    // words, not the system's ("File exists").
    for (const auto* below : { "take.wav", "deeper/take.wav" })
    {
        const auto r = exportTo (blocker.getChildFile (below), 16);
        EXPECT_TRUE (r->accepted) << below;
        EXPECT_EQ (r->outcome, juce::String (text::folderFailed) + "\"notAFolder\" is a file, not a folder.") << below;
        EXPECT_EQ (namesIn (scratch.getFile()), juce::StringArray ("notAFolder")) << below;
        EXPECT_EQ (blocker.loadFileAsString(), "x") << below;
    }
}

// The writer moves the finished file over the destination: only a plain file the user chose may
// be replaced that way, never a folder, a link (the link itself, not what it leads to) or a pipe.
TEST_F (ExportFixture, OnlyAPlainFileAtTheDestinationIsEverReplaced)
{
    recordTake (signals::tone (1000, 0.5f));
    const auto folder = scratch.getFile();
    const auto target = folder.getChildFile ("target.wav");
    ASSERT_TRUE (target.replaceWithText ("kept"));
    const auto destination = folder.getChildFile ("take.wav");

    struct Case { const char* what; std::function<bool()> make; const char* outcome; };
    const Case cases[] = {
        { "an empty folder", [&] { return destination.createDirectory().wasOk(); },
          "The destination is a folder, not a file; choose another name." },
        { "a link to a file", [&] { return ::symlink (target.getFullPathName().toRawUTF8(), destination.getFullPathName().toRawUTF8()) == 0; },
          "The destination is a link, not a file; choose another name." },
        { "a link to nothing", [&] { return ::symlink ("missing.wav", destination.getFullPathName().toRawUTF8()) == 0; },
          "The destination is a link, not a file; choose another name." },
        { "a link to a folder", [&] { return ::symlink (folder.getFullPathName().toRawUTF8(), destination.getFullPathName().toRawUTF8()) == 0; },
          "The destination is a link, not a file; choose another name." },
        { "a pipe", [&] { return ::mkfifo (destination.getFullPathName().toRawUTF8(), 0600) == 0; },
          "The destination is a device or a pipe, not a file; choose another name." },
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE (c.make()) << c.what;
        struct stat before {};
        ASSERT_EQ (::lstat (destination.getFullPathName().toRawUTF8(), &before), 0) << c.what;

        const auto r = exportTo (destination, 24);
        EXPECT_EQ (r->outcome, c.outcome) << c.what;

        struct stat after {};
        ASSERT_EQ (::lstat (destination.getFullPathName().toRawUTF8(), &after), 0) << c.what << ": still there";
        EXPECT_EQ (after.st_ino, before.st_ino) << c.what << ": the same entry, not a new file";
        EXPECT_EQ ((after.st_mode & S_IFMT), (before.st_mode & S_IFMT)) << c.what;
        EXPECT_EQ (target.loadFileAsString(), "kept") << c.what << ": what a link leads to is untouched";
        // Listed without descending: one of the links leads back to this folder.
        juce::StringArray names;
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
            names.add (f.getFileName());
        names.sort (false);
        EXPECT_EQ (names, juce::StringArray ("take.wav", "target.wav")) << c.what << ": no temporary file stays behind";

        ::rmdir (destination.getFullPathName().toRawUTF8());
        ::unlink (destination.getFullPathName().toRawUTF8());
    }
    EXPECT_FALSE (p.exportBusy.load());
}

namespace
{
    struct FileState
    {
        bool exists = false;
        mode_t mode = 0;
        uid_t owner = 0;
        gid_t group = 0;
        ino_t inode = 0;
        juce::MemoryBlock bytes;
    };

    FileState stateOf (const juce::File& file)
    {
        FileState f;
        struct stat info {};
        if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
            return f;
        f.exists = true;
        f.mode = info.st_mode & 07777;
        f.owner = info.st_uid;
        f.group = info.st_gid;
        f.inode = info.st_ino;
        file.loadFileAsData (f.bytes);
        return f;
    }

    bool runningAsRoot() { return ::geteuid() == 0; }
}

// A file that grants no one the right to write it is refused and kept byte for byte, with its
// mode and owner. The new file would be moved over it, which needs only the folder's write
// right, so it must be looked at first; the test runs as root too, where no permission bit
// stops a write: the protection is read from the bits, so the outcome is the same for root and
// for a user.
TEST_F (ExportFixture, AWriteProtectedDestinationIsRefusedAndKeptAsItWas)
{
    recordTake (signals::tone (4800, 0.5f));
    const auto file = scratch.getFile().getChildFile ("protected.wav");
    writeWav (file, constant (20000, -0.7f), 44100.0, 16);

    for (const mode_t mode : std::initializer_list<mode_t> { 0444, 0400, 0555, 0000 })
    {
        ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), mode), 0);
        const auto before = stateOf (file);
        ASSERT_TRUE (before.exists);

        for (const int bits : { 16, 32 })
        {
            const auto r = exportTo (file, bits);
            EXPECT_TRUE (r->accepted);
            EXPECT_EQ (r->outcome, juce::String (text::openFailed)) << "mode " << std::oct << mode << ", " << std::dec << bits << " bits";

            const auto after = stateOf (file);
            EXPECT_EQ (after.inode, before.inode) << "mode " << std::oct << mode << ": the same file, not a new one";
            EXPECT_EQ (after.mode, mode) << "mode " << std::oct << mode << " became " << after.mode;
            EXPECT_EQ (after.owner, before.owner);
            EXPECT_EQ (after.group, before.group);
            EXPECT_TRUE (after.bytes == before.bytes) << "mode " << std::oct << mode << ": its bytes changed";
            EXPECT_EQ (namesIn (scratch.getFile()), juce::StringArray ("protected.wav")) << "no temporary file stays behind";
        }
    }

    // Read back as it was written before: 20000 frames at 44.1 kHz.
    ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), 0444), 0);
    const auto wav = readWav (file);
    EXPECT_EQ (wav.rate, 44100.0);
    EXPECT_EQ (wav.audio.getNumSamples(), 20000);
    EXPECT_FALSE (p.exportBusy.load());
}

// A file the user may write is replaced by the take and keeps its permissions, and its owner
// and group where the user may give them (root: any; a user: a group of their own).
TEST_F (ExportFixture, AReplacedFileKeepsItsModeOwnerAndGroup)
{
    const auto take = signals::tone (4800, 0.5f);
    recordTake (take);
    const auto file = scratch.getFile().getChildFile ("replaced.wav");

    // The owner and group the old file is given before the export, when it can be given one
    // that differs from what a new file would get.
    uid_t owner = ::geteuid();
    gid_t group = ::getegid();
    if (runningAsRoot())
    {
        owner = 4321;
        group = 4321;
    }
    else
    {
        std::vector<gid_t> groups ((size_t) std::max (::getgroups (0, nullptr), 0));
        if (! groups.empty() && ::getgroups ((int) groups.size(), groups.data()) > 0)
            for (const auto g : groups)
                if (g != ::getegid())
                    group = g;
    }

    for (const mode_t mode : std::initializer_list<mode_t> { 0600, 0640, 0664, 0604, 0620 })
    {
        writeWav (file, constant (20000, -0.7f), 44100.0, 16);
        ASSERT_EQ (::chown (file.getFullPathName().toRawUTF8(), owner, group), 0);
        ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), mode), 0);

        const auto r = exportTo (file, 24);
        EXPECT_EQ (r->outcome, "") << "mode " << std::oct << mode;

        const auto after = stateOf (file);
        EXPECT_EQ (after.mode, mode) << "mode " << std::oct << mode << " became " << after.mode;
        EXPECT_EQ (after.owner, owner) << "mode " << std::oct << mode;
        EXPECT_EQ (after.group, group) << "mode " << std::oct << mode;

        const auto wav = readWav (file);
        EXPECT_EQ (wav.rate, 48000.0) << "mode " << std::oct << mode;
        EXPECT_EQ (wav.bits, 24);
        ASSERT_EQ (wav.audio.getNumSamples(), 4800) << "mode " << std::oct << mode << ": the take replaced it";
        EXPECT_NEAR (wav.audio.getSample (0, 2400), take.getSample (0, 2400), 1e-6);
        EXPECT_EQ (namesIn (scratch.getFile()), juce::StringArray ("replaced.wav"));
    }
}

// The temporary file's name must not pass the folder's limit of 255 bytes when the chosen name
// does not: every name the folder can hold exports, new or over an older file.
TEST_F (ExportFixture, NamesUpToTheFoldersLimitOf255BytesExport)
{
    const auto take = signals::tone (4800, 0.5f);
    recordTake (take);

    // U+9332, three bytes in UTF-8.
    const auto cjk = juce::String::repeatedString (juce::String (juce::CharPointer_UTF8 ("\xe9\x8c\xb2")), 80);
    struct Case { const char* what; juce::String name; size_t bytes; };
    const Case cases[] = {
        { "80 CJK characters", cjk + ".wav", 244 },
        { "242 bytes", juce::String::repeatedString ("a", 238) + ".wav", 242 },
        { "255 bytes", juce::String::repeatedString ("b", 251) + ".wav", 255 },
    };
    for (const auto& c : cases)
    {
        ASSERT_EQ (c.name.getNumBytesAsUTF8(), c.bytes) << c.what;
        const auto file = scratch.getFile().getChildFile (c.name);
        for (const auto* round : { "new", "over the first" })
        {
            const auto r = exportTo (file, 32);
            EXPECT_EQ (r->outcome, "") << c.what << ", " << round;

            const auto wav = readWav (file);
            ASSERT_TRUE (wav.ok) << c.what << ", " << round;
            ASSERT_EQ (wav.audio.getNumSamples(), 4800) << c.what;
            EXPECT_EQ (wav.audio.getSample (1, 2400), take.getSample (1, 2400)) << c.what;
        }
        EXPECT_EQ (namesIn (scratch.getFile()), juce::StringArray (c.name)) << c.what;
        ASSERT_TRUE (file.deleteFile());
    }
}

TEST_F (ExportFixture, AnExceptionInTheJobReleasesBothFlagsAndIsReported)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "sanitizers reserve more address space than a lowered limit allows";
#else
    // Warm the export thread first, so that its own allocator arena already exists.
    ASSERT_EQ (exportTo (scratch.getFile().getChildFile ("warm.wav"), 16)->outcome, juce::String (text::noTake));

    // A 60 s take at 192 kHz: its copy (92 MB) is larger than a thread arena can ever grow, so
    // it cannot be allocated under a lowered address-space limit.
    p.prepareToPlay (192000.0, 512);
    set (ParamIDs::recordStart, 0.0f);
    set (ParamIDs::recordLength, 0.0f);
    post (RecorderCommand::record);
    while (p.isRecording.load() || lastTakeLength() < 0)
        blockOf (8192, 0.25f);
    ASSERT_EQ (lastTakeLength(), 11520000);

    auto addressSpaceInUse = []
    {
        long pages = 0;
        if (auto* f = std::fopen ("/proc/self/statm", "r"))
        {
            if (std::fscanf (f, "%ld", &pages) != 1)
                pages = 0;
            std::fclose (f);
        }
        return (rlim_t) pages * (rlim_t) sysconf (_SC_PAGESIZE);
    };

    rlimit old {};
    ASSERT_EQ (getrlimit (RLIMIT_AS, &old), 0);
    rlimit lowered = old;
    lowered.rlim_cur = addressSpaceInUse() + 12 * 1024 * 1024;
    ASSERT_EQ (setrlimit (RLIMIT_AS, &lowered), 0);
    const auto failed = exportTo (scratch.getFile().getChildFile ("big.wav"), 16);
    setrlimit (RLIMIT_AS, &old);

    EXPECT_TRUE (failed->outcome.startsWith (text::unexpected)) << failed->outcome;
    EXPECT_FALSE (p.exportBusy.load());
    EXPECT_FALSE (p.exportWaiting.load());
    EXPECT_FALSE (scratch.getFile().getChildFile ("big.wav").exists());

    // Neither prepare nor the next export is blocked.
    p.prepareToPlay (48000.0, 512);
    EXPECT_EQ (exportTo (scratch.getFile().getChildFile ("after.wav"), 16)->outcome, "");
#endif
}

TEST_F (ExportFixture, DestroyingTheProcessorEndsAWaitingExportWithoutItsCompletion)
{
    set (ParamIDs::recordStart, 0.0f);
    post (RecorderCommand::record);
    blockOf (512, 0.4f);
    // The audio thread is inside a block for good: the job cannot close the recording itself.
    ASSERT_TRUE (p.recorderHold.tryTake());
    const auto r = exportTo (scratch.getFile().getChildFile ("never.wav"), 16, false, false, false);
    ASSERT_TRUE (r->accepted);

    const auto t0 = juce::Time::getMillisecondCounterHiRes();
    processor.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - t0, 2000.0);
    pumpUntil ([r] { return r->called; }, 200);
    EXPECT_FALSE (r->called);
    EXPECT_FALSE (scratch.getFile().getChildFile ("never.wav").exists());
    processor = std::make_unique<KorvaneAudioProcessor>();  // for the fixture's own tear-down
}

//==============================================================================
// Drag-out files, with the documents folder inside a scratch HOME.

namespace
{
struct DragOutFixture : ExportFixture
{
    ScratchHome scratchHome;
    juce::File home = scratchHome.getFile();
    juce::File recordings = home.getChildFile ("Documents").getChildFile ("KorvaneLab").getChildFile ("Recordings");

    std::shared_ptr<Result> dragOut (bool wait = true)
    {
        return run ([&] (auto cb) { return p.exportForDragOut (cb); }, wait);
    }
};
}

TEST_F (DragOutFixture, NamesMadeWithinOneSecondDifferAndLiveInTheRecordingsFolder)
{
    const auto a = KorvaneAudioProcessor::makeDragOutFile();
    const auto b = KorvaneAudioProcessor::makeDragOutFile();
    EXPECT_NE (a, b);
    EXPECT_EQ (a.getParentDirectory(), recordings);
    EXPECT_FALSE (recordings.exists()) << "making a name creates nothing";

    const auto stamp = a.getFileNameWithoutExtension().upToLastOccurrenceOf ("_", false, false);
    EXPECT_EQ (stamp, b.getFileNameWithoutExtension().upToLastOccurrenceOf ("_", false, false))
        << "same second (run the test again if it straddled one)";
    EXPECT_TRUE (a.getFileName().matchesWildcard ("KorvaneLab_????????_??????_*.wav", false)) << a.getFileName();
    EXPECT_TRUE (a.getFileNameWithoutExtension().fromLastOccurrenceOf ("_", false, false).containsOnly ("0123456789"));
}

TEST_F (DragOutFixture, ASuccessfulDragOutWritesTheWholeTakeAsFloatAndBecomesReady)
{
    EXPECT_EQ (p.getDragOutFile(), juce::File());
    auto take = constant (3000, 0.0001f);  // quiet and low: neither trimmed nor normalised
    take.setSample (0, 1500, 0.25f);
    recordTake (take);

    const auto r = dragOut (false);
    ASSERT_TRUE (r->accepted);
    EXPECT_EQ (p.getDragOutFile(), juce::File()) << "not ready while the export runs";
    ASSERT_TRUE (pumpUntil ([r] { return r->called; }));
    EXPECT_EQ (r->outcome, "");

    const auto file = p.getDragOutFile();
    ASSERT_NE (file, juce::File());
    EXPECT_EQ (file.getParentDirectory(), recordings);
    const auto wav = readWav (file);
    EXPECT_EQ (wav.bits, 32);
    EXPECT_TRUE (wav.floatingPoint);
    EXPECT_EQ (wav.audio.getNumSamples(), 3000);
    EXPECT_EQ (wav.audio.getSample (0, 1500), 0.25f);
}

TEST_F (DragOutFixture, ReadinessRules)
{
    recordTake (signals::tone (2000, 0.5f));

    // A file export does not make a drag-out file ready.
    EXPECT_EQ (exportTo (scratch.getFile().getChildFile ("file.wav"), 16)->outcome, "");
    EXPECT_EQ (p.getDragOutFile(), juce::File());

    ASSERT_EQ (dragOut()->outcome, "");
    const auto first = p.getDragOutFile();
    ASSERT_TRUE (first.existsAsFile());

    // Arming does not clear it; a recording that actually begins does.
    set (ParamIDs::recordStart, 1.0f);
    post (RecorderCommand::record);
    blockOf (64, 0.3f);
    ASSERT_TRUE (p.isArmed.load());
    EXPECT_EQ (p.getDragOutFile(), first) << "armed only";
    set (ParamIDs::mouseTouch, 1.0f);
    blockOf (64, 0.3f);
    ASSERT_TRUE (p.isRecording.load());
    EXPECT_EQ (p.getDragOutFile(), juce::File()) << "a recording began";
    post (RecorderCommand::stop);
    blockOf (1, 0.0f);
    set (ParamIDs::mouseTouch, 0.0f);

    // Ready again after the next drag-out; cleared the moment another drag-out starts.
    ASSERT_EQ (dragOut()->outcome, "");
    const auto second = p.getDragOutFile();
    ASSERT_TRUE (second.existsAsFile());
    EXPECT_NE (second, first);
    const auto third = dragOut (false);
    EXPECT_EQ (p.getDragOutFile(), juce::File()) << "a drag-out export started";
    ASSERT_TRUE (pumpUntil ([third] { return third->called; }));
    EXPECT_TRUE (p.getDragOutFile().existsAsFile());
}

TEST_F (DragOutFixture, AFileOfATakeThatIsNoLongerTheLatestNeverBecomesReady)
{
    recordTake (signals::tone (2000, 0.5f));

    // The job finishes; before its completion reaches the message thread a new take begins.
    const auto r = dragOut (false);
    ASSERT_TRUE (r->accepted);
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;
    while (p.exportBusy.load() && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (1);
    ASSERT_FALSE (p.exportBusy.load());
    set (ParamIDs::recordStart, 0.0f);
    post (RecorderCommand::record);
    blockOf (64, 0.3f);
    ASSERT_TRUE (p.isRecording.load());

    ASSERT_TRUE (pumpUntil ([r] { return r->called; }));
    EXPECT_EQ (r->outcome, "") << "the file itself was written";
    EXPECT_EQ (p.getDragOutFile(), juce::File());
}

TEST_F (DragOutFixture, AFailedDragOutLeavesNoFile)
{
    // No take.
    const auto none = dragOut();
    EXPECT_EQ (none->outcome, juce::String (text::noTake));
    EXPECT_FALSE (recordings.exists());

    // The recordings folder cannot be made: its parent is a file.
    recordTake (signals::tone (1000, 0.5f));
    ASSERT_TRUE (home.getChildFile ("Documents").createDirectory());
    ASSERT_TRUE (recordings.getParentDirectory().replaceWithText ("in the way"));
    const auto blocked = dragOut();
    EXPECT_EQ (blocked->outcome, juce::String (text::folderFailed) + "\"KorvaneLab\" is a file, not a folder.");
    EXPECT_EQ (namesIn (home.getChildFile ("Documents")), juce::StringArray ("KorvaneLab"));
    EXPECT_EQ (p.getDragOutFile(), juce::File());
}

//==============================================================================
// Prepare on the host's thread against exports on the message thread. Meant to be run under
// ThreadSanitizer as well: every prepare grows the take buffers (each rate is a little higher
// than the last), so a resize during a copy would be a reported race and a corrupt file here.
TEST_F (ExportFixture, PrepareLoopAgainstExportLoopAlwaysEndsAndNeverTearsATake)
{
    constexpr int frames = 4800;
    const auto take = signals::tone (frames, 0.5f);
    recordTake (take);

    std::atomic<bool> preparing { true };
    auto preparer = std::async (std::launch::async, [&]
    {
        juce::Random random (7);
        for (int i = 1; i <= 30; ++i)
        {
            p.prepareToPlay (48000.0 + i, 512);
            juce::Thread::sleep (random.nextInt (40));  // let exports in between
        }
        preparing.store (false);
    });

    const auto file = scratch.getFile().getChildFile ("loop.wav");
    int accepted = 0, refused = 0;
    juce::StringArray unexpected;
    while (preparing.load() || accepted == 0)
    {
        const auto r = exportTo (file, 32);
        if (! r->accepted)
        {
            ++refused;
            juce::Thread::sleep (1);
            if (r->outcome != text::rateChanging)
                unexpected.add ("refused: " + r->outcome);
            continue;
        }
        ++accepted;
        if (r->outcome.isNotEmpty())
        {
            unexpected.add (r->outcome);
            continue;
        }
        const auto wav = readWav (file);
        if (wav.audio.getNumSamples() != frames)
        {
            unexpected.add ("length " + juce::String (wav.audio.getNumSamples()));
            continue;
        }
        for (int i = 0; i < frames; i += 13)
            if (std::abs (wav.audio.getSample (0, i) - take.getSample (0, i) * edgeGain (i, frames)) > 1e-7)
            {
                unexpected.add ("frame " + juce::String (i));
                break;
            }
    }

    if (preparer.wait_for (std::chrono::seconds (60)) != std::future_status::ready)
    {
        ADD_FAILURE() << "prepare never returned";
        std::abort();
    }
    EXPECT_TRUE (unexpected.isEmpty()) << unexpected.joinIntoString ("; ");
    EXPECT_GT (accepted, 0);
    EXPECT_GE (p.recordCapacity, (int) std::ceil ((48000.0 + 30) * 60.0));
    std::cout << "exports accepted " << accepted << ", refused while the rate changed " << refused << "\n";
}

//==============================================================================
// Exports against the audio thread, or against no audio thread at all. Run under ThreadSanitizer
// too: the export job may close a recording itself, between two blocks.
namespace
{
struct ExportConcurrency : ExportFixture
{
};
}

// A host that has stopped calling processBlock (transport stopped in some hosts, the plug-in
// bypassed, a render finished) never takes the export's STOP.
TEST_F (ExportConcurrency, CompletesWithinASecondWhileTheHostRunsNoBlocks)
{
    set (ParamIDs::recordStart, 0.0f);
    post (RecorderCommand::record);
    blockOf (2000, 0.4f);
    ASSERT_TRUE (p.isRecording.load());

    const auto file = scratch.getFile().getChildFile ("no-blocks.wav");
    const auto t0 = juce::Time::getMillisecondCounterHiRes();
    const auto r = exportTo (file, 32, false, false, false);
    ASSERT_TRUE (r->accepted);
    EXPECT_TRUE (pumpUntil ([r] { return r->called; }, 1000)) << "no outcome within a second";
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - t0;
    pumpUntil ([r] { return r->called; });  // a late outcome must not arrive after the fixture is gone

    EXPECT_LT (elapsed, 1000.0) << "milliseconds until the outcome";
    EXPECT_EQ (r->outcome, "");
    EXPECT_FALSE (p.isRecording.load());
    const auto wav = readWav (file);
    ASSERT_EQ (wav.audio.getNumSamples(), 2000);
    EXPECT_NEAR (wav.audio.getSample (0, 1000), 0.4f, 1e-7f);

    // The recorder carries on as usual once blocks come again.
    post (RecorderCommand::record);
    blockOf (300, 0.2f);
    post (RecorderCommand::stop);
    blockOf (1, 0.0f);
    EXPECT_EQ (lastTakeLength(), 300);
}

// Blocks run on their own thread with pauses of every length, from none to far longer than the
// job's polling, and now and then the host stops calling for longer than an export may take.
// Each export must end within a second, closing the recording at the end of some block, and
// write exactly the frames recorded, never a torn one.
TEST_F (ExportConcurrency, ClosesTheRecordingCleanlyWithinASecondWhateverTheBlocksDo)
{
    set (ParamIDs::recordStart, 0.0f);
    constexpr float level = 0.25f;

    std::atomic<bool> running { true }, hostStopped { false };
    auto audio = std::async (std::launch::async, [&]
    {
        juce::Random random (11);
        juce::AudioBuffer<float> output (2, 256);
        while (running.load())
        {
            if (hostStopped.load())
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
                continue;
            }
            const int n = 1 + random.nextInt (256);
            output.setSize (2, n, false, false, true);
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (output.getWritePointer (ch), level, n);
            block (output);
            const int pause = random.nextInt (10) == 0 ? 30 + random.nextInt (60) : random.nextInt (3);
            if (pause > 0)
                std::this_thread::sleep_for (std::chrono::milliseconds (pause));
        }
    });

    juce::StringArray unexpected;
    juce::Random random (5);
    for (int round = 0; round < 25; ++round)
    {
        post (RecorderCommand::record);
        if (! pumpUntil ([&] { return p.isRecording.load(); }, 2000))
        {
            unexpected.add ("round " + juce::String (round) + ": the recording never started");
            continue;
        }
        // Every third round the host stops calling, somewhere in the recording.
        const bool hostStops = round % 3 == 2;
        juce::Thread::sleep (random.nextInt (15));
        hostStopped.store (hostStops);

        const auto file = scratch.getFile().getChildFile ("round" + juce::String (round) + ".wav");
        const auto t0 = juce::Time::getMillisecondCounterHiRes();
        const auto r = exportTo (file, 32);
        const auto elapsed = juce::Time::getMillisecondCounterHiRes() - t0;
        hostStopped.store (false);
        if (elapsed >= 1000.0)
            unexpected.add ("round " + juce::String (round) + ": " + juce::String (elapsed, 0) + " ms to the outcome");
        if (! r->accepted || r->outcome.isNotEmpty())
        {
            unexpected.add ("round " + juce::String (round) + ": " + r->outcome);
            continue;
        }
        const auto wav = readWav (file);
        const int frames = wav.audio.getNumSamples();
        if (frames < 1 || frames != lastTakeLength())
            unexpected.add ("round " + juce::String (round) + ": " + juce::String (frames) + " frames written, take of "
                            + juce::String (lastTakeLength()));
        for (int i = 0; i < frames; ++i)
            if (std::abs (wav.audio.getSample (1, i) - level * edgeGain (i, frames)) > 1e-7)
            {
                unexpected.add ("round " + juce::String (round) + ": frame " + juce::String (i));
                break;
            }
    }

    running.store (false);
    audio.wait();
    EXPECT_TRUE (unexpected.isEmpty()) << unexpected.joinIntoString ("; ");
}

// A take keeps the rate it was recorded at: exported after the host moved to another rate, the
// file still carries the take's own rate and all its frames.
TEST_F (ExportFixture, ATakeExportedAfterTheHostChangedItsRateCarriesItsOwnRate)
{
    constexpr int frames = 4800;
    recordTake (signals::tone (frames, 0.8f));
    for (const double hostRate : { 44100.0, 96000.0 })
    {
        p.prepareToPlay (hostRate, 512);
        const auto file = scratch.getFile().getChildFile ("after-" + juce::String ((int) hostRate) + ".wav");
        const auto r = exportTo (file, 24);
        ASSERT_TRUE (r->accepted) << hostRate;
        EXPECT_EQ (r->outcome, "") << hostRate;
        const auto wav = readWav (file);
        ASSERT_TRUE (wav.ok) << hostRate;
        EXPECT_EQ (wav.rate, 48000.0) << "exported after the host moved to " << hostRate;
        EXPECT_EQ (wav.audio.getNumSamples(), frames) << hostRate;
    }
}
