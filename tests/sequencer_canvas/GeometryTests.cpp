/*
 * Checks the canvas geometry through the fixture. It covers how the UI scale follows the width,
 * how the motion lane, fader lane, fader plot and sample strip stack, and how values map to pixels
 * and back in both lanes. Further tests cover snapping x to the pattern's grid, turning a
 * constant-speed pattern into a needle ramp, integrating speed with tempo, loop length and
 * momentum, the defaults of a bare canvas, and reading "seg:" descriptions. Each test sets size,
 * parameters or pattern fields first and only then queries geometry().
 */
#include "CanvasTestKit.h"

namespace
{
}

TEST_F (CanvasFixture, ScaleFollowsWidthWithinItsLimits)
{
    struct Case { int width; float scale; };
    // The scale is width / 660 clamped to 0.85 .. 1.8: 990 / 660 = 1.5 and 1188 / 660 = 1.8, while
    // 561 = 0.85 x 660 sits exactly on the lower limit and 1300 is held at the upper one.
    const Case cases[] = { { 500, 0.85f }, { 561, 0.85f }, { 660, 1.0f }, { 990, 1.5f }, { 1188, 1.8f }, { 1300, 1.8f } };
    for (const auto& c : cases)
    {
        canvas->setSize (c.width, 400);
        EXPECT_FLOAT_EQ (canvas->geometry().uiScale(), c.scale) << "width " << c.width;
    }
}

TEST_F (CanvasFixture, LanesStackWithTheirGapsAndTheStripSitsLeftOfTheRecordLane)
{
    struct Case { int w, h; };
    // The sizes cover both clamped scales, a middle scale, and a short 200 px canvas at scale 1.
    const Case cases[] = { { 500, 300 }, { 800, 420 }, { 1300, 700 }, { 660, 200 } };
    for (const auto& c : cases)
    {
        canvas->setSize (c.w, c.h);
        const float u = canvas->geometry().uiScale();
        const auto m = canvas->geometry().motionLaneBounds(), f = canvas->geometry().faderLaneBounds(), p = canvas->geometry().faderPlotBounds(), s = canvas->geometry().sampleStripBounds();
        SCOPED_TRACE (testing::Message() << c.w << " x " << c.h);
        // The 4 px bottom margin and the 10 px gap between the lanes are plain pixels and do not
        // grow with the scale.
        EXPECT_NEAR (f.getBottom(), (float) c.h - 4.0f, 1e-3f);
        EXPECT_NEAR (f.getY() - m.getBottom(), 10.0f, 1e-3f);
        // The motion lane's top is a 4 px margin plus an 18u header. At 800 wide, u = 800 / 660 ≈
        // 1.212, so the top is ≈ 25.8.
        EXPECT_NEAR (m.getY(), 4.0f + 18.0f * u, 1e-3f);
        EXPECT_NEAR (m.getRight(), (float) c.w - 6.0f, 1e-3f);
        EXPECT_EQ (f.getX(), m.getX());
        EXPECT_EQ (f.getWidth(), m.getWidth());
        // The strip ends 8u left of the record lane and shares its top and height.
        EXPECT_NEAR (m.getX() - s.getRight(), 8.0f * u, 1e-3f);
        EXPECT_EQ (s.getY(), m.getY());
        EXPECT_EQ (s.getHeight(), m.getHeight());
        // The fader plot is inset 8u from both the top and the bottom of the fader lane.
        EXPECT_NEAR (p.getY() - f.getY(), 8.0f * u, 1e-3f);
        EXPECT_NEAR (f.getBottom() - p.getBottom(), 8.0f * u, 1e-3f);
    }
}

// At 0 x 0, 10 x 10 and 30 x 20 the lanes may collapse to zero height, but never below it, and
// screenToPoint must still give finite numbers.
TEST_F (CanvasFixture, TinyCanvasGivesEmptyLanesAndFiniteMapping)
{
    usePositionPattern ({ pt (0.5f, 0.5f) });
    for (auto size : { juce::Point<int> (0, 0), juce::Point<int> (10, 10), juce::Point<int> (30, 20) })
    {
        canvas->setSize (size.x, size.y);
        EXPECT_GE (canvas->geometry().motionLaneBounds().getHeight(), 0.0f) << size.toString();
        EXPECT_GE (canvas->geometry().faderLaneBounds().getHeight(), 0.0f) << size.toString();
        for (int lane : { record, fader })
        {
            // True asks for the free, unsnapped mapping; the snap test further down shows that
            // false snaps x to the grid.
            const auto p = canvas->geometry().screenToPoint (lane, { 3.0f, 3.0f }, true);
            EXPECT_TRUE (std::isfinite (p.x) && std::isfinite (p.y)) << "lane " << lane << " at " << size.toString();
        }
    }
}

// value -> pixel -> value over sizes, lanes, pattern lengths and loop regions.
TEST_F (CanvasFixture, ValueToPixelAndBackRoundTrips)
{
    struct Size { int w, h; };
    const Size sizes[] = { { 520, 300 }, { 800, 420 }, { 1400, 760 } };
    const float lengths[] = { 0.25f, 2.0f, 7.5f, 64.0f };
    struct Loop { float start, end; };
    // The 0.6 .. 0.62 loop is only 0.02 wide, which stretches the record lane's value scale the
    // most.
    const Loop loops[] = { { 0.0f, 1.0f }, { 0.25f, 0.75f }, { 0.6f, 0.62f } };
    const float values[] = { 0.0f, 0.125f, 0.5f, 0.8f, 1.0f };
    const float xs[] = { 0.0f, 0.3f, 0.5f, 0.97f, 1.0f };

    for (const auto& loop : loops)
    {
        setParam (ParamIDs::loopStart, loop.start);
        setParam (ParamIDs::loopEnd, loop.end);
        for (const auto& size : sizes)
            for (float beats : lengths)
            {
                // Empty record and fader curves; only the pattern length in beats varies, which
                // changes the grid but not the free mapping.
                usePositionPattern ({}, {}, beats);
                canvas->setSize (size.w, size.h);
                for (int lane : { record, fader })
                    for (float x : xs)
                        for (float y : values)
                        {
                            const auto screen = canvas->pointToScreen (lane, pt (x, y));
                            const auto back = canvas->geometry().screenToPoint (lane, screen, true);
                            // One pixel's worth of error in value, relative to the drawn scale.
                            const float tolerance = 1e-3f + 1e-4f * (lane == record ? 1.0f / (loop.end - loop.start) : 1.0f);
                            // In free mode x is not snapped, so it must come back almost exactly.
                            EXPECT_NEAR (back.x, x, 1e-5f) << "lane " << lane << " size " << size.w << "x" << size.h << " beats " << beats;
                            // The tolerance grows with 1 / loop width on the record lane: loop 0.6
                            // .. 0.62 gives 1e-3 + 1e-4 x 50 = 0.006, and the full loop gives
                            // 0.0011.
                            EXPECT_NEAR (back.y, y, tolerance) << "lane " << lane << " loop " << loop.start << ".." << loop.end
                                                               << " size " << size.w << "x" << size.h << " x " << x;
                            // Points made by screenToPoint always come back as Smooth.
                            EXPECT_EQ (back.type, CurvePointType::Smooth);
                        }
            }
    }
}

TEST_F (CanvasFixture, LoopRegionSitsInsideTheWholeSampleAxis)
{
    setParam (ParamIDs::loopStart, 0.25f);
    setParam (ParamIDs::loopEnd, 0.75f);
    usePositionPattern ({});
    const auto m = canvas->geometry().motionLaneBounds();

    // Here position p maps to y = top + 0.75h − 0.5h·p. So p = 0 lies three quarters down, p = 1
    // lies one quarter down, and valueScale(record) is the 0.5h pixels per unit.
    EXPECT_NEAR (canvas->geometry().positionToY (0.0f, m), m.getY() + 0.75f * m.getHeight(), 1e-3f);
    EXPECT_NEAR (canvas->geometry().positionToY (1.0f, m), m.getY() + 0.25f * m.getHeight(), 1e-3f);
    EXPECT_NEAR (canvas->geometry().valueScale (record), 0.5f * m.getHeight(), 1e-3f);
    // The fader's scale is the plot height, whatever the loop.
    EXPECT_NEAR (canvas->geometry().valueScale (fader), canvas->geometry().faderPlotBounds().getHeight(), 1e-3f);

    // Above and below the loop region a click still lands on its edge.
    EXPECT_EQ (canvas->geometry().screenToPoint (record, { m.getCentreX(), m.getY() + 2.0f }, true).y, 1.0f);
    // Points 2 px inside the lane's top and bottom lie beyond the p = 1 and p = 0 lines and are
    // clamped to 1 and 0.
    EXPECT_EQ (canvas->geometry().screenToPoint (record, { m.getCentreX(), m.getBottom() - 2.0f }, true).y, 0.0f);
}

TEST_F (CanvasFixture, SnapRoundsToGridStepsOfThePattern)
{
    struct Case { float beats; int divisions; float x, snapped, unclamped; };
    // There are beats × divisions steps, raised to at least 1, and x rounds to the nearest step.
    // For example, 1.5 × 4 = 6 steps takes 0.40 → 2.4 → 2 → 1/3. With 0.75 × 2 = 1.5 steps, 0.5 →
    // 0.75 → 1 → 2/3. With 8 steps, 1.07 → 8.56 → 9 → 1.125.
    const Case cases[] = {
        { 1.0f, 4, 0.51f, 0.5f, 0.5f },
        { 0.1f, 1, 0.51f, 1.0f, 1.0f },           // steps raised to 1
        { 1.5f, 4, 0.40f, 1.0f / 3.0f, 1.0f / 3.0f }, // 6 steps
        { 1.5f, 4, 0.45f, 0.5f, 0.5f },
        { 0.75f, 2, 0.5f, 2.0f / 3.0f, 2.0f / 3.0f }, // 1.5 steps: grid at 0 and 2/3
        { 0.75f, 2, 0.3f, 0.0f, 0.0f },
        { 2.0f, 4, 1.07f, 1.0f, 1.125f },
        { 2.0f, 4, -0.07f, 0.0f, -0.125f },
        { 4.0f, 4, 0.03125f, 0.0625f, 0.0625f },  // half a step rounds away from zero
    };
    for (const auto& c : cases)
    {
        pattern.lengthBeats = c.beats;
        canvas->gridDivisions = c.divisions;
        // snapX clamps the result to 0 .. 1 while snapXUnclamped does not, as the 1.07 and −0.07
        // cases show.
        EXPECT_NEAR (canvas->geometry().snapX (c.x), c.snapped, 1e-6f) << c.beats << " beats, " << c.divisions << " per beat, x " << c.x;
        EXPECT_NEAR (canvas->geometry().snapXUnclamped (c.x), c.unclamped, 1e-6f) << c.beats << " beats, " << c.divisions << " per beat, x " << c.x;
    }
}

TEST_F (CanvasFixture, ScreenToPointSnapsUnlessFreeAndSteppedFaderTakesZeroOrOne)
{
    usePositionPattern ({}, {}, 2.0f);
    canvas->gridDivisions = 4;  // 8 steps
    const auto m = canvas->geometry().motionLaneBounds();
    const juce::Point<float> at { m.getX() + 0.07f * m.getWidth(), m.getCentreY() };

    // 0.07 of the width is 0.56 of a step out of 8, which rounds to step 1 = 0.125.
    EXPECT_NEAR (canvas->geometry().screenToPoint (record, at, false).x, 0.125f, 1e-6f);
    EXPECT_NEAR (canvas->geometry().screenToPoint (record, at, true).x, 0.07f, 1e-4f);

    pattern.faderStepped = true;
    const auto p = canvas->geometry().faderPlotBounds();
    // A stepped fader gives 1 for a click 0.3 down the plot (value 0.7) and 0 for one 0.7 down
    // (value 0.3).
    EXPECT_EQ (canvas->geometry().screenToPoint (fader, { at.x, p.getY() + 0.3f * p.getHeight() }, false).y, 1.0f);
    EXPECT_EQ (canvas->geometry().screenToPoint (fader, { at.x, p.getY() + 0.7f * p.getHeight() }, false).y, 0.0f);
}

TEST_F (CanvasFixture, WithoutSampleSpeedPatternSitsAtItsStart)
{
    pattern = {};
    pattern.startPos = 0.3f;
    pattern.record = { pt (0.0f, 1.0f), pt (0.5f, -2.0f), pt (1.0f, 3.0f) };
    // With no sample, loopSeconds is 0, so speeds 1, −2 and 3 all leave the needle at startPos.
    EXPECT_EQ (canvas->loopSeconds(), 0.0);
    const auto m = canvas->geometry().motionLaneBounds();
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR (screenOf (record, i).y, canvas->geometry().positionToY (0.3f, m), 1e-4f) << "point " << i;
    EXPECT_EQ (canvas->model.integratePosition (0.7f, pattern.record), 0.3f);
}

TEST_F (CanvasFixture, WithoutPatternOrProcessorTheDefaultsHold)
{
    // A canvas built without the fixture has no pattern and no processor.
    EnvelopeCanvas bare;
    bare.setSize (600, 300);
    EXPECT_EQ (bare.loopStartValue(), 0.0f);
    EXPECT_EQ (bare.loopEndValue(), 1.0f);
    EXPECT_EQ (bare.loopSeconds(), 0.0);
    EXPECT_EQ (bare.beatsPerMinute(), 120.0);
    EXPECT_EQ (bare.model.needlePositionAt (0.3f), 0.5f);
    EXPECT_EQ (bare.model.integratePosition (0.3f, {}), 0.5f);
    // With no pattern the grid has 4 × 4 = 16 steps, so 0.51 → 8.16 → 8 → 0.5.
    EXPECT_NEAR (bare.geometry().snapX (0.51f), 0.5f, 1e-6f);  // 4 beats x 4 steps when no pattern
    EXPECT_EQ (bare.hitTestPoint ({ 100.0f, 100.0f }).lane, -1);
    EXPECT_FALSE (bare.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
}

TEST_F (CanvasFixture, ConstantSpeedOverOneLoopConvertsToARisingWrappingRamp)
{
    installSample (2.0);
    setParam (ParamIDs::bpm, 120.0f);
    // A 2 s sample at 120 BPM gives a 2 s loop.
    ASSERT_NEAR (canvas->loopSeconds(), 2.0, 1e-9);

    pattern = {};
    pattern.lengthBeats = 4.0f;  // 4 beats at 120 BPM = 2 s = one loop
    pattern.startPos = 0.5f;
    pattern.record = { pt (0.0f, 1.0f), pt (1.0f, 1.0f) };
    const auto faderCurve = std::vector<CurvePoint> { pt (0.0f, 0.2f), pt (1.0f, 0.9f) };
    pattern.fader = faderCurve;

    canvas->model.convertToPositionPattern();

    ASSERT_TRUE (pattern.recordPosition);
    ASSERT_EQ (pattern.record.size(), 9u) << describe (pattern.record);
    for (int k = 0; k <= 8; ++k)
    {
        const auto& p = pattern.record[(size_t) k];
        // At speed 1 over one loop from 0.5, point k sits at frac(0.5 + k/8); for example k = 3
        // gives 0.875, and k = 4 reaches 1.0, which may come out near 0.
        const float expected = std::fmod (0.5f + (float) k / 8.0f, 1.0f);
        EXPECT_NEAR (p.x, (float) k / 8.0f, 1e-6f);
        // Where the ramp reaches 1 it wraps back to about 0.
        const float error = std::min (std::abs (p.y - expected), 1.0f - std::abs (p.y - expected));
        // The error is measured the short way round the 0 .. 1 circle, so 0.9999 and 0.0001 both
        // count as close to 1.0.
        EXPECT_LT (error, 1e-4f) << "point " << k << " y " << p.y << " expected " << expected;
        EXPECT_EQ (p.type, CurvePointType::Smooth);
        EXPECT_EQ (p.inX, 0.0f);
        EXPECT_EQ (p.outY, 0.0f);
    }
    // The conversion leaves the fader curve's length and startPos as they were.
    EXPECT_EQ (pattern.fader.size(), faderCurve.size());
    EXPECT_EQ (pattern.startPos, 0.5f);
}

TEST_F (CanvasFixture, IntegrationFollowsSpeedTempoAndLoopLength)
{
    installSample (4.0);
    setParam (ParamIDs::loopStart, 0.0f);
    // With the 4 s sample the loop lasts 2 s, and at 60 BPM the 1-beat pattern lasts 1 s.
    setParam (ParamIDs::loopEnd, 0.5f);  // a 2 s loop
    setParam (ParamIDs::bpm, 60.0f);
    setParam (ParamIDs::seqMomentum, 0.0f);  // SMOOTH off: the platter follows at once
    pattern = {};
    pattern.lengthBeats = 1.0f;  // 1 s
    pattern.startPos = 0.1f;

    struct Case { float speed, x, expected; };
    // Positions are fractions of the loop and wrap modulo 1. For example, −1 × 0.5 s = −0.25 loop,
    // and 0.1 − 0.25 wraps to 0.85. Speed 4 over 1 s covers 4 s, which is two 2 s loops, so the
    // needle returns to 0.1.
    const Case cases[] = {
        { 1.0f, 1.0f, 0.6f },    // half a loop in a second
        { 1.0f, 0.5f, 0.35f },
        { -1.0f, 0.5f, 0.85f },  // backwards wraps upward
        { 0.0f, 1.0f, 0.1f },
        { 4.0f, 1.0f, 0.1f },    // two whole loops
    };
    for (const auto& c : cases)
    {
        pattern.record = { pt (0.0f, c.speed) };
        EXPECT_NEAR (canvas->model.integratePosition (c.x, pattern.record), c.expected, 1e-4f) << "speed " << c.speed << " x " << c.x;
        EXPECT_NEAR (canvas->model.needlePositionAt (c.x), c.expected, 1e-4f) << "speed " << c.speed << " x " << c.x;
    }

    // With SMOOTH the lane shows the needle as the platter takes it. A pattern that takes the
    // needle back to its start each pass starts from the motor: turning from speed 1 to -1 over
    // two stages of 6 ms each carries it 2 x 12 ms further, 0.012 of the loop. One that carries
    // the needle on starts every pass as the one before ends it, already turning at -1.
    setParam (ParamIDs::seqMomentum, 12.0f);
    pattern.record = { pt (0.0f, -1.0f) };
    struct Start { bool carriesOn; float expected; };
    for (const auto& c : { Start { false, 0.85f + 0.012f }, Start { true, 0.85f } })
    {
        pattern.loopSample = c.carriesOn;
        EXPECT_NEAR (canvas->model.needlePositionAt (0.5f), c.expected, 1e-3f) << (c.carriesOn ? "INFINITY" : "back each pass");
        // integratePosition follows the pattern alone, so momentum never changes its 0.85.
        EXPECT_NEAR (canvas->model.integratePosition (0.5f, pattern.record), 0.85f, 1e-4f) << "the pattern's own path";
    }
}

TEST (SegmentDescription, SegPrefixGivesTheIndex)
{
    struct Case { const char* text; int index; };
    const Case cases[] = {
        { "seg:7", 7 }, { "seg:", 0 }, { "seg:12abc", 12 }, { "tile:3", -1 }, { "", -1 }, { "SEG:3", -1 },
        { "seg:99999999999999999999", std::numeric_limits<int>::max() }, { "seg:-2", -2 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (segmentIndexOf (juce::var (juce::String (c.text))), c.index) << "description \"" << c.text << "\"";
    // A var that is not a string gives −1.
    EXPECT_EQ (segmentIndexOf (juce::var (7)), -1);
}
