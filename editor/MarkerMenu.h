#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>

class KorvaneAudioProcessor;

// The little popup a right press on the waveform opens: it places one of the three optional
// cues (G6, A6, B6) where the press was, switching it on. The waveform view creates, places and
// deletes it; the menu only reports through onClose that it is done.
class MarkerMenu : public juce::Component
{
public:
    static constexpr int menuWidth = 252;
    static constexpr int menuHeight = 198;
    static constexpr int numRows = 3;

    // clickPosition: where the press was, as a fraction of the loop region (stored clamped).
    MarkerMenu (KorvaneAudioProcessor&, float clickPosition);
    ~MarkerMenu() override;

    // The row (0 = G6, 1 = A6, 2 = B6) under a point of the menu, -1 for none.
    static int rowAt (juce::Point<int> position);

    // Moves the row's cue to the click position and switches it on when it is off, each change
    // inside its own gesture, then calls onClose. Rows outside 0..2 do nothing.
    void chooseRow (int row);

    // Any later press elsewhere in `topLevel` (or its children) calls onClose. The listener
    // is removed again when the menu goes.
    void listenForOutsideClicks (juce::Component& topLevel);

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    // Presses anywhere in the window reach it; only those that miss the menu close it.
    struct OutsideClickListener : public juce::MouseListener
    {
        explicit OutsideClickListener (MarkerMenu& m) : menu (m) {}
        void mouseDown (const juce::MouseEvent&) override;
        MarkerMenu& menu;
    };

    const float clickPosition;
    int hoveredRow = -1;
    std::function<void()> onClose;
    OutsideClickListener outsideClickListener { *this };

private:
    const std::array<juce::Colour, numRows> rowColours;
    KorvaneAudioProcessor& processor;
    std::array<juce::RangedAudioParameter*, numRows> cueParameters {};
    std::array<juce::RangedAudioParameter*, numRows> cueOnParameters {};
    juce::WeakReference<juce::Component> listenedComponent;

    bool isRowOn (int row) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MarkerMenu)
};
