/*
 * Draws buttons through KorvaneLookAndFeel into images the size of the button and checks single
 * pixels, alpha peaks and colours. The drawing helpers copy the enabled and toggle parts of a
 * ButtonState onto the button and pass highlight and press straight to drawButtonBackground or
 * drawButtonText. The component ID picks the style, while certain exact texts (PRESS, SEND
 * MIDI..., PLAY, REC, ARMED) change the plate, outline or dot. The fixture's clock.nowMs drives
 * the pulsing dots, so it is set before each drawing. Properties on the button drive the header
 * pill and the curve button.
 */
#include "WidgetTestSupport.h"

#include "look/Fonts.h"
#include "look/Palette.h"
#include "look/StyleContract.h"

#include <cmath>

namespace
{
    // Filled in order, so { false } is a disabled button, { true, true } a hovered one, { true,
    // false, true } a pressed one and { true, false, false, true } a toggled-on one; {} is enabled
    // and at rest.
    struct ButtonState
    {
        bool enabled = true, highlighted = false, down = false, on = false;
    };

    // Background and text of a text button, as its paint would draw them.
    juce::Image drawTextButton (KorvaneLookAndFeel& lf, juce::TextButton& button, ButtonState state)
    {
        // Enabled and toggle state are set on the button itself because the look-and-feel reads
        // them from there, while highlight and press only travel as arguments;
        // dontSendNotification keeps the toggle change from reaching any listener.
        button.setEnabled (state.enabled);
        button.setToggleState (state.on, juce::dontSendNotification);

        // The image matches the button's width and height, so probe coordinates are the button's
        // own local coordinates.
        auto image = blankImage (button.getWidth(), button.getHeight());
        juce::Graphics g (image);
        // The colour argument is not used by any style: red shows up if it ever is.
        lf.drawButtonBackground (g, button, juce::Colours::red, state.highlighted, state.down);
        lf.drawButtonText (g, button, state.highlighted, state.down);
        return image;
    }

    // Only the enabled state is applied here; the button keeps whatever toggle state it already
    // had.
    juce::Image drawBackgroundOnly (KorvaneLookAndFeel& lf, juce::TextButton& button, ButtonState state)
    {
        button.setEnabled (state.enabled);
        auto image = blankImage (button.getWidth(), button.getHeight());
        juce::Graphics g (image);
        lf.drawButtonBackground (g, button, juce::Colours::red, state.highlighted, state.down);
        return image;
    }

    // Text alone, so alpha peaks measured on it are not mixed with a plate underneath.
    juce::Image drawTextOnly (KorvaneLookAndFeel& lf, juce::TextButton& button, ButtonState state)
    {
        button.setEnabled (state.enabled);
        button.setToggleState (state.on, juce::dontSendNotification);
        auto image = blankImage (button.getWidth(), button.getHeight());
        juce::Graphics g (image);
        lf.drawButtonText (g, button, state.highlighted, state.down);
        return image;
    }

    bool near (juce::Colour a, juce::Colour b, int tolerance)
    {
        // Every channel, alpha included, must lie within the tolerance, inclusive: with tolerance
        // 1, 0x20 and 0x21 match and 0x20 and 0x22 do not.
        return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
            && std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
    }

    bool isRecordRed (juce::Colour c)
    {
        // Opaque enough (alpha above 30), strongly red (above 150), little green (below 90) and
        // red exceeding blue by more than 80; the record dot, the header rec glyph and the curve
        // ring all use this test.
        return c.getAlpha() > 30 && c.getRed() > 150 && c.getGreen() < 90 && c.getRed() - c.getBlue() > 80;
    }

    int countRecordRed (const juce::Image& image)
    {
        return countPixels (image, image.getBounds(), isRecordRed);
    }

