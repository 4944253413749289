/*
 * Draws one sample of each drawing-kit routine onto a single 1200 x 860 image and saves it as a
 * PNG. Every call paints through one juce::Graphics over that image, so a later drawing covers an
 * earlier one wherever they overlap. Sections sit at fixed pixel positions: wordmarks and panels
 * on top, squircles and arcs below them, a font ladder on the left, the ellipsis cases on the
 * right, and the swatches and disc artwork along the bottom. The output path is printed so the
 * image can be opened after the run.
 */
#include "LookTestSupport.h"

#include "BinaryData.h"
#include "look/DrawingKit.h"
#include "look/Fonts.h"
#include "look/Palette.h"

// Renders the drawing kit into one review image in the build folder. Nothing is compared here
// beyond the image being written; the picture is for a person to look at.
TEST_F (WithLookAndFeel, gallery_writesAReviewImageToTheBuildFolder)
{
    constexpr int W = 1200, H = 860;
    // The true argument clears the image, so every pixel the kit does not paint stays transparent
    // in the PNG.
    juce::Image image (juce::Image::ARGB, W, H, true);
    juce::Graphics g (image);

    drawDotGrid (g, { 0, 0, W, H });

    // Each caption is drawn in a 300 x 16 box at the given point, in the muted colour and a 10 px
    // font with kerning 0.1, and is cut with an ellipsis if it runs too long.
    auto caption = [&] (const juce::String& text, int x, int y)
    {
        g.setColour (Palette::textMuted);
        drawTextWithEllipsis (g, text, { x, y, 300, 16 }, makeFont (10.0f, 2, 0.1f), juce::Justification::centredLeft);
    };

    // Wordmark at two sizes.
    drawWordmark (g, { 32, 20, 250, 24 });
    drawWordmark (g, { 32, 60, 700, 60 });
    caption ("WORDMARK 250 x 24 AND 700 x 60", 32, 118);

    // Panels.
    drawPanel (g, { 760.0f, 20.0f, 200.0f, 120.0f }, 10.0f);
    drawPanel (g, { 980.0f, 20.0f, 200.0f, 120.0f }, 18.0f);
    caption ("PANELS", 760, 146);

    // Brand squircles with different grain and layer settings.
    struct Squircle { float layer, grainLayer, grainTile; const char* label; };
    // Each row gives the layer value and the two grain values passed to fillBrandSquircleLayer.
    // The third row sets both grain values to zero, and the fourth halves the layer.
    const Squircle squircles[] = { { 1.0f, 1.0f, 1.0f, "GRAIN 1/1" }, { 1.0f, 0.78f, 0.42f, "GRAIN .78/.42" },
                                   { 1.0f, 0.0f, 0.0f, "NO GRAIN" },  { 0.5f, 1.0f, 1.0f, "LAYER 0.5" } };
    for (int i = 0; i < 4; ++i)
    {
        // Squircles are 130 px wide and start 150 px apart, which leaves 20 px gaps; for i = 3 the
        // squircle starts at x 482.
        const juce::Rectangle<float> r (32.0f + 150.0f * (float) i, 180.0f, 130.0f, 80.0f);
        fillBrandSquircleLayer (g, r, 16.0f, squircles[i].layer, squircles[i].grainLayer, squircles[i].grainTile);
        caption (squircles[i].label, (int) r.getX(), 266);
    }

    // Brand pill and a toggle-sized squircle.
    fillBrandSquircle (g, { 640.0f, 190.0f, 44.0f, 26.0f }, 13.0f, { 640.0f, 190.0f, 44.0f, 26.0f }, 1.0f, 1.0f);
    // In the pill above both rectangles match, but here the bar is only 3 px tall while the second
    // rectangle around it spans 16 px.
    fillBrandSquircle (g, { 700.0f, 200.0f, 200.0f, 3.0f }, 1.5f, { 700.0f, 192.0f, 200.0f, 16.0f }, 1.0f, 1.0f);

    // Arcs like knob values.
    for (int i = 0; i < 4; ++i)
    {
        const juce::Point<float> centre (940.0f + 62.0f * (float) i, 225.0f);
        // Each value arc starts at -2.35 rad and covers 0.2 + 0.27 i of a 4.7 rad sweep. For i = 1
        // that is 0.47 x 4.7 = 2.209 rad, so the arc ends near -0.141 rad.
        const float start = -2.35f, end = start + 4.7f * (0.2f + 0.27f * (float) i);
        g.setColour (Palette::hairline);
        // A hairline track covering the full range from -2.35 to 2.35 rad goes under each value
        // arc.
        g.fillPath (makeArcStrokePath (centre, 24.0f, -2.35f, 2.35f, 4.0f));
        // The bounds passed with the path form a 56 px square centred on the arc, reaching 4 px
        // beyond its 24 px radius on each side.
        fillBrandPath (g, makeArcStrokePath (centre, 24.0f, start, end, 4.0f),
                       { centre.x - 28.0f, centre.y - 28.0f, 56.0f, 56.0f }, 1.0f, 1.0f);
    }
    caption ("ARCS", 920, 266);

    // Font ladder.
    int y = 300;
    for (float h : { 9.5f, 10.0f, 11.0f, 12.0f, 13.0f, 14.0f, 18.0f, 24.0f, 32.0f })
    {
        const auto font = makeFont (h, 2, 0.02f);
        g.setColour (Palette::text);
        g.setFont (font);
        // Each row shows the requested height to one decimal beside the height the font reports to
        // two, so any gap between the two is visible.
        g.drawText (juce::String (h, 1) + "  " + juce::String (font.getHeight(), 2) + " px  KORVANE Turntable 0123456789",
                    32, y, 700, (int) std::ceil (font.getHeight()) + 2, juce::Justification::centredLeft, false);
        // Rows advance by the rounded-up font height plus 6 px, so larger fonts push later rows
        // further down.
        y += (int) std::ceil (font.getHeight()) + 6;
    }

    // Ellipsised texts at several widths.
    const juce::String longText ("SEQUENCER SLOT TWELVE: LIVE TAKE");
    y = 300;
    const auto textFont = makeFont (12.0f, 1, 0.0f);
    const juce::String ellipsis (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));
    // Rounded up from the exact width of the first two words plus the ellipsis, so the box at this
    // width is sized to hold that prefix.
    const int withRoomForEllipsis = (int) std::ceil (textWidth (textFont, "SEQUENCER SLOT" + ellipsis));

    // The widths shrink to 12 px, and each box is outlined in hairline so the cut point shows
    // against it.
    for (int width : { 180, 160, withRoomForEllipsis, 100, 60, 30, 12 })
    {
        g.setColour (Palette::hairline);
        g.drawRect (800, y, width, 22);
        g.setColour (Palette::text);
        drawTextWithEllipsis (g, longText, { 800, y, width, 22 }, textFont, juce::Justification::centredLeft);
        y += 30;
    }

    // An ellipsis shows only where prefix and ellipsis fit together: wide letters leave room.
    const juce::String wide ("WWWWWWWWWW");
    // Sized to hold exactly three W's plus the ellipsis, rounded up.
    const int wideWidth = (int) std::ceil (textWidth (textFont, "WWW" + ellipsis));
    g.setColour (Palette::hairline);
    g.drawRect (1000, 300, wideWidth, 22);
    g.setColour (Palette::text);
    drawTextWithEllipsis (g, wide, { 1000, 300, wideWidth, 22 }, textFont, juce::Justification::centredLeft);

    // Auto-sized texts and the palette swatches.
    g.setColour (Palette::accentLight);
    drawAutoSizedText (g, "AUTO SIZED", { 800, 550, 300, 40 }, juce::Justification::centredLeft, 30.0f, 0.1f, true);

    const juce::Colour swatches[] = { Palette::accent, Palette::accentMagenta, Palette::accentOrange, Palette::accentLight,
                                      Palette::background, Palette::surface, Palette::surfaceDark, Palette::panel,
                                      Palette::panelBorder, Palette::hairline, Palette::gridLine, Palette::text,
                                      Palette::textSoft, Palette::textMuted, Palette::disabled, Palette::ink,
                                      Palette::record, Palette::waveformShade, Palette::cueC6, Palette::cueD6,
                                      Palette::cueE6, Palette::cueF6, Palette::cueG6, Palette::cueA6, Palette::cueB6 };
    // The swatches are 24 px squares placed every 28 px; the 25 colours end at x 32 + 28 x 24 + 24
    // = 728.
    for (int i = 0; i < (int) std::size (swatches); ++i)
    {
        g.setColour (swatches[i]);
        g.fillRect (32 + 28 * i, 620, 24, 24);
    }

    // The disc artwork, scaled down.
    const auto disc = juce::ImageCache::getFromMemory (BinaryData::Disk_png, BinaryData::Disk_pngSize);
    g.drawImage (disc, { 32.0f, 660.0f, 190.0f, 190.0f }, juce::RectanglePlacement::centred);
    g.drawImage (disc, { 240.0f, 660.0f, 190.0f, 190.0f }, juce::RectanglePlacement::centred);
    g.setColour (juce::Colour (0xFF050607));
    // The dark ellipse is centred on the second disc's box centre (335, 755). Its diameter is 0.38
    // x 95 x 0.965, about 34.8 px, so its top left sits about 17.4 px up and left of that centre.
    g.fillEllipse (240.0f + 95.0f - 0.19f * 95.0f * 0.965f, 660.0f + 95.0f - 0.19f * 95.0f * 0.965f,
                   0.38f * 95.0f * 0.965f, 0.38f * 95.0f * 0.965f);

    const auto folder = juce::File (KORVANE_BUILD_DIR).getChildFile ("gallery");
    // createDirectory also succeeds when the folder already exists, so repeated runs pass.
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("look-gallery.png");
    // FileOutputStream writes at the end of an existing file, so the old image is deleted first to
    // keep the new PNG from being appended to it.
    file.deleteFile();

    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    std::cout << "gallery: " << file.getFullPathName() << "\n";
}
