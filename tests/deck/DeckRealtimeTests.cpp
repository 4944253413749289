/*
 * Checks that renderDeck allocates nothing and takes no lock on each running kernel path. Also
 * checks that the deck's published atomics stay in range while another thread reads them during
 * rendering, and that a new deck refers to the shared sinc table. exerciseDeck drives one deck
 * through a changing mix of settings and requests, with chunk lengths from 1 to 32 frames.
 */
#include <gtest/gtest.h>

#include "common/AllocationCounter.h"
#include "common/DeckTestKit.h"

#include <thread>

using namespace decktest;

namespace
{
// One second of everything the deck does: speed changes, reversals, jumps of every kind, loop
// wraps, bounces, one-pass parking, hand scratching and a closed gate, in 32-frame chunks.
void exerciseDeck (DeckVoice& deck, juce::AudioBuffer<float>& out, int chunks)
{
    for (int c = 0; c < chunks; ++c)
    {
        DeckSettings s;
        s.gateOpen = (c % 50) < 45;
        // Speeds from -4 to 4, each ramping up by 0.5 within its chunk.
        s.speedStart = (float) ((c % 9) - 4);
        s.speedEnd = s.speedStart + 0.5f;
        s.reverse = (c / 7) % 2 == 1;
        s.retrigger = (c / 40) % 3 == 0;
        s.boundaryMode = (BoundaryMode) ((c / 13) % 3);
        s.handTouch = (c / 17) % 4 == 1;
        s.handSpeedStart = -3.0f;
        s.handSpeedEnd = 3.0f;
        s.loopStart = 0.1f + 0.05f * (float) ((c / 100) % 5);
        s.loopEnd = 0.6f;
        s.faderStart = 0.3f;
        s.faderEnd = 0.9f;
        s.faderCurve = (FaderCurve) (c % 3);
        if (c % 11 == 0)
            deck.pendingNeedle = 0.37f;
        if (c % 23 == 0)
            deck.pendingCue = 0.5f;
        if (c % 31 == 0)
            deck.pendingSyncSeconds = 0.77;
        // Lengths 1 to 32, always within the 32-frame buffer.
        renderDeck (deck, out, 0, 1 + c % 32, s);
    }
}
} // namespace

TEST (DeckRealtime, renderingAllocatesNothingAndTakesNoLockOnEitherKernelPath)
{
    const auto sine = makeSine (96000, 44100.0, 1000.0, 0.5f, 2, 0.25f);

    for (SincPath path : runningSincPaths())
    {
        DeckVoice deck;
        deck.sincPath = path;
        prepareDeck (deck, 48000.0);
        setDeckSample (deck, &sine);
        juce::AudioBuffer<float> out (2, 32);
        // Ten warm-up chunks run before the counter starts.
        exerciseDeck (deck, out, 10); // anything lazy happens outside the count

        allocation::ScopedCounter counter;
        exerciseDeck (deck, out, 3000);
        const char* name = sincPathName (path);
        EXPECT_EQ (counter.allocations(), 0) << name << ": " << counter.bytes() << " bytes";
        EXPECT_EQ (counter.locks(), 0) << name;
    }
}

TEST (DeckRealtime, publishedValuesCanBeReadWhileRendering)
{
    // Run under ThreadSanitizer this shows the published values are the only shared state.
    const auto sine = makeSine (96000, 48000.0, 1000.0, 0.5f, 2, 0.25f);
    DeckVoice deck;
    prepareDeck (deck, 48000.0);
    setDeckSample (deck, &sine);
    juce::AudioBuffer<float> out (2, 32);

    std::atomic<bool> stop { false };
    std::atomic<int> reads { 0 };
    std::atomic<bool> outOfRange { false };
    std::thread view ([&]
    {
        while (! stop.load())
        {
            const float needle = deck.uiNeedle.load (std::memory_order_relaxed);
            const float region = deck.uiRegionPosition.load (std::memory_order_relaxed);
            const float rotation = deck.uiRotation.load (std::memory_order_relaxed);
            const int motor = deck.uiMotorState.load (std::memory_order_relaxed);
            // The negated test also flags NaN, since every comparison with NaN is false. Motor
            // states must be 0, 1 or 2.
            if (! (needle >= 0.0f && needle <= 1.0f && region >= 0.0f && region <= 1.0f && rotation >= 0.0f
                   && rotation <= 1.0f && motor >= 0 && motor <= 2))
                outOfRange = true;
            reads.fetch_add (1);
        }
    });

    exerciseDeck (deck, out, 3000);
    // Waits for at least 100 reads, so the range check has seen values even if rendering finished
    // first.
    while (reads.load() < 100)
        std::this_thread::yield();
    stop = true;
    view.join();

    EXPECT_FALSE (outOfRange.load());
}

TEST (DeckRealtime, constructingADeckBuildsTheSharedTable)
{
    DeckVoice deck;
    EXPECT_EQ (deck.sincTable, sincTable());
}
