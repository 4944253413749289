// The canvas's layout and mapping as a plain value: no component, no processor.

#include "CanvasTestKit.h"

#include "sequencer/EnvelopeGeometry.h"

namespace
{

EnvelopeGeometry geometryOf (float width, float height, float loopStart = 0.0f, float loopEnd = 1.0f, float gridSteps = 8.0f)
{
    EnvelopeGeometry g;
    g.width = width;
    g.height = height;
    g.loopStart = loopStart;
    g.loopEnd = loopEnd;
    g.gridSteps = gridSteps;
    return g;
}

void expectRect (juce::Rectangle<float> actual, juce::Rectangle<float> expected, const std::string& what)
{
    EXPECT_NEAR (actual.getX(), expected.getX(), 1e-3f) << what << " " << actual.toString();
    EXPECT_NEAR (actual.getY(), expected.getY(), 1e-3f) << what << " " << actual.toString();
    EXPECT_NEAR (actual.getWidth(), expected.getWidth(), 1e-3f) << what << " " << actual.toString();
    EXPECT_NEAR (actual.getHeight(), expected.getHeight(), 1e-3f) << what << " " << actual.toString();
}
}

// The record lane takes 70 % of the height under the ruler less 5 px, the crossfader lane 30 %
// less 5 px at the bottom, the strip sits left of the record lane; a canvas too small for its
// margins gets empty lanes.
TEST (CanvasGeometry, LanesAtThreeSizes)
{
    using R = juce::Rectangle<float>;
    struct Case { float w, h, scale; R motion, faderLane, plot, strip; };
    const Case cases[] = {
        { 660.0f, 400.0f, 1.0f, R (78.0f, 22.0f, 576.0f, 256.8f), R (78.0f, 288.8f, 576.0f, 107.2f), R (78.0f, 296.8f, 576.0f, 91.2f),
          R (6.0f, 22.0f, 64.0f, 256.8f) },
        { 1300.0f, 700.0f, 1.8f, R (135.6f, 36.4f, 1158.4f, 456.72f), R (135.6f, 503.12f, 1158.4f, 192.88f),
          R (135.6f, 517.52f, 1158.4f, 164.08f), R (6.0f, 36.4f, 115.2f, 456.72f) },
        { 10.0f, 10.0f, 0.85f, R (6.0f, 6.0f, 0.0f, 0.0f), R (6.0f, 6.0f, 0.0f, 0.0f), R (6.0f, 12.8f, 0.0f, 0.0f),
          R (6.0f, 6.0f, 54.4f, 0.0f) },
    };
    for (const auto& c : cases)
    {
        const auto g = geometryOf (c.w, c.h);
        const auto size = std::to_string ((int) c.w) + " x " + std::to_string ((int) c.h);
        EXPECT_FLOAT_EQ (g.uiScale(), c.scale) << size;
        expectRect (g.motionLaneBounds(), c.motion, size + " record lane");
        expectRect (g.faderLaneBounds(), c.faderLane, size + " fader lane");
        expectRect (g.faderPlotBounds(), c.plot, size + " fader plot");
        expectRect (g.sampleStripBounds(), c.strip, size + " sample strip");
        EXPECT_EQ (g.laneBounds (record), g.motionLaneBounds());
        EXPECT_EQ (g.laneBounds (fader), g.faderLaneBounds());
    }
}

// With the loop region 0.25 .. 0.75 on a 660 x 400 canvas: the record lane spans 22 .. 278.8,
// the fader plot 296.8 .. 388.
TEST (CanvasGeometry, ValuesMapToPixelsAndBack)
{
    const auto g = geometryOf (660.0f, 400.0f, 0.25f, 0.75f);
    struct Case { int lane; float x, value; juce::Point<float> screen; };
    const Case cases[] = {
        { record, 0.0f, 0.0f, { 78.0f, 214.6f } },
        { record, 1.0f, 1.0f, { 654.0f, 86.2f } },
        { record, 0.5f, 0.5f, { 366.0f, 150.4f } },
        { fader, 0.25f, 0.75f, { 222.0f, 319.6f } },
        { fader, 1.0f, 0.0f, { 654.0f, 388.0f } },
    };
    for (const auto& c : cases)
    {
        const auto screen = g.toScreen (c.lane, c.x, c.value);
        EXPECT_NEAR (screen.x, c.screen.x, 1e-3f) << "lane " << c.lane << " x " << c.x;
        EXPECT_NEAR (screen.y, c.screen.y, 1e-3f) << "lane " << c.lane << " value " << c.value;

        const auto back = g.screenToPoint (c.lane, screen, true);
        EXPECT_NEAR (back.x, c.x, 1e-6f) << "lane " << c.lane;
        EXPECT_NEAR (back.y, c.value, 1e-5f) << "lane " << c.lane;
        EXPECT_EQ (back.type, CurvePointType::Smooth);
    }
    EXPECT_NEAR (g.valueScale (record), 128.4f, 1e-3f) << "one loop length";
    EXPECT_NEAR (g.valueScale (fader), 91.2f, 1e-3f);
}

// A pointer above or below the loop region lands on its edge; one beside a lane on its end; a
// stepped fader lane takes 0 or 1; a lane of no size maps to its start.
TEST (CanvasGeometry, PointerOutsideTheRangeLandsOnItsEdge)
{
    auto stepped = geometryOf (660.0f, 400.0f, 0.25f, 0.75f);
    stepped.steppedFader = true;
    struct Case { const char* name; EnvelopeGeometry g; int lane; juce::Point<float> screen; CurvePoint expected; };
    const Case cases[] = {
        { "above the loop", geometryOf (660.0f, 400.0f, 0.25f, 0.75f), record, { 366.0f, 30.0f }, pt (0.5f, 1.0f) },
        { "below the loop", geometryOf (660.0f, 400.0f, 0.25f, 0.75f), record, { 366.0f, 270.0f }, pt (0.5f, 0.0f) },
        { "left of the lane", geometryOf (660.0f, 400.0f), fader, { 20.0f, 342.4f }, pt (0.0f, 0.5f) },
        { "right of the lane", geometryOf (660.0f, 400.0f), fader, { 700.0f, 500.0f }, pt (1.0f, 0.0f) },
        { "stepped, upper half", stepped, fader, { 366.0f, 330.0f }, pt (0.5f, 1.0f) },
        { "stepped, lower half", stepped, fader, { 366.0f, 350.0f }, pt (0.5f, 0.0f) },
        { "stepped leaves the record lane", stepped, record, { 366.0f, 150.4f }, pt (0.5f, 0.5f) },
        { "no room", geometryOf (10.0f, 10.0f), fader, { 3.0f, 3.0f }, pt (0.0f, 0.0f) },
        { "no room, record", geometryOf (10.0f, 10.0f), record, { 3.0f, 3.0f }, pt (0.0f, 0.0f) },
    };
    for (const auto& c : cases)
    {
        const auto p = c.g.screenToPoint (c.lane, c.screen, true);
        EXPECT_NEAR (p.x, c.expected.x, 1e-5f) << c.name;
        EXPECT_NEAR (p.y, c.expected.y, 1e-5f) << c.name;
    }
}

TEST (CanvasGeometry, SnappingFollowsTheGridUnlessFree)
{
    struct Case { float steps, x, snapped, unclamped; };
    const Case cases[] = {
        { 8.0f, 0.07f, 0.125f, 0.125f },
        { 8.0f, 1.07f, 1.0f, 1.125f },
        { 8.0f, -0.07f, 0.0f, -0.125f },
        { 6.0f, 0.4f, 1.0f / 3.0f, 1.0f / 3.0f },
        { 1.5f, 0.5f, 2.0f / 3.0f, 2.0f / 3.0f },
    };
    for (const auto& c : cases)
    {
        const auto g = geometryOf (660.0f, 400.0f, 0.0f, 1.0f, c.steps);
        EXPECT_NEAR (g.snapX (c.x), c.snapped, 1e-6f) << c.steps << " steps, x " << c.x;
        EXPECT_NEAR (g.snapXUnclamped (c.x), c.unclamped, 1e-6f) << c.steps << " steps, x " << c.x;
        EXPECT_NEAR (g.gridStep(), 1.0f / c.steps, 1e-7f);
    }

    // A pointer a little right of a grid line: on it unless free.
    const auto g = geometryOf (660.0f, 400.0f);
    const juce::Point<float> at { 78.0f + 0.07f * 576.0f, 342.4f };
    EXPECT_NEAR (g.screenToPoint (fader, at, false).x, 0.125f, 1e-6f);
    EXPECT_NEAR (g.screenToPoint (fader, at, true).x, 0.07f, 1e-5f);
}

// Where a paste or a drop lands: the pointer's x across the record lane.
TEST (CanvasGeometry, LaneFractionOfAPointer)
{
    struct Case { float width, screenX, expected; };
    const Case cases[] = { { 660.0f, 78.0f, 0.0f }, { 660.0f, 366.0f, 0.5f }, { 660.0f, 10.0f, 0.0f }, { 660.0f, 700.0f, 1.0f }, { 10.0f, 8.0f, 0.0f } };
    for (const auto& c : cases)
        EXPECT_NEAR (geometryOf (c.width, 400.0f).laneFraction (c.screenX), c.expected, 1e-6f) << "width " << c.width << " x " << c.screenX;
}
