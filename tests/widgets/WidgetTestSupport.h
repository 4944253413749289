#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "common/ImageProbes.h"
#include "common/JuceGuiEnvironment.h"
#include "look/KorvaneLookAndFeel.h"

#include <functional>
#include <optional>
#include <sstream>

// A clock the test steps by hand.
struct SteppedClock
{
    double nowMs = 10000.0;
    AnimationClock function() { return [this] { return nowMs; }; }
};

// One look and feel alive (so the shared font and texture exist), on a clock the test steps.
class WidgetTest : public ::testing::Test
{
protected:
    WidgetTest() { lookAndFeel->setAnimationClock (clock.function()); }

    SteppedClock clock;
    std::unique_ptr<KorvaneLookAndFeel> lookAndFeel = std::make_unique<KorvaneLookAndFeel>();
    KorvaneLookAndFeel& lf() { return *lookAndFeel; }
};

inline juce::Colour pixel (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y);
}

inline int maxAlpha (const juce::Image& image, juce::Rectangle<int> area)
{
    int best = 0;
    countPixels (image, area, [&best] (juce::Colour c) { best = juce::jmax (best, (int) c.getAlpha()); return false; });
    return best;
}

inline bool isBlank (const juce::Image& image)
{
    return countPixels (image, image.getBounds(), [] (juce::Colour c) { return c.getAlpha() != 0; }) == 0;
}
