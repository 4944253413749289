#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "patterns/NeedlePath.h"
#include "patterns/PatternModel.h"

#include <array>
#include <functional>

class KorvaneAudioProcessor;

// The row of twelve note-slot keys (C5 to B5, notes 60 to 71) at the top of the sequencer
// drawer. Each key shows whether its slot holds a pattern, a small preview of the slot's needle
// curve, which slot is edited and which one plays. Clicking a key asks the drawer to edit that
// slot. The previews are a cache of the pattern bank, rebuilt only when the bank's version moves.
// Message thread only.
class SequencerKeyboard : public juce::Component
{
public:
    static constexpr int numKeys = 12;
    static constexpr int previewSamples = 32;
    static constexpr int firstNote = KorvanePatternPreset::firstNote;

    explicit SequencerKeyboard (KorvaneAudioProcessor&);

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    // The key 0 .. 11 under a point (each key also owns half the gap on either side), or -1.
    int keyAt (juce::Point<float>) const;

    // Geometry for the current size.
    float unit() const;
    float keyWidth() const;
    float keyX (int key) const;
    juce::Rectangle<float> previewArea (int key) const;
    static bool isDarkKey (int key) noexcept;

    KorvaneAudioProcessor& processor;
    std::function<void (int slot)> onSelect;

    int selectedSlot = 0;  // written by the drawer
    int playingNote = -1;  // 60 .. 71, or -1; written by the drawer's timer
    int hoveredKey = -1;
    int seenVersion = -1;  // the bank version the previews were built from
    NeedleMaterial seenMaterial;  // and what the needle was drawn over
    std::array<bool, numKeys> slotFilled {};
    std::array<std::array<float, previewSamples>, numKeys> previews {};

private:
    void rebuildPreviewsIfBankChanged();
    void paintKey (juce::Graphics&, int key) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SequencerKeyboard)
};
