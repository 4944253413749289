/*
 * Checks that every kind of bad sample file is refused with its own message, and without
 * allocating anything large. It also checks that a failed load leaves the processor's sample, loop
 * markers, stored path and thumbnail as they were, while a successful one resets the loop to the
 * whole sample. badFiles writes each bad file into the scratch folder and pairs it with the error
 * text expected; both refusal tests walk that same list.
 */
#include "common/AllocationCounter.h"
#include "loading/LoadingTestKit.h"

using namespace loadtest;

namespace
{
// name serves only to label failures; text is the exact error the load must return.
struct BadFile
{
    const char* name;
    juce::File file;
    const char* text;
};

std::vector<BadFile> badFiles()
{
    const auto garbage = programScratchFolder().getChildFile ("garbage.wav");
    juce::MemoryBlock noise (4096);
    // Seed 7 makes every run write the same 4096 bytes of noise.
    juce::Random random (7);
    random.fillBitsRandomly (noise.getData(), noise.getSize());
    garbage.replaceWithData (noise.getData(), noise.getSize());

    const auto unknown = programScratchFolder().getChildFile ("tone.xyz");
    // The bytes are a real WAV, so this refusal comes from the extension, not the content.
    writeWav ("tone-for-xyz.wav", 2, 1000, 44100.0).copyFileTo (unknown);

    // (juce::File::replaceWithData deletes the file when given nothing.)
    const auto empty = programScratchFolder().getChildFile ("empty.wav");
    // create does not truncate a file that already exists, so the file is deleted first to
    // guarantee zero bytes.
    empty.deleteFile();
    empty.create();

    return {
        { "unknown extension", unknown, sampleLoadText::unreadable },
        { "garbage bytes", garbage, sampleLoadText::unreadable },
        { "empty file", empty, sampleLoadText::invalidFormat },
        { "missing file", programScratchFolder().getChildFile ("missing.wav"), sampleLoadText::unreadable },
        { "WAV header with 0 channels", writeWavHeader ("zero-channels.wav", 0, 44100, 1000, 1000), sampleLoadText::unreadable },
        { "WAV header with rate 0", writeWavHeader ("zero-rate.wav", 1, 0, 1000, 1000), sampleLoadText::unreadable },
        // Headers claiming frames the file does not hold (10^8 at 2 kHz would be 2.2 * 10^9 at
        // 44.1 kHz): refused without allocating for the claim.
        { "44 bytes claiming 10^8 frames at 2 kHz", writeWavHeader ("huge-2k.wav", 1, 2000, 200000000u), sampleLoadText::invalidFormat },
        { "44 bytes claiming 10^8 + 1 frames", writeWavHeader ("huge.wav", 1, 44100, 200000002u), sampleLoadText::invalidFormat },
        { "44 bytes claiming 10^7 stereo frames", writeWavHeader ("claims-more.wav", 2, 44100, 40000000u), sampleLoadText::invalidFormat },
    };
}
}

TEST (SampleBadInput, EachFailureHasItsTextAndAllocatesNothingLarge)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // stop is never set, so no refusal can come from cancellation.
    const std::atomic<bool> stop { false };
    for (const auto& bad : badFiles())
    {
        // A fresh counter for each file measures that file's failure alone. The limit of 1 << 20
        // is 1,048,576 bytes, while 10^8 claimed frames of 4-byte samples would already need
        // 400,000,000.
        allocation::ScopedCounter counter;
        const auto r = decodeSampleFile (formats, bad.file, 44100.0, stop);
        const auto bytes = counter.bytes();
        EXPECT_EQ (r.error, juce::String (bad.text)) << bad.name;
        EXPECT_EQ (r.sample, nullptr) << bad.name;
        EXPECT_LT (bytes, 1 << 20) << bad.name << ": bytes allocated while failing";
    }
}

TEST_F (ProcessorTest, AFailedLoadLeavesSampleMarkersPathAndThumbnailAsTheyWere)
{
    const auto good = writeWav ("good.wav", 2, 30000, 44100.0);
    ASSERT_EQ (load (good), "");
    // Each load is followed by process() before deck.sample is read, so a refused load that
    // reached the deck would show up there.
    process();
    const auto* installed = processor->deck.sample;
    ASSERT_NE (installed, nullptr);
    set (ParamIDs::loopStart, 0.2f);
    set (ParamIDs::loopEnd, 0.7f);
    // The thumbnail's hash and length are the baseline that every refused load must leave
    // untouched.
    const auto hash = processor->thumbnail.getHashCode();
    const auto thumbLength = processor->thumbnail.getTotalLength();

    for (const auto& bad : badFiles())
    {
        SCOPED_TRACE (bad.name);
        EXPECT_EQ (load (bad.file), juce::String (bad.text));
        process();
        EXPECT_EQ (processor->deck.sample, installed);
        EXPECT_FLOAT_EQ (raw (ParamIDs::loopStart), 0.2f);
        EXPECT_FLOAT_EQ (raw (ParamIDs::loopEnd), 0.7f);
        EXPECT_EQ (processor->getCurrentSamplePath(), good.getFullPathName());
        EXPECT_EQ (processor->parameters.state.getProperty ("samplePath").toString(), good.getFullPathName());
        EXPECT_EQ (processor->thumbnail.getHashCode(), hash);
        EXPECT_DOUBLE_EQ (processor->thumbnail.getTotalLength(), thumbLength);
    }
}

TEST_F (ProcessorTest, ASuccessfulLoadResetsTheLoopAndStoresThePath)
{
    set (ParamIDs::loopStart, 0.3f);
    set (ParamIDs::loopEnd, 0.6f);
    const auto file = writeWav ("reset.wav", 1, 3, 44100.0);  // 3 frames: installs, plays as silence
    ASSERT_EQ (load (file, true), "");
    // A successful load sets the loop markers back to the full range, 0 to 1, whatever they were
    // before.
    EXPECT_FLOAT_EQ (raw (ParamIDs::loopStart), 0.0f);
    EXPECT_FLOAT_EQ (raw (ParamIDs::loopEnd), 1.0f);
    EXPECT_EQ (processor->getCurrentSamplePath(), file.getFullPathName());
    EXPECT_EQ (processor->parameters.state.getProperty ("samplePath").toString(), file.getFullPathName());
    process();
    ASSERT_NE (processor->deck.sample, nullptr);
    // Even a 3-frame file keeps exactly its 3 frames.
    EXPECT_EQ (processor->deck.sample->buffer.getNumSamples(), 3);
}
