/*
 * Tests the font helpers: how a requested height becomes a snapped pixel height and a cache entry,
 * how text widths are measured, how text is cut to fit with an ellipsis or first drawn smaller,
 * and how drawing helpers report what they drew to a log. Tests built on WithLookAndFeel read
 * sharedUiResources for the typeface and the font cache, which starts empty in each of them. One
 * test runs without the fixture to check the fallback when no shared resources exist. The fitting
 * tests build every expected result from textWidth, so they hold whatever the glyph metrics are.
 */
#include "LookTestSupport.h"

#include "look/Fonts.h"

namespace
{
    // The single-character string that the fitting code appends to cut text; the tests drop it
    // again with dropLastCharacters (1).
    const juce::String ellipsis (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));

    // One row of the makeFont table: the requested height, style and kerning, and the pixel height
    // the resulting font must report.
    struct MakeFontCase { float height; int style; float kerning; float pixelHeight; };

    // Pixel heights follow the size key, which is the height times 5, rounded half to even, with
    // the height first raised to 10; the pixel height is that key divided by 4. For example 11
    // gives 55 and 13.75 px, and 40 gives 200 and 50 px.
    const MakeFontCase makeFontCases[] =
    {
        {  8.0f,  0, 0.0f,  12.5f  },   // raised to the minimum of 10
        {  9.5f,  0, 0.0f,  12.5f  },
        { 10.0f,  0, 0.0f,  12.5f  },
        { 10.1f,  0, 0.0f,  12.5f  },   // 50.5 quarter pixels, half to even: 50
        { 10.3f,  0, 0.0f,  13.0f  },   // 51.5 quarter pixels, half to even: 52
        { 11.0f,  2, 0.02f, 13.75f },
        { 12.0f,  1, 0.0f,  15.0f  },
        { 13.0f,  0, 0.0f,  16.25f },
        { 14.0f,  0, 0.02f, 17.5f  },
        { 40.0f,  2, 0.1f,  50.0f  },
    };
}

TEST_F (WithLookAndFeel, makeFont_heightsSnapToQuarterPixelsOfTheEmbeddedFace)
{
    for (const auto& c : makeFontCases)
    {
        // Every row, whatever its style, must come back with the same bold typeface pointer and
        // the same face name and style.
        const auto font = makeFont (c.height, c.style, c.kerning);
        EXPECT_FLOAT_EQ (font.getHeight(), c.pixelHeight) << "height " << c.height << " style " << c.style;
        EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), c.kerning) << "height " << c.height;
        EXPECT_EQ (font.getTypefacePtr(), sharedUiResources->boldTypeface) << "height " << c.height;
        EXPECT_EQ (font.getTypefaceName(), "Nunito");
        EXPECT_EQ (font.getTypefaceStyle(), "Bold");
    }
}

TEST (FontKeys, sizeKeyIsComputedInSinglePrecision)
{
    // 8.0f counts as 10 and so also gives 50; the kerning key is the factor times 1000, rounded,
    // so 0.0604 still gives 60.
    EXPECT_EQ (fontSizeKey (10.1f), 50) << "10.1f x 5 is exactly 50.5 in float and rounds to even";
    EXPECT_EQ (fontSizeKey (10.3f), 52);
    EXPECT_EQ (fontSizeKey (8.0f), 50);
    EXPECT_EQ (fontSizeKey (14.0f), 70);
    EXPECT_EQ (fontKerningKey (0.06f), 60);
    EXPECT_EQ (fontKerningKey (0.0604f), 60);
    EXPECT_EQ (fontKerningKey (0.0f), 0);
}

TEST_F (WithLookAndFeel, makeFont_cacheEntriesAreSharedByEqualKeysOnly)
{
    // The cache is keyed by size key, style and kerning key, so the entry counts below move only
    // when one of these changes.
    auto& cache = sharedUiResources->fontCache;
    ASSERT_TRUE (cache.empty());

    makeFont (8.0f, 0, 0.0f);
    makeFont (10.0f, 0, 0.0f);
    EXPECT_EQ (cache.size(), 1u) << "8 and 10 both snap to 12.5 px";

    const auto bold = makeFont (10.0f, 2, 0.0f);
    EXPECT_EQ (cache.size(), 2u) << "another style is another entry";
    // Separate cache entries for two styles still hand out one shared typeface.
    EXPECT_EQ (bold.getTypefacePtr(), makeFont (10.0f, 0, 0.0f).getTypefacePtr());

    makeFont (10.0f, 0, 0.06f);
    // Same size key and same kerning key as the previous call, so no new entry is made.
    const auto near = makeFont (10.0f, 0, 0.0604f);
    EXPECT_EQ (cache.size(), 3u) << "kerning 0.06 and 0.0604 share the key 60";
    // The cached font keeps the kerning of the request that created it, not the later 0.0604.
    EXPECT_FLOAT_EQ (near.getExtraKerningFactor(), 0.06f) << "the first request made the entry";
}

TEST (MakeFontWithoutLookAndFeel, fallsBackToTheDefaultFaceAtTheSameHeightWithoutKerning)
{
    // Without the fixture no shared resources exist; the height still snaps (10.3 gives 13 px),
    // but the kerning is dropped and a different face is used.
    ASSERT_EQ (sharedUiResources, nullptr);
    const auto font = makeFont (10.3f, 2, 0.1f);
    EXPECT_FLOAT_EQ (font.getHeight(), 13.0f);
    EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), 0.0f);
    EXPECT_NE (font.getTypefaceName(), "Nunito");
    EXPECT_EQ (sharedUiResources, nullptr) << "nothing may be created or cached";
}

TEST_F (WithLookAndFeel, makeTextFont_raisesTheHeightAndPicksTheStyle)
{
    // 4 is raised to the minimum of 10, so the font is 12.5 px.
    EXPECT_FLOAT_EQ (makeTextFont (4.0f, true, 0.0f).getHeight(), 12.5f);
    const auto before = sharedUiResources->fontCache.size();
    makeTextFont (11.0f, true, 0.0f);
    // Counting only one new entry for both calls shows that makeTextFont with bold set and
    // makeFont with style 2 reach the same cache key.
    makeFont (11.0f, 2, 0.0f);
    EXPECT_EQ (sharedUiResources->fontCache.size(), before + 1) << "bold means style 2";
}

TEST_F (WithLookAndFeel, textWidth_emptyIsZeroAndWhitespaceCounts)
{
    const auto font = makeFont (12.0f, 0, 0.0f);
    EXPECT_EQ (textWidth (font, {}), 0.0f);
    EXPECT_GT (textWidth (font, "A "), textWidth (font, "A"));
    // Extra kerning of 0.2 must make the same string measure wider than with no kerning.
    EXPECT_GT (textWidth (makeFont (12.0f, 0, 0.2f), "KORVANE"), textWidth (font, "KORVANE")) << "kerning widens";
    EXPECT_GT (textWidth (font, ellipsis), 0.0f) << "the face has an ellipsis glyph";
}

TEST_F (WithLookAndFeel, ellipsisGlyphLeavesInk)
{
    auto image = blankImage (60, 40);
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.setFont (makeFont (24.0f, 0, 0.0f));
        g.drawText (ellipsis, 0, 0, 60, 40, juce::Justification::centred, false);
    }
    // Some pixels must pass the threshold of 64 given to opaqueBounds; a face with no ellipsis
    // glyph would leave the image blank.
    EXPECT_FALSE (opaqueBounds (image, 64).isEmpty());
}

//==============================================================================
namespace
{
    // The first n characters of s.
    juce::String prefix (const juce::String& s, int n) { return s.substring (0, n); }

    // A fitting case: width gives the box width to try, expected gives the text that must come
    // back, and precondition checks that the chosen text really shows the situation named in what.
    struct FitCase
    {
        const char* what;
        juce::String text;
        std::function<float (const juce::Font&, const juce::String&)> width;
        std::function<juce::String (const juce::String&)> expected;
        std::function<bool (const juce::Font&, const juce::String&)> precondition;
    };
}

TEST_F (WithLookAndFeel, fitTextWithEllipsis_cutsSoThatTheEllipsisIsAlwaysThere)
{
    const auto font = makeFont (14.0f, 0, 0.02f);
    auto w = [&] (const juce::String& s) { return textWidth (font, s); };

    const FitCase cases[] =
    {
        { "fits exactly: unchanged", "PLATTER",
          [&] (auto&, auto& t) { return w (t); },
          [] (auto& t) { return t; },
          [] (auto&, auto&) { return true; } },

        { "five fit, four plus ellipsis do not: three and the ellipsis", "ABCDEFGH",
          [&] (auto&, auto& t) { return w (prefix (t, 5)); },
          [] (auto& t) { return prefix (t, 3) + ellipsis; },
          [&] (auto&, auto& t) { return w (prefix (t, 4) + ellipsis) > w (prefix (t, 5))
                                     && w (prefix (t, 3) + ellipsis) <= w (prefix (t, 5)); } },

        { "four plus ellipsis fit, five do not: four and the ellipsis", "ABCDWWWW",
          [&] (auto&, auto& t) { return w (prefix (t, 4) + ellipsis); },
          [] (auto& t) { return prefix (t, 4) + ellipsis; },
          [&] (auto&, auto& t) { return w (prefix (t, 4) + ellipsis) < w (prefix (t, 5)); } },

        { "a cut on a space: the space is dropped before the ellipsis", "CUT KEY TWO",
          [&] (auto&, auto&) { return w ("CUT KEY" + ellipsis); },
          [] (auto&) { return "CUT KEY" + ellipsis; },
          [&] (auto&, auto& t) { return w (t) > w ("CUT KEY" + ellipsis); } },

        { "a cut after a hyphen: the hyphen is dropped too", "WAV 24-bit",
          [&] (auto&, auto& t) { return w (prefix (t, 7) + ellipsis); },
          [] (auto&) { return "WAV 24" + ellipsis; },
          [] (auto&, auto&) { return true; } },

        { "no character fits beside the ellipsis: the ellipsis alone", "WWWW",
          [&] (auto&, auto&) { return w (ellipsis); },
          [] (auto&) { return ellipsis; },
          [&] (auto&, auto& t) { return w (prefix (t, 1) + ellipsis) > w (ellipsis); } },

        { "not even the ellipsis fits: nothing", "WWWW",
          [&] (auto&, auto&) { return w (ellipsis) - 0.5f; },
          [] (auto&) { return juce::String(); },
          [] (auto&, auto&) { return true; } },

        { "zero width: nothing", "A", [] (auto&, auto&) { return 0.0f; },
          [] (auto&) { return juce::String(); }, [] (auto&, auto&) { return true; } },

        { "empty text: nothing", "", [] (auto&, auto&) { return 100.0f; },
          [] (auto&) { return juce::String(); }, [] (auto&, auto&) { return true; } },
    };

    for (const auto& c : cases)
    {
        // Checking the precondition first makes a case whose text no longer shows its situation
        // under this font fail loudly, instead of passing for the wrong reason.
        ASSERT_TRUE (c.precondition (font, c.text)) << c.what << ": the chosen text does not show the case";
        const float width = c.width (font, c.text);
        const auto fitted = fitTextWithEllipsis (font, c.text, width);
        EXPECT_EQ (fitted, c.expected (c.text)) << c.what << " at width " << width;
    }
}

TEST_F (WithLookAndFeel, fitTextWithEllipsis_atEveryWidthTheResultIsWholeOrALongestCutWithItsEllipsis)
{
    // A bold, strongly kerned font so that glyph widths vary and the sweep meets many different
    // cut points.
    const auto font = makeFont (12.0f, 2, 0.1f);
    const juce::String text ("SEQUENCER SLOT 12");
    const float full = textWidth (font, text);
    const float ellipsisWidth = textWidth (font, ellipsis);

    // Steps of 0.75 from zero to two units past the full width cover empty results, every cut
    // length and the whole text.
    for (float width = 0.0f; width <= full + 2.0f; width += 0.75f)
    {
        const auto fitted = fitTextWithEllipsis (font, text, width);
        // Whatever the width, the fitted text must never measure wider than the box.
        EXPECT_LE (textWidth (font, fitted), width) << "'" << fitted << "' at width " << width;

        if (width >= full)
        {
            EXPECT_EQ (fitted, text) << "at width " << width;
            continue;
        }

        // Below the ellipsis width not even the ellipsis fits, so nothing is shown.
        if (width < ellipsisWidth)
        {
            EXPECT_TRUE (fitted.isEmpty()) << "'" << fitted << "' at width " << width;
            continue;
        }

        ASSERT_TRUE (fitted.endsWith (ellipsis)) << "a cut text without its ellipsis: '" << fitted << "' at width " << width;
        // Dropping one character removes the ellipsis and leaves the kept part of the text.
        const auto body = fitted.dropLastCharacters (1);
        EXPECT_TRUE (text.startsWith (body)) << "'" << fitted << "' at width " << width;
        EXPECT_FALSE (body.endsWith (" ")) << "'" << fitted << "' at width " << width;

        // No longer cut would still fit.
        for (int n = body.length() + 1; n < text.length(); ++n)
        {
            // Trimming matters: for the body SEQUENCER, n of 10 gives SEQUENCER with a space,
            // which trims back to the body itself and is skipped by the length check below.
            const auto longer = text.substring (0, n).trimEnd();
            if (longer.length() > body.length())
            {
                EXPECT_GT (textWidth (font, longer + ellipsis), width) << "'" << longer << "' would fit at " << width;
            }
        }
    }
}

TEST_F (WithLookAndFeel, fitText_drawsSmallerDownToTheFloorBeforeItCuts)
{
    // The kerning of 0.16 must survive every shrink, so the fitted font is compared against it
    // below.
    const auto font = makeFont (10.0f, 0, 0.16f);   // 12.5 px
    const juce::String text ("HAND SMOOTHING");
    const float full = textWidth (font, text);
    const float atFloor = textWidth (font.withHeight (minimumTextHeight), text);
    // Shrinking can only help if the text is narrower at the floor height than at 12.5 px.
    ASSERT_LT (atFloor, full);

    struct Case { const char* what; float width; bool whole; };
    const Case cases[] =
    {
        { "room to spare: unchanged",                   full + 10.0f,           true },
        { "exactly its width: unchanged",               full,                   true },
        { "a little too narrow: smaller, whole",        full - 8.0f,            true },
        { "just wide enough at the floor: whole",       atFloor + 0.01f,        true },
        { "too narrow at the floor: cut at the floor",  atFloor - 1.0f,         false },
        { "very narrow: cut at the floor",              30.0f,                  false },
    };

    for (const auto& c : cases)
    {
        // fitText returns both the chosen font and the text to show with it.
        const auto fitted = fitText (font, text, c.width);
        const float h = fitted.font.getHeight();
        EXPECT_LE (textWidth (fitted.font, fitted.text), c.width) << c.what;
        EXPECT_GE (h, minimumTextHeight) << c.what;
        // The height only ever shrinks from the requested one and never goes below
        // minimumTextHeight.
        EXPECT_LE (h, font.getHeight()) << c.what;
        EXPECT_FLOAT_EQ (fitted.font.getExtraKerningFactor(), 0.16f) << c.what << ": the kerning stays";
        EXPECT_EQ (fitted.font.getTypefacePtr(), font.getTypefacePtr()) << c.what << ": the face stays";

        // A whole result must use the largest quarter-pixel height that fits, and a cut result
        // must use the floor height and match what fitTextWithEllipsis gives there.
        if (c.whole)
        {
            EXPECT_EQ (fitted.text, text) << c.what << " at width " << c.width << ", height " << h;
            // The largest quarter-pixel height that fits: a quarter more would not.
            if (h < font.getHeight())
                EXPECT_GT (textWidth (font.withHeight (h + 0.25f), text), c.width) << c.what << " at height " << h;
            else
                EXPECT_FLOAT_EQ (h, font.getHeight()) << c.what;
        }
        else
        {
            EXPECT_FLOAT_EQ (h, minimumTextHeight) << c.what;
            EXPECT_EQ (fitted.text, fitTextWithEllipsis (font.withHeight (minimumTextHeight), text, c.width)) << c.what;
            EXPECT_TRUE (fitted.text.endsWith (ellipsis)) << c.what << ": '" << fitted.text << "'";
        }
    }
}

TEST_F (WithLookAndFeel, fitText_aFontAlreadyBelowTheFloorIsCutNotShrunk)
{
    // A height already below the floor cannot be shrunk further, so fitText keeps it and cuts the
    // text instead.
    const auto small = makeFont (10.0f, 0, 0.0f).withHeight (minimumTextHeight - 1.0f);
    const juce::String text ("RIGHT-CLICK A MARKER TO REMOVE IT");
    // Half the full width is sure to force a cut.
    const auto fitted = fitText (small, text, textWidth (small, text) / 2.0f);

    EXPECT_FLOAT_EQ (fitted.font.getHeight(), small.getHeight());
    EXPECT_TRUE (fitted.text.endsWith (ellipsis)) << "'" << fitted.text << "'";
}

TEST_F (WithLookAndFeel, drawTextWithEllipsis_drawsTheFittedText)
{
    const auto font = makeFont (14.0f, 0, 0.0f);
    const juce::String text ("RECORDER STATUS");

    // The widths run from plenty of room, through cuts, down to a box narrower than the ellipsis.
    for (int width : { 400, 90, 40, 8 })
    {
        const juce::Rectangle<int> area (2, 2, width, 24);
        auto viaHelper = blankImage (420, 28), direct = blankImage (420, 28);

        {
            juce::Graphics g (viaHelper);
            g.setColour (juce::Colours::white);
            drawTextWithEllipsis (g, text, area, font, juce::Justification::centredLeft);
        }
        {
            // The box width is passed as a float; drawing the fitted result by hand must give the
            // same pixels as the helper.
            const auto fitted = fitText (font, text, (float) width);
            juce::Graphics g (direct);
            g.setColour (juce::Colours::white);
            g.setFont (fitted.font);
            g.drawText (fitted.text, area.toFloat(), juce::Justification::centredLeft, false);
        }

        EXPECT_TRUE (sameImages (viaHelper, direct)) << "width " << width;
        // Ink may reach at most one pixel past the right edge of the box.
        EXPECT_LE (opaqueBounds (viaHelper, 0).getRight(), area.getRight() + 1) << "width " << width;
    }
}

TEST_F (WithLookAndFeel, drawAutoSizedText_heightFollowsTheBoxUpToTheMaximum)
{
    const juce::String text ("HELP");

    struct Case { int boxHeight; float maxHeight; float expectedRequest; };
    // The expected requests are capped by the maximum, as the 40-high box shows by giving 11; a
    // request of 9.5 is still raised to 10 by makeFont and drawn at 12.5 px.
    const Case cases[] = { { 10, 20.0f, 9.5f }, { 20, 20.0f, 13.6f }, { 40, 11.0f, 11.0f } };

    for (const auto& c : cases)
    {
        auto viaHelper = blankImage (200, 44), direct = blankImage (200, 44);
        const juce::Rectangle<int> area (0, 0, 200, c.boxHeight);

        {
            juce::Graphics g (viaHelper);
            g.setColour (juce::Colours::white);
            drawAutoSizedText (g, text, area, juce::Justification::centred, c.maxHeight, 0.02f, true);
        }
        {
            juce::Graphics g (direct);
            g.setColour (juce::Colours::white);
            // The last argument of drawAutoSizedText set to true must match style 2 here.
            drawTextWithEllipsis (g, text, area, makeFont (c.expectedRequest, 2, 0.02f), juce::Justification::centred);
        }

        EXPECT_TRUE (sameImages (viaHelper, direct)) << "box height " << c.boxHeight << " max " << c.maxHeight;
    }
}

TEST_F (WithLookAndFeel, drawnTextLog_collectsWhatTheHelpersDrawWhileItLives)
{
    auto image = blankImage (200, 40);
    juce::Graphics g (image);
    const auto font = makeFont (12.0f, 0, 0.0f);

    // Drawn while no log exists, so this text should reach no log at all.
    drawTextWithEllipsis (g, "BEFORE", { 0, 0, 200, 20 }, font, juce::Justification::centredLeft);

    DrawnTextLog outer;
    {
        DrawnTextLog inner;
        drawTextWithEllipsis (g, "INNER", { 10, 0, 100, 20 }, font, juce::Justification::centred);
        // Only the newest live log collects, so outer must stay empty while inner exists.
        ASSERT_EQ (inner.entries.size(), 1u) << "the newest log collects";
        const auto& t = inner.entries[0];
        EXPECT_EQ (t.wanted, "INNER");
        EXPECT_EQ (t.shown, "INNER");
        EXPECT_EQ (t.box, juce::Rectangle<float> (10.0f, 0.0f, 100.0f, 20.0f));
        // Centred in a box from 10 to 110, the ink's left and right edges sum to twice the centre,
        // 60.
        EXPECT_NEAR (t.inkLeft + t.inkRight, 120.0f, 0.01f) << "centred in the box";
        EXPECT_NEAR (t.inkRight - t.inkLeft, textWidth (font, "INNER"), 0.01f);
        // No clip is set on g, so the recorded clip is the whole image.
        EXPECT_EQ (t.clip, image.getBounds());
    }

    // HAND SMOOTHING at a maximum of 10 does not fit in 60 units, so the helper draws it smaller
    // than it asked for.
    drawAutoSizedText (g, "HAND SMOOTHING", { 0, 20, 60, 20 }, juce::Justification::centredLeft, 10.0f, 0.16f, false);
    ASSERT_EQ (outer.entries.size(), 1u) << "the outer log collects again once the inner one is gone";
    EXPECT_EQ (outer.entries[0].wanted, "HAND SMOOTHING");
    EXPECT_LT (outer.entries[0].shownHeight, outer.entries[0].wantedHeight);
    EXPECT_LE (outer.entries[0].inkRight - outer.entries[0].inkLeft, 60.0f);
}
