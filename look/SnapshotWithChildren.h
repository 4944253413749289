#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The glass backdrop's snapshot of the window behind a menu, child components included: JUCE
// 7.0.5's Component::createComponentSnapshot always paints the children and offers no switch to
// leave them out, so the backdrop shows the window's controls too (blurred). A JUCE that can leave
// them out would change the look; this one place is where that choice would be made.
namespace compat
{
    inline juce::Image snapshotWithChildren (juce::Component& source, juce::Rectangle<int> area, float scale)
    {
        return source.createComponentSnapshot (area, true, scale);
    }
}
