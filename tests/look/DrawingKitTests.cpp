/*
 * Tests for the look's drawing helpers: squircle, circle and arc paths, the seeded grain texture,
 * the brand gradient fill with its grain layer, button icons, panels, the dot-grid background with
 * its hash noise, the wordmark and the disc artwork. Most tests draw into a blank image with
 * juce::Graphics and then inspect pixels through the shared image helpers: alpha at chosen points,
 * the bounds of covered pixels, or the mean difference between two renders. Shape tests also check
 * path geometry directly. The grain-texture cache test requires that no look-and-feel is alive
 * when it starts.
 */
#include "LookTestSupport.h"

#include "BinaryData.h"
#include "look/DrawingKit.h"
#include "look/Palette.h"

#include <set>

//==============================================================================
namespace
{
    // A rectangle, the requested corner radius, and the horizontal and vertical corner sizes
    // expected once the radius is capped at half of each side. For example, a 20 by 10 rectangle
    // with radius 8 keeps 8 across but is capped to 5 down, and 12 by 50 with radius 30 caps both
    // sides, to 6 and 25.
    struct SquircleCase { juce::Rectangle<float> rect; float radius; float cornerX; float cornerY; };

    const SquircleCase squircleCases[] =
    {
        { { 10.0f, 20.0f, 20.0f, 10.0f },  8.0f, 8.0f,  5.0f },   // radius above half the height
        { {  0.0f,  0.0f, 60.0f, 40.0f },  8.0f, 8.0f,  8.0f },
        { {  5.0f,  5.0f, 12.0f, 50.0f }, 30.0f, 6.0f, 25.0f },   // both capped
        { {  0.0f,  0.0f, 30.0f, 30.0f },  0.0f, 0.0f,  0.0f },   // plain rectangle
    };

    // Collects the end point of each start, line and cubic element in path order. A start or line
    // ends at x1/y1 and a cubic at x3/y3. Close-path and quadratic elements add nothing, so the
    // corner test compares exactly these points against its expected list.
    std::vector<juce::Point<float>> endPoints (const juce::Path& path)
    {
        std::vector<juce::Point<float>> points;

        for (juce::Path::Iterator it (path); it.next();)
        {
            if (it.elementType == juce::Path::Iterator::startNewSubPath || it.elementType == juce::Path::Iterator::lineTo)
                points.emplace_back (it.x1, it.y1);
            else if (it.elementType == juce::Path::Iterator::cubicTo)
                points.emplace_back (it.x3, it.y3);
        }

        return points;
    }
}

TEST (Squircle, cornerRadiiAreCappedAtHalfOfEachSide)
{
    for (const auto& c : squircleCases)
    {
        const auto path = makeSquirclePath (c.rect, c.radius);
        const auto r = c.rect;
        const float a = c.cornerX, b = c.cornerY;
        // Eight points, going clockwise from the left edge just below the top-left corner: each
        // corner gives the start and end of its curve. With a radius of 0 the pairs coincide, yet
        // eight points are still expected.
        const std::vector<juce::Point<float>> expected
        {
            { r.getX(), r.getY() + b },             { r.getX() + a, r.getY() },
            { r.getRight() - a, r.getY() },         { r.getRight(), r.getY() + b },
            { r.getRight(), r.getBottom() - b },    { r.getRight() - a, r.getBottom() },
            { r.getX() + a, r.getBottom() },        { r.getX(), r.getBottom() - b },
        };

        const auto actual = endPoints (path);
        // Checked first so that the indexing below cannot run past either vector.
        ASSERT_EQ (actual.size(), expected.size()) << r.toString() << " r " << c.radius;

        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_LT (actual[i].getDistanceFrom (expected[i]), 1.0e-4f)
                << r.toString() << " r " << c.radius << " point " << i << ": " << actual[i].toString()
                << " want " << expected[i].toString();
    }
}

