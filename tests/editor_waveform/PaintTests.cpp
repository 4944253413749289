#include "WaveformTestKit.h"

#include "common/ImageProbes.h"
#include "look/Palette.h"

using namespace wavetest;

namespace
{
int alphaAt (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y).getAlpha(); }

bool isReddish (juce::Colour c) { return c.getAlpha() > 150 && c.getRed() > 150 && c.getRed() > c.getGreen() + 60; }

// Empty view: 400 x 96, so the centre is (200, 48).
using EmptyPaint = WaveformTest;

TEST_F (EmptyPaint, InvitesADropWithGlowOutlineIconAndText)
{
    const auto image = render();
    saveReviewImage (image, "empty");

    const auto centre = image.getPixelAt (200, 48);
    EXPECT_GT (centre.getBlue(), centre.getRed() + 30) << "accent glow at the centre: " << describe (centre);

    // "DROP AUDIO HERE" in the band (0, 57, w, 17), bright text.
    const int textPixels = countPixels (image, { 0, 57, 400, 17 },
                                        [] (juce::Colour c) { return c.getAlpha() > 200 && c.getBrightness() > 0.8f; });
    EXPECT_GT (textPixels, 40);

    // Drop icon: the shaft from (200, 18) to (200, 31).
    EXPECT_GT (image.getPixelAt (200, 24).getBrightness(), 0.7f) << describe (image.getPixelAt (200, 24));

    // The dashed outline runs along y = 2: some pixels lit, some gaps.
    const int lit = countPixels (image, { 20, 2, 360, 1 }, [] (juce::Colour c) { return c.getAlpha() > 60; });
    EXPECT_GT (lit, 150);
    EXPECT_LT (lit, 300) << "dashes leave gaps";

    EXPECT_EQ (alphaAt (image, 10, 0), 0) << "no drag-hover mark without a drag";
}

TEST_F (EmptyPaint, DragHoverMarksTheCornersAndBrightensTheGlow)
{
    const auto before = render();
    view->fileDragEnter ({ "/x/a.wav" }, 10, 10);
    const auto hovering = render();
    saveReviewImage (hovering, "empty-drag-hover");

    for (auto p : { juce::Point<int> (10, 0), juce::Point<int> (0, 10), juce::Point<int> (389, 0),
                    juce::Point<int> (399, 10), juce::Point<int> (10, 95), juce::Point<int> (399, 85) })
        EXPECT_EQ (hovering.getPixelAt (p.x, p.y).getARGB(), Palette::accent.getARGB()) << "corner mark at " << p.toString();

    EXPECT_EQ (alphaAt (hovering, 30, 0), 0) << "the marks' arms are 18 px long";
    EXPECT_GT (hovering.getPixelAt (200, 48).getAlpha(), before.getPixelAt (200, 48).getAlpha()) << "the glow strengthens";
}

TEST_F (EmptyPaint, FailedDropShowsItsTextThenLetsItGo)
{
    view->filesDropped ({ writeBytes ("paint-broken.wav", "garbage").getFullPathName() }, 10, 10);
    ASSERT_TRUE (pumpUntil ([&] { return view->getLoadFailureText().isNotEmpty(); }));

    const auto shown = render();
    saveReviewImage (shown, "empty-load-failure");
    const auto band = view->getFailureBandBounds();
    EXPECT_GT (countPixels (shown, band, isReddish), 20);
    EXPECT_EQ (countPixels (shown, view->getLocalBounds().withTrimmedTop (band.getY()).withHeight (band.getHeight()), isReddish),
               countPixels (shown, view->getLocalBounds(), isReddish))
        << "red drawn outside the band's rows";

    nowMs += WaveformComponent::failureShowMs;
    EXPECT_EQ (countPixels (render(), view->getLocalBounds(), isReddish), 0);
}

// A loaded view: an 8 s sample, silent in its first half; loop 0.1 .. 0.9 (x = 40 .. 360);
// 120 BPM, 1/4 grid: one step is 0.5 s = 25 px, a bar every 100 px.
struct LoadedPaint : WaveformTest
{
    void SetUp() override
    {
        installSample (8.0, 0.5);
        set (ParamIDs::loopStart, 0.1f);
        set (ParamIDs::loopEnd, 0.9f);
        set (ParamIDs::bpm, 120.0f);
        set (ParamIDs::gridDiv, 0.0f);
        processor->deck.uiNeedle.store (180.5f / 400.0f);   // the 1.5 px core covers pixel 180 fully
    }
};

