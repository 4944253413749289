/*
 * Tests a help overlay that pages through guide entries grouped into sections, dims the editor
 * except a highlighted target, and places a text card in a corner away from that target. The
 * fixture builds the overlay with a close callback that counts calls and a page callback that
 * records the page it finds, gives it the suite's look-and-feel and sizes it to 1040 x 760. Tests
 * drive it through setSection, setPage, turnPage, setTarget and button clicks, then check the
 * header text, entries, button bounds and the static placeCard geometry. Painting tests render
 * over white and sample or count pixels by colour.
 */
#include "editor_overlays/OverlayTestSupport.h"

#include "editor/HelpOverlay.h"
#include "look/Fonts.h"
#include "look/Palette.h"

#include <climits>

using namespace overlays;

namespace
{
struct HelpOverlayTest : GuiTest
{
    // Number of times the overlay invoked its close callback.
    int closes = 0;
    juce::Array<int> pagesSeen;  // the page as onPageChanged found it, once per call

    // The page lambda reads overlay through this at call time, not at construction, so each entry
    // is the page as it stands when the callback fires; the wrap test relies on this to show the
    // report comes after the change.
    std::unique_ptr<HelpOverlay> overlay = std::make_unique<HelpOverlay> ([this] { ++closes; },
                                                                         [this] { pagesSeen.add (overlay->currentPage()); });

    // The 1040 x 760 size is the editor size that every expected card and button rectangle below
    // is computed from.
    HelpOverlayTest()
    {
        overlay->setLookAndFeel (lookAndFeel.get());
        overlay->setSize (1040, 760);
    }
    // Detaches the suite's look-and-feel before the fixture's members, the overlay among them, are
    // torn down.
    ~HelpOverlayTest() override { overlay->setLookAndFeel (nullptr); }
};

// Formats a rectangle for failure messages.
juce::String rectText (juce::Rectangle<float> r) { return r.toString(); }
}

// The header is "NAME  /  page OF count" with a 1-based page, and a fresh overlay has an empty
// target at the origin. It is not opaque, so whatever lies behind it still shows through the
// dimming.
TEST_F (HelpOverlayTest, StartsOnThePlatterGuideWithItsThreeButtons)
{
    EXPECT_EQ (overlay->currentSection(), 0);
    EXPECT_EQ (overlay->currentPage(), 0);
    EXPECT_TRUE (overlay->currentTarget().isEmpty());
    EXPECT_EQ (overlay->currentTarget().getPosition(), juce::Point<float>());
    EXPECT_FALSE (overlay->isOpaque());
    EXPECT_STREQ (overlay->currentEntry().title, "PLATTER / SPEED");
    EXPECT_EQ (overlay->headerText(), "PLATTER  /  1 OF 9");

    // Both navigation buttons share one component ID and the close button has its own; each must
    // be a visible child of the overlay.
    struct Case { juce::TextButton* button; const char* text; const char* id; };
    for (const auto& c : { Case { &overlay->prevButton, "PREV", "helpNav" }, Case { &overlay->nextButton, "NEXT", "helpNav" },
                           Case { &overlay->closeButton, "X", "helpClose" } })
    {
        EXPECT_EQ (c.button->getButtonText(), c.text);
        EXPECT_EQ (c.button->getComponentID(), c.id) << c.text;
        EXPECT_TRUE (c.button->isVisible()) << c.text;
        EXPECT_EQ (c.button->getParentComponent(), overlay.get()) << c.text;
    }
}

