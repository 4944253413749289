#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

// Reading the style properties the views put on their components. A missing property is a void
// var, which reads as false or 0: the plain style of every drawing.
namespace StyleReading
{
    inline bool flag (const juce::Component& c, const juce::Identifier& key)
    {
        return (bool) c.getProperties()[key];
    }

    inline int integer (const juce::Component& c, const juce::Identifier& key)
    {
        return (int) c.getProperties()[key];
    }

    inline double number (const juce::Component& c, const juce::Identifier& key, double whenMissing = 0.0)
    {
        const auto* value = c.getProperties().getVarPointer (key);

        if (value == nullptr)
            return whenMissing;

        // A non-finite value would put NaN into path coordinates: read it as the plain style.
        const auto v = (double) *value;
        return std::isfinite (v) ? v : 0.0;
    }

    inline double number01 (const juce::Component& c, const juce::Identifier& key, double whenMissing = 0.0)
    {
        return juce::jlimit (0.0, 1.0, number (c, key, whenMissing));
    }

    // Colour::withAlpha asserts outside 0..1 in debug builds; the drawings clamp instead.
    inline juce::Colour at (juce::Colour c, float alpha)
    {
        return c.withAlpha (juce::jlimit (0.0f, 1.0f, alpha));
    }
}
