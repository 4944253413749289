#pragma once

#include "EditorHostWindow.h"

#include "common/TimeSeries.h"
#include "editor/HandSpeedEstimator.h"
#include "editor/HandTravelLedger.h"
#include "engine/PlatterSpeed.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

// A hand on the disc of the editor in a real window: the X server's pointer pressed on the disc
// and moved along a path by a thread of its own, as a mouse reports, while a host's audio thread
// renders the deck in real time beside the message thread. What the tests judge is what was
// delivered: the drags the disc received, with their own stamps and positions; every hand speed
// written; the disc's turning block by block, on the audio stream's own clock. A loaded machine
// may hold reports back, bunch them, or stall the message thread: the judgements hold whatever
// arrived, as long as the product does right with it.
namespace handwindow
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;

inline double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

// The host's audio thread: renders one block of the processor whenever its time has come, at the
// real-time priority a host gives its audio thread when the system allows it (a host's thread
// keeps its pace on a loaded machine; a late one catches up at once). After each block the disc's
// turning is read from the rotation the deck publishes and counted on, whole turns included.
class HostAudioThread
{
public:
    struct Block
    {
        double ms;     // the end of the block on the stream's own clock (block count x block length)
        double turns;  // the disc's turns since the thread started
    };

    HostAudioThread (KorvaneAudioProcessor& p, double rate, int blockSize, double forSeconds)
        : processor (p), buffer (2, blockSize), blockMs (1000.0 * blockSize / rate)
    {
        blocks.resize ((size_t) std::ceil (forSeconds * 1000.0 / blockMs) + 1);
        startMs = nowMs();
        worker = std::thread ([this] { run(); });
    }

    ~HostAudioThread() { stop(); }

    void stop()
    {
        // Relaxed: the flag is all it says; join() orders everything the thread did before it.
        stopping.store (true, std::memory_order_relaxed);
        if (worker.joinable())
            worker.join();
    }

    // Blocks rendered so far. Acquire: pairs with the release that publishes each block, so the
    // entries below the count are whole.
    size_t size() const noexcept { return count.load (std::memory_order_acquire); }
    const Block& operator[] (size_t i) const noexcept { return blocks[i]; }

    // The disc's turns at `ms` on the stream's clock, straight between blocks.
    double turnsAt (double ms) const
    {
        const size_t n = size();
        if (n == 0)
            return 0.0;
        const auto end = blocks.begin() + (std::ptrdiff_t) n;
        const auto after = std::lower_bound (blocks.begin(), end, ms, [] (const Block& b, double t) { return b.ms < t; });
        if (after == blocks.begin())
            return after->turns;
        if (after == end)
            return (end - 1)->turns;
        const auto& a = *(after - 1);
        return a.turns + (after->turns - a.turns) * (ms - a.ms) / (after->ms - a.ms);
    }

    double turnsNow() const { return size() > 0 ? blocks[size() - 1].turns : 0.0; }
    double streamMs() const { return startMs + blockMs * (double) size(); }

private:
    void run()
    {
        sched_param realtime {};
        realtime.sched_priority = 10;
        pthread_setschedparam (pthread_self(), SCHED_FIFO, &realtime);  // a host's audio thread; best effort

        juce::MidiBuffer midi;
        double turned = 0.0, lastRotation = processor.deck.uiRotation.load();
        for (size_t i = 0; i < blocks.size() && ! stopping.load (std::memory_order_relaxed); ++i)
        {
            const double dueMs = startMs + blockMs * (double) i;
            const double waitMs = dueMs - nowMs();
            if (waitMs > 0.0)
                std::this_thread::sleep_for (std::chrono::duration<double, std::milli> (waitMs));

            buffer.clear();
            processor.processBlock (buffer, midi);
            const double rotation = processor.deck.uiRotation.load();
            turned += std::remainder (rotation - lastRotation, 1.0);
            lastRotation = rotation;
            blocks[i] = { dueMs + blockMs, turned };
            count.store (i + 1, std::memory_order_release);
        }
    }

    KorvaneAudioProcessor& processor;
    juce::AudioBuffer<float> buffer;
    const double blockMs;
    double startMs = 0.0;
    std::vector<Block> blocks;
    std::atomic<size_t> count { 0 };
    std::atomic<bool> stopping { false };
    std::thread worker;
};

