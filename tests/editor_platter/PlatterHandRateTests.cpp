#include "PlatterTestSupport.h"

#include "common/TimeSeries.h"
#include "engine/PlatterSpeed.h"

#include <tuple>

namespace
{
// How a mouse's reports reach the view. A millisecond timer fires every 16 to 17 ms, so over a
// stroke the view's ticks land at every point between two reports; the message thread, painting
// meanwhile, handles reports and ticks in the order they fall due, each up to `lateMs` late. Each
// report carries the moment the hand made it, on a clock of `stampTickMs` resolution. Every
// `stallEveryMs` (never when 0) the mouse sends two reports within one millisecond and the
// message thread stalls between them: the second is handled `stallMs` after the first.
struct Reporting
{
    double everyMs;
    double lateMs = 6.0;
    double stampTickMs = 1.0;
    double stallEveryMs = 0.0;
    static constexpr double stallMs = 5.0;
};

// One turn of the hand is 1.8 s of sample: a turn per second is speed 1.8, within the limit.
double handSpeedLaw (double turnsPerSecond) { return clampPlatterSpeed (turnsPerSecond * 1.8); }

struct PlatterHandRate : PlatterTest
{
    static constexpr float radius = 150.0f;
    static constexpr double startAngle = 0.3;

    // The hand speed written from 0.2 s on, when it has caught up with the hand: on average, and
    // the value held most of the time. The first is what the platter turns; the second shows the
    // speed itself, which a correction of the disc's travel may make up for on average.
    struct Written
    {
        double mean, median;
    };

    // Turns the disc steadily for 1.2 s in CIRCULAR mode and returns the hand speed written.
    // `afterPress` runs right after the press, before the first report is due.
    Written whileTurning (double turnsPerSecond, Reporting reporting, const std::function<void()>& afterPress = {})
    {
        constexpr double strokeMs = 1200.0, settleMs = 200.0;

        setPlain (ParamIDs::dragMode, 1.0f);
        const auto stamp = [&] (double ms) { return std::floor (ms / reporting.stampTickMs) * reporting.stampTickMs; };
        const double pressMs = nowMs;
        press (pointOnCircle (radius, startAngle), true, false, stamp (pressMs));
        if (afterPress)
            afterPress();

        juce::Random busy (38);
        double tickDueMs = pressMs + 16.0 * busy.nextDouble();
        double reportDueMs = pressMs + reporting.everyMs;
        double stallDueMs = reporting.stallEveryMs > 0.0 ? pressMs + reporting.stallEveryMs : pressMs + 2.0 * strokeMs;
        double lastStampMs = stamp (pressMs);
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
                const bool stalled = dueMs >= stallDueMs;
                if (stalled)
                {
                    nowMs += Reporting::stallMs;
                    stallDueMs += reporting.stallEveryMs;
                }

                const double turns = turnsPerSecond * (dueMs - pressMs) * 0.001;
                lastStampMs = stalled ? lastStampMs : stamp (dueMs);
                dragTo (pointOnCircle (radius, startAngle + turns * juce::MathConstants<double>::twoPi), lastStampMs);
                reportDueMs += reporting.everyMs;
            }
            else
            {
                tick();
                tickDueMs += 16.0 + busy.nextDouble();
            }
            written.push_back ({ nowMs, handSpeedNow() });
        }

        return { timeseries::heldMean (written, pressMs + settleMs, pressMs + strokeMs),
                 timeseries::heldMedian (written, pressMs + settleMs, pressMs + strokeMs) };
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
    const auto written = whileTurning (turnsPerSecond, { everyMs });
    const double law = handSpeedLaw (turnsPerSecond);
    EXPECT_NEAR (written.mean, law, 0.02 * std::abs (law))
        << turnsPerSecond << " turns per second reported every " << everyMs << " ms: mean hand speed written "
        << written.mean << ", the hand's " << law;
    EXPECT_NEAR (written.median, law, 0.03 * std::abs (law))
        << turnsPerSecond << " turns per second reported every " << everyMs << " ms: hand speed written most of the time "
        << written.median << ", the hand's " << law;
}

INSTANTIATE_TEST_SUITE_P (Hands, PlatterHandAtAnyReportRate,
    ::testing::Combine (::testing::Values (0.25, 0.5, 1.0, 3.0, -0.25, -0.5, -1.0, -3.0),
                        ::testing::Values (1.0, 4.0, 8.0, 16.0, 20.0, 25.0, 33.0)),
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
        const auto written = whileTurning (turnsPerSecond, { c.everyMs, 0.0, c.stampTickMs });
        const double law = handSpeedLaw (turnsPerSecond);
        EXPECT_NEAR (written.mean, law, 0.02 * std::abs (law))
            << c.name << ": " << turnsPerSecond << " turns per second reported every " << c.everyMs
            << " ms, stamped in steps of " << c.stampTickMs << " ms: mean hand speed written " << written.mean << ", the hand's " << law;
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
// A message thread that stalls (painting, say) between two reports a fast mouse made within one
// millisecond sees, that once, stamps standing still while its own clock moves on, as with a
// coarse stamp clock. Once is no pattern: the stamps go on timing the hand, in that grab and in
// every later one; the view's clock, which a busy thread handles reports late on, would write
// the hand faster than it is.
struct Stalls
{
    const char* name;
    int earlierGrabsWithAStall;   // grabs before the stroke, each with one stall
    bool stallAtTheStrokesStart;  // one stall right after the stroke's own press
    Reporting reporting;          // how the stroke's reports come
};

void PrintTo (const Stalls& c, std::ostream* os) { *os << c.name; }

class PlatterHandAfterStalls : public PlatterHandRate, public ::testing::WithParamInterface<Stalls>
{
protected:
    // Two reports stamped in the same millisecond, the second handled 5 ms after the first; they
    // turn the disc a little forward and back.
    void stallBetweenTwoReportsOfOneMillisecond()
    {
        const double madeMs = std::floor (nowMs) + 1.0;
        nowMs = madeMs;
        dragTo (pointOnCircle (radius, startAngle + 0.01), madeMs);
        nowMs += Reporting::stallMs;
        dragTo (pointOnCircle (radius, startAngle), madeMs);
    }
};

TEST_P (PlatterHandAfterStalls, writesTheSpeedOfTheHand)
{
    const auto c = GetParam();
    setPlain (ParamIDs::dragMode, 1.0f);

    for (int i = 0; i < c.earlierGrabsWithAStall; ++i)
    {
        press (pointOnCircle (radius, startAngle));
        stallBetweenTwoReportsOfOneMillisecond();
        letGo();
        nowMs += 300.0;
        tick();
    }

    const auto written = whileTurning (1.0, c.reporting, [&] {
        if (c.stallAtTheStrokesStart)
            stallBetweenTwoReportsOfOneMillisecond();
    });
    const double law = handSpeedLaw (1.0);
    EXPECT_NEAR (written.mean, law, 0.02 * law)
        << c.name << ": one turn per second reported every " << c.reporting.everyMs << " ms, handled up to "
        << c.reporting.lateMs << " ms late: mean hand speed written " << written.mean << ", the hand's " << law;
}

INSTANTIATE_TEST_SUITE_P (Stalls, PlatterHandAfterStalls, ::testing::Values (
    Stalls { "oneStallInAnEarlierGrab",                      1, false, { 8.0 } },
    Stalls { "aStallInEachOfThreeEarlierGrabs",              3, false, { 8.0 } },
    Stalls { "oneStallAtTheStartOfTheSameGrab",              0, true,  { 8.0 } },
    Stalls { "aStallEvery100msOfAStrokeReportedEveryMs",     0, false, { 1.0, 6.0, 1.0, 100.0 } },
    Stalls { "aStallEvery20msOfAStrokeReportedEveryMs",      0, false, { 1.0, 6.0, 1.0, 20.0 } }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

//==============================================================================
// After the last report the speed holds 8 ms, or one of the mouse's report intervals when it
// reports less often (or the hand moves the pointer a pixel at a time), so that it never fades
// between two reports of a hand that keeps moving. Then it fades out, gone 20 ms after the last
// report where the hold allows: the longer the hold, the shorter the fade, down to 4 ms. (A
// report after a gap longer than 100 ms follows a pause: the travel it brings is paid out in full,
// see PlatterTravelTests.)
struct HoldAfterReports
{
    const char* name;
    double reportEveryMs;
    double holdsMs;
    double fadesMs;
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
    for (auto probe : { Probe { -1.0, 4.0f }, Probe { 0.0, 4.0f }, Probe { 0.5 * c.fadesMs, 2.0f }, Probe { c.fadesMs, 0.0f } })
    {
        nowMs = lastMove + c.holdsMs + probe.afterHoldMs;
        tick();
        EXPECT_NEAR (handSpeedNow(), probe.expected, 0.002f)
            << c.name << ": " << nowMs - lastMove << " ms after the last of the reports every " << c.reportEveryMs << " ms";
    }
}

INSTANTIATE_TEST_SUITE_P (Reports, PlatterHoldAfterReports, ::testing::Values (
    HoldAfterReports { "every2msHolds8Fades12",              2.0,  8.0, 12.0 },
    HoldAfterReports { "every8msHolds8Fades12",              8.0,  8.0, 12.0 },
    HoldAfterReports { "every12msHolds12Fades8",            12.0, 12.0,  8.0 },
    HoldAfterReports { "every16msHolds16Fades4",            16.0, 16.0,  4.0 },
    HoldAfterReports { "every20msHolds20Fades4",            20.0, 20.0,  4.0 },
    HoldAfterReports { "every24msHolds24Fades4",            24.0, 24.0,  4.0 },
    HoldAfterReports { "every33msHolds33Fades4",            33.0, 33.0,  4.0 },
    HoldAfterReports { "every80msHolds80Fades4",            80.0, 80.0,  4.0 }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

//==============================================================================
// A slow hand in VERTICAL mode moves the pointer a whole pixel at a time, and the system reports
// only the moves: at 50 px a turn, a quarter turn a second is a report every 80 ms. The speed
// holds from one to the next, so the disc creeps on with the hand instead of pulsing.
struct PixelSteps
{
    const char* name;
    float pixelsPerTurn;
    double turnsPerSecond;
};

void PrintTo (const PixelSteps& c, std::ostream* os) { *os << c.name; }

class PlatterHandPixelByPixel : public PlatterTest, public ::testing::WithParamInterface<PixelSteps>
{
};

TEST_P (PlatterHandPixelByPixel, writesTheSpeedOfTheHand)
{
    const auto c = GetParam();
    setPlain (ParamIDs::dragMode, 0.0f);
    setPlain (ParamIDs::mouseSensitivity, c.pixelsPerTurn);
    const double stepMs = 1000.0 / (std::abs (c.turnsPerSecond) * c.pixelsPerTurn);
    const float stepPx = c.turnsPerSecond > 0.0 ? 1.0f : -1.0f;

    juce::Point<float> at { centre + 100.0f, centre };
    const double pressMs = nowMs;
    press (at, true, false, pressMs);
    std::vector<timeseries::Stamped> written;
    double tickDueMs = pressMs + 7.0, stepDueMs = pressMs + stepMs;
    while (std::min (tickDueMs, stepDueMs) <= pressMs + 2000.0)
    {
        nowMs = std::min (tickDueMs, stepDueMs);
        if (stepDueMs <= tickDueMs)
        {
            at.y += stepPx;
            dragTo (at, std::floor (nowMs));
            stepDueMs += stepMs;
        }
        else
        {
            tick();
            tickDueMs += 16.0;
        }
        written.push_back ({ nowMs, handSpeedNow() });
    }

    const double mean = timeseries::heldMean (written, pressMs + 400.0, pressMs + 2000.0);
    const double law = clampPlatterSpeed (c.turnsPerSecond * 1.8);
    EXPECT_NEAR (mean, law, 0.02 * std::abs (law))
        << c.name << ": a pixel every " << stepMs << " ms, mean hand speed written " << mean << ", the hand's " << law;
}

INSTANTIATE_TEST_SUITE_P (Pixels, PlatterHandPixelByPixel, ::testing::Values (
    PixelSteps { "aQuarterTurnPerSecondAt50PxATurnDown", 50.0f, 0.25 },
    PixelSteps { "aQuarterTurnPerSecondAt50PxATurnUp", 50.0f, -0.25 },
    PixelSteps { "aTenthOfATurnPerSecondAt300PxATurn", 300.0f, 0.1 },
    PixelSteps { "aFifthOfATurnPerSecondAt100PxATurn", 100.0f, 0.2 }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });
