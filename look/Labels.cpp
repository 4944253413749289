/*
 * Draws labels and text-editor outlines from style properties read off each component. drawLabel
 * picks one of three layouts. A status chip's text strength follows a state index and the
 * animation clock. A status line gets a leading accent dot and up to two lines of text. Any other
 * label takes its height cap and kerning from labelTextStyle. Text editors paint no background,
 * only a bottom line whose gradient strength follows a focus-progress property.
 */
#include "look/KorvaneLookAndFeel.h"

#include "look/Fonts.h"
#include "look/Palette.h"
#include "look/StyleContract.h"
#include "look/StyleReading.h"

#include <cmath>

using StyleReading::at;

namespace
{
    // How strongly the state chip shows its text: steady when driven, pulsing at 1.6 Hz while
    // spinning up, dimmed while braking.
    float chipStrength (int stateIdx, double nowSeconds)
    {
        // In state 1 the sine starts at 0, giving 0.6 + 0.4 x 0.5 = 0.8; the strength swings
        // between 0.6 and 1.0 with a period of 0.625 s.
        switch (stateIdx)
        {
            case 1:  return 0.6f + 0.4f * (0.5f + 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 1.6 * nowSeconds));
            case 2:  return 0.58f;
            default: return 0.92f;
        }
    }

    // Maximum text height and kerning handed to drawAutoSizedText.
    struct LabelTextStyle { float maxHeight, kerning; };

    LabelTextStyle labelTextStyle (const juce::Label& label)
    {
        // Labels inside a combo box are found through their parent; the two main value boxes are
        // told apart by component ID.
        const auto* box = dynamic_cast<const juce::ComboBox*> (label.getParentComponent());
        const bool mainValueBox = box != nullptr && (box->getComponentID() == ComponentIds::mainGridValue
                                                     || box->getComponentID() == ComponentIds::mainBoundaryValue);

        // First match wins.
        if (StyleReading::flag (label, StyleProperties::mainCaption))
            return { 11.0f, 0.08f };
        // Main value boxes and compact values share the largest cap; other combo labels get 13.5,
        // and plain labels the smallest, widest-kerned style.
        if (mainValueBox || StyleReading::flag (label, StyleProperties::compactValue))
            return { 14.0f, 0.02f };
        if (box != nullptr)
            return { 13.5f, 0.02f };
        return { 10.0f, 0.16f };
    }
}

void KorvaneLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // The label's own text editor paints itself while it is open.
    if (label.isBeingEdited())
        return;

    const int w = label.getWidth(), h = label.getHeight();
    const auto text = label.getText();

    if (StyleReading::flag (label, StyleProperties::statusChip))
    {
        // The fade scales both the glow and the text alpha, so a fade of 0 hides the chip
        // entirely.
        const int state = StyleReading::integer (label, StyleProperties::stateIdx);
        const float fade = (float) StyleReading::number01 (label, StyleProperties::fade, 1.0);
        const float strength = chipStrength (state, nowMs() / 1000.0);
        // The font size is 68 % of the height, clamped to 9.5..11: h = 14 gives 9.52, and h = 20
        // gives 11.
        const auto font = makeFont (juce::jmax (juce::jmin (0.68f * (float) h, 11.0f), 9.5f), 0, 0.16f);

        // Except in state 2, the text is first drawn one pixel above and one below in a faint
        // accent, forming a glow behind the main pass.
        if (state != 2)
        {
            g.setColour (at (Palette::accent, 0.16f * fade));
            drawTextWithEllipsis (g, text, { 0, -1, w, h }, font, juce::Justification::centred);
            drawTextWithEllipsis (g, text, { 0, 1, w, h }, font, juce::Justification::centred);
        }

        g.setColour (at (Palette::text, strength * fade));
        drawTextWithEllipsis (g, text, { 0, 0, w, h }, font, juce::Justification::centred);
        return;
    }

    int left = 0;

    if (StyleReading::flag (label, StyleProperties::status))
    {
        g.setColour (Palette::accent.withAlpha (0.92f));
        // The 5 px dot is centred on the integer half height; text then starts 17 px in, or at the
        // right edge of a narrower label.
        g.fillEllipse (4.5f, (float) (h / 2) - 2.5f, 5.0f, 5.0f);
        left = juce::jmin (w, 17);
    }

    // withAlpha replaces the alpha, so a disabled label shows at 0.25 whatever its colour's own
    // alpha.
    g.setColour (label.findColour (juce::Label::textColourId).withAlpha (label.isEnabled() ? 1.0f : 0.25f));

    // A status line reports messages of its own and of the processor, some of them long: it
    // breaks one onto a second line rather than cut it.
    const auto style = labelTextStyle (label);
    // The text width is w minus the dot's inset, kept at zero or more.
    drawAutoSizedText (g, text, { left, 0, juce::jmax (w - left, 0), h }, label.getJustificationType(),
                       style.maxHeight, style.kerning, false, StyleReading::flag (label, StyleProperties::status) ? 2 : 1);
}

//==============================================================================
void KorvaneLookAndFeel::fillTextEditorBackground (juce::Graphics&, int, int, juce::TextEditor&)
{
    // Editors are transparent over their panel.
}

void KorvaneLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // Values at or below 0.001 count as unfocused and draw the plain hairline.
    const float p = (float) StyleReading::number01 (editor, StyleProperties::focusProgress);

    if (p > 0.001f)
    {
        // The alpha peaks at 0.85 at full focus (0.425 at p = 0.5), running from accent through
        // textSoft at the middle to cueB6 at the right edge.
        const float a = 0.85f * p;
        const float y = (float) height - 0.5f;
        juce::ColourGradient underline (Palette::accent.withAlpha (a), 0.0f, y, Palette::cueB6.withAlpha (a), (float) width, y, false);
        underline.addColour (0.5, Palette::textSoft.withAlpha (a));
        g.setGradientFill (underline);
    }
    else
    {
        g.setColour (Palette::hairline.withAlpha (0.75f));
    }

    // Both branches fill the same 1 px bottom row, so only its colour follows focus.
    g.fillRect (0, height - 1, width, 1);
}