// What the disc received of the hand: each drag with its own stamp, when it was handled, and
// how far the pointer had then moved from the press, in turns round the disc's centre (CIRCULAR)
// or in pixels down (VERTICAL), as the disc counts them.
struct DragLog final : juce::MouseListener
{
    DragLog (juce::Component& c, bool circular, juce::Point<float> pressedAt)
        : disc (c), circle (circular), press (pressedAt), lastAngle (angleOf (pressedAt))
    {
        disc.addMouseListener (this, false);
    }
    ~DragLog() override { disc.removeMouseListener (this); }

    struct Drag
    {
        double stampMs, handledMs, at;
    };

    double angleOf (juce::Point<float> p) const
    {
        const auto centre = disc.getLocalBounds().toFloat().getCentre();
        return std::atan2 ((double) p.y - centre.y, (double) p.x - centre.x);
    }

    void mouseDrag (const juce::MouseEvent& e) override
    {
        double at = e.position.y - press.y;
        if (circle)
        {
            const double angle = angleOf (e.position);
            turned += std::remainder (angle - lastAngle, twoPi) / twoPi;
            lastAngle = angle;
            at = turned;
        }
        drags.push_back ({ (double) e.eventTime.toMilliseconds(), nowMs(), at });
    }

    juce::Component& disc;
    const bool circle;
    const juce::Point<float> press;
    double lastAngle, turned = 0.0;
    std::vector<Drag> drags;
};

// Every value written to a parameter, when it was written.
struct WriteLog final : juce::AudioProcessorParameter::Listener
{
    explicit WriteLog (juce::RangedAudioParameter& p) : parameter (p) { parameter.addListener (this); }
    ~WriteLog() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float normalised) override
    {
        writes.push_back ({ nowMs(), parameter.convertFrom0to1 (normalised) });
    }
    void parameterGestureChanged (int, bool) override {}

    juce::RangedAudioParameter& parameter;
    std::vector<timeseries::Stamped> writes;
};

// When the message thread ran timers: a timer of the test's own, every millisecond, on the same
// thread and the same timer service as the view's. Between two of its calls the view's timer could
// not run either (the thread was busy, or the machine gave it no core).
struct MessageThreadWatch final : juce::Timer
{
    MessageThreadWatch()
    {
        calls.reserve (1 << 16);
        startTimer (1);
    }
    ~MessageThreadWatch() override { stopTimer(); }

    void timerCallback() override
    {
        if (calls.size() < calls.capacity())
            calls.push_back (nowMs());
    }

    std::vector<double> calls;
};

// A stall of the message thread during a stroke: from `atMs` after the stroke began, for `forMs`
// (none when negative), as a long paint or a busy host would hold it.
struct Stall
{
    double atMs = -1.0, forMs = 0.0;
};

// Where the pointer is, in the window, `ms` after the stroke began.
using Path = std::function<juce::Point<int> (double ms)>;

// One grab of the disc: pressed, held still a moment, moved along the path, held still again
// with the button down until the disc has settled, and let go.
struct Grab
{
    std::vector<DragLog::Drag> drags;             // as the disc received them, from the stroke's start
    std::vector<timeseries::Stamped> written;     // hand speeds written, from the stroke's start
    double strokeStartMs = 0.0, strokeEndMs = 0.0;  // the stroke, on the view's clock
    double discBefore = 0.0, discAfter = 0.0;     // the disc's turns held still before the stroke, and settled after it
    double discLastRestTurns = 0.0;               // the disc's turning over the last 300 ms of the rest after it
    double lastMoveToZeroMs = -1.0;               // from the last drag to the first 0 written after it; negative: never
    size_t stalledReports = 0;                    // drags handled more than three report intervals after the one before
    std::vector<double> messageThreadFree;        // when the message thread ran timers, from the stroke's start to the end of the rest

    // When the view's timer has surely looked after `fromMs`: it is due within a tick, and runs
    // the first time the message thread runs timers after that (the test's own timer shows when).
    double viewLookedByMs (double fromMs) const
    {
        const double due = fromMs + HandTravelLedger::nextLookMs;
        const auto ran = std::lower_bound (messageThreadFree.begin(), messageThreadFree.end(), due);
        return ran == messageThreadFree.end() ? due : *ran;
    }

    // How late the last drag reached the view after the hand made it, beyond the least any drag
    // of the stroke took (the stamps run on a clock of their own): the hand had stopped that much
    // earlier than the view could know.
    double lastDragLateMs() const
    {
        if (drags.empty())
            return 0.0;
        double quickest = drags.front().handledMs - drags.front().stampMs;
        for (const auto& d : drags)
            quickest = std::min (quickest, d.handledMs - d.stampMs);
        return drags.back().handledMs - drags.back().stampMs - quickest;
    }

    // How far past the hand the disc may come to rest when the hand stops. Until the view sees
    // that the hand has stopped, it writes the hand's last speed: from when the hand made its last
    // movement until the view handles it, then for as long as the hand speed holds after it (the
    // interval between the hand's last two reports), and until the view's next look after that;
    // and a block of the host's, which takes the speed written at its start.
    double runOnTurns (bool circular, double pixelsPerTurn, double blockMs) const
    {
        return lastTurnsPerMs (circular, pixelsPerTurn) * (lastDragLateMs() + viewLookedAfterLastDragMs() + blockMs);
    }

    // Of that, only what a loaded machine added: how late the last report reached the view, and
    // how much later than a tick after the hold the view could look.
    double loadedRunOnTurns (bool circular, double pixelsPerTurn) const
    {
        return lastTurnsPerMs (circular, pixelsPerTurn)
               * (lastDragLateMs() + viewLookedAfterLastDragMs() - holdAfterLastDragMs() - HandTravelLedger::nextLookMs);
    }

    // The hand's speed at the end of the stroke, in turns per millisecond, by its own stamps and
    // positions: the fastest over any of its last four reports (the speed lags the hand a report
    // or two), each measured over a span the hand speed measures over, and no faster than the
    // platter's top speed.
    double lastTurnsPerMs (bool circular, double pixelsPerTurn) const
    {
        const auto& d = drags;
        const double perTurn = circular ? 1.0 : pixelsPerTurn;
        double turnsPerMs = 0.0;
        for (size_t i = d.size() > 4 ? d.size() - 4 : 1; i < d.size(); ++i)
            for (size_t j = i; j-- > 0;)
                if (const double ms = d[i].stampMs - d[j].stampMs; ms >= HandSpeedEstimator::minMeasuredMs)
                {
                    turnsPerMs = std::max (turnsPerMs, std::abs (d[i].at - d[j].at) / perTurn / ms);
                    break;
                }
        return std::min (turnsPerMs, maxPlatterSpeed / (HandSpeedEstimator::secondsPerTurn * 1000.0));
    }

    // How long the hand speed holds after the last report, by the interval of the last two.
    double holdAfterLastDragMs() const
    {
        const auto& d = drags;
        return d.size() < 2 ? HandSpeedEstimator::holdMs : HandSpeedEstimator::holdsForMs (d.back().stampMs - d[d.size() - 2].stampMs);
    }

    // From the last report's handling until the view has surely looked after the hold.
    double viewLookedAfterLastDragMs() const
    {
        if (drags.empty())
            return 0.0;
        const double handled = drags.back().handledMs;
        return viewLookedByMs (handled + holdAfterLastDragMs()) - handled;
    }

    // The hand's travel in turns as delivered: where the last drag put the pointer.
    double handTurns (bool circular, double pixelsPerTurn) const
    {
        return drags.empty() ? 0.0 : circular ? drags.back().at : drags.back().at / pixelsPerTurn;
    }

    // The hand's path: every drag's travel, whichever way.
    double handPathTurns (bool circular, double pixelsPerTurn) const
    {
        double path = 0.0, at = 0.0;
        for (const auto& d : drags)
        {
            path += std::abs (d.at - at);
            at = d.at;
        }
        return circular ? path : path / pixelsPerTurn;
    }

    double discTurns() const { return discAfter - discBefore; }
};

// The editor in its window with the deck sounding and a host's audio thread, and a real hand on
// the disc.
struct DiscInHandWindow : SoundingEditorHostWindow
{
    static constexpr double stillBeforeMs = 250.0;  // the motor's turning stops under the pressed hand
    static constexpr double restAfterMs = 1500.0;   // the disc settles under the resting hand
    static constexpr double blockMs = 1000.0 * blockSize / rate;

    void TearDown() override
    {
        if (buttonDown)
            realwindow::xdotool ("mouseup 1");
        audio.reset();
        SoundingEditorHostWindow::TearDown();
    }

    // Where a point of the disc (its own coordinates) is in the window.
    juce::Point<double> inWindow (juce::Point<float> onDisc)
    {
        return window.getLocalPoint (&access->platter(), onDisc).toDouble();
    }

    juce::Point<double> discCentre() { return inWindow (access->platter().getLocalBounds().toFloat().getCentre()); }

    // Presses at path(0), holds still, moves the pointer along the path every `reportMs` for
    // `strokeMs` (the pointer is put where the path is at the moment of each report, so a report
    // the machine makes late finds the hand further on, as a real hand would be), optionally
    // stalls the message thread meanwhile, rests, and lets go. The deck renders throughout.
    Grab grab (const Path& path, double reportMs, double strokeMs, bool circular, Stall stall = {})
    {
        return grab (path (0.0), path, reportMs, strokeMs, circular, stall);
    }

    // The same, pressing at `pressAt` (in the window) instead.
    Grab grab (juce::Point<int> pressAt, const Path& path, double reportMs, double strokeMs, bool circular, Stall stall = {})
    {
        Grab result;
        auto& disc = access->platter();
        set (ParamIDs::dragMode, circular ? 1.0f : 0.0f);

        audio = std::make_unique<handwindow::HostAudioThread> (*processor, rate, blockSize, (stillBeforeMs + strokeMs + restAfterMs) * 0.001 + 30.0);
        MessageThreadWatch watch;
        WriteLog written (params::get (processor->parameters, ParamIDs::handSpeed));

        const auto start = disc.getLocalPoint (&window, pressAt);
        EXPECT_TRUE (realwindow::pointAt (disc, start)) << "the pointer never reached the disc";
        DragLog drags (disc, circular, start.toFloat());
        realwindow::xdotool ("mousedown 1");
        buttonDown = true;
        EXPECT_TRUE (realwindow::pumpUntil ([&disc] { return disc.isGrabbing(); }, 1500)) << "the press did not hold the disc";

        const double pressedMs = nowMs();
        realwindow::pumpUntil ([&] { return nowMs() - pressedMs > stillBeforeMs; }, 5000);
        result.discBefore = audio->turnsNow();
        drags.drags.clear();

        result.strokeStartMs = nowMs();
        watch.calls.clear();
        {
            bool stalled = false;
            windowmanager::PointerStroke stroke ((unsigned long) (juce::pointer_sized_uint) window.getWindowHandle(),
                                                 [path] (double ms) { const auto p = path (ms); return std::make_pair (p.x, p.y); },
                                                 reportMs, strokeMs);
            realwindow::pumpUntil ([&]
            {
                if (! stalled && stall.atMs >= 0.0 && nowMs() - result.strokeStartMs >= stall.atMs)
                {
                    stalled = true;
                    std::this_thread::sleep_for (std::chrono::duration<double, std::milli> (stall.forMs));
                }
                return stroke.finished();
            }, (int) strokeMs * 4 + 5000);
        }
        result.strokeEndMs = nowMs();

        realwindow::pumpUntil ([&] { return nowMs() - result.strokeEndMs > restAfterMs; }, (int) restAfterMs * 4);
        const double restEndStream = audio->streamMs();
        result.discAfter = audio->turnsNow();
        result.discLastRestTurns = audio->turnsAt (restEndStream) - audio->turnsAt (restEndStream - 300.0);
        realwindow::xdotool ("mouseup 1");
        buttonDown = false;
        EXPECT_TRUE (realwindow::pumpUntil ([&disc] { return ! disc.isGrabbing(); }, 1500)) << "letting go did not release the disc";
        audio->stop();

        result.drags = drags.drags;
        result.messageThreadFree = watch.calls;
        result.written = written.writes;
        for (size_t i = 1; i < result.drags.size(); ++i)
            if (result.drags[i].handledMs - result.drags[i - 1].handledMs > 3.0 * reportMs)
                ++result.stalledReports;
        if (! result.drags.empty())
        {
            const double lastMs = result.drags.back().handledMs;
            for (const auto& w : result.written)
                if (w.ms > lastMs && w.value == 0.0)
                {
                    result.lastMoveToZeroMs = w.ms - lastMs;
                    break;
                }
        }
        return result;
    }

    bool buttonDown = false;
    std::unique_ptr<handwindow::HostAudioThread> audio;
};
}
