#include "WidgetTestSupport.h"

#include "look/GlassEffect.h"

namespace
{
    // A window that paints a white bar where its items would be, on a transparent background.
    struct ItemsOnlyWindow : public juce::Component
    {
        void paint (juce::Graphics& g) override
        {
            g.setColour (juce::Colours::white);
            g.fillRect (20, 20, getWidth() - 40, 10);
        }
    };

    // Paints the window through its effect at a physical scale, as a peer would.
    juce::Image paintThroughEffect (juce::Component& window, float scale) { return renderComponent (window, scale); }

    juce::Image solidImage (int w, int h, juce::Colour colour)
    {
        auto image = blankImage (w, h);
        juce::Graphics (image).fillAll (colour);
        return image;
    }
}

//==============================================================================
TEST_F (WidgetTest, glass_cornersBackdropTintAndBorderAtScaleOneAndTwo)
{
    struct Row { float scale; bool backdrop; };
    const Row rows[] = { { 1.0f, false }, { 1.0f, true }, { 2.0f, false }, { 2.0f, true } };

    for (const auto& row : rows)
    {
        ItemsOnlyWindow window;
        window.setBounds (0, 0, 120, 80);
        KorvaneLookAndFeel::GlassEffect glass (window);
        if (row.backdrop)
            glass.backdrop = solidImage (60, 40, juce::Colour (0xFFFF0000));
        window.setComponentEffect (&glass);

        const auto image = paintThroughEffect (window, row.scale);
        window.setComponentEffect (nullptr);

        const auto name = "scale " + std::to_string (row.scale) + (row.backdrop ? " with backdrop" : " without backdrop");
        const int s = (int) row.scale;

        // The corner radius is 10 px of the window at any scale: the physical pixel (4, 4) lies
        // inside the corner at scale 1 and outside it at scale 2.
        EXPECT_EQ (pixel (image, 0, 0).getAlpha(), 0) << name;
        EXPECT_EQ (pixel (image, 4, 4).getAlpha() == 0, s == 2) << name << ": (4, 4) is " << hex (pixel (image, 4, 4));

        // Inside: the tint over the backdrop. Red shows through 10 % of the 0.90 tint; the 0.97
        // tint alone is opaque-ish dark.
        const auto inside = pixel (image, 60 * s, 60 * s);
        EXPECT_EQ (inside.getAlpha(), row.backdrop ? 255 : 247) << name << ": " << hex (inside);
        if (row.backdrop)
        {
            EXPECT_NEAR (inside.getRed(), 0x0E * 0.9 + 255 * 0.1, 3) << name << ": " << hex (inside);
        }
        else
        {
            EXPECT_LT (inside.getRed(), 20) << name << ": " << hex (inside);
        }

        // The items are drawn over the glass.
        EXPECT_EQ (pixel (image, 60 * s, 25 * s), juce::Colours::white) << name;

        // The border: a light line scale px thick along the top edge, none just inside it.
        const auto edge = pixel (image, 60 * s, 0);
        const auto below = pixel (image, 60 * s, 3 * s);
        EXPECT_GT (edge.getGreen(), below.getGreen() + 20) << name << ": edge " << hex (edge) << ", below " << hex (below);
        if (s == 2)
        {
            EXPECT_GT (pixel (image, 120, 1).getGreen(), below.getGreen() + 20) << name << ": 2 px border";
        }
    }
}

TEST_F (WidgetTest, glass_alphaScalesTheItemsAndBorderNotTheGlass)
{
    ItemsOnlyWindow window;
    window.setBounds (0, 0, 120, 80);
    KorvaneLookAndFeel::GlassEffect glass (window);

    auto image = blankImage (120, 80);
    auto windowImage = blankImage (120, 80);
    {
        juce::Graphics wg (windowImage);
        window.paint (wg);
    }
    {
        juce::Graphics g (image);
        glass.applyEffect (windowImage, g, 1.0f, 0.0f);
    }

    EXPECT_EQ (pixel (image, 60, 60).getAlpha(), 247) << "the glass (tint at 0.97) is drawn whatever the alpha";
    EXPECT_LT (pixel (image, 60, 25).getRed(), 30) << "items drawn at alpha 0 do not show: " << hex (pixel (image, 60, 25));
}

TEST_F (WidgetTest, blurredSnapshot_sizeOutsideAreaAndDarkening)
{
    struct Source : public juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::white); }
    } source;
    source.setBounds (0, 0, 200, 100);

    struct Row { juce::Rectangle<int> area; int w, h; };
    const Row rows[] = { { { 0, 0, 10, 4 }, 8, 8 }, { { 20, 20, 100, 60 }, 50, 30 }, { { -40, 0, 80, 40 }, 40, 20 },
                         { { 500, 500, 40, 40 }, 20, 20 } };

    for (const auto& row : rows)
    {
        const auto image = renderBlurredSnapshot (source, row.area);
        EXPECT_EQ (image.getWidth(), row.w) << row.area.toString();
        EXPECT_EQ (image.getHeight(), row.h) << row.area.toString();
    }

    // Fully inside a white source: white, darkened by the 4C0A0B0D wash (about 30 %).
    const auto inside = renderBlurredSnapshot (source, { 40, 20, 100, 60 });
    const auto centre = pixel (inside, 25, 15);
    EXPECT_EQ (centre.getAlpha(), 255);
    EXPECT_NEAR (centre.getRed(), 255 * (1.0 - 0x4C / 255.0) + 0x0A * (0x4C / 255.0), 3) << hex (centre);

    // Half outside on the left: the outside half is the dark base, the blur softens the seam.
    const auto straddling = renderBlurredSnapshot (source, { -40, 0, 80, 40 });
    EXPECT_LT (pixel (straddling, 2, 10).getRed(), 30) << hex (pixel (straddling, 2, 10));
    EXPECT_GT (pixel (straddling, 32, 10).getRed(), 150) << hex (pixel (straddling, 32, 10));
    const int seam = pixel (straddling, 20, 10).getRed();
    EXPECT_GT (seam, 30) << "blurred seam";
    EXPECT_LT (seam, 170) << "blurred seam";

    // Nowhere on the source: only the dark base.
    const auto nowhere = renderBlurredSnapshot (source, { 500, 500, 40, 40 });
    EXPECT_LT (pixel (nowhere, 10, 10).getRed(), 15);
}

TEST_F (WidgetTest, captureBackdrop_withoutDesktopWindowsIsNull)
{
    ItemsOnlyWindow window;
    window.setBounds (0, 0, 100, 100);
    EXPECT_TRUE (captureBackdrop (window, {}).isNull());
}
