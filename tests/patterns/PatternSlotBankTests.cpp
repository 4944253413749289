/*
 * Tests PatternSlotBank, which publishes one pattern per slot for the audio thread and keeps
 * replaced patterns in a retired list until a purge frees them. A fixture injects a clock the test
 * moves by hand, and it reaches the bank's private state through PatternSlotBankTestAccess. The
 * tests cover empty and out-of-range slots, the note each slot forces, the version counter, the
 * two-second retirement delay, and the pattern the audio thread marks as held. A final two-thread
 * run checks that no read sees a freed or half-written pattern and that no audio-side call
 * allocates.
 */
#include "common/PatternTestSupport.h"
#include "patterns/PatternSlotBank.h"

#include "common/AllocationCounter.h"
#include "common/PatternSlotBankTestAccess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>

using patterntest::point;

namespace
{
    // A bank on a clock the test moves by hand.
    struct BankFixture : ::testing::Test
    {
        // The clock in seconds. The bank's lambda captures this, so moving now moves the bank's
        // clock for every later call.
        double now = 100.0;
        PatternSlotBank bank { [this] { return now; } };
        PatternSlotBankTestAccess access { bank };

        // Returns a weak pointer to the pattern a slot owns now. Once the bank drops its last
        // reference the pointer expires, which is how the tests see a pattern freed.
        std::weak_ptr<const KorvanePatternPreset> watch (int slot)
        {
            return access.slotOwner (slot);
        }

        // Sets the clock before purging, so purgeRetiredPatterns judges each retired pattern's age
        // against the new time.
        void purgeAt (double seconds)
        {
            now = seconds;
            bank.purgeRetiredPatterns();
        }

        static KorvanePatternPreset named (const char* name)
        {
            KorvanePatternPreset p;
            p.name = name;
            return p;
        }
    };
}

TEST_F (BankFixture, ConstructedBankIsEmpty)
{
    EXPECT_EQ (bank.getVersion(), 0);
    EXPECT_TRUE (access.retired().empty());
    EXPECT_EQ (access.heldByAudio(), nullptr);

    for (int slot = 0; slot < PatternSlotBank::numSlots; ++slot)
    {
        EXPECT_EQ (bank.getAudioSlot (slot), nullptr) << slot;
        EXPECT_EQ (access.slotOwner (slot), nullptr) << slot;
    }
}

// An empty slot reads as a placeholder named Empty, with note 60 plus the slot (61 here) and both
// curves flat at y 1.
TEST_F (BankFixture, EmptySlotReadsEmpty)
{
    const auto p = bank.getSlotPattern (1);

    KorvanePatternPreset want;
    want.name = "Empty";
    want.note = 61;
    want.record = { point (0, 1), point (1, 1) };
    want.fader = { point (0, 1), point (1, 1) };

    EXPECT_EQ (p, want) << ::testing::PrintToString (p);
}

// Indexes below 0 or at and past numSlots, including the int extremes, must not publish, must not
// raise the version and must not retire the pattern in slot 4. Reading them still returns an Empty
// placeholder with an in-range note.
TEST_F (BankFixture, OutOfRangeSlotsAreRefusedTable)
{
    bank.installPattern (4, named ("kept"));
    const auto versionBefore = bank.getVersion();
    const auto* kept = bank.getAudioSlot (4);

    for (int slot : { 12, -1, 13, std::numeric_limits<int>::max(), std::numeric_limits<int>::min() })
    {
        bank.installPattern (slot, named ("refused"));

        EXPECT_EQ (bank.getVersion(), versionBefore) << "slot " << slot;
        EXPECT_EQ (bank.getAudioSlot (slot), nullptr) << "slot " << slot;

        const auto p = bank.getSlotPattern (slot);
        EXPECT_EQ (p.name, "Empty") << "slot " << slot;
        EXPECT_TRUE (p.note >= 60 && p.note <= 71) << "slot " << slot << " note " << p.note;
    }

    EXPECT_EQ (bank.getAudioSlot (4), kept);
    EXPECT_TRUE (access.retired().empty());

    for (int slot = 0; slot < PatternSlotBank::numSlots; ++slot)
    {
        if (slot != 4)
        {
            EXPECT_EQ (bank.getAudioSlot (slot), nullptr) << slot;
        }
    }
}

// installPattern overwrites the note with 60 plus the slot, so 70 becomes 63 in slot 3. It also
// sanitises the rest: the NaN length becomes 2, and the record points are sorted by x with y 9
// clamped to the speed bound 4.
TEST_F (BankFixture, InstallSetsTheSlotNoteAndSanitises)
{
    auto p = named ("mine");
    p.note = 70;
    p.lengthBeats = std::numeric_limits<float>::quiet_NaN();
    p.record = { point (0.5f, 9), point (0.2f, 0) };

    bank.installPattern (3, p);

    const auto* published = bank.getAudioSlot (3);
    ASSERT_NE (published, nullptr);
    EXPECT_EQ (published->note, 63);
    EXPECT_EQ (published->lengthBeats, 2.0f);
    EXPECT_EQ (published->record, (std::vector<CurvePoint> { point (0.2f, 0), point (0.5f, 4) }));

    // getSlotPattern returns a separate copy, equal to the published pattern but at another
    // address.
    const auto copy = bank.getSlotPattern (3);
    EXPECT_EQ (copy, *published);
    EXPECT_NE (&copy, published);
}

// Every install adds exactly one to the version, whatever slot it targets, and clearing a slot
// through the test access counts as a publish too.
TEST_F (BankFixture, VersionRisesOncePerPublish)
{
    for (int i = 1; i <= 5; ++i)
    {
        bank.installPattern (i % 3, named ("v"));
        EXPECT_EQ (bank.getVersion(), i);
    }

    access.clearSlot (0);

    EXPECT_EQ (bank.getVersion(), 6) << "clearing a slot counts too";
}

// Reset clears all twelve slots and then installs two defaults, one publish each, so the version
// rises by 14. Only slots 0 and 2 end up published.
TEST_F (BankFixture, ResetInstallsTheTwoDefaults)
{
    bank.installPattern (5, named ("old"));
    const auto old = watch (5);
    const auto before = bank.getVersion();

    bank.resetPatternSlots();

    EXPECT_EQ (bank.getVersion() - before, 14) << "12 clearings and two defaults";

    const auto c5 = bank.getSlotPattern (0);
    const auto d5 = bank.getSlotPattern (2);
    EXPECT_EQ (c5.name, "Back & Forth");
    EXPECT_EQ (c5.note, 60);
    EXPECT_EQ (c5.lengthBeats, 2.0f);
    EXPECT_EQ (d5.name, "Forward");
    EXPECT_EQ (d5.note, 62);
    EXPECT_EQ (d5.lengthBeats, 2.0f);

    for (int slot = 0; slot < PatternSlotBank::numSlots; ++slot)
        EXPECT_EQ (bank.getAudioSlot (slot) != nullptr, slot == 0 || slot == 2) << slot;

    EXPECT_EQ (bank.getSlotPattern (1).name, "Empty");
    EXPECT_EQ (bank.getSlotPattern (1).note, 61);
    EXPECT_FALSE (old.expired()) << "a cleared pattern is retired, not freed at once";
}

// A is replaced at time 100 and B at 101. A purge frees a retired pattern only once it is more
// than two seconds old, not at exactly two. So A survives the purge at 102.0 and goes at 102.5,
// and B survives at 103.0 and goes at 103.1.
TEST_F (BankFixture, ReplacedPatternsAreReleasedOnlyAfterTwoSeconds)
{
    bank.installPattern (1, named ("A"));
    const auto a = watch (1);
    bank.installPattern (1, named ("B")); // A retired at 100
    const auto b = watch (1);
    now = 101.0;
    bank.installPattern (1, named ("C")); // B retired at 101

    EXPECT_EQ (access.retired().size(), 2u);

    struct Step { double at; bool aAlive, bAlive; };
    const Step steps[] = {
        { 101.9, true,  true },  // both younger than 2 s
        { 102.0, true,  true },  // A exactly 2 s old: not yet
        { 102.5, false, true },  // A 2.5 s old
        { 103.0, false, true },  // B exactly 2 s old
        { 103.1, false, false },
    };

    for (const auto& s : steps)
    {
        purgeAt (s.at);
        EXPECT_EQ (! a.expired(), s.aAlive) << "A at " << s.at;
        EXPECT_EQ (! b.expired(), s.bAlive) << "B at " << s.at;
    }

    EXPECT_TRUE (access.retired().empty());
    EXPECT_EQ (bank.getSlotPattern (1).name, "C");
}

// The pointer given to setHeldByAudio keeps that retired pattern through every purge, however old
// it is. B, retired at the same moment, is freed at the first purge past two seconds.
TEST_F (BankFixture, APatternTheAudioThreadHoldsSurvivesEveryPurge)
{
    bank.installPattern (1, named ("A"));
    const auto a = watch (1);
    bank.setHeldByAudio (bank.getAudioSlot (1));

    bank.installPattern (1, named ("B"));
    bank.installPattern (1, named ("C")); // A and B retired at 100

    for (double t : { 103.0, 110.0, 500.0 })
    {
        purgeAt (t);
        EXPECT_FALSE (a.expired()) << "held A freed at " << t;
    }

    EXPECT_EQ (access.retired().size(), 1u) << "B went, A stayed";

    // The player went idle: the next purge may release it.
    bank.setHeldByAudio (nullptr);
    // Clearing the hold frees nothing by itself; the pattern goes at the next purge, here at 501.
    EXPECT_FALSE (a.expired()) << "released only by a purge on the message thread";

    purgeAt (501.0);
    EXPECT_TRUE (a.expired());
}

// The second reset retires the playing Back & Forth and installs a new one in slot 0. Because the
// old one is still held, a purge ten seconds later keeps it.
TEST_F (BankFixture, ResetWhileAPatternPlaysKeepsIt)
{
    bank.resetPatternSlots();
    const auto playing = watch (0);
    bank.setHeldByAudio (bank.getAudioSlot (0));

    now += 10;
    bank.resetPatternSlots();
    purgeAt (now + 10);

    EXPECT_FALSE (playing.expired());
    EXPECT_NE (bank.getAudioSlot (0), access.heldByAudio()) << "slot 0 holds a fresh Back & Forth";
}

// The allocation counter covers reads of every index from -1 to numSlots, out-of-range ones
// included, plus setting and clearing the hold. The audio thread must be able to make these calls
// without touching the heap.
TEST_F (BankFixture, AudioThreadReadsAllocateNothing)
{
    bank.resetPatternSlots();

    const KorvanePatternPreset* last = nullptr;
    allocation::ScopedCounter counter;

    for (int i = 0; i < 1000; ++i)
    {
        for (int slot = -1; slot <= PatternSlotBank::numSlots; ++slot)
            if (auto* p = bank.getAudioSlot (slot))
                last = p;

        bank.setHeldByAudio (last);
        bank.setHeldByAudio (nullptr);
    }

    EXPECT_EQ (counter.allocations(), 0);
    EXPECT_NE (last, nullptr);
}

TEST (PatternSlotBank, AudioThreadNeverSeesAFreedOrHalfBuiltPattern)
{
    // Time runs four times fast so that retired patterns are freed while the "audio thread"
    // plays; a use after free shows under the address sanitizer, a torn pattern everywhere.
    const auto start = PatternSlotBank::highResolutionSeconds();
    // The clock runs at four times real speed, so 1.5 s of real time is about 6 s on the bank's
    // clock. That is long enough for patterns retired early to pass the two-second limit and be
    // freed during the run.
    PatternSlotBank bank ([start] { return start + (PatternSlotBank::highResolutionSeconds() - start) * 4.0; });

    std::atomic<bool> stop { false };
    // Starts at -1, so a thread that never stores its count fails the zero check.
    std::atomic<std::int64_t> audioAllocations { -1 };
    std::atomic<int> torn { 0 }, reads { 0 };

    std::thread audio ([&]
    {
        allocation::beginCountingOnThisThread();
        int slot = 0;

        while (! stop.load (std::memory_order_relaxed))
        {
            slot = (slot + 1) % PatternSlotBank::numSlots;
            const auto* p = bank.getAudioSlot (slot);
            // The pattern is marked held for the reads below and cleared after them. An empty slot
            // yields null, which skips the reads.
            bank.setHeldByAudio (p);

            // "Play" the pattern for a while: every point of a published pattern carries the
            // same value, so a freed or half-written pattern shows as a mismatch.
            for (int pass = 0; p != nullptr && pass < 50; ++pass)
            {
                const auto want = p->record.front().y;

                for (const auto& point : p->record)
                    if (point.y != want || point.x != want)
                        torn.fetch_add (1, std::memory_order_relaxed);
            }

            reads.fetch_add (1, std::memory_order_relaxed);
            bank.setHeldByAudio (nullptr);
        }

        audioAllocations = allocation::endCountingOnThisThread();
    });

    juce::Random random (3);
    const auto end = juce::Time::getMillisecondCounterHiRes() + 1500.0;
    int published = 0;

    while (juce::Time::getMillisecondCounterHiRes() < end)
    {
        KorvanePatternPreset p;
        // value lies in 0..0.999, inside both the x range and the speed range. Sanitising on
        // install therefore leaves all 64 points at (value, value), so the audio thread can
        // compare the x and y of every point with the first y.
        const auto value = (float) random.nextInt (1000) / 1000.0f;

        for (int i = 0; i < 64; ++i)
            p.record.push_back (point (value, value));

        // Each install into an occupied slot retires its previous pattern. The purge right after
        // frees those older than two seconds on the bank's clock unless the audio thread holds
        // one.
        bank.installPattern (random.nextInt (PatternSlotBank::numSlots), std::move (p));
        ++published;

        bank.purgeRetiredPatterns();

        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }

    stop = true;
    audio.join();

    EXPECT_EQ (torn.load(), 0);
    EXPECT_EQ (audioAllocations.load(), 0);
    EXPECT_GT (reads.load(), 0);
    EXPECT_LT (PatternSlotBankTestAccess (bank).retired().size(), (size_t) published) << "old patterns were released while the audio thread ran";
}
