#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Stands in for a component snapshot that leaves out the child components. JUCE 7.0.5's
// Component::createComponentSnapshot always paints the children, and offers no switch to leave
// them out, so the glass backdrop shows the controls of the window behind a menu too (blurred).
// Replace the body with the JUCE call once it can leave the children out.
namespace compat
{
    inline juce::Image createComponentSnapshotWithoutChildren (juce::Component& source, juce::Rectangle<int> area, float scale)
    {
        return source.createComponentSnapshot (area, true, scale);
    }
}
