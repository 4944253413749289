#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "patterns/PatternModel.h"

class KorvaneAudioProcessor;

// Stand-in for the sequencer panel until the real drawer lands: it keeps the fields the editor
// reads and writes. It takes no clicks and leaves a finished live take where it is.
class SequencerDrawer : public juce::Component
{
public:
    explicit SequencerDrawer (KorvaneAudioProcessor&) { setInterceptsMouseClicks (false, false); }

    void setStatus (const juce::String& text) { statusText = text; }
    void applyLiveTake() {}

    KorvanePatternPreset pattern;
    int selectedSlot = 0;
    int takeSlot = 0;
    juce::String statusText;
};
