// The real pointer of the X server turns the disc round its centre, moved as a common mouse
// reports (every 8 ms), while the view's own timer ticks and the deck renders: the hand speed
// written, and the disc itself, go as fast as the hand, and stop when it rests. Needs an X display
// with a window manager and xdotool:
// bash scripts/with-display.sh build/tests/korvane_wm_check build/tests/tests_editor_window
#include "EditorHostWindow.h"

#include "common/TimeSeries.h"
#include "engine/PlatterSpeed.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace
{
using namespace realwindow;
using timeseries::Stamped;

constexpr double twoPi = juce::MathConstants<double>::twoPi;

// Sanitized code paints several times slower: the message thread then stalls for longer than the
// hand speed holds between two reports (40 to 490 ms seen), and the view rightly counts the hand
// as still meanwhile; the audio falls behind the clock too. Such strokes still run, for the
// sanitizer's sake, but show nothing about the pace of an 8 ms mouse.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool keepsPace = false;
#else
constexpr bool keepsPace = true;
#endif

double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

std::string handCaseName (const ::testing::TestParamInfo<double>& info)
{
    return std::string (info.param > 0 ? "Clockwise" : "Counterclockwise")
           + std::to_string ((int) std::round (std::abs (info.param) * 100.0)) + "HundredthsOfATurnPerSecond";
}

// Where the pointer is, in turns round the disc's centre counted on from the first drag, at each
// drag the disc receives.
struct DragLog final : juce::MouseListener
{
    explicit DragLog (juce::Component& c) : disc (c) { disc.addMouseListener (this, false); }
    ~DragLog() override { disc.removeMouseListener (this); }

    void mouseDrag (const juce::MouseEvent& e) override
    {
        const auto centre = disc.getLocalBounds().toFloat().getCentre();
        const double angle = std::atan2 ((double) e.position.y - centre.y, (double) e.position.x - centre.x);
        if (! turns.empty())
            turned += std::remainder (angle - lastAngle, twoPi) / twoPi;
        lastAngle = angle;
        turns.push_back ({ nowMs(), turned });
    }

    juce::Component& disc;
    std::vector<Stamped> turns;
    double lastAngle = 0.0, turned = 0.0;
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
    std::vector<Stamped> writes;
};

struct PlatterHandWindow : SoundingEditorHostWindow, ::testing::WithParamInterface<double>
{
    static constexpr double reportMs = 8.0;
    static constexpr double strokeMs = 3000.0;
    static constexpr double settleMs = 200.0;  // from the first drag: the speed has caught up

    void TearDown() override
    {
        if (buttonDown)
            xdotool ("mouseup 1");
        SoundingEditorHostWindow::TearDown();
    }

    // The point of the circle round `centre` that the hand follows, `turns` from its start.
    static juce::Point<int> onCircle (juce::Point<double> centre, double radius, double turns)
    {
        const double angle = startAngle + turns * twoPi;
        return { juce::roundToInt (centre.x + radius * std::cos (angle)), juce::roundToInt (centre.y + radius * std::sin (angle)) };
    }

    // Renders blocks until the audio has caught up with the clock since `startMs`, as a host's
    // audio thread keeps pace, and records the disc's turning at the end of each, in turns counted
    // on from the first block and stamped with the time the block's audio ends.
    void keepAudioInPace (double startMs)
    {
        while (renderedMs < nowMs() - startMs)
        {
            blocks (1);
            renderedMs += 1000.0 * blockSize / rate;
            const double rotation = processor->deck.uiRotation.load();
            if (! discTurns.empty())
                discTurned += std::remainder (rotation - lastRotation, 1.0);
            lastRotation = rotation;
            discTurns.push_back ({ startMs + renderedMs, discTurned });
        }
    }

    // What one stroke showed: the hand's speed read back from the drags the disc received, in
    // turns per second; the hand speed its law gives; the mean hand speed written and the disc's
    // own speed, both as hand speeds; how the drags came; the disc's speed under the resting hand,
    // and when the hand speed 0 was written after the last drag (negative: never).
    struct Stroke
    {
        double hand = 0.0, law = 0.0, written = 0.0, disc = 0.0;
        double dragEveryMs = 0.0, longestGapMs = 0.0, restingDisc = 0.0, zeroAfterMs = -1.0;
        size_t drags = 0;

        std::string figures() const
        {
            std::ostringstream s;
            s << "hand " << hand << " turns per second (a drag every " << dragEveryMs << " ms, at most " << longestGapMs
              << " ms apart), its law " << law << ", hand speed written " << written << ", disc turning x 1.8 " << disc;
            return s.str();
        }
    };

    // Presses on the disc, turns it round its centre at `turnsPerSecond` for 3 s with a report
    // every 8 ms, rests the hand 0.2 s with the button held, and lets go; the audio keeps pace.
    Stroke turnOnce (double turnsPerSecond)
    {
        Stroke result;
        auto& disc = access->platter();
        DragLog drags (disc);
        WriteLog written (params::get (processor->parameters, ParamIDs::handSpeed));
        discTurns.clear();
        renderedMs = 0.0;

        // The press on the disc, then the stroke round the disc's centre on the widest circle the
        // window holds: the pointer moves by whole pixels, and the more of them a report spans,
        // the less its rounding shows in a slow hand's speed. Points are placed in the X window,
        // not on the screen (see realwindow::pointerTo).
        const auto centre = window.getLocalPoint (&disc, disc.getLocalBounds().toFloat().getCentre()).toDouble();
        const auto room = window.getLocalBounds().toDouble().reduced (10.0);
        const double radius = std::min ({ centre.x - room.getX(), room.getRight() - centre.x, centre.y - room.getY(), room.getBottom() - centre.y });
        EXPECT_TRUE (pointAt (disc, disc.getLocalPoint (&window, onCircle (centre, 0.45 * disc.getWidth(), 0.0)))) << "the pointer never reached the disc";
        xdotool ("mousedown 1");
        buttonDown = true;
        EXPECT_TRUE (pumpUntil ([&disc] { return disc.isGrabbing(); }, 1500)) << "the press did not hold the disc";

        const double strokeStartMs = nowMs();
        {
            // Runs on the stroke's own thread: it reads only what it was given.
            const auto along = [turnsPerSecond, centre, radius] (double ms)
            {
                const auto p = onCircle (centre, radius, turnsPerSecond * ms * 0.001);
                return std::make_pair (p.x, p.y);
            };
            windowmanager::PointerStroke stroke ((unsigned long) (juce::pointer_sized_uint) window.getWindowHandle(), along, reportMs, strokeMs);
            pumpUntil ([&] { keepAudioInPace (strokeStartMs); return stroke.finished(); }, (int) strokeMs * 3);
        }

        const double restMs = nowMs();
        pumpUntil ([&] { keepAudioInPace (strokeStartMs); return nowMs() - restMs > 200.0; }, 1000);
        result.restingDisc = 1.8 * (timeseries::interpolated (discTurns, restMs + 200.0) - timeseries::interpolated (discTurns, restMs + 100.0)) / 0.1;
        xdotool ("mouseup 1");
        buttonDown = false;
        EXPECT_TRUE (pumpUntil ([&disc] { return ! disc.isGrabbing(); }, 1500)) << "letting go did not release the disc";

        result.drags = drags.turns.size();
        if (result.drags < 50)
            return result;

        const double fromMs = drags.turns.front().ms + settleMs, toMs = drags.turns.back().ms;
        const double seconds = (toMs - fromMs) * 0.001;
        int inWindow = 0;
        for (size_t i = 1; i < drags.turns.size(); ++i)
        {
            if (drags.turns[i].ms < fromMs)
                continue;
            ++inWindow;
            result.longestGapMs = std::max (result.longestGapMs, drags.turns[i].ms - drags.turns[i - 1].ms);
        }
        result.dragEveryMs = (toMs - fromMs) / inWindow;
        result.hand = (timeseries::interpolated (drags.turns, toMs) - timeseries::interpolated (drags.turns, fromMs)) / seconds;
        result.law = clampPlatterSpeed (result.hand * 1.8);
        result.written = timeseries::heldMean (written.writes, fromMs, toMs);
        result.disc = 1.8 * (timeseries::interpolated (discTurns, toMs) - timeseries::interpolated (discTurns, fromMs)) / seconds;

        const auto zero = std::find_if (written.writes.begin(), written.writes.end(),
                                        [toMs] (const Stamped& w) { return w.ms > toMs && w.value == 0.0; });
        if (zero != written.writes.end())
            result.zeroAfterMs = zero->ms - toMs;
        return result;
    }

    static constexpr double startAngle = -0.5;
    bool buttonDown = false;
    double renderedMs = 0.0, lastRotation = 0.0, discTurned = 0.0;
    std::vector<Stamped> discTurns;
};
}

