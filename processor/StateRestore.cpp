#include "processor/StateRestore.h"
#include "processor/ParameterIDs.h"
#include "patterns/TextNumbers.h"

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
        if (child.getProperty (idProperty).toString() == id)
            return child;
    return {};
}
}

RestoredTreeNotes mendRestoredTree (juce::ValueTree& tree, juce::AudioProcessorValueTreeState& parameters)
{
    RestoredTreeNotes notes;

    // The parameter tree finds a parameter's entry by its id alone, whatever the element's
    // name, so every child is mended, not only PARAM elements.
    for (auto child : tree)
    {
        const auto id = child.getProperty (idProperty).toString();
        notes.hasCutKey2 = notes.hasCutKey2 || id == ParamIDs::cutKey2Code;
        notes.hasCutKey3 = notes.hasCutKey3 || id == ParamIDs::cutKey3Code;

        auto* parameter = parameters.getParameter (id);
        if (parameter == nullptr || ! child.hasProperty (valueProperty))
            continue;

        // Text is read by the overflow-safe reader and stored back as a number, so the
        // parameter tree never parses it: JUCE's own number parser overflows an int on an
        // exponent of ten digits. Like var's conversion, it reads "nan" and "inf" and turns a
        // too-large number into infinity.
        const auto& stored = child.getProperty (valueProperty);
        float value = 0.0f;
        if (stored.isString())
        {
            const auto text = stored.toString();
            value = TextNumbers::toFloat (TextNumbers::readDouble (text.toRawUTF8(), text.toRawUTF8() + text.getNumBytesAsUTF8()));
            child.setProperty (valueProperty, value, nullptr);
        }
        else
        {
            value = (float) stored;
        }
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
