// Where the drawer's parts go, which clicks it takes, and what it draws.
#include "DrawerTestKit.h"

namespace
{
    // Reports whether any pixel in the area is more than half opaque (alpha above 128) and at
    // least as bright as minBrightness. It is used to tell whether text was drawn there.
    bool hasBrightPixel (const juce::Image& image, juce::Rectangle<int> area, float minBrightness = 0.6f)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                if (c.getAlpha() > 128 && c.getBrightness() >= minBrightness)
                    return true;
            }
        return false;
    }

    // Turns a rectangle into text for the failure messages.
    std::string describe (juce::Rectangle<int> r) { return r.toString().toStdString(); }
}

// At the fixture's size the panel runs from x 660 to 960 and from y 18 to 640. The left column is
// 596 wide starting at 32, so it ends at 628, 32 short of the split.
TEST_F (DrawerFixture, LayoutAtTheReferenceWidth)
{
    EXPECT_EQ (drawer->splitX, 660);
    EXPECT_EQ (drawer->splitY, 66);
    EXPECT_EQ (drawer->panelArea, juce::Rectangle<float> (660, 18, 300, 622));
    EXPECT_EQ (drawer->sectionTitleArea, juce::Rectangle<int> (680, 42, 260, 24));
    EXPECT_EQ (drawer->redoButton.getBounds(), juce::Rectangle<int> (894, 82, 46, 30)) << describe (drawer->redoButton.getBounds());
    EXPECT_EQ (drawer->undoButton.getBounds(), juce::Rectangle<int> (846, 82, 46, 30)) << describe (drawer->undoButton.getBounds());
    EXPECT_EQ (drawer->seqOnToggle.getBounds(), juce::Rectangle<int> (679, 82, 167, 30)) << describe (drawer->seqOnToggle.getBounds());
    EXPECT_EQ (drawer->titleArea, juce::Rectangle<int> (680, 128, 260, 22));
    EXPECT_EQ (drawer->statusArea, juce::Rectangle<int> (680, 150, 260, 14));
    EXPECT_EQ (drawer->halveButton.getBounds(), juce::Rectangle<int> (680, 204, 34, 30));
    EXPECT_EQ (drawer->shorterButton.getBounds(), juce::Rectangle<int> (718, 204, 28, 30));
    EXPECT_EQ (drawer->lengthArea, juce::Rectangle<int> (750, 204, 120, 30)) << describe (drawer->lengthArea);
    EXPECT_EQ (drawer->longerButton.getBounds(), juce::Rectangle<int> (874, 204, 28, 30));
    EXPECT_EQ (drawer->doubleButton.getBounds(), juce::Rectangle<int> (906, 204, 34, 30));
    // 234 is the bottom of the length row (204 + 30), and 8, 30 and 18 are the spaces and the row
    // that come before the grid caption.
    EXPECT_EQ (drawer->gridCaptionArea.getY(), 234 + 8 + 30 + 18);
    EXPECT_EQ (drawer->separatorY[0], drawer->patternCaptionArea.getY() - 9);
    EXPECT_EQ (drawer->keyboard.getBounds(), juce::Rectangle<int> (32, 74, 596, 46)) << describe (drawer->keyboard.getBounds());
    EXPECT_EQ (drawer->canvas.getBounds(), juce::Rectangle<int> (32, 134, 596, 400)) << describe (drawer->canvas.getBounds());
    EXPECT_EQ (drawer->segmentsCaptionArea, juce::Rectangle<int> (32, 546, 596, 16)) << describe (drawer->segmentsCaptionArea);
    EXPECT_EQ (drawer->segmentBank.getBounds(), juce::Rectangle<int> (32, 562, 524, 54)) << describe (drawer->segmentBank.getBounds());
    EXPECT_EQ (drawer->smoothKnob.getWidth(), 58);
}

TEST_F (DrawerFixture, SmallAndLargeWindowsKeepEveryPartInside)
{
    for (auto size : { juce::Point<int> (640, 420), juce::Point<int> (1440, 960) })
    {
        drawer->setSize (size.x, size.y);
        const auto bounds = drawer->getLocalBounds();
        for (auto* child : drawer->getChildren())
            EXPECT_TRUE (child->getWidth() == 0 || child->getHeight() == 0 || bounds.contains (child->getBounds()))
                << size.toString() << ": " << describe (child->getBounds());
        EXPECT_GE (drawer->canvas.getHeight(), 0) << size.toString();
        (void) render();
    }
}

TEST_F (DrawerFixture, ClicksAboveTheDrawersEdgesReachTheEditor)
{
    // The drawer takes clicks only below splitY (66) left of the split, and from the panel's top
    // (18) right of it. Each case sits on one side of one of these edges, for example 65 and 66,
    // or 659 and 660.
    struct Case { int x, y; bool drawer; };
    const Case cases[] = {
        { 100, 10, false }, { 100, 65, false }, { 100, 66, true }, { 100, 600, true },
        { 700, 17, false }, { 700, 18, true }, { 700, 40, true }, { 659, 40, false }, { 660, 40, true },
    };
    for (const auto& c : cases)
        EXPECT_EQ (drawer->hitTest (c.x, c.y), c.drawer) << "(" << c.x << ", " << c.y << ")";
}

TEST_F (DrawerFixture, PaintShowsTheTextsAndLeavesTheHeaderClear)
{
    drawer->setStatus ({});
    auto quiet = render();
    // With the status cleared, nothing bright appears in its area, while the title, length,
    // section title and hint areas all draw text.
    EXPECT_FALSE (hasBrightPixel (quiet, drawer->statusArea)) << "an empty status draws nothing";
    EXPECT_TRUE (hasBrightPixel (quiet, drawer->titleArea)) << "the title shows the pattern";
    EXPECT_TRUE (hasBrightPixel (quiet, drawer->lengthArea)) << "the length shows";
    EXPECT_TRUE (hasBrightPixel (quiet, drawer->sectionTitleArea));
    EXPECT_TRUE (hasBrightPixel (quiet, drawer->hintArea));

    // The header above the drawer's edges stays the editor's.
    for (auto p : { juce::Point<int> (100, 30), juce::Point<int> (700, 8), juce::Point<int> (400, 60) })
        EXPECT_EQ (quiet.getPixelAt (p.x, p.y).getAlpha(), 0) << p.toString();

    // The panel is drawn over the dot grid.
    EXPECT_GT (quiet.getPixelAt (800, 600).getAlpha(), 0);

    drawer->setStatus ("TAKE SAVED  -  UNDO TO GO BACK");
    auto withStatus = render();
    // The status is checked with a lower brightness threshold of 0.5, since 0.6 would be stricter
    // than its text needs to meet.
    EXPECT_TRUE (hasBrightPixel (withStatus, drawer->statusArea, 0.5f));
    saveReviewImage (withStatus, "drawer");

    // INFINITY is drawn faded while LOOP is off.
    drawer->loopToggle.setToggleState (false, juce::sendNotificationSync);
    EXPECT_NEAR (drawer->infinityToggle.getAlpha(), 0.35f, 0.005f);
}

TEST_F (DrawerFixture, TheBackgroundIsRenderedOnceForASizeAndScale)
{
    (void) render();
    ASSERT_TRUE (drawer->backgroundCache.isValid());
    const auto* pixels = drawer->backgroundCache.getPixelData();
    (void) render();
    // The same pixel data after a second paint shows the background was not drawn again.
    EXPECT_EQ (drawer->backgroundCache.getPixelData(), pixels) << "a second paint reuses the cache";
    EXPECT_EQ (drawer->backgroundScale, 1.0f);

    drawer->setSize (800, 500);
    // Resizing drops the cache at once, and the next paint rebuilds it at the new size.
    EXPECT_FALSE (drawer->backgroundCache.isValid()) << "a new size drops the cache";
    (void) render();
    EXPECT_EQ (drawer->backgroundCache.getWidth(), 800);
    EXPECT_EQ (drawer->backgroundCache.getHeight(), 500);
}
