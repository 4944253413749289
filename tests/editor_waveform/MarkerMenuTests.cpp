/*
 * Tests the marker menu on its own, and as the waveform view opens it on a right press when a
 * sample is loaded. rowAt maps a point to row 0, 1 or 2, or to -1 outside them. chooseRow,
 * mouseDown and the outside-click listener either set a cue from the menu's clamped clickPosition
 * or close the menu through onClose, which the MarkerMenuTest fixture counts. WaveformMenuTest
 * puts the view in a top-level window, so placement, deferred deletion and replacement of menus
 * can be checked by pumping the message loop. The paint test renders the menu and probes pixels
 * for the background, corners, swatches and the hovered row's pill.
 */
#include "WaveformTestKit.h"

using namespace wavetest;

namespace
{
// A point in menu coordinates and the row expected there; -1 means outside every row.
struct RowCase
{
    int x, y, row;
};

class MarkerMenuRowAt : public ::testing::TestWithParam<RowCase> {};

TEST_P (MarkerMenuRowAt, MapsPointsToRows)
{
    const auto c = GetParam();
    EXPECT_EQ (MarkerMenu::rowAt ({ c.x, c.y }), c.row) << "at (" << c.x << ", " << c.y << ")";
}

// These boundary pairs pin the row area. It spans x = 6 .. 245 inclusive, with rows 40 px tall
// from y = 50: 50 .. 89 is row 0, 90 .. 129 row 1 and 130 .. 169 row 2, while 170 falls below the
// last row.
INSTANTIATE_TEST_SUITE_P (Waveform, MarkerMenuRowAt, ::testing::Values (
    RowCase { 5, 60, -1 },   RowCase { 6, 60, 0 },    RowCase { 245, 60, 0 },  RowCase { 246, 60, -1 },
    RowCase { 100, 49, -1 }, RowCase { 100, 50, 0 },  RowCase { 100, 89, 0 },  RowCase { 100, 90, 1 },
    RowCase { 100, 129, 1 }, RowCase { 100, 130, 2 }, RowCase { 100, 169, 2 }, RowCase { 100, 170, -1 },
    RowCase { 100, 20, -1 }, RowCase { 100, 180, -1 }));

struct MarkerMenuTest : WaveformTest
{
    // The number of onClose calls, which tells whether an action closed the menu.
    int closes = 0;

