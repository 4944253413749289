#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <string>

// Probes for rendered images, shared by the view tests: a few pixels and counts, never a
// comparison against a stored picture.

inline juce::Image blankImage (int w, int h, juce::Colour fill = juce::Colours::transparentBlack)
{
    juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    if (! fill.isTransparent())
        juce::Graphics (image).fillAll (fill);
    return image;
}

// The component painted with its children into a clear image of its size, as JUCE paints it on a
// display of `scale`; `ignoreAlphaLevel` as paintEntireComponent takes it.
inline juce::Image renderComponent (juce::Component& c, float scale = 1.0f, bool ignoreAlphaLevel = true)
{
    auto image = blankImage (juce::roundToInt ((float) c.getWidth() * scale), juce::roundToInt ((float) c.getHeight() * scale));
    juce::Graphics g (image);
    if (scale != 1.0f)
        g.addTransform (juce::AffineTransform::scale (scale));
    c.paintEntireComponent (g, ignoreAlphaLevel);
    return image;
}

// A colour as a failure prints it.
inline std::string hex (juce::Colour c)
{
    return c.toDisplayString (true).toStdString();
}

// A pixel with clearly different channels: part of a brand (blue-magenta-orange) fill, not grey.
// The sum of a colour's channels: 0 black, 765 white.
inline int channelSum (juce::Colour c) { return c.getRed() + c.getGreen() + c.getBlue(); }

inline bool isColourful (juce::Colour c, int minSpread = 40)
{
    const int hi = juce::jmax (c.getRed(), c.getGreen(), c.getBlue());
    const int lo = juce::jmin (c.getRed(), c.getGreen(), c.getBlue());
    return c.getAlpha() > 40 && hi - lo >= minSpread;
}

// The pixels of `area` (clipped to the image) that pass `test`.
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

// Same size and every pixel alike.
inline bool sameImages (const juce::Image& a, const juce::Image& b)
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
