#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "look/KorvaneLookAndFeel.h"

#include <functional>
#include <optional>
#include <sstream>

// JUCE's GUI side (message manager, fonts, images) for the whole test binary; no display needed.
class JuceGuiEnvironment : public ::testing::Environment
{
public:
    void SetUp() override     { juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override  { juce.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};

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

inline juce::Image blankImage (int w, int h, juce::Colour fill = juce::Colours::transparentBlack)
{
    juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    if (! fill.isTransparent())
        juce::Graphics (image).fillAll (fill);
    return image;
}

inline juce::Colour pixel (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y);
}

inline std::string hex (juce::Colour c)
{
    return c.toDisplayString (true).toStdString();
}

// A pixel with clearly different channels: part of a brand (blue-magenta-orange) fill, not grey.
inline bool isColourful (juce::Colour c, int minSpread = 40)
{
    const int hi = juce::jmax (c.getRed(), c.getGreen(), c.getBlue());
    const int lo = juce::jmin (c.getRed(), c.getGreen(), c.getBlue());
    return c.getAlpha() > 40 && hi - lo >= minSpread;
}

inline int countPixels (const juce::Image& image, juce::Rectangle<int> area, const std::function<bool (juce::Colour)>& test)
{
    int n = 0;
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (test (data.getPixelColour (x, y)))
                ++n;

    return n;
}

inline int maxAlpha (const juce::Image& image, juce::Rectangle<int> area)
{
    int best = 0;
    countPixels (image, area, [&best] (juce::Colour c) { best = juce::jmax (best, (int) c.getAlpha()); return false; });
    return best;
}

inline bool imagesEqual (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;

    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData pb (b, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (pa.getPixelColour (x, y) != pb.getPixelColour (x, y))
                return false;

    return true;
}

inline bool isBlank (const juce::Image& image)
{
    return countPixels (image, image.getBounds(), [] (juce::Colour c) { return c.getAlpha() != 0; }) == 0;
}
