/*
 * Tests how KorvaneLookAndFeel draws popup menus and animates their windows. Row drawing is
 * checked by painting single rows into blank images and probing pixel alpha and colour, and by
 * comparing sizes and metrics against the row font's text width. The PopupTimeline functions are
 * tested as pure functions of time and item index. The window animation is driven through the
 * fixture: preparePopupMenuWindow registers a window, then stepPopupAnimations advances it against
 * the fixture's stepped clock. The first step after preparation fixes that window's time zero.
 */
#include "WidgetTestSupport.h"

#include "look/Fonts.h"
#include "look/Palette.h"
#include "look/PopupTimeline.h"

#include <cmath>

namespace
{
    // Field order matches drawPopupMenuItem's flag arguments, so the tables' brace lists read
    // positionally; for example { false, true, true } is an active, highlighted row.
    struct RowFlags
    {
        bool separator = false, active = true, highlighted = false, ticked = false, subMenu = false;
    };

    // Paints one row into a 220 x 40 image. The image is larger than most rows, so tests can check
    // that nothing lands outside the row's area. The icon argument is always null.
    juce::Image drawRow (KorvaneLookAndFeel& lf, juce::Rectangle<int> area, RowFlags f, const juce::String& text,
                         const juce::String& shortcut = {}, const juce::Colour* colour = nullptr)
    {
        auto image = blankImage (220, 40);
        juce::Graphics g (image);
        lf.drawPopupMenuItem (g, area, f.separator, f.active, f.highlighted, f.ticked, f.subMenu, text, shortcut, nullptr, colour);
        return image;
    }

    // Uses countPixels only to visit pixels: the lambda always returns false and the count is
    // discarded. Only pixels above alpha 200 are considered, so the result is 0 when none are
    // solid.
    int brightestRed (const juce::Image& image, juce::Rectangle<int> area)
    {
        int best = 0;
        countPixels (image, area, [&best] (juce::Colour c) { if (c.getAlpha() > 200) best = juce::jmax (best, (int) c.getRed()); return false; });
        return best;
    }
}

//==============================================================================
TEST_F (WidgetTest, popupRow_backgroundAndTextColourTable)
{
    // Orange has no blue, so any solid pixel with strong blue must come from some other colour.
    const juce::Colour orange (0xFFFF8000);

    struct Row
    {
        const char* name;
        RowFlags flags;
        const juce::Colour* colour;
        int plateAlpha;          // at (10, 4), a pixel of the row plate away from the text
        int textAlpha;           // brightest text pixel
    };

    // A disabled row loses the highlight plate but keeps the tick plate. The plate alphas are 0.08
    // x 255 = 20.4 and 0.05 x 255 = 12.75, rounded.
    const Row rows[] =
    {
        { "plain",                     {},                              nullptr, 0,  224 },   // text at E0
        { "highlighted",               { false, true, true },           nullptr, 20, 255 },   // plate 0.08, lit text
        { "ticked",                    { false, true, false, true },    nullptr, 13, 255 },   // plate 0.05
        { "ticked and highlighted",    { false, true, true, true },     nullptr, 20, 255 },
        { "highlighted but disabled",  { false, false, true },          nullptr, 0,  77 },    // no plate, disabled text 4D
        { "disabled and ticked",       { false, false, false, true },   nullptr, 13, 77 },
        { "coloured text",             {},                              &orange, 0,  224 },
    };

    for (const auto& row : rows)
    {
        const auto image = drawRow (lf(), { 0, 0, 220, 30 }, row.flags, "Quantise Wg", {}, row.colour);
        // The tolerance of 1 absorbs the rounding of 12.75 and 20.4.
        EXPECT_NEAR (pixel (image, 10, 4).getAlpha(), row.plateAlpha, 1) << row.name << ": plate";
        // Text over the plate: the alphas compose.
        const float composed = 255.0f * (1.0f - (1.0f - (float) row.textAlpha / 255.0f) * (1.0f - (float) row.plateAlpha / 255.0f));
        // Worked case, disabled and ticked: 255 x (1 - (1 - 77/255)(1 - 13/255)) = 255 x (1 -
        // 0.698 x 0.949), which is about 86.
        EXPECT_NEAR (maxAlpha (image, { 14, 4, 120, 24 }), composed, 2.0f) << row.name << ": text";
    }

    // The given colour keeps its hue but takes alpha E0; lit rows ignore it.
    const auto coloured = drawRow (lf(), { 0, 0, 220, 30 }, {}, "Quantise Wg", {}, &orange);
    // A red channel above 250 shows the orange hue survives. The alpha check is done inside
    // brightestRed.
    EXPECT_GT (brightestRed (coloured, { 14, 4, 120, 24 }), 250);
    // Less than 1 means no solid pixel has blue above 100.
    EXPECT_LT (countPixels (coloured, { 14, 4, 120, 24 }, [] (juce::Colour c) { return c.getAlpha() > 200 && c.getBlue() > 100; }), 1)
        << "orange text has no blue";
    const auto litColoured = drawRow (lf(), { 0, 0, 220, 30 }, { false, true, true }, "Quantise Wg", {}, &orange);
    // Solid pixels with blue above 200 cannot be orange, so the highlighted row has ignored the
    // given colour.
    EXPECT_GT (countPixels (litColoured, { 14, 4, 120, 24 }, [] (juce::Colour c) { return c.getAlpha() > 200 && c.getBlue() > 200; }), 0)
        << "a lit row draws in the text colour";
}

