#pragma once

// What a slot plays against what its lanes draw. Played: the deck's needle in the loop region
// after each block while the slot's note is held. Drawn: the canvas's needle position at the
// pattern's progress after that block. They are compared circularly, in loop lengths.

#include "DrawerTestKit.h"

#include "common/BlockTestKit.h"

#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

// How far the played needle may sit from the drawn one, in loop lengths.
inline constexpr double tolerance = 0.01;

// A curve's points and their types, for failure messages.
inline std::string curveText (const std::vector<CurvePoint>& curve)
{
    std::ostringstream out;
    for (const auto& p : curve)
        out << "(" << p.x << ", " << p.y << ", t" << (int) p.type << ") ";
    return out.str();
}

struct PlayedDrawnFixture : DrawerFixture
{
    static constexpr int blockFrames = 441;  // 10 ms; not a whole number of the deck's chunks
    static constexpr int record = 0, fader = 1;

    // The host's block size; a test may change it between passes.
    int framesPerBlock = blockFrames;

    // What the host does before each block (moves its play head), when a test plays one.
    std::function<void()> beforeEachBlock;

    // The boundary modes by their choice index; a pattern wraps at Stop as at Loop.
    enum class Edge { stop = 0, loop = 1, bounce = 2 };

    // A sample exactly one loop long (the loop region is the whole sample), the tempo, the
    // boundary mode and SMOOTH (0 by default). Humanise off: each note starts the same pass.
    void useMaterial (double loopSeconds, float bpm, Edge edge = Edge::loop, float smoothMs = 0.0f)
    {
        const auto frames = std::max (64, (int) std::lround (loopSeconds * rate));
        ASSERT_TRUE (processor->installSample (blocktest::makeTone (frames, rate, 1), "played-drawn.wav", true));
        set (ParamIDs::bpm, bpm);
        set (ParamIDs::seqEnabled, 1.0f);
        set (ParamIDs::seqSpread, 0.0f);
        set (ParamIDs::seqMomentum, smoothMs);
        set (ParamIDs::seqRelease, 0.0f);
        set (ParamIDs::boundaryMode, (float) (int) edge);
        process (framesPerBlock);
    }

    void process (int frames, const juce::MidiBuffer& events = {})
    {
        if (beforeEachBlock)
            beforeEachBlock();
        juce::AudioBuffer<float> buffer (2, frames);
        buffer.clear();
        juce::MidiBuffer midi (events);
        processor->processBlock (buffer, midi);
    }

    // Slot `s` gets `p` through the drawer, as an edit would leave it.
    void commitToSlot (int s, const KorvanePatternPreset& p)
    {
        drawer->selectSlot (s);
        drawer->pattern = p;
        drawer->commitPattern();
        drawer->refreshFromSlot();
        drawer->canvas.model.clearHistory();
    }

    static double circularDistance (double a, double b)
    {
        const auto d = std::abs (a - b);
        const auto f = d - std::floor (d);
        return std::min (f, 1.0 - f);
    }

    struct Pass
    {
        double worst = 0.0;          // largest distance, in loop lengths
        float worstProgress = -1.0f;
        float played = 0.0f, drawn = 0.0f;  // at the worst block
        int blocks = 0;
        double stillShare = 0.0;     // share of blocks in which the needle did not move
        std::vector<std::pair<float, float>> needle;  // progress and played position, block by block

        juce::String describe() const
        {
            return "worst " + juce::String (worst, 4) + " loop at progress " + juce::String (worstProgress, 4)
                 + " (played " + juce::String (played, 4) + ", drawn " + juce::String (drawn, 4) + ") over "
                 + juce::String (blocks) + " blocks";
        }
    };

    // One whole pass of the selected slot's pattern, from its note-on to its end or its first
    // repeat; then the note is released and the pattern let go. Drawn is what the drawer's
    // canvas shows for the slot as it stands.
    Pass playPass (int from = 0)
    {
        const int note = KorvanePatternPreset::firstNote + drawer->selectedSlot;
        Pass pass;
        pressNote (note);

        float lastProgress = -1.0f, lastPlayed = -1.0f;
        int still = 0;

        for (int block = 0; block < 4000000; ++block)
        {
            if (processor->uiPatternNote.load() != note)
                break;

            const auto progress = processor->uiPatternProgress.load();
            if (progress < lastProgress)
                break;  // the first repeat began

            const auto played = processor->deck.uiRegionPosition.load();
            const auto drawn = drawer->canvas.model.needlePositionAt (progress);
            const auto d = circularDistance (played, drawn);

            if (block >= from && d > pass.worst)
            {
                pass.worst = d;
                pass.worstProgress = progress;
                pass.played = played;
                pass.drawn = drawn;
            }

            if (lastPlayed >= 0.0f && std::abs (played - lastPlayed) < 1.0e-6f)
                ++still;
            pass.needle.push_back ({ progress, played });

            lastPlayed = played;
            lastProgress = progress;
            ++pass.blocks;
            process (framesPerBlock);
        }

        pass.stillShare = pass.blocks > 0 ? (double) still / pass.blocks : 0.0;
        releaseNote (note);
        return pass;
    }