    // clickPosition is the loop-relative value a chosen row gives its cue. The onClose lambda
    // captures this, so the menu must not outlive the fixture.
    std::unique_ptr<MarkerMenu> makeMenu (float clickPosition)
    {
        auto menu = std::make_unique<MarkerMenu> (*processor, clickPosition);
        menu->onClose = [this] { ++closes; };
        return menu;
    }
};

TEST_F (MarkerMenuTest, HasItsSizeAndClampsTheClickPosition)
{
    // The placement tests rely on this 252 x 198 size: 126 is half the width, and 198 is the
    // height taken off when the menu goes above a press.
    EXPECT_EQ (makeMenu (0.4f)->getBounds(), juce::Rectangle<int> (0, 0, 252, 198));
    EXPECT_FLOAT_EQ (makeMenu (0.4f)->clickPosition, 0.4f);
    EXPECT_FLOAT_EQ (makeMenu (1.7f)->clickPosition, 1.0f);
    EXPECT_FLOAT_EQ (makeMenu (-0.3f)->clickPosition, 0.0f);
    // Out-of-range values are clamped into 0 .. 1, and NaN is taken as 0.
    EXPECT_FLOAT_EQ (makeMenu (std::numeric_limits<float>::quiet_NaN())->clickPosition, 0.0f);
}

// A row index, the cue and switch IDs that row drives, and the switch state before the choice.
struct ChoiceCase
{
    int row;
    const char* cueId;
    const char* switchId;
    bool wasOn;
};

std::ostream& operator<< (std::ostream& os, const ChoiceCase& c) { return os << c.cueId << (c.wasOn ? " on" : " off"); }

struct MarkerMenuChoice : MarkerMenuTest, ::testing::WithParamInterface<ChoiceCase> {};

TEST_P (MarkerMenuChoice, MovesTheCueAndSwitchesItOnOnlyWhenOff)
{
    const auto& c = GetParam();
    // The switch is set before the watches exist, so this setup is not counted as a gesture.
    set (c.switchId, c.wasOn ? 1.0f : 0.0f);
    GestureWatch cue (param (c.cueId));
    GestureWatch onSwitch (param (c.switchId));

    auto menu = makeMenu (0.6875f);
    // Writes 0.6875 to the row's cue in one gesture, and switches the cue on in a second gesture
    // only when it was off.
    menu->chooseRow (c.row);

    EXPECT_NEAR (raw (c.cueId), 0.6875f, 0.00006f);
    EXPECT_FLOAT_EQ (raw (c.switchId), 1.0f);
    EXPECT_EQ (cue.begins, 1);
    EXPECT_EQ (cue.ends, 1);
    EXPECT_EQ (onSwitch.begins, c.wasOn ? 0 : 1) << "a cue in use only moves";
    EXPECT_EQ (onSwitch.ends, c.wasOn ? 0 : 1);
    EXPECT_EQ (closes, 1);

    // A row must not touch the other rows' cues. Each must still hold its default, converted from
    // normalised form with the parameter's own range.
    for (auto* other : { ParamIDs::cueG3, ParamIDs::cueA3, ParamIDs::cueB3 })
        if (juce::String (other) != c.cueId)
        {
            EXPECT_FLOAT_EQ (raw (other), param (other).convertFrom0to1 (param (other).getDefaultValue())) << other;
        }
}

INSTANTIATE_TEST_SUITE_P (Waveform, MarkerMenuChoice, ::testing::Values (
    ChoiceCase { 0, ParamIDs::cueG3, ParamIDs::cueG3On, false },
    ChoiceCase { 0, ParamIDs::cueG3, ParamIDs::cueG3On, true },
    ChoiceCase { 1, ParamIDs::cueA3, ParamIDs::cueA3On, false },
    ChoiceCase { 1, ParamIDs::cueA3, ParamIDs::cueA3On, true },
    ChoiceCase { 2, ParamIDs::cueB3, ParamIDs::cueB3On, false },
    ChoiceCase { 2, ParamIDs::cueB3, ParamIDs::cueB3On, true }));

TEST_F (MarkerMenuTest, PressesOnRowsChooseWithAnyButton)
{
    auto menu = makeMenu (0.25f);
    // (120, 100) lies in row 1 (y = 90 .. 129), and it is a right press, so either button chooses.
    menu->mouseDown (mouseAt (*menu, 120, 100, right()));   // row 1: A6
    EXPECT_NEAR (raw (ParamIDs::cueA3), 0.25f, 0.00006f);
    EXPECT_FLOAT_EQ (raw (ParamIDs::cueA3On), 1.0f);
    EXPECT_EQ (closes, 1);
}

TEST_F (MarkerMenuTest, PressesOutsideTheRowsDoNothingAndKeepItOpen)
{
    auto menu = makeMenu (0.25f);
    // Each point lies just outside one side of the row area: x = 3 and x = 248 beside it, y = 20
    // above it and y = 185 below it.
    for (auto point : { juce::Point<int> (3, 60), juce::Point<int> (248, 60), juce::Point<int> (100, 20),
                        juce::Point<int> (100, 185) })
        menu->mouseDown (mouseAt (*menu, point.x, point.y, left()));

    EXPECT_EQ (closes, 0);
    for (auto* id : { ParamIDs::cueG3On, ParamIDs::cueA3On, ParamIDs::cueB3On })
        EXPECT_FLOAT_EQ (raw (id), 0.0f) << id;
    // G6 keeps its 0.125 default, so nothing was written.
    EXPECT_FLOAT_EQ (raw (ParamIDs::cueG3), 0.125f);
}

TEST_F (MarkerMenuTest, HoverFollowsTheMouse)
{
    auto menu = makeMenu (0.5f);
    // y = 140 is row 2 and y = 10 is above the rows; mouseExit clears the hover wherever its point
    // is.
    menu->mouseMove (mouseAt (*menu, 100, 140, left()));
    EXPECT_EQ (menu->hoveredRow, 2);
    menu->mouseMove (mouseAt (*menu, 100, 10, left()));
    EXPECT_EQ (menu->hoveredRow, -1);
    menu->mouseMove (mouseAt (*menu, 100, 60, left()));
    EXPECT_EQ (menu->hoveredRow, 0);
    menu->mouseExit (mouseAt (*menu, 300, 60, left()));
    EXPECT_EQ (menu->hoveredRow, -1);
}

TEST_F (MarkerMenuTest, OutsideListenerClosesOnPressesElsewhereOnly)
{
    juce::Component window;
    window.setSize (600, 400);
    juce::Component other;
    window.addAndMakeVisible (other);
    auto menu = makeMenu (0.5f);
    window.addAndMakeVisible (*menu);
    // Registered on the window, so presses on any component in it reach outsideClickListener,
    // which the test calls directly.
    menu->listenForOutsideClicks (window);

    // A point inside the menu's own bounds counts as inside and is ignored.
    menu->outsideClickListener.mouseDown (mouseAt (*menu, 100, 10, left()));
    EXPECT_EQ (closes, 0) << "a press on the menu itself never closes it";
    menu->outsideClickListener.mouseDown (mouseAt (other, 5, 5, left()));
    EXPECT_EQ (closes, 1);
    menu->outsideClickListener.mouseDown (mouseAt (window, 500, 300, right()));
    EXPECT_EQ (closes, 2);

    menu.reset();   // removes its listener from the window; the window then goes without it
}

//==============================================================================
// The waveform opens the menu in its top-level component.
struct WaveformMenuTest : WaveformTest
{
    // The window stands in for the top-level component the menu opens in; the view must be its
    // child before any menu opens.
    std::unique_ptr<juce::Component> window = std::make_unique<juce::Component>();

    void SetUp() override
    {
        window->setSize (1040, 760);
        window->addAndMakeVisible (*view);
        // With the view at (35, 552), view point (x, y) is (x + 35, y + 552) in the window.
        view->setBounds (35, 552, 400, 96);
        set (ParamIDs::loopStart, 0.1f);
        set (ParamIDs::loopEnd, 0.9f);
        installSample (2.0);
    }

    void TearDown() override
    {
        // The view goes first, which removes its menu from the window, as
        // ClosingTheViewTakesTheMenuWithIt shows, while the window still exists.
        view.reset();
        window.reset();
        // Pumps the message loop so callbacks posted by the menus and the pop-in run within the
        // test.
        pumpFor (popInEndsMs);
    }

    // Right-clicks and returns the view's current menu, or nullptr if none opened; with SetUp's
    // sample, a press away from the cues opens one.
    MarkerMenu* openAt (int x, int y)
    {
        click (x, y, right());
        return view->getMarkerMenu();
    }
};

TEST_F (WaveformMenuTest, OpensInTheWindowAboveThePressWithTheLoopRelativePosition)
{
    auto* menu = openAt (300, 48);   // p = 0.75 -> (0.75 - 0.1) / 0.8 of the loop
    ASSERT_NE (menu, nullptr);
    EXPECT_EQ (menu->getParentComponent(), window.get());
    EXPECT_TRUE (menu->isVisible());
    // (0.75 - 0.1) / 0.8 = 0.8125.
    EXPECT_NEAR (menu->clickPosition, 0.8125f, 1.0e-6f);
    // Press at (335, 600) in the window: centred on it, 12 px above.
    EXPECT_EQ (menu->getPosition(), juce::Point<int> (335 - 126, 600 - 198 - 12));
}

// Window size, view bounds, a press in view coordinates, and the expected top-left of the 252 x
// 198 menu in window coordinates.
struct PlacementCase
{
    const char* name;
    juce::Rectangle<int> windowSize, waveformBounds;
    juce::Point<int> press;
    juce::Point<int> expected;
};

std::ostream& operator<< (std::ostream& os, const PlacementCase& c) { return os << c.name; }

// Presses stay clear of the cue markers, which a right press would drag instead.
const PlacementCase placementCases[] = {
    { "room everywhere: above, centred",    { 1040, 760 }, { 35, 552, 400, 96 }, { 160, 48 }, { 69, 390 } },
    { "near the top: below the press",      { 1040, 760 }, { 35, 20, 400, 96 },  { 160, 30 }, { 69, 62 } },
    { "near the right: 8 px inside",        { 1040, 760 }, { 620, 552, 400, 96 }, { 390, 48 }, { 780, 390 } },
    { "near the left: 8 px inside",         { 1040, 760 }, { 0, 552, 400, 96 },  { 10, 48 },  { 8, 390 } },
    { "window too short: pinned to 8",      { 300, 150 },  { 0, 50, 300, 96 },   { 175, 20 }, { 40, 8 } },
};

struct MenuPlacement : WaveformMenuTest, ::testing::WithParamInterface<PlacementCase> {};

// Near the top, the press lands at window y = 50, where 50 - 198 - 12 is negative, so the menu
// goes 12 px below at 62. Near the right, the press is at x = 1010; centring gives 884, whose
// right side 1136 passes 1040 - 8, so the menu moves to 1032 - 252 = 780. In the 300 x 150 window,
// the press at (175, 70) fits neither above nor below (70 + 12 + 198 > 142), so y is pinned to 8
// and x becomes 300 - 8 - 252 = 40.
TEST_P (MenuPlacement, KeepsTheMenuInsideTheWindow)
{
    const auto& c = GetParam();
    // The window is resized before the view is placed, so the view's bounds fall inside it.
    window->setSize (c.windowSize.getWidth(), c.windowSize.getHeight());
    view->setBounds (c.waveformBounds);
    auto* menu = openAt (c.press.x, c.press.y);
    ASSERT_NE (menu, nullptr) << c.name;
    EXPECT_EQ (menu->getPosition(), c.expected) << c.name << ": at " << menu->getPosition().toString();
}

INSTANTIATE_TEST_SUITE_P (Waveform, MenuPlacement, ::testing::ValuesIn (placementCases),
                          [] (const auto& testCase) { return caseName (testCase.param.name); });

TEST_F (WaveformMenuTest, ChoosingARowSetsTheCueAndTheMenuGoesAfterwards)
{
    auto* menu = openAt (300, 48);
    ASSERT_NE (menu, nullptr);
    // SafePointer clears itself when the menu is deleted, so deletion can be seen without touching
    // a dangling pointer.
    juce::Component::SafePointer<juce::Component> alive (menu);

    menu->chooseRow (0);
    EXPECT_NEAR (raw (ParamIDs::cueG3), 0.8125f, 0.00006f);
    EXPECT_FLOAT_EQ (raw (ParamIDs::cueG3On), 1.0f);
    EXPECT_NE (alive.getComponent(), nullptr) << "never deleted inside its own handler";

    // The menu goes only once the message loop runs; afterwards the window holds just the view.
    ASSERT_TRUE (pumpUntil ([&] { return alive == nullptr; }));
    EXPECT_EQ (view->getMarkerMenu(), nullptr);
    EXPECT_EQ (window->getNumChildComponents(), 1);
}

TEST_F (WaveformMenuTest, StaysOpenAfterTheOpeningPressAndClosesOnAnOutsidePress)
{
    auto* menu = openAt (300, 48);
    ASSERT_NE (menu, nullptr);
    pumpFor (50);   // the listener registration runs
    ASSERT_EQ (view->getMarkerMenu(), menu) << "the opening press closed it";

    // (900, 100) is far from the menu, which sits at (209, 390) in the window.
    menu->outsideClickListener.mouseDown (mouseAt (*window, 900, 100, left()));
    ASSERT_TRUE (pumpUntil ([&] { return view->getMarkerMenu() == nullptr; }));
}

TEST_F (WaveformMenuTest, ANewMenuReplacesTheOldOneAndALateCloseSparesIt)
{
    auto* first = openAt (300, 48);
    ASSERT_NE (first, nullptr);
    juce::Component::SafePointer<juce::Component> firstAlive (first);
    first->onClose();   // its deletion is now posted...

    auto* second = openAt (100, 48);   // ...but a new menu comes first
    ASSERT_NE (second, nullptr);
    // Opening the second menu deletes the first at once, without waiting for its posted deletion.
    EXPECT_EQ (firstAlive.getComponent(), nullptr) << "the old menu is deleted when a new one opens";

    pumpFor (50);
    // The first menu's posted close has run by now, and the view must still hold the second menu.
    EXPECT_EQ (view->getMarkerMenu(), second) << "the old menu's late close deleted the new one";
    // (100 / 400 - 0.1) / 0.8 = 0.1875.
    EXPECT_NEAR (second->clickPosition, (0.25f - 0.1f) / 0.8f, 1.0e-6f);
}

TEST_F (WaveformMenuTest, ClosingTheViewTakesTheMenuWithIt)
{
    ASSERT_NE (openAt (300, 48), nullptr);
    // The view and its menu are the window's two children, and closing the view removes both.
    EXPECT_EQ (window->getNumChildComponents(), 2);
    view.reset();
    EXPECT_EQ (window->getNumChildComponents(), 0);
    pumpFor (50);   // the posted registration finds no menu
}

TEST_F (WaveformMenuTest, PopsInFromThePress)
{
    auto* menu = openAt (300, 48);
    ASSERT_NE (menu, nullptr);
    // Checked straight after opening, before any pumping lets the pop-in advance.
    EXPECT_FLOAT_EQ (menu->getAlpha(), 0.0f) << "starts transparent";
    EXPECT_FALSE (menu->getTransform().isIdentity()) << "starts scaled down";
}

//==============================================================================
juce::Image renderMenu (MarkerMenu& menu) { return renderComponent (menu); }

// Perceived brightness on JUCE's 0 .. 1 scale, used to compare the on and off swatches.
float brightness (juce::Colour c) { return c.getPerceivedBrightness(); }

// A pixel counts as colourful when its largest and smallest RGB channels differ by at least 40, so
// black, white and greys never count.
bool colourful (juce::Colour c)
{
    const int hi = juce::jmax (c.getRed(), c.getGreen(), c.getBlue());
    const int lo = juce::jmin (c.getRed(), c.getGreen(), c.getBlue());
    return hi - lo >= 40;
}

// Counts colourful pixels in area, excluding its right and bottom edges as juce::Rectangle defines
// them.
int countColourful (const juce::Image& image, juce::Rectangle<int> area)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += colourful (image.getPixelAt (x, y)) ? 1 : 0;
    return n;
}

