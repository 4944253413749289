#include "WidgetTestSupport.h"

#include "look/Palette.h"
#include "look/Sliders.h"
#include "look/StyleContract.h"

#include <cmath>

namespace
{
    // A real horizontal slider with the look and feel, painted as JUCE paints it.
    struct LinearSliderFixture
    {
        juce::Slider slider { juce::Slider::LinearHorizontal, juce::Slider::NoTextBox };

        LinearSliderFixture (KorvaneLookAndFeel& lf, const juce::String& id, int width, int height)
        {
            slider.setLookAndFeel (&lf);
            slider.setComponentID (id);
            slider.setRange (0.0, 1.0);
            slider.setBounds (0, 0, width, height);
        }

        ~LinearSliderFixture() { slider.setLookAndFeel (nullptr); }

        juce::Image paintAt (double value)
        {
            slider.setValue (value, juce::dontSendNotification);
            return slider.createComponentSnapshot (slider.getLocalBounds(), true, 1.0f);
        }
    };

    // The horizontal centre of the pixels in a row that pass a test (their mean x + 0.5).
    double centreOf (const juce::Image& image, int row, const std::function<bool (juce::Colour)>& test)
    {
        double sum = 0.0;
        int n = 0;
        for (int x = 0; x < image.getWidth(); ++x)
            if (test (pixel (image, x, row)))
            {
                sum += x + 0.5;
                ++n;
            }
        return n > 0 ? sum / n : -1.0;
    }

    bool isWhiteThumb (juce::Colour c)    { return c.getAlpha() > 250 && c.getRed() > 250 && c.getGreen() > 250 && c.getBlue() > 250; }
    bool isCrossfaderThumb (juce::Colour c) { return c.getAlpha() > 250 && std::abs (c.getRed() - 0x25) <= 2 && std::abs (c.getBlue() - 0x27) <= 2; }
}

//==============================================================================
// JUCE insets the travel by the thumb radius (8 px) and maps the value onto what is left; the
// thumb must be drawn right there, including the first and last 8 px of travel.
TEST_F (WidgetTest, linearSlider_thumbFollowsTheValueOverTheWholeTravel)
{
    struct Row { juce::String id; const std::function<bool (juce::Colour)> thumb; };
    const Row kinds[] = { { "someSlider", isWhiteThumb }, { ComponentIds::mainCrossfader, isCrossfaderThumb } };

    for (const auto& kind : kinds)
    {
        LinearSliderFixture fixture (lf(), kind.id, 200, 30);
        const double travelStart = 8.0, travel = 184.0;

        for (double value : { 0.0, 0.02, 0.04, 0.5, 0.96, 0.98, 1.0 })
        {
            const auto image = fixture.paintAt (value);
            const double expected = travelStart + value * travel;
            const double centre = centreOf (image, 15, kind.thumb);
            EXPECT_NEAR (centre, expected, 0.75) << kind.id << " at " << value << ": thumb centre " << centre << ", value at " << expected;
        }
    }
}

TEST_F (WidgetTest, linearSlider_genericFillStartsAtTheTrackEndAndCrossfaderFillAtTheThumb)
{
    LinearSliderFixture generic (lf(), "someSlider", 200, 30);
    LinearSliderFixture crossfader (lf(), ComponentIds::mainCrossfader, 200, 30);

    // The generic track and fill start 6 px in (2 px before the travel); at the minimum the
    // 2 px of fill lie under the thumb.
    const auto genericQuarter = generic.paintAt (0.25);
    EXPECT_EQ (pixel (genericQuarter, 4, 15).getAlpha(), 0) << "nothing before the track end";
    EXPECT_TRUE (isColourful (pixel (genericQuarter, 7, 15), 20)) << "fill from the track end: " << hex (pixel (genericQuarter, 7, 15));

    const auto crossfaderMin = crossfader.paintAt (0.0);
    EXPECT_EQ (countPixels (crossfaderMin, crossfaderMin.getBounds(), [] (juce::Colour c) { return isColourful (c, 30); }), 0)
        << "a crossfader at its minimum has no fill";

    // Half way: fill up to the thumb, track beyond it.
    const auto genericHalf = generic.paintAt (0.5);
    EXPECT_TRUE (isColourful (pixel (genericHalf, 60, 15), 20)) << hex (pixel (genericHalf, 60, 15));
    EXPECT_FALSE (isColourful (pixel (genericHalf, 150, 15), 20)) << hex (pixel (genericHalf, 150, 15));
    EXPECT_NEAR (pixel (genericHalf, 150, 15).getAlpha(), 36, 2) << "track in white at 0.14";

    const auto crossfaderHalf = crossfader.paintAt (0.5);
    EXPECT_TRUE (isColourful (pixel (crossfaderHalf, 60, 15), 20)) << hex (pixel (crossfaderHalf, 60, 15));
    EXPECT_NEAR (pixel (crossfaderHalf, 150, 15).getAlpha(), 97, 3) << "crossfader track in white at 0.38";
}

TEST_F (WidgetTest, linearSlider_thumbDiameterFollowsHeight)
{
    struct Row { int height; int diameter; };
    const Row rows[] = { { 10, 9 }, { 16, 15 }, { 40, 15 } };

    for (const auto& row : rows)
    {
        auto image = blankImage (100, row.height);
        juce::Graphics g (image);
        drawGenericLinearSlider (g, 8, 0, 84, row.height, 50.0f, "0.5", false);

        int width = 0;
        const int y = row.height / 2;
        for (int x = 0; x < 100; ++x)
            if (pixel (image, x, y).getAlpha() > 128 && pixel (image, x, y).getRed() > 250)
                ++width;
        EXPECT_NEAR (width, row.diameter, 1) << "height " << row.height;
    }
}

TEST_F (WidgetTest, linearSlider_valueTextOnlyWhileHovered)
{
    for (double value : { 0.0, 0.5, 1.0 })
    {
        const float pos = 8.0f + (float) value * 184.0f;
        const auto text = juce::String (value, 2);

        for (bool hover : { false, true })
        {
            auto image = blankImage (200, 40);
            juce::Graphics g (image);
            drawGenericLinearSlider (g, 8, 0, 184, 40, pos, text, hover);

            // The text (F4F4F2) draws over track, fill and thumb (pure white); count its solid grey pixels.
            const int textPixels = countPixels (image, image.getBounds(), [] (juce::Colour c)
            {
                return c.getAlpha() > 200 && c.getRed() >= 236 && c.getRed() <= 250
                    && std::abs (c.getRed() - c.getGreen()) <= 4 && std::abs (c.getRed() - c.getBlue()) <= 4;
            });
            EXPECT_EQ (textPixels > 10, hover) << "value " << value << (hover ? " hovered" : " not hovered") << ": " << textPixels << " text pixels";
        }
    }
}

// The value text is centred over the track, where the thumb sits at mid travel: a dark rim keeps
// its light glyphs apart from the white thumb.
TEST_F (WidgetTest, linearSlider_valueTextOverTheWhiteThumbHasADarkRim)
{
    const float pos = 8.0f + 0.5f * 184.0f;   // the thumb under the middle of the text
    const juce::Rectangle<int> thumb (juce::roundToInt (pos) - 6, 20 - 6, 12, 12);

    for (bool hover : { false, true })
    {
        auto image = blankImage (200, 40);
        juce::Graphics g (image);
        drawGenericLinearSlider (g, 8, 0, 184, 40, pos, "0.50", hover);

        const int dark = countPixels (image, thumb, [] (juce::Colour c)
        {
            return c.getAlpha() > 200 && c.getRed() < 120 && c.getGreen() < 120 && c.getBlue() < 120;
        });

        if (hover)
            EXPECT_GT (dark, 12) << "dark rim pixels over the thumb while hovered";
        else
            EXPECT_EQ (dark, 0) << "the idle thumb is plain white";
    }
}

//==============================================================================
namespace
{
    constexpr float knobStart = juce::MathConstants<float>::pi * 1.2f;
    constexpr float knobEnd = juce::MathConstants<float>::pi * 2.8f;