TEST_F (HelpOverlayTest, SectionsHoldTheirPagesWithTheExactTexts)
{
    struct Case { int section; const char* name; int pages; int page; const char* title; const char* text; };
    const Case cases[] = {
        { 0, "PLATTER", 9, 0, "PLATTER / SPEED",
          "Drag the record to korvane or nudge playback by hand. SPEED sets playback rate: negative values reverse "
          "playback, while faster rates also raise pitch." },
        { 0, "PLATTER", 9, 8, "BPM / GRID",
          "Set the sample tempo and grid division for snapping. SNAP quantizes loop markers; BOUNDARY chooses STOP, "
          "LOOP or BOUNCE when playback reaches the loop edge." },
        { 1, "PERFORMANCE", 11, 5, "KEY = FADER",
          "When enabled, holding a MIDI key opens the crossfader and releasing it closes the sound. The sample keeps "
          "playing, making this useful for rhythmic cuts." },
        { 1, "PERFORMANCE", 11, 10, "HAND SMOOTHING / MIDI CUT",
          "HAND SMOOTHING softens mouse-driven speed changes. LEARN MIDI CUT assigns the next MIDI note or CC as a "
          "momentary cut control." },
        { 2, "RECORDER", 7, 6, "PREPARE DRAG",
          "Click PREPARE DRAG and wait while the WAV is created in Documents/KorvaneLab/Recordings. Once the label "
          "changes to DRAG WAV, drag it from the control into your DAW." },
        { 3, "SEQUENCER", 6, 3, "GRID & PLAYBACK",
          "Choose the editing grid, enable square cuts for stepped fader motion, and set whether the pattern loops or "
          "continues the sample." },
        { 3, "SEQUENCER", 6, 4, "SMOOTH / HUMANIZE / BACKSPIN",
          "SMOOTH rounds sequencer speed and crossfader changes; the crossfader lane previews its smoothed response. "
          "HUMANIZE varies each hit's start and length. BACKSPIN sets how long the platter travels back toward the next "
          "pattern start after a note ends." },
    };
    // setSection comes first because changing the section resets the page to 0, which would undo
    // an earlier setPage; pageCount and sectionName are static and need no overlay state.
    for (const auto& c : cases)
    {
        EXPECT_EQ (HelpOverlay::pageCount (c.section), c.pages) << c.name;
        EXPECT_EQ (HelpOverlay::sectionName (c.section), c.name);
        overlay->setSection (c.section);
        overlay->setPage (c.page);
        EXPECT_STREQ (overlay->currentEntry().title, c.title) << c.name << " page " << c.page;
        EXPECT_STREQ (overlay->currentEntry().text, c.text) << c.name << " page " << c.page;
    }

    // Every page of every section has a title and a text, and no title repeats.
    juce::StringArray titles;
    // Walks every entry through the static entry lookup, independent of the overlay's current
    // page.
    for (int s = 0; s < HelpOverlay::numSections; ++s)
        for (int p = 0; p < HelpOverlay::pageCount (s); ++p)
        {
            const auto e = HelpOverlay::entry (s, p);
            EXPECT_TRUE (juce::String (e.title).isNotEmpty() && juce::String (e.text).isNotEmpty()) << s << "/" << p;
            EXPECT_FALSE (titles.contains (e.title)) << e.title;
            titles.add (e.title);
        }
    // The four sections' counts sum to 33 (9 + 11 + 7 + 6).
    EXPECT_EQ (titles.size(), 33);
}

TEST_F (HelpOverlayTest, PrevAndNextWrapWithinTheSectionAndReportEveryTurn)
{
    struct Case { int section, page; const char* button; const char* header; };
    const Case cases[] = {
        { 0, 8, "NEXT", "PLATTER  /  1 OF 9" },
        { 0, 0, "PREV", "PLATTER  /  9 OF 9" },
        { 1, 2, "NEXT", "PERFORMANCE  /  4 OF 11" },
        { 1, 2, "PREV", "PERFORMANCE  /  2 OF 11" },
        { 2, 6, "NEXT", "RECORDER  /  1 OF 7" },
        { 3, 0, "PREV", "SEQUENCER  /  6 OF 6" },
        { 3, 5, "NEXT", "SEQUENCER  /  1 OF 6" },
    };
    // pagesSeen is cleared after setSection and setPage, so only the button click's report is
    // counted. Example: section 0 at page 8 plus NEXT wraps to index 0, shown as "1 OF 9".
    for (const auto& c : cases)
    {
        overlay->setSection (c.section);
        overlay->setPage (c.page);
        pagesSeen.clear();
        clickButton (juce::String (c.button) == "NEXT" ? overlay->nextButton : overlay->prevButton);
        EXPECT_EQ (overlay->headerText(), c.header) << c.section << "/" << c.page << " " << c.button;
        ASSERT_EQ (pagesSeen.size(), 1) << c.button;
        // Equal values prove the page was stored before the callback ran.
        EXPECT_EQ (pagesSeen[0], overlay->currentPage()) << "told after the page changed";
        EXPECT_EQ (closes, 0);
    }
}

