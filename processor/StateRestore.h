#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// What a restored parameter tree needs before it replaces the live one.
struct RestoredTreeNotes
{
    bool hasCutKey2 = false;  // the tree carries an entry for the second cut key
    bool hasCutKey3 = false;  // ... and for the third
};

// Mends a parameter tree read from a saved state, in place:
// - a value that reads as a non-finite number ("nan", "inf", or too large for a float) becomes
//   the parameter's default, so no restored parameter is ever non-finite;
// - the hand controls (mouseTouch, mouseCut, handSpeed) become 0: a project saved while the disc
//   was held must not reopen with the platter held and the deck stopped.
// Reports which of the later-added cut-key entries the tree had.
RestoredTreeNotes mendRestoredTree (juce::ValueTree& tree, juce::AudioProcessorValueTreeState& parameters);
