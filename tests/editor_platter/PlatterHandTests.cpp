/*
 * Drives the platter view through a simulated mouse and checks the parameters it writes. A left
 * press within the 190 px grab radius holds the disc, hides the pointer and opens gestures on
 * touch and hand speed. Drags become a hand speed on a 0.001 grid, clamped to ±4: in vertical mode
 * by pixels over the sensitivity, in circular mode by the angle swept. The right button drives the
 * cut, checked at drags and timer ticks. Every way a grab or cut can end must zero all three
 * parameters, close every gesture it opened and show the pointer again where it was pressed.
 */
#include "PlatterTestSupport.h"

using juce::Point;

namespace
{
    // Every write the platter makes happens inside a gesture on that parameter, and every
    // gesture it opened is closed once it lets go.
    void expectGesturesClosed (const ParameterWatch& w, const char* name)
    {
        // A count above zero means a gesture was begun and never ended; below zero, one was ended
        // twice.
        EXPECT_EQ (w.openGestures, 0) << name << ": begun " << w.begun << ", ended " << w.ended;
        // gtest streams the message only when the check fails, so front() is reached only when the
        // list has an entry.
        EXPECT_TRUE (w.writesOutsideGesture.empty()) << name << ": " << w.writesOutsideGesture.size()
                                                     << " writes outside a gesture, first " << w.writesOutsideGesture.front();
    }
}

//==============================================================================
TEST_F (PlatterTest, leftPressOnTheDiscHoldsItStoppedAndHidesThePointer)
{
    // Hand speed is already 0 here, so the check after the press shows the grab holding the disc
    // still, not a speed left over from before.
    setPlain (ParamIDs::handSpeed, 0.0f);
    press ({ centre + 60.0f, centre - 30.0f });

    EXPECT_TRUE (platter->isGrabbing());
    EXPECT_EQ (raw (ParamIDs::mouseTouch), 1.0f);
    EXPECT_EQ (raw (ParamIDs::handSpeed), 0.0f);
    EXPECT_EQ (raw (ParamIDs::mouseCut), 0.0f);
    // Touch and hand speed each open a gesture at the grab; the cut opens none until the right
    // button joins.
    EXPECT_EQ (mouseTouch->openGestures, 1);
    EXPECT_EQ (handSpeed->openGestures, 1);
    EXPECT_EQ (mouseCut->openGestures, 0);
    EXPECT_TRUE (pointer.hidden);
}

struct MissedPress
{
    const char* name;
    // Measured from the disc's centre, so each case is a distance from the grab radius, not a
    // screen position.
    Point<float> offset;  // from the centre
    bool left, right;
};

void PrintTo (const MissedPress& c, std::ostream* os) { *os << c.name; }

class PlatterMissedPress : public PlatterTest, public ::testing::WithParamInterface<MissedPress> {};

// A press outside the radius, or with no button, begins no gesture and writes nothing, not even
// after a tick 20 ms later.
TEST_P (PlatterMissedPress, changesNoParameter)
{
    const auto c = GetParam();
    press (Point<float> (centre, centre) + c.offset, c.left, c.right);
    nowMs += 20.0;
    tick();

    // The corner case lies about 280 px out; the diagonal one lies 135·√2 ≈ 190.9 px out, just
    // past the 190 px radius; the buttonless press at 40 px is well inside and still must not
    // grab.
    EXPECT_FALSE (platter->isGrabbing());
    EXPECT_TRUE (handSpeed->writes.empty()) << handSpeed->writes.size();
    EXPECT_TRUE (mouseTouch->writes.empty()) << mouseTouch->writes.size();
    EXPECT_TRUE (mouseCut->writes.empty()) << mouseCut->writes.size();
    EXPECT_EQ (handSpeed->begun + mouseTouch->begun + mouseCut->begun, 0);
    EXPECT_FALSE (pointer.hidden);
}

