#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

// Every font of the interface is the embedded Nunito Bold, its height snapped to a quarter pixel
// and cached by (style, kerning, size) while a look and feel exists.

// Height in quarter pixels: max(h, 10) x 1.25 x 4, in single precision, halves to even.
int fontSizeKey (float height);
// round(kerning x 1000), halves to even.
int fontKerningKey (float kerning);

// style below 1 picks the regular face, 1 and above the bold one (both are Nunito Bold).
juce::Font makeFont (float height, int style, float kerning);
juce::Font makeTextFont (float height, bool bold, float kerning);

// Width of the text laid out on one line, whitespace included. An empty text measures 0.
float textWidth (const juce::Font&, const juce::String&);

//==============================================================================
// Texts in fixed boxes. One rule, used wherever the interface draws one of its own texts in a box
// of a fixed size, so that no text ever reads as a broken word:
//   1. a text that fits is drawn as it is;
//   2. one that does not is drawn smaller, in quarter-pixel steps, down to minimumTextHeight;
//   3. one that still does not fit is cut at that height and ends in an ellipsis that is always
//      there: characters are dropped until the ellipsis fits too.

// Below this the face stops being comfortable to read: texts are cut rather than drawn smaller.
inline constexpr float minimumTextHeight = 9.0f;

// The text cut to fit maxWidth: unchanged when it fits; otherwise its longest prefix (without the
// spaces and separators it would end on) that fits together with an ellipsis; the ellipsis alone
// when no character fits beside it; nothing when not even the ellipsis fits.
juce::String fitTextWithEllipsis (const juce::Font&, const juce::String&, float maxWidth);

struct FittedText
{
    juce::Font font;     // the font asked for, or a smaller one of the same face and kerning
    juce::String text;   // the whole text, or a cut one ending in an ellipsis
};

// The rule above: the font and text to draw for a text in a box maxWidth wide.
FittedText fitText (const juce::Font&, const juce::String&, float maxWidth);

// Draws one line of text in the area by the rule above.
void drawTextWithEllipsis (juce::Graphics&, const juce::String& text, juce::Rectangle<int> area,
                           juce::Font font, juce::Justification justification);
// The same in an area with fractional edges.
void drawTextWithEllipsisInArea (juce::Graphics&, const juce::String& text, juce::Rectangle<float> area,
                                 juce::Font font, juce::Justification justification);

// drawTextWithEllipsis with the font height following the box: max(min(0.68 x height, maxHeight), 9.5).
// With maxLines above 1 the text may take that many lines (drawTextInLines).
void drawAutoSizedText (juce::Graphics&, const juce::String& text, juce::Rectangle<int> area,
                        juce::Justification, float maxHeight, float kerning, bool bold, int maxLines = 1);

// The same rule for a box tall enough for more than one line (a status line that reports long
// messages): a text that fits on one line is drawn on one line; otherwise it is broken between
// words into as few lines as the box holds (at most maxLines), at the font's height or, step by
// step, smaller down to minimumTextHeight; a text that no such breaking holds is drawn on one
// line by the rule above.
void drawTextInLines (juce::Graphics&, const juce::String& text, juce::Rectangle<int> area, juce::Font font,
                      juce::Justification justification, int maxLines);

// drawTextWithEllipsis in the colour over a rim of the halo colour, for a text that may lie over
// light shapes (the white thumb of a slider) and must stay readable there.
void drawTextWithHalo (juce::Graphics&, const juce::String& text, juce::Rectangle<int> area, juce::Font font,
                       juce::Justification justification, juce::Colour colour, juce::Colour halo);

//==============================================================================
// One text as the helpers above drew it.
struct DrawnText
{
    juce::String wanted, shown;        // the text asked for and the text drawn
    juce::Rectangle<float> box;        // the box it was fitted into
    float wantedHeight = 0.0f;         // font height asked for, px
    float shownHeight = 0.0f;          // font height drawn, px
    float inkLeft = 0.0f, inkRight = 0.0f;  // where the drawn line lies, horizontally
    juce::Rectangle<int> clip;         // bounds of the clip region it was drawn into
};

// While a log exists, every text the helpers above draw is added to it. It is how the interface's
// texts are checked for being readable; nothing in the interface needs one. Message thread only;
// logs nest, the newest one collects.
class DrawnTextLog
{
public:
    DrawnTextLog();
    ~DrawnTextLog();

    std::vector<DrawnText> entries;

private:
    DrawnTextLog* previous = nullptr;

    JUCE_DECLARE_NON_COPYABLE (DrawnTextLog)
};
