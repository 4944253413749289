#include "PlatterTestSupport.h"

#include "common/HandStrokes.h"
#include "common/TimeSeries.h"
#include "engine/PlatterSpeed.h"
#include "engine/SampleData.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>

// The record under the hand travels as far as the hand: at any pace, after a stalled message
// thread, through trembles and quick back-and-forth strokes; and a hand that holds still stops
// it. Two views of it: the hand speeds written, counted over the time each was held (what the
// engine is asked to turn), and the disc itself, with the deck rendering beside the message thread
// as a host's audio thread does, read from the rotation the deck publishes.
namespace
{
using namespace handstrokes;

// Turns that a speed held for `ms` asks of the platter (one turn in 1.8 s at speed 1).
double turnsAt (double speed, double ms) { return speed / 1.8 * ms * 0.001; }

// A hand on the disc: where the pointer is (in the platter's pixels) `ms` into the stroke.
using Path = std::function<juce::Point<float> (double ms)>;

// How the reports of a stroke reach the view. The pointer itself is always where the hand is:
// a report that waits to be handled is the view's delay, not the hand's.
struct Delivery
{
    double everyMs = 8.0;      // the mouse reports this often (only when the pointer has moved a pixel)
    double jitterMs = 0.0;     // a report is made up to this much before it is due, and handled up to this much after
    bool bunched = false;      // one report in five waits for the next one and arrives with it
    double stallAtMs = -1.0;   // the message thread stalls from here (none when negative) ...
    double stallForMs = 0.0;   // ... for this long: one tick gets through half-way, the reports at its end
    double silentAtMs = -1.0;  // the host renders nothing from here (none when negative): its blocks are lost ...
    double silentForMs = 0.0;  // ... for this long
};

// What a grab showed.
struct Grab
{
    double handTurns = 0.0;       // the hand's travel, from the positions the view was sent
    double handPathTurns = 0.0;   // ... counted whichever way it went
    double lastSpeed = 0.0;       // the hand's fastest speed between two of its last reports
    double writtenTurns = 0.0;    // what the hand speeds written asked of the platter, each over the time it held
    double discTurns = 0.0;       // the disc's turns from the start of the stroke until it came to rest
    double discRestingTurns = 0.0;  // the disc's turns over the last 300 ms of the rest
    juce::Point<float> handAt;      // where the pointer was left
    double nextTickMs = 0.0;        // when the view's timer ticks next
    double discStoppedTurns = 0.0;  // the disc's turns from 150 ms into the rest (it stops within 50 ms of the hand) to its end

    std::string figures() const
    {
        std::ostringstream s;
        s << std::setprecision (4) << "hand " << handTurns << " turns (a path of " << handPathTurns << "), written "
          << writtenTurns << ", disc " << discTurns << ", resting disc " << discRestingTurns << " (from 150 ms into the rest "
          << discStoppedTurns << ")";
        return s.str();
    }
};

// Every hand speed written, stamped with the test's clock.
struct StampedWrites final : juce::AudioProcessorParameter::Listener
{
    StampedWrites (juce::RangedAudioParameter& p, const double& c) : parameter (p), clock (c) { parameter.addListener (this); }
    ~StampedWrites() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float normalised) override { writes.push_back ({ clock, parameter.convertFrom0to1 (normalised) }); }
    void parameterGestureChanged (int, bool) override {}

    // What the speeds written asked of the platter from `fromMs` to `toMs`, each held until the next.
    double turnsFrom (double fromMs, double toMs) const
    {
        double before = 0.0;
        for (const auto& w : writes)
            if (w.ms <= fromMs)
                before = w.value;
        return timeseries::heldMean (writes, fromMs, toMs, before) * (toMs - fromMs) * 0.001 / 1.8;
    }

    juce::RangedAudioParameter& parameter;
    const double& clock;
    std::vector<timeseries::Stamped> writes;
};

// A real processor with a sounding, looping deck that renders block by block as the test's clock
// moves on, and the platter on that clock.
struct PlatterTravel : PlatterTest
{
    static constexpr double rate = 48000.0;
    static constexpr int blockSize = 256;
    static constexpr double blockMs = 1000.0 * blockSize / rate;

    juce::AudioBuffer<float> buffer { 2, blockSize };
    juce::MidiBuffer midi;
    double audioMs = 0.0;  // the deck has rendered up to here on the test's clock
    double discTurned = 0.0, lastRotation = 0.0;
    bool rendering = true;
    double silentFromMs = 0.0, silentToMs = 0.0;  // the host renders no block that starts in here
    StampedWrites log { ranged (ParamIDs::handSpeed), nowMs };

    void SetUp() override
    {
        processor->prepareToPlay (rate, blockSize);
        auto sample = std::make_shared<SampleData>();
        sample->sampleRate = rate;
        sample->buffer.setSize (1, (int) (4.0 * rate));
        for (int i = 0; i < sample->buffer.getNumSamples(); ++i)
            sample->buffer.setSample (0, i, 0.5f * (float) std::sin (twoPi * 220.0 * i / rate));
        ASSERT_TRUE (processor->installSample (sample, "/tone.wav", true));
        setPlain (ParamIDs::boundaryMode, 1.0f);  // LOOP
        setPlain (ParamIDs::trigger, 1.0f);
        setPlain (ParamIDs::mouseSensitivity, (float) pixelsPerTurn);
        audioMs = nowMs;
        moveClockTo (nowMs + 200.0);
    }

    // The host's audio thread renders every block whose time has come, with the parameters as
    // they are then.
    void moveClockTo (double ms)
    {
        while (rendering && audioMs + blockMs <= ms)
        {
            if (audioMs >= silentFromMs && audioMs < silentToMs)
            {
                audioMs += blockMs;
                continue;
            }

            buffer.clear();
            processor->processBlock (buffer, midi);
            audioMs += blockMs;
            const double rotation = processor->deck.uiRotation.load();
            discTurned += std::remainder (rotation - lastRotation, 1.0);
            lastRotation = rotation;
        }
        nowMs = std::max (nowMs, ms);
    }

    // A stroke pressed on the circle of 150 px round the disc's centre, at the top left, that
    // moves `pixels(ms)` along.
    static Path strokeOf (bool circular, std::function<double (double)> pixels)
    {
        return [circular, pixels] (double ms) { return along (circular, { centre, centre }, 150.0, -2.0, pixels (ms)).toFloat(); };
    }

    double turnsBetween (juce::Point<float> a, juce::Point<float> b, bool circular) const
    {
        if (! circular)
            return (b.y - a.y) / pixelsPerTurn;
        const auto angle = [] (juce::Point<float> q) { return std::atan2 ((double) q.y - centre, (double) q.x - centre); };
        return std::remainder (angle (b) - angle (a), twoPi) / twoPi;
    }

    // Presses at path(0) and holds still a moment (the motor's turning stops under the hand);
    // then the pointer follows the path for `strokeMs`, reported as `delivery` says, the timer
    // ticking every 16 to 17 ms; then the hand rests with the button held until the disc has
    // settled, and lets go (unless it holds on, for a further touch).
    Grab grab (const Path& path, double strokeMs, bool circular, Delivery delivery = {}, bool holdOn = false)
    {
        setPlain (ParamIDs::dragMode, circular ? 1.0f : 0.0f);
        juce::Random busy (38);
        const auto pixel = [] (juce::Point<float> p) { return juce::Point<float> (std::round (p.x), std::round (p.y)); };

        auto at = pixel (path (0.0));
        press (at, true, false, nowMs);
        double tickDueMs = nowMs + 16.0;
        const auto tickUntil = [&] (double ms)
        {
            for (; tickDueMs <= ms; tickDueMs += 16.0 + busy.nextDouble())
            {
                moveClockTo (tickDueMs);
                tick();
            }
        };
        tickUntil (nowMs + 160.0);

        Grab g;
        const double discBefore = discTurned;
        const double strokeMs0 = nowMs;
        if (delivery.silentAtMs >= 0.0)
        {
            silentFromMs = strokeMs0 + delivery.silentAtMs;
            silentToMs = silentFromMs + delivery.silentForMs;
        }
        std::vector<std::pair<double, juce::Point<float>>> waiting;  // reports made, not yet handled
        std::vector<std::pair<double, double>> moves;                // when the hand moved, and how far
        bool midStallTicked = false;
        const auto stalled = [&] (double ms) { return delivery.stallAtMs >= 0.0 && ms >= strokeMs0 + delivery.stallAtMs
                                                      && ms < strokeMs0 + delivery.stallAtMs + delivery.stallForMs; };

        for (double dueMs = strokeMs0 + delivery.everyMs; dueMs <= strokeMs0 + strokeMs; dueMs += delivery.everyMs)
        {
            const double madeMs = dueMs - delivery.jitterMs * busy.nextDouble();
            const auto p = pixel (path (madeMs - strokeMs0));
            if (p != at)
            {
                const double turns = turnsBetween (at, p, circular);
                g.handTurns += turns;
                g.handPathTurns += std::abs (turns);
                moves.push_back ({ madeMs, turns });
                at = p;
                waiting.push_back ({ madeMs, p });
                pointer.screenPosition = p;  // the pointer is where the hand is, its report or not
            }

            const double handledMs = dueMs + delivery.jitterMs * busy.nextDouble();
            for (; tickDueMs <= handledMs; tickDueMs += 16.0 + busy.nextDouble())
            {
                if (stalled (tickDueMs))
                {
                    if (midStallTicked || tickDueMs < strokeMs0 + delivery.stallAtMs + 0.5 * delivery.stallForMs)
                        continue;
                    midStallTicked = true;
                }
                moveClockTo (tickDueMs);
                tick();
            }

            if (stalled (handledMs) || (delivery.bunched && busy.nextInt (5) == 0))
                continue;
            moveClockTo (handledMs);
            for (const auto& [made, point] : waiting)
                dragTo (point, std::floor (made));
            waiting.clear();
            pointer.screenPosition = at;
        }
        moveClockTo (strokeMs0 + strokeMs);
        for (const auto& [made, point] : waiting)
            dragTo (point, std::floor (made));

        // The hand's speed as it stopped: the fastest between two of its reports in its last 50 ms.
        for (size_t i = 1; i < moves.size(); ++i)
            if (moves[i].first > moves.back().first - 50.0)
                g.lastSpeed = std::max (g.lastSpeed, std::abs (moves[i].second) * 1.8 / ((moves[i].first - moves[i - 1].first) * 0.001));

        const double restFromMs = nowMs;
        tickUntil (restFromMs + 150.0);
        const double discStopped = discTurned;
        tickUntil (restFromMs + 1200.0);
        const double discRestStart = discTurned;
        tickUntil (restFromMs + 1500.0);
        g.writtenTurns = log.turnsFrom (strokeMs0, nowMs);
        g.discTurns = discTurned - discBefore;
        g.discRestingTurns = discTurned - discRestStart;
        g.discStoppedTurns = discTurned - discStopped;
        g.handAt = at;
        g.nextTickMs = tickDueMs;
        if (! holdOn)
            letGo();
        return g;
    }
};

// What a hand stopping at `speed` may carry the disc past the hand: the hand speed holds for a
// report interval after the last report and is written anew at the next tick of the view's timer.
double runOnTurns (double speed, double everyMs) { return turnsAt (speed, everyMs + 16.0); }

//==============================================================================
class PlatterUnderASlowHand : public PlatterTravel, public ::testing::WithParamInterface<Creep>
{
};
}

// A hand creeping a pixel at a time, slower than the hand speed holds, is paid its whole travel:
// both by what the written speeds ask of the platter and by what the disc turns.
TEST_P (PlatterUnderASlowHand, movesTheDiscAsFarAsTheHand)
{
    const auto c = GetParam();
    const auto g = grab (strokeOf (c.circular, [c] (double ms) { return c.pixelsAt (ms); }), 3000.0, c.circular);

    ASSERT_GT (std::abs (g.handTurns), 0.0) << c.name;
    EXPECT_NEAR (g.writtenTurns, g.handTurns, 0.05 * std::abs (g.handTurns)) << c.name << ": " << g.figures();
    EXPECT_NEAR (g.discTurns, g.handTurns, 0.05 * std::abs (g.handTurns)) << c.name << ": " << g.figures();
    EXPECT_EQ (g.discRestingTurns, 0.0) << c.name << ": the disc turns on under the resting hand; " << g.figures();
}

INSTANTIATE_TEST_SUITE_P (Paces, PlatterUnderASlowHand, ::testing::ValuesIn (slowHands),
                         [] (const auto& testCase) { return std::string (testCase.param.name); });

//==============================================================================
namespace
{
class PlatterAfterAStall : public PlatterTravel, public ::testing::WithParamInterface<Stalled>
{
};
}

// Half a turn a second while the message thread stalls mid-stroke: the view's timer gets a tick
// through half-way (and writes 0, the hand having gone quiet for all it knows), the reports of
// the stalled time arrive together at its end. None of the hand's travel is lost.
TEST_P (PlatterAfterAStall, losesNoTravel)
{
    const auto c = GetParam();
    Delivery stalled;
    stalled.stallAtMs = 400.0;
    stalled.stallForMs = c.stallMs;
    const auto g = grab (strokeOf (c.circular, [c] (double ms) { return c.pixelsAt (ms, 150.0); }), 1000.0, c.circular, stalled);

    const double tolerance = 0.01 * std::abs (g.handTurns) + runOnTurns (g.lastSpeed, 8.0);
    EXPECT_NEAR (g.writtenTurns, g.handTurns, tolerance) << c.name << ": " << g.figures();
    EXPECT_NEAR (g.discTurns, g.handTurns, tolerance) << c.name << ": " << g.figures();
}

INSTANTIATE_TEST_SUITE_P (Stalls, PlatterAfterAStall, ::testing::ValuesIn (stalledHands),
                         [] (const auto& testCase) { return std::string (testCase.param.name); });

//==============================================================================
namespace
{
// A hand going to and fro, its reports delivered as `delivery` says.
struct DeliveredToAndFro
{
    ToAndFro hand;
    Delivery delivery;
};

void PrintTo (const DeliveredToAndFro& c, std::ostream* os) { *os << c.hand.name; }

class PlatterUnderAToAndFroHand : public PlatterTravel, public ::testing::WithParamInterface<DeliveredToAndFro>
{
};

Delivery irregular (double everyMs)
{
    Delivery d;
    d.everyMs = everyMs;
    d.jitterMs = 3.0;
    d.bunched = true;
    return d;
}
}

// However the reports come, the disc ends where the hand ended: it may come to rest past the hand
// by what the hand's last speed carries it, never by what the strokes before added up to.
TEST_P (PlatterUnderAToAndFroHand, leavesTheDiscWhereTheHandIs)
{
    const auto& [c, delivery] = GetParam();
    const auto g = grab (strokeOf (c.circular, [c] (double ms) { return c.pixelsAt (ms); }), c.strokeMs(), c.circular, delivery);

    const double tolerance = 1.0 / pixelsPerTurn + runOnTurns (g.lastSpeed, delivery.everyMs);
    ASSERT_GT (g.handPathTurns, 0.0) << c.name;
    EXPECT_NEAR (g.discTurns, g.handTurns, tolerance) << c.name << ": " << g.figures();
    EXPECT_EQ (g.discRestingTurns, 0.0) << c.name << ": the disc turns on under the resting hand; " << g.figures();
}

INSTANTIATE_TEST_SUITE_P (Hands, PlatterUnderAToAndFroHand, ::testing::Values (
    DeliveredToAndFro { { "verticalTrembleOf6pxAt8Hz",                   false,  6.0, 8.0 }, {} },
    DeliveredToAndFro { { "verticalTrembleOf6pxAt5Hz",                   false,  6.0, 5.0 }, {} },
    DeliveredToAndFro { { "vertical30pxBackAndForthAt8Hz",               false, 15.0, 8.0 }, {} },
    DeliveredToAndFro { { "circularTrembleOf6pxAt8Hz",                   true,   6.0, 8.0 }, {} },
    DeliveredToAndFro { { "circular30pxBackAndForthAt8Hz",               true,  15.0, 8.0 }, {} },
    DeliveredToAndFro { { "verticalTrembleReportedIrregularly",          false,  6.0, 8.0 }, irregular (8.0) },
    DeliveredToAndFro { { "vertical30pxBackAndForthReportedIrregularly", false, 15.0, 8.0 }, irregular (8.0) },
    DeliveredToAndFro { { "circularTrembleReportedIrregularly",          true,   6.0, 8.0 }, irregular (8.0) },
    DeliveredToAndFro { { "circularBackAndForthReportedEveryMs",         true,  15.0, 8.0 }, irregular (1.0) }),
    [] (const auto& testCase) { return std::string (testCase.param.hand.name); });

//==============================================================================
namespace
{
// Half a turn a second for 600 ms, the host rendering nothing for `silentMs` of it.
struct Dropout
{
    const char* name;
    bool circular;
    double silentAtMs, silentMs;
};

void PrintTo (const Dropout& c, std::ostream* os) { *os << c.name; }

class PlatterAfterAnAudioDropout : public PlatterTravel, public ::testing::WithParamInterface<Dropout>
{
};
}

// While the host rendered nothing the record did not play; the hand's travel of that time is not
// jumped through afterwards, neither under the still hand nor at its next touch (the disc leapt
// 0.17 of a turn, 300 ms of sound, at the top speed 150 ms after the hand stopped).
TEST_P (PlatterAfterAnAudioDropout, neitherLeapsUnderTheStillHandNorAtItsNextTouch)
{
    const auto c = GetParam();
    Delivery dropout;
    dropout.silentAtMs = c.silentAtMs;
    dropout.silentForMs = c.silentMs;
    const auto g = grab (strokeOf (c.circular, [c] (double ms) { return Stalled { c.name, c.circular, 0.0 }.pixelsAt (ms, 150.0); }), 600.0,
                         c.circular, dropout, true);
    // The last of a run-on being paid back may still trickle (under 0.1 ms of sound).
    EXPECT_NEAR (g.discStoppedTurns, 0.0, 0.0001) << c.name << ": the disc turns under the still hand; " << g.figures();

    // One pixel more, then still again.
    const auto touchedAt = g.handAt + juce::Point<float> (0.0f, 1.0f);
    const double pixelTurns = turnsBetween (g.handAt, touchedAt, c.circular);
    const double discBefore = discTurned;
    dragTo (touchedAt, std::floor (nowMs));
    const double touchedMs = nowMs;
    for (double tickMs = g.nextTickMs; tickMs < touchedMs + 1000.0; tickMs += 16.0)
    {
        moveClockTo (tickMs);
        tick();
    }
    letGo();
    EXPECT_NEAR (discTurned - discBefore, pixelTurns, std::abs (pixelTurns))
        << c.name << ": a touch of " << pixelTurns << " turns moved the disc " << discTurned - discBefore << "; " << g.figures();
}

INSTANTIATE_TEST_SUITE_P (Dropouts, PlatterAfterAnAudioDropout, ::testing::Values (
    Dropout { "vertical300msMidStroke",    false, 150.0, 300.0 },
    Dropout { "circular300msMidStroke",    true,  150.0, 300.0 },
    Dropout { "vertical200msMidStroke",    false, 200.0, 200.0 },
    Dropout { "verticalTheStrokesLastHalf", false, 300.0, 2000.0 },
    Dropout { "circularTheStrokesFirstHalf", true,  0.0, 300.0 }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

//==============================================================================
namespace
{
// One report after the hand has rested: it brings all its travel at once.
struct AfterAPause
{
    const char* name;
    double pauseMs;
    float pixels;
};

void PrintTo (const AfterAPause& c, std::ostream* os) { *os << c.name; }

class PlatterReportAfterAPause : public PlatterTest, public ::testing::WithParamInterface<AfterAPause>
{
};
}

// The hand speed of a single report after a pause holds only a moment; the travel it brings is
// paid out all the same, at most at the platter's top speed over the time the hand took, and then
// 0 is written.
TEST_P (PlatterReportAfterAPause, paysOutItsTravelThenStops)
{
    const auto c = GetParam();
    setPlain (ParamIDs::mouseSensitivity, (float) pixelsPerTurn);
    press ({ centre + 100.0f, centre - 150.0f });
    StampedWrites log (ranged (ParamIDs::handSpeed), nowMs);
    nowMs += c.pauseMs;
    dragTo ({ centre + 100.0f, centre - 150.0f + c.pixels });
    const double movedMs = nowMs;
    while (nowMs < movedMs + 1000.0)
    {
        nowMs += 16.0;
        tick();
    }

    const double owed = std::min (c.pixels / pixelsPerTurn, turnsAt (maxPlatterSpeed, c.pauseMs));
    const double paid = log.turnsFrom (movedMs - 1.0, nowMs);
    EXPECT_NEAR (paid, owed, 0.002 * owed + 0.0003) << c.name << ": " << c.pixels / pixelsPerTurn << " turns made in " << c.pauseMs << " ms";
    EXPECT_EQ (handSpeedNow(), 0.0f) << c.name << ": still writing a second after the report";
}

INSTANTIATE_TEST_SUITE_P (Pauses, PlatterReportAfterAPause, ::testing::Values (
    AfterAPause { "onePixelAfter300ms",            300.0,   1.0f },
    AfterAPause { "tenPixelsAfter120ms",           120.0,  10.0f },
    AfterAPause { "aThirdOfATurnAfter120msAtTheTopSpeed", 120.0, 100.0f }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });
