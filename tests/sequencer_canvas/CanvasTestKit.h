/*
 * Builds a headless harness for driving the envelope canvas: a gtest fixture owns a processor, a
 * look and feel, a pattern and a RecordingCanvas wired together, and calls the canvas's mouse and
 * key handlers directly with events it synthesises. Each edit the canvas reports is counted and
 * installed into slot 0 of the processor's bank, so committed() reads back what the canvas
 * produced. Free helpers map curve values to screen positions so that presses, drags and gestures
 * can be aimed at points. Order matters: the first fixture member initialises JUCE before the
 * processor and canvas are built, and teardown detaches the look and feel before the canvas is
 * destroyed.
 */
#pragma once

#include "common/ImageProbes.h"
#include "common/Parameters.h"
#include "common/PatternMakers.h"
#include "common/PluginHost.h"
#include "common/ReviewImage.h"
#include "look/KorvaneLookAndFeel.h"
#include "patterns/CurveEvaluation.h"
#include "processor/KorvaneAudioProcessor.h"
#include "sequencer/EnvelopeCanvas.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

// The two lanes by the names the canvas tests use.
constexpr int record = recordLane, fader = faderLane;

// A canvas whose point menu is recorded instead of opened: a real menu needs a desktop window.
class RecordingCanvas : public EnvelopeCanvas
{
public:
    // One record per showPointMenu call: the lane it was for, every item that carries a result
    // code, and which of those were ticked.
    struct MenuCall
    {
        int lane;
        std::vector<std::pair<int, juce::String>> items;  // (result code, text)
        // Result codes of the items drawn ticked; always a subset of the codes in items.
        std::vector<int> ticked;
    };
    // One entry per menu the canvas asked for, in the order asked, so a test can inspect the last
    // or count them.
    std::vector<MenuCall> menus;

protected:
    // Walks the menu with JUCE's item iterator instead of showing it, copying out what a test
    // needs to check.
    void showPointMenu (juce::PopupMenu menu, int lane) override
    {
        MenuCall call { lane, {}, {} };
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            // Entries with ID 0, such as separators, have no result a user could pick, so they are
            // left out of the record.
            if (item.itemID == 0)
                continue;
            call.items.push_back ({ item.itemID, item.text });
            if (item.isTicked)
                call.ticked.push_back (item.itemID);
        }
        menus.push_back (call);
    }
};

// Shorthand for building a curve point through the shared pattern helpers; the type defaults to
// Smooth.
inline CurvePoint pt (float x, float y, CurvePointType type = CurvePointType::Smooth) { return patterntest::point (x, y, type); }

// Formats each point as "(x, y, tN) ", N being the type's integer value, so a failed expectation
// prints the whole curve in one line.
inline std::string describe (const std::vector<CurvePoint>& curve)
{
    std::ostringstream out;
    for (const auto& p : curve)
        out << "(" << p.x << ", " << p.y << ", t" << (int) p.type << ") ";
    return out.str();
}

// Lane 1 goes through the canvas's own point mapping; any other lane is placed by hand inside the
// motion lane bounds, x as a fraction of the width and y through positionToY, so the value is read
// as a position. For example x = 0.25 in bounds starting at 100 and 600 wide lands at screen x
// 250.
inline juce::Point<float> screenForValue (const EnvelopeCanvas& canvas, int lane, float x, float y)
{
    if (lane == 1)
        return canvas.pointToScreen (lane, pt (x, y));
    const auto m = canvas.geometry().motionLaneBounds();
    return { m.getX() + x * m.getWidth(), canvas.geometry().positionToY (y, m) };
}

namespace mods
{
    inline constexpr int left = juce::ModifierKeys::leftButtonModifier;
    inline constexpr int right = juce::ModifierKeys::rightButtonModifier;
    inline constexpr int shift = juce::ModifierKeys::shiftModifier;
    // JUCE's command modifier is Cmd on macOS and Ctrl elsewhere, so "ctrl" here means the
    // platform's shortcut key.
    inline constexpr int ctrl = juce::ModifierKeys::commandModifier;
    inline constexpr int alt = juce::ModifierKeys::altModifier;
}

// A processor, a look and feel (fonts) and a canvas editing `pattern`, 800 x 420 by default.
// Every edit is committed to slot 0 of the processor's bank, as the drawer does.
struct CanvasFixture : ::testing::Test
{
    // The comma expression runs initialiseJuce before the members below it, since members
    // initialise in declaration order; the flag itself is always true.
    bool juceReady = (host::initialiseJuce(), true);
    std::unique_ptr<KorvaneAudioProcessor> processor = std::make_unique<KorvaneAudioProcessor>();
    std::unique_ptr<KorvaneLookAndFeel> lookAndFeel = std::make_unique<KorvaneLookAndFeel>();
    KorvanePatternPreset pattern;
    // A recording canvas, so a point menu becomes an entry in canvas->menus rather than a window.
    std::unique_ptr<RecordingCanvas> canvas = std::make_unique<RecordingCanvas>();
    // edits counts onEdited calls and historyChanges counts onHistoryChanged calls over the
    // fixture's life.
    int edits = 0, historyChanges = 0;

    CanvasFixture()
    {
        canvas->setLookAndFeel (lookAndFeel.get());
        canvas->processor = processor.get();
        // The canvas edits this pattern in place through the model's pointer, so the pattern
        // member must outlive the canvas.
        canvas->model.pattern = &pattern;
        canvas->setSize (800, 420);
        // After each edit the current pattern is copied into slot 0, so committed() always
        // reflects the last reported edit.
        canvas->onEdited = [this]
        {
            ++edits;
            processor->patternBank.installPattern (0, pattern);
        };
        canvas->onHistoryChanged = [this] { ++historyChanges; };
    }

    ~CanvasFixture() override
    {
        // The canvas stops referring to the look and feel before it is destroyed, then goes first
        // of all the members.
        canvas->setLookAndFeel (nullptr);
        canvas.reset();
    }

    // Reads back slot 0, which onEdited fills; before any edit it holds whatever the processor
    // started with.
    KorvanePatternPreset committed() const { return processor->patternBank.getSlotPattern (0); }

    void setParam (const char* id, float plain) { params::setPlain (processor->parameters, id, plain); }

    // A mono sample of the given length; the loop region is reset to the whole sample.
    void installSample (double seconds, double rate = 44100.0)
    {
        auto sample = std::make_shared<SampleData>();
        // Frames are rounded to the nearest whole frame: 0.5 seconds at 44100 Hz gives 22050.
        const int frames = (int) std::lround (seconds * rate);
        sample->buffer.setSize (1, frames);
        // A sine of amplitude 0.8 advancing 0.05 radians per frame, so the sample is not silent.
        for (int i = 0; i < frames; ++i)
            sample->buffer.setSample (0, i, 0.8f * std::sin ((float) i * 0.05f));
        sample->sampleRate = rate;
        // A failed ASSERT inside this void helper only returns from it; the calling test carries
        // on unless it checks HasFatalFailure.
        ASSERT_TRUE (processor->installSample (sample, "test.wav", true));
    }

    // A position pattern with the given record and fader curves.
    void usePositionPattern (std::vector<CurvePoint> recordCurve, std::vector<CurvePoint> faderCurve = {}, float beats = 2.0f)
    {
        // The pattern is reset first so nothing from an earlier setup survives into the new one.
        pattern = {};
        pattern.recordPosition = true;
        pattern.lengthBeats = beats;
        pattern.record = std::move (recordCurve);
        pattern.fader = std::move (faderCurve);
    }

    //==============================================================================
    juce::MouseEvent event (juce::Point<float> pos, int modifiers, juce::Point<float> downPos, int clicks = 1, bool dragged = false) const
    {
        // Uses the main mouse source, zero pressure, orientation, rotation and tilt, the canvas as
        // both event and originating component, and the current time for both the event and the
        // press.
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, juce::ModifierKeys (modifiers),
                                 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, canvas.get(), canvas.get(), juce::Time::getCurrentTime(),
                                 downPos, juce::Time::getCurrentTime(), clicks, dragged);
    }

    void press (juce::Point<float> pos, int modifiers = 0, int clicks = 1)
    {
        // The left button is added unless the right one is asked for: press (p) sends left, press
        // (p, mods::right) sends right only, and shift or ctrl combine with left.
        canvas->mouseDown (event (pos, modifiers | ((modifiers & mods::right) ? 0 : mods::left), pos, clicks));
    }

    void drag (juce::Point<float> from, juce::Point<float> to, int modifiers = 0)
    {
        // A drag always holds the left button and carries the press position as its down position,
        // flagged as dragged.
        canvas->mouseDrag (event (to, modifiers | mods::left, from, 1, true));
    }

    void release (juce::Point<float> from, juce::Point<float> at, int modifiers = 0)
    {
        // A release carries no button; it counts as dragged only if the pointer left its press
        // position.
        canvas->mouseUp (event (at, modifiers, from, 1, from != at));
    }

    // A full press-drag-release gesture, dragging in a few steps.
    void gesture (juce::Point<float> from, juce::Point<float> to, int modifiers = 0)
    {
        press (from, modifiers);
        // Four drag steps at quarters of the way: from (0, 0) to (100, 40) the drags land at (25,
        // 10), (50, 20), (75, 30) and (100, 40).
        for (int i = 1; i <= 4; ++i)
            drag (from, from + (to - from) * ((float) i / 4.0f), modifiers);
        release (from, to, modifiers);
    }

    void click (juce::Point<float> at, int modifiers = 0)
    {
        press (at, modifiers);
        // Press and release at one spot, so the release is never flagged as dragged.
        release (at, at, modifiers);
    }

    bool key (int code, int modifiers = 0)
    {
        // Sends the key with no text character and returns whether the canvas consumed it.
        return canvas->keyPressed (juce::KeyPress (code, juce::ModifierKeys (modifiers), 0));
    }

    juce::Point<float> screenOf (int lane, int index) const
    {
        // Reads the point from the fixture's pattern, so the index must be within that lane's
        // points.
        return canvas->pointToScreen (lane, pattern.curve ((CurveLane) lane)[(size_t) index]);
    }

    // Where a pointer must be for a (fraction of the lane, value); on the record lane the value
    // is a needle position whatever the pattern's kind.
    juce::Point<float> screenFor (int lane, float x, float y) const
    {
        return screenForValue (*canvas, lane, x, y);
    }

    juce::Image render() { return renderComponent (*canvas, 1.0f, false); }
};

// The qualified call reaches the global three-argument overload, filing the image under the canvas
// tests' review folder.
inline void saveReviewImage (const juce::Image& image, const juce::String& name)
{
    ::saveReviewImage (image, "review/sequencer_canvas", name);
}
