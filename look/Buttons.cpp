/*
 * Paints KorvaneLookAndFeel's button backgrounds and texts. The look is chosen by component ID
 * first, then, for buttons with no special ID, by their text and toggle state.
 * drawButtonBackground and drawButtonText test the IDs in the same order and stop at the first
 * match. The header pills get a dark capsule with an animated brand disc behind their own glyphs;
 * help, flat and key-cap buttons get their own plates and text colours. The animated parts read
 * style properties on the button and the clock from nowMs(), so they move only from one paint to
 * the next.
 */
#include "look/KorvaneLookAndFeel.h"

#include "look/DrawingKit.h"
#include "look/Fonts.h"
#include "look/Palette.h"
#include "look/StyleContract.h"
#include "look/StyleReading.h"

#include <cmath>

using StyleReading::at;

namespace
{
    constexpr float twoPi = juce::MathConstants<float>::twoPi;

    // These are the flat button's plate at rest and under the mouse, and the key cap's face while
    // it is pressed or waiting for a key.
    const juce::Colour flatFill        { 0xFF202122 };
    const juce::Colour flatFillHover   { 0xFF292A2B };
    const juce::Colour keycapPressed   { 0xFFF5F5F3 };

    // Disabled flat buttons and key caps: the text at the alpha the toggles' captions and the
    // icons use when disabled, the plate or rim at half strength.
    constexpr float disabledTextAlpha  = 0.35f;
    constexpr float disabledPlateAlpha = 0.5f;

    // These five IDs get drawHeaderPill's background; each then gets its foreground from its own
    // branch of drawButtonText.
    bool isHeaderPill (const juce::String& id)
    {
        return id == ComponentIds::headerSettings || id == ComponentIds::headerSeq || id == ComponentIds::headerRec
            || id == ComponentIds::headerCurveRec || id == ComponentIds::helpIcon;
    }

    // The texts that carry the record dot instead of the toggle dot; compared exactly.
    bool isRecordText (const juce::String& text)
    {
        // The match is case-sensitive: "rec" gets the ordinary toggle treatment.
        return text == "REC" || text == "REC..." || text == "ARMED";
    }

    // The flat button reads as pressed while it waits for a MIDI message or a key.
    bool flatLooksPressed (const juce::String& text, bool down)
    {
        return down || text == "SEND MIDI..." || text == "PRESS";
    }

    // Turns a line into a filled outline, so strokes can be painted with gradient fills and passed
    // to fillButtonIcon like any other shape.
    juce::Path strokeOutline (const juce::Path& path, float thickness)
    {
        juce::Path outline;
        juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
            .createStrokedPath (outline, path);
        return outline;
    }

    juce::ColourGradient brandLine (juce::Point<float> from, juce::Point<float> to)
    {
        // This is a linear gradient: accent at `from`, magenta halfway, orange at `to`.
        juce::ColourGradient gradient (Palette::accent, from, Palette::accentOrange, to, false);
        gradient.addColour (0.5, Palette::accentMagenta);
        return gradient;
    }

