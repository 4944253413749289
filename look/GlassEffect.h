#pragma once

#include "look/KorvaneLookAndFeel.h"

#include <memory>
#include <vector>

// The blurred backdrop of a popup menu window: a snapshot of the first visible desktop window
// (in the desktop's order) that lies behind it, other glass menus excepted. Null when there is
// none.
juce::Image captureBackdrop (juce::Component& window,
                             const std::vector<std::unique_ptr<KorvaneLookAndFeel::GlassEffect>>& effects);

// A half-resolution snapshot of an area of the source (in its own coordinates; parts outside the
// source stay dark), blurred twice with a 13-tap Gaussian of radius 4 and darkened by about 30 %.
// At least 8 x 8 px.
juce::Image renderBlurredSnapshot (juce::Component& source, juce::Rectangle<int> area);