TEST_F (WidgetTest, popupRow_separatorIsACentredFadingHairline)
{
    struct Row { int y, h, lineRow; };
    const Row rows[] = { { 0, 9, 4 }, { 10, 6, 13 }, { 3, 7, 6 } };   // yc = y + h/2 + 0.5: the row y + h/2

    for (const auto& row : rows)
    {
        // Worked: y 10, h 6 gives 10 + 3 + 0.5 = 13.5, so row 13. y 3, h 7 uses integer h/2 = 3
        // and gives row 6.
        const auto image = drawRow (lf(), { 0, row.y, 220, row.h }, { true }, "ignored");
        const int middle = pixel (image, 110, row.lineRow).getAlpha();
        EXPECT_NEAR (middle, 26, 2) << "h " << row.h << ": white at 0x1A in the middle";
        // x 14 is just past the 12 px start, where the fade is still almost transparent.
        EXPECT_LT (pixel (image, 14, row.lineRow).getAlpha(), 3) << "fades out at the left end";
        EXPECT_EQ (pixel (image, 5, row.lineRow).getAlpha(), 0) << "starts 12 px in";
        // Every row above and below lineRow must stay empty, so the hairline is exactly one pixel
        // tall.
        EXPECT_EQ (maxAlpha (image, { 0, 0, 220, row.lineRow }), 0) << "one row only";
        EXPECT_EQ (maxAlpha (image, { 0, row.lineRow + 1, 220, 40 }), 0) << "one row only";
    }
}

