// The enums the deck's settings carry name the parameters' choices by index: a choice added to or
// moved in a parameter must move its enum with it.
#include "common/PluginHost.h"
#include "processor/KorvaneAudioProcessor.h"

#include <gtest/gtest.h>

namespace
{
// Returns an empty array when the ID is unknown or the parameter is not a choice, so the size
// assert fails instead of indexing a missing list.
juce::StringArray choicesOf (KorvaneAudioProcessor& processor, const char* id)
{
    auto* choice = dynamic_cast<juce::AudioParameterChoice*> (processor.parameters.getParameter (id));
    return choice != nullptr ? choice->choices : juce::StringArray();
}
}

TEST (ChoiceEnums, boundaryModesAndFaderCurvesAreTheParametersChoicesInOrder)
{
    host::initialiseJuce();
    KorvaneAudioProcessor processor;

    struct Case { const char* parameter; int index; const char* choice; };
    // Each enum value, cast to int, is used directly as an index into its parameter's choices, so
    // it must land on the matching text.
    const Case cases[] = {
        { ParamIDs::boundaryMode, (int) BoundaryMode::stop, "Stop" },
        { ParamIDs::boundaryMode, (int) BoundaryMode::loop, "Loop" },
        { ParamIDs::boundaryMode, (int) BoundaryMode::bounce, "Bounce" },
        { ParamIDs::faderCurve, (int) FaderCurve::sharp, "Sharp" },
        { ParamIDs::faderCurve, (int) FaderCurve::smooth, "Smooth" },
        { ParamIDs::faderCurve, (int) FaderCurve::korvane, "Korvane" },
    };
    for (const auto& c : cases)
    {
        const auto choices = choicesOf (processor, c.parameter);
        // Both parameters must have exactly three choices, so an added choice fails here even when
        // the existing ones keep their places.
        ASSERT_EQ (choices.size(), 3) << c.parameter;
        EXPECT_EQ (choices[c.index], c.choice) << c.parameter << " choice " << c.index;
    }
}

TEST (ChoiceEnums, aChoiceIndexOutsideTheChoicesTakesTheNearest)
{
    struct Case { int index; BoundaryMode mode; FaderCurve curve; };
    // Indices outside 0 to 2 clamp to the nearest end: -5 gives stop and sharp, while 3 and 1000
    // give bounce and korvane.
    const Case cases[] = {
        { -5, BoundaryMode::stop, FaderCurve::sharp },  { 0, BoundaryMode::stop, FaderCurve::sharp },
        { 1, BoundaryMode::loop, FaderCurve::smooth },  { 2, BoundaryMode::bounce, FaderCurve::korvane },
        { 3, BoundaryMode::bounce, FaderCurve::korvane }, { 1000, BoundaryMode::bounce, FaderCurve::korvane },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ ((int) boundaryModeOfChoice (c.index), (int) c.mode) << "index " << c.index;
        EXPECT_EQ ((int) faderCurveOfChoice (c.index), (int) c.curve) << "index " << c.index;
    }
}
