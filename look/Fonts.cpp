/*
 * Builds the interface's fonts and fits its texts into fixed boxes. makeFont snaps heights to
 * quarter pixels and, when shared resources exist, caches fonts by style, kerning key and size
 * key. The drawing helpers run fitText, which shrinks the font and finally cuts the text with an
 * ellipsis, before drawing. Each draw through these helpers also records what it drew in the
 * innermost DrawnTextLog, kept in a file-level pointer that each log sets on construction and
 * restores on destruction. Measuring, cutting and line breaking all go through textWidth, so they
 * agree on widths.
 */
#include "look/Fonts.h"

#include "look/FontOptions.h"
#include "look/SharedUiResources.h"

#include <cmath>

// The factor 1.25 enlarges every requested height: 12 becomes 60 quarter pixels, a 15-pixel font.
// Heights under 10 are raised to 10 first.
int fontSizeKey (float height)
{
    // Single precision on purpose: 10.1f gives exactly 50.5 here and rounds to 50, where double
    // arithmetic would give 50.500002 and 51.
    const float quarterPixels = juce::jmax (height, 10.0f) * 1.25f * 4.0f;
    return juce::roundToInt (quarterPixels);
}

int fontKerningKey (float kerning)
{
    // Kerning values that round to the same thousandth share one cache entry, and that entry keeps
    // the exact kerning of the first call.
    return juce::roundToInt (kerning * 1000.0f);
}

juce::Font makeFont (float height, int style, float kerning)
{
    const int sizeKey = fontSizeKey (height);
    // The font is built at the snapped height, not the requested one, so fonts with the same key
    // have the same height.
    const float pixelHeight = (float) sizeKey / 4.0f;

    auto* resources = sharedUiResources.get();

    // Without shared resources the default typeface is used, nothing is cached, and style and
    // kerning are ignored.
    if (resources == nullptr)
        return compat::FontOptions().withHeight (pixelHeight).toFont();

    const SharedUiResources::FontKey key { style, fontKerningKey (kerning), sizeKey };

    if (auto found = resources->fontCache.find (key); found != resources->fontCache.end())
        return found->second;

    const auto font = compat::FontOptions()
                          .withTypeface (style < 1 ? resources->regularTypeface : resources->boldTypeface)
                          .withHeight (pixelHeight)
                          .withKerningFactor (kerning)
                          .toFont();

    resources->fontCache.emplace (key, font);
    return font;
}

juce::Font makeTextFont (float height, bool bold, float kerning)
{
    // Bold maps to style 2. After fontSizeKey raises them to 10, heights of 9.5 to 10 all give a
    // 12.5-pixel font.
    return makeFont (juce::jmax (height, 9.5f), bold ? 2 : 0, kerning);
}

float textWidth (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    // A width limit of 1e10 keeps the line from being curtailed, and false keeps trailing
    // whitespace, so the bounding box spans the whole string.
    glyphs.addCurtailedLineOfText (font, text, 0.0f, 0.0f, 1.0e10f, false);
    return glyphs.getBoundingBox (0, -1, true).getWidth();
}

namespace
{
    const juce::String ellipsis (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));

    // Innermost DrawnTextLog, or null when none exists; both recording paths test it first.
    DrawnTextLog* activeLog = nullptr;

    // What a cut text may not end on before its ellipsis: spaces and the separators of our texts.
    const juce::String danglingAtCut (juce::CharPointer_UTF8 (" -,:;/\xc2\xb7"));

    // Where a line of the given width lands in the area under the justification, horizontally.
    juce::Range<float> inkRange (juce::Rectangle<float> area, juce::Justification justification, float width)
    {
        const auto flags = justification.getOnlyHorizontalFlags();
        // Right wins over centred when both flags are set; anything else counts as left. The range
        // assumes the ink is exactly textWidth wide.
        const float left = (flags & juce::Justification::right) != 0                   ? area.getRight() - width
                         : (flags & juce::Justification::horizontallyCentred) != 0     ? area.getCentreX() - width / 2.0f
                                                                                       : area.getX();
        return { left, left + width };
    }

    void logDrawn (juce::Graphics& g, const juce::String& wanted, const juce::Font& wantedFont, const FittedText& fitted,
                   juce::Rectangle<float> area, juce::Justification justification)
    {
        if (activeLog == nullptr)
            return;

        // The ink is measured from the fitted text and font, so an entry records what was drawn
        // beside what was asked for.
        const auto ink = inkRange (area, justification, textWidth (fitted.font, fitted.text));
        activeLog->entries.push_back ({ wanted, fitted.text, area, wantedFont.getHeight(), fitted.font.getHeight(),
                                        ink.getStart(), ink.getEnd(), g.getClipBounds() });
    }

    juce::GlyphArrangement arrange (const FittedText& fitted, juce::Rectangle<float> area, juce::Justification justification)
    {
        // The same layout juce::Graphics::drawText makes.
        juce::GlyphArrangement glyphs;
        // Unlike textWidth, the line is curtailed to the box width and trailing whitespace is
        // dropped.
        glyphs.addCurtailedLineOfText (fitted.font, fitted.text, 0.0f, 0.0f, area.getWidth(), true);
        glyphs.justifyGlyphs (0, glyphs.getNumGlyphs(), area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                              justification);
        return glyphs;
    }
}

