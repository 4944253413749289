// The real pointer of the X server turns the disc round its centre, moved as a common mouse
// reports (every 8 ms), while the view's own timer ticks and a host's audio thread renders the
// deck: the hand speed written, and the disc itself, go as fast as the hand, as far as the hand,
// and stop when it rests. Every figure is judged against what the disc received: the drags with
// their own stamps and positions, not the pace the test meant to send; a loaded machine that
// holds reports back or stalls the message thread changes what arrived, not the verdict. Needs an
// X display with a window manager and xdotool:
// bash scripts/with-display.sh build/tests/korvane_wm_check build/tests/tests_editor_window
#include "HandOnTheDisc.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>

namespace
{
using namespace handwindow;

std::string handCaseName (const ::testing::TestParamInfo<double>& info)
{
    return std::string (info.param > 0 ? "Clockwise" : "Counterclockwise")
           + std::to_string ((int) std::round (std::abs (info.param) * 100.0)) + "HundredthsOfATurnPerSecond";
}

struct PlatterHandWindow : DiscInHandWindow, ::testing::WithParamInterface<double>
{
    static constexpr double reportMs = 8.0;
    static constexpr double strokeMs = 3000.0;
    static constexpr double settleMs = 200.0;  // from the first drag: the speed has caught up with the hand

    // The point of the circle of `radius` round the disc's centre, `turns` from the top left.
    juce::Point<int> onCircle (double radius, double turns)
    {
        const auto c = discCentre();
        const double angle = -0.5 + turns * twoPi;
        return { juce::roundToInt (c.x + radius * std::cos (angle)), juce::roundToInt (c.y + radius * std::sin (angle)) };
    }

    // The widest circle the window holds round the disc's centre: the pointer moves by whole
    // pixels, and the more of them a report spans, the less their rounding shows in a slow hand.
    double widestRadius()
    {
        const auto c = discCentre();
        const auto room = window.getLocalBounds().toDouble().reduced (10.0);
        return std::min ({ c.x - room.getX(), room.getRight() - c.x, c.y - room.getY(), room.getBottom() - c.y });
    }

    // What one stroke showed, judged by what was delivered.
    struct Stroke
    {
        double hand = 0.0;         // the hand's speed in turns per second, from the drags' stamps and positions
        double law = 0.0;          // the hand speed its law gives
        double written = 0.0;      // the hand speed written most of the time while the hand moved
        double disc = 0.0;         // the disc's own speed most of the time while the hand moved, as a hand speed
        double handTurns = 0.0;    // how far the hand went, and how far the platter's top speed lets a hand that fast go
        double reachable = 0.0;
        double discTurns = 0.0;    // how far the disc went, settled
        double restingDisc = 0.0;  // the disc's turns over the last 300 ms of the rest
        double runOn = 0.0;        // how far past the hand the disc may come to rest
        double zeroAfterMs = -1.0; // from the last drag to the first 0 written after it; negative: never
        size_t drags = 0, late = 0;
        double longestGapMs = 0.0;

        std::string figures() const
        {
            std::ostringstream s;
            s << std::setprecision (5) << "hand " << hand << " turns per second (" << drags << " drags, " << late
              << " handled late, at most " << longestGapMs << " ms apart), its law " << law << ", hand speed written "
              << written << ", disc turning x 1.8 " << disc << "; the hand went " << handTurns << " turns (" << reachable
              << " at most at the top speed), the disc " << discTurns;
            return s.str();
        }
    };

