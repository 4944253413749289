#include "look/Fonts.h"

#include "look/FontOptions.h"
#include "look/SharedUiResources.h"

int fontSizeKey (float height)
{
    // Single precision on purpose: 10.1f gives exactly 50.5 here and rounds to 50, where double
    // arithmetic would give 50.500002 and 51.
    const float quarterPixels = juce::jmax (height, 10.0f) * 1.25f * 4.0f;
    return juce::roundToInt (quarterPixels);
}

int fontKerningKey (float kerning)
{
    return juce::roundToInt (kerning * 1000.0f);
}

juce::Font makeFont (float height, int style, float kerning)
{
    const int sizeKey = fontSizeKey (height);
    const float pixelHeight = (float) sizeKey / 4.0f;

    auto* resources = sharedUiResources.get();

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
    return makeFont (juce::jmax (height, 9.5f), bold ? 2 : 0, kerning);
}

float textWidth (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addCurtailedLineOfText (font, text, 0.0f, 0.0f, 1.0e10f, false);
    return glyphs.getBoundingBox (0, -1, true).getWidth();
}

juce::String fitTextWithEllipsis (const juce::Font& font, const juce::String& text, float maxWidth)
{
    const juce::String ellipsis (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));
    auto fitted = text;

    while (fitted.isNotEmpty() && textWidth (font, fitted) > maxWidth)
    {
        fitted = fitted.dropLastCharacters (1);

        if (textWidth (font, fitted + ellipsis) <= maxWidth)
            return fitted + ellipsis;
    }

    return fitted;
}

void drawTextWithEllipsis (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                           juce::Font font, juce::Justification justification)
{
    const auto fitted = fitTextWithEllipsis (font, text, (float) area.getWidth());
    g.setFont (font);
    g.drawText (fitted, area.toFloat(), justification, true);
}

void drawAutoSizedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                        juce::Justification justification, float maxHeight, float kerning, bool bold)
{
    const float height = juce::jmax (juce::jmin (0.68f * (float) area.getHeight(), maxHeight), 9.5f);
    drawTextWithEllipsis (g, text, area, makeFont (height, bold ? 2 : 0, kerning), justification);
}