// Closing neither turns the page nor reports a page change.
TEST_F (HelpOverlayTest, CloseButtonCallsOnCloseOnly)
{
    overlay->setPage (3);
    clickButton (overlay->closeButton);
    EXPECT_EQ (closes, 1);
    EXPECT_EQ (overlay->currentPage(), 3) << "closing keeps the page for the next opening";
    EXPECT_TRUE (pagesSeen.isEmpty());
}

// With no callbacks, clicking both buttons must not invoke empty functions, and NEXT still
// advances from page 0 to 1.
TEST_F (HelpOverlayTest, MissingCallbacksAreNotCalled)
{
    HelpOverlay bare;
    bare.setSize (1040, 760);
    clickButton (bare.nextButton);
    clickButton (bare.closeButton);
    EXPECT_EQ (bare.currentPage(), 1);
}

// Stored indices may lie outside the valid range; reading them wraps the page and clamps the
// section. Examples: page 9 of 9 reads as index 0, page -1 of 11 as 10, page 40 of 6 as 4. Section
// 7 reads as the last section, SEQUENCER, and -2 as the first, PLATTER.
TEST_F (HelpOverlayTest, PagesWrittenOutOfRangeAreReadSafely)
{
    struct Case { int section, page; const char* header; const char* afterNext; };
    const Case cases[] = {
        { 0, 9, "PLATTER  /  1 OF 9", "PLATTER  /  2 OF 9" },           // a page one past the end
        { 1, -1, "PERFORMANCE  /  11 OF 11", "PERFORMANCE  /  1 OF 11" },
        { 3, 40, "SEQUENCER  /  5 OF 6", "SEQUENCER  /  6 OF 6" },      // page left over from a longer section
        { 7, 0, "SEQUENCER  /  1 OF 6", "SEQUENCER  /  2 OF 6" },       // section out of range
        { -2, INT_MIN, "PLATTER  /  8 OF 9", "PLATTER  /  9 OF 9" },  // INT_MIN is 7 mod 9
    };
    for (const auto& c : cases)
    {
        overlay->setSection (c.section);
        overlay->setPage (c.page);
        EXPECT_EQ (overlay->headerText(), c.header) << c.section << "/" << c.page;
        // Even for out-of-range indices, the entry lookup must yield a title pointer.
        EXPECT_NE (overlay->currentEntry().title, nullptr);
        // turnPage starts from the wrapped page, not the raw one: in section 3, stored page 40
        // reads as 4, and one step on gives "6 OF 6".
        overlay->turnPage (1);
        EXPECT_EQ (overlay->headerText(), c.afterNext) << c.section << "/" << c.page;
    }

    // Deltas of any size wrap too.
    overlay->setSection (2);
    // Any delta has to be reduced modulo the page count before it is added, so that page plus
    // delta cannot leave the int range.
    overlay->setPage (0);
    overlay->turnPage (INT_MIN);
    EXPECT_GE (overlay->currentPage(), 0);
    EXPECT_LT (overlay->currentPage(), 7);
    overlay->setPage (6);
    overlay->turnPage (INT_MAX);
    // INT_MAX % 7 is 1 (2147483647 = 7 × 306783378 + 1), so from page 6 the result is (6 + 1) % 7
    // = 0.
    EXPECT_EQ (overlay->currentPage(), (6 + INT_MAX % 7) % 7);
}

