// The canvas's marks: points, handles, the value bubble, and the placement's trace and box.
#include "sequencer/EnvelopeCanvas.h"

#include "look/Fonts.h"
#include "look/Palette.h"
#include "sequencer/EnvelopeCanvasInk.h"

using namespace canvasInk;

// Draws one point's mark: a diamond for Linear, a rounded square for Hold, and a circle for
// Smooth, Bezier or any other type. It draws nothing when there is no pattern, when the lane is
// neither recordLane nor faderLane, or when the index is outside the curve.
void EnvelopeCanvas::drawPoint (juce::Graphics& g, int lane, int index) const
{
    if (model.pattern == nullptr || (lane != recordLane && lane != faderLane))
        return;
    const auto& curve = model.pattern->curve ((CurveLane) lane);
    if (index < 0 || index >= (int) curve.size())
        return;

    const auto& point = curve[(size_t) index];
    const auto P = pointToScreen (lane, point);
    const float u = geometry().uiScale();
    const bool selected = model.isSelected (lane, index);
    const bool hovered = hoverLane == lane && hoverIndex == index && hoverHandle < 0;
    // This is the mark's half-size: 5.2 or 4.2 times uiScale, plus one pixel while the point
    // itself is hovered. hoverHandle < 0 leaves out hovering one of its handles. With u = 2,
    // selected and hovered, it is 2 × 5.2 + 1 = 11.4.
    const float size = u * (selected ? 5.2f : 4.2f) + (hovered ? 1.0f : 0.0f);

    juce::Path shape;
    switch (point.type)
    {
        case CurvePointType::Linear:
        {
            // The diamond's corners sit 1.3 × size from the centre, so it reaches further out than
            // the square or circle of the same size.
            const float d = 1.3f * size;
            shape.startNewSubPath (P.x, P.y - d);
            shape.lineTo (P.x + d, P.y);
            shape.lineTo (P.x, P.y + d);
            shape.lineTo (P.x - d, P.y);
            shape.closeSubPath();
            break;
        }
        case CurvePointType::Hold:
            shape.addRoundedRectangle (P.x - size, P.y - size, 2.0f * size, 2.0f * size, 1.5f);
            break;
        case CurvePointType::Smooth:
        case CurvePointType::Bezier:
        default:
            shape.addEllipse (P.x - size, P.y - size, 2.0f * size, 2.0f * size);
            break;
    }

    if (selected)
    {
        // A selected point gets a soft disc 2.2 times its size behind it, at alpha 56 of 255,
        // before its accentLight fill.
        const float glow = 2.2f * size;
        g.setColour (Palette::accentLight.withAlpha ((juce::uint8) 56));
        g.fillEllipse (P.x - glow, P.y - glow, 2.0f * glow, 2.0f * glow);
        g.setColour (Palette::accentLight);
    }
    else
    {
        g.setColour (Palette::background);
    }
    g.fillPath (shape);

    g.setColour (selected ? Palette::text : Palette::text.withAlpha ((juce::uint8) 224));
    g.strokePath (shape, juce::PathStrokeType (1.4f));

    // Bezier points share the circle with Smooth ones, so a centre dot of radius 1.5 × u tells
    // them apart. The dot is dark on a selected fill and light on an unselected one.
    if (point.type == CurvePointType::Bezier)
    {
        const float r = 1.5f * u;
        g.setColour (selected ? Palette::background : Palette::text);
        g.fillEllipse (P.x - r, P.y - r, 2.0f * r, 2.0f * r);
    }
}

// Draws each handle that shownHandles gives for the lane as a stem from its point and a knob. It
// indexes the pattern's curve without a null check, so it relies on paint having returned when
// there is no pattern.
void EnvelopeCanvas::drawHandles (juce::Graphics& g, int lane) const
{
    const float u = geometry().uiScale();
    const auto B = Palette::accentOrange.brighter (0.45f);

    for (const auto& shown : shownHandles (lane))
    {
        // A handle within 2 px of its point is skipped, since its knob would only cover the
        // point's mark.
        if (shown.handle.getDistanceFrom (shown.point) < 2.0f)
            continue;

        const auto& point = model.pattern->curve ((CurveLane) lane)[(size_t) shown.index];
        // Handles of Bezier points draw at full strength and all others at 0.45. The stem takes a
        // further 0.75.
        const float a = point.type == CurvePointType::Bezier ? 1.0f : 0.45f;
        const bool hovered = hoverLane == lane && hoverIndex == shown.index && hoverHandle == shown.which;
        const float radius = (hovered ? 4.8f : 3.8f) * u;
        g.setColour (at (B, 0.75f * a));
        g.drawLine (juce::Line<float> (shown.point, shown.handle), 1.2f);
        g.setColour (Palette::background);
        // A background disc one pixel wider than the knob goes down first, so the stem stops short
        // of the knob's edge.
        g.fillEllipse (juce::Rectangle<float> (2.0f * (radius + 1.0f), 2.0f * (radius + 1.0f)).withCentre (shown.handle));
        g.setColour (at (B, a));
        g.fillEllipse (juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (shown.handle));
    }
}

// Draws a drag's label box as wide as the text plus 16 × u, centred 20 × u above the anchor and
// kept 2 px inside the component on the left, right and top. With a 300 px component, a 60 px box
// and anchor.x = 290, x becomes min(260, 238) = 238.
void EnvelopeCanvas::drawValueBubble (juce::Graphics& g, const juce::String& text, juce::Point<float> anchor) const
{
    const float u = geometry().uiScale();
    const auto font = makeFont (std::max (9.0f * u, 9.5f), 2, 0.06f);
    const int width = wholePart (16.0f * u + textWidth (font, text));
    const int height = wholePart (18.0f * u);
    const float x = juce::jlimit (2.0f, std::max ((float) (getWidth() - width - 2), 2.0f), anchor.x - (float) width / 2.0f);
    const float y = std::max (anchor.y - 20.0f * u - (float) height / 2.0f, 2.0f);
    const juce::Rectangle<float> box (x, y, (float) width, (float) height);

    g.setColour (Palette::background.withAlpha ((juce::uint8) 235));
    g.fillRoundedRectangle (box, 5.0f);
    g.setColour (Palette::gridLine);
    g.drawRoundedRectangle (outlineOf (box),
                            5.0f, 1.0f);
    g.setColour (Palette::text);
    drawTextWithEllipsis (g, text, box.getSmallestIntegerContainer(), font, juce::Justification::centred);
}

// Any pattern's needle position at x, as the slot would play it over the present material.
float EnvelopeCanvas::patternPositionAt (const KorvanePatternPreset& preset, float x) const
{
    // Reads at x the path that placementPathCache returns for this preset over needleMaterial().
    return placementPathCache.get (preset, needleMaterial()).shownAt (x);
}

const NeedlePath& EnvelopeCanvas::placementPath() const
{
    return placementPathCache.get (placementPattern, needleMaterial());
}

// Shades the placement's span of the record lane and traces the needle across it. The ! < test
// also rejects a NaN bound.
void EnvelopeCanvas::drawPlacementTrace (juce::Graphics& g) const
{
    if (! (placementStart < placementEnd))
        return;

    const auto geo = geometry();
    const float u = geo.uiScale();
    const auto m = geo.motionLaneBounds();
    const float loopStart = geo.loopStart, span = geo.loopSpan();
    const float x0 = m.getX() + m.getWidth() * placementStart, x1 = m.getX() + m.getWidth() * placementEnd;

    g.setColour (Palette::accent.withAlpha ((juce::uint8) 26));
    g.fillRect (juce::Rectangle<float> (x0, m.getY(), x1 - x0, m.getHeight()));

    // Samples are taken 1.5 per pixel of span, with at least 32. A 100 px span gives N = 150 and a
    // 10 px span gives 32.
    const int N = std::max (juce::roundToInt (1.5f * (x1 - x0)), 32);
    const auto& needle = placementPath();
    juce::Path path;
    for (int i = 0; i <= N; ++i)
    {
        const float t = placementStart + (placementEnd - placementStart) * (float) i / (float) N;
        const float x = m.getX() + m.getWidth() * t;
        // The needle position is clamped to 0–1 and mapped into the loop's band, measured from the
        // lane bottom. With loopStart 0.25, span 0.5 and a position of 1, y lies 0.75 of the
        // height above the bottom.
        const float y = m.getBottom() - (loopStart + span * juce::jlimit (0.0f, 1.0f, needle.shownAt (t))) * m.getHeight();
        if (i == 0)
            path.startNewSubPath (x, y);
        else
            path.lineTo (x, y);
    }
    g.setColour (Palette::text.withAlpha ((juce::uint8) 82));
    g.strokePath (path, roundStroke (4.0f * u));
    g.setColour (Palette::accentLight);
    g.strokePath (path, roundStroke (2.4f));
}

// Builds the placement box: it starts at placementStart, is at least 18 px wide, and spans
// vertically the same traced curve, padded by 7 × u and kept inside the record lane.
// placementHandleAt hit-tests its top, bottom and right edges.
juce::Rectangle<float> EnvelopeCanvas::placementBounds() const
{
    const auto geo = geometry();
    const float u = geo.uiScale();
    const auto m = geo.motionLaneBounds();
    const float loopStart = geo.loopStart, span = geo.loopSpan();
    const float x0 = m.getX() + m.getWidth() * placementStart;
    const float width = std::max (m.getWidth() * (placementEnd - placementStart), 18.0f);

    const int samples = std::max (juce::roundToInt (0.5f * width), 32);
    const auto& needle = placementPath();
    // lowest starts at the lane bottom and takes the smallest y, which is the trace's top on
    // screen. highest starts at the lane top and takes the largest y.
    float lowest = m.getBottom(), highest = m.getY();
    for (int i = 0; i <= samples; ++i)
    {
        const float t = placementStart + (placementEnd - placementStart) * (float) i / (float) samples;
        const float y = m.getBottom() - (loopStart + span * juce::jlimit (0.0f, 1.0f, needle.shownAt (t))) * m.getHeight();
        lowest = std::min (lowest, y);
        highest = std::max (highest, y);
    }

    float top = std::max (lowest - 7.0f * u, m.getY());
    float bottom = std::min (highest + 7.0f * u, m.getBottom());
    // A box shorter than 20 × u is regrown to that height around its middle. With u = 1 and a flat
    // trace at y = 100, the padded 93–107 becomes 90–110, unless the lane edges clip it.
    if (bottom - top < 20.0f * u)
    {
        const float middle = (top + bottom) / 2.0f;
        top = std::max (middle - 10.0f * u, m.getY());
        bottom = std::min (middle + 10.0f * u, m.getBottom());
    }
    return { x0, top, width, bottom - top };
}

void EnvelopeCanvas::drawPlacementBox (juce::Graphics& g) const
{
    const float u = geometry().uiScale();
    const auto box = placementBounds();

    g.setColour (Palette::accentLight.withAlpha ((juce::uint8) 9));
    g.fillRoundedRectangle (box, 3.0f * u);
    g.setColour (Palette::accentLight.withAlpha ((juce::uint8) 173));
    g.drawRoundedRectangle (outlineOf (box),
                            3.0f * u, 1.0f);

    // The knobs sit on the three points that placementHandleAt tests with 26 px squares.
    const float r = 3.0f * u;
    for (auto centre : { juce::Point<float> (box.getCentreX(), box.getY()),
                         juce::Point<float> (box.getCentreX(), box.getBottom()),
                         juce::Point<float> (box.getRight(), box.getCentreY()) })
    {
        const auto knob = juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (centre);
        g.setColour (Palette::surface);
        g.fillEllipse (knob);
        g.setColour (Palette::accentLight.withAlpha ((juce::uint8) 209));
        g.drawEllipse (knob, 1.0f);
    }
}
