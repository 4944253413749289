#pragma once

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>

// Small drawing rules the canvas's painting files share.
namespace canvasInk
{
    inline int wholePart (float v) { return (int) std::floor (v); }

    inline juce::PathStrokeType roundStroke (float width)
    {
        return juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    }

    inline juce::Colour at (juce::Colour c, float alpha) { return c.withAlpha (juce::jlimit (0.0f, 1.0f, alpha)); }

    // A 1 px outline drawn on whole pixels: the rectangle moved by half a pixel and shrunk by one.
    inline juce::Rectangle<float> outlineOf (juce::Rectangle<float> r)
    {
        return { r.getX() + 0.5f, r.getY() + 0.5f, std::max (r.getWidth() - 1.0f, 0.0f), std::max (r.getHeight() - 1.0f, 0.0f) };
    }
}
