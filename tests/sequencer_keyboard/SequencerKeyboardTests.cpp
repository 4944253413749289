#include "common/PatternSlotBankTestAccess.h"
#include "common/ImageProbes.h"
#include "common/OwnProcessor.h"
#include "common/PatternMakers.h"
#include "look/Palette.h"
#include "patterns/FactoryPatterns.h"
#include "patterns/NeedlePath.h"
#include "sequencer/SegmentPlacement.h"
#include "sequencer/SequencerKeyboard.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
    // 46 px tall: u = 1, 4 px gaps; 764 px wide: keys 60 px wide at a pitch of 64.
    constexpr int width = 764, height = 46;

    struct KeyboardFixture : ::testing::Test, OwnProcessor
    {
        std::unique_ptr<SequencerKeyboard> keyboard = std::make_unique<SequencerKeyboard> (*processor);

        void SetUp() override { keyboard->setSize (width, height); }

        PatternSlotBank& bank() { return processor->patternBank; }

        juce::Image render() { return renderComponent (*keyboard, 1.0f, false); }

        juce::MouseEvent mouseAt (juce::Point<float> p, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
        {
            const auto now = juce::Time::getCurrentTime();
            return { juce::Desktop::getInstance().getMainMouseSource(), p, mods,
                     juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                     juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                     juce::MouseInputSource::defaultTiltY, keyboard.get(), keyboard.get(), now, p, now, 1, false };
        }

        // The key's plain body, below its preview area.
        juce::Colour bodyPixel (const juce::Image& image, int key)
        {
            return image.getPixelAt ((int) (keyboard->keyX (key) + keyboard->keyWidth() / 2), height - 3);
        }
    };

    ::testing::AssertionResult near (juce::Colour actual, juce::Colour expected, int tolerance)
    {
        const auto d = std::max ({ std::abs (actual.getRed() - expected.getRed()), std::abs (actual.getGreen() - expected.getGreen()),
                                   std::abs (actual.getBlue() - expected.getBlue()) });
        if (d <= tolerance)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << actual.toDisplayString (true) << " is not within " << tolerance
                                             << " of " << expected.toDisplayString (true);
    }

    KorvanePatternPreset constantPosition (float y)
    {
        return patterntest::positionPattern ({ patterntest::point (0, y), patterntest::point (1, y) });
    }
}

//==============================================================================
TEST_F (KeyboardFixture, GeometryScalesWithHeightAndHasAFloor)
{
    EXPECT_FLOAT_EQ (keyboard->unit(), 1.0f);
    EXPECT_FLOAT_EQ (keyboard->keyWidth(), 60.0f);
    EXPECT_FLOAT_EQ (keyboard->keyX (3), 192.0f);
    EXPECT_EQ (keyboard->previewArea (0), juce::Rectangle<float> (7, 18, 46, 21));

    keyboard->setSize (width, 30);
    EXPECT_FLOAT_EQ (keyboard->unit(), 0.8f);
    EXPECT_NEAR (keyboard->previewArea (0).getHeight(), 10.0f, 1e-4);
    EXPECT_NEAR (keyboard->previewArea (0).getY(), 14.4f, 1e-4);

    keyboard->setSize (width, 92);
    EXPECT_FLOAT_EQ (keyboard->unit(), 2.0f);
}

