/*
 * Paints the envelope canvas from back to front. First come the sample strip and its caption, then
 * the beat ruler, the record lane's grid, loop shading, needle curve and points, and then the
 * crossfader lane with its points and caption. The drop hint, placement, selection box, playhead
 * and value bubble go last. paint computes one EnvelopeGeometry and passes it on, so every painter
 * places marks from the same lane bounds, loopStart and loop span. Both lanes map a 0–1 pattern
 * position across their width; the record lane also maps a 0–1 needle position into the loop's
 * band, measured from the bottom.
 */
#include "sequencer/EnvelopeCanvas.h"

#include "look/DrawingKit.h"
#include "look/Fonts.h"
#include "look/Palette.h"
#include "patterns/CurveEvaluation.h"
#include "engine/TwoStageSmoother.h"
#include "processor/KorvaneAudioProcessor.h"
#include "processor/ParameterAccess.h"
#include "sequencer/EnvelopeCanvasInk.h"

#include <cmath>

using namespace canvasInk;

// Draws a filled rounded panel with a 1 px border on pixel centres.
void EnvelopeCanvas::drawCanvasPanel (juce::Graphics& g, juce::Rectangle<float> r, float corner) const
{
    g.setColour (Palette::surface);
    g.fillRoundedRectangle (r, corner);
    g.setColour (Palette::panelBorder);
    g.drawRoundedRectangle (outlineOf (r),
                            corner, 1.0f);
}

// Draws a panel with vertical lines at grid steps: bright on each beat (every gridDivisions steps)
// and faint only every 'every' steps, which keeps faint lines roughly 4 px or more apart. Three
// faint horizontal lines split the panel into quarters. Without a pattern it assumes 4 beats.
void EnvelopeCanvas::drawGrid (juce::Graphics& g, juce::Rectangle<float> r) const
{
    drawCanvasPanel (g, r, 8.0f);

    const float beats = model.pattern != nullptr ? model.pattern->lengthBeats : 4.0f;
    const int steps = std::max (juce::roundToInt ((float) gridDivisions * beats), 1);
    // For 16 steps over 400 px, the spacing is 25 px and every rounds to 0, raised to 1. Over 40
    // px, the spacing is 2.5 px and every = round(1.6) = 2.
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
        // Snapped down to a whole pixel so the 1 px line stays sharp.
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
    if (model.pattern == nullptr)
        return;

    // Back to front.
    const auto geo = geometry();
    paintSampleStrip (g, geo);
    paintSampleCaption (g, geo);
    paintBeatRuler (g, geo);
    drawGrid (g, geo.motionLaneBounds());
    paintLoopShading (g, geo);
    paintNeedleCurve (g, geo);
    paintLanePoints (g, recordLane);
    paintFaderLane (g, geo);
    paintLanePoints (g, faderLane);
    paintFaderCaption (g, geo);
    paintDropHint (g, geo);
    paintPlacement (g);
    paintSelectionBox (g);
    paintPlayhead (g, geo);
    paintValueBubble (g);
}