TEST_F (LoadedPaint, DrawsMarkersWhereTheirValuesPutThem)
{
    const auto image = render();
    saveReviewImage (image, "loaded");

    // Cue D6 (0.25 of the loop) at x = 120: a faint bar from y = 12, its label to the right.
    EXPECT_NEAR (alphaAt (image, 120, 30), 76, 3);
    EXPECT_EQ (alphaAt (image, 118, 30), 0);
    EXPECT_EQ (alphaAt (image, 120, 6 + 4), 0) << "the bar starts below the label row";
    EXPECT_GT (countPixels (image, { 123, 0, 24, 11 }, [] (juce::Colour c) { return c.getAlpha() > 120; }), 5) << "label D6";

    // Switched-off optional cue G6 (0.125 -> x = 80) is not drawn.
    EXPECT_EQ (alphaAt (image, 80, 30), 0);

    // Loop start edge bar at x = 40 and its handle at the top.
    EXPECT_GE (alphaAt (image, 40, 30), 170);
    EXPECT_EQ (alphaAt (image, 37, 30), 0);
    EXPECT_GE (alphaAt (image, 40, 6), 150) << "start handle";
    EXPECT_GE (alphaAt (image, 360, 89), 150) << "end handle at the bottom";

    // Needle at x = 180: the bright core and its soft halo, nothing beyond.
    const auto core = image.getPixelAt (180, 30);
    EXPECT_GT (core.getAlpha(), 200) << describe (core);
    EXPECT_GT (core.getBrightness(), 0.85f) << describe (core);
    EXPECT_EQ (alphaAt (image, 186, 30), 0);

    // Grid marks at y = 8: a bar mark at x = 100, a beat mark at x = 75, nothing at x = 88.
    EXPECT_GT (alphaAt (image, 100, 8), alphaAt (image, 75, 8));
    EXPECT_GT (alphaAt (image, 75, 8), 0);
    EXPECT_EQ (alphaAt (image, 88, 8), 0);
}

TEST_F (LoadedPaint, LoopRegionStandsOutOfTheWholeWaveform)
{
    const auto image = render();
    // The loud second half: inside the loop (x = 300) strong, outside it (x = 380) faint.
    const int inside = alphaAt (image, 300, 48);
    const int outside = alphaAt (image, 380, 48);
    EXPECT_GT (inside, 140) << "inside " << inside;
    EXPECT_GT (outside, 10) << "outside " << outside;
    EXPECT_LT (outside, 70) << "outside " << outside;
    // The silent first half draws no wave away from its centre line.
    EXPECT_EQ (alphaAt (image, 60, 30), 0);
}

TEST_F (LoadedPaint, SwitchedOnOptionalCueAppearsAndMovesWithTheLoop)
{
    set (ParamIDs::cueG3On, 1.0f);
    EXPECT_NEAR (alphaAt (render(), 80, 30), 76, 3);

    set (ParamIDs::loopStart, 0.2f);   // loop now 80 .. 360: G6 at 80 + 0.125 x 280 = 115
    const auto image = render();
    EXPECT_NEAR (alphaAt (image, 115, 30), 76, 3);
    EXPECT_EQ (alphaAt (image, 77, 30), 0) << "nothing left at G6's old place but the new loop edge at 80";
}

TEST_F (LoadedPaint, GridThinsOutUntilMarksAre6PxApart)
{
    // 300 BPM at 1/16: a step is 0.05 s = 2.5 px, so only every fourth step (10 px) is drawn.
    set (ParamIDs::bpm, 300.0f);
    set (ParamIDs::gridDiv, 2.0f);
    const auto image = render();
    EXPECT_GT (alphaAt (image, 10, 8), 0) << "every fourth step is drawn";
    EXPECT_EQ (alphaAt (image, 15, 8), 0) << "the steps between are not";
}

TEST_F (LoadedPaint, DragHoverMarksShowOverASampleToo)
{
    view->fileDragEnter ({ "/x/a.wav" }, 10, 10);
    const auto image = render();
    saveReviewImage (image, "loaded-drag-hover");
    EXPECT_EQ (image.getPixelAt (5, 95).getARGB(), Palette::accent.getARGB());
}
}
