/*
 * Checks the editor's layout and painting through EditorFixture and its access object. It checks
 * exact bounds at the default 1040 x 760 and the smallest 880 x 643, and that each page's controls
 * stay inside their area without overlapping at every size in sizes. It also checks when the
 * background image is cached and redrawn, and which page's texts get painted. Every resize goes
 * through setBoundsConstrained, so the editor's constrainer applies before any bounds are read.
 */
#include "common/EditorTestKit.h"

using editortest::EditorFixture;
using editortest::str;
using editortest::Size;
using editortest::sizes;

namespace
{

// Fails if c reaches outside area or has empty bounds; page and size only label the message, so a
// failure names the page and window size it happened at.
void expectInside (juce::Component& c, juce::Rectangle<int> area, const char* page, Size size)
{
    EXPECT_TRUE (area.contains (c.getBounds())) << page << " control at " << str (c.getBounds()) << " leaves " << str (area)
                                                << " at " << size.w << " x " << size.h;
    EXPECT_FALSE (c.getBounds().isEmpty()) << page << " control collapsed at " << size.w << " x " << size.h;
}

void expectApart (const std::vector<juce::Component*>& controls, const char* page, Size size)
{
    // Each unordered pair is checked once, because j starts after i, so n controls give n(n-1)/2
    // checks.
    for (size_t i = 0; i < controls.size(); ++i)
        for (size_t j = i + 1; j < controls.size(); ++j)
            EXPECT_FALSE (controls[i]->getBounds().intersects (controls[j]->getBounds()))
                << page << " controls " << i << " " << str (controls[i]->getBounds()) << " and " << j << " "
                << str (controls[j]->getBounds()) << " overlap at " << size.w << " x " << size.h;
}
}

TEST_F (EditorFixture, DefaultSizeLayoutMatchesTheWorkedFigures)
{
    // The panel ends at x 728 + 312 = 1040 and y 18 + 742 = 760, the window's right and bottom
    // edges at the default size.
    EXPECT_EQ (access.panelBounds(), juce::Rectangle<float> (728.0f, 18.0f, 312.0f, 742.0f));

    // The buttons are 41 wide on a 50 step, leaving a 9 px gap between neighbours.
    const int helpX[] = { 452, 502, 552, 602, 652 };  // curve-REC, SETTINGS, SEQ, REC, ?
    const auto header = access.headerButtons();
    for (size_t i = 0; i < header.size(); ++i)
        EXPECT_EQ (header[i]->getBounds(), juce::Rectangle<int> (helpX[i], 20, 41, 41)) << "header button " << i;

    EXPECT_EQ (access.waveform().getY(), 552);
    EXPECT_EQ (access.waveform().getX(), 35);
    EXPECT_EQ (access.platter().getBounds(), juce::Rectangle<int> (142, 59, 443, 443));
    EXPECT_EQ (access.speedKnob().getY(), 82);
    EXPECT_EQ (access.speedKnob().getWidth(), 104);
    EXPECT_EQ (access.snapToggle().getWidth(), 48);
    EXPECT_EQ (access.snapToggle().getHeight(), 30);
}

TEST_F (EditorFixture, SmallestSizeLayoutMatchesTheWorkedFigures)
{
    // The ASSERT stops the test if the constrainer did not take 880 x 643, since every figure
    // below assumes that exact size.
    editor->setBoundsConstrained ({ 0, 0, 880, 643 });
    ASSERT_EQ (editor->getWidth(), 880);

    EXPECT_EQ (access.panelBounds().getWidth(), 300.0f) << "the panel never gets narrower than 300";
    // At the smallest size the step shrinks to 42 and the width to 35, a 7 px gap, against 50 and
    // 41 at the default.
    const int x[] = { 348, 390, 432, 474, 516 };
    const auto header = access.headerButtons();
    for (size_t i = 0; i < header.size(); ++i)
    {
        EXPECT_EQ (header[i]->getX(), x[i]) << "header button " << i;
        EXPECT_EQ (header[i]->getWidth(), 35) << "header button " << i;
    }
    EXPECT_EQ (access.platter().getBounds(), juce::Rectangle<int> (101, 49, 378, 378));
    EXPECT_EQ (access.snapToggle().getWidth(), 48) << "the SNAP switch does not scale";

    // 1560 is 1.5 x 1040 and 468 is 1.5 x 312; at 880, 312 scaled by 880/1040 would be 264, under
    // the 300 expected above.
    editor->setBoundsConstrained ({ 0, 0, 1560, 1140 });
    EXPECT_EQ (access.panelBounds().getWidth(), 468.0f);
}

