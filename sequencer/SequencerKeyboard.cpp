/*
 * Draws the twelve slot keys and turns clicks on them into slot selections through onSelect. All
 * geometry comes from a unit derived from the component's height plus the key width left after
 * eleven gaps, and keyAt uses the same geometry to find the key under a point. Each paint first
 * refreshes a cached 32-point preview per slot from the processor's pattern bank, only when the
 * bank version or the playing material has changed, then draws every key in layers. selectedSlot
 * and playingNote are set from outside and only read here.
 */
#include "SequencerKeyboard.h"

#include "look/Fonts.h"
#include "look/Palette.h"
#include "patterns/CurveEvaluation.h"
#include "sequencer/PlayingMaterial.h"
#include "processor/KorvaneAudioProcessor.h"

namespace
{
    const juce::Colour darkKeyColour { 0xFF121314 };

    // A rounded rectangle whose corners are cubic curves (handles at 0.45 of the corner size),
    // so a dashed stroke runs evenly round them.
    juce::Path cubicRoundedRectangle (juce::Rectangle<float> r, float radius)
    {
        // Corner sizes are clamped to half the width and height, so opposite corners never overlap
        // on a small key.
        const auto cx = std::min (radius, r.getWidth() * 0.5f);
        const auto cy = std::min (radius, r.getHeight() * 0.5f);
        const auto hx = cx * 0.45f, hy = cy * 0.45f;
        const auto x0 = r.getX(), y0 = r.getY(), x1 = r.getRight(), y1 = r.getBottom();

        juce::Path p;
        p.startNewSubPath (x0 + cx, y0);
        p.lineTo (x1 - cx, y0);
        p.cubicTo (x1 - hx, y0, x1, y0 + hy, x1, y0 + cy);
        p.lineTo (x1, y1 - cy);
        p.cubicTo (x1, y1 - hy, x1 - hx, y1, x1 - cx, y1);
        p.lineTo (x0 + cx, y1);
        p.cubicTo (x0 + hx, y1, x0, y1 - hy, x0, y1 - cy);
        p.lineTo (x0, y0 + cy);
        p.cubicTo (x0, y0 + hy, x0 + hx, y0, x0 + cx, y0);
        p.closeSubPath();
        return p;
    }
}

SequencerKeyboard::SequencerKeyboard (KorvaneAudioProcessor& p)
    : processor (p)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

//==============================================================================
float SequencerKeyboard::unit() const
{
    // The layout is designed for a 46-pixel-high row; below about 37 pixels the unit stays at 0.8
    // so text and insets do not collapse.
    return std::max ((float) getHeight() / 46.0f, 0.8f);
}

float SequencerKeyboard::keyWidth() const
{
    // Twelve keys share the width left after eleven 4-unit gaps (44 units); at width 600 and
    // height 46, each key is (600 - 44) / 12, about 46.3 pixels.
    return ((float) getWidth() - 44.0f * unit()) / 12.0f;
}

float SequencerKeyboard::keyX (int key) const
{
    // The stride is one key plus one gap, so the last key's right edge lands exactly on the
    // component's width.
    return (float) key * (keyWidth() + 4.0f * unit());
}

juce::Rectangle<float> SequencerKeyboard::previewArea (int key) const
{
    const auto u = unit();
    // The preview sits below an 18-unit band for the note name, inset 7 units from the sides and
    // the bottom, and is clamped to zero size on tiny keys.
    return { keyX (key) + 7.0f * u, 18.0f * u, std::max (keyWidth() - 14.0f * u, 0.0f),
             std::max (std::max ((float) getHeight() - 18.0f * u, 0.0f) - 7.0f * u, 0.0f) };
}

bool SequencerKeyboard::isDarkKey (int key) noexcept
{
    // Pitch classes 1, 3, 6, 8 and 10 are the sharps; the note is taken from firstNote plus the
    // key, so the pattern holds whatever note the row starts on.
    switch ((firstNote + key) % 12)
    {
        case 1: case 3: case 6: case 8: case 10: return true;
        default: return false;
    }
}

