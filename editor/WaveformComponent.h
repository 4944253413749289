#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class KorvaneAudioProcessor;

// Stand-in for the waveform strip until the real view lands.
class WaveformComponent : public juce::Component
{
public:
    explicit WaveformComponent (KorvaneAudioProcessor&) {}
};
