/*
 * Renders the canvas into images and checks pixel colours at points taken from the geometry. It
 * covers record runs (bluish when rising, magenta when falling), point fills and handle knobs, the
 * sample strip's needle or "NO SAMPLE" text, the playhead, the value bubble, and the placement
 * overlays. Small predicates classify a colour by channel thresholds, `at` reads the pixel under a
 * float point, and countIn counts matching pixels in an area. Each test sets the pattern,
 * selection or overlay state on the canvas before calling render().
 */
#include "CanvasTestKit.h"

#include "look/Palette.h"

namespace
{

// The mean of the three channels, 0 .. 255; alpha is ignored.
int brightness (juce::Colour c) { return (c.getRed() + c.getGreen() + c.getBlue()) / 3; }
// For example, (40, 80, 200) passes: its blue is over 150 and more than red + 60 = 100.
bool isBluish (juce::Colour c) { return c.getBlue() > c.getRed() + 60 && c.getBlue() > 150; }
// Red must lead green by 50 and blue must lead green by 30, with red over 150.
bool isMagentaish (juce::Colour c) { return c.getRed() > c.getGreen() + 50 && c.getBlue() > c.getGreen() + 30 && c.getRed() > 150; }
// Handle knobs of non-Bezier points are drawn at 0.45 alpha over a dark disc.
bool isOrangeish (juce::Colour c) { return c.getRed() > c.getBlue() + 50 && c.getRed() > c.getGreen() + 30 && c.getRed() > 90; }

// The colour as text, with alpha, for failure messages.
std::string describe (juce::Colour c) { return c.toDisplayString (true).toStdString(); }

juce::Colour at (const juce::Image& image, juce::Point<float> p)
{
    // Subtracting 0.5 picks the pixel whose square holds the point: 10.3 → 9.8 → 10 and 10.9 →
    // 10.4 → 10.
    return image.getPixelAt (juce::roundToInt (p.x - 0.5f), juce::roundToInt (p.y - 0.5f));
}

int countIn (const juce::Image& image, juce::Rectangle<float> area, bool (*test) (juce::Colour))
{
    int n = 0;
    // The area is widened to whole pixels and clipped to the image, so an area partly off the
    // canvas counts only its inside, and one wholly outside counts 0.
    const auto r = area.getSmallestIntegerContainer().getIntersection (image.getBounds());
    for (int y = r.getY(); y < r.getBottom(); ++y)
        for (int x = r.getX(); x < r.getRight(); ++x)
            if (test (image.getPixelAt (x, y)))
                ++n;
    return n;
}
}

TEST_F (CanvasFixture, NothingIsDrawnWithoutAPattern)
{
    // Every seventh pixel each way must stay fully transparent once the pattern is gone.
    canvas->model.pattern = nullptr;
    const auto image = render();
    for (int y = 0; y < image.getHeight(); y += 7)
        for (int x = 0; x < image.getWidth(); x += 7)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << "at " << x << ", " << y;
}

TEST_F (CanvasFixture, RecordCurveIsDrawnThroughTheNeedlePositions)
{
    usePositionPattern ({ pt (0.0f, 0.2f, CurvePointType::Linear), pt (0.5f, 0.5f, CurvePointType::Linear), pt (1.0f, 0.8f, CurvePointType::Linear) });
    const auto image = render();
    saveReviewImage (image, "rising_position_curve");
    const auto m = canvas->geometry().motionLaneBounds();

    for (float x : { 0.25f, 0.75f })
    {
        // On the linear 0.2 → 0.8 ramp, x = 0.25 is at 0.35 and x = 0.75 is at 0.65.
        const float position = 0.2f + 0.6f * x;
        const juce::Point<float> onCurve { m.getX() + x * m.getWidth(), canvas->geometry().positionToY (position, m) };
        EXPECT_TRUE (isBluish (at (image, onCurve))) << "x " << x << " colour " << describe (at (image, onCurve));
        // 40 px above the curve should be lane background, not accent.
        const auto away = onCurve.translated (0.0f, -40.0f);
        EXPECT_FALSE (isBluish (at (image, away))) << "x " << x << " colour " << describe (at (image, away));
    }
    // The whole lane is searched for magenta, not just sampled points.
    EXPECT_EQ (countIn (image, m, isMagentaish), 0) << "a rising curve has no falling run";
}

TEST_F (CanvasFixture, FallingRunsTakeTheOtherColour)
{
    usePositionPattern ({ pt (0.0f, 0.9f, CurvePointType::Linear), pt (1.0f, 0.1f, CurvePointType::Linear) });
    const auto image = render();
    const auto m = canvas->geometry().motionLaneBounds();
    // The falling line passes 0.5 at the lane's horizontal centre.
    const juce::Point<float> onCurve { m.getCentreX(), canvas->geometry().positionToY (0.5f, m) };
    EXPECT_TRUE (isMagentaish (at (image, onCurve))) << describe (at (image, onCurve));
}

TEST_F (CanvasFixture, WrappingSpeedPatternIsCutIntoRunsOfBothColours)
{
    installSample (2.0);
    setParam (ParamIDs::bpm, 120.0f);
    pattern = {};
    pattern.lengthBeats = 4.0f;  // one loop per pass
    pattern.startPos = 0.5f;
    pattern.record = { pt (0.0f, 1.0f) };
    const auto m = canvas->geometry().motionLaneBounds();

    const auto image = render();
    saveReviewImage (image, "wrapping_speed_pattern");
    // From 0.5 at speed 1, the needle is at 0.75 a quarter of the way and at 1.25, wrapped to
    // 0.25, three quarters of the way.
    EXPECT_TRUE (isBluish (at (image, { m.getX() + 0.25f * m.getWidth(), canvas->geometry().positionToY (0.75f, m) })));
    EXPECT_TRUE (isBluish (at (image, { m.getX() + 0.75f * m.getWidth(), canvas->geometry().positionToY (0.25f, m) })));
    // The jump back from the loop end to its start, half way through, is a falling run.
    const juce::Rectangle<float> jump (m.getCentreX() - 3.0f, m.getY() + 0.3f * m.getHeight(), 6.0f, 0.4f * m.getHeight());
    EXPECT_GT (countIn (image, jump, isMagentaish), 10);

    // Without a sample the same pattern stands at its start: one flat run.
    canvas->processor = nullptr;
    const auto flat = render();
    EXPECT_EQ (countIn (flat, m, isMagentaish), 0);
    EXPECT_TRUE (isBluish (at (flat, { m.getX() + 0.3f * m.getWidth(), canvas->geometry().positionToY (0.5f, m) })));
}

TEST_F (CanvasFixture, PointsShowTheirStateAndType)
{
    usePositionPattern ({ pt (0.0f, 0.2f, CurvePointType::Linear), pt (0.3f, 0.4f, CurvePointType::Linear),
                          pt (0.6f, 0.6f, CurvePointType::Bezier), pt (1.0f, 0.2f, CurvePointType::Hold) });
    auto image = render();
    // Point 1 is Linear and unselected, and point 2 is a Bezier point.
    const auto unselected = screenOf (record, 1);
    EXPECT_LT (brightness (at (image, unselected)), 30) << "an unselected point is filled dark: " << describe (at (image, unselected));
    EXPECT_GT (brightness (at (image, screenOf (record, 2))), 200) << "a Bezier point has a bright centre dot";

    canvas->model.setSelection (record, { 1 });
    image = render();
    EXPECT_TRUE (isBluish (at (image, unselected))) << "a selected point is filled in the accent: " << describe (at (image, unselected));

    // Its handles: knobs where defaultHandles puts them.
    const auto h = canvas->model.defaultHandles (record, 1);
    const auto m = canvas->geometry().motionLaneBounds();
    // outX is a fraction of the lane width and outY is in value units times valueScale; screen y
    // grows downward, so outY is subtracted.
    const juce::Point<float> outHandle { unselected.x + h.outX * m.getWidth(), unselected.y - h.outY * canvas->geometry().valueScale (record) };
    EXPECT_TRUE (isOrangeish (at (image, outHandle))) << describe (at (image, outHandle));
}