// Re-selecting the current section keeps the page; selecting another section starts it at page 0.
TEST_F (HelpOverlayTest, SetSectionStartsAtTheFirstPageAndSetTargetMovesTheButtonsWithTheCard)
{
    overlay->setPage (4);
    overlay->setSection (0);
    EXPECT_EQ (overlay->currentPage(), 4) << "same section: nothing changes";
    overlay->setSection (2);
    EXPECT_EQ (overlay->currentSection(), 2);
    EXPECT_EQ (overlay->currentPage(), 0);

    // A target in the upper left sends the card to the lower right.
    overlay->setTarget ({ 30.0f, 80.0f, 100.0f, 40.0f });
    // The buttons follow the card: its right edge is 462 + 560 = 1022 and its bottom 532 + 210 =
    // 742. PREV sits 182 px and NEXT 98 px in from that right edge, both 39 px above the bottom,
    // each 76 x 28. Close stays 16 px in from the top right corner: 982 + 42 = 1024 = 1040 - 16.
    const auto card = HelpOverlay::placeCard ({ 0, 0, 1040, 760 }, overlay->currentTarget());
    ASSERT_EQ (card, juce::Rectangle<float> (462.0f, 532.0f, 560.0f, 210.0f)) << rectText (card);
    EXPECT_EQ (overlay->prevButton.getBounds(), juce::Rectangle<int> (1022 - 182, 742 - 39, 76, 28));
    EXPECT_EQ (overlay->nextButton.getBounds(), juce::Rectangle<int> (1022 - 98, 742 - 39, 76, 28));
    EXPECT_EQ (overlay->closeButton.getBounds(), juce::Rectangle<int> (982, 16, 42, 42));

    // Half a pixel or less is not a move.
    overlay->setTarget ({ 30.4f, 80.0f, 100.5f, 40.0f });
    EXPECT_EQ (overlay->currentTarget(), juce::Rectangle<float> (30.0f, 80.0f, 100.0f, 40.0f));
}

TEST_F (HelpOverlayTest, CardTakesTheCornerThatCoversLeastOfTheTarget)
{
    const juce::Rectangle<float> editor (0, 0, 1040, 760);
    const juce::Rectangle<float> topLeft (18, 72, 560, 210), topRight (462, 72, 560, 210),
                                 bottomLeft (18, 532, 560, 210), bottomRight (462, 532, 560, 210);
    struct Case { const char* name; juce::Rectangle<float> bounds, target, card; };
    // The four corner cards are 560 x 210, 18 px from the left, right and bottom edges, with tops
    // at y 72. Example of the tie rule: a target covering the whole overlay is centred at (520,
    // 380). The bottom cards' centres, (298, 637) and (742, 637), are equally far and farthest, so
    // bottom left wins. For the "just below" target, centred at (500, 374), bottom right is
    // farther by 242 px versus 202 px in x.
    const Case cases[] = {
        // Free corners: the one farthest from the target.
        { "target lower right", editor, { 800, 600, 200, 120 }, topLeft },
        { "target upper left", editor, { 30, 80, 100, 40 }, bottomRight },
        { "target upper right", editor, { 700, 100, 200, 100 }, bottomLeft },
        // The 18 px margin counts: 17 px below the top-left card still overlaps it.
        { "target just below the top cards", editor, { 300, 299, 400, 150 }, bottomRight },
        // Full overlap everywhere: the farthest centre wins, the earlier on a tie.
        { "target covers the whole overlay", editor, editor, bottomLeft },
        { "empty target", editor, {}, bottomRight },
        { "small overlay", { 0, 0, 300, 150 }, {}, { 18, 94, 264, 38 } },
    };
    for (const auto& c : cases)
    {
        const auto card = HelpOverlay::placeCard (c.bounds, c.target);
        EXPECT_EQ (card, c.card) << c.name << ": got " << rectText (card);
        // The free-margin check applies only to targets narrower than 600 px in the full editor.
        // It excludes the "just below" case, whose 18 px margin reaches y 281 and meets the top
        // cards' bottom edge at 282.
        if (c.target.getWidth() < 600)
        {
            const auto margin = c.target.expanded (18.0f);
            EXPECT_FALSE (card.intersects (margin) && ! c.target.isEmpty() && c.bounds == editor
                          && juce::String (c.name) != "target just below the top cards")
                << c.name;
        }
    }

    // No card can reach the close button, whatever the size.
    for (auto size : { juce::Point<float> (1040, 760), juce::Point<float> (880, 643), juce::Point<float> (300, 150),
                       juce::Point<float> (20, 20) })
        for (auto t : { juce::Rectangle<float> (), juce::Rectangle<float> (0, 0, size.x, size.y) })
        {
            // Across all sizes, down to 20 x 20, the card's top stays at or below y 58, the bottom
            // of the close button (16 + 42), and its size never goes negative.
            const auto card = HelpOverlay::placeCard ({ 0, 0, size.x, size.y }, t);
            EXPECT_GE (card.getY(), 58.0f) << size.toString() << " " << rectText (card);
            EXPECT_GE (card.getWidth(), 0.0f);
            EXPECT_GE (card.getHeight(), 0.0f);
        }
}

//==============================================================================
// Painting.

TEST_F (HelpOverlayTest, PaintDimsAllButTheTargetAndDrawsTheCard)
{
    overlay->setSection (1);
    overlay->setPage (2);
    overlay->setTarget ({ 600, 400, 200, 100 });
    // The target's centre at (700, 450) sends the card to the top left; all pixel coordinates
    // below assume that card.
    ASSERT_EQ (HelpOverlay::placeCard ({ 0, 0, 1040, 760 }, overlay->currentTarget()), juce::Rectangle<float> (18, 72, 560, 210));

    const auto image = render (*overlay, juce::Colours::white);

    // Dimmed: white under black at 0x9E leaves 255 - 158 = 97.
    for (auto p : { juce::Point<int> (300, 600), juce::Point<int> (900, 100), juce::Point<int> (590, 450) })
        EXPECT_LE (channelDistance (image.getPixelAt (p.x, p.y), juce::Colour (0xFF616161)), 1)
            << p.toString() << " " << hex (image.getPixelAt (p.x, p.y));

    // The target and its 2 px margin stay lit; the outline is accent blue.
    for (auto p : { juce::Point<int> (700, 450), juce::Point<int> (600, 450), juce::Point<int> (790, 410) })
        EXPECT_EQ (image.getPixelAt (p.x, p.y), juce::Colours::white) << p.toString() << " " << hex (image.getPixelAt (p.x, p.y));
    // Column 598 lies in the 2 px margin left of the target's edge at 600, where the outline is
    // stroked.
    const auto outline = image.getPixelAt (598, 450);
    EXPECT_GT (outline.getBlue(), outline.getRed() + 40) << hex (outline);

    // The card: panel fill right of the text column, the brand bar along its top edge, blue at
    // the left end and orange at the right.
    EXPECT_LE (channelDistance (image.getPixelAt (570, 150), Palette::panel), 2) << hex (image.getPixelAt (570, 150));
    // Row 73 is one pixel inside the card's top edge at 72, and x 30 and 565 lie near the two ends
    // of its span, 18 to 578.
    const auto barLeft = image.getPixelAt (30, 73), barRight = image.getPixelAt (565, 73);
    EXPECT_GT (barLeft.getBlue(), barLeft.getRed() + 60) << hex (barLeft);
    EXPECT_GT (barRight.getRed(), barRight.getBlue() + 60) << hex (barRight);

    // Header and title in the gradient, body in near-white, hint muted, in their rows.
    const int x0 = 40, y0 = 88;
    const auto gradientInk = [] (juce::Colour c) { return isColourful (c, 40); };
    const auto bodyInk = [] (juce::Colour c) { return c.getBrightness() > 0.85f && ! isColourful (c, 20); };
    EXPECT_GT (countPixels (image, { x0, y0, 516, 14 }, gradientInk), 40) << "header";
    EXPECT_GT (countPixels (image, { x0, y0 + 18, 516, 24 }, gradientInk), 60) << "title";
    EXPECT_GT (countPixels (image, { x0, y0 + 44, 516, 96 }, bodyInk), 200) << "body";
    // The header and title rows together must hold no near-white, uncoloured pixels.
    EXPECT_EQ (countPixels (image, { x0, y0, 516, 44 }, bodyInk), 0) << "header and title are not white";
    EXPECT_GT (countPixels (image, { 40, 246, 220, 22 }, [] (juce::Colour c) { return c.getBrightness() > 0.3f; }), 20)
        << "hint";

    // The buttons sit on the card's lower right.
    EXPECT_EQ (overlay->prevButton.getBounds(), juce::Rectangle<int> (396, 243, 76, 28));
    EXPECT_EQ (overlay->nextButton.getBounds(), juce::Rectangle<int> (480, 243, 76, 28));

    saveReviewImage (image, "gallery", "help_overlay");
}

