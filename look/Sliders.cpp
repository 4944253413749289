/*
 * Draws the interface's linear sliders and rotary knobs. The look and feel's drawLinearSlider
 * sends the slider whose ID is exactly mainCrossfader to drawCrossfader and every other linear
 * slider to drawGenericLinearSlider. drawRotarySlider always uses drawMainKnob, which paints its
 * body with drawKnobBody. Both linear drawings place their thumb through linearTravel, and the
 * slider's hover or drag state decides whether value text replaces the plain look.
 */
#include "look/Sliders.h"

#include "look/DrawingKit.h"
#include "look/Fonts.h"
#include "look/KorvaneLookAndFeel.h"
#include "look/Palette.h"
#include "look/StyleContract.h"

#include <cmath>

namespace
{
    const juce::Colour crossfaderThumb { 0xFF252627 };
    const juce::Colour pointerColour   { 0xFFF2F2EF };
    const juce::Colour valueHalo       { 0xC0000000 };

    // Where the thumb of a linear slider sits. JUCE has already inset the bounds by the thumb
    // radius and maps the value onto exactly this span, so the thumb follows the value (and the
    // mouse) over the whole travel. Insetting again here would freeze it for the first and last
    // 8 px of travel.
    struct LinearTravel
    {
        // start and end bound the thumb's travel in pixels, pos is the thumb centre clamped to
        // that span, and cy is the horizontal centre line of the bounds.
        float start, end, pos, cy;
    };

    LinearTravel linearTravel (int x, int y, int width, int height, float sliderPos)
    {
        const float start = (float) x, end = (float) (x + width);
        // jmax keeps the clamp range valid even if width is negative. With x = 10, width = 100 and
        // sliderPos = 120, pos clamps to 110; with y = 0 and height = 20, cy is 10.
        return { start, end, juce::jlimit (start, juce::jmax (start, end), sliderPos), (float) y + (float) height / 2.0f };
    }
}

//==============================================================================
void drawCrossfader (juce::Graphics& g, int x, int y, int width, int height, float sliderPos)
{
    const auto t = linearTravel (x, y, width, height, sliderPos);

    // The thin track is drawn first so the brand fill and the thumb cover it.
    g.setColour (juce::Colours::white.withAlpha (0.38f));
    g.drawLine (t.start, t.cy, t.end, t.cy, 2.0f);

    // The gradient spans the whole track whatever the value.
    fillBrandSquircle (g, { t.start, t.cy - 1.5f, juce::jmax (t.pos - t.start, 0.0f), 3.0f }, 1.5f,
                       { t.start, t.cy - 8.0f, t.end - t.start, 16.0f }, 1.0f, 1.0f);

    // The thumb is a 13 px circle centred on pos. A darker copy 2.5 px lower acts as its shadow,
    // then the body and a 1 px light rim are drawn on top.
    const juce::Rectangle<float> thumb (t.pos - 6.5f, t.cy - 6.5f, 13.0f, 13.0f);
    g.setColour (juce::Colours::black.withAlpha (0.48f));
    g.fillEllipse (thumb.translated (0.0f, 2.5f));
    g.setColour (crossfaderThumb);
    g.fillEllipse (thumb);
    g.setColour (juce::Colours::white.withAlpha (0.88f));
    g.drawEllipse (thumb, 1.0f);
}

void drawGenericLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                              const juce::String& valueText, bool showValue)
{
    const auto t = linearTravel (x, y, width, height, sliderPos);

    // The track reaches 2 px beyond the thumb's travel at each end.
    const float t0 = t.start - 2.0f, t1 = t.end + 2.0f;
    // jmin and abs keep the rectangle's width non-negative whatever the order of t0 and t1. With x
    // = 20 and width = 100, the track runs from 18 to 122, 104 px wide.
    const juce::Rectangle<float> track (juce::jmin (t0, t1), t.cy - 2.0f, std::abs (t1 - t0), 4.0f);

    g.setColour (juce::Colours::white.withAlpha (0.14f));
    g.fillRoundedRectangle (track, 2.0f);

    // The fill runs from the track's left end to the thumb. It is skipped while the thumb is
    // within half a pixel of that end, where it would be an empty sliver.
    if (std::abs (t.pos - t0) > 0.5f)
        fillBrandSquircle (g, { juce::jmin (t.pos, t0), t.cy - 2.0f, std::abs (t.pos - t0), 4.0f }, 2.0f, track, 1.0f, 1.0f);

    // The thumb is 15 px wide unless the bounds are short: a height of 12 gives an 11 px thumb.
    const float diameter = juce::jmin ((float) height - 1.0f, 15.0f);
    g.setColour (juce::Colours::white);
    g.fillEllipse (t.pos - diameter / 2.0f, t.cy - diameter / 2.0f, diameter, diameter);

    // The value is centred over the track, where the white thumb may sit under it: a dark rim
    // keeps it readable there.
    if (showValue)
        drawTextWithHalo (g, valueText, { x + 4, y + 4, juce::jmax (width - 8, 0), juce::jmax (height - 8, 0) },
                          makeFont (13.0f, 0, 0.0f), juce::Justification::centred, Palette::text, valueHalo);
}

//==============================================================================
void drawMainKnob (juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                   float rotaryStartAngle, float rotaryEndAngle, const juce::String& valueText, bool showValue)
{
    // S is the smaller side, R = 0.46 S is the arc radius and k = 0.77 R is the body's radius. A
    // 100 px square gives R = 46 and k ≈ 35.4.
    const float S = (float) juce::jmin (width, height);
    const juce::Point<float> c ((float) x + (float) width / 2.0f, (float) y + (float) height / 2.0f);
    // The angle is interpolated linearly from start to end, so a proportion of 0.5 puts it midway
    // between the two rotary limits.
    const float angle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);
    const float R = 0.46f * S;
    const float k = 0.77f * R;

    juce::Path track;
    track.addCentredArc (c.x, c.y, R, R, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    g.setColour (juce::Colours::white.withAlpha (0.13f));
    g.strokePath (track, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    // At the minimum the value arc would be empty, so it is drawn only once the angle is more than
    // 0.01 rad past the start.
    if (angle > rotaryStartAngle + 0.01f)
        fillBrandPath (g, makeArcStrokePath (c, R, rotaryStartAngle, angle, 4.0f),
                       { (float) x, (float) y, (float) width, (float) height }, 1.0f, 1.0f, 0.0f, 0.0f);

    drawKnobBody (g, { c.x - k, c.y - k, 2.0f * k, 2.0f * k });

    if (showValue)
    {
        // The font size follows the body radius, clamped to 9..12 and then raised to at least 9.5.
        // With k ≈ 35.4, 0.38 k ≈ 13.5 becomes 12.
        const float f = juce::jlimit (9.0f, 12.0f, 0.38f * k);
        g.setColour (Palette::textMuted);
        drawTextWithEllipsis (g, valueText,
                              juce::Rectangle<float> (c.x - 0.85f * k, c.y - (f + 6.0f) / 2.0f, 1.7f * k, f + 6.0f).toNearestInt(),
                              makeFont (juce::jmax (f, 9.5f), 0, 0.02f), juce::Justification::centred);
        // While the value text shows, the pointer is left out so the two never overlap.
        return;
    }

    // The angle is measured clockwise from straight up: 0 points to 12 o'clock, which is why the
    // vertical part is -cos.
    const juce::Point<float> direction (std::sin (angle), -std::cos (angle));
    const auto inner = c + direction * (0.5f * k);
    const auto outer = c + direction * (0.84f * k);

    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.drawLine (inner.x, inner.y + 1.2f, outer.x, outer.y + 1.2f, 2.8f);
    g.setColour (pointerColour);
    g.drawLine (inner.x, inner.y, outer.x, outer.y, 2.8f);
}

void drawKnobBody (juce::Graphics& g, juce::Rectangle<float> box)
{
    const float bx = box.getX(), by = box.getY(), a = box.getWidth(), b = box.getHeight();

    // Six growing ellipses stack into a soft shadow that falls below the knob.
    g.setColour (juce::Colours::black.withAlpha (0.12f));
    for (int i = 0; i < 6; ++i)
    {
        // Ring i grows by 0.02 a · i on every side and moves down by 0.025 a + 0.2 · grow. The
        // sixth ring (i = 5) is 0.1 a larger per side and lies 0.045 a lower, so the overlapping
        // translucent fills darken towards the middle and spread below.
        const float grow = 0.02f * a * (float) i;
        g.fillEllipse (bx - grow, by - grow + 0.025f * a + 0.2f * grow,
                       juce::jmax (a + 2.0f * grow, 0.0f), juce::jmax (b + 2.0f * grow, 0.0f));
    }

    // The linear gradient runs from a slightly lighter point near the upper left to near-black at
    // the bottom-right corner.
    juce::ColourGradient body (juce::Colour (0xFF17181A), bx + 0.25f * a, by + 0.15f * a,
                               juce::Colour (0xFF010101), bx + a, by + b, false);
    body.addColour (0.45, juce::Colour (0xFF09090A));
    g.setGradientFill (body);
    g.fillEllipse (box);

    // The cap is 0.85 a wide and inset 0.07 a from the left and 0.063 a from the top, so it sits
    // slightly up and left of centre inside the body.
    const float cx0 = bx + 0.07f * a, cy0 = by + 0.063f * a;
    const float cw = juce::jmax (a - 0.15f * a, 0.0f), ch = juce::jmax (b - 0.15f * a, 0.0f);
    juce::ColourGradient cap (juce::Colour (0xFF101112), cx0 + 0.3f * cw, cy0 + 0.22f * ch,
                              juce::Colour (0xFF030304), cx0 + cw, cy0 + ch, true);
    cap.addColour (0.6, juce::Colour (0xFF070708));
    g.setGradientFill (cap);
    g.fillEllipse (cx0, cy0, cw, ch);

    // The rim's gradient fades from faint white at the box's top-left corner to transparent at its
    // centre. The half-pixel inset keeps the 1 px stroke inside the box.
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.09f), bx, by,
                                             juce::Colours::transparentBlack, bx + a / 2.0f, by + b / 2.0f, false));
    g.drawEllipse (bx + 0.5f, by + 0.5f, juce::jmax (a - 1.0f, 0.0f), juce::jmax (b - 1.0f, 0.0f), 1.0f);
}

//==============================================================================
void KorvaneLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                           float, float, juce::Slider::SliderStyle, juce::Slider& slider)
{
    // Only an exact ID match selects the crossfader; a slider with any other ID, or none, gets the
    // generic drawing.
    if (slider.getComponentID() == ComponentIds::mainCrossfader)
        drawCrossfader (g, x, y, width, height, sliderPos);
    else
        drawGenericLinearSlider (g, x, y, width, height, sliderPos,
                                 slider.getTextFromValue (slider.getValue()), slider.isMouseOverOrDragging());
}

int KorvaneLookAndFeel::getSliderThumbRadius (juce::Slider&)
{
    // JUCE insets the linear bounds by this radius before drawLinearSlider runs, and linearTravel
    // relies on that. The 15 px and 13 px thumbs both fit inside the 8 px margin.
    return 8;
}

void KorvaneLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                                           juce::Slider& slider)
{
    // Every rotary slider of the interface is a main knob.
    drawMainKnob (g, x, y, width, height, sliderPosProportional, rotaryStartAngle, rotaryEndAngle,
                  slider.getTextFromValue (slider.getValue()), slider.isMouseOverOrDragging());
}
