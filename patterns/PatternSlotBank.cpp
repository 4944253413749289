#include "PatternSlotBank.h"

#include "FactoryPatterns.h"

double PatternSlotBank::highResolutionSeconds() noexcept
{
    return juce::Time::getMillisecondCounterHiRes() * 0.001;
}

PatternSlotBank::PatternSlotBank() : PatternSlotBank (&PatternSlotBank::highResolutionSeconds) {}

PatternSlotBank::PatternSlotBank (Clock clockToUse)
    : clock (clockToUse != nullptr ? std::move (clockToUse) : Clock (&PatternSlotBank::highResolutionSeconds))
{
    for (auto& p : audioSlots)
        p.store (nullptr, std::memory_order_relaxed);
}

// Members go in reverse order: the retired list first, then the slots, then the lock. The audio
// thread has stopped by now.
PatternSlotBank::~PatternSlotBank() = default;

int PatternSlotBank::installPattern (int slot, KorvanePatternPreset preset)
{
    if ((unsigned) slot >= (unsigned) numSlots)
        return getVersion();

    preset.note = KorvanePatternPreset::firstNote + slot;
    preset.sanitise();

    // One allocation for the control block and the preset, made before the lock is taken.
    auto shared = std::make_shared<Preset> (std::move (preset));

    // Every publish counts the version under this lock, so the value read here is our own.
    const juce::ScopedLock sl (lock);
    publishSlotLocked (slot, std::move (shared));
    return getVersion();
}

void PatternSlotBank::publishSlotLocked (int slot, SharedPreset newPreset)
{
    jassert ((unsigned) slot < (unsigned) numSlots);

    if ((unsigned) slot >= (unsigned) numSlots)
        return;

    const auto index = (size_t) slot;

    // Release pairs with getAudioSlot's acquire. From here on a note-on plays the new pattern.
    audioSlots[index].store (newPreset.get(), std::memory_order_release);

    // The audio thread may have read the old pointer just now: the retired list keeps it alive.
    if (slots[index] != nullptr)
        retired.push_back ({ std::move (slots[index]), clock() });

    slots[index] = std::move (newPreset);

    // Release: a view that sees the new version also sees the new slot pointer.
    version.fetch_add (1, std::memory_order_release);

    purgeRetiredPatternsLocked();
}

void PatternSlotBank::purgeRetiredPatterns()
{
    const juce::ScopedLock sl (lock);
    purgeRetiredPatternsLocked();
}

void PatternSlotBank::purgeRetiredPatternsLocked()
{
    const auto now = clock();

    // Acquire pairs with setHeldByAudio's release (see there).
    const auto* held = heldByAudio.load (std::memory_order_acquire);

    // The age test alone covers the moment between the audio thread reading a slot and naming
    // the preset in heldByAudio; the held test covers everything after.
    retired.erase (std::remove_if (retired.begin(), retired.end(),
                                   [&] (const RetiredPreset& r)
                                   {
                                       return now - r.retiredAt > retireSeconds && r.preset.get() != held;
                                   }),
                   retired.end());
}

void PatternSlotBank::resetPatternSlots()
{
    for (int slot = 0; slot < numSlots; ++slot)
    {
        const juce::ScopedLock sl (lock);
        publishSlotLocked (slot, nullptr);
    }

    constexpr int c5 = KorvanePatternPreset::firstNote, d5 = c5 + 2;
    auto backAndForth = makeFactoryPattern (2, c5, 1.0f);
    auto forward = makeFactoryPattern (0, d5, 1.0f);

    for (auto* p : { &backAndForth, &forward })
    {
        p->lengthBeats = 2.0f;
        p->sanitise();
    }

    installPattern (backAndForth.note - KorvanePatternPreset::firstNote, backAndForth);
    installPattern (forward.note - KorvanePatternPreset::firstNote, forward);
}

KorvanePatternPreset PatternSlotBank::getSlotPattern (int slot) const
{
    {
        const juce::ScopedLock sl (lock);

        if ((unsigned) slot < (unsigned) numSlots && slots[(size_t) slot] != nullptr)
            return *slots[(size_t) slot];
    }

    // Normal forward speed with the fader open. Built outside the lock: it needs nothing of
    // the bank. An out-of-range slot still gets a note inside 60 .. 71.
    KorvanePatternPreset empty;
    empty.name = "Empty";
    empty.note = juce::jlimit (KorvanePatternPreset::firstNote, KorvanePatternPreset::lastNote,
                               KorvanePatternPreset::firstNote + juce::jlimit (-1, numSlots, slot));
    empty.lengthBeats = 2.0f;
    empty.startPos = 0.5f;
    empty.faderStepped = false;
    empty.loop = true;
    empty.loopSample = true;
    empty.recordPosition = false;
    empty.faderStandalone = false;
    empty.record = { { 0, 1 }, { 1, 1 } };
    empty.fader = { { 0, 1 }, { 1, 1 } };
    return empty;
}