TEST_F (WidgetTest, popupRow_shortcutAndSubMenuChevron)
{
    // 220 px row: w8 = 212, text width 212 - 10 - 16 = 186 with a sub-menu.
    const auto withSub = drawRow (lf(), { 0, 0, 220, 30 }, { false, true, false, false, true }, "Curves");
    // Chevron about ax = 220 - 4 - 9 = 207, cy = 28/2 + 1 = 15.
    EXPECT_GT (maxAlpha (withSub, { 204, 11, 5, 9 }), 100);
    // "Curves" is short, so the band from x 150 to 200 lies past the text and before the chevron.
    EXPECT_EQ (maxAlpha (withSub, { 150, 0, 50, 30 }), 0) << "nothing between the text and the chevron";

    const auto withoutSub = drawRow (lf(), { 0, 0, 220, 30 }, {}, "Curves");
    // The same right-hand band as the chevron probe, empty when there is no sub-menu.
    EXPECT_EQ (maxAlpha (withoutSub, { 200, 0, 20, 30 }), 0);

    // A row 8 px wide falls back to width 4: the chevron sits around x - 5.
    const auto narrow = drawRow (lf(), { 20, 0, 8, 30 }, { false, true, false, false, true }, {});
    // The row starts at x 20, so the probe from x 13 to 16 covers x - 5.
    EXPECT_GT (maxAlpha (narrow, { 13, 11, 4, 9 }), 60);

    // Shortcut: right-aligned muted text in the last third (at most 74 px) of the text width.
    const auto withShortcut = drawRow (lf(), { 0, 0, 220, 30 }, {}, "Undo", "Ctrl+Z");
    // tw = 198 and tw / 3 = 66, so sw = 66. The probe spans x 146 to 212.
    const int tw = 212 - 10 - 4, sw = juce::jmin (tw / 3, 74);
    EXPECT_GT (maxAlpha (withShortcut, { 14 + tw - sw, 4, sw, 24 }), 150);
    // The strip from x 212 to the image edge (8 px) must stay empty.
    EXPECT_EQ (maxAlpha (withShortcut, { 14 + tw, 0, 220 - 14 - tw, 30 }), 0) << "shortcut ends at the text width";
}

TEST_F (WidgetTest, popupRow_withOptionsPassesTheItemThrough)
{
    // Whether a chevron appears depends on both the sub-menu's contents and the item id. A
    // sub-menu holding only separators shows one only when itemID is 0.
    struct Row { const char* name; int itemId; bool subMenuWithItem; bool expectChevron; };
    const Row rows[] =
    {
        { "sub-menu with an item",          5, true,  true },
        { "only separators, id set",        5, false, false },
        { "only separators, id 0",          0, false, true },
    };

    for (const auto& row : rows)
    {
        juce::PopupMenu sub;
        if (row.subMenuWithItem)
            sub.addItem (1, "Inner");
        else
            sub.addSeparator();

        juce::PopupMenu::Item item ("Segments");
        item.itemID = row.itemId;
        // Each row gets its own copy of the local sub-menu, owned by the item.
        item.subMenu = std::make_unique<juce::PopupMenu> (sub);

        auto image = blankImage (220, 30);
        juce::Graphics g (image);
        // false is the highlighted flag. The probe below is the chevron box from the shortcut
        // test.
        lf().drawPopupMenuItemWithOptions (g, { 0, 0, 220, 30 }, false, item, juce::PopupMenu::Options());

        EXPECT_EQ (maxAlpha (image, { 204, 11, 5, 9 }) > 100, row.expectChevron) << row.name;
    }

    // A transparent item colour means "none": the default text at E0.
    juce::PopupMenu::Item plain ("Delete point");
    plain.itemID = 3;
    // Fully transparent red: if it were used as the text colour, solid pixels would have low
    // green.
    plain.colour = juce::Colour (0x00FF0000);
    auto image = blankImage (220, 30);
    juce::Graphics g (image);
    lf().drawPopupMenuItemWithOptions (g, { 0, 0, 220, 30 }, false, plain, juce::PopupMenu::Options());
    // Default light text has high green, so any solid pixel with green below 100 would mean the
    // transparent red was applied.
    EXPECT_EQ (countPixels (image, image.getBounds(), [] (juce::Colour c) { return c.getAlpha() > 100 && c.getGreen() < 100; }), 0);
}