    // The pixel of an area that differs most from a background colour: a fully covered glyph
    // pixel of the text drawn there.
    juce::Colour mostDifferentPixel (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
    {
        // The distance starts at -1, so even a pixel equal to the background replaces `best`;
        // `background` comes back only for an empty area.
        juce::Colour best = background;
        int bestDistance = -1;

        // The lambda returns false, so countPixels counts nothing and serves only to visit each
        // pixel; the distance is the sum of the four channel differences.
        countPixels (image, area, [&] (juce::Colour c)
        {
            const int d = std::abs (c.getRed() - background.getRed()) + std::abs (c.getGreen() - background.getGreen())
                        + std::abs (c.getBlue() - background.getBlue()) + std::abs (c.getAlpha() - background.getAlpha());
            if (d > bestDistance) { bestDistance = d; best = c; }
            return false;
        });

        return best;
    }
}

//==============================================================================
// Probe table: one pixel per row, chosen away from the text (y = 6 lies above the glyphs of a
// 36 px button) unless the row is about the text.
TEST_F (WidgetTest, buttons_probeTableByComponentIdTextAndState)
{
    struct Row
    {
        const char* name;
        juce::String id, text;
        ButtonState state;
        juce::Point<int> probe;
        juce::Colour expected;
        int tolerance;
    };

    // Translucent plate colours; flatHalf is the flat plate at half alpha, which is what a
    // disabled flat button shows.
    const auto black40 = juce::Colours::black.withAlpha (0.4f);
    const auto white015 = juce::Colours::white.withAlpha (0.015f);
    const auto white08 = juce::Colours::white.withAlpha (0.08f);
    const auto flatHalf = juce::Colour (0xFF202122).withAlpha (0.5f);

    // Accent plates come only from the exact texts "SEND MIDI..." and "PRESS", so the lower-case
    // row keeps the dark plate. An unknown ID, or one that differs only in case, draws nothing at
    // the probe. Disabled rows keep the at-rest plate even when highlighted and pressed.
    const Row rows[] =
    {
        { "flat normal",               ComponentIds::flatButton, "CUT",          {},                          { 20, 6 }, juce::Colour (0xFF202122), 1 },
        { "flat hover",                ComponentIds::flatButton, "CUT",          { true, true },              { 20, 6 }, juce::Colour (0xFF292A2B), 1 },
        { "flat down",                 ComponentIds::flatButton, "CUT",          { true, false, true },       { 20, 6 }, Palette::accent, 1 },
        { "flat SEND MIDI... at rest", ComponentIds::flatButton, "SEND MIDI...", {},                          { 20, 6 }, Palette::accent, 1 },
        { "flat PRESS at rest",        ComponentIds::flatButton, "PRESS",        {},                          { 20, 6 }, Palette::accent, 1 },
        { "flat send midi (case)",     ComponentIds::flatButton, "send midi...", {},                          { 20, 6 }, juce::Colour (0xFF202122), 1 },
        { "keycap normal",             ComponentIds::cutKeycap,  "X",            {},                          { 60, 6 }, black40, 1 },
        { "keycap hover",              ComponentIds::cutKeycap,  "X",            { true, true },              { 60, 6 }, black40, 1 },
        { "keycap down",               ComponentIds::cutKeycap,  "X",            { true, false, true },       { 60, 6 }, juce::Colour (0xFFF5F5F3), 1 },
        { "keycap PRESS",              ComponentIds::cutKeycap,  "PRESS",        {},                          { 60, 6 }, juce::Colour (0xFFF5F5F3), 1 },
        // Disabled: never the pressed or accent plate, whatever the text or press says.
        { "flat disabled",             ComponentIds::flatButton, "CUT",          { false },                   { 20, 6 }, flatHalf, 2 },
        { "flat PRESS disabled",       ComponentIds::flatButton, "PRESS",        { false },                   { 20, 6 }, flatHalf, 2 },
        { "flat SEND MIDI... disabled",ComponentIds::flatButton, "SEND MIDI...", { false },                   { 20, 6 }, flatHalf, 2 },
        { "flat held down disabled",   ComponentIds::flatButton, "CUT",          { false, true, true },       { 20, 6 }, flatHalf, 2 },
        { "keycap PRESS disabled",     ComponentIds::cutKeycap,  "PRESS",        { false },                   { 60, 6 }, black40, 1 },
        { "keycap held down disabled", ComponentIds::cutKeycap,  "X",            { false, true, true },       { 60, 6 }, black40, 1 },
        { "help nav normal",           ComponentIds::helpNav,    "NEXT",         {},                          { 60, 6 }, white015, 1 },
        { "help nav hover",            ComponentIds::helpNav,    "NEXT",         { true, true },              { 60, 6 }, white08, 1 },
        { "help close down",           ComponentIds::helpClose,  "X",            { true, false, true },       { 60, 6 }, white08, 1 },
        { "credits logo draws nothing",ComponentIds::creditsLogo,"LOGO",         { true, true, true, true },  { 60, 18 }, juce::Colours::transparentBlack, 0 },
        { "unknown id, plain text",    "someOtherId",            "PAUSE",        {},                          { 60, 6 }, juce::Colours::transparentBlack, 0 },
        { "id is exact: FlatButton",   "FlatButton",             "CUT",          {},                          { 20, 6 }, juce::Colours::transparentBlack, 0 },
    };

    for (const auto& row : rows)
    {
        juce::TextButton button (row.text);
        button.setComponentID (row.id);
        // 120 x 36, the size for which y = 6 lies above the glyphs.
        button.setBounds (0, 0, 120, 36);

        const auto image = drawTextButton (lf(), button, row.state);
        const auto got = pixel (image, row.probe.x, row.probe.y);

        EXPECT_TRUE (near (got, row.expected, row.tolerance))
            << row.name << ": pixel " << row.probe.toString() << " is " << hex (got) << ", expected " << hex (row.expected);
        // A strongly red, nearly opaque pixel (red above 200, green and blue below 30, alpha above
        // 200) can only come from the red passed as the colour argument; any such pixel fails the
        // row.
        EXPECT_EQ (countPixels (image, image.getBounds(), [] (juce::Colour c) { return c.getRed() > 200 && c.getGreen() < 30 && c.getBlue() < 30 && c.getAlpha() > 200; }), 0)
            << row.name << ": the unused background colour (red) was drawn";
    }
}

TEST_F (WidgetTest, buttons_playOutlineIgnoresCaseAndFadesWhenDisabled)
{
    // Alpha bounds for the outline, measured over x 40 to 79 in rows 0 and 1. A maximum of 0 means
    // no background may be drawn at all.
    struct Row { const char* text; bool enabled; int minAlpha, maxAlpha; };

    // The 1 px outline straddles rows 0 and 1 half and half: about half of the outline's alpha.
    const Row rows[] =
    {
        { "PLAY",  true,  70, 110 },
        { "play",  true,  70, 110 },
        { "Play",  true,  70, 110 },
        { "PLAY",  false, 15,  40 },
        { "PLAYS", true,   0,   0 },
        { "STOP",  true,   0,   0 },
    };

    for (const auto& row : rows)
    {
        juce::TextButton button (row.text);
        button.setBounds (0, 0, 120, 36);
        const auto image = drawBackgroundOnly (lf(), button, { row.enabled });
        const int alpha = maxAlpha (image, { 40, 0, 40, 2 });

        EXPECT_GE (alpha, row.minAlpha) << row.text << (row.enabled ? "" : " disabled");
        EXPECT_LE (alpha, row.maxAlpha) << row.text << (row.enabled ? "" : " disabled");

        if (row.maxAlpha == 0)
        {
            EXPECT_TRUE (isBlank (image)) << row.text << " must get no background at all";
        }
        else
        {
            // Takes whichever of rows 0 and 1 is more opaque at x = 60, since the outline is split
            // across them. It then compares the colour, forced fully opaque, with Palette::cueG6.
            const auto outline = pixel (image, 60, 1).getAlpha() > pixel (image, 60, 0).getAlpha() ? pixel (image, 60, 1) : pixel (image, 60, 0);
            // (a faint pixel's colour carries the rounding of its premultiplied value)
            EXPECT_TRUE (near (outline.withAlpha ((juce::uint8) 255), Palette::cueG6, 10)) << row.text << ": outline colour " << hex (outline);

        }
    }
}

TEST_F (WidgetTest, buttons_recordDotOnlyForTheExactRecordTexts)
{
    // The dot's position depends on the width of the text, so the width is measured in an 11 px
    // font built with these arguments.
    const auto font = makeFont (11.0f, 2, 0.02f);

    struct Row { const char* text; bool hasDot; };
    // Only the exact texts REC, REC... and ARMED get the dot: a trailing space, lower case, mixed
    // case or a longer word gets none.
    const Row rows[] = { { "REC", true }, { "REC...", true }, { "ARMED", true },
                         { "REC ", false }, { "rec", false }, { "Rec", false }, { "RECORD", false }, { "ARMED!", false } };

    // 0.8 Hz times 0.3125 s is a quarter turn, an angle of pi / 2.
    clock.nowMs = 312.5; // sin(2 pi x 0.8 x t) = 1: the pulsing dot is at full strength

    for (const auto& row : rows)
    {
        juce::TextButton button (row.text);
        button.setBounds (0, 0, 120, 36);
        const auto image = drawTextOnly (lf(), button, {});

        if (! row.hasDot)
        {
            EXPECT_EQ (countRecordRed (image), 0) << "'" << row.text << "' must not get the record dot";
            continue;
        }

        // Dot top-left: (a/2 + 2 - (tw + 14)/2, b/2 + 1 - 2.5) with a = 116, b = 34.
        const float tw = textWidth (font, row.text);
        // a / 2 = 58. If the text were 20 px wide, dotX = 60 - 17 = 43 and the centre column is
        // floor (45.5) = 45.
        const float dotX = 58.0f + 2.0f - (tw + 14.0f) / 2.0f;
        // Row: b / 2 + 1 - 2.5 = 15.5 is the dot's top, and adding the 2.5 px radius puts its
        // centre at 18.
        const juce::Point<int> centre ((int) std::floor (dotX + 2.5f), 18);
        const auto got = pixel (image, centre.x, centre.y);

        EXPECT_TRUE (isRecordRed (got)) << row.text << ": dot centre " << centre.toString() << " is " << hex (got);
        // Five pixels left of the centre lies outside a dot 5 px across.
        EXPECT_FALSE (isRecordRed (pixel (image, centre.x - 5, centre.y))) << row.text << ": dot is wider than 5 px";
    }
}

TEST_F (WidgetTest, buttons_recordDotPulsesForArmedAndStaysForRec)
{
    const auto font = makeFont (11.0f, 2, 0.02f);

    struct Row { const char* text; double nowMs; int alpha; };
    // Alphas are fractions of 255: 0.8 gives 204 and 0.65 + 0.35 gives 255. At 937.5 ms, 0.8 Hz is
    // three quarters of a turn, so the sine is -1 and 0.3 gives 77. At 0 ms the sine is 0, leaving
    // 0.65, which gives 166.
    const Row rows[] =
    {
        { "REC",    312.5, 204 },   // 0.8 whatever the time
        { "REC",    937.5, 204 },
        { "ARMED",  312.5, 255 },   // 0.65 + 0.35
        { "ARMED",  937.5,  77 },   // 0.65 - 0.35
        { "REC...", 0.0,   166 },   // 0.65
    };

    for (const auto& row : rows)
    {
        clock.nowMs = row.nowMs;
        juce::TextButton button (row.text);
        button.setBounds (0, 0, 120, 36);
        const auto image = drawTextOnly (lf(), button, {});

        // Same position as in the previous test, with 58 + 2 folded into 60.
        const float dotX = 60.0f - (textWidth (font, row.text) + 14.0f) / 2.0f;
        const auto got = pixel (image, (int) std::floor (dotX + 2.5f), 18);
        EXPECT_NEAR (got.getAlpha(), row.alpha, 3) << row.text << " at " << row.nowMs << " ms: " << hex (got);
    }
}

TEST_F (WidgetTest, buttons_plainTextAlphaHoverUnderlineAndToggleDot)
{
    struct Row { const char* name; ButtonState state; int textAlpha; bool underline; bool toggleDot; };
    // Alphas scale 255: 0.55 gives 140, 0.92 gives 235 and 0.25 gives 64. Pressing looks like
    // hovering; the on state keeps the normal alpha and adds the toggle dot.
    const Row rows[] =
    {
        { "normal",   {},                          140, false, false },   // 0.55
        { "hover",    { true, true },              235, true,  false },   // 0.92
        { "down",     { true, false, true },       235, true,  false },
        { "disabled", { false },                    64, false, false },   // 0.25
        { "on",       { true, false, false, true }, 140, false, true },
    };

    for (const auto& row : rows)
    {
        juce::TextButton button ("HOLD");
        button.setBounds (0, 0, 120, 36);
        const auto image = drawTextOnly (lf(), button, row.state);

        // This area covers the centred text, clear of the bottom row and of the toggle dot at x 3
        // to 6.
        EXPECT_NEAR (maxAlpha (image, { 20, 6, 80, 24 }), row.textAlpha, 2) << row.name << ": text alpha";
        // The underline is the only drawing in the last row, y = 35.
        EXPECT_EQ (maxAlpha (image, { 0, 35, 120, 1 }) > 0, row.underline) << row.name << ": bottom row";
        if (row.underline)
        {
            // 0.35 of 255 is 89.
            EXPECT_NEAR (pixel (image, 3, 35).getAlpha(), 89, 1) << row.name << ": underline is text at 0.35";
        }

        // The toggle dot: a 4 x 4 brand-gradient circle at (x + 1, b/2 + 1 - 2) = (3, 16).
        EXPECT_EQ (isColourful (pixel (image, 5, 18), 30), row.toggleDot) << row.name << ": dot pixel " << hex (pixel (image, 5, 18));
    }
}

TEST_F (WidgetTest, buttons_onStateMovesTheTextRightByEightPixels)
{
    juce::TextButton button ("HOLD");
    button.setBounds (0, 0, 120, 36);

    auto inkLeft = [] (const juce::Image& image)
    {
        // The scan starts at x = 8, past the toggle dot the on state draws at x 3 to 6, so the
        // first column with ink above 60 alpha is the text's left edge.
        for (int x = 8; x < image.getWidth(); ++x)
            if (maxAlpha (image, { x, 6, 1, 24 }) > 60)
                return x;
        return -1;
    };

    const int off = inkLeft (drawTextOnly (lf(), button, {}));
    const int on  = inkLeft (drawTextOnly (lf(), button, { true, false, false, true }));

    // Centred text in a rectangle 8 px narrower and 8 px further right moves by 4 px.
    EXPECT_NEAR (on - off, 4, 1) << "text left edge off " << off << ", on " << on;
}

TEST_F (WidgetTest, buttons_flatAndKeycapTextColours)
{
    // Each row gives the plate colour the text sits on, so the pixel most unlike that plate is a
    // fully covered glyph pixel. That pixel must match the expected text colour within 3.
    struct Row { const char* name; juce::String id, text; ButtonState state; juce::Colour background, expected; };
    const Row rows[] =
    {
        { "flat plain",     ComponentIds::flatButton, "X KEY",        {},                     juce::Colour (0xFF202122), Palette::text },
        { "flat OFF muted", ComponentIds::flatButton, "OFF",          {},                     juce::Colour (0xFF202122), Palette::textMuted },
        { "flat PRESS ink", ComponentIds::flatButton, "PRESS",        {},                     Palette::accent,           Palette::ink },
        { "flat down ink",  ComponentIds::flatButton, "X KEY",        { true, false, true },  Palette::accent,           Palette::ink },
        { "keycap plain",   ComponentIds::cutKeycap,  "X",            {},                     juce::Colour (0x66000000), Palette::text },
        { "keycap PRESS",   ComponentIds::cutKeycap,  "PRESS",        {},                     juce::Colour (0xFFF5F5F3), Palette::ink },
    };

    for (const auto& row : rows)
    {
        juce::TextButton button (row.text);
        button.setComponentID (row.id);
        button.setBounds (0, 0, 120, 36);
        const auto image = drawTextButton (lf(), button, row.state);
        // This area covers the centred text and keeps clear of the plate's edges.
        const auto got = mostDifferentPixel (image, { 12, 8, 96, 20 }, row.background);
        EXPECT_TRUE (near (got, row.expected, 3)) << row.name << ": text pixel " << hex (got) << ", expected " << hex (row.expected);
    }
}

// Disabled flat buttons and key caps dim their text to 0.35, as the toggles' captions and the
// icons do, whatever their text or press says (the plates are in the probe table); the key cap's
// rim fades with it.
TEST_F (WidgetTest, buttons_flatAndKeycapTextAndRimDimWhenDisabled)
{
    struct Row { juce::String id, text; ButtonState state; };
    // Pressed, hovered and accent texts are included to show that none of them keeps the text
    // bright once disabled.
    const Row rows[] =
    {
        { ComponentIds::flatButton, "X",            { false } },
        { ComponentIds::flatButton, "PRESS",        { false } },
        { ComponentIds::flatButton, "SEND MIDI...", { false } },
        { ComponentIds::flatButton, "OFF",          { false } },
        { ComponentIds::flatButton, "X",            { false, true, true } },
        { ComponentIds::cutKeycap,  "X",            { false } },
        { ComponentIds::cutKeycap,  "PRESS",        { false, true, true } },
    };

    for (const auto& row : rows)
    {
        juce::TextButton button (row.text);
        button.setComponentID (row.id);
        button.setBounds (0, 0, 120, 36);

        const auto disabled = drawTextOnly (lf(), button, row.state);
        // The same button drawn enabled and at rest must reach full opacity, so the drop to 89
        // (0.35 of 255) comes from disabling alone.
        const auto enabled = drawTextOnly (lf(), button, { true });
        EXPECT_NEAR (maxAlpha (disabled, disabled.getBounds()), 89, 2) << row.id << " '" << row.text << "' disabled";
        EXPECT_NEAR (maxAlpha (enabled, enabled.getBounds()), 255, 1) << row.id << " '" << row.text << "' enabled";
    }

    juce::TextButton keycap ("X");
    keycap.setComponentID (ComponentIds::cutKeycap);
    keycap.setBounds (0, 0, 120, 36);
    // Row 1 at the centre column lies on the key cap's rim.
    const auto rimOn = pixel (drawBackgroundOnly (lf(), keycap, {}), 60, 1);
    const auto rimOff = pixel (drawBackgroundOnly (lf(), keycap, { false }), 60, 1);
    EXPECT_LT (rimOff.getBrightness(), rimOn.getBrightness()) << "rim " << hex (rimOff) << " disabled, " << hex (rimOn) << " enabled";
}

TEST_F (WidgetTest, buttons_helpIconIgnoresItsOwnText)
{
    juce::TextButton a ("HELP"), b ("?");
    for (auto* button : { &a, &b })
    {
        button->setComponentID (ComponentIds::helpIcon);
        button->setBounds (0, 0, 36, 36);
    }

    const auto imageA = drawTextOnly (lf(), a, {});
    EXPECT_FALSE (isBlank (imageA));
    // A four-letter text and "?" must give identical pixels, so the drawn glyph does not depend on
    // the button's text.
    EXPECT_TRUE (sameImages (imageA, drawTextOnly (lf(), b, {}))) << "the help icon always shows \"?\"";

    const auto disabled = drawTextOnly (lf(), a, { false });
    EXPECT_NEAR (maxAlpha (disabled, disabled.getBounds()), 89, 2) << "disabled help icon at 0.35";
    EXPECT_NEAR (maxAlpha (imageA, imageA.getBounds()), 255, 1);
}

TEST_F (WidgetTest, buttons_headerRecDotAndGlyphsFadeWhenDisabled)
{
    // Boxes around each header glyph inside a 36 px button; the peak inside must be 230 (0.9 of
    // 255) when enabled and 89 when disabled.
    struct Row { juce::String id; juce::Rectangle<int> glyphArea; };
    const Row rows[] = { { ComponentIds::headerRec,      { 14, 14, 8, 8 } },
                         { ComponentIds::headerSettings, { 10, 10, 16, 16 } },
                         { ComponentIds::headerSeq,      { 10, 10, 17, 16 } } };

    for (const auto& row : rows)
    {
        juce::TextButton button ("ignored");
        button.setComponentID (row.id);
        button.setBounds (0, 0, 36, 36);

        const auto enabled = drawTextOnly (lf(), button, {});
        const auto disabled = drawTextOnly (lf(), button, { false });

        EXPECT_NEAR (maxAlpha (enabled, row.glyphArea), 230, 2) << row.id << ": glyph at 0.9";
        EXPECT_NEAR (maxAlpha (disabled, row.glyphArea), 89, 2) << row.id << ": disabled glyph at 0.35";
        // The top 8 rows stay empty, so no header glyph reaches into its margin.
        EXPECT_EQ (maxAlpha (enabled, { 0, 0, 36, 8 }), 0) << row.id << ": glyph keeps its 10 px margin";
    }

    juce::TextButton rec;
    rec.setComponentID (ComponentIds::headerRec);
    rec.setBounds (0, 0, 36, 36);
    // The centre of the rec glyph must be record red.
    EXPECT_TRUE (isRecordRed (pixel (drawTextOnly (lf(), rec, {}), 18, 18)));
}

//==============================================================================
namespace
{
    struct PillCase
    {
        const char* name;
        int width;
        double brandProgress, recordingFlow;
        std::vector<juce::Point<int>> colourful, plain;
    };