// Checks containment and a point at 45 degrees into each corner. The quarter-ellipse depth of
// 0.293 r lies between the two probes.
TEST (Squircle, staysInsideItsRectangleAndFollowsAQuarterEllipseAtTheCorners)
{
    const juce::Rectangle<float> rect (10.0f, 10.0f, 80.0f, 50.0f);
    const float radius = 16.0f;
    const auto path = makeSquirclePath (rect, radius);

    EXPECT_TRUE (rect.contains (path.getBounds())) << path.getBounds().toString();
    EXPECT_TRUE (path.contains (rect.getCentre()));

    // Corner curve at 45 degrees: a quarter ellipse passes 0.293 r in from the corner; the cubic
    // with handles at 0.45 passes at 0.294 r.
    const juce::Point<float> corners[] = { rect.getTopLeft(), rect.getTopRight(), rect.getBottomRight(), rect.getBottomLeft() };
    const juce::Point<float> inwards[] = { { 1, 1 }, { -1, 1 }, { -1, -1 }, { 1, -1 } };

    for (int i = 0; i < 4; ++i)
    {
        // With r = 16, the probe 0.31 r = 4.96 px in along each axis lies inside the curve. The
        // probe at 0.27 r = 4.32 px falls in the cut-away corner.
        EXPECT_TRUE (path.contains (corners[i] + inwards[i] * (0.31f * radius))) << "corner " << i;
        EXPECT_FALSE (path.contains (corners[i] + inwards[i] * (0.27f * radius))) << "corner " << i;
    }

    // Painted: nothing outside the rectangle, the middle of each edge fully covered.
    auto image = blankImage (100, 70);
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.fillPath (path);
    }
    // Painting must cover exactly the rounded rectangle. (50, 10) and (10, 35) are the middles of
    // the top and left edges. (10, 10) is the sharp corner, which the squircle leaves out.
    EXPECT_EQ (opaqueBounds (image, 0), rect.toNearestInt());
    EXPECT_EQ (image.getPixelAt (50, 10).getAlpha(), 255);
    EXPECT_EQ (image.getPixelAt (10, 35).getAlpha(), 255);
    EXPECT_EQ (image.getPixelAt (10, 10).getAlpha(), 0);
}

// A radius of zero or less gives an empty path. A radius of 4 about (10, 20) gives an 8 by 8 box
// from (6, 16).
TEST (PathMakers, circleWithNoRadiusIsEmptyAndArcOutlineCoversItsStroke)
{
    EXPECT_TRUE (makeCirclePath ({ 5.0f, 5.0f }, 0.0f).isEmpty());
    EXPECT_TRUE (makeCirclePath ({ 5.0f, 5.0f }, -1.0f).isEmpty());
    EXPECT_EQ (makeCirclePath ({ 10.0f, 20.0f }, 4.0f).getBounds(), juce::Rectangle<float> (6.0f, 16.0f, 8.0f, 8.0f));

    // A quarter arc from twelve to three o'clock, 4 px thick.
    const auto arc = makeArcStrokePath ({ 50.0f, 50.0f }, 30.0f, 0.0f, juce::MathConstants<float>::halfPi, 4.0f);
    // Angles run clockwise from twelve o'clock, so a point sits at (cx + r sin a, cy - r cos a).
    // The 0.7 rad probe lies on the arc between its two ends.
    EXPECT_TRUE (arc.contains (50.0f, 20.0f)) << "twelve o'clock";
    EXPECT_TRUE (arc.contains (80.0f, 50.0f)) << "three o'clock";
    EXPECT_TRUE (arc.contains (50.0f + 30.0f * std::sin (0.7f), 50.0f - 30.0f * std::cos (0.7f)));
    EXPECT_FALSE (arc.contains (50.0f, 80.0f)) << "six o'clock is not on the arc";
    EXPECT_FALSE (arc.contains (50.0f, 50.0f));
    // 1.5 px before the start still counts because the rounded end cap reaches half the 4 px
    // stroke, 2 px, past the start.
    EXPECT_TRUE (arc.contains (50.0f - 1.5f, 20.0f)) << "rounded end reaches past the start";
}

//==============================================================================
TEST (GrainTexture, sameSeedGivesTheSamePixelsEveryTime)
{
    // Two separate builds must match pixel for pixel, so the texture depends only on its fixed
    // seed.
    const auto a = createGrainTexture(), b = createGrainTexture();
    EXPECT_EQ (a.getWidth(), 128);
    EXPECT_EQ (a.getHeight(), 128);
    EXPECT_TRUE (a.hasAlphaChannel());
    EXPECT_TRUE (sameImages (a, b));
}

TEST (GrainTexture, randomSourceIsTheFortyEightBitGenerator)
{
    // The texture is defined by this generator; juce::Random must be it.
    juce::uint64 state = 99289617;
    juce::Random random (99289617);

    for (int i = 0; i < 1000; ++i)
    {
        // One step of the 48-bit linear congruential generator, with the state masked to 48 bits.
        state = (state * 0x5DEECE66DULL + 11) & 0xFFFFFFFFFFFFULL;
        // The top 32 of the 48 state bits are scaled into [0, 1). The result is clamped just below
        // 1, so a draw never returns exactly 1.
        const auto expected = juce::jmin ((float) (juce::uint32) (state >> 16) / 4294967296.0f, 0.99999988f);
        ASSERT_EQ (random.nextFloat(), expected) << "draw " << i;
    }
}

