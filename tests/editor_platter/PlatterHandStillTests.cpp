#include "PlatterTestSupport.h"

#include <algorithm>

// When the hand counts as still: the speed it turned the disc at holds a moment after its last
// turning movement, then fades, and 0 is written at the next tick.
namespace
{
using juce::Point;

constexpr double pi = juce::MathConstants<double>::pi;

struct PlatterHandStill : PlatterTest
{
    // Turns the disc at one turn per second for 0.5 s, a report every `everyMs` and a tick every
    // 16 ms, so that it stops at `stopAt`: straight down in VERTICAL mode, or clockwise round the
    // upper half of the disc in CIRCULAR mode, ending at 3 o'clock. Starts on a whole millisecond,
    // so that runs compared with each other see the same events.
    void turnOneTurnPerSecond (bool vertical, double everyMs = 8.0)
    {
        nowMs = std::ceil (nowMs) + 1000.0;
        setPlain (ParamIDs::dragMode, vertical ? 0.0f : 1.0f);
        setPlain (ParamIDs::mouseSensitivity, 300.0f);

        if (vertical)
        {
            press ({ centre + 100.0f, centre - 150.0f });
            verticalStroke (150.0f, 500.0, everyMs);
        }
        else
        {
            press (pointOnCircle (150.0f, -pi));
            stroke ([] (double f) { return pointOnCircle (150.0f, -pi + f * pi); }, 500.0, everyMs);
        }
    }

    // How long after the last turning movement 0 is first written, while for `forMs` the hand
    // keeps making `wobble(i)` every 8 ms (nothing when it gives no point) and the timer ticks
    // every 16 ms; negative when 0 is never written.
    double zeroWrittenAfterMs (const std::function<std::optional<Point<float>> (int)>& wobble, double forMs = 200.0)
    {
        const double stoppedMs = nowMs;
        double zeroAfterMs = -1.0;

        for (int i = 1; i * 8.0 <= forMs; ++i)
        {
            nowMs = stoppedMs + i * 8.0;
            if (const auto p = wobble (i))
                dragTo (*p);
            if (i % 2 == 0)
                tick();
            if (zeroAfterMs < 0.0 && handSpeedNow() == 0.0f)
                zeroAfterMs = nowMs - stoppedMs;
        }

        return zeroAfterMs;
    }
};

// Movements that turn nothing: sideways in VERTICAL mode, along the radius in CIRCULAR mode, or
// the pointer reported again where it already is (JUCE repeats a drag when something moves under
// a still pointer).
struct StillHand
{
    const char* name;
    bool vertical;
    Point<float> wobble;  // the pointer moves by this and back, a report at a time
};

void PrintTo (const StillHand& c, std::ostream* os) { *os << c.name; }

class PlatterHandThatTurnsNothing : public PlatterHandStill, public ::testing::WithParamInterface<StillHand>
{
};
}

TEST_P (PlatterHandThatTurnsNothing, stopsTheDiscAsHoldingStillDoes)
{
    const auto c = GetParam();

    turnOneTurnPerSecond (c.vertical);
    ASSERT_NEAR (handSpeedNow(), 1.8f, 0.02f) << c.name;
    const double stillZeroMs = zeroWrittenAfterMs ([] (int) { return std::nullopt; });
    letGo();

    turnOneTurnPerSecond (c.vertical);
    const auto stoppedAt = lastPosition;
    const double wobblingZeroMs = zeroWrittenAfterMs ([&] (int i) { return std::optional (stoppedAt + c.wobble * (float) (i % 2)); });

    EXPECT_EQ (handSpeedNow(), 0.0f) << c.name << ": hand speed 200 ms after the hand stopped turning the disc";
    EXPECT_EQ (wobblingZeroMs, stillZeroMs)
        << c.name << ": 0 written " << wobblingZeroMs << " ms after the last turning movement (never when negative), "
        << stillZeroMs << " ms when the hand holds still";
}

