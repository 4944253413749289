/*
 * Checks CreditsOverlay: the close button's text, tooltip, placement and callback, the centred
 * card's size limits, the contributor and closing texts, and what paint puts over a white
 * background, pixel by pixel. The fixture builds the overlay at 1040 × 760 with a counting close
 * callback and the shared look-and-feel, and detaches that look-and-feel before the overlay is
 * destroyed.
 */
#include "editor_overlays/OverlayTestSupport.h"

#include "editor/CreditsOverlay.h"
#include "look/DrawingKit.h"
#include "look/Fonts.h"
#include "look/Palette.h"

using namespace overlays;

namespace
{
struct CreditsOverlayTest : GuiTest
{
    int closes = 0;
    // closes counts the calls to the callback passed to the constructor.
    std::unique_ptr<CreditsOverlay> overlay = std::make_unique<CreditsOverlay> ([this] { ++closes; });

    CreditsOverlayTest()
    {
        overlay->setLookAndFeel (lookAndFeel.get());
        overlay->setSize (1040, 760);
    }
    ~CreditsOverlayTest() override { overlay->setLookAndFeel (nullptr); }
};
}

TEST_F (CreditsOverlayTest, CloseButtonIsTheCornerXWithItsTooltipAndCallsOnClose)
{
    EXPECT_FALSE (overlay->isOpaque());
    auto& close = overlay->closeButton;
    EXPECT_EQ (close.getButtonText(), "X");
    EXPECT_EQ (close.getComponentID(), "helpClose");
    EXPECT_EQ (close.getTooltip(), "Close credits");
    EXPECT_TRUE (close.isVisible());
    EXPECT_EQ (close.getParentComponent(), overlay.get());

    clickButton (close);
    EXPECT_EQ (closes, 1);
}

TEST_F (CreditsOverlayTest, CloseButtonStaysInTheTopRightWhateverTheCard)
{
    for (auto size : { juce::Point<int> (1040, 760), juce::Point<int> (880, 643), juce::Point<int> (90, 100) })
    {
        overlay->setSize (size.x, size.y);
        // The button is 42 px square and sits 16 px from the top and right edges: at 1040 wide, x
        // = 1040 − 58 = 982.
        EXPECT_EQ (overlay->closeButton.getBounds(), juce::Rectangle<int> (size.x - 58, 16, 42, 42)) << size.toString();
    }
}

TEST_F (CreditsOverlayTest, MissingCallbackIsNotCalled)
{
    // Built with no callback; the test passes if clicking close does not crash.
    CreditsOverlay bare;
    bare.setSize (400, 400);
    clickButton (bare.closeButton);
    SUCCEED();
}

TEST_F (CreditsOverlayTest, CardIsCentredAndAtMost480By440)
{
    struct Case { int w, h; juce::Rectangle<float> card; };
    // The card keeps margins of at least 20 px at the sides and 30 px above and below, and is
    // capped at 480 × 440: 401 − 40 = 361 wide and 300 − 60 = 240 high.
    const Case cases[] = {
        { 1040, 760, { 280, 160, 480, 440 } },
        { 90, 100, { 20, 30, 50, 40 } },
        { 401, 300, { 20, 30, 361, 240 } },
        { 30, 50, { 15, 25, 0, 0 } },  // smaller than the margins: an empty card, never a negative one
    };
    for (const auto& c : cases)
        EXPECT_EQ (CreditsOverlay::cardArea (c.w, c.h), c.card) << c.w << " x " << c.h << ": "
                                                                << CreditsOverlay::cardArea (c.w, c.h).toString();
}

TEST_F (CreditsOverlayTest, ContributorLinesAreThreeShortUpperCaseLinesThatFitTheirColumn)
{
    // Column width at the editor's size: round(280 + 480 - (280 + 0.48 x 480) - 30) = 220.
    const auto font = makeFont (11.0f, 2, 0.16f);
    ASSERT_EQ (CreditsOverlay::contributorLines.size(), 3u);
    for (const auto* line : CreditsOverlay::contributorLines)
    {
        const juce::String s (line);
        EXPECT_TRUE (s.isNotEmpty());
        EXPECT_EQ (s, s.toUpperCase()) << line;
        // Each line must fit the 220 px column.
        EXPECT_LE (textWidth (font, s), 220.0f) << line << " would be cut";
    }
    // 424 is the divider's span, 732 − 308.
    EXPECT_LE (textWidth (makeFont (9.5f, 2, 0.12f), CreditsOverlay::closingLine), 424.0f);
    EXPECT_STREQ (CreditsOverlay::closingLine, "THANK YOU FOR BEING PART OF THE SOUND");
}

TEST_F (CreditsOverlayTest, PaintDrawsBackdropCardBorderWordmarkAndTexts)
{
    const auto image = render (*overlay, juce::Colours::white);
    saveReviewImage (image, "gallery", "credits_overlay");

    // Backdrop: white under black at 0xC9 leaves 255 - 201 = 54.
    for (auto p : { juce::Point<int> (10, 700), juce::Point<int> (270, 380), juce::Point<int> (900, 600) })
        EXPECT_LE (channelDistance (image.getPixelAt (p.x, p.y), juce::Colour (0xFF363636)), 1)
            << p.toString() << " " << hex (image.getPixelAt (p.x, p.y));

    // Card (280, 160, 480, 440): panel inside, a brand-coloured border along its edges.
    EXPECT_LE (channelDistance (image.getPixelAt (680, 240), Palette::panel), 2) << hex (image.getPixelAt (680, 240));
    // Points two pixels inside each of the card's four edges.
    for (auto p : { juce::Point<int> (282, 380), juce::Point<int> (757, 380), juce::Point<int> (520, 162), juce::Point<int> (520, 597) })
        EXPECT_TRUE (isColourful (image.getPixelAt (p.x, p.y), 30)) << p.toString() << " " << hex (image.getPixelAt (p.x, p.y));
    // Ten pixels inside, the border has already given way to the panel.
    EXPECT_FALSE (isColourful (image.getPixelAt (290, 380), 10)) << "the border is thin";

    // Divider at y 272 from x 308 to 732, a hairline over the panel.
    const auto divider = image.getPixelAt (520, 272);
    EXPECT_GT (divider.getRed(), Palette::panel.getRed() + 15) << hex (divider);
    EXPECT_LE (channelDistance (image.getPixelAt (520, 274), Palette::panel), 2);
    EXPECT_LE (channelDistance (image.getPixelAt (300, 272), Palette::panel), 2) << "the divider keeps 28 px from the edge";

    // Wordmark in its box (310, 194, 250 x 32), white.
    EXPECT_GT (countPixels (image, { 310, 194, 250, 32 }, [] (juce::Colour c) { return c.getBrightness() > 0.9f; }), 100);

    const auto bright = [] (juce::Colour c) { return c.getBrightness() > 0.9f; };
    const auto inked = [] (juce::Colour c) { return c.getBrightness() > 0.3f; };

    // Caption in muted grey; first contributor line bright, the others muted.
    EXPECT_GT (countPixels (image, { 310, 300, 120, 20 }, inked), 20) << "caption";
    EXPECT_EQ (countPixels (image, { 310, 300, 120, 20 }, bright), 0) << "caption is muted";
    EXPECT_GT (countPixels (image, { 510, 300, 220, 24 }, bright), 20) << "first line";
    for (int i = 1; i < 3; ++i)
    {
        const juce::Rectangle<int> box (510, 300 + 36 * i, 220, 24);
        EXPECT_GT (countPixels (image, box, inked), 20) << "line " << i;
        EXPECT_EQ (countPixels (image, box, bright), 0) << "line " << i << " is muted";
    }
    // Nothing left of the contributor column between the caption and the closing line but the caption.
    EXPECT_EQ (countPixels (image, { 310, 330, 190, 200 }, inked), 0);

    // Closing line, dim.
    const juce::Rectangle<int> closing (310, 558, 424, 18);
    // Brightness between 0.25 and 0.65 makes the closing line dim yet visible.
    EXPECT_GT (countPixels (image, closing, [] (juce::Colour c) { return c.getBrightness() > 0.25f; }), 20);
    EXPECT_EQ (countPixels (image, closing, [] (juce::Colour c) { return c.getBrightness() > 0.65f; }), 0);
}

TEST_F (CreditsOverlayTest, TinyOverlayKeepsTheCardAndCutsTheTexts)
{
    overlay->setSize (90, 100);  // card (20, 30, 50, 40)
    const auto image = render (*overlay, juce::Colours::white);
    EXPECT_LE (channelDistance (image.getPixelAt (5, 90), juce::Colour (0xFF363636)), 1) << "backdrop";
    // x 21 is one pixel inside the card's left edge at 20.
    EXPECT_TRUE (isColourful (image.getPixelAt (21, 50), 30)) << "border " << hex (image.getPixelAt (21, 50));
    // The contributor column and the closing line have no width left: nothing near-white
    // appears beside the caption.
    EXPECT_EQ (countPixels (image, { 0, 0, 32, 100 }, [] (juce::Colour c) { return c.getBrightness() > 0.9f; }), 0);
}
