// Saved state as a DAW sees it: the built bundle hosted through JUCE's VST3 hosting, its state
// taken from one instance and given to another.
#include "common/PluginHost.h"
#include "processor/ParameterIDs.h"

#include <gtest/gtest.h>

namespace
{
bool isHandControl (const juce::String& id)
{
    return id == ParamIDs::mouseTouch || id == ParamIDs::mouseCut || id == ParamIDs::handSpeed;
}
}

TEST (HostedState, RoundTripIntoASecondInstanceRestoresEveryParameterButTheHand)
{
    host::HostedPlugin first, second;
    ASSERT_TRUE (first.isLoaded()) << first.error();
    ASSERT_TRUE (second.isLoaded()) << second.error();

    // Every parameter away from its default, the hand ones included (saved mid-gesture). The
    // plug-in snaps what the host sends to its own steps; its text of a value shows that value at
    // the parameter's own resolution, so texts are what the two instances are compared by.
    std::map<juce::String, juce::String> expected;
    for (auto* id : ParamIDs::all)
    {
        auto* p = first.parameter (id);
        ASSERT_NE (p, nullptr) << id;
        const float d = p->getDefaultValue();
        const float v = juce::jlimit (0.0f, 1.0f, d > 0.5f ? d - 0.6f : d + 0.6f);
        p->setValueNotifyingHost (v);
        expected[id] = p->getText (v, 64);
        if (! isHandControl (id))
            ASSERT_NE (expected[id], p->getText (d, 64)) << id << " must leave its default for the test to mean anything";
    }

    const auto state = first.getState();
    ASSERT_GT (state.getSize(), 0u);
    second.setState (state);

    for (auto* id : ParamIDs::all)
    {
        auto* p = second.parameter (id);
        const auto restored = p->getText (p->getValue(), 64);
        if (isHandControl (id))
            EXPECT_EQ (restored, p->getText (p->getDefaultValue(), 64)) << id << " must not reopen held";
        else
            EXPECT_EQ (restored, expected[id]) << id;
    }
}