    //==============================================================================
    void drawHeaderPill (juce::Graphics& g, const juce::Button& button)
    {
        // The pill sits half a pixel in and is one pixel smaller, so the 1 px rim lands on pixel
        // centres. A 40 × 24 button gets a 39 × 23 pill whose corner radius of 11.5 makes both
        // ends round.
        const float W = (float) juce::jmax (button.getWidth() - 1, 0);
        const float H = (float) juce::jmax (button.getHeight() - 1, 0);
        const juce::Rectangle<float> pill (0.5f, 0.5f, W, H);

        g.setColour (juce::Colours::black.withAlpha (0.35f));
        g.fillRoundedRectangle (pill, H / 2.0f);

        const float p  = (float) StyleReading::number01 (button, StyleProperties::brandProgress);
        // The inner area starts 3.7 px in from the left and top, and its right edge falls at 3.7 +
        // (w − 1) − 6.4 = w − 3.7. It is inset by the same amount on every side.
        const float iw = juce::jmax (W - 6.4f, 0.0f);
        const float ih = juce::jmax (H - 6.4f, 0.0f);

        if (p > 0.0f && iw > 0.0f)
        {
            const juce::Point<float> c (3.7f + iw / 2.0f, 3.7f + ih / 2.0f);
            // The disc grows from the centre with brandProgress: p = 0.5 gives half of the radius
            // R, and p = 1 fills the shorter side of the inner area.
            const float R   = juce::jmin (iw, ih) / 2.0f;
            const float f   = (float) StyleReading::number01 (button, StyleProperties::recordingFlow);
            const float phi = (float) StyleReading::number (button, StyleProperties::recordingPhase);

            const auto disc = makeCirclePath (c, R * p);

            // With recordingFlow at 0 the layer's rectangle sits on the inner area and the two
            // trailing values are 0. As the flow rises, the rectangle wanders up to 4 px and those
            // values up to 18. Each is driven by a different multiple of the phase, so they drift
            // out of step.
            if (! disc.isEmpty())
                fillBrandPathLayer (g, disc,
                                    { 3.7f + 4.0f * f * std::sin (0.37f * phi), 3.7f + 4.0f * f * std::cos (0.29f * phi), iw, ih },
                                    1.0f, 0.78f, 0.42f,
                                    18.0f * f * std::sin (0.53f * phi), 18.0f * f * std::cos (0.41f * phi));

            if (f > 0.001f)
            {
                // The two wave baselines swing up to 12 % of the inner height around the centre,
                // 2.1 radians apart in phase.
                const float y1 = c.y + 0.12f * ih * std::sin (0.8f * phi);
                const float y2 = c.y + 0.12f * ih * std::sin (0.8f * phi + 2.1f);
                // Both waves run from −1.3 to iw + 8.7, past the inner area on each side, so the
                // clip hides where they start and end.
                const float xe = iw + 8.7f;

                juce::Path wave1;
                wave1.startNewSubPath (-1.3f, y1);
                wave1.cubicTo (0.3f * iw + 3.7f,  y1 - (0.3f + 0.1f * std::sin (phi)) * ih,
                               0.63f * iw + 3.7f, y1 + (0.24f + 0.08f * std::cos (0.7f * phi)) * ih,
                               xe, y1 - 0.12f * ih);

                juce::Path wave2;
                wave2.startNewSubPath (-1.3f, y2 + 0.15f * ih);
                wave2.cubicTo (0.35f * iw + 3.7f, y2 + (0.34f + 0.08f * std::cos (0.8f * phi)) * ih,
                               0.7f * iw + 3.7f,  y2 - (0.28f + 0.1f * std::sin (0.6f * phi)) * ih,
                               xe, y2);

                // Restores the clip once the waves are drawn, so the rim below is not cut to the
                // disc.
                const juce::Graphics::ScopedSaveState state (g);

                // The waves stay inside the full disc, whatever size the disc has grown to.
                if (g.reduceClipRegion (makeCirclePath (c, R)))
                {
                    // At full flow the waves show at 22 % opacity; at zero flow nothing is drawn,
                    // because the test above skips them.
                    g.beginTransparencyLayer (juce::jlimit (0.0f, 1.0f, 0.22f * f));
                    g.setGradientFill (brandLine ({ 3.7f, ih + 3.7f }, { iw + 3.7f, 3.7f }));
                    g.fillPath (strokeOutline (wave1, 5.0f));
                    g.setGradientFill (brandLine ({ 0.35f * iw + 3.7f, ih + 3.7f }, { 1.35f * iw + 3.7f, 3.7f }));
                    g.fillPath (strokeOutline (wave2, 3.6f));
                    g.endTransparencyLayer();
                }
            }
        }

        // The rim is drawn last, so it lies over the disc and the waves.
        g.setColour (juce::Colours::white.withAlpha (0.08f));
        g.drawRoundedRectangle (pill, H / 2.0f, 1.0f);
    }

    //==============================================================================
    void drawSettingsGlyph (juce::Graphics& g, juce::Button& button, float iw, float ih)
    {
        // u is one eighteenth of the inner width. Each of the three rows is a track that thickens
        // from 0.12 u at its ends to 0.58 u beside a knob of radius 1.8 u. The 10 px origin
        // matches the 20 px that drawButtonText takes off each dimension.
        const float u = iw / 18.0f;
        const float rows[]  = { 0.18f, 0.5f, 0.82f };
        const float knobs[] = { 0.34f, 0.69f, 0.48f };

        juce::Path glyph;

        for (int k = 0; k < 3; ++k)
        {
            // The rows sit at 18, 50 and 82 % of the height; the knobs stand at different points
            // so the glyph reads as sliders.
            const float y  = 10.0f + ih * rows[k];
            const float xk = 10.0f + iw * knobs[k];

            juce::Path left;
            left.startNewSubPath (10.0f, y - 0.12f * u);
            left.lineTo (xk - 1.8f * u, y - 0.58f * u);
            left.lineTo (xk - 1.8f * u, y + 0.58f * u);
            left.lineTo (10.0f, y + 0.12f * u);
            left.closeSubPath();

            juce::Path right;
            right.startNewSubPath (xk + 1.8f * u, y - 0.58f * u);
            right.lineTo (iw + 10.0f, y - 0.12f * u);
            right.lineTo (iw + 10.0f, y + 0.12f * u);
            right.lineTo (xk + 1.8f * u, y + 0.58f * u);
            right.closeSubPath();

            glyph.addPath (left);
            glyph.addPath (right);
            glyph.addPath (makeCirclePath ({ xk, y }, 1.8f * u));
        }

        fillButtonIcon (g, button, glyph, Palette::textMuted);
    }

