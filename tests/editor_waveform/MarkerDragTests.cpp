/*
 * Drives the waveform view with simulated mouse presses, drags and releases, and checks which
 * parameter each gesture changes: the nearer loop edge, the nearest cue within reach, or, with
 * Shift, the play needle. Table-driven cases feed parameterised fixtures that all start from
 * MarkerDragTest's 0.1 .. 0.9 loop. Every expected value therefore follows from p = x / 400, and
 * for cues and the needle from (p - 0.1) / 0.8. GestureWatch counts begin, end and change
 * notifications on one parameter. That lets the tests check that a press opens exactly one host
 * gesture, and that a release, a second press or destroying the view closes it. Right presses get
 * their own tests because they can switch a cue off or open the marker menu instead of dragging.
 */
#include "WaveformTestKit.h"

#include <map>

using namespace wavetest;

namespace
{
// Loop 0.1 .. 0.9 puts the loop edges at x = 40 and x = 360 of the 400 px view; the cues sit at
// x = 40 + value x 320 (defaults C6 0 -> 40, D6 0.25 -> 120, E6 0.5 -> 200, F6 0.75 -> 280).
struct MarkerDragTest : WaveformTest
{
    void SetUp() override
    {
        set (ParamIDs::loopStart, 0.1f);
        set (ParamIDs::loopEnd, 0.9f);
    }
};

// One loop-edge drag: where to press and drag in view pixels at y = 10, the grid setup, and the
// value the moved edge must reach within 0.00006. For example, press 60 is 20 px from the start
// and 300 px from the end, so the start moves, and drag 100 gives 100 / 400 = 0.25.
struct EdgeCase
{
    const char* name;
    bool withSample;      // an 8 s sample: one 0.5 s grid step at 120 BPM 1/4 is 25 px
    bool snapOn;
    int gridDiv;          // 0 = 1/4, 1 = 1/8, 2 = 1/16
    int pressX, dragX;
    juce::ModifierKeys mods;
    // The parameter expected to change; the test treats the other loop edge as the one that must
    // stay put, so this is loopStart or loopEnd.
    const char* movedId;
    float expected;
};

std::ostream& operator<< (std::ostream& os, const EdgeCase& c) { return os << c.name; }

const EdgeCase edgeCases[] = {
    // name                                  sample snap div press drag  mods    moved               expected
    { "start follows the press",              false, false, 0,  60, 100, left(), ParamIDs::loopStart, 0.25f },
    { "start stops 0.005 before the end",     false, false, 0,  40, 380, left(), ParamIDs::loopStart, 0.895f },
    { "end stops 0.005 after the start",      false, false, 0, 360,   0, left(), ParamIDs::loopEnd,   0.105f },
    { "end reaches the right edge",           false, false, 0, 360, 400, left(), ParamIDs::loopEnd,   1.0f },
    { "start clamps left of the view",        false, false, 0,  40, -30, left(), ParamIDs::loopStart, 0.0f },
    { "end clamps right of the view",         false, false, 0, 360, 450, left(), ParamIDs::loopEnd,   1.0f },
    { "press nearer the end takes the end",   false, false, 0, 250, 250, left(), ParamIDs::loopEnd,   0.625f },
    { "equal distance takes the start",       false, false, 0, 200, 200, left(), ParamIDs::loopStart, 0.5f },
    { "snap rounds down to a step",           true,  true,  0,  40,  37, left(), ParamIDs::loopStart, 0.0625f },
    { "snap rounds up to a step",             true,  true,  0,  40,  38, left(), ParamIDs::loopStart, 0.125f },
    { "snap at 1/16",                         true,  true,  2,  40,  37, left(), ParamIDs::loopStart, 0.09375f },
    { "alt held does not snap",               true,  true,  0,  40,  37, alt(),  ParamIDs::loopStart, 0.0925f },
    { "snap off does not snap",               true,  false, 0,  40,  37, left(), ParamIDs::loopStart, 0.0925f },
    { "snap without a sample does not snap",  false, true,  0,  40,  37, left(), ParamIDs::loopStart, 0.0925f },
    { "snap leaves the sample start alone",   true,  true,  0,  40,   0, left(), ParamIDs::loopStart, 0.0f },
    { "snap leaves the sample end alone",     true,  true,  0, 360, 400, left(), ParamIDs::loopEnd,   1.0f },
    { "snap then keeps the minimum loop",     true,  true,  0,  40, 370, left(), ParamIDs::loopStart, 0.895f },
};

struct LoopEdgeDrag : MarkerDragTest, ::testing::WithParamInterface<EdgeCase> {};

TEST_P (LoopEdgeDrag, SetsTheNearerEdgeWithinItsLimits)
{
    const auto& c = GetParam();
    if (c.withSample)
        installSample (8.0);
    // BPM and grid are set the same way for every case, so only withSample, snapOn and the
    // modifiers decide whether a case expects a snapped value.
    set (ParamIDs::bpm, 120.0f);
    set (ParamIDs::gridDiv, (float) c.gridDiv);
    set (ParamIDs::snap, c.snapOn ? 1.0f : 0.0f);

    // The IDs are compared by content through juce::String, not by comparing the char pointers.
    const bool movesStart = juce::String (c.movedId) == ParamIDs::loopStart;
    const char* otherId = movesStart ? ParamIDs::loopEnd : ParamIDs::loopStart;
    // Read before the press, so the final check catches any change to the other edge, including
    // one pushed by the minimum-length clamp.
    const float otherBefore = raw (otherId);
    // Watches only the moved parameter: one begin at the press, and no end until release.
    GestureWatch gestures (param (c.movedId));

    // y = 10 lies in the band where cues are never taken.
    press (c.pressX, 10, c.mods);
    drag (c.dragX, 10, c.mods);
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 0) << "the gesture stays open while the mouse is down";
    // Released at the drag point, so the release adds no movement of its own.
    release (c.dragX, 10, c.mods);