TEST_F (EditorFixture, EveryPageFitsTheWindowWithoutOverlapAtEverySize)
{
    for (auto size : sizes)
    {
        editor->setBoundsConstrained ({ 0, 0, size.w, size.h });
        ASSERT_EQ (editor->getWidth(), size.w);
        const auto window = editor->getLocalBounds();
        // Rounded to int so the float panel can be used with the Rectangle<int> containment checks
        // in expectInside.
        const auto panel = access.panelBounds().toNearestInt();
        // The panel's left x is the right bound for the left column and the header.
        const int leftEdge = panel.getX();

        // The right-hand pages stay in the panel; captions sit apart from their controls.
        for (auto* c : access.platterPage())
            expectInside (*c, panel, "PLATTER", size);
        for (auto* c : access.performancePage())
            expectInside (*c, panel, "PERFORMANCE", size);
        for (auto* c : access.recorderPage())
            expectInside (*c, panel, "RECORDER", size);
        expectApart (access.platterPage(), "PLATTER", size);
        expectApart (access.performancePage(), "PERFORMANCE", size);
        expectApart (access.recorderPage(), "RECORDER", size);

        // The left column stays left of the panel.
        auto left = access.leftColumn();
        for (auto* c : left)
            expectInside (*c, window.withRight (leftEdge), "left column", size);
        expectApart (left, "left column", size);

        auto header = access.headerButtons();
        // The credits button is checked together with the header buttons, so it must also stay
        // left of the panel and clear of them.
        header.push_back (&access.creditsButton());
        for (auto* c : header)
            expectInside (*c, window.withRight (leftEdge), "header", size);
        expectApart (header, "header", size);
        // The help button must end above the platter's vertical centre, keeping it in the header
        // band.
        EXPECT_LT (access.helpButton().getBottom(), access.platter().getBounds().getCentreY());

        // The cut hint text lies between the cut key's caption and CUT OPENS.
        EXPECT_GE (access.cutHintBounds().getY(), access.cutKeyCaption().getBottom());
        EXPECT_TRUE (panel.contains (access.cutHintBounds()));

        // The group titles run down the PERFORMANCE page in order.
        for (int i = 1; i < 4; ++i)
            EXPECT_GT (access.groupTitle (i).getY(), access.groupTitle (i - 1).getBottom()) << "group title " << i;

        // The casts give the initializer list one element type; each overlay must cover exactly
        // the window.
        for (auto* overlay : { (juce::Component*) access.helpOverlay(), (juce::Component*) access.creditsOverlay(),
                               (juce::Component*) access.sequencerDrawer() })
            EXPECT_EQ (overlay->getBounds(), window);
    }
}