// The whole sample, time running up two columns (channels 0 and 1, or 0 twice), the loop
// region bright and marked, and the deck's needle; "NO SAMPLE" without one.
void EnvelopeCanvas::paintSampleStrip (juce::Graphics& g, const EnvelopeGeometry& geo) const
{
    const float u = geo.uiScale();
    const auto s = geo.sampleStripBounds();
    const float loopStart = geo.loopStart, loopEnd = geo.loopEnd;

    drawCanvasPanel (g, s, 8.0f);

    // Without a processor, or with a thumbnail that has no length or no channels, only the NO
    // SAMPLE text is drawn before returning.
    auto* thumbnail = processor != nullptr ? &processor->thumbnail : nullptr;
    if (thumbnail == nullptr || thumbnail->getTotalLength() <= 0.0 || thumbnail->getNumChannels() <= 0)
    {
        g.setColour (Palette::disabled);
        drawTextWithEllipsis (g, "NO SAMPLE", s.getSmallestIntegerContainer(), makeFont (std::max (8.0f * u, 9.5f), 0, 0.08f),
                              juce::Justification::centred);
        return;
    }

    const float innerY = s.getY() + 4.0f, H = std::max (s.getHeight() - 8.0f, 0.0f);
    const float innerW = std::max (s.getWidth() - 10.0f * u, 0.0f);
    // Each of the two columns is half the inner width, which is the strip less 5 × u on each side.
    // c is at least 1.
    const int c = std::max (juce::roundToInt (innerW / 2.0f), 1);
    const int x0 = juce::roundToInt (s.getX() + 5.0f * u);
    // These are the loop edges as y values, with position 1 at innerY and 0 at the inner bottom.
    // With H = 200 and loopEnd 0.75, yE lies 50 px below innerY.
    const float yE = innerY + (1.0f - loopEnd) * H, yS = innerY + (1.0f - loopStart) * H;
    const double total = thumbnail->getTotalLength();

    // Draws both columns in one colour, clipped either to the whole column or to the loop band (at
    // least 1 px tall). The two calls leave a bright copy of the waveform over the muted one
    // inside the loop.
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
            // In the rotated space the area is H wide and c tall, so after the transform it fills
            // the column, with the whole sample from 0 to total along it and a vertical zoom of
            // 0.9.
            thumbnail->drawChannel (g, juce::Rectangle<int> (0, 0, juce::roundToInt (H), c), 0.0, total, channel, 0.9f);
        }
    };
    drawColumns (Palette::textMuted.withAlpha ((juce::uint8) 76), false);
    drawColumns (Palette::accentLight.withAlpha ((juce::uint8) 242), true);

    g.setColour (Palette::accentLight.withAlpha ((juce::uint8) 140));
    for (float y : { yE, yS })
        g.fillRect (juce::Rectangle<float> (s.getX() + 4.0f, (float) juce::roundToInt (y), std::max (s.getWidth() - 8.0f, 0.0f), 1.0f));

    // The deck's needle is read with a relaxed atomic load, clamped to 0–1, and drawn as a line H
    // × needle above the inner bottom.
    const float needle = processor->deck.uiNeedle.load (std::memory_order_relaxed);
    g.setColour (Palette::text.withAlpha ((juce::uint8) 230));
    g.fillRect (juce::Rectangle<float> (s.getX() + 2.0f, innerY + H - juce::jlimit (0.0f, 1.0f, needle) * H,
                                        std::max (s.getWidth() - 4.0f, 0.0f), 1.0f));
}

void EnvelopeCanvas::paintSampleCaption (juce::Graphics& g, const EnvelopeGeometry& geo) const
{
    const float u = geo.uiScale();
    const auto s = geo.sampleStripBounds();
    g.setColour (Palette::textMuted.withAlpha ((juce::uint8) 191));
    drawTextWithEllipsisInArea (g, "SAMPLE", juce::Rectangle<float> (s.getX(), s.getY() - 18.0f * u, s.getWidth(), 18.0f * u),
                                makeFont (std::max (8.0f * u, 9.5f), 0, 0.14f), juce::Justification::centred);
}

// A tick at every beat above the record lane, numbered from 1.
void EnvelopeCanvas::paintBeatRuler (juce::Graphics& g, const EnvelopeGeometry& geo) const
{
    const float u = geo.uiScale();
    const auto m = geo.motionLaneBounds();
    const float beats = model.pattern->lengthBeats;
    const auto beatFont = makeFont (std::max (8.5f * u, 9.5f), 0, 0.06f);
    // last is ceil(beats − 0.001). So 4 beats tick at 0 to 4, while 3.5 beats try 0 to 4, and the
    // tick at 4 lies past the lane's right edge, which ends the loop.
    const int last = (int) std::ceil (beats - 0.001f);
    for (int i = 0; i <= last; ++i)
    {
        const float x = m.getX() + (float) i * m.getWidth() / beats;
        if (x > m.getRight() + 1.0f)
            break;
        g.setColour (Palette::textMuted.withAlpha ((juce::uint8) 140));
        g.fillRect (juce::Rectangle<float> ((float) wholePart (x), m.getY() - 5.0f * u, 1.0f, std::max (5.0f * u - 1.0f, 0.0f)));
        // Only ticks that start a beat inside the pattern are numbered, so the closing tick of a
        // 4-beat pattern stays bare. The 0.001 absorbs rounding in lengthBeats.
        if ((float) i < beats - 0.001f)
        {
            g.setColour (Palette::textMuted);
            drawTextWithEllipsis (g, juce::String (i + 1),
                                  { wholePart (x) + 4, wholePart (m.getY() - 18.0f * u), 28, wholePart (18.0f * u - 1.0f) },
                                  beatFont, juce::Justification::centredLeft);
        }
    }
}

// The record lane shaded outside the loop region, with the region's edges marked.
void EnvelopeCanvas::paintLoopShading (juce::Graphics& g, const EnvelopeGeometry& geo) const
{
    const auto m = geo.motionLaneBounds();
    // yT is the loop's top edge and yB its bottom. The lane above yT and below yB is darkened,
    // kept 1 px inside the panel border.
    const float yT = geo.positionToY (1.0f, m), yB = geo.positionToY (0.0f, m);
    g.setColour (juce::Colours::black.withAlpha (0.3f));
    g.fillRect (juce::Rectangle<float> (m.getX() + 1.0f, m.getY() + 1.0f, m.getWidth() - 2.0f, std::max (yT - m.getY() - 1.0f, 0.0f)));
    g.fillRect (juce::Rectangle<float> (m.getX() + 1.0f, yB, m.getWidth() - 2.0f, std::max (m.getBottom() - 1.0f - yB, 0.0f)));
    g.setColour (Palette::accentLight.withAlpha (0.28f));
    for (float y : { yT, yB })
        g.fillRect (juce::Rectangle<float> (m.getX() + 1.0f, (float) juce::roundToInt (y), std::max (m.getWidth() - 2.0f, 0.0f), 1.0f));
}

// The needle's path over the record lane, cut into runs of one direction: blue where the needle
// moves toward the loop's end, magenta where it moves back.
void EnvelopeCanvas::paintNeedleCurve (juce::Graphics& g, const EnvelopeGeometry& geo) const
{
    const float u = geo.uiScale();
    const auto m = geo.motionLaneBounds();
    const float loopStart = geo.loopStart, span = geo.loopSpan();

    // Uses one column per pixel of lane width, at least 48, sampled at n + 1 points.
    const int n = std::max (wholePart (m.getWidth()), 48);
    const auto& path = model.needlePath();
    std::vector<float> ys ((size_t) n + 1);
    for (int i = 0; i <= n; ++i)
    {
        const float x = (float) i / (float) n;
        const float p = path.shownAt (x);
        ys[(size_t) i] = m.getBottom() - m.getHeight() * (loopStart + span * juce::jlimit (0.0f, 1.0f, p));
    }

    // The points' own dashed curve goes down first, so the played curve covers it where the two
    // meet.
    paintOwnCurve (g, geo, ys);

    struct Run { int a, b, direction; };
    std::vector<Run> runs;
    int start = 0, direction = 0;
    // Steps under 0.02 px neither start nor break a run. On a change of direction, one run ends at
    // i − 1 and the next starts there, so neighbouring runs share a vertex. ys 100, 98, 97, 99,
    // 101 give runs 0–2 upward and 2–4 downward.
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
    // The last run always reaches column n. A curve that never moves counts as upward.
    runs.push_back ({ start, n, direction == 0 ? -1 : direction });

    const auto rising = Palette::accentLight, falling = Palette::accentMagenta.brighter (0.65f);
    for (const auto& run : runs)
    {
        // A negative direction means y is falling, so the needle is rising toward the loop's end.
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

        // Each run's area down to the lane bottom gets a gradient from alpha 51 at the lane top to
        // transparent at its bottom.
        juce::Path area (line);
        area.lineTo (m.getX() + (float) run.b * m.getWidth() / (float) n, m.getBottom() - 1.0f);
        area.lineTo (m.getX() + (float) run.a * m.getWidth() / (float) n, m.getBottom() - 1.0f);
        area.closeSubPath();
        g.setGradientFill (juce::ColourGradient (C.withAlpha ((juce::uint8) 51), 0.0f, m.getY(),
                                                 C.withAlpha ((juce::uint8) 0), 0.0f, m.getBottom(), false));
        g.fillPath (area);

        // A faint halo that scales with uiScale is drawn under the 2 px line.
        g.setColour (C.withAlpha ((juce::uint8) 23));
        g.strokePath (line, roundStroke (5.0f * u));
        g.setColour (C);
        g.strokePath (line, roundStroke (2.0f));
    }
}

// Where a position pattern asks for more than the deck's top speed, the needle falls behind its
// points: there the points' own curve is drawn as well, a quieter dashed line in the colours of
// its direction, so that no point sits apart from every line. Elsewhere nothing changes.
void EnvelopeCanvas::paintOwnCurve (juce::Graphics& g, const EnvelopeGeometry& geo, const std::vector<float>& played) const
{
    const auto* pattern = model.pattern;
    const auto& path = model.needlePath();
    // Draws only when recordPosition is set, record has points, path.isWithinTopSpeed() is false,
    // and played holds at least two samples.
    if (! pattern->recordPosition || pattern->record.empty() || path.isWithinTopSpeed() || played.size() < 2)
        return;

    const float u = geo.uiScale();
    const auto m = geo.motionLaneBounds();
    const float loopStart = geo.loopStart, span = geo.loopSpan();
    const int n = (int) played.size() - 1;

    std::vector<float> own ((size_t) n + 1);
    std::vector<bool> parted ((size_t) n + 1);
    for (int i = 0; i <= n; ++i)
    {
        // The record curve is evaluated at the same n + 1 columns as played. A column is parted
        // when the two lie more than 1 px apart.
        const auto value = evaluateCurve (pattern->record, (float) i / (float) n, false, pattern->startPos, true);
        own[(size_t) i] = m.getBottom() - m.getHeight() * (loopStart + span * path.showCurveValue (value));
        parted[(size_t) i] = std::abs (own[(size_t) i] - played[(size_t) i]) > 1.0f;
    }

    // Each stretch where the two part, from the column before it to the column after it, cut
    // where the curve leaves the loop at one edge and comes back at the other, and into runs of
    // one direction. Each run is dashed on its own: a dash never bridges two of them.
    const float wrap = 0.5f * m.getHeight() * span;
    const float dashes[] = { 4.0f * u, 3.0f * u };
    const juce::Colour colours[] = { Palette::accentLight, Palette::accentMagenta.brighter (0.65f) };  // up, down

    juce::Path run;
    int lastDrawn = -1, lastWay = 0;
    // finishRun turns the gathered run into a 1.5 px dashed outline, fills it in its direction's
    // colour at alpha 0.6, and empties the run. An empty run is left alone.
    auto finishRun = [&]
    {
        if (run.isEmpty())
            return;
        juce::Path dashed;
        juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::butt).createDashedStroke (dashed, run, dashes, 2);
        g.setColour (colours[lastWay].withAlpha (0.6f));
        g.fillPath (dashed);
        run.clear();
    };

    for (int i = 1; i <= n; ++i)
    {
        // A segment is drawn when either end is parted, which takes in one column before and one
        // after each parted stretch.
        const bool shown = parted[(size_t) i - 1] || parted[(size_t) i];
        const float y0 = own[(size_t) i - 1], y1 = own[(size_t) i];
        // A jump larger than wrap, half the loop band's height, counts as leaving the loop at one
        // edge and returning at the other. With a 200 px lane and span 0.5, wrap is 50 px.
        if (! shown || std::abs (y1 - y0) > wrap)
            continue;

        // Near-flat segments keep the previous direction instead of splitting a run. way is 0
        // upward and 1 downward, and it indexes colours.
        const int way = std::abs (y1 - y0) < 0.02f ? lastWay : (y1 < y0 ? 0 : 1);
        const float x0 = m.getX() + (float) (i - 1) * m.getWidth() / (float) n, x1 = m.getX() + (float) i * m.getWidth() / (float) n;
        // A new run starts after a skipped segment or on a change of direction.
        if (lastDrawn != i - 1 || way != lastWay)
        {
            finishRun();
            run.startNewSubPath (x0, y0);
        }
        run.lineTo (x1, y1);
        lastDrawn = i;
        lastWay = way;
    }
    finishRun();
}

void EnvelopeCanvas::paintLanePoints (juce::Graphics& g, int lane) const
{
    for (int i = 0; i < (int) model.pattern->curve ((CurveLane) lane).size(); ++i)
        drawPoint (g, lane, i);
    drawHandles (g, lane);
}

// The crossfader lane: the raw curve and the curve as the smoothing will play it.
void EnvelopeCanvas::paintFaderLane (juce::Graphics& g, const EnvelopeGeometry& geo) const
{
    const float u = geo.uiScale();
    const auto f = geo.faderLaneBounds();
    const auto plot = geo.faderPlotBounds();
    const auto* pattern = model.pattern;

    drawGrid (g, f);

    const int n = std::max (wholePart (f.getWidth()), 48);
    const auto& curve = pattern->fader;
    const bool stepped = pattern->faderStepped;
    // Gives the raw fader value at x, stepped when faderStepped is set, and clamped to 0–1.
    auto raw = [&] (float x) { return juce::jlimit (0.0f, 1.0f, evaluateCurve (curve, x, stepped, 1.0f, false)); };

    // The fader as the deck will smooth it: the pattern's lag for this SMOOTH setting and the
    // deck's own lag pole, stepped four times per column.
    const float momentum = parameterValueOr (processor != nullptr ? processor->seqMomentumParam : nullptr, 0.0f);
    const double bpm = processor != nullptr ? beatsPerMinute() : 130.0;
    // dt is a quarter of one column's share of the pattern's duration. 4 beats at 120 bpm last 2
    // s, so with n = 500, dt is 1 ms and 1/dt = 1000 is passed as the rate. Without a processor,
    // 130 bpm is assumed.
    const double dt = ((double) pattern->lengthBeats * 60.0 / bpm) / (4.0 * n);
    const TwoStageSmoother lag (faderLagCoefficient (patternFaderLagMs (momentum), 1.0 / dt));

    const float startValue = patternFaderAt (*pattern, 0.0f);
    // Both smoother stages start settled at the pattern's fader value at 0, where both paths
    // begin.
    double s1 = startValue, s2 = startValue;

    juce::Path rawPath, smoothPath;
    rawPath.startNewSubPath (f.getX(), plot.getBottom() - plot.getHeight() * startValue);
    smoothPath.startNewSubPath (f.getX(), plot.getBottom() - plot.getHeight() * startValue);
    for (int i = 0; i <= n; ++i)
    {
        // Before column i, the smoother takes four steps at the quarter points between columns i −
        // 1 and i, so s2 is the smoothed value on reaching x = i / n.
        if (i > 0)
            for (int j = 1; j <= 4; ++j)
                lag.step (s1, s2, raw (((float) (i - 1) + (float) j / 4.0f) / (float) n));
        const float x = f.getX() + f.getWidth() * (float) i / (float) n;
        rawPath.lineTo (x, plot.getBottom() - plot.getHeight() * raw ((float) i / (float) n));
        smoothPath.lineTo (x, plot.getBottom() - plot.getHeight() * (float) s2);
    }

    // The area under the raw curve, not the smoothed one, is filled down to the lane bottom.
    juce::Path area (rawPath);
    area.lineTo (f.getRight(), f.getBottom() - 1.0f);
    area.lineTo (f.getX(), f.getBottom() - 1.0f);
    area.closeSubPath();
    g.setGradientFill (juce::ColourGradient (Palette::accentLight.withAlpha (0.2f), 0.0f, plot.getY(),
                                             Palette::accentLight.withAlpha (0.02f), 0.0f, f.getBottom(), false));
    g.fillPath (area);

    // The raw curve is a thin muted line. The smoothed one gets a faint halo and a bright 2 px
    // line on top.
    g.setColour (Palette::textMuted.withAlpha (0.28f));
    g.strokePath (rawPath, juce::PathStrokeType (1.0f));
    g.setColour (Palette::accentLight.withAlpha (0.08f));
    g.strokePath (smoothPath, roundStroke (5.0f * u));
    g.setColour (Palette::accentLight);
    g.strokePath (smoothPath, roundStroke (2.0f));
}

// A hairline beside the crossfader lane and its caption, turned to run up the strip's column.
void EnvelopeCanvas::paintFaderCaption (juce::Graphics& g, const EnvelopeGeometry& geo) const
{
    const float u = geo.uiScale();
    const auto s = geo.sampleStripBounds();
    const auto f = geo.faderLaneBounds();

    g.setColour (Palette::hairline);
    // The hairline sits 4 × u in from the strip's right edge and 6 px in from the fader lane's top
    // and bottom.
    g.fillRect (juce::Rectangle<float> ((float) juce::roundToInt (s.getX() + s.getWidth() - 4.0f * u), f.getY() + 6.0f,
                                        1.0f, std::max (f.getHeight() - 12.0f, 0.0f)));

    juce::Graphics::ScopedSaveState state (g);
    const juce::Point<float> centre { s.getX() + s.getWidth() / 2.0f - 2.0f * u, f.getY() + f.getHeight() / 2.0f };
    // Turned a quarter back about the caption's centre. The text area is as long as the lane is
    // tall, so the text can run up the lane's full height.
    g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, centre.x, centre.y));
    g.setColour (Palette::textMuted.withAlpha (0.85f));
    drawTextWithEllipsisInArea (g, "CROSSFADER", juce::Rectangle<float> (f.getHeight(), 14.0f * u).withCentre (centre),
                                makeFont (std::max (8.5f * u, 9.5f), 2, 0.2f), juce::Justification::centred);
}

// Where a segment hovering over the canvas would be placed, as wide as it may be.
void EnvelopeCanvas::paintDropHint (juce::Graphics& g, const EnvelopeGeometry& geo) const
{
    // Drawn only while dropHoverSegment is at least 0 and maxPlacementWidth is set.
    if (dropHoverSegment < 0 || ! maxPlacementWidth)
        return;

    const auto m = geo.motionLaneBounds(), f = geo.faderLaneBounds();
    const float x0 = geo.snapX (dropHoverX);
    const float w = maxPlacementWidth (dropHoverSegment, x0);
    // The hint runs from the snapped x0 across the width that maxPlacementWidth allows, and from
    // the record lane's top to the fader lane's bottom. x0 = 0.25 and w = 0.5 over a 400 px lane
    // cover 100–300 px from its left.
    const auto hint = juce::Rectangle<float>::leftTopRightBottom (m.getX() + m.getWidth() * x0, m.getY(),
                                                                  m.getX() + m.getWidth() * (x0 + w), f.getBottom());
    g.setColour (Palette::accentLight.withAlpha (0.12f));
    g.fillRoundedRectangle (hint, 6.0f);
    g.setColour (Palette::accentLight.withAlpha (0.8f));
    g.drawRoundedRectangle (hint, 6.0f, 1.2f);
}

void EnvelopeCanvas::paintPlacement (juce::Graphics& g) const
{
    if (placementVisible)
        drawPlacementTrace (g);
    if (placementEditing)
        drawPlacementBox (g);
}

void EnvelopeCanvas::paintSelectionBox (juce::Graphics& g) const
{
    // Drawn only during a box selection. dragBox has already cut boxRect to the lane, plus 6 px.
    if (drag.dragGesture != CanvasDragMode::BoxSelect)
        return;

    g.setColour (Palette::accentLight.withAlpha (0.1f));
    g.fillRect (drag.boxRect);
    g.setColour (Palette::accentLight.withAlpha (0.7f));
    g.drawRect (drag.boxRect, 1.0f);
}

// A line over both lanes with a triangle above the record lane.
void EnvelopeCanvas::paintPlayhead (juce::Graphics& g, const EnvelopeGeometry& geo) const
{
    // A negative playhead hides it. Otherwise it is a 0–1 fraction of the lane width.
    if (playhead < 0.0f)
        return;

    const float u = geo.uiScale();
    const auto m = geo.motionLaneBounds(), f = geo.faderLaneBounds();
    const float x = m.getX() + m.getWidth() * playhead;
    g.setColour (Palette::text.withAlpha (0.85f));
    g.drawLine (x, m.getY() - 4.0f * u, x, f.getBottom(), 1.2f);
    juce::Path triangle;
    // The triangle points down, with its tip 2 × u above the record lane's top.
    triangle.addTriangle (x - 4.5f * u, m.getY() - 9.0f * u, x + 4.5f * u, m.getY() - 9.0f * u, x, m.getY() - 2.0f * u);
    g.fillPath (triangle);
}

void EnvelopeCanvas::paintValueBubble (juce::Graphics& g) const
{
    // Drawn only while dragPoints has set a label. mouseUp clears it.
    if (drag.dragLabel.isNotEmpty())
        drawValueBubble (g, drag.dragLabel, drag.dragLabelPos);
}