INSTANTIATE_TEST_SUITE_P (Movements, PlatterHandThatTurnsNothing, ::testing::Values (
    StillHand { "verticalThenSideways",             true,  { 3.0f, 0.0f } },
    StillHand { "verticalThenTheSamePlaceAgain",    true,  { 0.0f, 0.0f } },
    StillHand { "circularThenAlongTheRadius",       false, { -3.0f, 0.0f } },
    StillHand { "circularThenTheSamePlaceAgain",    false, { 0.0f, 0.0f } }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

//==============================================================================
// Whatever the mouse's report rate, up to one report every 16 ms, 0 is written within 36 ms of
// the last movement: the fade ends 20 ms after it and the timer ticks every 16 ms. Every phase of
// the timer against the last report is tried.
class PlatterStillAtAnyReportRate : public PlatterHandStill, public ::testing::WithParamInterface<double>
{
};

TEST_P (PlatterStillAtAnyReportRate, writesZeroWithin36MillisecondsOfTheLastMove)
{
    const double everyMs = GetParam();
    double latestMs = 0.0, latestPhaseMs = 0.0;

    for (double phaseMs = 0.0; phaseMs < 16.0; phaseMs += 0.5)
    {
        turnOneTurnPerSecond (false, everyMs);
        ASSERT_NEAR (handSpeedNow(), 1.8f, 0.04f) << "reports every " << everyMs << " ms";
        const double lastMoveMs = nowMs;

        double zeroAfterMs = -1.0;
        for (nowMs = lastMoveMs + phaseMs; nowMs < lastMoveMs + 100.0 && zeroAfterMs < 0.0; nowMs += 16.0)
        {
            tick();
            if (handSpeedNow() == 0.0f)
                zeroAfterMs = nowMs - lastMoveMs;
        }

        ASSERT_GE (zeroAfterMs, 0.0) << "reports every " << everyMs << " ms, ticks " << phaseMs << " ms after: never wrote 0";
        if (zeroAfterMs > latestMs)
            std::tie (latestMs, latestPhaseMs) = std::make_pair (zeroAfterMs, phaseMs);
        letGo();
    }

    EXPECT_LE (latestMs, 36.0) << "reports every " << everyMs << " ms: 0 written " << latestMs
                               << " ms after the last move with the timer ticking " << latestPhaseMs << " ms after it";
}

INSTANTIATE_TEST_SUITE_P (Reports, PlatterStillAtAnyReportRate, ::testing::Values (1.0, 2.0, 4.0, 8.0, 12.0, 16.0),
    [] (const auto& testCase) { return "Every" + std::to_string ((int) testCase.param) + "ms"; });

//==============================================================================
// A busy message thread handles the pointer's reports late, a few at a time, while the pointer
// itself has already moved on. Before the hand counts as still, the view asks where the pointer
// is: while it has moved since the last report handled, the speed holds; once it rests where the
// last report put it, the speed fades as for any hand that stops.
TEST_F (PlatterHandStill, reportsWaitingBehindABusyThreadHoldTheSpeed)
{
    turnOneTurnPerSecond (true);
    ASSERT_NEAR (handSpeedNow(), 1.8f, 0.02f);
    const double lastHandledMs = nowMs;
    const auto handledAt = lastPosition;

    // The hand goes on for 60 ms: the pointer moves 18 px, none of it handled yet.
    std::vector<std::pair<double, juce::Point<float>>> waiting;
    float lowest = 4.0f;
    for (int i = 1; i <= 4; ++i)
    {
        nowMs = lastHandledMs + 16.0 * i;
        pointer.screenPosition = handledAt + juce::Point<float> (0.0f, 4.8f * (float) i);
        waiting.push_back ({ nowMs, pointer.screenPosition });
        tick();
        lowest = std::min (lowest, handSpeedNow());
    }
    EXPECT_NEAR (lowest, 1.8f, 0.02f) << "the speed faded while the pointer moved on and its reports waited";

    // The reports arrive together, each with its own stamp; then the hand rests.
    for (const auto& [madeMs, at] : waiting)
        dragTo (at, madeMs);
    const double restingFromMs = nowMs;
    double zeroAfterMs = -1.0;
    for (nowMs = restingFromMs + 16.0; nowMs < restingFromMs + 100.0 && zeroAfterMs < 0.0; nowMs += 16.0)
    {
        tick();
        if (handSpeedNow() == 0.0f)
            zeroAfterMs = nowMs - restingFromMs;
    }
    EXPECT_GE (zeroAfterMs, 0.0) << "the hand rests, the pointer with it, and the speed never faded";
    EXPECT_LE (zeroAfterMs, 36.0) << "0 written " << zeroAfterMs << " ms after the waiting reports were handled";
}
