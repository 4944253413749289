#pragma once

#include <juce_graphics/juce_graphics.h>

// Every font of the interface is the embedded Nunito Bold, its height snapped to a quarter pixel
// and cached by (style, kerning, size) while a look and feel exists.

// Height in quarter pixels: max(h, 10) x 1.25 x 4, in single precision, halves to even.
int fontSizeKey (float height);
// round(kerning x 1000), halves to even.
int fontKerningKey (float kerning);

// style below 1 picks the regular face, 1 and above the bold one (both are Nunito Bold).
juce::Font makeFont (float height, int style, float kerning);
juce::Font makeTextFont (float height, bool bold, float kerning);

// Width of the text laid out on one line, whitespace included. An empty text measures 0.
float textWidth (const juce::Font&, const juce::String&);

// The text cut to fit maxWidth: unchanged when it fits; otherwise its longest shorter prefix
// that fits, followed by an ellipsis only when prefix and ellipsis fit together.
juce::String fitTextWithEllipsis (const juce::Font&, const juce::String&, float maxWidth);

void drawTextWithEllipsis (juce::Graphics&, const juce::String& text, juce::Rectangle<int> area,
                           juce::Font font, juce::Justification justification);

void drawAutoSizedText (juce::Graphics&, const juce::String& text, juce::Rectangle<int> area,
                        juce::Justification, float maxHeight, float kerning, bool bold);