int SequencerKeyboard::keyAt (juce::Point<float> point) const
{
    const auto u = unit();
    const auto kw = keyWidth();
    // Each zone starts half a gap left of its key and is one stride wide, so zones tile with no
    // holes: key 0 covers x from -2u, and the last zone ends 2u past the right edge.
    const auto zoneWidth = std::max (kw + 4.0f * u, 0.0f);

    // Written as a negation so a NaN coordinate is rejected too.
    if (! (point.y >= 0.0f && point.y < std::max ((float) getHeight(), 0.0f)))
        return -1;

    for (int j = 0; j < numKeys; ++j)
    {
        const auto left = keyX (j) - 2.0f * u;
        if (point.x >= left && point.x < left + zoneWidth)
            return j;
    }

    return -1;
}

//==============================================================================
void SequencerKeyboard::mouseMove (const juce::MouseEvent& e)
{
    const auto key = keyAt (e.position);

    // Repaints only when the hovered key actually changes.
    if (key != hoveredKey)
    {
        hoveredKey = key;
        repaint();
    }
}

void SequencerKeyboard::mouseExit (const juce::MouseEvent&)
{
    if (hoveredKey != -1)
    {
        hoveredKey = -1;
        repaint();
    }
}

void SequencerKeyboard::mouseDown (const juce::MouseEvent& e)
{
    // Any button selects; the drawer writes the selection back.
    const auto key = keyAt (e.position);

    // Points between zones or outside the row give -1 and are ignored, as is a click when no
    // handler is set.
    if (key >= 0 && onSelect != nullptr)
        onSelect (key);
}

//==============================================================================
void SequencerKeyboard::rebuildPreviewsIfBankChanged()
{
    auto& bank = processor.patternBank;
    const auto version = bank.getVersion();
    const auto material = playingMaterialOf (&processor);

    // A position pattern's preview shows where its needle plays in the loop, which the sample,
    // the tempo and the boundary mode decide as much as the pattern.
    if (version == seenVersion && material == seenMaterial)
        return;

    seenVersion = version;
    seenMaterial = material;

    for (int i = 0; i < numKeys; ++i)
    {
        // A slot counts as filled when the bank has an audio slot for it.
        slotFilled[(size_t) i] = bank.getAudioSlot (i) != nullptr;

        // An empty slot keeps its old samples; they are not drawn.
        if (! slotFilled[(size_t) i])
            continue;

        const auto pattern = bank.getSlotPattern (i);
        auto& samples = previews[(size_t) i];

        if (! pattern.recordPosition)
        {
            // A speed pattern has no needle curve of its own: a flat line at mid-height.
            samples.fill (0.5f);
            continue;
        }

        // The path as the lanes draw it, folded into the loop rather than cut at its edges.
        const NeedlePath needle (pattern, material, 4096);

        // Thirty-two samples from 0 to 1 inclusive: j / 31 puts the first at the loop start and
        // the last at its end.
        for (int j = 0; j < previewSamples; ++j)
            samples[(size_t) j] = needle.shownAt ((float) j / (float) (previewSamples - 1));
    }
}

void SequencerKeyboard::paint (juce::Graphics& g)
{
    rebuildPreviewsIfBankChanged();

    // Too narrow for twelve keys and their gaps: nothing sensible to draw.
    if (! (keyWidth() > 0.0f) || getHeight() <= 0)
        return;

    for (int j = 0; j < numKeys; ++j)
        paintKey (g, j);
}

