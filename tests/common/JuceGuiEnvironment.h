#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// JUCE's GUI side (message manager, fonts, images) for a whole test binary, registered once per
// binary with ::testing::AddGlobalTestEnvironment. Images render without a display.
class JuceGuiEnvironment : public ::testing::Environment
{
public:
    void SetUp() override     { juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override  { juce.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};