TEST_F (CanvasFixture, HandlesShowForTheFirstEightSelectedOnly)
{
    std::vector<CurvePoint> points;
    for (int i = 0; i <= 10; ++i)
        points.push_back (pt ((float) i / 10.0f, i % 2 == 0 ? 0.2f : 0.8f, CurvePointType::Linear));
    usePositionPattern ({}, points);
    canvas->setSize (1300, 700);
    canvas->model.setSelection (fader, { 1, 2, 3, 4, 5, 6, 7, 8, 9 });
    const auto image = render();
    saveReviewImage (image, "fader_handles");

    const auto f = canvas->geometry().faderLaneBounds();
    auto handleOf = [&] (int index)
    {
        const auto P = screenOf (fader, index);
        const auto h = canvas->model.defaultHandles (fader, index);
        return juce::Point<float> { P.x + h.outX * f.getWidth(), P.y - h.outY * canvas->geometry().valueScale (fader) };
    };
    EXPECT_TRUE (isOrangeish (at (image, handleOf (1)))) << describe (at (image, handleOf (1)));
    EXPECT_TRUE (isOrangeish (at (image, handleOf (8)))) << describe (at (image, handleOf (8)));
    // Nine points are selected, but only the first eight in index order, 1 .. 8, show knobs.
    EXPECT_FALSE (isOrangeish (at (image, handleOf (9)))) << describe (at (image, handleOf (9)));
}

TEST_F (CanvasFixture, SampleStripShowsTheNeedleOrNoSample)
{
    usePositionPattern ({ pt (0.0f, 0.5f) });
    const auto s = canvas->geometry().sampleStripBounds();
    // A 16 px high band across the strip's middle, inset 4 px at each side, where the text falls.
    const juce::Rectangle<float> middle (s.getX() + 4.0f, s.getCentreY() - 8.0f, s.getWidth() - 8.0f, 16.0f);
    auto lit = [] (juce::Colour c) { return brightness (c) > 50; };

    const auto empty = render();
    EXPECT_GT (countIn (empty, middle, +lit), 5) << "\"NO SAMPLE\" is written in the strip";

    installSample (1.0);
    processor->deck.uiNeedle.store (0.25f);
    const auto image = render();
    saveReviewImage (image, "sample_strip");

    const float innerY = s.getY() + 4.0f, H = s.getHeight() - 8.0f;
    // The needle is measured up from the inner bottom. For a strip at y 20 and 300 high, innerY is
    // 24, H is 292, and the needle is at 24 + 219 = 243.
    const float needleY = innerY + H - 0.25f * H;
    const int x = juce::roundToInt (s.getX() + 3.0f);
    int brightest = 0;
    // A ±1 px window absorbs rounding of needleY.
    for (int y = (int) needleY - 1; y <= (int) needleY + 1; ++y)
        brightest = std::max (brightest, brightness (image.getPixelAt (x, y)));
    EXPECT_GT (brightest, 150) << "needle at y " << needleY;
    // 8 px above and below stay dark, so the needle is a thin line.
    EXPECT_LT (brightness (image.getPixelAt (x, (int) needleY + 8)), 60);
    EXPECT_LT (brightness (image.getPixelAt (x, (int) needleY - 8)), 60);
}

TEST_F (CanvasFixture, PlayheadCrossesBothLanes)
{
    usePositionPattern ({ pt (0.0f, 0.9f) }, { pt (0.0f, 1.0f) });
    canvas->playhead = 0.5f;
    const auto image = render();
    const auto m = canvas->geometry().motionLaneBounds(), f = canvas->geometry().faderLaneBounds();
    const float x = m.getX() + 0.5f * m.getWidth();
    // Both sample points are chosen away from the flat record curve at 0.9 and the fader curve at
    // 1.
    for (float y : { m.getCentreY(), f.getY() + 0.8f * f.getHeight() })
    {
        EXPECT_GT (brightness (image.getPixelAt ((int) x, (int) y)), 150) << "y " << y;
        EXPECT_LT (brightness (image.getPixelAt ((int) x - 12, (int) y)), 100) << "y " << y;
    }

    // A negative playhead is not drawn.
    canvas->playhead = -1.0f;
    const auto none = render();
    EXPECT_LT (brightness (none.getPixelAt ((int) x, (int) m.getCentreY())), 100);
}

