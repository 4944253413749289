#include "common/AbuseKit.h"

#include <atomic>
#include <thread>

// A Linux host saves and restores the plug-in's state on its own thread, while the plug-in's
// message thread installs finished loads, which write the sample path into the same tree. Both
// sides must never touch the tree at once (it crashed the host-abuse state swaps).
TEST (StateThreadRace, SavingAndRestoringOnTheHostThreadWhileInstallsWriteTheSamplePath)
{
    host::initialiseJuce();
    auto processor = std::make_unique<KorvaneAudioProcessor>();
    processor->prepareToPlay (44100.0, 512);

    juce::MemoryBlock saved;
    processor->getStateInformation (saved);

    const int rounds = abuse::scaled (3000);
    std::atomic<bool> done { false };
    std::atomic<int> restores { 0 };
    std::thread hostThread ([&]
    {
        juce::MemoryBlock block;
        for (int i = 0; i < rounds; ++i)
        {
            block.reset();
            processor->getStateInformation (block);
            processor->setStateInformation (i % 2 == 0 ? saved.getData() : block.getData(),
                                            (int) (i % 2 == 0 ? saved.getSize() : block.getSize()));
            restores.fetch_add (1);
        }
        done.store (true);
    });

    // The message thread: installs, each writing a new path, drained by a block now and then.
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    int installs = 0;
    while (! done.load())
    {
        auto sample = std::make_shared<SampleData>();
        sample->sampleRate = 44100.0;
        sample->buffer.setSize (1, 64);
        sample->buffer.clear();
        installs += processor->installSample (sample, "/tmp/state-thread-" + juce::String (installs % 7) + ".wav", false) ? 1 : 0;
        processor->processBlock (buffer, midi);
        processor->handoff.pruneRetained();
    }
    hostThread.join();
    abuse::pump (20);

    std::cout << "[ counts ] " << restores.load() << " saves and restores on the host thread against " << installs
              << " installs on the message thread" << std::endl;
    EXPECT_EQ (restores.load(), rounds);
    EXPECT_GT (installs, 0);
    const auto path = processor->parameters.state.getProperty ("samplePath").toString();
    EXPECT_TRUE (path.isEmpty() || path.startsWith ("/tmp/state-thread-")) << path;
}