void SequencerKeyboard::paintKey (juce::Graphics& g, int j) const
{
    const auto u = unit();
    const auto kw = keyWidth();
    const auto kx = keyX (j);
    const auto H = (float) getHeight();
    const auto note = firstNote + j;
    const bool sel = j == selectedSlot;
    const bool play = note == playingNote;
    const bool hov = j == hoveredKey;
    const bool filled = slotFilled[(size_t) j];
    const bool dark = isDarkKey (j);
    const auto corner = 7.0f * u;
    const juce::Rectangle<float> body (kx, 0.0f, kw, H);

    // 1. Body.
    auto base = dark ? darkKeyColour : Palette::surface;
    // Hover brightens only keys that are not selected.
    if (hov && ! sel)
        base = base.brighter (0.12f);
    g.setColour (base);
    g.fillRoundedRectangle (body, corner);

    // 2. Tint.
    if (play || sel)
    {
        // A playing key gets the stronger tint even when it is also selected.
        g.setColour (Palette::accent.withAlpha (play ? 0.34f : 0.14f));
        g.fillRoundedRectangle (body, corner);
    }

    // 3. Frame.
    const juce::Rectangle<float> frame (kx + 0.5f, 0.5f, std::max (kw - 1.0f, 0.0f), std::max (H - 1.0f, 0.0f));

    // A filled or selected key gets a solid frame; an empty, unselected one gets the dashed
    // outline, drawn along the cubic-cornered path.
    if (filled || sel)
    {
        g.setColour (sel ? Palette::accentLight : Palette::panelBorder);
        g.drawRoundedRectangle (frame, corner, sel ? 1.4f : 1.0f);
    }
    else
    {
        const auto outline = cubicRoundedRectangle (frame, corner);
        const float dashes[] = { 3.0f, 3.0f };
        juce::Path dashed;
        // Three-pixel dashes with three-pixel gaps and flat ends.
        juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
            .createDashedStroke (dashed, outline, dashes, 2);
        g.setColour (Palette::gridLine);
        g.fillPath (dashed);
    }

    // 4. Note name.
    g.setColour (sel ? Palette::text : Palette::textMuted.withAlpha (dark ? 0.65f : 0.9f));
    // Octave 5 for middle C, the same naming as noteName.
    drawTextWithEllipsisInArea (g, juce::MidiMessage::getMidiNoteName (note, true, true, 5),
                                juce::Rectangle<float> (kx + 7.0f * u, 0.0f, std::max (kw - 7.0f * u, 0.0f), std::max (17.0f * u, 0.0f)),
                                makeFont (std::max (8.5f * u, 9.5f), 2, 0.06f), juce::Justification::centredLeft);

    // 5. Preview.
    const auto preview = previewArea (j);
    const auto px = preview.getX(), pw = preview.getWidth(), py = preview.getY(), ph = preview.getHeight();

    if (filled)
    {
        const auto& samples = previews[(size_t) j];
        juce::Path line;

        for (int k = 0; k < previewSamples; ++k)
        {
            // x spreads the samples over 31 intervals, matching the j / 31 sampling; y is
            // inverted, so 0 sits on the bottom edge, 1 on the top edge and 0.5 at mid-height.
            const juce::Point<float> p (px + (float) k * pw / 31.0f, py + ph - ph * samples[(size_t) k]);
            if (k == 0)
                line.startNewSubPath (p);
            else
                line.lineTo (p);
        }

        g.setColour (sel ? Palette::accentLight : Palette::textMuted.withAlpha (0.75f));
        g.strokePath (line, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
    else
    {
        // An empty slot shows a plus sign in the middle of its preview, brighter under hover or
        // selection.
        const auto cx = px + pw / 2.0f, cy = py + ph / 2.0f, arm = 4.5f * u;
        g.setColour (Palette::textMuted.withAlpha (hov || sel ? 0.75f : 0.38f));
        g.drawLine (cx - arm, cy, cx + arm, cy, 1.3f);
        g.drawLine (cx, cy - arm, cx, cy + arm, 1.3f);
    }

    // 6. Playing dot.
    if (play)
    {
        g.setColour (Palette::accentLight);
        // A 5-unit dot near the key's top-right corner, 6 units in from its right edge.
        g.fillEllipse (kx + kw - 11.0f * u, 7.0f * u, 5.0f * u, 5.0f * u);
    }
}
