#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The slider drawings, callable without a slider so the hover state can be chosen: the look and
// feel's overrides pass Component::isMouseOverOrDragging as showValue. x, y, width and height are
// the bounds JUCE passes (already inset by the thumb radius), and sliderPos lies within them.

// The crossfader: a thin track, a brand fill up to the thumb and a dark round thumb; never a value.
void drawCrossfader (juce::Graphics&, int x, int y, int width, int height, float sliderPos);

// Any other linear slider: a rounded track, a brand fill from its left end, a white thumb and,
// while showValue is set, the value text.
void drawGenericLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                              const juce::String& valueText, bool showValue);

// The main knob: track arc, brand value arc, knob body and either the value text (showValue) or a
// pointer.
void drawMainKnob (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                   float rotaryStartAngle, float rotaryEndAngle, const juce::String& valueText, bool showValue);

// The knob's body: a soft shadow below, a dark gradient body, a darker cap and a light rim on the
// upper left.
void drawKnobBody (juce::Graphics&, juce::Rectangle<float> box);