TEST_F (WidgetTest, popupRow_idealSizesAndFixedMetrics)
{
    // The font that row widths are expected to be measured with.
    const auto font = makeFont (12.0f, 1, 0.0f);

    struct Row { const char* text; bool separator; int widthIn; };
    // widthIn 10 is below the text width and must grow; 500 must be kept. Empty text with 0 yields
    // just the 40 px padding.
    const Row rows[] = { { "Linear", false, 10 }, { "Quantise to grid", false, 10 }, { "Linear", false, 500 },
                         { "", false, 0 }, { "", true, 77 } };

    for (const auto& row : rows)
    {
        int width = row.widthIn, height = -1;
        // The 24 passed in as standard height does not matter: text rows always come out 30 tall.
        lf().getIdealPopupMenuItemSize (row.text, row.separator, 24, width, height);

        if (row.separator)
        {
            EXPECT_EQ (height, 9);
            EXPECT_EQ (width, row.widthIn) << "a separator keeps the width passed in";
            continue;
        }

        // Text width rounded, plus 40 px of padding. The result is the larger of this and the
        // incoming width.
        const int fromFont = juce::roundToInt (textWidth (font, row.text)) + 40;
        EXPECT_EQ (height, 30) << row.text;
        EXPECT_EQ (width, juce::jmax (row.widthIn, fromFont)) << "'" << row.text << "': text width " << textWidth (font, row.text);
    }

    EXPECT_EQ (lf().getMenuWindowFlags(), 0);
    // Matches FakeMenuWindow's 6 px inset of items.
    EXPECT_EQ (lf().getPopupMenuBorderSize(), 6);

    auto image = blankImage (100, 100);
    juce::Graphics g (image);
    lf().drawPopupMenuBackground (g, 100, 100);
    lf().drawPopupMenuBackgroundWithOptions (g, 100, 100, juce::PopupMenu::Options());
    // Both background entry points are drawn into the same image, and neither may leave a pixel.
    EXPECT_TRUE (isBlank (image)) << "the window paints nothing behind its items";
}

//==============================================================================
namespace
{
    // Stands in for a menu window: a component with item children, as JUCE builds it.
    struct FakeMenuWindow
    {
        // Placed at (300, 200) so the animation's vertical offsets are measured from a non-zero
        // origin.
        juce::Component window;
        // Items are inset 6 px and stacked every 30 px, the 30 matching the ideal row height.
        // Declared after window, they are destroyed before it.
        juce::OwnedArray<juce::Component> items;

        explicit FakeMenuWindow (int numItems)
        {
            window.setBounds (300, 200, 160, 20 + 30 * numItems);
            for (int i = 0; i < numItems; ++i)
            {
                auto* item = items.add (new juce::Component());
                window.addAndMakeVisible (item);
                item->setBounds (6, 6 + 30 * i, 148, 30);
            }
        }
    };
}

// A plain TEST with no fixture: the timeline functions depend only on elapsed ms and item index.
TEST (PopupTimelineLaw, springFadesAndStaggerTable)
{
    struct Row { double t; int drop; float windowAlpha; int item; float itemAlpha; };
    // Rows imply that the window alpha is a cubic ease-out over 150 ms, for example 1 - 0.5^3 =
    // 0.875 at 75 ms. Each item's alpha is a quadratic ease-out over 170 ms, starting 22 ms per
    // index later, so item 3 runs from 66 to 236 ms and is 85 ms in at 151.
    const Row rows[] =
    {
        { 0.0,    12, 0.0f,    0, 0.0f },
        { 75.0,   PopupTimeline::dropOffset (75.0), 0.875f, 0, 1.0f - (1.0f - 75.0f / 170.0f) * (1.0f - 75.0f / 170.0f) },
        { 150.0,  PopupTimeline::dropOffset (150.0), 1.0f, 0, 1.0f - (1.0f - 150.0f / 170.0f) * (1.0f - 150.0f / 170.0f) },
        { 66.0,   PopupTimeline::dropOffset (66.0), 1.0f - std::pow (1.0f - 66.0f / 150.0f, 3.0f), 3, 0.0f },   // item 3 starts at 66 ms
        { 236.0,  PopupTimeline::dropOffset (236.0), 1.0f, 3, 1.0f },                                              // and is opaque at 236 ms
        { 151.0,  PopupTimeline::dropOffset (151.0), 1.0f, 3, 1.0f - (1.0f - 85.0f / 170.0f) * (1.0f - 85.0f / 170.0f) },
    };

    for (const auto& row : rows)
    {
        EXPECT_EQ (PopupTimeline::dropOffset (row.t), row.drop) << "t " << row.t;
        EXPECT_NEAR (PopupTimeline::windowAlpha (row.t), row.windowAlpha, 1e-5f) << "t " << row.t;
        EXPECT_NEAR (PopupTimeline::itemAlpha (row.t, row.item), row.itemAlpha, 1e-5f) << "t " << row.t << " item " << row.item;
    }

    // The drop: 12 px above at the start, passing about 1 px below its place, then settling.
    EXPECT_EQ (PopupTimeline::dropOffset (0.0), 12);
    int lowest = 12;
    double lowestAt = 0.0;
    // Samples every millisecond of the 420 ms animation for the lowest offset.
    for (double t = 0.0; t < 420.0; t += 1.0)
    {
        if (PopupTimeline::dropOffset (t) < lowest) { lowest = PopupTimeline::dropOffset (t); lowestAt = t; }
    }
    EXPECT_EQ (lowest, -1) << "overshoot at " << lowestAt << " ms";
    // By the last running millisecond the spring has settled to zero.
    EXPECT_EQ (PopupTimeline::dropOffset (419.0), 0);
    EXPECT_NEAR (PopupTimeline::springEnvelope (0.0), 1.0, 1e-12);
}

TEST_F (WidgetTest, popupAnimation_preparationHidesTheWindowAndAttachesGlass)
{
    FakeMenuWindow menu (4);
    // Made opaque first, so the check below shows that preparation clears it.
    menu.window.setOpaque (true);
    lf().preparePopupMenuWindow (menu.window);

    EXPECT_EQ (menu.window.getAlpha(), 0.0f);
    EXPECT_FALSE (menu.window.isOpaque()) << "the glass paints the background, the window must not fill it";
    ASSERT_EQ (lf().getGlassEffects().size(), 1u);
    EXPECT_EQ (menu.window.getComponentEffect(), lf().getGlassEffects().front().get());
    EXPECT_TRUE (lf().isPopupTickerRunning());
    ASSERT_EQ (lf().getPopupAnimations().size(), 1u);
    // Not started until the first step, which takes the clock reading as time zero.
    EXPECT_FALSE (lf().getPopupAnimations().front().started);
}

TEST_F (WidgetTest, popupAnimation_itemsAreHiddenFromTheFirstPaint)
{
    // The window's own alpha is ignored where windows are not blended; the items must not show
    // before the first animation step gives them their fade.
    FakeMenuWindow menu (4);
    lf().preparePopupMenuWindow (menu.window);
    for (int k = 0; k < menu.items.size(); ++k)
        EXPECT_EQ (menu.items[k]->getAlpha(), 0.0f) << "item " << k;
}

TEST_F (WidgetTest, popupAnimation_timelineWithASteppedClock)
{
    FakeMenuWindow menu (5);
    const auto origin = menu.window.getPosition();
    lf().preparePopupMenuWindow (menu.window);

    // The time between preparation and the first step does not count: t 0 is this reading.
    clock.nowMs = 50000.0;   // the first step starts the clock, whenever it comes
    const double start = clock.nowMs;

    struct Row { double t; bool running; };
    // 419 ms is still running; at 420 the animation ends.
    const Row rows[] = { { 0.0, true }, { 16.0, true }, { 66.0, true }, { 150.0, true }, { 236.0, true },
                         { 300.0, true }, { 419.0, true }, { 420.0, false } };

    for (const auto& row : rows)
    {
        clock.nowMs = start + row.t;
        lf().stepPopupAnimations();

        // The window sits dropOffset px above its origin, for example 12 px at t 0. Once finished,
        // it is back at the origin.
        const int expectedY = row.running ? origin.y - PopupTimeline::dropOffset (row.t) : origin.y;
        EXPECT_EQ (menu.window.getPosition(), juce::Point<int> (origin.x, expectedY)) << "t " << row.t;
        EXPECT_NEAR (menu.window.getAlpha(), row.running ? PopupTimeline::windowAlpha (row.t) : 1.0f, 1.0f / 255.0f) << "t " << row.t;

        for (int k = 0; k < menu.items.size(); ++k)
            EXPECT_NEAR (menu.items[k]->getAlpha(), row.running ? PopupTimeline::itemAlpha (row.t, k) : 1.0f, 1.0f / 255.0f)
                << "t " << row.t << " item " << k;

        // The finished entry is removed and the ticker stops with it.
        EXPECT_EQ (lf().getPopupAnimations().size(), row.running ? 1u : 0u) << "t " << row.t;
        EXPECT_EQ (lf().isPopupTickerRunning(), row.running) << "t " << row.t;
    }

    EXPECT_EQ (menu.window.getPosition(), origin);
    // Only the animation ends; the component effect stays attached.
    EXPECT_EQ (menu.window.getComponentEffect(), lf().getGlassEffects().front().get()) << "the glass stays for the life of the window";
}

