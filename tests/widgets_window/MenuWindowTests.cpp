#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "common/ImageProbes.h"
#include "common/JuceGuiEnvironment.h"
#include "common/RealWindow.h"
#include "look/KorvaneLookAndFeel.h"

#include <iostream>

// Real popup menu windows on an X display. Run under scripts/with-display.sh (Xvfb and twm); the
// tests skip themselves when there is no display.
namespace
{
    [[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment (new JuceGuiEnvironment());

    // Remembers where JUCE put each menu window before the animation took over.
    struct RecordingLookAndFeel : public KorvaneLookAndFeel
    {
        struct Prepared
        {
            juce::Component::SafePointer<juce::Component> window;
            juce::Point<int> origin;
        };

        std::vector<Prepared> prepared;

        void preparePopupMenuWindow (juce::Component& window) override
        {
            prepared.push_back ({ &window, window.getPosition() });
            KorvaneLookAndFeel::preparePopupMenuWindow (window);
        }
    };

    // A desktop window for the menu to float over. A menu closes itself when no window of the
    // process has the focus, so the window takes the input (takeInput), with the pointer resting in
    // its corner, away from where the menus open.
    struct BackdropWindow : public juce::Component
    {
        BackdropWindow()
        {
            setOpaque (true);
            setWantsKeyboardFocus (true);
            setBounds (400, 300, 500, 400);
            addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
            setVisible (true);
            toFront (true);
        }

        ~BackdropWindow() override { removeFromDesktop(); }

        std::string takeInput() { return realwindow::takeInput (*this, getLocalBounds().getBottomRight() - juce::Point<int> (20, 20)); }

        void paint (juce::Graphics& g) override
        {
            g.fillAll (juce::Colour (0xFF203040));
            g.setColour (juce::Colours::orange);
            g.fillRect (getLocalBounds().reduced (60));
        }
    };

    juce::PopupMenu makeMenu (juce::LookAndFeel& lf)
    {
        juce::PopupMenu sub;
        sub.addItem (100, "Inner");

        juce::PopupMenu menu;
        menu.setLookAndFeel (&lf);
        for (int i = 1; i <= 6; ++i)
            menu.addItem (i, "Item " + juce::String (i), true, i == 2);
        menu.addSeparator();
        menu.addItem (7, "Disabled", false);
        menu.addSubMenu ("More", sub);
        return menu;
    }

    using realwindow::pump;

    class MenuWindowTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            KORVANE_REQUIRE_WINDOWS (true);
        }

        void TearDown() override
        {
            juce::PopupMenu::dismissAllActiveMenus();
            pump (50);
        }
    };
}

TEST_F (MenuWindowTest, realMenuDropsInAndReachesItsOriginWithOpaqueItems)
{
    RecordingLookAndFeel lf;
    BackdropWindow backdrop;

    // A menu closes itself when the process loses the focus, and a program outside the test can
    // still take it. Such a run says nothing about the animation: take the input back, try again.
    juce::Component* window = nullptr;
    RecordingLookAndFeel::Prepared* prepared = nullptr;
    int highestLift = 0;
    float lowestItemAlpha = 1.0f;

    for (int attempt = 1; attempt <= 3 && window == nullptr; ++attempt)
    {
        lf.prepared.clear();
        const auto input = backdrop.takeInput();
        ASSERT_TRUE (input.empty()) << input;

        const auto shownAt = juce::Time::getMillisecondCounterHiRes();
        makeMenu (lf).showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea ({ 500, 360, 1, 1 }));

        ASSERT_EQ (lf.prepared.size(), 1u) << "the menu window was not prepared by the look and feel";
        prepared = &lf.prepared.front();
        ASSERT_NE (prepared->window.getComponent(), nullptr);

        EXPECT_TRUE (prepared->window->isOnDesktop());
        EXPECT_FALSE (prepared->window->isOpaque()) << "the glass paints the background";
        EXPECT_NE (prepared->window->getComponentEffect(), nullptr);

        // Watch the drop: at some point the window is above its origin and the items still fading.
        highestLift = 0;
        lowestItemAlpha = 1.0f;
        while (juce::Time::getMillisecondCounterHiRes() - shownAt < 600.0 && prepared->window != nullptr)
        {
            pump (4);
            if (auto* w = prepared->window.getComponent())
            {
                highestLift = juce::jmax (highestLift, prepared->origin.y - w->getY());
                for (auto* item : w->getChildren())
                    lowestItemAlpha = juce::jmin (lowestItemAlpha, item->getAlpha());
            }
        }

        window = prepared->window.getComponent();
        if (window == nullptr)
            std::cerr << "attempt " << attempt << ": the menu lost the focus and closed (" << windowmanager::inputState()
                      << "); trying again\n";
    }

    ASSERT_NE (window, nullptr) << "the menu closed by itself three times: " << windowmanager::inputState();

    EXPECT_GT (highestLift, 0) << "the window never dropped in";
    EXPECT_LT (lowestItemAlpha, 1.0f) << "the items never faded in";

    EXPECT_EQ (window->getPosition(), prepared->origin);
    EXPECT_EQ (window->getAlpha(), 1.0f);
    ASSERT_GT (window->getNumChildComponents(), 0);
    for (auto* item : window->getChildren())
        EXPECT_EQ (item->getAlpha(), 1.0f);

    EXPECT_FALSE (lf.isPopupTickerRunning()) << "nothing left to animate";
    ASSERT_FALSE (lf.getGlassEffects().empty());
    EXPECT_TRUE (lf.getGlassEffects().back()->backdrop.isValid()) << "the backdrop window lies behind the menu";

    // What the window shows (glass over the blurred backdrop, items on top), for review.
    const auto shot = window->createComponentSnapshot (window->getLocalBounds());
    const auto middle = shot.getPixelAt (shot.getWidth() / 2, shot.getHeight() / 2);
    EXPECT_GT (middle.getAlpha(), 200) << middle.toDisplayString (true);

    const auto file = juce::File (KORVANE_BUILD_DIR).getChildFile ("menu_window.png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    EXPECT_TRUE (out.openedOk() && juce::PNGImageFormat().writeImageToStream (shot, out));
}

TEST_F (MenuWindowTest, realMenuShowsNoItemBeforeItsDropInStarts)
{
    RecordingLookAndFeel lf;
    BackdropWindow backdrop;
    const auto input = backdrop.takeInput();
    ASSERT_TRUE (input.empty()) << input;

    makeMenu (lf).showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea ({ 500, 360, 1, 1 }));
    ASSERT_EQ (lf.prepared.size(), 1u);
    auto* window = lf.prepared.front().window.getComponent();
    ASSERT_NE (window, nullptr);

    // Shown on the desktop, no animation step yet: what the first paint draws.
    ASSERT_TRUE (window->isShowing());
    ASSERT_FALSE (lf.getPopupAnimations().empty());
    EXPECT_FALSE (lf.getPopupAnimations().front().started);
    ASSERT_GT (window->getNumChildComponents(), 0);
    for (auto* item : window->getChildren())
        EXPECT_EQ (item->getAlpha(), 0.0f) << item->getName();

    // No text of any item in that paint: the rows' text area is as plain as the glass beside it.
    const auto shot = window->createComponentSnapshot (window->getLocalBounds());
    const int bright = countPixels (shot, shot.getBounds(), [] (juce::Colour c) { return c.getBrightness() > 0.6f; });
    EXPECT_LT (bright, 20) << "item text drawn before the drop-in";
}

TEST_F (MenuWindowTest, destroyingTheLookAndFeelWhileAMenuIsOpenIsSafe)
{
    auto lf = std::make_unique<RecordingLookAndFeel>();
    BackdropWindow backdrop;

    juce::Component::SafePointer<juce::Component> window;

    for (int attempt = 1; attempt <= 3 && window == nullptr; ++attempt)
    {
        lf->prepared.clear();
        const auto input = backdrop.takeInput();
        ASSERT_TRUE (input.empty()) << input;

        makeMenu (*lf).showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea ({ 520, 380, 1, 1 }));
        ASSERT_EQ (lf->prepared.size(), 1u);
        window = lf->prepared.front().window;

        pump (80);   // mid-animation: ticker running, glass attached (unless the focus went elsewhere)
    }

    ASSERT_NE (window.getComponent(), nullptr) << "the menu closed by itself three times: " << windowmanager::inputState();
    EXPECT_TRUE (lf->isPopupTickerRunning());
    EXPECT_NE (window->getComponentEffect(), nullptr);

    lf.reset();
    ASSERT_NE (window.getComponent(), nullptr);
    EXPECT_EQ (window->getComponentEffect(), nullptr) << "the window must not keep a pointer to a deleted effect";

    // The window keeps painting (with JUCE's default look) and can be closed.
    window->repaint();
    pump (300);
    juce::PopupMenu::dismissAllActiveMenus();
    pump (100);
    EXPECT_EQ (window.getComponent(), nullptr);
}
