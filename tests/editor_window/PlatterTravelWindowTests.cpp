// The record under a real hand goes as far as the hand: a hand creeping a pixel at a time, a
// hand whose reports a stalled message thread holds back, a trembling hand and a quick
// back-and-forth, in both drag modes, with the X server's own pointer while a host's audio
// thread renders the deck. The disc's travel is judged against the hand's travel as the disc
// received it. Needs an X display with a window manager and xdotool:
// bash scripts/with-display.sh build/tests/korvane_wm_check build/tests/tests_editor_window
#include "HandOnTheDisc.h"

#include <iomanip>

namespace
{
using namespace handwindow;

constexpr double pixelsPerTurn = 300.0;

struct DiscTravelWindow : DiscInHandWindow
{
    void SetUp() override
    {
        DiscInHandWindow::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        set (ParamIDs::mouseSensitivity, (float) pixelsPerTurn);
    }

    // A point of the circle of `radius` round the disc's centre, `angle` from 3 o'clock.
    juce::Point<int> onCircle (double radius, double angle)
    {
        const auto c = discCentre();
        return { juce::roundToInt (c.x + radius * std::cos (angle)), juce::roundToInt (c.y + radius * std::sin (angle)) };
    }

    double circleRadius() { return 0.4 * access->platter().getWidth(); }

    std::string figures (const Grab& g, bool circular)
    {
        std::ostringstream s;
        s << std::setprecision (4) << "the hand moved " << g.handTurns (circular, pixelsPerTurn) << " turns in " << g.drags.size()
          << " drags (a path of " << g.handPathTurns (circular, pixelsPerTurn) << " turns, " << g.stalledReports
          << " handled late), the disc " << g.discTurns() << " turns";
        return s.str();
    }
};

// A hand that creeps: the pointer moves a pixel at a time, down the disc or round it.
struct Creep
{
    const char* name;
    bool circular;
    double msPerPixel;
    int pixels;
};

void PrintTo (const Creep& c, std::ostream* os) { *os << c.name; }

class DiscUnderASlowHand : public DiscTravelWindow, public ::testing::WithParamInterface<Creep>
{
};
}

TEST_P (DiscUnderASlowHand, goesAsFarAsTheHand)
{
    const auto c = GetParam();
    const double radius = circleRadius();
    const auto top = onCircle (radius, -2.0);
    const auto path = [&] (double ms) -> juce::Point<int>
    {
        const int steps = std::min ((int) (ms / c.msPerPixel), c.pixels);
        return c.circular ? onCircle (radius, -2.0 + steps / radius) : top + juce::Point<int> (0, steps);
    };
    const auto g = grab (path, 8.0, c.msPerPixel * (c.pixels + 0.5), c.circular);

    const double hand = g.handTurns (c.circular, pixelsPerTurn);
    std::cout << "[ figures  ] " << c.name << ": " << figures (g, c.circular) << std::endl;
    ASSERT_GT (std::abs (hand), 0.5 * c.pixels / (c.circular ? handwindow::twoPi * radius : pixelsPerTurn)) << c.name << ": " << figures (g, c.circular);
    EXPECT_NEAR (g.discTurns(), hand, 0.05 * std::abs (hand)) << c.name << ": " << figures (g, c.circular);
    EXPECT_NEAR (g.discLastRestTurns, 0.0, 0.0005) << c.name << ": the disc turns on under the resting hand";
}