TEST_P (PlatterHandWindow, HandSpeedAndDiscFollowTheRealPointer)
{
    const double turnsPerSecond = GetParam();
    set (ParamIDs::dragMode, 1.0f);  // CIRCULAR

    // A stroke during which the loaded machine held the pointer's reports back (a gap of more
    // than three report intervals) measures the machine, not the disc: the audio that keeps pace
    // renders the stalled time at once, with the hand speed of after the stall. Such a stroke is
    // made again, up to three times; the best-paced one made is judged whatever its pace.
    Stroke stroke;
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        const auto made = turnOnce (turnsPerSecond);
        if (attempt == 0 || made.drags <= 50 || made.longestGapMs < stroke.longestGapMs)
            stroke = made;
        if (made.drags <= 50 || made.longestGapMs <= 3.0 * reportMs)
            break;
        std::cout << "[ stalled  ] stroke " << attempt + 1 << ": " << made.figures() << std::endl;
    }
    ASSERT_GT (stroke.drags, 50u) << "the disc received " << stroke.drags << " drags";
    RecordProperty ("figures", stroke.figures());
    RecordProperty ("zeroWrittenAfterLastMoveMs", std::to_string (stroke.zeroAfterMs));
    if (! keepsPace)
        return;

    EXPECT_NEAR (stroke.hand, turnsPerSecond, 0.05 * std::abs (turnsPerSecond)) << "the pointer did not follow the circle: " << stroke.figures();
    EXPECT_NEAR (stroke.written, stroke.law, 0.02 * std::abs (stroke.law)) << stroke.figures();
    EXPECT_NEAR (stroke.disc, stroke.law, 0.02 * std::abs (stroke.law)) << stroke.figures();
    EXPECT_NEAR (stroke.restingDisc, 0.0, 0.01) << "the disc turns on under the resting hand";
    EXPECT_GE (stroke.zeroAfterMs, 0.0) << "no hand speed 0 was written while the hand rested on the disc";
}

INSTANTIATE_TEST_SUITE_P (Hands, PlatterHandWindow, ::testing::Values (0.25, 0.5, 1.0, 3.0, -0.25, -0.5, -1.0, -3.0), handCaseName);