    Stroke turnOnce (double turnsPerSecond)
    {
        const double radius = widestRadius();
        // Pressed well inside the disc, on the stroke's first angle.
        const auto g = grab (onCircle (0.45 * access->platter().getWidth(), 0.0),
                             [&] (double ms) { return onCircle (radius, turnsPerSecond * ms * 0.001); }, reportMs, strokeMs, true);

        Stroke s;
        s.drags = g.drags.size();
        s.late = g.stalledReports;
        if (s.drags < 50)
            return s;

        // The steady part of the stroke, from `settleMs` after the first drag to the last, by the
        // drags' own stamps for the hand and by when they were handled for what the view wrote.
        const auto& first = g.drags.front();
        const auto& last = g.drags.back();
        const auto steadyFrom = std::find_if (g.drags.begin(), g.drags.end(), [&] (const auto& d) { return d.stampMs >= first.stampMs + settleMs; });
        for (size_t i = 1; i < g.drags.size(); ++i)
            s.longestGapMs = std::max (s.longestGapMs, g.drags[i].handledMs - g.drags[i - 1].handledMs);
        s.hand = (last.at - steadyFrom->at) / ((last.stampMs - steadyFrom->stampMs) * 0.001);
        s.law = clampPlatterSpeed (s.hand * 1.8);
        s.written = timeseries::heldMedian (g.written, steadyFrom->handledMs, last.handledMs);

        std::vector<timeseries::Stamped> discSpeed;
        for (size_t i = 1; i < audio->size(); ++i)
            if ((*audio)[i].ms >= steadyFrom->handledMs && (*audio)[i].ms <= last.handledMs)
                discSpeed.push_back ({ (*audio)[i - 1].ms, 1800.0 * ((*audio)[i].turns - (*audio)[i - 1].turns) / ((*audio)[i].ms - (*audio)[i - 1].ms) });
        if (! discSpeed.empty())
            s.disc = timeseries::heldMedian (discSpeed, discSpeed.front().ms, discSpeed.back().ms);

        // A hand faster than the platter turns it at the top speed while it moves.
        s.handTurns = g.handTurns (true, 0.0);
        const double tookSeconds = (last.stampMs - first.stampMs) * 0.001 + reportMs * 0.001;
        s.reachable = std::copysign (std::min (std::abs (s.handTurns), maxPlatterSpeed / 1.8 * tookSeconds), s.handTurns);
        s.discTurns = g.discTurns();
        s.restingDisc = g.discLastRestTurns;
        s.runOn = g.runOnTurns (true, 0.0, blockMs);
        s.zeroAfterMs = g.lastMoveToZeroMs;
        return s;
    }
};
}

TEST_P (PlatterHandWindow, HandSpeedAndDiscFollowTheRealPointer)
{
    const double turnsPerSecond = GetParam();
    const auto stroke = turnOnce (turnsPerSecond);
    ASSERT_GT (stroke.drags, 50u) << "the disc received " << stroke.drags << " drags";
    RecordProperty ("figures", stroke.figures());
    RecordProperty ("zeroWrittenAfterLastMoveMs", std::to_string (stroke.zeroAfterMs));

    // The pointer thread puts the pointer where the circle is at the moment of each report, so
    // however late the reports come, the hand they deliver turns at the pace meant.
    EXPECT_NEAR (stroke.hand, turnsPerSecond, 0.05 * std::abs (turnsPerSecond)) << "the pointer did not follow the circle: " << stroke.figures();

    // While the hand moves, the speed written and the disc's own turning are the hand's most of
    // the time; a stall (reports held back, then a burst) is a moment, not most of the time. Within
    // 4 %, not 2 % as on an idle machine: where a loaded machine holds the reports back often,
    // the disc is paid back what each stall cost it, a little above the hand's speed for a moment
    // each time (seen: 2.2 % on 2 busy cores, 1.9 % under AddressSanitizer). A speed estimate
    // that is off shows by more (5-12 % with the faults it is meant to catch).
    EXPECT_NEAR (stroke.written, stroke.law, 0.04 * std::abs (stroke.law)) << stroke.figures();
    EXPECT_NEAR (stroke.disc, stroke.law, 0.04 * std::abs (stroke.law)) << stroke.figures();

    // The disc goes as far as the hand could take it, give or take what the hand speed carries
    // it past the hand when the hand stops, until the view sees it stopped.
    EXPECT_NEAR (stroke.discTurns, stroke.reachable, 0.01 * std::abs (stroke.reachable) + stroke.runOn)
        << stroke.figures() << ", a run-on of " << stroke.runOn << " allowed";

    EXPECT_NEAR (stroke.restingDisc, 0.0, 0.0005) << "the disc turns on under the resting hand: " << stroke.figures();
    EXPECT_GE (stroke.zeroAfterMs, 0.0) << "no hand speed 0 was written while the hand rested on the disc";
}

INSTANTIATE_TEST_SUITE_P (Hands, PlatterHandWindow, ::testing::Values (0.25, 0.5, 1.0, 3.0, -0.25, -0.5, -1.0, -3.0), handCaseName);
