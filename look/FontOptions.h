#pragma once

#include <juce_graphics/juce_graphics.h>

// JUCE 7 has no juce::FontOptions. This carries the three options our fonts use and builds the
// font the way a FontOptions would (typeface with its own family and style names, height in
// pixels, extra kerning; everything else at JUCE's defaults). When JUCE moves on, replace
// compat::FontOptions with juce::FontOptions and toFont() with juce::Font (options).
namespace compat
{
    struct FontOptions
    {
        juce::Typeface::Ptr typeface;
        float height = 14.0f;
        float kerningFactor = 0.0f;

        FontOptions withTypeface (juce::Typeface::Ptr t) const  { auto o = *this; o.typeface = std::move (t); return o; }
        FontOptions withHeight (float h) const                  { auto o = *this; o.height = h; return o; }
        FontOptions withKerningFactor (float k) const           { auto o = *this; o.kerningFactor = k; return o; }

        juce::Font toFont() const
        {
            const juce::Font base = typeface != nullptr ? juce::Font (typeface) : juce::Font();
            return base.withHeight (height).withExtraKerningFactor (kerningFactor);
        }
    };
}
