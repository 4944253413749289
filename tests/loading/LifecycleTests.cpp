#include "loading/LoadingTestKit.h"
#include "engine/OpenRegularFile.h"

using namespace loadtest;

TEST_F (ProcessorTest, ThumbnailIsFedFromTheInstalledSample)
{
    const auto file = writeWav ("thumb.wav", 2, 44100, 44100.0);
    ASSERT_EQ (load (file), "");
    auto& thumb = processor->thumbnail;
    EXPECT_EQ (thumb.getNumChannels(), 2);
    EXPECT_DOUBLE_EQ (thumb.getTotalLength(), 1.0);
    ASSERT_TRUE (pumpUntil ([&] { return thumb.isFullyLoaded(); }));
    EXPECT_NEAR (thumb.getApproximatePeak(), 0.5f, 0.02f);
}

TEST_F (ProcessorTest, PrepareAtARateMoreThanHalfAHertzAwayReloadsAndKeepsTheMarkers)
{
    const auto file = writeWav ("reload.wav", 2, 44100, 44100.0);
    ASSERT_EQ (load (file), "");
    process();
    const auto* before = processor->deck.sample;
    set (ParamIDs::loopStart, 0.2f);
    set (ParamIDs::loopEnd, 0.7f);

    processor->prepareToPlay (44100.5, 512);  // within the tolerance: no reload
    pumpUntil ([] { return false; }, 300);
    process();
    EXPECT_EQ (processor->deck.sample, before);

    processor->prepareToPlay (44101.0, 512);
    ASSERT_TRUE (pumpUntil ([&]
    {
        process (0);
        return processor->deck.sample != before;
    }));
    EXPECT_EQ (processor->deck.sample->sampleRate, 44101.0);
    EXPECT_EQ (processor->deck.sample->buffer.getNumSamples(), 44101);
    EXPECT_FLOAT_EQ (raw (ParamIDs::loopStart), 0.2f);
    EXPECT_FLOAT_EQ (raw (ParamIDs::loopEnd), 0.7f);
}

// A file dropped just before the host changes its rate must not be replaced by a reload of the
// file it replaced.
TEST_F (ProcessorTest, PrepareReloadsTheLatestRequestedFile)
{
    const auto previous = writeWav ("previous.wav", 2, 10000, 44100.0);
    const auto dropped = writeWav ("dropped.wav", 2, 20000, 44100.0);
    ASSERT_EQ (load (previous), "");

    int outcomes = 0;
    processor->loadSampleAsync (dropped, true, [&outcomes] (juce::String) { ++outcomes; });
    processor->prepareToPlay (48000.0, 512);  // the drop has not been installed yet
    ASSERT_TRUE (pumpUntil ([&] { return outcomes == 1; }));
    pumpUntil ([] { return false; }, 500);  // let the reload finish too

    EXPECT_EQ (processor->getCurrentSamplePath(), dropped.getFullPathName());
    process (0);
    ASSERT_NE (processor->deck.sample, nullptr);
    EXPECT_EQ (processor->deck.sample->buffer.getNumSamples(), (int) std::floor (20000 / (44100.0 / 48000.0)));
    EXPECT_EQ (processor->deck.sample->sampleRate, 48000.0);
}

TEST_F (ProcessorTest, SavedStateCarriesThePathAndRestoringLoadsIt)
{
    const auto file = writeWav ("state.wav", 2, 5000, 44100.0);
    ASSERT_EQ (load (file), "");
    set (ParamIDs::loopStart, 0.4f);
    juce::MemoryBlock state;
    processor->getStateInformation (state);

    processor = std::make_unique<KorvaneAudioProcessor>();
    processor->prepareToPlay (44100.0, 512);
    processor->setStateInformation (state.getData(), (int) state.getSize());
    ASSERT_TRUE (pumpUntil ([&] { return processor->getCurrentSamplePath() == file.getFullPathName(); }));
    process (0);
    ASSERT_NE (processor->deck.sample, nullptr);
    EXPECT_EQ (processor->deck.sample->buffer.getNumSamples(), 5000);
    EXPECT_FLOAT_EQ (raw (ParamIDs::loopStart), 0.4f) << "restoring does not reset the loop";
}

// The load resamples a long file from 8 kHz to 192 kHz (tens of millions of frames): far longer
// than the wait allowed here. Destroying the processor must stop it within about a second, with no
// completion delivered.
TEST_F (ProcessorTest, DestroyingDuringALongLoadReturnsPromptlyWithoutCompletion)
{
    const auto file = writeWav ("long.wav", 1, 8000 * 240, 8000.0);
    processor->prepareToPlay (192000.0, 512);

    auto outcome = std::make_shared<std::optional<juce::String>>();
    processor->loadSampleAsync (file, true, [outcome] (juce::String text) { *outcome = text; });
    pumpUntil ([] { return false; }, 300);
    ASSERT_FALSE (outcome->has_value()) << "the load finished before the test could interrupt it";

    const auto start = juce::Time::getMillisecondCounterHiRes();
    processor.reset();
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;
   #if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Sanitized code runs several times slower.
    const double allowedMs = 4000.0;
   #else
    const double allowedMs = 1000.0;
   #endif
    EXPECT_LT (elapsed, allowedMs) << "ms to destroy the processor";

    pumpUntil ([] { return false; }, 300);
    EXPECT_FALSE (outcome->has_value()) << "completion delivered after destruction: " << outcome->value_or ("");
}