TEST_F (MarkerMenuTest, PaintShowsWhichCuesAreOnAndTheHoveredRow)
{
    set (ParamIDs::cueA3On, 1.0f);
    auto menu = makeMenu (0.5f);
    // The hover is set directly rather than by moving the mouse, so only painting is under test.
    menu->hoveredRow = 2;
    const auto image = renderMenu (*menu);
    saveReviewImage (image, "marker-menu-A6-on-B6-hovered");

    // (126, 5) is mid-width and above the rows, so only the background shows there.
    EXPECT_EQ (image.getPixelAt (126, 5).getARGB(), 0xFF000000u) << "black background";
    EXPECT_EQ (image.getPixelAt (1, 1).getAlpha(), 0) << "rounded corner";

    // Swatch centres: (24, y + 20) for rows at y = 50, 90, 130.
    const auto offSwatch = image.getPixelAt (24, 70);
    // A6 is on and G6 is off, so row 1's swatch must be clearly brighter than row 0's.
    const auto onSwatch = image.getPixelAt (24, 110);
    EXPECT_GT (brightness (onSwatch), brightness (offSwatch) + 0.3f)
        << "on " << describe (onSwatch) << " off " << describe (offSwatch);

    // Each pill is 72 x 22 = 1584 px, starting 9 px below its row's top. More than 200 colourful
    // pixels are required in the hovered row's pill, and none in the others.
    const juce::Rectangle<int> pillOfRow[] = { { 162, 59, 72, 22 }, { 162, 99, 72, 22 }, { 162, 139, 72, 22 } };
    EXPECT_EQ (countColourful (image, pillOfRow[0]), 0);
    EXPECT_EQ (countColourful (image, pillOfRow[1]), 0);
    EXPECT_GT (countColourful (image, pillOfRow[2]), 200) << "the hovered row's pill takes the brand fill";
}
}
