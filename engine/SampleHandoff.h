#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "engine/SampleData.h"

// One queue slot: the sample as the audio thread sees it (kept alive by the retained list), the
// generation it was installed with, and the sample whose material it continues at another rate
// (null for a new sample).
struct SampleHandoff
{
    const SampleData* sample = nullptr;
    juce::uint64 generation = 0;
    const SampleData* continues = nullptr;
};

// An owning reference held on the message thread until the audio thread has moved past it.
struct RetainedSample
{
    juce::uint64 generation = 0;
    std::shared_ptr<const SampleData> sample;
};

// Hands loaded samples from the message thread to the audio thread without locks, and frees them
// on the message thread only. Generations rise with every install; once the audio thread has
// taken generation g, every sample below g is unreachable from it and may be released.
class SampleHandoffQueue
{
public:
    static constexpr int capacity = 64;  // at most capacity - 1 samples wait at once

    SampleHandoffQueue();

    // Message thread. Retains the sample and queues it for the audio thread; false (and nothing
    // changed) when capacity - 1 samples are already waiting. `continues` names the sample whose
    // material this one is, made again at another rate; the audio thread carries the needle over
    // only when that is the sample it plays.
    bool push (std::shared_ptr<const SampleData> sample, const SampleData* continues = nullptr);

    // Message thread. The sample pushed last, while it is retained; null before the first.
    std::shared_ptr<const SampleData> lastPushed() const;

    // Message thread. Releases every retained sample older than the one in use.
    void pruneRetained();

    // Message thread.
    size_t numRetained() const { return retainedSamples.size(); }

    // Audio thread, once per block: takes every waiting entry and returns the newest one, with
    // a null sample when none waited. Intermediate entries are skipped. Never frees anything.
    // The result continues `playing` when each entry taken continues the one before it, back to
    // `playing` (the playing file made again for one new rate after another, all handed over
    // between two blocks); otherwise it continues nothing the audio thread has played.
    SampleHandoff takeNewestEntry (const SampleData* playing = nullptr) noexcept;
    const SampleData* takeNewest() noexcept { return takeNewestEntry().sample; }

    // The generation the audio thread took last, 0 before the first.
    juce::uint64 inUse() const noexcept { return generationInUse.load (std::memory_order_acquire); }

private:
    juce::AbstractFifo handoffFifo { capacity };
    SampleHandoff handoffSlots[capacity];
    std::vector<RetainedSample> retainedSamples;  // message thread only
    juce::uint64 nextGeneration = 1;              // message thread only

    // Release by the audio thread after it stopped reading the older samples; acquire by the
    // message thread before it frees them.
    std::atomic<juce::uint64> generationInUse { 0 };
};
