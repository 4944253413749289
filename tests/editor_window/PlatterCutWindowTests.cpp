// The right mouse button held on the disc cuts the sound, as the window tells the musician,
// with the real pointer of the X server while the sample plays. Needs an X display with a window
// manager and xdotool:
// bash scripts/with-display.sh build/tests/korvane_wm_check build/tests/tests_editor_window
#include "EditorHostWindow.h"

namespace
{
using realwindow::pointAt;
using realwindow::pump;
using realwindow::pumpUntil;
using realwindow::xdotool;

struct PlatterCutWindow : SoundingEditorHostWindow
{
    void TearDown() override
    {
        // A right button left down would reach whatever the next test shows.
        if (rightDown)
            xdotool ("mouseup 3");
        SoundingEditorHostWindow::TearDown();
    }

    void pressRight()
    {
        xdotool ("mousedown 3");
        rightDown = true;
    }

    void releaseRight()
    {
        xdotool ("mouseup 3");
        rightDown = false;
    }

    bool rightDown = false;

    // Points of the platter: one on the disc, well inside its grab radius, and one in the
    // corner of its square, outside the disc.
    juce::Point<int> onTheDisc() { return access->platter().getLocalBounds().getCentre() + juce::Point<int> (70, -40); }
    static juce::Point<int> besideTheDisc() { return { 4, 4 }; }
};
}

TEST_F (PlatterCutWindow, RightButtonHeldOnTheDiscSilencesThePlayingSampleUntilItIsLetGo)
{
    const float before = blocks (40);
    ASSERT_GT (before, 0.2f) << "the sample does not sound before the press";

    ASSERT_TRUE (pointAt (access->platter(), onTheDisc())) << "the pointer never reached the disc";
    pressRight();
    const bool cut = pumpUntil ([this] { return raw (ParamIDs::mouseCut) > 0.5f; }, 1500);
    blocks (10);  // the fader's short cut ramp
    const float held = blocks (40);
    pump (100);   // several timer ticks with the button still down
    const float stillHeld = blocks (40);
    const bool cutAfterTicks = raw (ParamIDs::mouseCut) > 0.5f;
    const float touch = raw (ParamIDs::mouseTouch);
    const bool grabbing = access->platter().isGrabbing();

    releaseRight();
    const bool released = pumpUntil ([this] { return raw (ParamIDs::mouseCut) < 0.5f; }, 1500);
    blocks (10);
    const float after = blocks (40);

    EXPECT_TRUE (cut) << "holding the right button on the disc did not cut";
    EXPECT_LT (held, 0.01f) << "output peak " << held << " while the right button was held (" << before << " before)";
    EXPECT_TRUE (cutAfterTicks) << "the cut let go while the button was still held";
    EXPECT_LT (stillHeld, 0.01f) << "output peak " << stillHeld << " after the timer ticks";
    EXPECT_EQ (touch, 0.0f) << "the right button touched the platter";
    EXPECT_FALSE (grabbing) << "the right button grabbed the disc";
    EXPECT_TRUE (released) << "letting go of the right button left the cut on";
    EXPECT_GT (after, 0.2f) << "the sound did not come back after the button was let go";
}

TEST_F (PlatterCutWindow, RightButtonBesideTheDiscCutsNothing)
{
    ASSERT_TRUE (pointAt (access->platter(), besideTheDisc())) << "the pointer never reached the platter's corner";
    pressRight();
    pump (150);
    const float cut = raw (ParamIDs::mouseCut);
    const float held = blocks (40);
    releaseRight();
    pump (50);

    EXPECT_EQ (cut, 0.0f) << "a right press outside the disc cut";
    EXPECT_GT (held, 0.2f) << "the sound stopped for a right press outside the disc";
}
