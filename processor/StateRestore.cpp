#include "processor/StateRestore.h"
#include "processor/ParameterIDs.h"

#include <cmath>

namespace
{
const juce::Identifier paramType { "PARAM" };
const juce::Identifier idProperty { "id" };
const juce::Identifier valueProperty { "value" };

// Live gestures that must never survive a save: the hand lets go when a project reopens.
constexpr const char* handControls[] = { ParamIDs::mouseTouch, ParamIDs::mouseCut, ParamIDs::handSpeed };

float plainDefaultOf (juce::RangedAudioParameter& parameter)
{
    return parameter.convertFrom0to1 (parameter.getDefaultValue());
}

juce::ValueTree findParam (juce::ValueTree& tree, const juce::String& id)
{
    for (auto child : tree)
        if (child.hasType (paramType) && child.getProperty (idProperty).toString() == id)
            return child;
    return {};
}
}

RestoredTreeNotes mendRestoredTree (juce::ValueTree& tree, juce::AudioProcessorValueTreeState& parameters)
{
    RestoredTreeNotes notes;

    for (auto child : tree)
    {
        if (! child.hasType (paramType))
            continue;

        const auto id = child.getProperty (idProperty).toString();
        notes.hasCutKey2 = notes.hasCutKey2 || id == ParamIDs::cutKey2Code;
        notes.hasCutKey3 = notes.hasCutKey3 || id == ParamIDs::cutKey3Code;

        auto* parameter = parameters.getParameter (id);
        if (parameter == nullptr || ! child.hasProperty (valueProperty))
            continue;

        // Read the value exactly as the parameter tree will: through var's float conversion,
        // which parses "nan" and "inf" and turns a too-large double into infinity.
        const auto value = (float) child.getProperty (valueProperty);
        if (! std::isfinite (value))
            child.setProperty (valueProperty, plainDefaultOf (*parameter), nullptr);
    }

    for (auto* id : handControls)
    {
        auto child = findParam (tree, id);
        if (! child.isValid())
        {
            child = juce::ValueTree (paramType);
            child.setProperty (idProperty, id, nullptr);
            tree.appendChild (child, nullptr);
        }
        child.setProperty (valueProperty, 0.0f, nullptr);
    }

    return notes;
}