// Grab radius is 0.475 of 400 = 190 px.
INSTANTIATE_TEST_SUITE_P (Presses, PlatterMissedPress, ::testing::Values (
    MissedPress { "justOutsideTheGrabRadius", { 190.5f, 0.0f }, true, false },
    MissedPress { "inTheCorner",              { -198.0f, -198.0f }, true, false },
    MissedPress { "diagonalOutside",          { 135.0f, 135.0f }, true, false },
    MissedPress { "rightButtonOutsideTheGrabRadius", { 190.5f, 0.0f }, false, true },
    MissedPress { "rightButtonInTheCorner",   { -198.0f, -198.0f }, false, true },
    MissedPress { "noButton",                 { 40.0f, 0.0f }, false, false }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

TEST_F (PlatterTest, pressExactlyOnTheGrabRadiusHoldsTheDisc)
{
    // A press exactly 190 px from the centre counts as on the disc, so the radius test includes
    // its edge.
    press ({ centre, centre + 190.0f });
    EXPECT_TRUE (platter->isGrabbing());
}

//==============================================================================
struct SteadyStroke
{
    const char* name;
    int dragMode;       // 0 vertical, 1 circular
    float sensitivity;  // px per turn
    bool invert;
    // The sign decides direction; after the sensitivity is applied, turns per 1.8 s is the speed.
    double amount;      // vertical: px (down positive); circular: turns (clockwise positive)
    double durationMs;
    // One turn in 1800 ms is speed 1. At 50 px per turn, 300 px is 6 turns in 1.8 s, speed 6,
    // written as 4. Three circular turns in 0.9 s is 3.33 turns a second × 1.8 = 6, also written
    // as 4.
    float expectedSpeed;
};

void PrintTo (const SteadyStroke& c, std::ostream* os) { *os << c.name; }

class PlatterSteadyStroke : public PlatterTest, public ::testing::WithParamInterface<SteadyStroke> {};

TEST_P (PlatterSteadyStroke, writesTheHandSpeedOfTheStroke)
{
    const auto c = GetParam();
    setPlain (ParamIDs::dragMode, (float) c.dragMode);
    setPlain (ParamIDs::mouseSensitivity, c.sensitivity);
    setPlain (ParamIDs::mouseInvert, c.invert ? 1.0f : 0.0f);

    if (c.dragMode == 0)
    {
        // Going down starts 150 px above the centre, going up 150 px below, so the 300 px stroke
        // crosses the disc. The press point lies 180 px from the centre, inside the grab radius.
        press ({ centre + 100.0f, c.amount > 0 ? centre - 150.0f : centre + 150.0f });
        verticalStroke ((float) c.amount, c.durationMs);
    }
    else
    {
        // The circular stroke starts 120 px right of the centre, well clear of the 4 px dead zone
        // around it.
        press (pointOnCircle (120.0f, 0.0));
        circularStroke (c.amount, c.durationMs);
    }

    // Speed is read at the end of the stroke, while the hand is still moving, so no hold or fade
    // has begun.
    EXPECT_NEAR (handSpeedNow(), c.expectedSpeed, 0.01f)
        << c.name << ": mode " << c.dragMode << ", sensitivity " << c.sensitivity << ", invert " << c.invert;
    // Touch stays at 1 for as long as the button is held, whatever the speed.
    EXPECT_EQ (raw (ParamIDs::mouseTouch), 1.0f);
}

INSTANTIATE_TEST_SUITE_P (Strokes, PlatterSteadyStroke, ::testing::Values (
    SteadyStroke { "verticalDownOneTurnIn1800ms",         0, 300.0f,  false,  300.0, 1800.0,  1.0f },
    SteadyStroke { "verticalUpOneTurnIn1800ms",           0, 300.0f,  false, -300.0, 1800.0, -1.0f },
    SteadyStroke { "verticalDownInverted",                0, 300.0f,  true,   300.0, 1800.0, -1.0f },
    SteadyStroke { "verticalUpInverted",                  0, 300.0f,  true,  -300.0, 1800.0,  1.0f },
    SteadyStroke { "verticalHalfTurnAtSensitivity600",    0, 600.0f,  false,  300.0, 1800.0,  0.5f },
    SteadyStroke { "verticalQuarterTurnAtSensitivity1200",0, 1200.0f, false,  300.0, 1800.0,  0.25f },
    SteadyStroke { "verticalDoubleSpeedIn900ms",          0, 300.0f,  false,  300.0,  900.0,  2.0f },
    SteadyStroke { "verticalBeyondFourIsClampedToFour",   0, 50.0f,   false,  300.0, 1800.0,  4.0f },
    SteadyStroke { "verticalBeyondMinusFourIsClamped",    0, 50.0f,   false, -300.0, 1800.0, -4.0f },
    SteadyStroke { "circularClockwiseOneTurnIn1800ms",    1, 300.0f,  false,  1.0,   1800.0,  1.0f },
    SteadyStroke { "circularCounterClockwise",            1, 300.0f,  false, -1.0,   1800.0, -1.0f },
    SteadyStroke { "circularClockwiseInverted",           1, 300.0f,  true,   1.0,   1800.0, -1.0f },
    SteadyStroke { "circularIgnoresSensitivity",          1, 50.0f,   false,  1.0,   1800.0,  1.0f },
    SteadyStroke { "circularThreeTurnsPerSecondIsFour",   1, 300.0f,  false,  3.0,    900.0,  4.0f }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

TEST_F (PlatterTest, verticalModeIgnoresSidewaysMovement)
{
    press ({ centre - 150.0f, centre });
    const auto start = lastPosition;
    // 300 px across in 600 ms moves no pixel down, so nothing counts as turning.
    stroke ([=] (double f) { return start + Point<float> ((float) (300.0 * f), 0.0f); }, 600.0);
    EXPECT_EQ (handSpeedNow(), 0.0f);
}

TEST_F (PlatterTest, invertIsTakenWhenTheGrabBegins)
{
    setPlain (ParamIDs::mouseInvert, 0.0f);
    press ({ centre + 100.0f, centre - 150.0f });
    // The invert setting is read once, at the press; flipping it mid-grab leaves this stroke
    // counted as uninverted, speed +1.
    setPlain (ParamIDs::mouseInvert, 1.0f);
    verticalStroke (300.0f, 1800.0);
    EXPECT_NEAR (handSpeedNow(), 1.0f, 0.01f);
}

TEST_F (PlatterTest, circularStrokeAcrossTheLeftSideHasNoJump)
{
    // atan2 jumps from +pi to -pi on the left of the centre; the written speed must not.
    setPlain (ParamIDs::dragMode, 1.0f);
    // Half a turn, from π/2 round to 3π/2, in 900 ms is 0.556 turns a second × 1.8 = speed 1
    // throughout.
    const double start = juce::MathConstants<double>::pi * 0.5;
    press (pointOnCircle (120.0f, start));

    // Start values lie far outside the expected speed, so the first sample always replaces them.
    float lowest = 10.0f, highest = -10.0f;
    stroke ([=] (double f) { return pointOnCircle (120.0f, start + f * juce::MathConstants<double>::pi); }, 900.0, 2.0,
            [&] {
                if (nowMs > 50100.0)  // after the first 100 ms of settling
                {
                    lowest = juce::jmin (lowest, handSpeedNow());
                    highest = juce::jmax (highest, handSpeedNow());
                }
            });

    EXPECT_NEAR (lowest, 1.0f, 0.02f);
    EXPECT_NEAR (highest, 1.0f, 0.02f);
}

TEST_F (PlatterTest, circularMovementWithinFourPixelsOfTheCentreAddsNothing)
{
    setPlain (ParamIDs::dragMode, 1.0f);
    press ({ centre + 50.0f, centre });
    // Straight in along the radius (no angle), then round and round 3 px from the centre.
    stroke ([=] (double f) { return Point<float> (centre + 50.0f - (float) (47.0 * f), centre); }, 100.0);
    // Three turns in 300 ms would be speed 18, clamped to 4, if counted; inside 4 px every angle
    // change is ignored, so 0 must stay.
    circularStroke (3.0, 300.0, 3.0f);
    EXPECT_EQ (handSpeedNow(), 0.0f);
}

TEST_F (PlatterTest, circularPressAtTheCentreCountsNoHalfTurnOnLeavingIt)
{
    // A press with no angle to measure from: leaving the centre to the left must not count the
    // half turn between atan2 (0, 0) and the left side as one sudden movement.
    setPlain (ParamIDs::dragMode, 1.0f);
    // The press lands 1 px from the centre, inside the dead zone, so it gives no angle to measure
    // from.
    press ({ centre + 1.0f, centre });
    float largest = 0.0f;
    // The pointer crosses the centre to 59 px left in 40 ms; largest keeps the biggest magnitude
    // seen at any report.
    stroke ([=] (double f) { return Point<float> (centre - (float) (60.0 * f), centre); }, 40.0, 2.0,
            [&] { largest = juce::jmax (largest, std::abs (handSpeedNow())); });
    EXPECT_LT (largest, 0.01f);
}

//==============================================================================
TEST_F (PlatterTest, flickHoldsEightMillisecondsThenFadesToZeroByTwenty)
{
    press ({ centre + 100.0f, centre - 150.0f });
    // 100 px at 300 px per turn in 100 ms is 3.33 turns a second × 1.8 = 6.
    verticalStroke (100.0f, 100.0);  // 1/3 turn in 0.1 s: speed 6, clamped to 4
    ASSERT_EQ (handSpeedNow(), 4.0f);
    const double lastMove = nowMs;

    struct Probe { double afterMs; float expected; };
    // The speed holds 4 until 8 ms, then falls straight to 0 over 12 ms: at 14 ms, 4 × (1 − 6/12)
    // = 2; at 17 ms, 4 × (1 − 9/12) = 1; from 20 ms on, 0.
    for (auto probe : { Probe { 4.0, 4.0f }, Probe { 8.0, 4.0f }, Probe { 14.0, 2.0f }, Probe { 17.0, 1.0f },
                        Probe { 20.0, 0.0f }, Probe { 36.0, 0.0f } })
    {
        nowMs = lastMove + probe.afterMs;
        tick();
        EXPECT_NEAR (handSpeedNow(), probe.expected, 0.002f) << probe.afterMs << " ms after the last movement";
    }

    // The fade ends the speed, not the touch: the hand is still on the disc.
    EXPECT_EQ (raw (ParamIDs::mouseTouch), 1.0f);
}

TEST_F (PlatterTest, strokeAfterAPauseStartsFromRestNotFromTheEarlierSpeed)
{
    press ({ centre + 100.0f, centre - 150.0f });
    // 150 px in 150 ms is half a turn in 0.15 s, 3.33 turns a second, speed 6, clamped to 4.
    verticalStroke (150.0f, 150.0);  // fast forward flick, speed 4
    ASSERT_GT (handSpeedNow(), 3.9f);

    // Six ticks of 16 ms run past the 20 ms fade, so the speed is 0 before the slow stroke begins.
    for (int i = 0; i < 6; ++i)  // the hand rests for 96 ms
    {
        nowMs += 16.0;
        tick();
    }
    ASSERT_EQ (handSpeedNow(), 0.0f);

    // A slow backward stroke (speed -0.3): nothing forward may be written on the way.
    handSpeed->writes.clear();
    // Both strokes move 50 px a second: 1/6 turn a second × 1.8 = 0.3, backwards. A 1 ms step
    // first shows whether any leftover forward speed leaks into the first writes.
    verticalStroke (-1.0f, 20.0, 1.0);
    verticalStroke (-4.0f, 80.0, 2.0);

    ASSERT_FALSE (handSpeed->writes.empty());
    for (float v : handSpeed->writes)
        EXPECT_LE (v, 0.0f) << "a backward stroke after a forward flick wrote a forward speed";
    EXPECT_NEAR (handSpeedNow(), -0.3f, 0.01f);
}

TEST_F (PlatterTest, changesBelowHalfAThousandthAreNotSent)
{
    press ({ centre + 100.0f, centre - 150.0f });
    const auto writesAtGrab = handSpeed->writes.size();
    // 0.002 px in 40 ms at 300 px per turn is a hand speed of 0.0003.
    verticalStroke (0.002f, 40.0, 4.0);
    // The message runs only on failure, when there is at least one write beyond those at the grab.
    EXPECT_EQ (handSpeed->writes.size(), writesAtGrab) << "last written " << handSpeed->writes.back();
    EXPECT_EQ (handSpeedNow(), 0.0f);
}

TEST_F (PlatterTest, handSpeedIsWrittenOnTheParameterGrid)
{
    press ({ centre + 100.0f, centre - 150.0f });
    // 123.4 px in 1 s at 300 px per turn is 0.411 turns a second, about 0.740, a value the 0.001
    // grid has to round to.
    verticalStroke (123.4f, 1000.0);
    const float v = handSpeedNow();
    EXPECT_NEAR (v * 1000.0f, std::round (v * 1000.0f), 1.0e-3f) << v;
}

//==============================================================================
TEST_F (PlatterTest, rightButtonJoiningAGrabCutsWhileItIsHeld)
{
    press ({ centre + 60.0f, centre });
    // Without the right button a tick leaves the cut at 0.
    nowMs += 16.0;
    tick();
    EXPECT_EQ (raw (ParamIDs::mouseCut), 0.0f);

    // No mouse event comes; the tick reads the current button state and starts the cut.
    juce::ModifierKeys::currentModifiers = buttons (true, true);
    nowMs += 16.0;
    tick();
    EXPECT_EQ (raw (ParamIDs::mouseCut), 1.0f);
    EXPECT_EQ (mouseCut->openGestures, 1);

    // Letting the right button go closes the cut gesture but keeps the grab, since the left is
    // still down.
    juce::ModifierKeys::currentModifiers = buttons (true, false);
    nowMs += 16.0;
    tick();
    EXPECT_EQ (raw (ParamIDs::mouseCut), 0.0f);
    EXPECT_EQ (mouseCut->openGestures, 0);
    EXPECT_TRUE (platter->isGrabbing());

    // A right button that went down somewhere else (no press on the disc) never cuts.
    letGo();
    // The right button alone, with no press on the disc before it, must not start a cut at the
    // next tick.
    juce::ModifierKeys::currentModifiers = buttons (false, true);
    nowMs += 16.0;
    tick();
    EXPECT_EQ (raw (ParamIDs::mouseCut), 0.0f);
    expectGesturesClosed (*mouseCut, "mouseCut");
}

TEST_F (PlatterTest, rightPressOnTheDiscCutsWhileHeldWithoutTouchingThePlatter)
{
    // Right button only, on the disc: a cut without a grab.
    press ({ centre - 70.0f, centre + 40.0f }, false, true);

    EXPECT_EQ (raw (ParamIDs::mouseCut), 1.0f) << "a right press on the disc did not cut";
    EXPECT_EQ (mouseCut->openGestures, 1);
    EXPECT_TRUE (platter->isCuttingWithoutGrab());
    EXPECT_FALSE (platter->isGrabbing()) << "the right button alone grabbed the platter";
    // Only a grab hides the pointer; a cut alone leaves it shown.
    EXPECT_FALSE (pointer.hidden) << "the pointer was hidden for a cut";

    // Held across ticks and a drag: still cutting, still no hand on the platter.
    for (int i = 0; i < 5; ++i)
    {
        nowMs += 16.0;
        tick();
    }
    // A 120 px drag while only cutting must turn nothing; hand speed and touch stay unwritten, as
    // the checks below show.
    verticalStroke (120.0f, 100.0);
    EXPECT_EQ (raw (ParamIDs::mouseCut), 1.0f) << "the cut let go while the button was held";

    letGo();
    EXPECT_EQ (raw (ParamIDs::mouseCut), 0.0f) << "letting go of the right button left the cut on";
    EXPECT_FALSE (platter->isCuttingWithoutGrab());
    expectGesturesClosed (*mouseCut, "mouseCut");
    // Exactly one cut gesture for the whole hold: ticks and drags reuse the gesture they find
    // open.
    EXPECT_EQ (mouseCut->begun, 1);

    EXPECT_TRUE (mouseTouch->writes.empty()) << mouseTouch->writes.size() << " touch writes";
    EXPECT_TRUE (handSpeed->writes.empty()) << handSpeed->writes.size() << " hand-speed writes";
    EXPECT_EQ (mouseTouch->begun + handSpeed->begun, 0) << "a gesture on the hand controls was opened";
}

struct CutEnding
{
    const char* name;
    std::function<void (PlatterTest&)> end;
};

void PrintTo (const CutEnding& c, std::ostream* os) { *os << c.name; }

class PlatterCutEnding : public PlatterTest, public ::testing::WithParamInterface<CutEnding>
{
public:
    // Each helper is one way the right-press cut can end; the test then checks nothing is left
    // open.
    void endUp() { letGo(); }
    // JUCE sends no press for the left button while the right one is down, and no release until
    // both are up: the right button let go first is seen by the next timer tick.
    void endRightFirst()
    {
        // The left button joins at the tick, through the modifier state, not through a press
        // event.
        juce::ModifierKeys::currentModifiers = buttons (true, true);
        nowMs += 16.0;
        tick();
        ASSERT_EQ (raw (ParamIDs::mouseCut), 1.0f) << "a left button pressed while cutting ended the cut";
        ASSERT_FALSE (platter->isGrabbing()) << "a left button pressed while cutting grabbed the platter";
        // Right up while left stays down: the next tick must end the cut, and no grab is started.
        juce::ModifierKeys::currentModifiers = buttons (true, false);
        nowMs += 16.0;
        tick();
    }
    void endByExit()
    {
        // Clearing the buttons first makes the exit one with no button down.
        juce::ModifierKeys::currentModifiers = {};
        platter->mouseExit (event (lastPosition, {}));
    }
    void endByRelease() { platter->releaseGrab(); }
    // Destroying the view must end the cut too; the test then skips the view's own checks, since
    // platter is null.
    void endByDestruction() { platter.reset(); }
    void endByLeftGrab()
    {
        // A left press arrives while the right button's release was never seen; the new grab must
        // start uncut and end the old cut.
        press ({ centre + 80.0f, centre });
        ASSERT_TRUE (platter->isGrabbing());
        ASSERT_EQ (raw (ParamIDs::mouseCut), 0.0f) << "the grab started cut";
        letGo();
    }
};

TEST_P (PlatterCutEnding, rightPressCutEndsWithNothingLeftOpen)
{
    press ({ centre + 30.0f, centre - 100.0f }, false, true);
    ASSERT_EQ (raw (ParamIDs::mouseCut), 1.0f);

    // The stored function takes the base fixture, so each lambda casts back to the derived fixture
    // this test runs in, to reach its helpers.
    GetParam().end (*this);

    // The cut's value and gestures are checked even after destruction, since the watches outlive
    // the view.
    EXPECT_EQ (raw (ParamIDs::mouseCut), 0.0f);
    if (platter != nullptr)
    {
        EXPECT_FALSE (platter->isCuttingWithoutGrab());
        EXPECT_FALSE (platter->isGrabbing());
    }
    expectGesturesClosed (*mouseCut, "mouseCut");
    expectGesturesClosed (*mouseTouch, "mouseTouch");
    expectGesturesClosed (*handSpeed, "handSpeed");
}

INSTANTIATE_TEST_SUITE_P (Endings, PlatterCutEnding, ::testing::Values (
    CutEnding { "mouseUp",                       [] (PlatterTest& f) { static_cast<PlatterCutEnding&> (f).endUp(); } },
    CutEnding { "rightLetGoWhileLeftStillDown",  [] (PlatterTest& f) { static_cast<PlatterCutEnding&> (f).endRightFirst(); } },
    CutEnding { "exitWithoutButton",             [] (PlatterTest& f) { static_cast<PlatterCutEnding&> (f).endByExit(); } },
    CutEnding { "releaseGrab",                   [] (PlatterTest& f) { static_cast<PlatterCutEnding&> (f).endByRelease(); } },
    CutEnding { "destruction",                   [] (PlatterTest& f) { static_cast<PlatterCutEnding&> (f).endByDestruction(); } },
    CutEnding { "leftGrabAfterALostRelease",     [] (PlatterTest& f) { static_cast<PlatterCutEnding&> (f).endByLeftGrab(); } }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

TEST_F (PlatterTest, rightButtonIsFollowedByDragEstimatesToo)
{
    press ({ centre + 100.0f, centre - 150.0f });
    juce::ModifierKeys::currentModifiers = buttons (true, true);
    // 10 px in 10 ms is enough for drag reports to carry both buttons; the cut starts from the
    // drag alone, without waiting for a tick.
    verticalStroke (10.0f, 10.0);
    EXPECT_EQ (raw (ParamIDs::mouseCut), 1.0f);
}

TEST_F (PlatterTest, leftButtonLetGoWhileRightStillHeldEndsTheGrabAndTheCut)
{
    // JUCE delivers no mouse-up while another button stays down.
    press ({ centre + 100.0f, centre - 150.0f });
    juce::ModifierKeys::currentModifiers = buttons (true, true);
    // 100 px in 300 ms with both buttons held gives a grab that is both turning and cutting.
    verticalStroke (100.0f, 300.0);
    ASSERT_EQ (raw (ParamIDs::mouseCut), 1.0f);

    // Left up, right still down: no mouse-up comes, so the tick must notice the left is gone.
    juce::ModifierKeys::currentModifiers = buttons (false, true);
    nowMs += 16.0;
    tick();

    // Losing the left button ends the whole grab and the cut with it, though the right is still
    // held.
    EXPECT_FALSE (platter->isGrabbing());
    EXPECT_EQ (raw (ParamIDs::mouseCut), 0.0f);
    EXPECT_EQ (raw (ParamIDs::mouseTouch), 0.0f);
    EXPECT_EQ (raw (ParamIDs::handSpeed), 0.0f);
    expectGesturesClosed (*mouseCut, "mouseCut");
    expectGesturesClosed (*mouseTouch, "mouseTouch");
    expectGesturesClosed (*handSpeed, "handSpeed");
}

//==============================================================================
struct Ending
{
    const char* name;
    std::function<void (PlatterTest&)> end;
};

void PrintTo (const Ending& c, std::ostream* os) { *os << c.name; }

class PlatterEnding : public PlatterTest, public ::testing::WithParamInterface<Ending>
{
public:
    void endUp() { letGo(); }
    // Exit with the buttons left as they were, so the grab must end on leaving the view alone.
    void endByExit() { platter->mouseExit (event (lastPosition, {})); }
    void endByRelease() { platter->releaseGrab(); }
    void endByDestruction() { platter.reset(); }
    void endByNewGrab()
    {
        // Only the left button for the new press, so the grab it starts must begin without a cut.
        juce::ModifierKeys::currentModifiers = buttons (true, false);
        press ({ centre - 80.0f, centre });
        // The old gestures were closed and new ones opened, so exactly one of each is open, not
        // two.
        ASSERT_EQ (handSpeed->openGestures, 1);
        ASSERT_EQ (mouseTouch->openGestures, 1);
        ASSERT_EQ (mouseCut->openGestures, 0) << "the new grab starts uncut";
        ASSERT_EQ (raw (ParamIDs::handSpeed), 0.0f);
        letGo();
    }
};

TEST_P (PlatterEnding, leavesNothingTouchedCutOrOpen)
{
    // Every ending starts from the fullest state: grabbed, turning fast and cutting.
    press ({ centre + 100.0f, centre - 150.0f });
    juce::ModifierKeys::currentModifiers = buttons (true, true);
    verticalStroke (200.0f, 300.0);
    ASSERT_EQ (raw (ParamIDs::mouseCut), 1.0f);
    // 200 px in 300 ms is 2/3 turn in 0.3 s, 2.22 turns a second × 1.8 = 4.
    ASSERT_GT (raw (ParamIDs::handSpeed), 1.0f);

    // Each variant ends the grab its own way; the checks below are the same for all.
    GetParam().end (*this);

    // Skipped after destruction, when there is no view left to ask.
    if (platter != nullptr)
    {
        EXPECT_FALSE (platter->isGrabbing());
    }
    EXPECT_EQ (raw (ParamIDs::handSpeed), 0.0f);
    EXPECT_EQ (raw (ParamIDs::mouseTouch), 0.0f);
    EXPECT_EQ (raw (ParamIDs::mouseCut), 0.0f);
    expectGesturesClosed (*handSpeed, "handSpeed");
    expectGesturesClosed (*mouseTouch, "mouseTouch");
    expectGesturesClosed (*mouseCut, "mouseCut");

    // The pointer is visible again where the press happened.
    EXPECT_FALSE (pointer.hidden);
    // The pointer reappears at the press, not where the drag left it.
    EXPECT_EQ (pointer.revealedAt, pressedAt);
}

INSTANTIATE_TEST_SUITE_P (Endings, PlatterEnding, ::testing::Values (
    Ending { "mouseUp",            [] (PlatterTest& fixture) { static_cast<PlatterEnding&> (fixture).endUp(); } },
    Ending { "exitWithoutButton",  [] (PlatterTest& fixture) { static_cast<PlatterEnding&> (fixture).endByExit(); } },
    Ending { "releaseGrab",        [] (PlatterTest& fixture) { static_cast<PlatterEnding&> (fixture).endByRelease(); } },
    Ending { "destruction",        [] (PlatterTest& fixture) { static_cast<PlatterEnding&> (fixture).endByDestruction(); } },
    Ending { "newGrabThenMouseUp", [] (PlatterTest& fixture) { static_cast<PlatterEnding&> (fixture).endByNewGrab(); } }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

TEST_F (PlatterTest, releaseGrabWhenNotHoldingWritesNothing)
{
    // With nothing held, releasing writes nothing and reveals no pointer.
    platter->releaseGrab();
    press ({ centre + 100.0f, centre - 150.0f });
    letGo();
    const auto counts = std::make_tuple (handSpeed->writes.size(), mouseTouch->writes.size(), mouseCut->writes.size());
    // Two more releases after the grab has ended must again change nothing.
    platter->releaseGrab();
    platter->releaseGrab();
    EXPECT_EQ (counts, std::make_tuple (handSpeed->writes.size(), mouseTouch->writes.size(), mouseCut->writes.size()));
    // Exactly one reveal, from the letGo of the one real grab.
    EXPECT_EQ (pointer.revealCount, 1);
}

TEST_F (PlatterTest, dragWithoutAGrabDoesNothing)
{
    // Left held and a start point set by hand, but with no press on the view, drags have no grab
    // to feed.
    juce::ModifierKeys::currentModifiers = buttons (true, false);
    lastPosition = { centre, centre - 100.0f };
    verticalStroke (200.0f, 200.0);
    EXPECT_TRUE (handSpeed->writes.empty());
    EXPECT_TRUE (mouseTouch->writes.empty());
}

TEST_F (PlatterTest, grabStartsAtRestEvenAfterTheHostMovedHandSpeed)
{
    // Automation or a restored project moved the parameter after the view was built: the grab
    // must still stop the platter under the hand, and letting go must leave 0.
    setPlain (ParamIDs::handSpeed, 2.5f);
    press ({ centre + 100.0f, centre - 150.0f });
    EXPECT_EQ (raw (ParamIDs::handSpeed), 0.0f);

    // A host write during the grab does not stop letGo from writing 0.
    setPlain (ParamIDs::handSpeed, 1.5f);
    letGo();
    EXPECT_EQ (raw (ParamIDs::handSpeed), 0.0f);
}

TEST_F (PlatterTest, everyWriteOfAWholeSessionIsInsideAGesture)
{
    // A value other than 0 makes the grab's 0 a real write rather than one skipped as no change.
    setPlain (ParamIDs::handSpeed, 0.7f);  // forces a real write at the grab
    // setPlain wrote outside a gesture itself; clearing that record leaves only the platter's
    // writes to judge.
    handSpeed->writesOutsideGesture.clear();

    press ({ centre + 100.0f, centre - 150.0f });
    // The cut comes on and goes off within one grab; touch, hand speed and cut each count one
    // gesture, not one per change.
    juce::ModifierKeys::currentModifiers = buttons (true, true);
    verticalStroke (200.0f, 300.0);
    juce::ModifierKeys::currentModifiers = buttons (true, false);
    verticalStroke (-200.0f, 300.0);
    letGo();

    expectGesturesClosed (*handSpeed, "handSpeed");
    expectGesturesClosed (*mouseTouch, "mouseTouch");
    expectGesturesClosed (*mouseCut, "mouseCut");
    EXPECT_EQ (handSpeed->begun, 1);
    EXPECT_EQ (mouseTouch->begun, 1);
    EXPECT_EQ (mouseCut->begun, 1);
}
