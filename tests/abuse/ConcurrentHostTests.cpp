/*
 * Stresses a hosted build of the plug-in from two sides at once: abuse::AudioThread renders blocks
 * in the background while the test's own thread acts as the host's message thread, restoring
 * states or pumping messages. Each test gets its instances sounding through abuse::startSounding
 * before any audio thread starts. It then drives the message thread for a count of swaps or a span
 * of time scaled by the work scale, and finishes every thread before reading its counters. Results
 * are judged by each thread's OutputAudit and by how many blocks it managed to render meanwhile.
 */
#include "common/AbuseKit.h"

// A host saves and restores the plug-in's state on its message thread while the audio thread
// keeps playing: states with the sample, with another sample, without one, with extreme values
// and the instance's own latest state, one after another, as fast as the message thread can.
TEST (HostAbuseStateSwaps, SavingAndRestoringWhileProcessingStaysFiniteAndBounded)
{
    ScratchFolder temp;
    const auto first = abuse::writeFullScaleSample (temp.getFile(), "first.wav");
    const auto second = abuse::writeFullScaleSample (temp.getFile(), "second.wav");
    // The third state names no sample file and sets no values; the last puts loopStart above
    // loopEnd together with zero inertia.
    const juce::MemoryBlock states[] = {
        abuse::hostState (first, { { ParamIDs::trigger, 1.0f }, { ParamIDs::boundaryMode, 2.0f } }),
        abuse::hostState (second, { { ParamIDs::keyFader, 1.0f }, { ParamIDs::sampleGain, 12.0f }, { ParamIDs::speed, -4.0f } }),
        abuse::hostState ({}, {}),
        abuse::hostState (first, { { ParamIDs::seqEnabled, 1.0f }, { ParamIDs::seqRelease, 500.0f }, { ParamIDs::loopStart, 0.9999f },
                                   { ParamIDs::loopEnd, 0.0f }, { ParamIDs::inertia, 0.0f }, { ParamIDs::sampleGain, 12.0f } }),
    };

    host::HostedPlugin hosted;
    ASSERT_TRUE (abuse::startSounding (hosted, states[0], 120.0, 44100.0, 1024, 512));

    abuse::AudioThread audio (hosted, 44100.0, 1024, 31);
    audio.start();

    const int swaps = abuse::scaled (1000);
    int saves = 0, restores = 0;
    juce::Random random (32);
    for (int i = 0; i < swaps; ++i)
    {
        // About one swap in three saves the instance's current state and restores it at once; the
        // others restore one of the four prepared states at random. Both kinds count as a restore,
        // so restores always ends equal to swaps.
        if (random.nextInt (3) == 0)
        {
            const auto own = hosted.getState();
            ++saves;
            hosted.setState (own);
        }
        else
        {
            hosted.setState (states[random.nextInt ((int) std::size (states))]);
        }
        ++restores;
        // A random argument from 0 to 3 varies how much message-thread work runs between restores.
        abuse::pump (random.nextInt (4));
    }
    // A last, longer pump before the audio thread is finished.
    abuse::pump (50);
    audio.finish();

    std::cout << "[ counts ] state restores " << restores << " (" << saves << " of the instance's own state saved just before), "
              << "audio blocks meanwhile " << audio.blocks.load() << ", parameter sets " << audio.sets << ", MIDI events "
              << audio.events << "; " << audio.audit.summary() << std::endl;
    // With 1000 swaps, for example, the audio thread must have rendered at least 1001 blocks, so
    // restores on the message thread did not starve it.
    EXPECT_GT (audio.blocks.load(), swaps) << "the audio thread kept running";
    EXPECT_TRUE (audio.audit.clean()) << audio.audit.summary();
}

// Several instances of the bundle in one process, each with its own sample and its own audio
// thread, while the message thread serves all of them.
TEST (HostAbuseInstances, SeveralInstancesEachOnItsOwnAudioThreadStayFiniteAndBounded)
{
    ScratchFolder temp;
    constexpr int numInstances = 4;
    // Rates and block sizes differ per instance, down to 7-frame blocks at 22050 Hz, and tempos
    // run 90, 110, 130 and 150 BPM for instances 0 to 3.
    constexpr double rates[numInstances] = { 44100.0, 48000.0, 96000.0, 22050.0 };
    constexpr int blocks[numInstances] = { 512, 64, 1024, 7 };

    std::vector<std::unique_ptr<host::HostedPlugin>> instances;
    std::vector<std::unique_ptr<abuse::AudioThread>> threads;
    for (int i = 0; i < numInstances; ++i)
    {
        const auto sample = abuse::writeFullScaleSample (temp.getFile(), "instance-" + juce::String (i) + ".wav");
        auto& hosted = *instances.emplace_back (std::make_unique<host::HostedPlugin>());
        ASSERT_TRUE (abuse::startSounding (hosted, abuse::hostState (sample, { { ParamIDs::trigger, 1.0f }, { ParamIDs::seqEnabled, 1.0f } }),
                                           90.0 + 20 * i, rates[i], blocks[i], 0, i == 3 ? 1 : 2))
            << "instance " << i;
        threads.push_back (std::make_unique<abuse::AudioThread> (hosted, rates[i], blocks[i], 200 + 10 * i));
    }

    for (auto& t : threads)
        t->start();
    // Runs for 10 s times the work scale, pumping in steps of 10.
    const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) (10000 * abuse::workScale());
    while (juce::Time::getMillisecondCounter() < until)
        abuse::pump (10);
    for (auto& t : threads)
        t->finish();

    abuse::OutputAudit total;
    std::int64_t sets = 0, events = 0;
    for (int i = 0; i < numInstances; ++i)
    {
        const auto& t = *threads[(size_t) i];
        EXPECT_TRUE (t.audit.clean()) << "instance " << i << ": " << t.audit.summary();
        // Every instance must have rendered more than 10 blocks over the run.
        EXPECT_GT (t.blocks.load(), 10) << "instance " << i;
        total.merge (t.audit);
        sets += t.sets;
        events += t.events;
    }
    std::cout << "[ counts ] " << numInstances << " instances for " << 10.0 * abuse::workScale() << " s: blocks "
              << total.blocks << ", samples " << total.samples << ", parameter sets " << sets << ", MIDI events " << events
              << "; peak " << total.peak << std::endl;
}
