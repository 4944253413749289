// Small pieces the editor's own files share (KorvaneAudioProcessorEditor.cpp and Editor*.cpp).
// Nothing outside the editor includes this.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace editorinternals
{
// The colour of values the user reads and types: the BPM field and the BOUNDARY choice.
inline const juce::Colour valueText { 0xFFF4F4F2 };
}
