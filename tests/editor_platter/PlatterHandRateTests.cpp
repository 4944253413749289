#include "PlatterTestSupport.h"

#include "common/TimeSeries.h"
#include "engine/PlatterSpeed.h"

#include <tuple>

namespace
{
// How a mouse's reports reach the view. A millisecond timer fires every 16 to 17 ms, so over a
// stroke the view's ticks land at every point between two reports; the message thread, painting
// meanwhile, handles reports and ticks in the order they fall due, each up to `lateMs` late. Each
// report carries the moment the hand made it, on a clock of `stampTickMs` resolution.
struct Reporting
{
    double everyMs;
    double lateMs = 6.0;
    double stampTickMs = 1.0;
};

// One turn of the hand is 1.8 s of sample: a turn per second is speed 1.8, within the limit.
double handSpeedLaw (double turnsPerSecond) { return clampPlatterSpeed (turnsPerSecond * 1.8); }

struct PlatterHandRate : PlatterTest
{
    // Turns the disc steadily for 1.2 s in CIRCULAR mode and returns the mean hand speed written
    // from 0.2 s on, when the speed has caught up with the hand.
    double meanWhileTurning (double turnsPerSecond, Reporting reporting)
    {
        constexpr float radius = 150.0f;
        constexpr double startAngle = 0.3, strokeMs = 1200.0, settleMs = 200.0;

        setPlain (ParamIDs::dragMode, 1.0f);
        const auto stamp = [&] (double ms) { return std::floor (ms / reporting.stampTickMs) * reporting.stampTickMs; };
        const double pressMs = nowMs;
        press (pointOnCircle (radius, startAngle), true, false, stamp (pressMs));

        juce::Random busy (38);
        double tickDueMs = pressMs + 16.0 * busy.nextDouble();
        double reportDueMs = pressMs + reporting.everyMs;
        std::vector<timeseries::Stamped> written;

        for (;;)
        {
            const bool report = reportDueMs <= tickDueMs;
            const double dueMs = report ? reportDueMs : tickDueMs;
            if (dueMs > pressMs + strokeMs)
                break;

            nowMs = juce::jmax (nowMs, dueMs + reporting.lateMs * busy.nextDouble());
            if (report)
            {
                const double turns = turnsPerSecond * (dueMs - pressMs) * 0.001;
                dragTo (pointOnCircle (radius, startAngle + turns * juce::MathConstants<double>::twoPi), stamp (dueMs));
                reportDueMs += reporting.everyMs;
            }
            else
            {
                tick();
                tickDueMs += 16.0 + busy.nextDouble();
            }
            written.push_back ({ nowMs, handSpeedNow() });
        }

        return timeseries::heldMean (written, pressMs + settleMs, pressMs + strokeMs);
    }
};

struct HandName
{
    double turnsPerSecond;
    const char* name;
};

constexpr HandName handNames[] = { { 0.25, "AQuarterTurn" }, { 0.5, "HalfATurn" }, { 1.0, "OneTurn" }, { 3.0, "ThreeTurns" } };

std::string handCaseName (const ::testing::TestParamInfo<std::tuple<double, double>>& info)
{
    const auto [turnsPerSecond, everyMs] = info.param;
    std::string name = turnsPerSecond > 0 ? "Clockwise" : "Counterclockwise";
    for (const auto& hand : handNames)
        if (hand.turnsPerSecond == std::abs (turnsPerSecond))
            name += hand.name;
    return name + "PerSecondReportedEvery" + std::to_string ((int) everyMs) + "ms";
}
}

//==============================================================================
class PlatterHandAtAnyReportRate : public PlatterHandRate,
                                   public ::testing::WithParamInterface<std::tuple<double, double>>
{
};

TEST_P (PlatterHandAtAnyReportRate, writesTheSpeedOfTheHand)
{
    const auto [turnsPerSecond, everyMs] = GetParam();
    const double mean = meanWhileTurning (turnsPerSecond, { everyMs });
    const double law = handSpeedLaw (turnsPerSecond);
    EXPECT_NEAR (mean, law, 0.02 * std::abs (law))
        << turnsPerSecond << " turns per second reported every " << everyMs << " ms: mean hand speed written "
        << mean << ", the hand's " << law;
}

INSTANTIATE_TEST_SUITE_P (Hands, PlatterHandAtAnyReportRate,
    ::testing::Combine (::testing::Values (0.25, 0.5, 1.0, 3.0, -0.25, -0.5, -1.0, -3.0),
                        ::testing::Values (1.0, 4.0, 8.0, 16.0)),
    handCaseName);

//==============================================================================
// Some systems stamp their events by a coarse tick (Windows' message time moves in steps of
// about 16 ms), or not at all: such stamps cannot time the hand's reports, and the view's own
// clock does instead.
struct CoarseStamps
{
    const char* name;
    double everyMs;
    double stampTickMs;
};

void PrintTo (const CoarseStamps& c, std::ostream* os) { *os << c.name; }

class PlatterHandWithCoarseStamps : public PlatterHandRate, public ::testing::WithParamInterface<CoarseStamps>
{
};

TEST_P (PlatterHandWithCoarseStamps, writesTheSpeedOfTheHand)
{
    const auto c = GetParam();
    for (const double turnsPerSecond : { 1.0, -0.5 })
    {
        const double mean = meanWhileTurning (turnsPerSecond, { c.everyMs, 0.0, c.stampTickMs });
        const double law = handSpeedLaw (turnsPerSecond);
        EXPECT_NEAR (mean, law, 0.02 * std::abs (law))
            << c.name << ": " << turnsPerSecond << " turns per second reported every " << c.everyMs
            << " ms, stamped in steps of " << c.stampTickMs << " ms: mean hand speed written " << mean << ", the hand's " << law;
        letGo();
    }
}

INSTANTIATE_TEST_SUITE_P (Stamps, PlatterHandWithCoarseStamps, ::testing::Values (
    CoarseStamps { "every8msStampedBy16msTicks",  8.0, 15.625 },
    CoarseStamps { "every1msStampedBy16msTicks",  1.0, 15.625 },
    CoarseStamps { "every4msStampedBy10msTicks",  4.0, 10.0 },
    CoarseStamps { "every8msAllStampedAlike",     8.0, 1.0e9 }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

//==============================================================================
// After the last report the speed holds 8 ms, or one of the mouse's report intervals when it
// reports less often, so that it never fades between two reports of a hand that keeps moving; a
// gap longer than the fade was a pause. Then it fades out over 12 ms.
struct HoldAfterReports
{
    const char* name;
    double reportEveryMs;
    double holdsMs;
};

void PrintTo (const HoldAfterReports& c, std::ostream* os) { *os << c.name; }

class PlatterHoldAfterReports : public PlatterTest, public ::testing::WithParamInterface<HoldAfterReports>
{
};

TEST_P (PlatterHoldAfterReports, holdsThenFadesToZero)
{
    const auto c = GetParam();
    press ({ centre + 100.0f, centre - 150.0f });
    verticalStroke (100.0f, 96.0, c.reportEveryMs);  // a third of a turn in 0.1 s: speed 6, clamped to 4
    ASSERT_EQ (handSpeedNow(), 4.0f) << c.name;
    const double lastMove = nowMs;

    struct Probe { double afterHoldMs; float expected; };
    for (auto probe : { Probe { -1.0, 4.0f }, Probe { 0.0, 4.0f }, Probe { 6.0, 2.0f }, Probe { 12.0, 0.0f } })
    {
        nowMs = lastMove + c.holdsMs + probe.afterHoldMs;
        tick();
        EXPECT_NEAR (handSpeedNow(), probe.expected, 0.002f)
            << c.name << ": " << nowMs - lastMove << " ms after the last of the reports every " << c.reportEveryMs << " ms";
    }
}

INSTANTIATE_TEST_SUITE_P (Reports, PlatterHoldAfterReports, ::testing::Values (
    HoldAfterReports { "every2msHolds8",                 2.0,  8.0 },
    HoldAfterReports { "every8msHolds8",                 8.0,  8.0 },
    HoldAfterReports { "every12msHolds12",              12.0, 12.0 },
    HoldAfterReports { "every16msHolds16",              16.0, 16.0 },
    HoldAfterReports { "every20msHolds20",              20.0, 20.0 },
    HoldAfterReports { "every24msIsAPauseAndHolds8",    24.0,  8.0 }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });
