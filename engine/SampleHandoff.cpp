#include "engine/SampleHandoff.h"

SampleHandoffQueue::SampleHandoffQueue()
{
    // Pending entries plus the one in use: the list never needs to grow past this.
    retainedSamples.reserve ((size_t) capacity + 1);
}

bool SampleHandoffQueue::push (std::shared_ptr<const SampleData> sample, const SampleData* continues)
{
    if (sample == nullptr)
        return false;

    const auto generation = nextGeneration++;
    retainedSamples.push_back ({ generation, sample });

    const auto scope = handoffFifo.write (1);
    if (scope.blockSize1 + scope.blockSize2 < 1)
    {
        retainedSamples.pop_back();
        return false;
    }

    // The slot is written before the scope's end publishes the write index.
    auto& slot = handoffSlots[scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2];
    slot.sample = sample.get();
    slot.generation = generation;
    slot.continues = continues;
    return true;
}

std::shared_ptr<const SampleData> SampleHandoffQueue::lastPushed() const
{
    // Pushes append in generation order and the prune keeps the newest, so the last entry is it.
    return retainedSamples.empty() ? nullptr : retainedSamples.back().sample;
}

void SampleHandoffQueue::pruneRetained()
{
    const auto inUseNow = inUse();
    retainedSamples.erase (std::remove_if (retainedSamples.begin(), retainedSamples.end(),
                                           [inUseNow] (const RetainedSample& r) { return r.generation < inUseNow; }),
                           retainedSamples.end());
}

SampleHandoff SampleHandoffQueue::takeNewestEntry (const SampleData* playing) noexcept
{
    SampleHandoff newest;
    bool any = false;
    const SampleData* along = playing;  // what the entries so far carry the material of; null once one does not
    const auto take = [&] (const SampleHandoff& entry)
    {
        newest = entry;
        along = along != nullptr && entry.continues == along ? entry.sample : nullptr;
    };
    {
        const auto scope = handoffFifo.read (capacity);
        for (int i = 0; i < scope.blockSize1; ++i)
            take (handoffSlots[scope.startIndex1 + i]);
        for (int i = 0; i < scope.blockSize2; ++i)
            take (handoffSlots[scope.startIndex2 + i]);
        any = scope.blockSize1 + scope.blockSize2 > 0;
    }  // marks them all read

    if (! any || newest.sample == nullptr)
        return {};
    newest.continues = along != nullptr ? playing : nullptr;
    generationInUse.store (newest.generation, std::memory_order_release);
    return newest;
}