juce::String fitTextWithEllipsis (const juce::Font& font, const juce::String& text, float maxWidth)
{
    if (textWidth (font, text) <= maxWidth)
        return text;

    // Cuts drop the trailing spaces and separators, so "Low, high" cut after the comma gives "Low"
    // plus the ellipsis.
    auto cutAt = [&] (int length) { return text.substring (0, length).trimCharactersAtEnd (danglingAtCut); };
    auto fitsCut = [&] (int length)
    {
        const auto prefix = cutAt (length);
        // A cut that trims to nothing counts as not fitting, so a text made only of separators
        // gets no prefix.
        return prefix.isNotEmpty() && textWidth (font, prefix + ellipsis) <= maxWidth;
    };

    // The width of a prefix grows with its length: find the longest cut that fits by halving.
    int fits = 0, tooLong = text.length();

    // fits is a length known to fit, with 0 standing for none, and tooLong one known not to; the
    // full length is known too long from the first check. A text of 10 characters tries 5, then 7
    // or 2, about log2 of the length in measurements.
    while (tooLong - fits > 1)
    {
        const int middle = (fits + tooLong) / 2;
        (fitsCut (middle) ? fits : tooLong) = middle;
    }

    // fits stays 0 when no prefix fits beside the ellipsis; then comes the ellipsis alone, or an
    // empty string.
    if (fits > 0)
        return cutAt (fits) + ellipsis;

    return textWidth (font, ellipsis) <= maxWidth ? ellipsis : juce::String();
}

FittedText fitText (const juce::Font& font, const juce::String& text, float maxWidth)
{
    const float full = textWidth (font, text);

    if (full <= maxWidth)
        return { font, text };

    const float height = font.getHeight();
    // floor is the smaller of the font's height and 9, so a font already under 9 is never
    // enlarged: it skips the shrinking and goes straight to cutting.
    const float floor = juce::jmin (height, minimumTextHeight);

    // Widths scale with the height (the kerning is a fraction of it): start at the height that
    // should just fit, on the quarter-pixel grid, and step down until it does.
    float tryHeight = juce::jlimit (floor, height, std::floor (4.0f * height * maxWidth / full) / 4.0f);

    // A 16-pixel text measuring 200 in a box 150 wide starts at floor(4 x 16 x 150 / 200) / 4 =
    // 12. If that still overflows, it tries 11.75, 11.5 and so on while above the floor; the floor
    // itself is used only for the cut.
    for (; tryHeight > floor; tryHeight -= 0.25f)
    {
        const auto smaller = font.withHeight (tryHeight);
        if (textWidth (smaller, text) <= maxWidth)
            return { smaller, text };
    }

    const auto smallest = font.withHeight (floor);
    // The returned font is the floor size even when the cut yields an empty string.
    return { smallest, fitTextWithEllipsis (smallest, text, maxWidth) };
}

void drawTextWithEllipsisInArea (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                                 juce::Font font, juce::Justification justification)
{
    const auto fitted = fitText (font, text, area.getWidth());
    // The request is logged with the caller's font, before the fitted font is set on the context.
    logDrawn (g, text, font, fitted, area, justification);
    g.setFont (fitted.font);
    // drawText is also asked for its own ellipsis, though the text has already been fitted to the
    // width.
    g.drawText (fitted.text, area, justification, true);
}

void drawTextWithEllipsis (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                           juce::Font font, juce::Justification justification)
{
    drawTextWithEllipsisInArea (g, text, area.toFloat(), std::move (font), justification);
}

void drawAutoSizedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                        juce::Justification justification, float maxHeight, float kerning, bool bold, int maxLines)
{
    // 68 % of the box height, capped at maxHeight, at least 9.5: a 30-pixel box with maxHeight 14
    // gives 14, and a 10-pixel box gives 9.5, which makeFont snaps to 12.5.
    const float height = juce::jmax (juce::jmin (0.68f * (float) area.getHeight(), maxHeight), 9.5f);
    const auto font = makeFont (height, bold ? 2 : 0, kerning);

    if (maxLines > 1)
        drawTextInLines (g, text, area, font, justification, maxLines);
    else
        drawTextWithEllipsis (g, text, area, font, justification);
}