    EXPECT_NEAR (raw (c.movedId), c.expected, 0.00006f) << c.name << ": press " << c.pressX << " drag " << c.dragX;
    EXPECT_FLOAT_EQ (raw (otherId), otherBefore) << c.name << ": the other edge moved";
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);
}

INSTANTIATE_TEST_SUITE_P (Waveform, LoopEdgeDrag, ::testing::ValuesIn (edgeCases),
                          [] (const auto& testCase) { return caseName (testCase.param.name); });

// One click at (x, y) and the single parameter it must change; every other watched ID must keep
// its value.
struct CueCase
{
    const char* name;
    int x, y;
    bool optionalA6On;    // A6 placed at 0.2625 (x = 124), 4 px right of D6
    const char* movedId;
    float expected;
};

std::ostream& operator<< (std::ostream& os, const CueCase& c) { return os << c.name; }

// D6 sits at x = 120, so x = 131 (11 px away) still takes it, while x = 132 moves the loop start
// to 132 / 400 = 0.33. The y value must lie in 18 .. 78 of the 96 px view. A cue's value is (x /
// 400 - 0.1) / 0.8; for example, 122 gives (0.305 - 0.1) / 0.8 = 0.25625. In the tie row, A6 at
// 124 and D6 at 120 are both 2 px from 122. With A6 off, x = 123 is 1 px from A6, yet D6 is taken.
const CueCase cueCases[] = {
    // name                                       x    y   A6 on  moved                expected
    { "press on D6 drags it",                     122, 48, false, ParamIDs::cueD3,     0.25625f },
    { "11 px away still takes D6",                131, 48, false, ParamIDs::cueD3,     0.284375f },
    { "12 px away moves the nearer edge instead", 132, 48, false, ParamIDs::loopStart, 0.33f },
    { "17 px from the top takes no cue",          122, 17, false, ParamIDs::loopStart, 0.305f },
    { "18 px from the top takes the cue",         122, 18, false, ParamIDs::cueD3,     0.25625f },
    { "18 px from the bottom takes the cue",      122, 78, false, ParamIDs::cueD3,     0.25625f },
    { "17 px from the bottom takes no cue",       122, 79, false, ParamIDs::loopStart, 0.305f },
    { "a tie goes to the later cue",              122, 48, true,  ParamIDs::cueA3,     0.25625f },
    { "a switched-off cue is never taken",        123, 48, false, ParamIDs::cueD3,     0.259375f },
    { "a cue on the loop start wins over it",      45, 48, false, ParamIDs::cueC3,     0.015625f },
};

struct CueHit : MarkerDragTest, ::testing::WithParamInterface<CueCase> {};