TEST_F (EditorFixture, BackgroundIsDrawnOncePerSizeAndScale)
{
    // Painting at 1040 x 760 with no transform makes the cache one image pixel per window pixel.
    juce::Image image (juce::Image::ARGB, 1040, 760, true);
    {
        juce::Graphics g (image);
        editor->paintEntireComponent (g, false);
    }
    ASSERT_TRUE (access.backgroundCache().isValid());
    EXPECT_EQ (access.backgroundCache().getWidth(), 1040);
    const auto cached = access.backgroundCache();

    {
        juce::Graphics g (image);
        editor->paintEntireComponent (g, false);
    }
    // juce::Image == compares the shared pixel data, so equality means the cached image was kept,
    // not merely redrawn to the same pixels.
    EXPECT_TRUE (access.backgroundCache() == cached) << "a second paint at the same size redrew the background";

    juce::Image doubled (juce::Image::ARGB, 2080, 1520, true);
    {
        juce::Graphics g (doubled);
        // At a 2x transform the cache is 2080 wide, so its size follows device pixels, not window
        // units.
        g.addTransform (juce::AffineTransform::scale (2.0f));
        editor->paintEntireComponent (g, false);
    }
    EXPECT_EQ (access.backgroundCache().getWidth(), 2080) << "a change of display scale must redraw at the new scale";

    editor->setBoundsConstrained ({ 0, 0, 880, 643 });
    EXPECT_FALSE (access.backgroundCache().isValid()) << "a resize must drop the old background";

    // The panel is drawn over the background: its inside is not the window's dark ground.
    juce::Image small (juce::Image::ARGB, 880, 643, true);
    {
        juce::Graphics g (small);
        editor->paintEntireComponent (g, false);
    }
    const auto panel = access.panelBounds();
    // Samples the panel's centre column 6 px above its bottom; alpha above 200 shows the panel was
    // painted there.
    const auto inside = small.getPixelAt (juce::roundToInt (panel.getCentreX()), juce::roundToInt (panel.getBottom()) - 6);
    EXPECT_GT (inside.getAlpha(), 200) << "panel pixel " << inside.toDisplayString (true);
    small.getPixelAt (0, 0);
    image.getPixelAt (0, 0);

    // A review image of the window, for people only.
    juce::File (KORVANE_BUILD_DIR).getChildFile ("review").createDirectory();
    // The file is written only if it opened; setPosition(0) and truncate drop an older file's
    // content so a shorter PNG leaves no stale tail.
    juce::FileOutputStream out (juce::File (KORVANE_BUILD_DIR).getChildFile ("review/editor-880.png"));
    if (out.openedOk())
    {
        out.setPosition (0);
        out.truncate();
        juce::PNGImageFormat().writeImageToStream (small, out);
    }
}

namespace
{
// The editor's own drawing, without its children.
juce::Image paintEditorOnly (juce::Component& editor)
{
    // Calls paint directly, so child components are not drawn and only text the editor paints
    // itself reaches the image.
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    juce::Graphics g (image);
    editor.paint (g);
    return image;
}

// Pixels in the area brighter than the panel could be on its own: text.
int brightPixels (const juce::Image& image, juce::Rectangle<int> area)
{
    int count = 0;
    // Counts pixels brighter than 0.6 in area; both tests below compare that count against 0 or a
    // small floor.
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getBrightness() > 0.6f)
                ++count;
    return count;
}
}

TEST_F (EditorFixture, OnlyTheShownPageDrawsItsTexts)
{
    editortest::ManualClock clock;
    // A manual clock makes page fades depend only on clock.nowMs, not on real time.
    access.setClock (clock.function());
    access.tick();

    auto platterImage = paintEditorOnly (*editor);
    const auto hint = access.cutHintBounds();
    const auto faderTitle = access.groupTitle (0);
    EXPECT_GT (brightPixels (platterImage, hint), 20) << "the cut hint is missing on the PLATTER page";
    EXPECT_EQ (brightPixels (platterImage, faderTitle), 0) << "a PERFORMANCE group title shows on the PLATTER page";

    editortest::click (access.settingsButton());
    // The paint after settle must show the PERFORMANCE texts with the PLATTER hint fully gone, so
    // the fade must have finished before painting.
    settle (clock.nowMs);
    auto performanceImage = paintEditorOnly (*editor);
    EXPECT_EQ (brightPixels (performanceImage, hint), 0) << "the PLATTER page's hint is still drawn after it faded out";
    EXPECT_GT (brightPixels (performanceImage, faderTitle), 5) << "the FADER group title is missing";
}
