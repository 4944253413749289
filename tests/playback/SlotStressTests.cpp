// The message thread publishes and purges patterns as fast as it can while the audio thread
// plays scripted notes over them. Built to run under ThreadSanitizer and AddressSanitizer too:
// any race on a slot, or a preset freed while the audio thread still reads it, is reported there.
#include "common/AllocationCounter.h"
#include "common/BlockTestKit.h"
#include "common/PatternMakers.h"
#include "common/PatternSlotBankTestAccess.h"

#include <thread>

namespace
{
using blocktest::ProcessorTest;
using patterntest::point;
}

TEST_F (ProcessorTest, SlotPublishesAndPurgesAgainstScriptedNotesNeverAllocateLockOrFreeOnTheAudioThread)
{
    ASSERT_TRUE (processor->installSample (blocktest::makeTone (22050), "/tmp/stress.wav", false));
    process (256);
    set (ParamIDs::seqEnabled, 1.0f);
    set (ParamIDs::seqRelease, 20.0f);
    set (ParamIDs::bpm, 300.0f);  // short passes: a wrap, and so a slot read, every few blocks

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::int64_t audioAllocations = -1, audioLocks = -1;

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        midi.ensureSize (4096);
        // Scripted: each block starts or releases notes on the two default slots and on slots the
        // publisher fills, now and then with an all-notes-off.
        const int script[][3] = { { 0x90, 60, 100 }, { 0x90, 62, 100 }, { 0x80, 60, 0 }, { 0x90, 64, 100 },
                                  { 0x80, 62, 0 }, { 0xb0, 123, 0 }, { 0x90, 61, 100 }, { 0x80, 64, 0 } };
        allocation::ScopedCounter counter;
        int step = 0;
        while (! stop.load (std::memory_order_relaxed))
        {
            midi.clear();
            for (int e = 0; e < 2; ++e, ++step)
            {
                const auto& s = script[step % 8];
                const juce::uint8 bytes[] = { (juce::uint8) s[0], (juce::uint8) s[1], (juce::uint8) s[2] };
                midi.addEvent (bytes, 3, (step * 13) % 64);
            }
            processor->processBlock (buffer, midi);
            blocks.fetch_add (1, std::memory_order_relaxed);
        }
        audioAllocations = counter.allocations();
        audioLocks = counter.locks();
    });

    // The publisher: keep replacing the played slots with fresh presets and purge the retired
    // ones, long enough (past the two-second retire age) that presets are really freed.
    int publishes = 0;
    // At least 3.5 s, and on a loaded machine (or under a sanitizer) until both threads have
    // done their share, for at most 30 s.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto enough = [&]
    {
        const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;
        return elapsed > 30000.0 || (elapsed > 3500.0 && publishes > 2000 && blocks.load() > 1000);
    };
    juce::Random random (42);
    while (! enough())
    {
        KorvanePatternPreset p;
        p.lengthBeats = 0.25f + random.nextFloat();
        p.loopSample = random.nextBool();
        p.record = { point (0.0f, 2.0f * random.nextFloat() - 1.0f), point (1.0f, 1.0f) };
        const int slot = publishes % 3 == 0 ? 0 : (publishes % 3 == 1 ? 2 : 4);
        processor->patternBank.installPattern (slot, p);
        if (publishes % 500 == 0)
            processor->patternBank.resetPatternSlots();
        processor->patternBank.purgeRetiredPatterns();
        ++publishes;
        if (publishes % 64 == 0)
            std::this_thread::yield();
    }
    stop.store (true);
    audio.join();

    EXPECT_GT (publishes, 2000);
    EXPECT_GT (blocks.load(), 1000);
    EXPECT_EQ (audioAllocations, 0) << "over " << blocks.load() << " blocks";
    if (allocation::locksAreCounted())
    {
        EXPECT_EQ (audioLocks, 0) << "over " << blocks.load() << " blocks";
    }

    // Presets really were freed along the way, here on the publishing thread (the audio thread
    // owns none): after a last purge only those younger than the retire age, or the one the
    // audio thread still plays, are left.
    const double now = PatternSlotBank::highResolutionSeconds();  // the purge looks no earlier
    processor->patternBank.purgeRetiredPatterns();
    const PatternSlotBankTestAccess bank (processor->patternBank);
    const auto* held = bank.heldByAudio();
    const auto retired = bank.retired();
    EXPECT_LT ((int) retired.size(), publishes);
    for (const auto& r : retired)
        EXPECT_TRUE (now - r.retiredAt <= PatternSlotBank::retireSeconds || r.preset == held)
            << "a preset retired " << now - r.retiredAt << " s ago is still kept";
}
