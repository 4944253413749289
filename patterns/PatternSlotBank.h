#pragma once

#include "PatternModel.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>

// The twelve patterns that notes 60 to 71 trigger. The message thread publishes immutable
// presets; the audio thread reads plain pointers without locking, allocating or freeing. A
// replaced preset stays alive for at least two seconds and for as long as the audio thread still
// plays it, and is then released on the message thread.
class PatternSlotBank
{
public:
    static constexpr int numSlots = 12;
    static constexpr double retireSeconds = 2.0;

    using Preset = const KorvanePatternPreset;
    using SharedPreset = std::shared_ptr<Preset>;

    // Seconds on a monotonic clock. Tests inject their own.
    using Clock = std::function<double()>;
    static double highResolutionSeconds() noexcept;

    PatternSlotBank();
    explicit PatternSlotBank (Clock clockToUse);
    ~PatternSlotBank();

    //==============================================================================
    // Message thread.

    // Publishes a copy of `preset` into `slot` (0 .. 11) with its note set to 60 + slot,
    // sanitised. Any other slot drops the preset and changes nothing. Returns the bank's version
    // right after this publish: a view that keeps it notices any later change, even one made
    // on another thread before it could ask getVersion().
    int installPattern (int slot, KorvanePatternPreset preset);

    // Empties all twelve slots, then installs the defaults: "Back & Forth" into slot 0 (C5) and
    // "Forward" into slot 2 (D5), both two beats long.
    void resetPatternSlots();

    // A copy of the slot's pattern, or the "Empty" pattern (forward at speed 1, fader open) for an
    // unfilled slot.
    KorvanePatternPreset getSlotPattern (int slot) const;

    // Releases the retired presets that are older than two seconds and not held by the audio
    // thread. Every publish does this too; the sequencer drawer calls it on its timer so that
    // replaced patterns go even while nothing is published.
    void purgeRetiredPatterns();

    // Rises by one with every publish (clearing a slot included).
    int getVersion() const noexcept { return version.load (std::memory_order_acquire); }

    //==============================================================================
    // Audio thread (and the views' lock-free "is this slot filled" tests).

    // The slot's published preset, or null when the slot is empty or out of range.
    const KorvanePatternPreset* getAudioSlot (int slot) const noexcept
    {
        if ((unsigned) slot >= (unsigned) numSlots)
            return nullptr;

        // Acquire pairs with publishSlotLocked's release: the preset's contents are visible
        // before its pointer.
        return audioSlots[(size_t) slot].load (std::memory_order_acquire);
    }

    // The preset the audio thread plays; null when its pattern player is idle.
    void setHeldByAudio (const KorvanePatternPreset* preset) noexcept
    {
        // Release: every read the audio thread made of the previous preset happens before the
        // message thread sees it let go (the purge loads with acquire) and frees it.
        heldByAudio.store (preset, std::memory_order_release);
    }

private:
    // Tests look at the retired list and the held preset, and empty single slots
    // (tests/common/PatternSlotBankTestAccess.h).
    friend class PatternSlotBankTestAccess;

    struct RetiredPreset
    {
        SharedPreset preset;
        double retiredAt; // seconds on the bank's clock
    };

    // The single write path of a slot. The caller holds `lock`.
    void publishSlotLocked (int slot, SharedPreset newPreset);
    // The caller holds `lock`.
    void purgeRetiredPatternsLocked();

    // Guards `slots`, `retired` and every publish. Taken by the threads that publish (the message
    // thread, or a host thread restoring a state), never by the audio thread, and never held
    // while the bank calls out.
    juce::CriticalSection lock;

    std::array<SharedPreset, numSlots> slots;                 // owning reference; empty = unfilled
    std::array<std::atomic<Preset*>, numSlots> audioSlots {}; // the audio thread's mirror of slots
    std::vector<RetiredPreset> retired;                       // oldest first
    std::atomic<Preset*> heldByAudio { nullptr };
    std::atomic<int> version { 0 };

    Clock clock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatternSlotBank)
};