    void drawSequencerGlyph (juce::Graphics& g, juce::Button& button, float iw, float ih)
    {
        juce::Path curve;
        // A symmetric hump rises from the lower left to the top middle and falls to the lower
        // right, with a dot at the upper right.
        curve.startNewSubPath (10.0f, 10.0f + 0.78f * ih);
        curve.cubicTo (10.0f + 0.27f * iw, 10.0f + 0.68f * ih, 10.0f + 0.27f * iw, 10.0f + 0.22f * ih,
                       10.0f + 0.5f * iw, 10.0f + 0.16f * ih);
        curve.cubicTo (10.0f + 0.73f * iw, 10.0f + 0.22f * ih, 10.0f + 0.73f * iw, 10.0f + 0.68f * ih,
                       10.0f + iw, 10.0f + 0.78f * ih);

        auto glyph = strokeOutline (curve, 1.55f);
        glyph.addPath (makeCirclePath ({ 10.0f + iw, 10.0f + 0.22f * ih }, 1.0f));
        fillButtonIcon (g, button, glyph, Palette::textMuted);
    }

    void drawCurveGlyph (juce::Graphics& g, juce::Button& button, float iw, float ih, double nowSeconds)
    {
        const float w = (float) button.getWidth(), h = (float) button.getHeight();
        const float top = 10.0f + 0.18f * ih;
        // The curve spans 64 % of the inner height and ends 70 % of the way across, where the
        // record dot is drawn.
        const float A   = juce::jmax (0.64f * ih, 0.0f);
        const float y0  = top + A;

        juce::Path curve;
        curve.startNewSubPath (10.0f, y0);
        curve.cubicTo (10.0f + 0.3f * iw, top - 0.1f * A, 10.0f + 0.45f * iw, y0 + 0.1f * A,
                       10.0f + 0.7f * iw, top + 0.25f * A);
        fillButtonIcon (g, button, strokeOutline (curve, 1.55f), Palette::textMuted);

        const int state = StyleReading::integer (button, StyleProperties::curveState);
        // curveState 0 gives a small steady dot; 1 a larger dot whose alpha pulses at 1.6 Hz
        // between 0.45 and 1; 2 a larger steady dot with a progress ring. Any other value draws
        // the larger steady dot alone.
        const float d = state == 0 ? 4.5f : 6.0f;
        const float m = state == 1 ? 0.45f + 0.55f * (0.5f + 0.5f * (float) std::sin (twoPi * 1.6 * nowSeconds))
                                   : 1.0f;

        // When disabled, the dot keeps 35 % of its alpha, pulse included.
        g.setColour (at (Palette::record, button.isEnabled() ? m : 0.35f * m));
        g.fillPath (makeCirclePath ({ 10.0f + iw - 0.2f * d, top + 0.25f * A }, d / 2.0f));

        if (state == 2)
        {
            // The ring is an ellipse 2.5 px in from the button's edges. It starts at twelve
            // o'clock and runs clockwise for curveProgress of a full turn, so 0.25 draws a
            // quarter.
            const float rx = juce::jmax (w - 5.0f, 0.0f) / 2.0f;
            const float ry = juce::jmax (h - 5.0f, 0.0f) / 2.0f;
            const float progress = (float) StyleReading::number01 (button, StyleProperties::curveProgress);

            juce::Path ring;
            ring.addCentredArc (rx + 2.5f, ry + 2.5f, rx, ry, 0.0f, 0.0f, progress * twoPi, true);

            g.setColour (Palette::record.withAlpha (0.9f));
            g.strokePath (ring, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }
    }
}

//==============================================================================
void KorvaneLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // The colour argument is not used; every look comes from the ID, the text and the button's
    // state.
    const auto& id = button.getComponentID();
    const auto text = button.getButtonText();
    const int w = button.getWidth(), h = button.getHeight();
    // The plate is inset by 1 px on every side.
    const juce::Rectangle<float> r1 (1.0f, 1.0f, (float) juce::jmax (w - 2, 0), (float) juce::jmax (h - 2, 0));