namespace
{
    // The text broken at spaces into lines no wider than maxWidth, each line as it stands in the
    // text (inner spacing kept, the spaces at a break dropped); empty when a single word is wider.
    juce::StringArray breakAtSpaces (const juce::Font& font, const juce::String& text, float maxWidth)
    {
        juce::StringArray lines;
        const int length = text.length();
        int start = 0;

        // Each pass skips leading spaces, then greedily takes the longest run that fits. A single
        // word wider than maxWidth returns an empty array, which drawTextInLines treats as no fit
        // at that height.
        while (start < length)
        {
            while (start < length && text[start] == ' ')
                ++start;
            if (start >= length)
                break;

            // The longest run from `start` that ends before a space (or at the end) and fits.
            int end = -1;
            // Runs are measured at every space and at the end; widths grow with length, so the
            // first run that is too wide stops the scan. Each candidate is measured again from
            // start, one measurement per word.
            for (int i = start + 1; i <= length; ++i)
            {
                if (i < length && text[i] != ' ')
                    continue;
                if (textWidth (font, text.substring (start, i).trimEnd()) > maxWidth)
                    break;
                end = i;
            }

            if (end < 0)
                return {};

            // start resumes at the space that ended the line, and the outer loop skips it.
            lines.add (text.substring (start, end).trimEnd());
            start = end;
        }

        return lines;
    }
}

void drawTextInLines (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, juce::Font font,
                      juce::Justification justification, int maxLines)
{
    const auto box = area.toFloat();
    const float height = font.getHeight();

    // Only a text too wide for one line, with more than one line allowed, is broken; any other
    // text goes straight to the single-line rule.
    if (textWidth (font, text) > box.getWidth() && maxLines > 1)
    {
        const float floor = juce::jmin (height, minimumTextHeight);

        // Heights step down from the font's own in quarter pixels to the floor inclusive; the
        // 0.001 slack admits a floor reached by repeated subtraction landing a hair below it.
        for (float tryHeight = height; tryHeight >= floor - 0.001f; tryHeight -= 0.25f)
        {
            const auto smaller = font.withHeight (tryHeight);
            // Whole lines of tryHeight that the box holds, capped at maxLines: a 30-pixel box at
            // 12 pixels holds 2. Fewer than two ends the search, and the text falls back to one
            // line.
            const int linesThatFit = juce::jmin (maxLines, (int) std::floor (box.getHeight() / tryHeight));
            if (linesThatFit < 2)
                break;

            const auto lines = breakAtSpaces (smaller, text, box.getWidth());
            // A word too wide, or more lines than the box holds: the next smaller height is tried.
            if (lines.isEmpty() || lines.size() > linesThatFit)
                continue;

            // The block of lines sits where one line would, under the vertical justification.
            const float blockHeight = tryHeight * (float) lines.size();
            const auto vertical = justification.getOnlyVerticalFlags();
            const float top = (vertical & juce::Justification::top) != 0      ? box.getY()
                            : (vertical & juce::Justification::bottom) != 0   ? box.getBottom() - blockHeight
                                                                              : box.getCentreY() - blockHeight / 2.0f;
            // Each line is centred vertically in its own box of tryHeight and keeps only the
            // caller's horizontal alignment.
            const auto horizontal = juce::Justification (justification.getOnlyHorizontalFlags() | juce::Justification::verticallyCentred);

            g.setFont (smaller);
            juce::Range<float> ink;
            for (int i = 0; i < lines.size(); ++i)
            {
                const juce::Rectangle<float> lineBox (box.getX(), top + tryHeight * (float) i, box.getWidth(), tryHeight);
                // No ellipsis here: breakAtSpaces has already kept each line within the width.
                g.drawText (lines[i], lineBox, horizontal, false);
                const auto lineInk = inkRange (box, justification, textWidth (smaller, lines[i]));
                // The logged ink is the union of the lines' horizontal extents, each placed
                // against the whole box as a single line would be.
                ink = i == 0 ? lineInk : ink.getUnionWith (lineInk);
            }

            if (activeLog != nullptr)
                activeLog->entries.push_back ({ text, text, box, height, tryHeight, ink.getStart(), ink.getEnd(), g.getClipBounds() });
            return;
        }
    }

    // Reached when the text fits on one line, maxLines is 1 or less, or no height gives a breaking
    // that the box holds.
    drawTextWithEllipsisInArea (g, text, box, std::move (font), justification);
}

void drawTextWithHalo (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                       juce::Font font, juce::Justification justification, juce::Colour colour, juce::Colour halo)
{
    const auto box = area.toFloat();
    // Fitted and logged like any single line; the glyphs are laid out here because their outline
    // is needed for the rim.
    const auto fitted = fitText (font, text, box.getWidth());
    logDrawn (g, text, font, fitted, box, justification);

    const auto glyphs = arrange (fitted, box, justification);
    juce::Path outline;
    glyphs.createPath (outline);

    // A soft dark rim around every glyph keeps the text readable over white.
    g.setColour (halo);
    // The 3-pixel stroke is centred on the outline, so the rim reaches 1.5 pixels beyond each
    // glyph; the glyphs are then filled over its inner half.
    g.strokePath (outline, juce::PathStrokeType (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour (colour);
    glyphs.draw (g);
}

//==============================================================================
DrawnTextLog::DrawnTextLog() : previous (activeLog)
{
    // This log becomes the active one and remembers the one it replaced; the destructor restores
    // that one, so logs must be destroyed in reverse order of creation.
    activeLog = this;
}

DrawnTextLog::~DrawnTextLog()
{
    activeLog = previous;
}
