/*
 * Maps canvas pixels to lane values and back for one canvas size, loop region and grid. Every
 * metric scales with uiScale, and the fader lane reuses the record lane's x and width, so the two
 * lanes stay aligned. The record lane draws needle positions inside the loop band, and
 * screenToPoint inverts the pixel mapping of toScreen. Grid snapping is left to PatternGrid.
 */
#include "sequencer/EnvelopeGeometry.h"

#include "patterns/PatternGrid.h"

#include <algorithm>

float EnvelopeGeometry::uiScale() const
{
    // For example, a width of 1320 gives 2.0, which is clamped to 1.8.
    return juce::jlimit (0.85f, 1.8f, width / 660.0f);
}

juce::Rectangle<float> EnvelopeGeometry::motionLaneBounds() const
{
    const float u = uiScale(), W = width, H = height;
    // E0 is the height inside the 4 px margins, h0 is a header strip of 18u, and E is what both
    // lanes share below it.
    const float E0 = std::max (H - 8.0f, 0.0f), h0 = std::min (E0, 18.0f * u), E = E0 - h0;
    const float inner = std::max (W - 12.0f, 0.0f), left = std::min (inner, 72.0f * u);
    // The left 72u goes to the sample strip. For example, with H = 408 and u = 1, E = 382 and the
    // record lane is 262.4 tall.
    return { 6.0f + left, 4.0f + h0, inner - left, std::max (std::min (E, 0.7f * E - 5.0f), 0.0f) };
}

juce::Rectangle<float> EnvelopeGeometry::faderLaneBounds() const
{
    const float u = uiScale(), H = height;
    const float E0 = std::max (H - 8.0f, 0.0f), h0 = std::min (E0, 18.0f * u), E = E0 - h0;
    const float h = std::max (std::min (E, 0.3f * E - 5.0f), 0.0f);
    const auto m = motionLaneBounds();
    // The fader lane sits at the bottom of E. With H = 408 it is 109.6 tall at y 294.4, 10 px
    // below the record lane.
    return { m.getX(), 4.0f + h0 + E - h, m.getWidth(), h };
}

juce::Rectangle<float> EnvelopeGeometry::faderPlotBounds() const
{
    const float u = uiScale();
    const auto f = faderLaneBounds();
    // Values 0 and 1 stay 8u clear of the lane's top and bottom edges.
    return { f.getX(), f.getY() + 8.0f * u, f.getWidth(), std::max (f.getHeight() - 16.0f * u, 0.0f) };
}

juce::Rectangle<float> EnvelopeGeometry::sampleStripBounds() const
{
    const auto m = motionLaneBounds();
    return { 6.0f, m.getY(), 64.0f * uiScale(), std::max (m.getHeight(), 0.0f) };
}

juce::Rectangle<float> EnvelopeGeometry::laneBounds (int lane) const
{
    return lane == faderLane ? faderLaneBounds() : motionLaneBounds();
}

float EnvelopeGeometry::valueScale (int lane) const
{
    if (lane == faderLane)
        return faderPlotBounds().getHeight();
    // One value unit is one loop length, which covers only loopSpan of the lane's height.
    return motionLaneBounds().getHeight() * loopSpan();
}

float EnvelopeGeometry::loopSpan() const
{
    return std::max (loopEnd - loopStart, 1.0e-5f);
}

float EnvelopeGeometry::positionToY (float position, juce::Rectangle<float> r) const
{
    // For example, with a loop of 0.25 to 0.75, position 0.5 is sample fraction 0.5, the lane's
    // middle.
    return r.getY() + r.getHeight() - (loopStart + loopSpan() * juce::jlimit (0.0f, 1.0f, position)) * r.getHeight();
}

juce::Point<float> EnvelopeGeometry::toScreen (int lane, float x, float value) const
{
    if (lane == faderLane)
    {
        const auto f = faderLaneBounds(), p = faderPlotBounds();
        return { f.getX() + f.getWidth() * x, p.getY() + p.getHeight() - p.getHeight() * value };
    }

    const auto m = motionLaneBounds();
    return { m.getX() + m.getWidth() * x, positionToY (value, m) };
}

CurvePoint EnvelopeGeometry::screenToPoint (int lane, juce::Point<float> screen, bool free) const
{
    CurvePoint point;
    const auto r = laneBounds (lane);

    // A lane squeezed to nothing maps every pointer to its start rather than to NaN.
    point.x = r.getWidth() > 0.0f ? juce::jlimit (0.0f, 1.0f, (screen.x - r.getX()) / r.getWidth()) : 0.0f;

    if (lane == faderLane)
    {
        const auto p = faderPlotBounds();
        point.y = p.getHeight() > 0.0f ? juce::jlimit (0.0f, 1.0f, (p.getBottom() - screen.y) / p.getHeight()) : 0.0f;
    }
    else
    {
        // Points placed by hand always lie inside the loop region.
        const float start = loopStart, end = std::max (loopEnd, start);
        const float f = r.getHeight() > 0.0f ? (r.getBottom() - screen.y) / r.getHeight() : start;
        // The sample fraction is clamped into the loop band, then rescaled so that the band's
        // edges give 0 and 1.
        point.y = (juce::jlimit (start, end, f) - start) / std::max (end - start, 1.0e-5f);
    }

    if (! free)
        point.x = snapXUnclamped (point.x);

    if (lane == faderLane && steppedFader)
        point.y = point.y > 0.5f ? 1.0f : 0.0f;

    return point;
}

float EnvelopeGeometry::laneFraction (float screenX) const
{
    const auto m = motionLaneBounds();
    return m.getWidth() > 0.0f ? juce::jlimit (0.0f, 1.0f, (screenX - m.getX()) / m.getWidth()) : 0.0f;
}

float EnvelopeGeometry::snapXUnclamped (float x) const
{
    return PatternGrid::snapUnclamped (x, gridSteps);
}

float EnvelopeGeometry::snapX (float x) const
{
    return PatternGrid::snap (x, gridSteps);
}

float EnvelopeGeometry::gridStep() const
{
    // With 16 steps, one step is 0.0625 of the pattern.
    return 1.0f / gridSteps;
}
