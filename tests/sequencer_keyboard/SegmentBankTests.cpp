/*
 * Tests a horizontal strip of segment tiles: how tile width and pitch follow the strip's width,
 * hit testing under scroll, the mouse gestures (click, drag, right-press menu, hover, wheel) and
 * the pixels it paints. The fixture fills a 20-segment library, points the strip at it without
 * ownership, and records the strip's onUse and onMenu callbacks into vectors so gestures can be
 * checked by their outcome. WatchedBank intercepts drag starts, so no real drag-and-drop runs.
 * Paint tests compare chosen pixels against the tile body rather than exact colours, and the last
 * test writes a PNG only for people to look at.
 */
#include "common/ImageProbes.h"
#include "common/PluginHost.h"
#include "look/Palette.h"
#include "sequencer/SegmentBank.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
    // Records the drags the strip hands to its container (a real drag needs a real mouse).
    struct WatchedBank : SegmentBank
    {
        // One entry per drag started, in order; comparing the whole vector shows whether a gesture
        // started more than one drag.
        std::vector<juce::String> descriptions;
        juce::ScaledImage lastImage;

        // Replaces the real drag start with a recording, keeping the description as text and the
        // scaled image it would have shown.
        void startTileDrag (juce::DragAndDropContainer&, const juce::var& description, const juce::ScaledImage& image) override
        {
            descriptions.push_back (description.toString());
            lastImage = image;
        }
    };

    // Gives the strip a DragAndDropContainer ancestor; the drag test shows that no drag starts
    // until the strip sits inside one.
    struct Holder : juce::Component, juce::DragAndDropContainer {};

    // position says whether the record lane holds a needle position (true) or a speed; user sets
    // the flag that earns the accent dot.
    Segment segmentOf (std::vector<CurvePoint> record, bool position, std::vector<CurvePoint> fader = {},
                       bool stepped = false, bool user = false)
    {
        Segment s;
        s.preset.name = "Seg";
        s.preset.recordPosition = position;
        s.preset.record = std::move (record);
        s.preset.fader = std::move (fader);
        s.preset.faderStepped = stepped;
        s.isUser = user;
        return s;
    }

    struct BankFixture : ::testing::Test
    {
        // Declared first so the comma expression runs initialiseJuce before the WatchedBank below
        // is constructed; members initialise in declaration order.
        bool juceReady = (host::initialiseJuce(), true);
        std::vector<Segment> library;
        // Declared after library, so it is destroyed first and its pointer into library never
        // outlives the vector.
        std::unique_ptr<WatchedBank> strip = std::make_unique<WatchedBank>();
        std::vector<int> used, menus;

        // 800 px: tiles of 94 px at a pitch of 100.
        void SetUp() override
        {
            // Twenty flat speed segments: at a pitch of 100 the content is 2000 px, so an 800 px
            // strip can scroll at most 1200.
            for (int i = 0; i < 20; ++i)
                library.push_back (segmentOf ({ { 0, 1 }, { 1, 1 } }, false));
            // A raw pointer the strip does not own; tests change the library in place or set this
            // to nullptr.
            strip->segments = &library;
            strip->setSize (800, 54);
            strip->onUse = [this] (int i) { used.push_back (i); };
            strip->onMenu = [this] (int i) { menus.push_back (i); };
        }

        // p is the current position and down the press position; the final argument marks the
        // event as dragged whenever the two differ.
        juce::MouseEvent mouse (juce::Point<float> p, juce::Point<float> down,
                                juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
        {
            const auto now = juce::Time::getCurrentTime();
            return { juce::Desktop::getInstance().getMainMouseSource(), p, mods,
                     juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                     juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                     juce::MouseInputSource::defaultTiltY, strip.get(), strip.get(), now, down, now, 1, p != down };
        }

        juce::MouseEvent at (juce::Point<float> p, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
        {
            return mouse (p, p, mods);
        }

        // Every wheel event lands at (10, 10); only the deltas vary.
        void wheel (float dx, float dy)
        {
            juce::MouseWheelDetails details {};
            details.deltaX = dx;
            details.deltaY = dy;
            strip->mouseWheelMove (at ({ 10, 10 }), details);
        }

        juce::Image render() { return renderComponent (*strip, 1.0f, false); }
    };
}

//==============================================================================
TEST_F (BankFixture, TilesFillEightToTheStripAndNeverGoBelow70)
{
    struct Case { int width, tile; };
    // Each case is width / 8 minus a 6 px gap, floored at 70: 800 gives 94, 1000 gives 119, 600
    // gives 69 and so 70, as do 42 and 0.
    for (const auto c : { Case { 600, 70 }, Case { 800, 94 }, Case { 42, 70 }, Case { 0, 70 }, Case { 1000, 119 } })
    {
        strip->setSize (c.width, 54);
        EXPECT_EQ (strip->tileWidth(), c.tile) << "strip " << c.width;
        EXPECT_EQ (strip->tilePitch(), c.tile + 6) << "strip " << c.width;
    }
}

TEST_F (BankFixture, TileAtSkipsGapsAndFollowsTheScroll)
{
    struct Case { int scroll, x, y, tile; };
    // With tiles 94 wide at pitch 100, content x 94..99 is a gap and y must lie in 0..53. Scroll
    // adds to x: 45 + 50 = 95 is a gap, 50 + 50 = 100 is tile 1, 793 + 1200 = 1993 is inside tile
    // 19 and 799 + 1200 = 1999 lies in the gap after it.
    const Case cases[] = {
        { 0, 0, 0, 0 },   { 0, 93, 10, 0 }, { 0, 94, 10, -1 }, { 0, 99, 10, -1 }, { 0, 100, 10, 1 },
        { 0, 50, -1, -1 }, { 0, 50, 54, -1 }, { 0, 50, 53, 0 }, { 0, -1, 10, -1 },
        { 50, 10, 10, 0 }, { 50, 45, 10, -1 }, { 50, 50, 10, 1 },
        { 1200, 799, 10, -1 }, // past the 20th tile
        { 1200, 793, 10, 19 },
    };

    for (const auto& c : cases)
    {
        strip->scrollOffset = c.scroll;
        EXPECT_EQ (strip->tileAt ({ c.x, c.y }), c.tile) << "scroll " << c.scroll << " at " << c.x << ", " << c.y;
    }

    // An empty library and a null library both hit nothing.
    library.clear();
    EXPECT_EQ (strip->tileAt ({ 10, 10 }), -1);
    strip->segments = nullptr;
    EXPECT_EQ (strip->tileAt ({ 10, 10 }), -1);
}

//==============================================================================
TEST_F (BankFixture, ClickUsesWobbleStillClicksDragNeverUses)
{
    // A press and release in place.
    strip->mouseDown (at ({ 310, 20 }));
    // x 310 is inside tile 3 (300..393), so this click uses 3; x 110 below is tile 1.
    strip->mouseUp (at ({ 310, 20 }));
    // A 4 px wobble is still a click.
    strip->mouseDown (at ({ 110, 20 }));
    // A 4 px move stays under the drag threshold, so the release still counts as a click.
    strip->mouseDrag (mouse ({ 114, 20 }, { 110, 20 }));
    strip->mouseUp (mouse ({ 114, 20 }, { 110, 20 }));
    EXPECT_EQ (used, (std::vector<int> { 3, 1 }));

    // Without a drag container a 6 px drag starts nothing, and it is not a click either once
    // the strip sits in a container and the next drag starts.
    strip->mouseDown (at ({ 310, 20 }));
    // 6 px with no container: no drag and no description.
    strip->mouseDrag (mouse ({ 316, 20 }, { 310, 20 }));
    EXPECT_FALSE (strip->dragStarted);
    EXPECT_TRUE (strip->descriptions.empty());

    Holder holder;
    holder.setSize (900, 100);
    holder.addAndMakeVisible (*strip);
    // The same press on tile 3 continues; now inside a container, a 7 px move starts the drag.
    strip->mouseDrag (mouse ({ 317, 20 }, { 310, 20 }));
    EXPECT_TRUE (strip->dragStarted);
    // A second move in the same gesture must not record another drag.
    strip->mouseDrag (mouse ({ 330, 20 }, { 310, 20 })); // once per gesture
    strip->mouseUp (mouse ({ 330, 20 }, { 310, 20 }));

    EXPECT_EQ (strip->descriptions, (std::vector<juce::String> { "seg:3" }));
    EXPECT_EQ (used, (std::vector<int> { 3, 1 })) << "a drag never uses the segment";
    EXPECT_EQ (strip->pressedTile, -1);
    EXPECT_FALSE (strip->dragStarted);

    // The drag image: the hovered tile at twice the size, shown at the tile's size.
    EXPECT_EQ (strip->lastImage.getScale(), 2.0);
    EXPECT_EQ (strip->lastImage.getImage().getWidth(), 2 * 94);
    EXPECT_EQ (strip->lastImage.getImage().getHeight(), 2 * 54);
    // The tile's centre x 47, y 50, doubled for the 2x image, must be opaque.
    EXPECT_EQ (strip->lastImage.getImage().getPixelAt (2 * 47, 2 * 50).getAlpha(), 255);
    // Detaches the fixture's strip from the stack-local Holder before that Holder is destroyed.
    holder.removeChildComponent (strip.get());
}

TEST_F (BankFixture, RightPressOpensTheMenuAtOnceAndReleaseDoesNothing)
{
    // x 210 is tile 2; the menu fires on press, and pressedTile stays -1 so the release cannot
    // count as a click.
    strip->mouseDown (at ({ 210, 20 }, juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (menus, (std::vector<int> { 2 }));
    EXPECT_EQ (strip->pressedTile, -1);
    strip->mouseUp (at ({ 210, 20 }));
    EXPECT_TRUE (used.empty());

    // In a gap: nothing.
    strip->mouseDown (at ({ 197, 20 }, juce::ModifierKeys::rightButtonModifier));
    strip->mouseUp (at ({ 197, 20 }));
    EXPECT_EQ (menus, (std::vector<int> { 2 }));
    EXPECT_TRUE (used.empty());
}

TEST_F (BankFixture, HoverFollowsTilesAndClearsOnExit)
{
    strip->mouseMove (at ({ 150, 20 }));
    EXPECT_EQ (strip->hoveredTile, 1);
    // x 196 is also in that gap, so hover clears.
    strip->mouseMove (at ({ 196, 20 }));
    EXPECT_EQ (strip->hoveredTile, -1);
    strip->mouseMove (at ({ 250, 20 }));
    // The exit clears hover even though the last move was over tile 2.
    strip->mouseExit (at ({ 250, 80 }));
    EXPECT_EQ (strip->hoveredTile, -1);
}

TEST_F (BankFixture, WheelScrollsWithinTheContent)
{
    // Each wheel unit moves 240 px: -0.1 gives 24, and -0.05 of deltaX adds 12 to reach 36. +0.2
    // would go to -12 and is clamped to 0.
    wheel (0.0f, -0.1f);
    EXPECT_EQ (strip->scrollOffset, 24);
    wheel (-0.05f, 0.0f); // horizontal only: deltaX
    EXPECT_EQ (strip->scrollOffset, 36);
    wheel (0.0f, 0.2f);
    EXPECT_EQ (strip->scrollOffset, 0);
    wheel (0.0f, -100.0f); // past the end: the last tile's right edge meets the strip's
    EXPECT_EQ (strip->scrollOffset, 20 * 100 - 800);
    // A NaN delta leaves the offset where it was; an enormous one still clamps to 1200.
    wheel (0.0f, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (strip->scrollOffset, 1200);
    wheel (0.0f, -1.0e30f);
    EXPECT_EQ (strip->scrollOffset, 1200);

    // Three tiles span 300 px, less than 800, so the largest offset is 0.
    library.resize (3);
    strip->scrollOffset = 0;
    wheel (0.0f, -1.0f);
    EXPECT_EQ (strip->scrollOffset, 0) << "three tiles fit: nothing to scroll";

    strip->segments = nullptr;
    wheel (0.0f, -1.0f);
    EXPECT_EQ (strip->scrollOffset, 0);
}

//==============================================================================
// What is drawn, probed at pixels that matter.

TEST_F (BankFixture, SpeedOneSitsAt62AndAHalfPercentOfTheRecordLane)
{
    library = { segmentOf ({ { 0, 1 }, { 1, 1 } }, false) };
    const auto image = render();

    // H 54: lanes L = 33, record lane 20.46 px from y 4; speed 1 at 0.625 of it from the bottom.
    const auto lineY = 4.0f + 20.46f - 20.46f * 0.625f;
    const auto body = image.getPixelAt (47, 20);
    // The line's row (4 + 20.46 - 12.79 = 11.67, so 11) must be clearly brighter than the body at
    // row 20, while row 15 matches the body, so the line is thin.
    EXPECT_GT (channelSum (image.getPixelAt (47, (int) lineY)), channelSum (body) + 60) << "line at " << lineY;
    EXPECT_LT (std::abs (channelSum (image.getPixelAt (47, (int) lineY + 4)) - channelSum (body)), 6);
}

TEST_F (BankFixture, PositionPastTheLoopEndIsFoldedIntoTheLoopAsTheLanesShowIt)
{
    // A needle path a quarter loop past the loop's end: the canvas's lanes show it a quarter of
    // the way up, where the needle plays; so does the tile.
    library = { segmentOf ({ { 0, 1.25f }, { 1, 1.25f } }, true) };
    const auto image = render();

    const auto rh = 20.46f;
    // 1.25 folds to 0.25: 4 + 20.46 - 5.12 gives row 19; drawn unfolded it would clamp at row 4,
    // whose neighbour row 5 must match the body.
    const auto foldedY = 4.0f + rh - rh * 0.25f, topY = 4.0f;
    const auto body = image.getPixelAt (47, 14);
    EXPECT_GT (channelSum (image.getPixelAt (47, (int) foldedY)), channelSum (body) + 60) << "line at " << foldedY;
    EXPECT_LT (std::abs (channelSum (image.getPixelAt (47, (int) topY + 1)) - channelSum (body)), 6) << "clamped to the top";
}

TEST_F (BankFixture, SteppedCrossfaderDrawsSquareSteps)
{
    const std::vector<CurvePoint> fader { { 0, 1 }, { 0.5f, 0 }, { 1, 1 } };
    // Tile 0 holds the stepped fader, tile 1 the same points joined straight.
    library = { segmentOf ({}, true, fader, true), segmentOf ({}, true, fader, false) };
    const auto image = render();

    // Fader lane from y 25.46, 10.54 px tall; the curve runs x 6 .. 88 within the tile.
    const int midY = 31;
    auto drawn = [&] (int tile, float t)
    {
        // The curve spans 82 px from x 6 in each tile: t 0.5 lands at x 47, t 0.25 at 26.
        const auto x = tile * 100 + 6 + (int) (82.0f * t);
        // The reference is the tile body at (47, 40), below the curve's mid row.
        return channelSum (image.getPixelAt (x, midY)) > channelSum (image.getPixelAt (tile * 100 + 47, 50 - 10)) + 40;
    };

    EXPECT_TRUE (drawn (0, 0.5f)) << "stepped: the drop is a vertical line at x 0.5";
    EXPECT_FALSE (drawn (0, 0.25f));
    EXPECT_TRUE (drawn (1, 0.25f)) << "straight: a diagonal passes mid-height at x 0.25";
    // At t 0.4 the straight fader has fallen to 0.2, below mid-height, so row 31 stays empty
    // there.
    EXPECT_FALSE (drawn (1, 0.5f - 0.1f));
}

TEST_F (BankFixture, UserSegmentsCarryTheAccentDot)
{
    library = { segmentOf ({}, true, {}, false, true), segmentOf ({}, true) };
    const auto image = render();
    // The dot sits 7 px in from the tile's bottom-right corner: x 87, y 47.
    const auto dot = [&] (int tile) { return image.getPixelAt (tile * 100 + 94 - 7, 54 - 7); };
    EXPECT_GT (dot (0).getBlue(), dot (0).getRed() + 100);
    EXPECT_LT (std::abs (dot (1).getBlue() - dot (1).getRed()), 10);
}

TEST_F (BankFixture, EdgeShadesOnlyWhereTilesContinue)
{
    auto image = render();
    // x 799 falls in the gap after tile 7, so its alpha there comes from the right shade alone.
    EXPECT_EQ (image.getPixelAt (0, 20).getAlpha(), 255) << "tile 0 at the left edge";
    EXPECT_GT (image.getPixelAt (799, 20).getAlpha(), 200) << "the right shade over the cut tile";

    strip->scrollOffset = 10;
    image = render();
    const auto edge = image.getPixelAt (0, 20);
    EXPECT_LE (channelSum (edge) - channelSum (Palette::background), 6) << "the left shade starts opaque: "
                                                                          << edge.toDisplayString (true);
    EXPECT_GT (channelSum (image.getPixelAt (40, 20)), channelSum (edge) + 20) << "and fades out";

    // Three tiles end at x 294, leaving x 799 transparent.
    library.resize (3);
    strip->scrollOffset = 0;
    image = render();
    EXPECT_EQ (image.getPixelAt (799, 20).getAlpha(), 0) << "no tiles and no shade past the third";

    strip->segments = nullptr;
    image = render();
    EXPECT_EQ (image.getPixelAt (20, 20).getAlpha(), 0) << "no library, nothing drawn";
}

// A review picture for people, never compared: build/gallery/segment_bank.png.
TEST_F (BankFixture, WritesReviewImage)
{
    SegmentLibrary realLibrary { juce::File() };
    realLibrary.rebuild();
    // Marked user so the review picture shows the accent dot.
    realLibrary.segments.front().isUser = true;
    strip->segments = &realLibrary.segments;
    strip->setSize (900, 54);
    strip->hoveredTile = 1;
    strip->scrollOffset = 0;

    // Twice the strip's 900 x 54, drawn through a 2x transform.
    juce::Image image (juce::Image::ARGB, 1800, 108, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        g.fillAll (Palette::background);
        g.addTransform (juce::AffineTransform::scale (2.0f));
        strip->paintEntireComponent (g, false);
    }

    const auto folder = juce::File (KORVANE_BUILD_DIR).getChildFile ("gallery");
    folder.createDirectory();
    const auto file = folder.getChildFile ("segment_bank.png");
    // FileOutputStream appends to an existing file, so the old PNG is removed first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    juce::PNGImageFormat().writeImageToStream (image, out);
}