INSTANTIATE_TEST_SUITE_P (Paces, DiscUnderASlowHand, ::testing::Values (
    Creep { "verticalAPixelEvery50ms",   false,  50.0, 40 },
    Creep { "verticalAPixelEvery100ms",  false, 100.0, 24 },
    Creep { "verticalAPixelEvery200ms",  false, 200.0, 16 },
    Creep { "circularAPixelEvery50ms",   true,   50.0, 40 },
    Creep { "circularAPixelEvery100ms",  true,  100.0, 24 },
    Creep { "circularAPixelEvery200ms",  true,  200.0, 16 }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

//==============================================================================
namespace
{
// A steady stroke during which the message thread stalls: the hand goes on, its reports wait.
struct Stalled
{
    const char* name;
    bool circular;
    double stallMs;
};

void PrintTo (const Stalled& c, std::ostream* os) { *os << c.name; }

class DiscAfterAStall : public DiscTravelWindow, public ::testing::WithParamInterface<Stalled>
{
};
}

TEST_P (DiscAfterAStall, losesNoTravel)
{
    const auto c = GetParam();
    const double radius = circleRadius();
    const auto top = onCircle (radius, -2.0);
    constexpr double turnsPerSecond = 0.5;
    const auto path = [&] (double ms) -> juce::Point<int>
    {
        const double turns = turnsPerSecond * ms * 0.001;
        return c.circular ? onCircle (radius, -2.0 + handwindow::twoPi * turns) : top + juce::Point<int> (0, juce::roundToInt (turns * pixelsPerTurn));
    };
    const auto g = grab (path, 8.0, 1200.0, c.circular, { 500.0, c.stallMs });

    const double hand = g.handTurns (c.circular, pixelsPerTurn);
    std::cout << "[ figures  ] " << c.name << ": " << figures (g, c.circular) << std::endl;
    ASSERT_GT (std::abs (hand), 0.4) << c.name << ": " << figures (g, c.circular);
    // Beyond 2 %, the disc may come to rest past the hand by what the hand speed carries it after
    // the hand stops: a report interval and a timer tick at half a turn a second.
    const double runOn = turnsPerSecond * (8.0 + 16.0) * 0.001;
    EXPECT_NEAR (g.discTurns(), hand, 0.02 * std::abs (hand) + runOn) << c.name << ": " << figures (g, c.circular);
    EXPECT_NEAR (g.discLastRestTurns, 0.0, 0.0005) << c.name << ": the disc turns on under the resting hand";
}

INSTANTIATE_TEST_SUITE_P (Stalls, DiscAfterAStall, ::testing::Values (
    Stalled { "vertical50ms",   false,  50.0 },
    Stalled { "vertical100ms",  false, 100.0 },
    Stalled { "vertical150ms",  false, 150.0 },
    Stalled { "circular50ms",   true,   50.0 },
    Stalled { "circular150ms",  true,  150.0 }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

//==============================================================================
namespace
{
// A hand that goes to and fro: `amplitudePx` either side of where it pressed, `hz` times a
// second, for 2 s, ending at one side.
struct ToAndFro
{
    const char* name;
    bool circular;
    double amplitudePx;
    double hz;
};

void PrintTo (const ToAndFro& c, std::ostream* os) { *os << c.name; }

class DiscUnderAToAndFroHand : public DiscTravelWindow, public ::testing::WithParamInterface<ToAndFro>
{
};
}

TEST_P (DiscUnderAToAndFroHand, endsWhereTheHandEnds)
{
    const auto c = GetParam();
    const double radius = circleRadius();
    const auto middle = onCircle (radius, -2.0);
    const auto path = [&] (double ms) -> juce::Point<int>
    {
        const double px = c.amplitudePx * std::sin (handwindow::twoPi * c.hz * ms * 0.001);
        return c.circular ? onCircle (radius, -2.0 + px / radius) : middle + juce::Point<int> (0, juce::roundToInt (px));
    };
    const auto g = grab (path, 8.0, 2000.0 + 250.0 / c.hz, c.circular);

    const double hand = g.handTurns (c.circular, pixelsPerTurn);
    std::cout << "[ figures  ] " << c.name << ": " << figures (g, c.circular) << std::endl;
    const double pathTurns = g.handPathTurns (c.circular, pixelsPerTurn);
    ASSERT_GT (pathTurns, 0.5 * 4.0 * c.amplitudePx * c.hz * 2.0 / (c.circular ? handwindow::twoPi * radius : pixelsPerTurn)) << c.name << ": " << figures (g, c.circular);
    // The disc may come to rest past the hand by what the hand speed carries it after the hand's
    // last report (at these hands' speeds about 3 px at 300 px a turn, the most seen 2.8 px);
    // nothing of the strokes before may add up.
    EXPECT_NEAR (g.discTurns(), hand, 0.015) << c.name << ": " << figures (g, c.circular);
    EXPECT_NEAR (g.discLastRestTurns, 0.0, 0.0005) << c.name << ": the disc turns on under the resting hand";
}

INSTANTIATE_TEST_SUITE_P (Hands, DiscUnderAToAndFroHand, ::testing::Values (
    ToAndFro { "verticalTrembleOf6px",          false,  6.0, 8.0 },
    ToAndFro { "vertical30pxBackAndForthAt8Hz", false, 15.0, 8.0 },
    ToAndFro { "circularTrembleOf6px",          true,   6.0, 8.0 },
    ToAndFro { "circular30pxBackAndForthAt8Hz", true,  15.0, 8.0 }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });
