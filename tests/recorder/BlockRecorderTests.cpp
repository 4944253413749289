// The recorder inside the engine's block: its steps run where the block puts them, on the
// output the deck actually rendered.
#include "recorder/RecorderFixture.h"
#include "common/AllocationCounter.h"

#include <cmath>
#include <vector>

namespace
{
// A sample that never repeats a frame value within its length, so a recorded frame tells
// which output frame it came from.
std::shared_ptr<SampleData> distinctTone (int frames, double rate)
{
    auto s = std::make_shared<SampleData>();
    s->sampleRate = rate;
    s->buffer.setSize (2, frames);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < frames; ++i)
            s->buffer.setSample (ch, i, 0.1f + 0.3f * (float) std::sin (0.0123 * (ch + 1) * i) + 1.0e-6f * (float) i);
    return s;
}

struct BlockRecorderFixture : RecorderFixture
{
    host::TestPlayHead playHead;

    void SetUp() override
    {
        p.setPlayHead (&playHead);
        RecorderFixture::SetUp();
    }
    void TearDown() override { p.setPlayHead (nullptr); }

    // The deck plays a sample at 48 kHz: the trigger held, the loop region repeating.
    void playTone()
    {
        ASSERT_TRUE (p.installSample (distinctTone (96000, 48000.0), "/tmp/korvane-recorder-tone.wav", false));
        set (ParamIDs::trigger, 1.0f);
        set (ParamIDs::triggerMode, 1.0f);
        set (ParamIDs::boundaryMode, 1.0f);
    }

    void process (juce::AudioBuffer<float>& buffer)
    {
        juce::MidiBuffer midi;
        buffer.clear();
        p.processBlock (buffer, midi);
    }
};
}

TEST_F (BlockRecorderFixture, CountInThroughTheBlockStartsAtOffset256OfBlock188)
{
    playTone();
    set (ParamIDs::recordStart, 2.0f);
    set (ParamIDs::bpm, 120.0f);
    post (RecorderCommand::record);

    constexpr int blockSize = 512;
    juce::AudioBuffer<float> buffer (2, blockSize);
    std::vector<float> output;  // channel 0 of everything the block put out
    int startBlock = -1;
    for (int b = 1; b <= 190; ++b)
    {
        process (buffer);
        output.insert (output.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
        if (startBlock < 0 && p.isRecording.load())
            startBlock = b;
    }
    post (RecorderCommand::stop);
    process (buffer);

    ASSERT_EQ (startBlock, 188);
    const int t = p.lastTake.load();
    ASSERT_GE (t, 0);
    ASSERT_EQ (p.takeLengths[t].load(), 256 + 2 * blockSize);

    // The take's frames are the output from offset 256 of block 188 on, i.e. output frame 96000.
    const size_t first = 187 * blockSize + 256;
    EXPECT_EQ (first, 96000u);
    EXPECT_GT (std::abs (output[first]), 0.01f) << "the deck was playing";
    for (int i = 0; i < p.takeLengths[t].load(); ++i)
        ASSERT_EQ (takeSample (t, 0, i), output[first + (size_t) i]) << "take frame " << i;
    EXPECT_NE (takeSample (t, 0, 0), output[first - 1]);
}

TEST_F (BlockRecorderFixture, TheTakeHoldsTheOutputAfterThePreviewMix)
{
    // Silent deck: the first take is a known tone put straight into the recorder.
    recordTake (signals::tone (9600, 0.5f));
    const int first = p.lastTake.load();

    post (RecorderCommand::play);
    juce::AudioBuffer<float> buffer (2, 512);
    std::vector<float> output;
    for (int b = 0; b < 4; ++b)
    {
        process (buffer);
        output.insert (output.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 512);
    }
    // The preview replaces the silent output exactly once both fades are in.
    for (int i = 97; i < 2048; ++i)
        ASSERT_EQ (output[(size_t) i], takeSample (first, 0, i)) << "output frame " << i;

    // REC fades the preview out over 96 frames, and those frames are what gets recorded.
    set (ParamIDs::recordStart, 0.0f);
    post (RecorderCommand::record);
    process (buffer);
    const std::vector<float> recBlock (buffer.getReadPointer (0), buffer.getReadPointer (0) + 512);
    post (RecorderCommand::stop);
    process (buffer);

    const int second = p.lastTake.load();
    ASSERT_NE (second, first);
    ASSERT_EQ (p.takeLengths[second].load(), 512);
    EXPECT_NE (takeSample (second, 0, 0), 0.0f) << "the preview's fade-out was recorded";
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (takeSample (second, 0, i), recBlock[(size_t) i]) << "frame " << i;
    for (int i = 97; i < 512; ++i)
        ASSERT_EQ (takeSample (second, 0, i), 0.0f) << "after the fade, frame " << i;
}

TEST_F (BlockRecorderFixture, ProcessBlockAllocatesAndLocksNothingWhileRecordingPreviewingOrArmed)
{
    playTone();
    recordTake (signals::tone (48000, 0.5f));
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.ensureSize (1024);

    struct Case { const char* name; RecorderCommand cmd; float startMode; std::function<bool()> inState; };
    const Case cases[] = {
        { "recording", RecorderCommand::record, 0.0f, [&] { return p.isRecording.load(); } },
        { "previewing", RecorderCommand::play, 0.0f, [&] { return p.isPreviewing.load(); } },
        { "armed for a count-in", RecorderCommand::record, 2.0f, [&] { return p.isArmed.load(); } },
        { "armed for a touch", RecorderCommand::record, 1.0f, [&] { return p.isArmed.load(); } },
    };
    for (const auto& c : cases)
    {
        set (ParamIDs::recordStart, c.startMode);
        post (c.cmd);
        std::int64_t allocations = 0, locks = 0;
        bool stayed = true;
        for (int b = 0; b < 50; ++b)
        {
            midi.clear();
            midi.addEvent (juce::MidiMessage::noteOn (1, 48 + b % 12, (juce::uint8) 100), b % 512);
            allocation::ScopedCounter counter;
            p.processBlock (buffer, midi);
            allocations += counter.allocations();
            locks += counter.locks();
            stayed = stayed && c.inState();
        }
        EXPECT_TRUE (stayed) << c.name;
        EXPECT_EQ (allocations, 0) << c.name;
        if (allocation::locksAreCounted())
        {
            EXPECT_EQ (locks, 0) << c.name;
        }
        post (RecorderCommand::stop);
        p.processBlock (buffer, midi);
    }
}
