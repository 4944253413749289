#include "loading/LoadingTestKit.h"

#include <thread>

using namespace loadtest;

namespace
{
std::shared_ptr<SampleData> smallSample (int frames = 64, double rate = 44100.0)
{
    auto s = std::make_shared<SampleData>();
    s->sampleRate = rate;
    s->buffer.setSize (2, frames);
    s->buffer.clear();
    return s;
}

struct LogCapture : juce::Logger
{
    juce::StringArray lines;
    void logMessage (const juce::String& message) override { lines.add (message); }
};

// Records, for every sample freed, whether the message thread freed it.
struct FreeRecord
{
    std::atomic<int> onMessageThread { 0 }, elsewhere { 0 };

    std::shared_ptr<SampleData> make (int frames)
    {
        auto s = std::shared_ptr<SampleData> (new SampleData(), [this] (SampleData* p)
        {
            auto* mm = juce::MessageManager::getInstanceWithoutCreating();
            ((mm != nullptr && mm->isThisTheMessageThread()) ? onMessageThread : elsewhere)++;
            delete p;
        });
        s->buffer.setSize (2, frames);
        s->buffer.clear();
        return s;
    }
};
}

TEST_F (ProcessorTest, SixtyThreeLoadsWithoutABlockSucceedAndTheSixtyFourthFindsTheQueueFull)
{
    const auto file = writeWav ("tiny.wav", 1, 64, 44100.0);
    LogCapture logCapture;
    juce::Logger::setCurrentLogger (&logCapture);

    // Each load is asked for once the one before has ended: a load asked for while another is
    // still on its way replaces it.
    juce::StringArray outcomes;
    bool allDone = true;
    for (int i = 0; i < 64 && allDone; ++i)
    {
        processor->loadSampleAsync (file, false, [&outcomes] (juce::String text) { outcomes.add (text); });
        allDone = pumpUntil ([&] { return outcomes.size() == i + 1; });
    }
    juce::Logger::setCurrentLogger (nullptr);
    ASSERT_TRUE (allDone) << outcomes.size() << " outcomes";

    for (int i = 0; i < 63; ++i)
        EXPECT_EQ (outcomes[i], "") << "load " << i;
    EXPECT_EQ (outcomes[63], sampleLoadText::queueFull);
    EXPECT_EQ (logCapture.lines, juce::StringArray (sampleLoadText::queueFullLog));
    EXPECT_EQ (processor->handoff.numRetained(), 63u) << "nothing is freed before the audio thread drains";

    // One block takes them all; the queue has room again.
    process();
    EXPECT_EQ (processor->handoff.inUse(), 63u);
    EXPECT_TRUE (processor->installSample (smallSample(), file.getFullPathName(), false));
}

TEST_F (ProcessorTest, TwoSamplesBeforeOneBlockPlayOnlyTheSecond)
{
    auto first = smallSample (100);
    auto second = smallSample (200);
    std::weak_ptr<SampleData> firstAlive = first, secondAlive = second;
    ASSERT_TRUE (processor->installSample (std::move (first), "/tmp/first.wav", false));
    ASSERT_TRUE (processor->installSample (std::move (second), "/tmp/second.wav", false));

    process();
    ASSERT_NE (processor->deck.sample, nullptr);
    EXPECT_EQ (processor->deck.sample->buffer.getNumSamples(), 200);
    EXPECT_EQ (processor->handoff.inUse(), 2u);
    EXPECT_FALSE (firstAlive.expired()) << "the audio thread frees nothing";

    // The next install on the message thread releases the skipped one, never the one in use.
    ASSERT_TRUE (processor->installSample (smallSample (300), "/tmp/third.wav", false));
    EXPECT_TRUE (firstAlive.expired());
    EXPECT_FALSE (secondAlive.expired());
    EXPECT_EQ (processor->getCurrentSamplePath(), "/tmp/third.wav");
}

// Installs on the message thread while another thread processes blocks without pause. Built with
// ThreadSanitizer this is the race check of the hand-off; without it, it still proves that every
// sample is freed on the message thread and that the last one installed ends up playing.
TEST_F (ProcessorTest, InstallsAgainstARunningAudioThreadFreeOnlyOnTheMessageThread)
{
    FreeRecord record;
    constexpr int installs = 300;
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    juce::AudioBuffer<float> buffer (2, 64);
    set (ParamIDs::trigger, 1.0f);

    std::thread audio ([&]
    {
        juce::MidiBuffer midi;
        while (running.load())
        {
            processor->processBlock (buffer, midi);
            ++blocks;
        }
    });

    // A full queue (the audio thread fell behind) refuses an install; the loader would report
    // it. Here the same sample is offered again until the audio thread has made room.
    int refused = 0;
    for (int i = 0; i < installs; ++i)
    {
        auto sample = record.make (64 + i);
        while (! processor->installSample (sample, "/tmp/sample-" + juce::String (i) + ".wav", false))
        {
            ++refused;
            std::this_thread::yield();
        }
        if (i % 16 == 0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
    while (blocks.load() < 10)
        std::this_thread::yield();
    const int seen = blocks.load();
    while (blocks.load() < seen + 3)  // a few blocks after the last install
        std::this_thread::yield();
    running = false;
    audio.join();

    RecordProperty ("refusedInstalls", refused);
    ASSERT_NE (processor->deck.sample, nullptr);
    EXPECT_EQ (processor->deck.sample->buffer.getNumSamples(), 64 + installs - 1) << "the last install plays";
    EXPECT_EQ (record.elsewhere.load(), 0) << "samples freed off the message thread";

    processor.reset();
    pumpUntil ([] { return false; }, 50);
    EXPECT_EQ (record.onMessageThread.load(), installs) << "every sample is freed, on the message thread";
    EXPECT_EQ (record.elsewhere.load(), 0);
}

// A dropped file has decoded and its install waits for the message thread when the host restores
// a project: the restore is the newer request, so the project's sample, name and loop hold, and
// the dropped file's install, arriving after, changes nothing. Also when the project's file is
// gone: the project keeps naming it.
TEST_F (ProcessorTest, AnInstallOvertakenByARestoreLeavesTheProjectAsRestored)
{
    for (const bool projectFileThere : { true, false })
    {
        SCOPED_TRACE (projectFileThere ? "the project's file is there" : "the project's file is gone");
        processor = std::make_unique<KorvaneAudioProcessor>();
        processor->prepareToPlay (44100.0, 512);
        const auto project = writeWav ("restored-project.wav", 2, 44100, 44100.0);
        const auto playing = writeWav ("playing-before.wav", 2, 22050, 44100.0);
        const auto dropped = writeWav ("dropped-meanwhile.wav", 2, 11025, 44100.0);

        ASSERT_EQ (load (project), "");
        process();
        params::setPlain (processor->parameters, ParamIDs::loopStart, 0.3f);
        params::setPlain (processor->parameters, ParamIDs::loopEnd, 0.6f);
        juce::MemoryBlock saved;
        processor->getStateInformation (saved);
        ASSERT_EQ (load (playing), "");
        process();
        if (! projectFileThere)
            project.deleteFile();

        processor->loadSampleAsync (dropped, true);
        juce::Thread::sleep (400);  // it decodes; its install waits for the message thread
        processor->setStateInformation (saved.getData(), (int) saved.getSize());
        messagepump::pumpFor (1500);
        for (int i = 0; i < 4; ++i)
            process();
        messagepump::pumpFor (200);

        EXPECT_FLOAT_EQ (params::raw (processor->parameters, ParamIDs::loopStart), 0.3f);
        EXPECT_FLOAT_EQ (params::raw (processor->parameters, ParamIDs::loopEnd), 0.6f);
        EXPECT_EQ (juce::File (processor->getCurrentSamplePath()).getFileName(),
                   projectFileThere ? "restored-project.wav" : "playing-before.wav");
        juce::MemoryBlock next;
        processor->getStateInformation (next);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (next.getData(), (int) next.getSize());
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (juce::File (xml->getStringAttribute ("samplePath")).getFileName(), "restored-project.wav")
            << "the next save names the project's own sample";
    }
}