    // The selected slot's note held for `passes` passes: the largest distance in each, in loop
    // lengths. Every pass is compared with the one pass the lanes draw.
    std::vector<double> holdPasses (int passes)
    {
        const int note = KorvanePatternPreset::firstNote + drawer->selectedSlot;
        pressNote (note);

        std::vector<double> worst (1, 0.0);
        float lastProgress = -1.0f;
        for (int block = 0; block < 4000000 && processor->uiPatternNote.load() == note; ++block)
        {
            const auto progress = processor->uiPatternProgress.load();
            if (progress < lastProgress)
            {
                if ((int) worst.size() == passes)
                    break;
                worst.push_back (0.0);
            }
            lastProgress = progress;

            const auto played = processor->deck.uiRegionPosition.load();
            auto d = circularDistance (played, drawer->canvas.model.needlePositionAt (progress));
            // A block that ends on a pass's end leaves the needle where the lane ends.
            if (progress < 1.0e-6f)
                d = std::min (d, circularDistance (played, drawer->canvas.model.needlePositionAt (1.0f)));
            worst.back() = std::max (worst.back(), d);
            process (framesPerBlock);
        }

        releaseNote (note);
        return worst;
    }

    void pressNote (int note)
    {
        juce::MidiBuffer on;
        on.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
        process (framesPerBlock, on);
    }

    // Let go, and let the platter settle back on the motor before the next note.
    void releaseNote (int note)
    {
        juce::MidiBuffer off;
        off.addEvent (juce::MidiMessage::noteOff (1, note), 0);
        process (framesPerBlock, off);
        for (int frames = 0; frames < (int) (0.15 * rate); frames += framesPerBlock)
            process (framesPerBlock);
    }

    //==============================================================================
    // The canvas, driven as the mouse would.
    EnvelopeCanvas& canvas() { return drawer->canvas; }

    juce::MouseEvent mouse (juce::Point<float> pos, int modifiers, juce::Point<float> downPos, int clicks = 1, bool dragged = false)
    {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, juce::ModifierKeys (modifiers),
                                 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &canvas(), &canvas(), juce::Time::getCurrentTime(),
                                 downPos, juce::Time::getCurrentTime(), clicks, dragged);
    }

    static constexpr int leftButton = juce::ModifierKeys::leftButtonModifier;

    void press (juce::Point<float> at, int modifiers = 0, int clicks = 1)
    {
        canvas().mouseDown (mouse (at, modifiers | leftButton, at, clicks));
    }

    void click (juce::Point<float> at, int modifiers = 0, int clicks = 1)
    {
        press (at, modifiers, clicks);
        canvas().mouseUp (mouse (at, modifiers, at, clicks));
    }

    void dragFromTo (juce::Point<float> from, juce::Point<float> to, int modifiers = 0)
    {
        press (from, modifiers);
        for (int i = 1; i <= 4; ++i)
            canvas().mouseDrag (mouse (from + (to - from) * ((float) i / 4.0f), modifiers | leftButton, from, 1, true));
        canvas().mouseUp (mouse (to, modifiers, from, 1, true));
    }

    void hover (juce::Point<float> at)
    {
        canvas().mouseMove (mouse (at, 0, at));
    }

    bool key (int code, int modifiers = 0)
    {
        return canvas().keyPressed (juce::KeyPress (code, juce::ModifierKeys (modifiers), 0));
    }

    // Where the pointer is for x (0 .. 1 of the pattern) and a height (0 .. 1 of the loop) on
    // the record lane, or a crossfader value on the fader lane.
    juce::Point<float> screenFor (int lane, float x, float y)
    {
        if (lane == fader)
        {
            const auto f = canvas().geometry().faderLaneBounds(), p = canvas().geometry().faderPlotBounds();
            return { f.getX() + x * f.getWidth(), p.getBottom() - y * p.getHeight() };
        }
        const auto m = canvas().geometry().motionLaneBounds();
        return { m.getX() + x * m.getWidth(), canvas().geometry().positionToY (y, m) };
    }

    int segmentNamed (const char* name) const
    {
        for (size_t i = 0; i < drawer->library.segments.size(); ++i)
            if (drawer->library.segments[i].preset.name == name)
                return (int) i;
        return -1;
    }

    // One steady speed throughout.
    static KorvanePatternPreset steadyPattern (float beats, float speed, float startPos = 0.5f)
    {
        auto p = patterntest::speedPattern ({ point (0.0f, speed), point (1.0f, speed) }, beats, startPos);
        p.name = "Steady";
        return p;
    }

    // A needle path; its start is the first point's place in the loop.
    static KorvanePatternPreset pathPattern (float beats, std::vector<CurvePoint> record)
    {
        const float start = record.empty() ? 0.5f : record.front().y - std::floor (record.front().y);
        auto p = patterntest::positionPattern (std::move (record), beats, start);
        p.name = "Path";
        return p;
    }
};