TEST_P (CueHit, TakesTheNearestCueWithinReachElseTheNearerEdge)
{
    const auto& c = GetParam();
    // A6's position is set in every case and only its switch varies, so the off case checks that a
    // cue at that place is skipped.
    set (ParamIDs::cueA3, 0.2625f);
    set (ParamIDs::cueA3On, c.optionalA6On ? 1.0f : 0.0f);

    // Watches both loop edges and the cues near the presses, so a click that moves the wrong
    // marker fails.
    const char* watched[] = { ParamIDs::loopStart, ParamIDs::loopEnd, ParamIDs::cueC3, ParamIDs::cueD3, ParamIDs::cueA3 };
    std::map<juce::String, float> before;
    for (auto* id : watched)
        before[id] = raw (id);

    // A press and release at one point; the taken marker jumps to the press position with no drag.
    click (c.x, c.y);

    for (auto* id : watched)
    {
        if (juce::String (id) == c.movedId)
            EXPECT_NEAR (raw (id), c.expected, 0.00006f) << c.name << ": " << id;
        else
            EXPECT_FLOAT_EQ (raw (id), before[id]) << c.name << ": " << id << " moved but should not";
    }
}

INSTANTIATE_TEST_SUITE_P (Waveform, CueHit, ::testing::ValuesIn (cueCases),
                          [] (const auto& testCase) { return caseName (testCase.param.name); });

TEST_F (MarkerDragTest, CueDragIsRelativeToTheLoopAndDoesNotSnap)
{
    installSample (8.0);
    set (ParamIDs::snap, 1.0f);
    set (ParamIDs::bpm, 120.0f);
    set (ParamIDs::gridDiv, 0.0f);

    press (200, 48);   // E6
    drag (213, 48);    // p = 0.5325, between grid steps 0.5 and 0.5625
    // (0.5325 - 0.1) / 0.8 = 0.540625 is not on a grid step, even though snap is on with a sample
    // loaded.
    EXPECT_NEAR (raw (ParamIDs::cueE3), (0.5325f - 0.1f) / 0.8f, 0.00006f);
    drag (10, 48);     // left of the loop
    // Cue values clamp to 0 .. 1 of the loop; the checks after release show the loop edges did not
    // move either.
    EXPECT_FLOAT_EQ (raw (ParamIDs::cueE3), 0.0f);
    drag (390, 48);    // right of the loop
    EXPECT_FLOAT_EQ (raw (ParamIDs::cueE3), 1.0f);
    release (390, 48);
    EXPECT_FLOAT_EQ (raw (ParamIDs::loopStart), 0.1f);
    EXPECT_FLOAT_EQ (raw (ParamIDs::loopEnd), 0.9f);
}

TEST_F (MarkerDragTest, RightPressOnAnOptionalCueSwitchesItOff)
{
    set (ParamIDs::cueG3On, 1.0f);   // G6 at 0.125 -> x = 80
    GestureWatch switchGestures (param (ParamIDs::cueG3On));
    GestureWatch startGestures (param (ParamIDs::loopStart));

    // The press is 1 px from G6. A right press on a switchable cue turns it off, and the drag to
    // 150 that follows changes nothing.
    press (81, 48, right());
    drag (150, 48, right());
    release (150, 48, right());

    EXPECT_FLOAT_EQ (raw (ParamIDs::cueG3On), 0.0f);
    EXPECT_FLOAT_EQ (raw (ParamIDs::cueG3), 0.125f) << "removing a cue keeps its position";
    EXPECT_FLOAT_EQ (raw (ParamIDs::loopStart), 0.1f);
    // Switching the cue off is reported as one complete gesture on its switch parameter.
    EXPECT_EQ (switchGestures.begins, 1);
    EXPECT_EQ (switchGestures.ends, 1);
    EXPECT_EQ (startGestures.begins, 0) << "the press starts no other gesture";
    EXPECT_EQ (view->getMarkerMenu(), nullptr);
}

TEST_F (MarkerDragTest, RightPressOnAFixedCueDragsItLikeALeftPress)
{
    press (122, 48, right());
    drag (140, 48, right());
    release (140, 48, right());
    // Press 122 takes D6 at 120, and dragging to 140 gives (0.35 - 0.1) / 0.8 = 0.3125, as a left
    // press would.
    EXPECT_NEAR (raw (ParamIDs::cueD3), (0.35f - 0.1f) / 0.8f, 0.00006f);
    EXPECT_FLOAT_EQ (raw (ParamIDs::loopStart), 0.1f);
}

TEST_F (MarkerDragTest, RightPressOnEmptySpaceWithoutASampleMovesTheNearerEdge)
{
    click (60, 48, right());
    // 60 / 400 = 0.15; the start is 20 px away and the end 300 px, so the start moves.
    EXPECT_NEAR (raw (ParamIDs::loopStart), 0.15f, 0.00006f);
    EXPECT_EQ (view->getMarkerMenu(), nullptr);
}

TEST_F (MarkerDragTest, RightPressOnEmptySpaceWithASampleOpensTheMenuAndChangesNothing)
{
    installSample (2.0);
    click (60, 48, right());
    ASSERT_NE (view->getMarkerMenu(), nullptr);
    EXPECT_FLOAT_EQ (raw (ParamIDs::loopStart), 0.1f);
    EXPECT_FLOAT_EQ (raw (ParamIDs::loopEnd), 0.9f);
    // The press position reaches the menu loop-relative: (0.15 - 0.1) / 0.8 = 0.0625.
    EXPECT_NEAR (view->getMarkerMenu()->clickPosition, (0.15f - 0.1f) / 0.8f, 1.0e-6f);
}

struct NeedleCase
{
    const char* name;
    int x;
    float expected;
};

std::ostream& operator<< (std::ostream& os, const NeedleCase& c) { return os << c.name; }

// Needle values are (x / 400 - 0.1) / 0.8, clamped to 0 .. 1. For example, x = 20 gives -0.075 ->
// 0 and x = 380 gives 1.0625 -> 1.
const NeedleCase needleCases[] = {
    { "left of the loop start gives 0",  20, 0.0f },
    { "on the loop start gives 0",       40, 0.0f },
    { "mid loop gives 0.5",             200, 0.5f },
    { "on the loop end gives 1",        360, 1.0f },
    { "right of the loop end gives 1",  380, 1.0f },
};

struct ShiftNeedle : MarkerDragTest, ::testing::WithParamInterface<NeedleCase> {};

TEST_P (ShiftNeedle, SetsPlayRelativeToTheLoop)
{
    const auto& c = GetParam();
    // Play starts at 0.3, which no case expects, so every press must write a value.
    set (ParamIDs::play, 0.3f);
    GestureWatch gestures (param (ParamIDs::play));

    // On a cue (D6 at 120) and anywhere else alike, Shift moves the needle only.
    press (c.x, 48, shift());
    EXPECT_NEAR (raw (ParamIDs::play), c.expected, 0.00006f) << c.name;
    drag (120, 48, shift());
    // x = 120 gives (0.3 - 0.1) / 0.8 = 0.25, while D6 under it keeps its 0.25, as checked below.
    EXPECT_NEAR (raw (ParamIDs::play), 0.25f, 0.00006f) << c.name << ": the drag follows";
    release (120, 48, shift());

    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);
    EXPECT_FLOAT_EQ (raw (ParamIDs::cueD3), 0.25f);
    EXPECT_FLOAT_EQ (raw (ParamIDs::loopStart), 0.1f);
}

INSTANTIATE_TEST_SUITE_P (Waveform, ShiftNeedle, ::testing::ValuesIn (needleCases),
                          [] (const auto& testCase) { return caseName (testCase.param.name); });

TEST_F (MarkerDragTest, ClosingTheViewMidDragEndsTheOpenGesture)
{
    GestureWatch edge (param (ParamIDs::loopStart));
    press (60, 10);
    ASSERT_EQ (edge.begins, 1);
    // No release will arrive, so destroying the view must end the open gesture itself.
    view.reset();
    EXPECT_EQ (edge.ends, 1) << "a host would otherwise keep the parameter held";

    // A fresh view repeats the check for the needle gesture opened by a Shift press.
    view = makeView();
    GestureWatch needle (param (ParamIDs::play));
    press (200, 48, shift());
    view.reset();
    EXPECT_EQ (needle.begins, 1);
    EXPECT_EQ (needle.ends, 1);
}

TEST_F (MarkerDragTest, ReleaseWithoutAPressDoesNothing)
{
    GestureWatch edge (param (ParamIDs::loopStart));
    release (60, 48);
    drag (70, 48);
    // A release or drag with no press before it begins nothing, ends nothing and changes nothing.
    EXPECT_EQ (edge.begins + edge.ends + edge.changes, 0);
}

TEST_F (MarkerDragTest, ASecondPressWithoutAReleaseEndsTheFirstGesture)
{
    GestureWatch edge (param (ParamIDs::loopStart));
    GestureWatch cue (param (ParamIDs::cueD3));
    press (60, 10);    // loop start to 0.15: D6 now sits at x = 60 + 0.25 x 300 = 135
    // The second press comes without a release, and it must close the edge gesture before opening
    // the cue gesture.
    press (135, 48);
    EXPECT_EQ (edge.begins, 1);
    EXPECT_EQ (edge.ends, 1) << "the loop edge's gesture was left open";
    release (135, 48);
    EXPECT_EQ (cue.begins, 1);
    EXPECT_EQ (cue.ends, 1);
}
}
