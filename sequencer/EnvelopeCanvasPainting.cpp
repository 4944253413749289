#include "sequencer/EnvelopeCanvas.h"

#include "patterns/TwoStageSmoother.h"
#include "look/DrawingKit.h"
#include "look/Fonts.h"
#include "look/Palette.h"
#include "patterns/CurveEvaluation.h"
#include "processor/KorvaneAudioProcessor.h"
#include "processor/ParameterAccess.h"

#include <cmath>

namespace
{
    constexpr int recordLane = (int) CurveLane::Record;
    constexpr int faderLane = (int) CurveLane::Fader;

    int wholePart (float v) { return (int) std::floor (v); }

    juce::PathStrokeType roundStroke (float width)
    {
        return juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    }

    juce::Colour at (juce::Colour c, float alpha) { return c.withAlpha (juce::jlimit (0.0f, 1.0f, alpha)); }

    // A 1 px outline drawn on whole pixels: the rectangle moved by half a pixel and shrunk by one.
    juce::Rectangle<float> outlineOf (juce::Rectangle<float> r)
    {
        return { r.getX() + 0.5f, r.getY() + 0.5f, std::max (r.getWidth() - 1.0f, 0.0f), std::max (r.getHeight() - 1.0f, 0.0f) };
    }
}

void EnvelopeCanvas::drawCanvasPanel (juce::Graphics& g, juce::Rectangle<float> r, float corner) const
{
    g.setColour (Palette::surface);
    g.fillRoundedRectangle (r, corner);
    g.setColour (Palette::panelBorder);
    g.drawRoundedRectangle (outlineOf (r),
                            corner, 1.0f);
}

void EnvelopeCanvas::drawGrid (juce::Graphics& g, juce::Rectangle<float> r) const
{
    drawCanvasPanel (g, r, 8.0f);

    const float beats = pattern != nullptr ? pattern->lengthBeats : 4.0f;
    const int steps = std::max (juce::roundToInt ((float) gridDivisions * beats), 1);
    const int every = std::max (juce::roundToInt (4.0f / std::max (r.getWidth() / (float) steps, 1.0f)), 1);
    const int beat = std::max (gridDivisions, 1);

    for (int i = 1; i < steps; ++i)
    {
        float alpha = 0.0f;
        if (i % beat == 0)
            alpha = 0.12f;
        else if (i % every == 0)
            alpha = 0.035f;
        else
            continue;

        g.setColour (at (juce::Colours::white, alpha));
        const float x = (float) wholePart (r.getX() + (float) i * r.getWidth() / (float) steps);
        g.fillRect (juce::Rectangle<float> (x, r.getY() + 1.0f, 1.0f, std::max (r.getHeight() - 2.0f, 0.0f)));
    }

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 7));
    for (int i = 1; i <= 3; ++i)
    {
        const float y = (float) wholePart (r.getY() + (float) i * r.getHeight() / 4.0f);
        g.fillRect (juce::Rectangle<float> (r.getX() + 1.0f, y, std::max (r.getWidth() - 2.0f, 0.0f), 1.0f));
    }
}

void EnvelopeCanvas::paint (juce::Graphics& g)
{
    if (pattern == nullptr)
        return;

    const float u = uiScale();
    const auto s = sampleStripBounds();
    const auto m = motionLaneBounds();
    const auto f = faderLaneBounds();
    const auto plot = faderPlotBounds();
    const float loopStart = loopStartValue(), loopEnd = loopEndValue();
    const float span = std::max (loopEnd - loopStart, 1.0e-5f);

    // 1. Sample strip.
    drawCanvasPanel (g, s, 8.0f);
    {
        auto* thumbnail = processor != nullptr ? &processor->thumbnail : nullptr;
        if (thumbnail != nullptr && thumbnail->getTotalLength() > 0.0 && thumbnail->getNumChannels() > 0)
        {
            const float innerY = s.getY() + 4.0f, H = std::max (s.getHeight() - 8.0f, 0.0f);
            const float innerW = std::max (s.getWidth() - 10.0f * u, 0.0f);
            const int c = std::max (juce::roundToInt (innerW / 2.0f), 1);
            const int x0 = juce::roundToInt (s.getX() + 5.0f * u);
            const float yE = innerY + (1.0f - loopEnd) * H, yS = innerY + (1.0f - loopStart) * H;
            const double total = thumbnail->getTotalLength();

            auto drawColumns = [&] (juce::Colour colour, bool loopBandOnly)
            {
                for (int column = 0; column < 2; ++column)
                {
                    const int channel = column == 1 && thumbnail->getNumChannels() > 1 ? 1 : 0;
                    const float cx = (float) (x0 + column * c);
                    juce::Graphics::ScopedSaveState state (g);
                    if (loopBandOnly)
                        g.reduceClipRegion (juce::Rectangle<float> (cx, yE, (float) c, std::max (yS - yE, 1.0f)).getSmallestIntegerContainer());
                    else
                        g.reduceClipRegion (juce::Rectangle<float> (cx, innerY, (float) c, H).getSmallestIntegerContainer());

                    // Time runs up the column, amplitude across it.
                    g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi)
                                        .translated (cx, innerY + H));
                    g.setColour (colour);
                    thumbnail->drawChannel (g, juce::Rectangle<int> (0, 0, juce::roundToInt (H), c), 0.0, total, channel, 0.9f);
                }
            };
            drawColumns (Palette::textMuted.withAlpha ((juce::uint8) 76), false);
            drawColumns (Palette::accentLight.withAlpha ((juce::uint8) 242), true);

            g.setColour (Palette::accentLight.withAlpha ((juce::uint8) 140));
            for (float y : { yE, yS })
                g.fillRect (juce::Rectangle<float> (s.getX() + 4.0f, (float) juce::roundToInt (y), std::max (s.getWidth() - 8.0f, 0.0f), 1.0f));

            const float needle = processor->deck.uiNeedle.load (std::memory_order_relaxed);
            g.setColour (Palette::text.withAlpha ((juce::uint8) 230));
            g.fillRect (juce::Rectangle<float> (s.getX() + 2.0f, innerY + H - juce::jlimit (0.0f, 1.0f, needle) * H,
                                                std::max (s.getWidth() - 4.0f, 0.0f), 1.0f));
        }
        else
        {
            g.setColour (Palette::disabled);
            drawTextWithEllipsis (g, "NO SAMPLE", s.getSmallestIntegerContainer(), makeFont (std::max (8.0f * u, 9.5f), 0, 0.08f),
                                  juce::Justification::centred);
        }
    }

    // 2. Caption above the strip.
    g.setColour (Palette::textMuted.withAlpha ((juce::uint8) 191));
    drawTextWithEllipsisInArea (g, "SAMPLE", juce::Rectangle<float> (s.getX(), s.getY() - 18.0f * u, s.getWidth(), 18.0f * u),
                                makeFont (std::max (8.0f * u, 9.5f), 0, 0.14f), juce::Justification::centred);

    // 3. Beat ruler.
    {
        const float beats = pattern->lengthBeats;
        const auto beatFont = makeFont (std::max (8.5f * u, 9.5f), 0, 0.06f);
        const int last = (int) std::ceil (beats - 0.001f);
        for (int i = 0; i <= last; ++i)
        {
            const float x = m.getX() + (float) i * m.getWidth() / beats;
            if (x > m.getRight() + 1.0f)
                break;
            g.setColour (Palette::textMuted.withAlpha ((juce::uint8) 140));
            g.fillRect (juce::Rectangle<float> ((float) wholePart (x), m.getY() - 5.0f * u, 1.0f, std::max (5.0f * u - 1.0f, 0.0f)));
            if ((float) i < beats - 0.001f)
            {
                g.setColour (Palette::textMuted);
                drawTextWithEllipsis (g, juce::String (i + 1),
                                      { wholePart (x) + 4, wholePart (m.getY() - 18.0f * u), 28, wholePart (18.0f * u - 1.0f) },
                                      beatFont, juce::Justification::centredLeft);
            }
        }
    }

    // 4. Record lane grid.
    drawGrid (g, m);

    // 5. Shade outside the loop region.
    {
        const float yT = positionToY (1.0f, m), yB = positionToY (0.0f, m);
        g.setColour (juce::Colours::black.withAlpha (0.3f));
        g.fillRect (juce::Rectangle<float> (m.getX() + 1.0f, m.getY() + 1.0f, m.getWidth() - 2.0f, std::max (yT - m.getY() - 1.0f, 0.0f)));
        g.fillRect (juce::Rectangle<float> (m.getX() + 1.0f, yB, m.getWidth() - 2.0f, std::max (m.getBottom() - 1.0f - yB, 0.0f)));
        g.setColour (Palette::accentLight.withAlpha (0.28f));
        for (float y : { yT, yB })
            g.fillRect (juce::Rectangle<float> (m.getX() + 1.0f, (float) juce::roundToInt (y), std::max (m.getWidth() - 2.0f, 0.0f), 1.0f));
    }

    // 6. Needle-position curve, cut into runs of one direction.
    {
        const int n = std::max (wholePart (m.getWidth()), 48);
        const auto& path = needlePath();
        std::vector<float> ys ((size_t) n + 1);
        for (int i = 0; i <= n; ++i)
        {
            const float x = (float) i / (float) n;
            const float p = path.shownAt (x);
            ys[(size_t) i] = m.getBottom() - m.getHeight() * (loopStart + span * juce::jlimit (0.0f, 1.0f, p));
        }

        struct Run { int a, b, direction; };
        std::vector<Run> runs;
        int start = 0, direction = 0;
        for (int i = 1; i <= n; ++i)
        {
            const float step = ys[(size_t) i] - ys[(size_t) i - 1];
            if (std::abs (step) < 0.02f)
                continue;
            const int d = step < 0.0f ? -1 : 1;  // -1: up the screen
            if (direction == 0)
                direction = d;
            else if (d != direction)
            {
                runs.push_back ({ start, i - 1, direction });
                start = i - 1;
                direction = d;
            }
        }
        runs.push_back ({ start, n, direction == 0 ? -1 : direction });

        const auto rising = Palette::accentLight, falling = Palette::accentMagenta.brighter (0.65f);
        for (const auto& run : runs)
        {
            const auto C = run.direction < 0 ? rising : falling;
            juce::Path line;
            for (int i = run.a; i <= run.b; ++i)
            {
                const float x = m.getX() + (float) i * m.getWidth() / (float) n;
                if (i == run.a)
                    line.startNewSubPath (x, ys[(size_t) i]);
                else
                    line.lineTo (x, ys[(size_t) i]);
            }

            juce::Path area (line);
            area.lineTo (m.getX() + (float) run.b * m.getWidth() / (float) n, m.getBottom() - 1.0f);
            area.lineTo (m.getX() + (float) run.a * m.getWidth() / (float) n, m.getBottom() - 1.0f);
            area.closeSubPath();
            g.setGradientFill (juce::ColourGradient (C.withAlpha ((juce::uint8) 51), 0.0f, m.getY(),
                                                     C.withAlpha ((juce::uint8) 0), 0.0f, m.getBottom(), false));
            g.fillPath (area);

            g.setColour (C.withAlpha ((juce::uint8) 23));
            g.strokePath (line, roundStroke (5.0f * u));
            g.setColour (C);
            g.strokePath (line, roundStroke (2.0f));
        }
    }

    // 7. Record points and handles.
    for (int i = 0; i < (int) pattern->record.size(); ++i)
        drawPoint (g, recordLane, i);
    drawHandles (g, recordLane);

    // 8. Crossfader lane: raw curve and the curve as the smoothing will play it.
    drawGrid (g, f);
    {
        const int n = std::max (wholePart (f.getWidth()), 48);
        const auto& curve = pattern->fader;
        const bool stepped = pattern->faderStepped;
        auto raw = [&] (float x) { return juce::jlimit (0.0f, 1.0f, evaluateCurve (curve, x, stepped, 1.0f, false)); };

        // The fader as the deck will smooth it: the pattern's lag for this SMOOTH setting and the
        // deck's own lag pole, stepped four times per column.
        const float momentum = parameterValueOr (processor != nullptr ? processor->seqMomentumParam : nullptr, 0.0f);
        const double bpm = processor != nullptr ? beatsPerMinute() : 130.0;
        const double dt = ((double) pattern->lengthBeats * 60.0 / bpm) / (4.0 * n);
        const TwoStageSmoother lag (faderLagCoefficient (patternFaderLagMs (momentum), 1.0 / dt));

        const float startValue = patternFaderAt (*pattern, 0.0f);
        double s1 = startValue, s2 = startValue;

        juce::Path rawPath, smoothPath;
        rawPath.startNewSubPath (f.getX(), plot.getBottom() - plot.getHeight() * startValue);
        smoothPath.startNewSubPath (f.getX(), plot.getBottom() - plot.getHeight() * startValue);
        for (int i = 0; i <= n; ++i)
        {
            if (i > 0)
                for (int j = 1; j <= 4; ++j)
                {
                    lag.step (s1, s2, raw (((float) (i - 1) + (float) j / 4.0f) / (float) n));
                }
            const float x = f.getX() + f.getWidth() * (float) i / (float) n;
            rawPath.lineTo (x, plot.getBottom() - plot.getHeight() * raw ((float) i / (float) n));
            smoothPath.lineTo (x, plot.getBottom() - plot.getHeight() * (float) s2);
        }

        juce::Path area (rawPath);
        area.lineTo (f.getRight(), f.getBottom() - 1.0f);
        area.lineTo (f.getX(), f.getBottom() - 1.0f);
        area.closeSubPath();
        g.setGradientFill (juce::ColourGradient (Palette::accentLight.withAlpha (0.2f), 0.0f, plot.getY(),
                                                 Palette::accentLight.withAlpha (0.02f), 0.0f, f.getBottom(), false));
        g.fillPath (area);

        g.setColour (Palette::textMuted.withAlpha (0.28f));
        g.strokePath (rawPath, juce::PathStrokeType (1.0f));
        g.setColour (Palette::accentLight.withAlpha (0.08f));
        g.strokePath (smoothPath, roundStroke (5.0f * u));
        g.setColour (Palette::accentLight);
        g.strokePath (smoothPath, roundStroke (2.0f));
    }

    // 9. Fader points and handles.
    for (int i = 0; i < (int) pattern->fader.size(); ++i)
        drawPoint (g, faderLane, i);
    drawHandles (g, faderLane);

    // 10. Hairline and the lane's caption.
    g.setColour (Palette::hairline);
    g.fillRect (juce::Rectangle<float> ((float) juce::roundToInt (s.getX() + s.getWidth() - 4.0f * u), f.getY() + 6.0f,
                                        1.0f, std::max (f.getHeight() - 12.0f, 0.0f)));
    {
        juce::Graphics::ScopedSaveState state (g);
        const juce::Point<float> centre { s.getX() + s.getWidth() / 2.0f - 2.0f * u, f.getY() + f.getHeight() / 2.0f };
        g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, centre.x, centre.y));
        g.setColour (Palette::textMuted.withAlpha (0.85f));
        drawTextWithEllipsisInArea (g, "CROSSFADER", juce::Rectangle<float> (f.getHeight(), 14.0f * u).withCentre (centre),
                                    makeFont (std::max (8.5f * u, 9.5f), 2, 0.2f), juce::Justification::centred);
    }

    // 11. Drop hint.
    if (dropHoverSegment >= 0 && maxPlacementWidth)
    {
        const float x0 = snapX (dropHoverX);
        const float w = maxPlacementWidth (dropHoverSegment, x0);
        const auto hint = juce::Rectangle<float>::leftTopRightBottom (m.getX() + m.getWidth() * x0, m.getY(),
                                                                      m.getX() + m.getWidth() * (x0 + w), f.getBottom());
        g.setColour (Palette::accentLight.withAlpha (0.12f));
        g.fillRoundedRectangle (hint, 6.0f);
        g.setColour (Palette::accentLight.withAlpha (0.8f));
        g.drawRoundedRectangle (hint, 6.0f, 1.2f);
    }

    // 12. Placement.
    if (placementVisible)
        drawPlacementTrace (g);
    if (placementEditing)
        drawPlacementBox (g);

    // 13. Selection box.
    if (dragGesture == CanvasDragMode::BoxSelect)
    {
        g.setColour (Palette::accentLight.withAlpha (0.1f));
        g.fillRect (boxRect);
        g.setColour (Palette::accentLight.withAlpha (0.7f));
        g.drawRect (boxRect, 1.0f);
    }

    // 14. Playhead.
    if (playhead >= 0.0f)
    {
        const float x = m.getX() + m.getWidth() * playhead;
        g.setColour (Palette::text.withAlpha (0.85f));
        g.drawLine (x, m.getY() - 4.0f * u, x, f.getBottom(), 1.2f);
        juce::Path triangle;
        triangle.addTriangle (x - 4.5f * u, m.getY() - 9.0f * u, x + 4.5f * u, m.getY() - 9.0f * u, x, m.getY() - 2.0f * u);
        g.fillPath (triangle);
    }

    // 15. Value bubble.
    if (dragLabel.isNotEmpty())
        drawValueBubble (g, dragLabel, dragLabelPos);
}

void EnvelopeCanvas::drawPoint (juce::Graphics& g, int lane, int index) const
{
    if (pattern == nullptr || (lane != recordLane && lane != faderLane))
        return;
    const auto& curve = pattern->curve ((CurveLane) lane);
    if (index < 0 || index >= (int) curve.size())
        return;

    const auto& point = curve[(size_t) index];
    const auto P = pointToScreen (lane, point);
    const float u = uiScale();
    const bool selected = isSelected (lane, index);
    const bool hovered = hoverLane == lane && hoverIndex == index && hoverHandle < 0;
    const float size = u * (selected ? 5.2f : 4.2f) + (hovered ? 1.0f : 0.0f);

    juce::Path shape;
    switch (point.type)
    {
        case CurvePointType::Linear:
        {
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

    if (point.type == CurvePointType::Bezier)
    {
        const float r = 1.5f * u;
        g.setColour (selected ? Palette::background : Palette::text);
        g.fillEllipse (P.x - r, P.y - r, 2.0f * r, 2.0f * r);
    }
}

void EnvelopeCanvas::drawHandles (juce::Graphics& g, int lane) const
{
    if (pattern == nullptr || (lane != recordLane && lane != faderLane) || isSteppedFaderLane (lane))
        return;

    const auto& curve = pattern->curve ((CurveLane) lane);
    const auto r = laneBounds (lane);
    const float scale = valueScale (lane);
    const float u = uiScale();
    const auto B = Palette::accentOrange.brighter (0.45f);
    const auto& chosen = selection[lane];

    for (size_t k = 0; k < std::min<size_t> (8, chosen.size()); ++k)
    {
        const int index = chosen[k];
        if (index < 0 || index >= (int) curve.size())
            continue;

        const auto P = pointToScreen (lane, curve[(size_t) index]);
        const auto h = defaultHandles (lane, index);
        const float a = curve[(size_t) index].type == CurvePointType::Bezier ? 1.0f : 0.45f;
        const auto direction = valueDirection (lane, curve[(size_t) index]);

        auto drawOne = [&] (float hx, float hy, int which)
        {
            const juce::Point<float> H { P.x + r.getWidth() * hx, P.y - hy * scale * direction };
            if (H.getDistanceFrom (P) < 2.0f)
                return;
            const bool hovered = hoverLane == lane && hoverIndex == index && hoverHandle == which;
            const float radius = (hovered ? 4.8f : 3.8f) * u;
            g.setColour (at (B, 0.75f * a));
            g.drawLine (juce::Line<float> (P, H), 1.2f);
            g.setColour (Palette::background);
            g.fillEllipse (juce::Rectangle<float> (2.0f * (radius + 1.0f), 2.0f * (radius + 1.0f)).withCentre (H));
            g.setColour (at (B, a));
            g.fillEllipse (juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (H));
        };

        if (index > 0)
            drawOne (h.inX, h.inY, 0);
        if (index + 1 < (int) curve.size())
            drawOne (h.outX, h.outY, 1);
    }
}

void EnvelopeCanvas::drawValueBubble (juce::Graphics& g, const juce::String& text, juce::Point<float> anchor) const
{
    const float u = uiScale();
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

void EnvelopeCanvas::drawPlacementTrace (juce::Graphics& g) const
{
    if (! (placementStart < placementEnd))
        return;

    const float u = uiScale();
    const auto m = motionLaneBounds();
    const float loopStart = loopStartValue(), span = std::max (loopEndValue() - loopStart, 1.0e-5f);
    const float x0 = m.getX() + m.getWidth() * placementStart, x1 = m.getX() + m.getWidth() * placementEnd;

    g.setColour (Palette::accent.withAlpha ((juce::uint8) 26));
    g.fillRect (juce::Rectangle<float> (x0, m.getY(), x1 - x0, m.getHeight()));

    const int N = std::max (juce::roundToInt (1.5f * (x1 - x0)), 32);
    const auto& needle = placementPath();
    juce::Path path;
    for (int i = 0; i <= N; ++i)
    {
        const float t = placementStart + (placementEnd - placementStart) * (float) i / (float) N;
        const float x = m.getX() + m.getWidth() * t;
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

juce::Rectangle<float> EnvelopeCanvas::placementBounds() const
{
    const float u = uiScale();
    const auto m = motionLaneBounds();
    const float loopStart = loopStartValue(), span = std::max (loopEndValue() - loopStart, 1.0e-5f);
    const float x0 = m.getX() + m.getWidth() * placementStart;
    const float width = std::max (m.getWidth() * (placementEnd - placementStart), 18.0f);

    const int samples = std::max (juce::roundToInt (0.5f * width), 32);
    const auto& needle = placementPath();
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
    const float u = uiScale();
    const auto box = placementBounds();

    g.setColour (Palette::accentLight.withAlpha ((juce::uint8) 9));
    g.fillRoundedRectangle (box, 3.0f * u);
    g.setColour (Palette::accentLight.withAlpha ((juce::uint8) 173));
    g.drawRoundedRectangle (outlineOf (box),
                            3.0f * u, 1.0f);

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