TEST_F (HelpOverlayTest, TurningThePageRepaintsAnotherTitle)
{
    overlay->setTarget ({ 600, 400, 200, 100 });
    // The title row is the text column's second row, y0 + 18 = 106.
    const juce::Rectangle<int> titleRow (40, 106, 516, 24);
    const auto inkOf = [&]
    {
        const auto image = render (*overlay, juce::Colours::white);
        return countPixels (image, titleRow, [] (juce::Colour c) { return isColourful (c, 40); });
    };
    const int first = inkOf();  // "PLATTER / SPEED"
    overlay->turnPage (1);      // "SAMPLE GAIN"
    const int second = inkOf();
    EXPECT_GT (first, 0);
    EXPECT_GT (second, 0);
    // Each call renders afresh, so different gradient-ink counts in the title row show that
    // turnPage repainted with the new entry's title.
    EXPECT_NE (first, second);
}

// The empty target sits at the origin, so its outlined hole covers pixel (0, 0) but stops short of
// (4, 4), which is dimmed.
TEST_F (HelpOverlayTest, EmptyTargetLeavesOnlyASmallHoleAtTheOrigin)
{
    const auto image = render (*overlay, juce::Colours::white);
    EXPECT_EQ (image.getPixelAt (0, 0), juce::Colours::white) << hex (image.getPixelAt (0, 0));
    for (auto p : { juce::Point<int> (4, 4), juce::Point<int> (10, 0), juce::Point<int> (1035, 5) })
        EXPECT_LE (channelDistance (image.getPixelAt (p.x, p.y), juce::Colour (0xFF616161)), 1) << p.toString();
}

TEST_F (HelpOverlayTest, SmallOverlayGivesTheHeaderAllTheTextHeight)
{
    overlay->setSize (300, 150);  // card (18, 94, 264, 38): J = 6, header 6 px, no title or body
    const auto image = render (*overlay, juce::Colours::white);
    // Left of the buttons: the header's gradient ink only in its own 6 px row; the title row
    // below it has no height and stays free of gradient ink.
    const auto gradientInk = [] (juce::Colour c) { return isColourful (c, 30); };
    // The card's header row starts 16 px below its top at 94, at y 110; the region from 117 down
    // is below it.
    EXPECT_EQ (countPixels (image, { 40, 117, 55, 15 }, gradientInk), 0) << "no title";
    EXPECT_GT (countPixels (image, { 40, 110, 55, 6 }, gradientInk), 0)
        << "header in its 6 px";
}

TEST_F (HelpOverlayTest, EveryBodyTextFitsItsBoxAtTheEditorsSize)
{
    // At every editor size the card is 560 x 210 (the size limits keep it so): a 516 px column
    // and 96 px for the body before the hint line.
    for (auto size : { juce::Point<int> (880, 643), juce::Point<int> (1040, 760), juce::Point<int> (1560, 1140) })
        EXPECT_EQ (HelpOverlay::placeCard ({ 0, 0, (float) size.x, (float) size.y }, {}).getWidth(), 560.0f);

    // Lays out each body with word wrap at the 516 px column width and an effectively unlimited
    // height, so the layout height is that of the whole wrapped text.
    for (int s = 0; s < HelpOverlay::numSections; ++s)
        for (int p = 0; p < HelpOverlay::pageCount (s); ++p)
        {
            juce::AttributedString body;
            body.setWordWrap (juce::AttributedString::byWord);
            body.append (HelpOverlay::entry (s, p).text, makeFont (14.0f, 0, 0.0f), juce::Colours::white);
            juce::TextLayout layout;
            layout.createLayout (body, 516.0f, 10000000.0f);
            EXPECT_LE (layout.getHeight(), 96.0f) << HelpOverlay::entry (s, p).title;
        }
}