    if (id == ComponentIds::creditsLogo)
        return;

    if (isHeaderPill (id))
    {
        drawHeaderPill (g, button);
        return;
    }

    if (id == ComponentIds::helpNav || id == ComponentIds::helpClose)
    {
        // Nav buttons get rounder corners than the close button. Both brighten their fill on hover
        // or press, but only hover brightens the outline.
        const float radius = id == ComponentIds::helpNav ? 5.0f : 3.0f;
        g.setColour (juce::Colours::white.withAlpha (shouldDrawButtonAsHighlighted || shouldDrawButtonAsDown ? 0.08f : 0.015f));
        g.fillRoundedRectangle (r1, radius);
        g.setColour (juce::Colours::white.withAlpha (shouldDrawButtonAsHighlighted ? 0.7f : 0.34f));
        g.drawRoundedRectangle (r1, radius, 1.0f);
        return;
    }

    if (id == ComponentIds::flatButton)
    {
        // A disabled button never looks pressed or hovered: its plain plate, faded.
        g.setColour (! button.isEnabled() ? flatFill.withAlpha (disabledPlateAlpha)
                     : flatLooksPressed (text, shouldDrawButtonAsDown) ? Palette::accent
                     : (shouldDrawButtonAsHighlighted ? flatFillHover : flatFill));
        g.fillRoundedRectangle (r1, 8.0f);
        return;
    }

    if (id == ComponentIds::cutKeycap)
    {
        const bool enabled = button.isEnabled();
        // Only an enabled key cap takes the pressed face, when it is held down or waiting for a
        // key ("PRESS").
        g.setColour (enabled && (shouldDrawButtonAsDown || text == "PRESS") ? keycapPressed : juce::Colours::black.withAlpha (0.4f));
        g.fillRoundedRectangle (r1, 12.0f);
        g.setColour (juce::Colours::white.withAlpha (enabled ? 0.14f : 0.14f * disabledPlateAlpha));
        g.drawRoundedRectangle (r1, 12.0f, 1.0f);
        return;
    }

    // "PLAY", in any case, gets only a green capsule outline. Other buttons without a special ID
    // get no background here.
    if (text.equalsIgnoreCase ("PLAY"))
    {
        g.setColour (Palette::cueG6.withAlpha (button.isEnabled() ? 0.72f : 0.22f));
        g.drawRoundedRectangle (r1, (float) juce::jmax (h - 2, 0) / 2.0f, 1.0f);
    }
}