// Every pixel must be near-white or near-black, and each kind must stay inside its alpha range.
TEST (GrainTexture, pixelsAreWhiteBandsBlackDotsOrSparklesWithinTheirAlphaRanges)
{
    const auto texture = createGrainTexture();
    int white = 0, black = 0, other = 0;
    int blackBelowRange = 0, blackAboveRange = 0, whiteAboveRange = 0;

    for (int y = 0; y < 128; ++y)
    {
        for (int x = 0; x < 128; ++x)
        {
            const auto c = texture.getPixelAt (x, y);
            const int alpha = c.getAlpha();

            if (c.getRed() > 240 && c.getGreen() > 240 && c.getBlue() > 240)
            {
                ++white;
                // 92 is 0.36 of 255 (91.8) rounded up, so white bands and the lower sparkles both
                // pass.
                whiteAboveRange += alpha > 92 ? 1 : 0;            // band at most 0.36, sparkle 0.26
            }
            else if (c.getRed() < 10 && c.getGreen() < 10 && c.getBlue() < 10)
            {
                ++black;
                // The black range is 0.10 to 0.34 of 255, that is 25.5 to 86.7. Any alpha below 26
                // or above 87 is counted as out of range.
                blackBelowRange += alpha < 26 ? 1 : 0;            // 0.10 ...
                blackAboveRange += alpha > 87 ? 1 : 0;            // ... to 0.34
            }
            else
            {
                ++other;
            }
        }
    }

    EXPECT_EQ (other, 0) << "every pixel is white or black";
    EXPECT_EQ (blackBelowRange + blackAboveRange, 0) << blackBelowRange << " below, " << blackAboveRange << " above";
    EXPECT_EQ (whiteAboveRange, 0);
    // Sparkles alone are about 7 % of the pixels; bands add more white. Black dominates.
    EXPECT_GT (white, 128 * 128 * 5 / 100) << white;
    // Of 16384 pixels, white must exceed 819 (5 %) and black must exceed 8192 (half).
    EXPECT_GT (black, 128 * 128 / 2) << black;
}

TEST (GrainTexture, keptWhileALookAndFeelLivesAndBuiltButNotKeptOtherwise)
{
    // With no look-and-feel alive there is no shared cache. The texture is still built and
    // returned, but it is not kept.
    ASSERT_EQ (sharedUiResources, nullptr);
    EXPECT_TRUE (getGrainTexture().isValid());
    EXPECT_EQ (sharedUiResources, nullptr);

    KorvaneLookAndFeel lookAndFeel;
    // Creating the look-and-feel makes the cache but leaves the texture unbuilt until the first
    // getGrainTexture call. Later calls must hand back the same pixel data, not a rebuild.
    EXPECT_TRUE (sharedUiResources->grainTexture.isNull()) << "built on first use only";
    const auto first = getGrainTexture();
    EXPECT_FALSE (sharedUiResources->grainTexture.isNull());
    EXPECT_EQ (getGrainTexture().getPixelData(), first.getPixelData()) << "the same image is handed out again";
}

//==============================================================================
namespace
{
    // Renders a fill of the 100 by 60 squircle at (10, 10), radius 12, into a 120 by 80 image. The
    // lambda picks the fill.
    juce::Image renderBrandFill (std::function<void (juce::Graphics&, const juce::Path&)> fill)
    {
        auto image = blankImage (120, 80);
        juce::Graphics g (image);
        fill (g, makeSquirclePath ({ 10.0f, 10.0f, 100.0f, 60.0f }, 12.0f));
        return image;
    }

    // The same rectangle as the rendered squircle, so the gradient spans the shape exactly.
    const juce::Rectangle<float> gradientArea (10.0f, 10.0f, 100.0f, 60.0f);
}

// Stops at 0, 0.5 and 1, laid from the bottom-left corner to the top-right one.
TEST (BrandFill, gradientRunsFromAccentBottomLeftThroughMagentaToOrangeTopRight)
{
    const auto gradient = makeBrandGradient (gradientArea);
    EXPECT_EQ (gradient.getColourAtPosition (0.0), Palette::accent);
    EXPECT_EQ (gradient.getColourAtPosition (0.5), Palette::accentMagenta);
    EXPECT_EQ (gradient.getColourAtPosition (1.0), Palette::accentOrange);
    EXPECT_EQ (gradient.point1, gradientArea.getBottomLeft());
    EXPECT_EQ (gradient.point2, gradientArea.getTopRight());
}

TEST (BrandFill, grainOpacityCasesChangeOnlyTheGrain)
{
    // The reference: the gradient alone, with no grain.
    const auto plain = renderBrandFill ([] (auto& g, auto& p) { g.setGradientFill (makeBrandGradient (gradientArea)); g.fillPath (p); });

    struct Case { const char* what; float layer, tile; };
    // Each case pairs a grain layer opacity with a tile opacity. The names state the rules being
    // checked: a tile opacity of 0 is raised to 0.1, and values above 1 act as 1.
    const Case cases[] = { { "no grain layer", 0.0f, 0.0f }, { "tile raised to 0.1", 1.0f, 0.0f },
                           { "half layer", 0.5f, 1.0f }, { "full grain", 1.0f, 1.0f }, { "above one acts as one", 3.0f, 7.0f } };

    std::map<std::string, double> difference;

    for (const auto& c : cases)
    {
        const auto image = renderBrandFill ([&] (auto& g, auto& p) { fillBrandPath (g, p, gradientArea, c.layer, c.tile, 0.0f, 0.0f); });
        difference[c.what] = meanDifference (image, plain);
        // Grain may change colours but never coverage, so it stays clipped to the path.
        EXPECT_EQ (opaqueBounds (image, 0), opaqueBounds (plain, 0)) << c.what << ": grain leaked outside the path";
    }

    // The differences from the plain fill must be zero at layer 0 and rise strictly from the
    // raised tile, through the half layer, to full grain. Clamping makes 3 and 7 render like 1 and
    // 1.
    EXPECT_EQ (difference["no grain layer"], 0.0) << "grain at layer opacity 0 is invisible";
    EXPECT_GT (difference["tile raised to 0.1"], 0.0) << "the grain never disappears at tile opacity 0";
    EXPECT_GT (difference["half layer"], difference["tile raised to 0.1"]);
    EXPECT_GT (difference["full grain"], difference["half layer"]);
    EXPECT_NEAR (difference["above one acts as one"], difference["full grain"], 1.0e-9);
}

// Offsets of (7, 3) must change pixels while leaving the same set of pixels with any alpha.
TEST (BrandFill, grainOffsetsMoveTheGrainButNotTheCoverage)
{
    const auto still = renderBrandFill ([] (auto& g, auto& p) { fillBrandPath (g, p, gradientArea, 1.0f, 1.0f, 0.0f, 0.0f); });
    const auto moved = renderBrandFill ([] (auto& g, auto& p) { fillBrandPath (g, p, gradientArea, 1.0f, 1.0f, 7.0f, 3.0f); });

    EXPECT_GT (meanDifference (still, moved), 0.0);

    for (int y = 0; y < still.getHeight(); ++y)
        for (int x = 0; x < still.getWidth(); ++x)
            ASSERT_EQ (still.getPixelAt (x, y).getAlpha() > 0, moved.getPixelAt (x, y).getAlpha() > 0) << x << "," << y;
}

// The third argument scales the whole fill. 0.5 gives about 0.5 × 255 = 127.5 at the centre, hence
// 128 give or take 2. 2 clamps to a full fill and -1 clamps to nothing.
TEST (BrandFill, layerOpacityScalesTheWholeFillAndIsClamped)
{
    const auto full = renderBrandFill ([] (auto& g, auto& p) { fillBrandPathLayer (g, p, gradientArea, 1.0f, 1.0f, 1.0f); });
    const auto half = renderBrandFill ([] (auto& g, auto& p) { fillBrandPathLayer (g, p, gradientArea, 0.5f, 1.0f, 1.0f); });
    const auto over = renderBrandFill ([] (auto& g, auto& p) { fillBrandPathLayer (g, p, gradientArea, 2.0f, 1.0f, 1.0f); });
    const auto none = renderBrandFill ([] (auto& g, auto& p) { fillBrandPathLayer (g, p, gradientArea, -1.0f, 1.0f, 1.0f); });

    EXPECT_EQ (full.getPixelAt (60, 40).getAlpha(), 255);
    EXPECT_NEAR (half.getPixelAt (60, 40).getAlpha(), 128, 2);
    EXPECT_TRUE (sameImages (full, over));
    EXPECT_TRUE (opaqueBounds (none, 0).isEmpty());
}

TEST (BrandFill, squircleLayerUsesItsRectangleAsGradientArea)
{
    const juce::Rectangle<float> rect (10.0f, 10.0f, 100.0f, 60.0f);
    // The squircle layer must equal a direct fill of the same 12 px squircle, with its own
    // rectangle as the gradient area and no grain offset.
    const auto viaLayer = renderBrandFill ([&] (auto& g, auto&) { fillBrandSquircleLayer (g, rect, 12.0f, 1.0f, 1.0f, 1.0f); });
    const auto direct = renderBrandFill ([&] (auto& g, auto& p) { fillBrandPath (g, p, rect, 1.0f, 1.0f, 0.0f, 0.0f); });
    EXPECT_TRUE (sameImages (viaLayer, direct));

    // Bottom-left is blue, top-right orange.
    const auto bottomLeft = direct.getPixelAt (16, 64), topRight = direct.getPixelAt (104, 16);
    // (16, 64) sits near the bottom-left corner and (104, 16) near the top-right, inside the
    // rounded corners.
    EXPECT_GT (bottomLeft.getBlue(), bottomLeft.getRed()) << hex (bottomLeft);
    EXPECT_GT (topRight.getRed(), topRight.getBlue()) << hex (topRight);
}

TEST (ButtonIcon, alphaFollowsTheEnabledState)
{
    juce::TextButton button;
    juce::Path square;
    square.addRectangle (0.0f, 0.0f, 10.0f, 10.0f);

    for (bool enabled : { true, false })
    {
        button.setEnabled (enabled);
        auto image = blankImage (10, 10);
        juce::Graphics g (image);
        fillButtonIcon (g, button, square, Palette::record);
        // The expected alpha is the one the colour itself gets at 0.9 or 0.35, so rounding matches
        // exactly.
        const auto expected = Palette::record.withAlpha (enabled ? 0.9f : 0.35f).getAlpha();
        EXPECT_EQ (image.getPixelAt (5, 5).getAlpha(), expected) << (enabled ? "enabled" : "disabled");
    }
}

TEST (Panel, fillsWithPanelColourAndKeepsTheBorderInside)
{
    auto image = blankImage (60, 40);
    {
        juce::Graphics g (image);
        // The panel fills the whole 60 by 40 image. The centre is exactly the panel colour, the
        // border stays within the bounds, and the top edge comes out lighter.
        drawPanel (g, { 0.0f, 0.0f, 60.0f, 40.0f }, 6.0f);
    }
    EXPECT_EQ (image.getPixelAt (30, 20), Palette::panel);
    EXPECT_EQ (opaqueBounds (image, 0), juce::Rectangle<int> (0, 0, 60, 40));
    const auto edge = image.getPixelAt (30, 0);
    EXPECT_GT (edge.getBrightness(), Palette::panel.getBrightness()) << "border lightens the edge: " << hex (edge);
}

//==============================================================================
TEST (DotGrid, pitchIsAFractionOfTheWidthButNeverBelowFourPixels)
{
    struct Case { float width; float pitch; };
    // The cases match a pitch of 0.0135 of the width, floored at 4: 200 gives 2.7 and 100 gives
    // 1.35, both raised to 4, while 1000 gives 13.5 and 1040 gives 14.04.
    for (auto c : { Case { 200.0f, 4.0f }, Case { 100.0f, 4.0f }, Case { 1000.0f, 13.5f }, Case { 1040.0f, 14.04f } })
        EXPECT_FLOAT_EQ (dotGridPitch (c.width), c.pitch) << "width " << c.width;
}

TEST (DotGrid, dotCentresSitOnTheGridPitchAtHalfPixels)
{
    const juce::Rectangle<int> area (10, 20, 1000, 600);
    const float p = dotGridPitch (1000.0f);
    // No hole: the centre (-1, -1) with a radius of 0.
    const auto dots = layoutDotGrid (area, { -1.0f, -1.0f }, 0.0f);
    ASSERT_FALSE (dots.empty());

    std::set<float> columns, rows;

    for (const auto& d : dots)
    {
        columns.insert (d.centre.x);
        rows.insert (d.centre.y);
        // Only x is checked to sit at a half pixel. The next check lets a centre fall up to one
        // pitch outside the area on each side.
        EXPECT_EQ (d.centre.x - std::floor (d.centre.x), 0.5f);
        // The last column and row may hang past the area by less than one pitch.
        EXPECT_TRUE (area.toFloat().withSizeKeepingCentre (1000.0f + 2.0f * p, 600.0f + 2.0f * p).contains (d.centre))
            << d.centre.toString();
    }

    // Neighbouring columns are 13 or 14 px apart; over the whole width they average the pitch.
    const std::vector<float> xs (columns.begin(), columns.end());
    // Neighbouring columns must lie within 1 px of a whole number of pitches, so a gap of skipped
    // columns still passes.
    for (size_t i = 1; i < xs.size(); ++i)
    {
        const float step = xs[i] - xs[i - 1];
        const float cells = std::round (step / p);
        EXPECT_LE (std::abs (step - cells * p), 1.0f) << "columns at " << xs[i - 1] << " and " << xs[i];
    }

    // With the pitch at 13.5, the first column is floor(6.75 + 10) + 0.5 = 16.5 and the first row
    // is floor(6.75 + 20) + 0.5 = 26.5.
    EXPECT_EQ (*columns.begin(), std::floor (0.5f * p + 10.0f) + 0.5f);
    EXPECT_EQ (*rows.begin(), std::floor (0.5f * p + 20.0f) + 0.5f);
    // There are at most ceil(1000 / 13.5) = 75 columns and ceil(600 / 13.5) = 45 rows, and more
    // than 75 × 9 / 10 = 67 columns.
    EXPECT_LE ((int) columns.size(), (int) std::ceil (1000.0f / p));
    EXPECT_LE ((int) rows.size(), (int) std::ceil (600.0f / p));
    EXPECT_GT ((int) columns.size(), (int) std::ceil (1000.0f / p) * 9 / 10);
}

TEST (DotGrid, sameAreaGivesTheSameDotsAndAShiftedAreaShiftsThem)
{
    const juce::Rectangle<int> area (0, 0, 640, 400);
    const auto a = layoutDotGrid (area, { -1.0f, -1.0f }, 0.0f);
    const auto b = layoutDotGrid (area, { -1.0f, -1.0f }, 0.0f);
    const auto shifted = layoutDotGrid (area.translated (30, 40), { -1.0f, -1.0f }, 0.0f);

    // The layout must be deterministic and keep the same order, so dots can be compared index by
    // index.
    ASSERT_EQ (a.size(), b.size());
    ASSERT_EQ (a.size(), shifted.size());

    for (size_t i = 0; i < a.size(); ++i)
    {
        EXPECT_EQ (a[i].centre, b[i].centre);
        EXPECT_EQ (a[i].alpha, b[i].alpha);
        EXPECT_EQ (a[i].size, b[i].size);
        // Shifting the area by (30, 40) moves every centre by exactly that and leaves every alpha
        // unchanged, so the layout depends only on positions relative to the area.
        EXPECT_EQ (shifted[i].centre, a[i].centre + juce::Point<float> (30.0f, 40.0f)) << i;
        EXPECT_EQ (shifted[i].alpha, a[i].alpha) << i;
    }

    // Two paints of the same area must also match pixel for pixel.
    auto first = blankImage (640, 400), second = blankImage (640, 400);
    { juce::Graphics g (first);  drawDotGrid (g, area); }
    { juce::Graphics g (second); drawDotGrid (g, area); }
    EXPECT_TRUE (sameImages (first, second));
}

TEST (DotGrid, densestNearTheWideMaskAndSparseInTheFarCorner)
{
    const juce::Rectangle<int> area (0, 0, 1000, 700);
    const auto dots = layoutDotGrid (area, { -1.0f, -1.0f }, 0.0f);

    auto countIn = [&] (juce::Rectangle<float> r)
    {
        int n = 0;
        float alphaSum = 0.0f;
        for (const auto& d : dots)
            if (r.contains (d.centre)) { ++n; alphaSum += d.alpha; }
        return std::make_pair (n, n > 0 ? alphaSum / (float) n : 0.0f);
    };

    // The box is centred on (680, 434), which is 0.68 of 1000 by 0.62 of 700. It must hold more
    // dots, with a higher mean alpha, than the bottom-left box.
    const auto nearA = countIn ({ 580.0f, 334.0f, 200.0f, 200.0f });  // around (0.68 W, 0.62 H)
    const auto corner = countIn ({ 0.0f, 500.0f, 200.0f, 200.0f });   // bottom left
    EXPECT_GT (nearA.first, corner.first) << nearA.first << " dots near the mask centre, " << corner.first << " in the corner";
    EXPECT_GT (nearA.second, corner.second) << "mean alpha " << nearA.second << " vs " << corner.second;
}

TEST (DotGrid, holeLeavesOutDotsAndEmptyAreaDrawsNoDots)
{
    const juce::Rectangle<int> area (0, 0, 800, 500);
    const juce::Point<float> centre (544.0f, 310.0f);
    const auto withHole = layoutDotGrid (area, centre, 60.0f);
    const auto without = layoutDotGrid (area, centre, 0.0f);

    int inside = 0;
    for (const auto& d : without)
        inside += d.centre.getDistanceFrom (centre) < 60.0f ? 1 : 0;

    ASSERT_GT (inside, 0);
    // The hole of radius 60 must remove exactly the dots closer than 60 to its centre, and no
    // others.
    EXPECT_EQ (withHole.size() + (size_t) inside, without.size());
    for (const auto& d : withHole)
        EXPECT_GE (d.centre.getDistanceFrom (centre), 60.0f);

    // An area of zero width or height lays out no dots, and painting one leaves the image
    // untouched.
    EXPECT_TRUE (layoutDotGrid ({ 0, 0, 100, 0 }, { -1.0f, -1.0f }, 0.0f).empty());
    EXPECT_TRUE (layoutDotGrid ({ 0, 0, 0, 100 }, { -1.0f, -1.0f }, 0.0f).empty());

    auto image = blankImage (100, 10);
    { juce::Graphics g (image); drawDotGrid (g, { 0, 0, 100, 0 }); }
    EXPECT_TRUE (opaqueBounds (image, 0).isEmpty());
}

TEST (DotGrid, paintsTheBackgroundAndLighterDots)
{
    const juce::Rectangle<int> area (0, 0, 400, 300);
    auto image = blankImage (400, 300);
    { juce::Graphics g (image); drawDotGrid (g, area); }

    const auto dots = layoutDotGrid (area, { -1.0f, -1.0f }, 0.0f);
    // The dot with the largest size times alpha is the one most surely visible at its centre
    // pixel.
    const auto biggest = *std::max_element (dots.begin(), dots.end(),
                                            [] (auto& l, auto& r) { return l.size * l.alpha < r.size * r.alpha; });
    const auto dotPixel = image.getPixelAt ((int) biggest.centre.x, (int) biggest.centre.y);
    EXPECT_GT (dotPixel.getBrightness(), juce::Colour (0xFF0B0C0E).getBrightness()) << hex (dotPixel);

    // Half way between two grid points there is only background.
    const float p = dotGridPitch (400.0f);
    // The first grid point sits at floor(0.5 p) + 0.5 and the next one pitch further on, so (floor
    // p, floor p) lies between dots and must be the exact background colour.
    EXPECT_EQ (image.getPixelAt ((int) std::floor (p), (int) std::floor (p)), juce::Colour (0xFF0B0C0E));
}

TEST (DotGridNoise, hashIsUnsignedWrapAroundAndNoiseMeetsTheLattice)
{
    // Values from the integer recipe, worked by hand in 32-bit unsigned arithmetic.
    auto reference = [] (juce::uint32 a, juce::uint32 b, juce::uint32 c)
    {
        // 32-bit unsigned arithmetic, so products and the subtraction wrap. Negative inputs enter
        // as their wrapped unsigned values.
        juce::uint32 h = a * 374761393u + b * 668265263u - c * 2048144777u;
        h = (h ^ (h >> 13)) * 1274126177u;
        // The low 24 bits divided by 2^24 give a value in [0, 1).
        return (double) ((h ^ (h >> 16)) & 0xFFFFFFu) / 16777216.0;
    };

    for (auto [a, b, c] : { std::tuple { 0, 0, 0 }, { 1, 2, 3 }, { 74, 51, 7 }, { -5, 9, 1 }, { 100000, -3, 2 } })
    {
        const float h = hashToUnit (a, b, c);
        EXPECT_FLOAT_EQ (h, (float) reference ((juce::uint32) a, (juce::uint32) b, (juce::uint32) c)) << a << "," << b << "," << c;
        EXPECT_GE (h, 0.0f);
        EXPECT_LT (h, 1.0f);
    }

    // At integer coordinates the noise equals the corner hash with a third argument of 7. Halfway
    // between two corners along x it must be exactly their mean.
    EXPECT_FLOAT_EQ (latticeNoise (3.0f, 5.0f), hashToUnit (3, 5, 7)) << "at a lattice point the noise is the corner value";
    EXPECT_FLOAT_EQ (latticeNoise (-2.0f, 4.0f), hashToUnit (-2, 4, 7));
    const float between = latticeNoise (3.5f, 5.0f);
    EXPECT_FLOAT_EQ (between, 0.5f * (hashToUnit (3, 5, 7) + hashToUnit (4, 5, 7)));
}

//==============================================================================
TEST (Wordmark, documentIsAWhiteFilledDrawingOf208By13Units)
{
    const auto xml = juce::parseXML (juce::String::createStringFromData (BinaryData::wordmark_svg, BinaryData::wordmark_svgSize));
    ASSERT_NE (xml, nullptr);
    // The drawing is 208 by 13 units and every path in it is filled white.
    EXPECT_EQ (xml->getStringAttribute ("viewBox"), "0 0 208 13");

    int paths = 0;
    for (auto* path : xml->getChildWithTagNameIterator ("path"))
    {
        ++paths;
        EXPECT_EQ (path->getStringAttribute ("fill").toUpperCase(), "#FFFFFF");
    }
    EXPECT_GT (paths, 0);

    auto drawable = parseWordmark();
    ASSERT_NE (drawable, nullptr);
    auto* composite = dynamic_cast<juce::DrawableComposite*> (drawable.get());
    ASSERT_NE (composite, nullptr);
    // The parsed drawable must be a composite whose content area is that same view box.
    EXPECT_EQ (composite->getContentArea(), juce::Rectangle<float> (0.0f, 0.0f, 208.0f, 13.0f));
}