TEST_F (WidgetTest, popupAnimation_longMenusJumpToOpaqueAtTheEnd)
{
    FakeMenuWindow menu (20);
    lf().preparePopupMenuWindow (menu.window);

    const double start = clock.nowMs;
    // Time zero for this window.
    lf().stepPopupAnimations();

    clock.nowMs = start + 419.0;
    lf().stepPopupAnimations();
    EXPECT_EQ (menu.items[11]->getAlpha(), 1.0f);
    // Item 12 starts at 12 x 22 = 264 ms and ends at 264 + 170 = 434. Item 11 ends at 242 + 170 =
    // 412.
    EXPECT_LT (menu.items[12]->getAlpha(), 1.0f) << "item 12 fades until 434 ms";
    // Item 19 starts at 418, only 1 ms earlier.
    EXPECT_LT (menu.items[19]->getAlpha(), 0.5f);

    clock.nowMs = start + 420.0;
    lf().stepPopupAnimations();
    // At 420 every item is forced to full alpha, although item 19's own fade would run to 588 ms.
    for (int k = 0; k < 20; ++k)
        EXPECT_EQ (menu.items[k]->getAlpha(), 1.0f) << "item " << k;
}

TEST_F (WidgetTest, popupAnimation_closedWindowIsDroppedAndItsGlassGoesAtTheNextMenu)
{
    auto first = std::make_unique<FakeMenuWindow> (3);
    lf().preparePopupMenuWindow (first->window);
    lf().stepPopupAnimations();

    // Destroys the window and its items while the animation still refers to them.
    first.reset();
    clock.nowMs += 16.0;
    // This step finds the window gone and drops its entry. With no entries left, the ticker stops.
    lf().stepPopupAnimations();
    EXPECT_TRUE (lf().getPopupAnimations().empty());
    EXPECT_FALSE (lf().isPopupTickerRunning());
    EXPECT_EQ (lf().getGlassEffects().size(), 1u) << "the closed window's glass waits for the next menu";

    FakeMenuWindow second (2);
    // Preparing the next menu replaces the leftover glass, so the count stays at 1 and the glass
    // now points at the new window.
    lf().preparePopupMenuWindow (second.window);
    ASSERT_EQ (lf().getGlassEffects().size(), 1u);
    EXPECT_EQ (lf().getGlassEffects().front()->window.get(), &second.window);
}

TEST_F (WidgetTest, popupAnimation_twoMenusAnimateIndependently)
{
    FakeMenuWindow a (2), b (2);
    lf().preparePopupMenuWindow (a.window);
    const double startA = clock.nowMs;
    lf().stepPopupAnimations();

    clock.nowMs = startA + 200.0;
    // b is prepared 200 ms into a's run. Its own time zero is this step, not a's.
    lf().preparePopupMenuWindow (b.window);
    lf().stepPopupAnimations();   // a at 200 ms, b's first step

    clock.nowMs = startA + 420.0;
    lf().stepPopupAnimations();   // a finishes, b at 220 ms
    EXPECT_EQ (a.items[1]->getAlpha(), 1.0f);
    EXPECT_NEAR (b.items[1]->getAlpha(), PopupTimeline::itemAlpha (220.0, 1), 1.0f / 255.0f);
    // Only b remains, 220 ms into its 420 ms run.
    EXPECT_EQ (lf().getPopupAnimations().size(), 1u);
    EXPECT_TRUE (lf().isPopupTickerRunning());
}
