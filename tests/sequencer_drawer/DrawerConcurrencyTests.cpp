// A host may restore the state, and with it reset the pattern bank, from its own thread while
// the drawer commits, refreshes and purges on the message thread. The drawer goes through the
// bank's own API only, so every copy it gets is whole and every slot stays readable.
#include "DrawerTestKit.h"

#include <atomic>
#include <thread>

namespace
{
    struct DrawerConcurrency : DrawerFixture {};
}

TEST_F (DrawerConcurrency, BankResetsOnAnotherThreadAgainstCommitsRefreshesAndPurges)
{
    std::atomic<bool> stop { false };
    std::atomic<int> resets { 0 };

    std::thread restorer ([&]
    {
        while (! stop.load (std::memory_order_relaxed))
        {
            processor->patternBank.resetPatternSlots();
            resets.fetch_add (1, std::memory_order_relaxed);
            std::this_thread::yield();
        }
    });

    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 1500.0;
    int rounds = 0;
    while (juce::Time::getMillisecondCounterHiRes() < deadline)
    {
        const int s = rounds % 12;
        drawer->selectSlot (s);
        drawer->pattern = customPattern ("Round");
        drawer->commitPattern();
        drawer->setPatternLength ((float) (1 + rounds % 8));
        drawer->timerCallback();

        // Whatever the slot holds now, it is a whole pattern of that slot.
        const auto copy = slot (s);
        const bool knownName = copy.name == "Round" || copy.name == "Back & Forth" || copy.name == "Forward"
                               || copy.name == "Empty";
        ++rounds;
        if (copy.note != 60 + s || ! knownName)
        {
            // Not an ASSERT: the restorer thread must still be joined.
            ADD_FAILURE() << "round " << rounds << ": slot " << s << " holds note " << copy.note << " named " << copy.name;
            break;
        }
    }

    stop = true;
    restorer.join();
    EXPECT_GT (resets.load(), 0);
    EXPECT_GT (rounds, 0);

    // Once the resets stop, the drawer shows what the bank holds.
    drawer->timerCallback();
    EXPECT_EQ (drawer->pattern, slot (drawer->selectedSlot));
}

// The audio thread publishes the tempo and rate the patterns play at while the lanes read them:
// a view never pairs one block's tempo with another block's rate.
TEST_F (DrawerConcurrency, TheLanesReadTheTempoAndRateTheAudioThreadPublishes)
{
    host::TestPlayHead playHead;
    processor->setPlayHead (&playHead);
    params::setPlain (processor->parameters, ParamIDs::bpm, 120.0f);
    params::setPlain (processor->parameters, ParamIDs::bpmSync, 1.0f);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        for (int i = 0; ! stop.load (std::memory_order_relaxed); ++i)
        {
            playHead.bpm = i % 2 == 0 ? 160.0 : 90.0;  // the play head is the audio thread's
            buffer.clear();
            processor->processBlock (buffer, midi);
            blocks.fetch_add (1, std::memory_order_relaxed);
        }
    });

    int reads = 0, torn = 0;
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 500.0;
    while (juce::Time::getMillisecondCounterHiRes() < deadline || blocks.load (std::memory_order_relaxed) < 100)
    {
        const auto m = drawer->canvas.needleMaterial();
        const bool knob = m.bpm == 120.0 && m.rateFactor == 1.0;
        const bool faster = m.bpm == 160.0 && std::abs (m.rateFactor - 4.0 / 3.0) < 1e-6;
        const bool slower = m.bpm == 90.0 && std::abs (m.rateFactor - 0.75) < 1e-6;
        if (! (knob || faster || slower))
            ++torn;
        drawer->timerCallback();
        ++reads;
    }

    stop = true;
    audio.join();
    processor->setPlayHead (nullptr);
    EXPECT_EQ (torn, 0) << "of " << reads << " reads";
    EXPECT_GT (reads, 0);
}
