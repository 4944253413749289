#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class KorvaneAudioProcessor;

// Stand-in for the disc until the real view lands: it takes its place in the layout and answers
// the editor's calls.
class PlatterComponent : public juce::Component
{
public:
    explicit PlatterComponent (KorvaneAudioProcessor&) {}

    void releaseGrab() {}
};
