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