// A playing file that can no longer be read is tried once at a new rate, not again and again
// in the background: only such a loop would pick the file up by itself once it reads again.
TEST_F (ProcessorTest, APlayingFileThatNoLongerReadsIsTriedOnceAtANewRate)
{
    struct Case { const char* name; bool removed; };
    for (const auto& c : { Case { "unreadable", false }, Case { "removed", true } })
    {
        const auto file = writeWav ("turned-bad.wav", 2, 4410, 44100.0);
        ASSERT_EQ (load (file), "") << c.name;
        process();
        const auto* before = processor->deck.sample;

        if (c.removed)
            file.deleteFile();
        else
            file.replaceWithText ("not audio");
        processor->prepareToPlay (48000.0, 512);
        pumpUntil ([] { return false; }, 300);

        writeWav ("turned-bad.wav", 2, 4410, 44100.0);
        pumpUntil ([&]
        {
            process (0);
            return processor->deck.sample != before;
        }, 1000);
        EXPECT_EQ (processor->deck.sample, before) << c.name << ": loaded again without a request";
        processor->prepareToPlay (44100.0, 512);
    }
}

// The usual host order: create, restore the project, then prepare at the host's rate. The load
// that the restore started ran at the rate known then; what plays in the end is made for the
// host's rate all the same.
TEST (SampleRestoreBeforePrepare, TheSampleEndsUpMadeForTheRateOfThePrepare)
{
    host::initialiseJuce();
    const auto file = writeWav ("restored-early.wav", 2, 44100, 44100.0);
    juce::XmlElement xml ("STATE");
    xml.setAttribute ("samplePath", file.getFullPathName());
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (xml, state);

    auto processor = std::make_unique<KorvaneAudioProcessor>();
    processor->setStateInformation (state.getData(), (int) state.getSize());
    juce::Thread::sleep (300);  // the load decodes meanwhile; its install waits for the message loop
    processor->prepareToPlay (48000.0, 512);

    const auto playing = [&]
    {
        juce::AudioBuffer<float> buffer (2, 16);
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
        return processor->deck.sample;
    };
    EXPECT_TRUE (pumpUntil ([&]
    {
        const auto* sample = playing();
        return sample != nullptr && sample->sampleRate == 48000.0;
    }, 3000));
    const auto* sample = playing();
    ASSERT_NE (sample, nullptr);
    EXPECT_EQ (sample->sampleRate, 48000.0);
    EXPECT_EQ (sample->buffer.getNumSamples(), 48000);
    EXPECT_EQ (processor->getCurrentSamplePath(), file.getFullPathName());
}

// The thumbnail cache must not show the old waveform of a file that changed on disk.
TEST_F (ProcessorTest, AFileChangedOnDiskShowsItsNewWaveformWhenLoadedAgain)
{
    juce::WavAudioFormat wav;
    const auto writeAt = [&] (float level)
    {
        auto audio = tones (2, 44100, 44100.0);
        audio.applyGain (level / 0.5f);
        return writeAudio ("changing.wav", wav, audio, 44100.0, 16);
    };
    auto& thumb = processor->thumbnail;

    const auto file = writeAt (0.5f);
    ASSERT_EQ (load (file), "");
    ASSERT_TRUE (pumpUntil ([&] { return thumb.isFullyLoaded(); }));
    EXPECT_NEAR (thumb.getApproximatePeak(), 0.5f, 0.02f);

    writeAt (0.2f);
    ASSERT_EQ (load (file), "");
    ASSERT_TRUE (pumpUntil ([&] { return thumb.isFullyLoaded(); }));
    EXPECT_NEAR (thumb.getApproximatePeak(), 0.2f, 0.02f) << "the waveform of the file as it is now";

    // Loading the unchanged file again shows the same.
    ASSERT_EQ (load (file), "");
    ASSERT_TRUE (pumpUntil ([&] { return thumb.isFullyLoaded(); }));
    EXPECT_NEAR (thumb.getApproximatePeak(), 0.2f, 0.02f);
}

namespace
{
// Stands in for a reader that holds its thread whatever the stop flag says: it waits until the
// test lets it go (or 5 s), between the loader's check of the file and its open.
std::atomic<bool> readerEntered { false }, readerReleased { false }, readerLeft { false };

void holdingReader (const juce::File&)
{
    readerEntered = true;
    for (int i = 0; i < 5000 && ! readerReleased.load(); ++i)
        juce::Thread::sleep (1);
    readerLeft = true;
}
}

// Whatever a file does to a reader, closing the plug-in returns at once; the load that is left
// running ends on its own later, without touching the closed processor or reporting anything.
TEST_F (ProcessorTest, ClosingWhileAReaderHoldsTheLoaderReturnsAtOnceAndTheLoadEndsOnItsOwn)
{
    const auto file = writeWav ("held.wav", 2, 44100, 44100.0);
    readerEntered = readerReleased = readerLeft = false;
    openRegularFileTesting::betweenCheckAndOpen = &holdingReader;

    auto outcome = std::make_shared<std::optional<juce::String>>();
    processor->loadSampleAsync (file, true, [outcome] (juce::String text) { *outcome = text; });
    ASSERT_TRUE (pumpUntil ([] { return readerEntered.load(); }));

    const auto start = juce::Time::getMillisecondCounterHiRes();
    processor.reset();
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;
    EXPECT_LT (elapsed, 1000.0) << "ms to destroy the processor while a reader holds the loader";

    readerReleased = true;
    EXPECT_TRUE (pumpUntil ([] { return readerLeft.load(); }));
    pumpUntil ([] { return false; }, 300);  // the load ends and would post now
    openRegularFileTesting::betweenCheckAndOpen = nullptr;
    EXPECT_FALSE (outcome->has_value()) << "completion delivered after destruction: " << outcome->value_or ("");

    // A new instance loads as usual.
    processor = std::make_unique<KorvaneAudioProcessor>();
    processor->prepareToPlay (44100.0, 512);
    EXPECT_EQ (load (file), "");
}