//==============================================================================
void KorvaneLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button,
                                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto& id = button.getComponentID();
    const auto text = button.getButtonText();
    const int w = button.getWidth(), h = button.getHeight();
    const juce::Rectangle<int> textArea (2, 1, juce::jmax (w - 4, 0), juce::jmax (h - 2, 0));
    // iw and ih are the inner area 10 px in from each edge, which the glyph drawers use as their
    // frame.
    const float iw = (float) juce::jmax (w - 20, 0);
    const float ih = (float) juce::jmax (h - 20, 0);

    if (id == ComponentIds::creditsLogo)
        return;

    if (id == ComponentIds::headerSettings) { drawSettingsGlyph (g, button, iw, ih); return; }
    if (id == ComponentIds::headerSeq)      { drawSequencerGlyph (g, button, iw, ih); return; }
    if (id == ComponentIds::headerCurveRec) { drawCurveGlyph (g, button, iw, ih, nowMs() / 1000.0); return; }

    if (id == ComponentIds::headerRec)
    {
        // A record dot of radius 3.5, centred on the button.
        fillButtonIcon (g, button, makeCirclePath ({ iw / 2.0f + 10.0f, ih / 2.0f + 10.0f }, 3.5f), Palette::record);
        return;
    }

    if (id == ComponentIds::helpIcon)
    {
        g.setColour (button.isEnabled() ? Palette::textMuted : Palette::textMuted.withAlpha (0.35f));
        drawAutoSizedText (g, "?", textArea, juce::Justification::centred, 19.0f, 0.0f, false);
        return;
    }

    if (id == ComponentIds::helpNav || id == ComponentIds::helpClose)
    {
        const bool nav = id == ComponentIds::helpNav;
        g.setColour (Palette::text.withAlpha (shouldDrawButtonAsHighlighted ? 1.0f : 0.8f));
        drawAutoSizedText (g, text, { 4, 2, juce::jmax (w - 8, 0), juce::jmax (h - 4, 0) }, juce::Justification::centred,
                           nav ? 10.0f : 20.0f, nav ? 0.16f : 0.0f, false);
        return;
    }

    if (id == ComponentIds::flatButton)
    {
        // "OFF" stays muted whether the button is enabled or not. Pressed or waiting texts turn to
        // ink to read on the accent plate.
        g.setColour (! button.isEnabled() ? (text == "OFF" ? Palette::textMuted : Palette::text).withAlpha (disabledTextAlpha)
                     : flatLooksPressed (text, shouldDrawButtonAsDown) ? Palette::ink
                     : text == "OFF" ? Palette::textMuted : Palette::text);
        drawAutoSizedText (g, text, { 6, 1, juce::jmax (w - 12, 0), juce::jmax (h - 2, 0) }, juce::Justification::centred,
                           11.0f, 0.1f, false);
        return;
    }

    if (id == ComponentIds::cutKeycap)
    {
        g.setColour (! button.isEnabled() ? Palette::text.withAlpha (disabledTextAlpha)
                     : shouldDrawButtonAsDown || text == "PRESS" ? Palette::ink : Palette::text);
        drawAutoSizedText (g, text, { 3, 1, juce::jmax (w - 6, 0), juce::jmax (h - 2, 0) }, juce::Justification::centred,
                           16.0f, 0.02f, false);
        return;
    }

    // Buttons without a special ID.
    int x = textArea.getX(), width = textArea.getWidth();
    // a and b are the width and height of textArea, so a / 2 + 2 and b / 2 + 1 give its centre.
    const int a = juce::jmax (w - 4, 0), b = juce::jmax (h - 2, 0);
    const bool recordText = isRecordText (text);

    if (recordText)
    {
        const float tw = textWidth (makeFont (11.0f, 2, 0.02f), text);
        // The dot and the text are centred together. With a = 96 and tw = 30, dotX = 50 − 22 = 28:
        // the dot covers 28–33 and the text starts at 38 and is 32 wide.
        const float dotX = (float) (a / 2 + 2) - (tw + 14.0f) / 2.0f;
        const float dotY = (float) (b / 2 + 1) - 2.5f;
        // "REC" holds a steady 0.8. "REC..." and "ARMED" pulse at 0.8 Hz between 0.3 and 1.
        const float pulse = text == "REC" ? 0.8f
                                          : 0.65f + 0.35f * (float) std::sin (twoPi * 0.8 * nowMs() / 1000.0);

        g.setColour (at (Palette::record, pulse));
        g.fillEllipse (dotX, dotY, 5.0f, 5.0f);

        x = juce::roundToInt (dotX + 10.0f);
        width = juce::roundToInt (tw + 2.0f);
    }

    const bool on = button.getToggleState();
    const float alpha = ! button.isEnabled() ? 0.25f
                      : (shouldDrawButtonAsHighlighted || shouldDrawButtonAsDown ? 0.92f : 0.55f);
    const auto textColour = button.findColour (on ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId)
                                  .withAlpha (alpha);

    // A button that is on gets a small gradient dot at the left, and its text moves 8 px right, or
    // by the whole width if that is narrower. Record texts skip this because they already carry
    // their own dot.
    if (on && ! recordText)
    {
        const float yMid = (float) (b / 2 + 1);
        g.setGradientFill (brandLine ({ (float) x + 1.0f, yMid + 2.0f }, { (float) x + 5.0f, yMid - 2.0f }));
        g.fillEllipse ((float) x + 1.0f, yMid - 2.0f, 4.0f, 4.0f);

        const int shift = juce::jmin (width, 8);
        x += shift;
        width -= shift;
    }

    g.setColour (textColour);
    drawAutoSizedText (g, text, { x, 1, width, juce::jmax (h - 2, 0) }, juce::Justification::centred, 11.0f, 0.02f, true);

    if (shouldDrawButtonAsHighlighted || shouldDrawButtonAsDown)
    {
        // A 1 px underline marks hover or press; a button of height 0 gets a rectangle of height
        // 0.
        const int row = juce::jmin (h, 1);
        g.setColour (Palette::text.withAlpha (0.35f));
        g.fillRect (0, h - row, w, row);
    }
}