    juce::Image drawKnob (float proportion, bool hover, int size = 80)
    {
        auto image = blankImage (size, size);
        juce::Graphics g (image);
        drawMainKnob (g, 0, 0, size, size, proportion, knobStart, knobEnd, "12.5", hover);
        return image;
    }

    juce::Point<int> onCircle (float angle, float radius, float size = 80.0f)
    {
        return { (int) std::floor (size / 2.0f + radius * std::sin (angle)), (int) std::floor (size / 2.0f - radius * std::cos (angle)) };
    }
}

// An 80 px knob: arc radius 36.8, body half-size 28.3; the pointer runs from 14.2 to 23.8 px out.
TEST_F (WidgetTest, knob_valueArcPointerAndHoverTextTable)
{
    struct Row { float proportion; bool hover; };
    const Row rows[] = { { 0.0f, false }, { 0.0f, true }, { 0.5f, false }, { 0.5f, true }, { 1.0f, false }, { 1.0f, true } };

    const float R = 0.46f * 80.0f, k = 0.77f * R;

    for (const auto& row : rows)
    {
        const auto image = drawKnob (row.proportion, row.hover);
        const float angle = knobStart + row.proportion * (knobEnd - knobStart);
        const auto name = juce::String (row.proportion) + (row.hover ? " hovered" : "");

        // Value arc: a quarter of the way round is lit once the value has passed it.
        const auto early = onCircle (knobStart + 0.25f * (knobEnd - knobStart), R);
        EXPECT_EQ (isColourful (pixel (image, early.x, early.y), 20), row.proportion > 0.25f)
            << name << ": arc at a quarter " << hex (pixel (image, early.x, early.y));

        // At the start angle there is only the hairline track.
        const auto startPoint = onCircle (knobStart + 0.02f, R);
        EXPECT_EQ (isColourful (pixel (image, startPoint.x, startPoint.y), 20), row.proportion > 0.0f)
            << name << ": arc at the start " << hex (pixel (image, startPoint.x, startPoint.y));

        // The pointer, in the value's direction, only when not hovered.
        const auto tip = onCircle (angle, 0.7f * k);
        const auto tipColour = pixel (image, tip.x, tip.y);
        EXPECT_EQ (tipColour.getRed() > 200, ! row.hover) << name << ": pointer pixel " << hex (tipColour);

        // The value text, near the centre, only when hovered.
        const int textPixels = countPixels (image, { 40 - 20, 40 - 8, 40, 16 }, [] (juce::Colour c) { return c.getRed() > 150 && c.getAlpha() > 200; });
        EXPECT_EQ (textPixels > 0, row.hover) << name << ": " << textPixels << " text pixels";
    }
}

TEST_F (WidgetTest, knob_bodyShadowFallsBelow)
{
    const auto image = drawKnob (0.5f, true);
    const float R = 0.46f * 80.0f, k = 0.77f * R;

    // The six stacked ellipses shift down: more shadow just below the body than just above it.
    const int below = pixel (image, 40, (int) (40.0f + k + 1.5f)).getAlpha();
    const int above = pixel (image, 40, (int) (40.0f - k - 2.5f)).getAlpha();
    EXPECT_GT (below, above + 10) << "below " << below << ", above " << above;
}

TEST_F (WidgetTest, knob_realRotarySliderGetsTheKnobStyleAndNoTextWhenIdle)
{
    juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    knob.setLookAndFeel (&lf());
    knob.setComponentID (ComponentIds::mainKnob);
    knob.setRange (0.0, 1.0);
    knob.setValue (0.5, juce::dontSendNotification);
    knob.setBounds (0, 0, 80, 80);

    const auto viaSlider = knob.createComponentSnapshot (knob.getLocalBounds(), true, 1.0f);
    knob.setLookAndFeel (nullptr);

    EXPECT_TRUE (sameImages (viaSlider, drawKnob (0.5f, false))) << "a slider not under the mouse draws the pointer, not the text";
}
