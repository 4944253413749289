#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "engine/SampleData.h"

// One queue slot: the sample as the audio thread sees it (kept alive by the retained list) and
// the generation it was installed with.
struct SampleHandoff
{
    const SampleData* sample = nullptr;
    juce::uint64 generation = 0;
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
    // changed) when capacity - 1 samples are already waiting.
    bool push (std::shared_ptr<const SampleData> sample);

    // Message thread. Releases every retained sample older than the one in use.
    void pruneRetained();

    // Message thread.
    size_t numRetained() const { return retainedSamples.size(); }

    // Audio thread, once per block: takes every waiting entry and returns the newest sample,
    // or null when none waited. Intermediate entries are skipped. Never frees anything.
    const SampleData* takeNewest() noexcept;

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
