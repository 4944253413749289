#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// What the benchmarks share beside the tests' own kits (tests/common, on the include path).
namespace bench
{
// JUCE's GUI side (message manager, fonts, images), started once for the whole program and never
// shut down: statics of the benchmarks may use it until the program ends.
inline void initialiseJuceOnce()
{
    static auto* gui = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (gui);
}

// Paints into `target` at a display scale, as a window on a scaled display paints.
template <typename Paint>
void paintScaled (juce::Image& target, float scale, Paint&& paint)
{
    juce::Graphics g (target);
    g.addTransform (juce::AffineTransform::scale (scale));
    paint (g);
}
}
