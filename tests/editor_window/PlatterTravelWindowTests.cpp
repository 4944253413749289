// The record under a real hand goes as far as the hand: a hand creeping a pixel at a time, a
// hand whose reports a stalled message thread holds back, a trembling hand and a quick
// back-and-forth, in both drag modes, with the X server's own pointer while a host's audio
// thread renders the deck. The disc's travel is judged against the hand's travel as the disc
// received it. Needs an X display with a window manager and xdotool:
// bash scripts/with-display.sh build/tests/korvane_wm_check build/tests/tests_editor_window
#include "HandOnTheDisc.h"

#include "common/HandStrokes.h"

#include <iomanip>

namespace
{
using namespace handstrokes;

struct DiscTravelWindow : handwindow::DiscInHandWindow
{
    void SetUp() override
    {
        DiscInHandWindow::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        set (ParamIDs::mouseSensitivity, (float) pixelsPerTurn);
    }

    // Presses on the circle of 0.4 times the disc's width round its centre, at the top left, and
    // moves `pixels(ms)` along the stroke every 8 ms for `strokeMs`.
    handwindow::Grab stroke (bool circular, const std::function<double (double)>& pixels, double strokeMs, handwindow::Stall stall = {})
    {
        const double radius = 0.4 * access->platter().getWidth();
        return grab ([&, radius] (double ms) { return along (circular, discCentre(), radius, -2.0, pixels (ms)).roundToInt(); },
                     8.0, strokeMs, circular, stall);
    }

    static std::string figures (const handwindow::Grab& g, bool circular)
    {
        std::ostringstream s;
        s << std::setprecision (4) << "the hand moved " << g.handTurns (circular, pixelsPerTurn) << " turns in " << g.drags.size()
          << " drags (a path of " << g.handPathTurns (circular, pixelsPerTurn) << " turns, " << g.stalledReports
          << " handled late), the disc " << g.discTurns() << " turns";
        return s.str();
    }
};

class DiscUnderASlowHand : public DiscTravelWindow, public ::testing::WithParamInterface<Creep>
{
};
}

TEST_P (DiscUnderASlowHand, goesAsFarAsTheHand)
{
    const auto c = GetParam();
    constexpr int pixels = 16;
    const auto g = stroke (c.circular, [&] (double ms) { return std::min (c.pixelsAt (ms), (double) pixels); }, c.msPerPixel * (pixels + 0.5));

    const double hand = g.handTurns (c.circular, pixelsPerTurn);
    RecordProperty ("figures", figures (g, c.circular));
    ASSERT_GT (g.drags.size(), pixels / 2u) << c.name << ": " << figures (g, c.circular);
    // Within 5 %, and beyond that by what a loaded machine carried the disc past the stopped hand:
    // the last pixel reaching the view late, the view looking late.
    const double late = g.loadedRunOnTurns (c.circular, pixelsPerTurn);
    EXPECT_NEAR (g.discTurns(), hand, 0.05 * std::abs (hand) + late) << c.name << ": " << figures (g, c.circular) << ", " << late << " allowed for the load";
    EXPECT_NEAR (g.discLastRestTurns, 0.0, 0.0005) << c.name << ": the disc turns on under the resting hand";
}

INSTANTIATE_TEST_SUITE_P (Paces, DiscUnderASlowHand, ::testing::ValuesIn (slowHands),
                         [] (const auto& testCase) { return std::string (testCase.param.name); });

//==============================================================================
namespace
{
class DiscAfterAStall : public DiscTravelWindow, public ::testing::WithParamInterface<Stalled>
{
};
}

// The message thread stalls half a second into a steady stroke: the hand goes on, its reports wait.
TEST_P (DiscAfterAStall, losesNoTravel)
{
    const auto c = GetParam();
    const double radius = 0.4 * access->platter().getWidth();
    const auto g = stroke (c.circular, [&] (double ms) { return c.pixelsAt (ms, radius); }, 1200.0, { 500.0, c.stallMs });

    const double hand = g.handTurns (c.circular, pixelsPerTurn);
    RecordProperty ("figures", figures (g, c.circular));
    ASSERT_GT (std::abs (hand), 0.4) << c.name << ": " << figures (g, c.circular);
    // Beyond 2 %, the disc may come to rest past the hand by what the hand speed carries it after
    // the hand stops, until the view sees it stopped.
    const double runOn = g.runOnTurns (c.circular, pixelsPerTurn, blockMs);
    EXPECT_NEAR (g.discTurns(), hand, 0.02 * std::abs (hand) + runOn) << c.name << ": " << figures (g, c.circular) << ", a run-on of " << runOn << " allowed";
    EXPECT_NEAR (g.discLastRestTurns, 0.0, 0.0005) << c.name << ": the disc turns on under the resting hand";
}

INSTANTIATE_TEST_SUITE_P (Stalls, DiscAfterAStall, ::testing::ValuesIn (stalledHands),
                         [] (const auto& testCase) { return std::string (testCase.param.name); });

//==============================================================================
namespace
{
class DiscUnderAToAndFroHand : public DiscTravelWindow, public ::testing::WithParamInterface<ToAndFro>
{
};
}

TEST_P (DiscUnderAToAndFroHand, endsWhereTheHandEnds)
{
    const auto c = GetParam();
    const auto g = stroke (c.circular, [&] (double ms) { return c.pixelsAt (ms); }, c.strokeMs());

    const double hand = g.handTurns (c.circular, pixelsPerTurn);
    RecordProperty ("figures", figures (g, c.circular));
    ASSERT_GT (g.drags.size(), 100u) << c.name << ": " << figures (g, c.circular);
    // The disc may come to rest past the hand by a pixel and by what the hand speed carries it
    // after the hand stops, until the view sees it stopped. Nothing of the strokes before may add
    // up.
    const double runOn = g.runOnTurns (c.circular, pixelsPerTurn, blockMs);
    EXPECT_NEAR (g.discTurns(), hand, 1.0 / pixelsPerTurn + runOn) << c.name << ": " << figures (g, c.circular) << ", a run-on of " << runOn << " allowed";
    EXPECT_NEAR (g.discLastRestTurns, 0.0, 0.0005) << c.name << ": the disc turns on under the resting hand";
}

INSTANTIATE_TEST_SUITE_P (Hands, DiscUnderAToAndFroHand, ::testing::Values (
    ToAndFro { "verticalTrembleOf6px",          false,  6.0, 8.0 },
    ToAndFro { "vertical30pxBackAndForthAt8Hz", false, 15.0, 8.0 },
    ToAndFro { "circularTrembleOf6px",          true,   6.0, 8.0 },
    ToAndFro { "circular30pxBackAndForthAt8Hz", true,  15.0, 8.0 }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });
