#pragma once

#include "patterns/PatternSlotBank.h"

#include <vector>

// What tests look at inside a pattern bank: the owning pointer of a slot, the retired list and
// the preset the audio thread holds, each read under the bank's own lock where the bank keeps it
// there. Emptying a single slot goes through the bank's one write path, as a reset does.
class PatternSlotBankTestAccess
{
public:
    explicit PatternSlotBankTestAccess (PatternSlotBank& b) : bank (b) {}

    PatternSlotBank::SharedPreset slotOwner (int slot) const
    {
        const juce::ScopedLock sl (bank.lock);
        return bank.slots[(size_t) slot];
    }

    void clearSlot (int slot)
    {
        const juce::ScopedLock sl (bank.lock);
        bank.publishSlotLocked (slot, nullptr);
    }

    // A retired preset as the bank keeps it, without taking a share of it.
    struct Retired
    {
        const KorvanePatternPreset* preset;
        double retiredAt;
    };

    std::vector<Retired> retired() const
    {
        const juce::ScopedLock sl (bank.lock);
        std::vector<Retired> out;
        for (const auto& r : bank.retired)
            out.push_back ({ r.preset.get(), r.retiredAt });
        return out;
    }

    const KorvanePatternPreset* heldByAudio() const { return bank.heldByAudio.load(); }

private:
    PatternSlotBank& bank;
};
