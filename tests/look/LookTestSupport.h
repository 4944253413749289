#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "common/ImageProbes.h"
#include "common/JuceGuiEnvironment.h"
#include "look/KorvaneLookAndFeel.h"
#include "look/SharedUiResources.h"

// A test with one look and feel alive, so the shared font and texture exist.
class WithLookAndFeel : public ::testing::Test
{
protected:
    std::unique_ptr<KorvaneLookAndFeel> lookAndFeel = std::make_unique<KorvaneLookAndFeel>();
};

// Bounds of the pixels whose alpha is above the threshold; empty when there are none.
inline juce::Rectangle<int> opaqueBounds (const juce::Image& image, int alphaThreshold)
{
    int x0 = image.getWidth(), y0 = image.getHeight(), x1 = -1, y1 = -1;
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (pixels.getPixelColour (x, y).getAlpha() > alphaThreshold)
            {
                x0 = juce::jmin (x0, x); y0 = juce::jmin (y0, y);
                x1 = juce::jmax (x1, x); y1 = juce::jmax (y1, y);
            }

    return x1 < 0 ? juce::Rectangle<int>() : juce::Rectangle<int>::leftTopRightBottom (x0, y0, x1 + 1, y1 + 1);
}

// Mean absolute difference per channel value over the whole image (0..255).
inline double meanDifference (const juce::Image& a, const juce::Image& b)
{
    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData pb (b, juce::Image::BitmapData::readOnly);
    double sum = 0.0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto ca = pa.getPixelColour (x, y), cb = pb.getPixelColour (x, y);
            sum += std::abs (ca.getRed() - cb.getRed()) + std::abs (ca.getGreen() - cb.getGreen())
                 + std::abs (ca.getBlue() - cb.getBlue()) + std::abs (ca.getAlpha() - cb.getAlpha());
        }

    return sum / (4.0 * a.getWidth() * a.getHeight());
}