    // The header settings ID draws the pill. Brand progress, recording flow and phase are read
    // from the button's properties; phase defaults to 0.
    juce::Image drawPill (KorvaneLookAndFeel& lf, int width, double progress, double flow, double phase = 0.0)
    {
        juce::TextButton button;
        button.setComponentID (ComponentIds::headerSettings);
        button.setBounds (0, 0, width, 36);
        button.getProperties().set (StyleProperties::brandProgress, progress);
        button.getProperties().set (StyleProperties::recordingFlow, flow);
        button.getProperties().set (StyleProperties::recordingPhase, phase);
        return drawBackgroundOnly (lf, button, {});
    }
}

// A 120 x 36 pill: inner box 112.6 x 28.6 at 3.7, disc centre (60, 18), full radius 14.3.
TEST_F (WidgetTest, headerPill_discGrowsWithBrandProgressAndWavesNeedRecordingFlow)
{
    const PillCase cases[] =
    {
        { "progress 0: dark pill only",        120, 0.0, 0.0, {},                               { { 60, 18 }, { 70, 18 } } },
        { "progress 0.5: half-size disc",      120, 0.5, 0.0, { { 60, 18 }, { 64, 18 } },       { { 70, 18 }, { 60, 8 } } },
        { "progress 1: full disc",             120, 1.0, 0.0, { { 60, 18 }, { 70, 18 } },       { { 90, 18 } } },
        { "progress above 1 is clamped",       120, 7.0, 0.0, { { 70, 18 } },                   { { 90, 18 } } },
        { "narrower than 7.4 px: no disc",       7, 1.0, 1.0, {},                               { { 3, 18 } } },
    };

    for (const auto& c : cases)
    {
        const auto image = drawPill (lf(), c.width, c.brandProgress, c.recordingFlow);

        for (auto p : c.colourful)
            EXPECT_TRUE (isColourful (pixel (image, p.x, p.y))) << c.name << ": " << p.toString() << " is " << hex (pixel (image, p.x, p.y));
        for (auto p : c.plain)
            EXPECT_FALSE (isColourful (pixel (image, p.x, p.y), 8)) << c.name << ": " << p.toString() << " is " << hex (pixel (image, p.x, p.y));

        // The dark body: black at 0.35 where nothing else is drawn.
        const auto body = pixel (image, juce::jmin (10, c.width / 2), 18);
        EXPECT_NEAR (body.getAlpha(), 89, 2) << c.name << ": body " << hex (body);
    }
}

TEST_F (WidgetTest, headerPill_wavesAppearInsideTheFullDiscOnlyWhileRecording)
{
    // A small disc (radius 2.9) leaves the ring between 6 and 13 px from the centre to the waves.
    auto colourfulInRing = [] (const juce::Image& image)
    {
        // Counts pixels whose centre lies between 6 and 13 px from the pill's centre and which are
        // colourful above threshold 20. At progress 0.2 the disc ends at 2.86 px and the full disc
        // at 14.3, so only waves can colour this ring.
        int n = 0;
        for (int y = 0; y < 36; ++y)
            for (int x = 40; x < 80; ++x)
            {
                const float d = juce::Point<float> ((float) x + 0.5f, (float) y + 0.5f).getDistanceFrom ({ 60.0f, 18.0f });
                if (d > 6.0f && d < 13.0f && isColourful (pixel (image, x, y), 20))
                    ++n;
            }
        return n;
    };

    const int still = colourfulInRing (drawPill (lf(), 120, 0.2, 0.0));
    const int recording = colourfulInRing (drawPill (lf(), 120, 0.2, 1.0, 1.3));
    EXPECT_EQ (still, 0) << "no waves without recording flow";
    EXPECT_GT (recording, 20) << "waves while recording";

    // Outside the full disc (but inside the pill) the waves are clipped away.
    const auto outside = drawPill (lf(), 120, 0.2, 1.0, 1.3);
    // x 8 to 27 lies at least 32 px left of the centre, beyond the 14.3 px full disc but still
    // inside the pill.
    EXPECT_EQ (countPixels (outside, { 8, 4, 20, 28 }, [] (juce::Colour c) { return isColourful (c, 20); }), 0);
}

TEST_F (WidgetTest, curveButton_dotSizePulseAndProgressRing)
{
    juce::TextButton button;
    button.setComponentID (ComponentIds::headerCurveRec);
    button.setBounds (0, 0, 36, 36);
    auto& props = button.getProperties();

    // 36 px button: iw = ih = 16, top = 12.88, A = 10.24; the dot sits near (25, 15.4).
    auto dotAlpha = [&] (int state, double nowMs)
    {
        props.set (StyleProperties::curveState, state);
        clock.nowMs = nowMs;
        return (int) pixel (drawTextOnly (lf(), button, {}), 25, 15).getAlpha();
    };

    EXPECT_NEAR (dotAlpha (0, 0.0), 255, 1) << "idle: steady dot";
    // At 1.6 Hz, 156.25 ms is a quarter turn (the peak) and 468.75 ms three quarters (the trough).
    // 0.45 of 255 gives 115.
    EXPECT_NEAR (dotAlpha (1, 156.25), 255, 2) << "armed at the top of the 1.6 Hz pulse";
    EXPECT_NEAR (dotAlpha (1, 468.75), 115, 2) << "armed at the bottom of the pulse (0.45)";

    // Idle dot 4.5 px, armed/recording 6 px: the pixel 2.8 px left of the centre is only inside the larger one.
    props.set (StyleProperties::curveState, 0);
    // Pixel (22, 15) lies about 3 px left of the dot's centre: outside the 4.5 px idle dot and
    // inside the 6 px recording dot.
    const int idleEdge = pixel (drawTextOnly (lf(), button, {}), 22, 15).getAlpha();
    props.set (StyleProperties::curveState, 2);
    const int recordingEdge = pixel (drawTextOnly (lf(), button, {}), 22, 15).getAlpha();
    EXPECT_GT (recordingEdge, idleEdge + 60) << "idle " << idleEdge << ", recording " << recordingEdge;

    // Ring about (18, 18) with radius 15.5, from 12 o'clock clockwise.
    struct Ring { double progress; bool top, right, bottom, left; };
    // The ring is drawn clockwise from 12 o'clock. At 0.3 it has passed 3 o'clock (0.25) but not 6
    // o'clock (0.5), and at 0.6 it has passed 6 o'clock but not 9 o'clock (0.75). A progress of
    // 1.5 reaches all four.
    const Ring rings[] = { { 0.0, false, false, false, false }, { 0.3, true, true, false, false },
                           { 0.6, true, true, true, false }, { 1.5, true, true, true, true } };

    props.set (StyleProperties::curveState, 2);
    for (const auto& ring : rings)
    {
        props.set (StyleProperties::curveProgress, ring.progress);
        const auto image = drawTextOnly (lf(), button, {});
        // Each probe lies 15 or 16 px from (18, 18), on the 15.5 px ring, at one of the four clock
        // positions.
        const bool top = isRecordRed (pixel (image, 18, 2)), right = isRecordRed (pixel (image, 33, 18));
        const bool bottom = isRecordRed (pixel (image, 17, 33)), left = isRecordRed (pixel (image, 2, 17));
        EXPECT_EQ (top, ring.top) << "progress " << ring.progress << " at 12 o'clock";
        EXPECT_EQ (right, ring.right) << "progress " << ring.progress << " at 3 o'clock";
        EXPECT_EQ (bottom, ring.bottom) << "progress " << ring.progress << " at 6 o'clock";
        EXPECT_EQ (left, ring.left) << "progress " << ring.progress << " at 9 o'clock";
    }
}