TEST_F (CanvasFixture, ValueBubbleStaysInsideTheCanvasAtItsEdges)
{
    // The anchors are at the left edge, in the middle and further right.
    for (float anchorX : { 0.0f, 400.0f, 800.0f })
    {
        juce::Image image (juce::Image::ARGB, canvas->getWidth(), canvas->getHeight(), true, juce::SoftwareImageType());
        {
            juce::Graphics g (image);
            canvas->drawValueBubble (g, "1.50  75 %", { anchorX, 100.0f });
        }
        int left = image.getWidth(), right = -1;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > 0)
                {
                    left = std::min (left, x);
                    right = std::max (right, x);
                }
        // Something must be drawn; its outermost opaque pixels keep 2 px clear of the left edge
        // and at least 2 px clear of the right.
        ASSERT_GE (right, 0) << "anchor " << anchorX;
        EXPECT_GE (left, 2) << "anchor " << anchorX;
        EXPECT_LE (right, image.getWidth() - 3) << "anchor " << anchorX;
    }
}

TEST_F (CanvasFixture, OverlaysOfGesturesAndPlacementAreDrawn)
{
    usePositionPattern ({ pt (0.0f, 0.3f), pt (1.0f, 0.7f) }, {}, 2.0f);
    canvas->placementPattern = pattern;
    canvas->placementStart = 0.25f;
    canvas->placementEnd = 0.75f;
    canvas->placementVisible = true;
    canvas->beginPlacement (1.0f, 1.0f);
    canvas->dropHoverSegment = 2;
    canvas->dropHoverX = 0.0f;
    // Every segment and position allows at most 0.2 of the lane's width.
    canvas->maxPlacementWidth = [] (int, float) { return 0.2f; };
    const auto image = render();
    saveReviewImage (image, "placement");

    const auto box = canvas->placementBounds();
    const auto m = canvas->geometry().motionLaneBounds();
    // The box is at least 20u high, less 0.01 for float slack, and stays within the motion lane.
    EXPECT_GT (box.getHeight(), 20.0f * canvas->geometry().uiScale() - 0.01f);
    EXPECT_GE (box.getY(), m.getY());
    EXPECT_LE (box.getBottom(), m.getBottom());
    // The three handle knobs are hollow discs on the box's edges.
    const float u = canvas->geometry().uiScale();
    // An 8u square around the right edge's centre, the top centre and the bottom centre must each
    // hold more than 3 bluish pixels.
    for (auto knob : { juce::Point<float> (box.getRight(), box.getCentreY()), juce::Point<float> (box.getCentreX(), box.getY()),
                       juce::Point<float> (box.getCentreX(), box.getBottom()) })
        EXPECT_GT (countIn (image, juce::Rectangle<float> (8.0f * u, 8.0f * u).withCentre (knob), isBluish), 3) << knob.toString();
    // The drop hint reaches into the crossfader lane, with its edge at the widest placement.
    const auto f = canvas->geometry().faderLaneBounds();
    // The hint's edge sits at 0.2 of the lane width, the same as maxPlacementWidth, and 20 px
    // further right there is no accent.
    const auto hintEdge = juce::Point<float> (m.getX() + 0.2f * m.getWidth(), f.getCentreY());
    EXPECT_GT (countIn (image, juce::Rectangle<float> (5.0f, 5.0f).withCentre (hintEdge), isBluish), 0);
    EXPECT_EQ (countIn (image, juce::Rectangle<float> (5.0f, 5.0f).withCentre (hintEdge.translated (20.0f, 0.0f)), isBluish), 0);
}
