/*
 * Paints the call-out box background as a solid black fill of its outline path, and the corner
 * resizer as three faint dots.
 */
#include "look/KorvaneLookAndFeel.h"

#include "look/Palette.h"

void KorvaneLookAndFeel::drawCallOutBoxBackground (juce::CallOutBox&, juce::Graphics& g, const juce::Path& path, juce::Image&)
{
    g.setColour (juce::Colours::black);
    g.fillPath (path);
}

void KorvaneLookAndFeel::drawCornerResizer (juce::Graphics& g, int w, int h, bool, bool)
{
    // A diagonal of three dots towards the corner.
    g.setColour (Palette::text.withAlpha (0.25f));

    // Each 2-pixel dot's box is inset by d + 1 from both the right and bottom edges.
    for (float d : { 5.0f, 10.0f, 15.0f })
        g.fillEllipse ((float) w - d - 1.0f, (float) h - d - 1.0f, 2.0f, 2.0f);
}