TEST_F (KeyboardFixture, KeyAtGivesEachKeyHalfOfEitherGap)
{
    struct Case { float x, y; int key; };
    const Case cases[] = {
        { 30, 20, 0 },      // inside key 0
        { 61.9f, 20, 0 },   // left half of the gap after key 0
        { 62.0f, 20, 1 },   // right half belongs to key 1
        { -2.0f, 20, 0 },   // key 0 answers for half a gap before it
        { -2.1f, 20, -1 },
        { 763, 20, 11 },
        { 765.9f, 20, 11 },
        { 766.0f, 20, -1 },
        { 30, -0.5f, -1 },  // above the keyboard
        { 30, 46.0f, -1 },  // below it
        { 30, 45.9f, 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (keyboard->keyAt ({ c.x, c.y }), c.key) << "at " << c.x << ", " << c.y;
}

TEST_F (KeyboardFixture, PressSelectsThroughTheDrawerWithAnyButton)
{
    std::vector<int> selected;
    keyboard->onSelect = [&] (int slot) { selected.push_back (slot); };

    keyboard->mouseDown (mouseAt ({ 200, 20 }));
    keyboard->mouseDown (mouseAt ({ 62.5f, 10 }, juce::ModifierKeys::rightButtonModifier));
    keyboard->mouseDown (mouseAt ({ 700, 5 }, juce::ModifierKeys::middleButtonModifier));
    keyboard->mouseDown (mouseAt ({ 200, -3 }));

    EXPECT_EQ (selected, (std::vector<int> { 3, 1, 10 }));
    EXPECT_EQ (keyboard->selectedSlot, 0) << "the keyboard leaves the selection to the drawer";

    keyboard->onSelect = nullptr;
    keyboard->mouseDown (mouseAt ({ 200, 20 })); // no callback: nothing happens
}

TEST_F (KeyboardFixture, HoverFollowsTheMouseAndClearsOnExit)
{
    keyboard->mouseMove (mouseAt ({ 130, 20 }));
    EXPECT_EQ (keyboard->hoveredKey, 2);
    keyboard->mouseMove (mouseAt ({ 130, 60 }));
    EXPECT_EQ (keyboard->hoveredKey, -1);
    keyboard->mouseMove (mouseAt ({ 130, 20 }));
    keyboard->mouseExit (mouseAt ({ 130, 60 }));
    EXPECT_EQ (keyboard->hoveredKey, -1);
}

//==============================================================================
// Previews from the processor's real bank.

TEST_F (KeyboardFixture, PreviewsShowTheBankSlots)
{
    // Defaults: "Back & Forth" in C5, "Forward" in D5.
    render();
    EXPECT_EQ (keyboard->seenVersion, bank().getVersion());

    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (keyboard->slotFilled[(size_t) i], i == 0 || i == 2) << "slot " << i;

    const auto forward = bank().getSlotPattern (2);
    for (int k = 0; k < 32; ++k)
        EXPECT_FLOAT_EQ (keyboard->previews[2][(size_t) k], forward.positionAt ((float) k / 31.0f)) << "sample " << k;
    EXPECT_NEAR (keyboard->previews[2][0], 0.12f, 1e-5);
    EXPECT_NEAR (keyboard->previews[2][31], 0.88f, 1e-5);

    // A speed pattern previews as a flat line at mid-height; positions past the loop's end show
    // where the needle plays them, as the lanes do (1.7 is 0.7 of the loop).
    KorvanePatternPreset speed;
    speed.record = { { 0, -3 }, { 1, 3 } };
    bank().installPattern (5, speed);
    bank().installPattern (6, constantPosition (1.7f));
    render();

    EXPECT_TRUE (keyboard->slotFilled[5]);
    for (const auto v : keyboard->previews[5])
        EXPECT_FLOAT_EQ (v, 0.5f);
    for (const auto v : keyboard->previews[6])
        EXPECT_NEAR (v, 0.7f, 1e-5f);
}

TEST_F (KeyboardFixture, PreviewsAreRebuiltOnlyWhenTheBankVersionMoves)
{
    render();
    keyboard->previews[0][0] = 0.99f; // a marker the cache keeps until the bank changes

    render();
    EXPECT_FLOAT_EQ (keyboard->previews[0][0], 0.99f) << "no bank change, no rebuild";

    // A change made elsewhere (the editor writing a live take) shows at the next paint.
    bank().installPattern (0, constantPosition (0.25f));
    render();
    EXPECT_FLOAT_EQ (keyboard->previews[0][0], 0.25f);

    // A slot that empties keeps its old samples but is no longer drawn as filled.
    PatternSlotBankTestAccess (bank()).clearSlot (0);
    render();
    EXPECT_FALSE (keyboard->slotFilled[0]);
    EXPECT_FLOAT_EQ (keyboard->previews[0][0], 0.25f);
}

//==============================================================================
// What is drawn, probed at pixels that matter.

TEST_F (KeyboardFixture, PreviewLinesSitWhereTheirValuesSay)
{
    bank().installPattern (4, constantPosition (1.0f)); // along the top of the preview area
    KorvanePatternPreset speed;
    bank().installPattern (5, speed);                   // flat at mid-height
    keyboard->selectedSlot = 7;
    const auto image = render();

    for (const int key : { 4, 5 })
    {
        const auto area = keyboard->previewArea (key);
        const auto x = (int) area.getCentreX();
        const auto lineY = key == 4 ? (int) area.getY() : (int) area.getCentreY();
        const auto offY = key == 4 ? (int) area.getCentreY() : (int) area.getY() + 2;
        const auto body = bodyPixel (image, key);

        EXPECT_GT (channelSum (image.getPixelAt (x, lineY)), channelSum (body) + 150) << "key " << key << " line missing";
        EXPECT_TRUE (near (image.getPixelAt (x, offY), body, 3)) << "key " << key << " drawn off the line";
    }
}

TEST_F (KeyboardFixture, BodyColoursForHoverSelectionAndPlay)
{
    keyboard->selectedSlot = 2;
    keyboard->hoveredKey = 4;
    keyboard->playingNote = 60 + 7;
    auto image = render();

    EXPECT_TRUE (near (bodyPixel (image, 0), Palette::surface, 1));                    // light key
    EXPECT_TRUE (near (bodyPixel (image, 1), juce::Colour (0xFF121314), 1));           // dark key (C#)
    EXPECT_TRUE (near (bodyPixel (image, 4), Palette::surface.brighter (0.12f), 1));   // hovered
    EXPECT_TRUE (near (bodyPixel (image, 2), Palette::surface.overlaidWith (Palette::accent.withAlpha (0.14f)), 2));
    EXPECT_TRUE (near (bodyPixel (image, 7), Palette::surface.overlaidWith (Palette::accent.withAlpha (0.34f)), 2));

    // Playing dot at the top right of the playing key only.
    const auto dotX = (int) (keyboard->keyX (7) + keyboard->keyWidth() - 11.0f + 2.5f);
    EXPECT_TRUE (near (image.getPixelAt (dotX, 9), Palette::accentLight, 4));
    const auto noDotX = (int) (keyboard->keyX (2) + keyboard->keyWidth() - 11.0f + 2.5f);
    EXPECT_FALSE (near (image.getPixelAt (noDotX, 9), Palette::accentLight, 40));

    // Hovering the selected key does not lighten it.
    const auto selectedBody = bodyPixel (image, 2);
    keyboard->hoveredKey = 2;
    image = render();
    EXPECT_EQ (bodyPixel (image, 2), selectedBody);
}

TEST_F (KeyboardFixture, EmptySlotsShowDashedFramesAndThePlusSign)
{
    keyboard->selectedSlot = 3; // empty and selected
    const auto image = render();

    // Selected, empty: a solid accent-light frame and a brighter plus sign.
    EXPECT_TRUE (near (image.getPixelAt ((int) keyboard->keyX (3), height / 2), Palette::accentLight, 12));

    auto plusPixel = [&] (int key)
    {
        const auto area = keyboard->previewArea (key);
        return image.getPixelAt ((int) area.getCentreX() + 2, (int) area.getCentreY());
    };
    EXPECT_GT (channelSum (plusPixel (3)), channelSum (plusPixel (5)) + 100);
    EXPECT_GT (channelSum (plusPixel (5)), channelSum (bodyPixel (image, 5)) + 100);

    // Unselected, empty: the left edge alternates between dashes and gaps.
    auto countDashes = [&] (int key)
    {
        int on = 0, off = 0;
        const auto x = (int) keyboard->keyX (key);
        const auto body = bodyPixel (image, key);
        for (int y = 10; y < 36; ++y)
            (channelSum (image.getPixelAt (x, y)) > channelSum (body) + 20 ? on : off) += 1;
        return std::make_pair (on, off);
    };

    const auto [on, off] = countDashes (5);
    EXPECT_GE (on, 8) << "dash pixels";
    EXPECT_GE (off, 8) << "gap pixels";

    // A filled slot has a continuous (faint) frame, no gaps.
    const auto filled = countDashes (0);
    EXPECT_TRUE (filled.first == 0 || filled.second == 0) << filled.first << " on, " << filled.second << " off";
}

TEST_F (KeyboardFixture, SelectedKeyNameIsInTextColourOthersMuted)
{
    keyboard->selectedSlot = 4;
    const auto image = render();

    auto brightestInNameBand = [&] (int key)
    {
        int best = 0;
        for (int y = 0; y < 17; ++y)
            for (int x = (int) keyboard->keyX (key) + 7; x < (int) (keyboard->keyX (key) + keyboard->keyWidth()) - 14; ++x)
                best = std::max (best, channelSum (image.getPixelAt (x, y)));
        return best;
    };

    EXPECT_GT (brightestInNameBand (4), 680);                       // text: F4F4F2
    EXPECT_LT (brightestInNameBand (5), 640);                       // muted at 0.9 on a light key
    EXPECT_LT (brightestInNameBand (6), brightestInNameBand (5));   // muted at 0.65 on a dark key
    EXPECT_GT (brightestInNameBand (6), 300);                       // but drawn

    for (int j = 0; j < 12; ++j)
        EXPECT_EQ (SequencerKeyboard::isDarkKey (j), j == 1 || j == 3 || j == 6 || j == 8 || j == 10) << "key " << j;
}

TEST_F (KeyboardFixture, TooSmallToHoldTheKeysDrawsNothingAndHitsNothing)
{
    for (const auto size : { juce::Point<int> (40, 46), juce::Point<int> (0, 0), juce::Point<int> (764, 0) })
    {
        keyboard->setSize (size.x, size.y);
        juce::Image image (juce::Image::ARGB, 800, 50, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        keyboard->paint (g);
        EXPECT_EQ (image.getPixelAt (5, 5).getAlpha(), 0) << size.x << " x " << size.y;
        EXPECT_EQ (keyboard->seenVersion, bank().getVersion()) << "previews still follow the bank";
        if (size.y == 0)
        {
            EXPECT_EQ (keyboard->keyAt ({ 5.0f, 0.0f }), -1) << size.x << " x " << size.y;
        }
    }
}

// A review picture for people, never compared: build/gallery/sequencer_keyboard.png.
TEST_F (KeyboardFixture, WritesReviewImage)
{
    bank().installPattern (5, constantPosition (1.0f));
    keyboard->selectedSlot = 2;
    keyboard->hoveredKey = 4;
    keyboard->playingNote = 60;
    keyboard->setSize (width * 2, height * 2);
    const auto image = render();

    const auto folder = juce::File (KORVANE_BUILD_DIR).getChildFile ("gallery");
    folder.createDirectory();
    const auto file = folder.getChildFile ("sequencer_keyboard.png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    juce::PNGImageFormat().writeImageToStream (image, out);
}

// The segment operations committing into the processor's bank, as the drawer wires them: the
// keyboard's next paint shows what was placed.
TEST_F (KeyboardFixture, PlacedSegmentShowsInTheSlotPreview)
{
    SegmentLibrary library { juce::File() };
    library.rebuild();
    SegmentPlacement placement { library };

    const int slot = 3;
    auto pattern = bank().getSlotPattern (slot); // the "Empty" speed pattern
    placement.pattern = &pattern;
    placement.commitPattern = [&]
    {
        pattern.note = 60 + slot;
        pattern.sanitise();
        bank().installPattern (slot, pattern);
    };

    render();
    EXPECT_FALSE (keyboard->slotFilled[(size_t) slot]);

    // "Forward Backward 1 - Classic" (2 beats, 0.16 -> 0.84 -> 0.16) over the whole pattern.
    ASSERT_EQ (library.segments[3].preset.name, "Forward Backward 1 - Classic");
    placement.dropSegment (3, 0.0f);
    ASSERT_TRUE (placement.placementActive);
    render();

    ASSERT_TRUE (keyboard->slotFilled[(size_t) slot]);
    const auto committed = bank().getSlotPattern (slot);
    EXPECT_TRUE (committed.recordPosition) << "a position segment turns the speed pattern into a position pattern";
    // The preview shows the placed path where the needle plays it: past the loop's end folded
    // back into the loop, as the lanes show it.
    auto pathAt = [&] (int k) { return evaluateCurve (committed.record, (float) k / 31.0f, false, committed.startPos, true); };
    for (int k = 0; k < 32; ++k)
        EXPECT_NEAR (keyboard->previews[(size_t) slot][(size_t) k], foldIntoLoop (pathAt (k)), 1e-5f) << "sample " << k;
    // Without a sample the old speed pattern stood at its start: the inserted gesture begins and
    // ends there and swings about it in between.
    EXPECT_NEAR (keyboard->previews[(size_t) slot][0], committed.startPos, 1e-5);
    EXPECT_GT (pathAt (15), pathAt (0) + 0.2f);
}