TEST (Wordmark, fillsTheFittedViewBoxLeftAlignedAndVerticallyCentredInWhite)
{
    struct Case { juce::Rectangle<int> area; };
    // Case 1: the 400 px width gives a 320 px target, scale 320 / 208 ≈ 1.54, so 320 by 20. Case
    // 2: the 10 px height limits the scale to 10 / 13 ≈ 0.77, so 160 by 10.
    const Case cases[] = { { { 10, 5, 400, 60 } },    // width limits: 320 x 20, centred vertically
                           { { 0, 0, 400, 10 } },     // height limits: 160 x 10
                           { { 32, 20, 250, 24 } },   // the editor's logo box at its default size
                           { { 0, 0, 2600, 200 } } }; // large, to see the edges closely

    for (const auto& c : cases)
    {
        const auto target = wordmarkPlacement (c.area);
        // The target is 0.8 of the area's width, rounded.
        ASSERT_EQ (target.getWidth(), (float) juce::roundToInt (0.8f * (float) c.area.getWidth()));
        const float scale = juce::jmin (target.getWidth() / 208.0f, target.getHeight() / 13.0f);
        // The expected ink box is left-aligned at the target and centred on its middle: half of 13
        // units is 6.5 × scale above the centre line.
        const juce::Rectangle<float> expected (target.getX(), target.getCentreY() - 6.5f * scale, 208.0f * scale, 13.0f * scale);

        auto image = blankImage (c.area.getRight() + 4, c.area.getBottom() + 4);
        {
            juce::Graphics g (image);
            drawWordmark (g, c.area);
        }

        // The ink touches all four sides of the view box, so it fills the fitted box.
        const auto ink = opaqueBounds (image, 100).toFloat();
        const auto where = c.area.toString() + ": ink " + ink.toString() + ", want " + expected.toString();
        EXPECT_NEAR (ink.getX(), expected.getX(), 1.0f) << where;
        EXPECT_NEAR (ink.getY(), expected.getY(), 1.0f) << where;
        EXPECT_NEAR (ink.getRight(), expected.getRight(), 1.0f) << where;
        EXPECT_NEAR (ink.getBottom(), expected.getBottom(), 1.0f) << where;

        int solid = 0, notWhite = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (auto px = image.getPixelAt (x, y); px.getAlpha() == 255)
                {
                    ++solid;
                    // Every fully opaque pixel must be pure white.
                    notWhite += (px.getRed() != 255 || px.getGreen() != 255 || px.getBlue() != 255) ? 1 : 0;
                }

        EXPECT_GT (solid, 0) << where;
        EXPECT_EQ (notWhite, 0) << where;
    }
}

TEST (Wordmark, emptyAreaDrawsNothing)
{
    auto image = blankImage (50, 50);
    {
        juce::Graphics g (image);
        // A zero width or a zero height must draw nothing.
        drawWordmark (g, { 5, 5, 0, 30 });
        drawWordmark (g, { 5, 5, 40, 0 });
    }
    EXPECT_TRUE (opaqueBounds (image, 0).isEmpty());
}

//==============================================================================
TEST (DiscArtwork, isA1220SquareWithTransparentCornersAndAnOpaqueRing)
{
    const auto disc = juce::ImageCache::getFromMemory (BinaryData::Disk_png, BinaryData::Disk_pngSize);
    ASSERT_TRUE (disc.isValid());
    EXPECT_EQ (disc.getWidth(), 1220);
    EXPECT_EQ (disc.getHeight(), 1220);
    EXPECT_TRUE (disc.hasAlphaChannel());

    // (100, 100) lies about 721 px from the centre (610, 610), outside the 610 px radius, so it
    // must be transparent like the corners.
    for (auto corner : { juce::Point<int> (0, 0), { 1219, 0 }, { 0, 1219 }, { 1219, 1219 }, { 100, 100 } })
        EXPECT_EQ (disc.getPixelAt (corner.x, corner.y).getAlpha(), 0) << corner.toString();

    // The ring the platter shows (0.19 to 1 of the radius) is opaque.
    for (float rho : { 0.2f, 0.3f, 0.5f, 0.8f, 0.98f })
        for (float angle : { 0.0f, 1.0f, 2.5f, 4.0f })
        {
            // Samples run clockwise from the top at fractions of the 610 px radius, from 0.2 to
            // 0.98, covering the ring the platter shows.
            const int x = juce::roundToInt (610.0f + rho * 610.0f * std::sin (angle));
            const int y = juce::roundToInt (610.0f - rho * 610.0f * std::cos (angle));
            EXPECT_EQ (disc.getPixelAt (x, y).getAlpha(), 255) << "radius " << rho << " angle " << angle;
        }
}
