// A pattern held under a steady host: every pass, the first one included, plays as the pass the
// sequencer's lanes draw, whatever the host's block size, and pass after pass without drift.
// Played is the platter's travel through the material after each block from the note on; drawn
// is the lanes' path (NeedlePath over what the processor publishes), pass after pass.
#include "common/BlockTestKit.h"
#include "common/PatternMakers.h"
#include "patterns/FactoryPatterns.h"
#include "patterns/NeedlePath.h"
#include "sequencer/PlayingMaterial.h"

#include <algorithm>
#include <functional>
#include <cmath>
#include <vector>

namespace
{
using patterntest::linear;
using patterntest::point;

KorvanePatternPreset factoryPattern (const char* name, float lengthBeats)
{
    for (auto p : KorvaneFactory::createPatterns())
        if (p.name.contains (name))
        {
            p.lengthBeats = lengthBeats;
            return p;
        }
    ADD_FAILURE() << "no factory pattern " << name;
    return {};
}

struct Host
{
    double sampleRate = 44100.0;
    double bpm = 120.0;
    bool sync = false;
};

struct HeldPass : ::testing::Test, OwnProcessor
{
    host::TestPlayHead playHead;
    Host host;
    double loopSeconds = 2.0;
    double ppq = 0.0;

    void TearDown() override { processor->setPlayHead (nullptr); }

    // A fresh processor under the host, over a tone one loop long, `pattern` in slot 3 (note 63).
    void setUp (const Host& h, double loop, const KorvanePatternPreset& pattern, float smoothMs = 12.0f)
    {
        processor->setPlayHead (nullptr);
        processor = std::make_unique<KorvaneAudioProcessor>();
        host = h;
        loopSeconds = loop;
        ppq = 0.0;
        processor->setPlayHead (&playHead);
        processor->prepareToPlay (host.sampleRate, 2048);
        ASSERT_TRUE (processor->installSample (blocktest::makeTone ((int) std::lround (loop * host.sampleRate), host.sampleRate),
                                               "/tmp/held-pass.wav", true));
        set (ParamIDs::seqEnabled, 1.0f);
        set (ParamIDs::seqSpread, 0.0f);
        set (ParamIDs::seqRelease, 0.0f);
        set (ParamIDs::bpm, 120.0f);
        set (ParamIDs::bpmSync, host.sync ? 1.0f : 0.0f);
        set (ParamIDs::seqMomentum, smoothMs);
        processor->setPattern (3, pattern);
    }

    void block (int n, const juce::MidiBuffer& midi = {})
    {
        playHead.bpm = host.bpm;
        playHead.ppq = ppq;
        playHead.playing = true;
        juce::AudioBuffer<float> buffer (2, n);
        juce::MidiBuffer events (midi);
        processor->processBlock (buffer, events);
        ppq += n / host.sampleRate * host.bpm / 60.0;
    }

    struct Played
    {
        std::vector<std::pair<long, double>> travel;  // frames from the note, frames of material
    };

    // The host plays `before` seconds, then the note comes at the start of a block and is held
    // for `frames` frames in blocks of `blockSize`.
    Played hold (double before, int blockSize, long frames)
    {
        for (long done = 0; done < (long) (before * host.sampleRate); done += 512)
            block (512);

        Played played;
        played.travel.reserve ((size_t) (frames / blockSize + 2));
        const double atNote = processor->deck.platterTravel;
        juce::MidiBuffer on;
        on.addEvent (juce::MidiMessage::noteOn (1, 63, (juce::uint8) 100), 0);
        block (blockSize, on);

        for (long done = blockSize; done <= frames; done += blockSize)
        {
            played.travel.push_back ({ done, (processor->deck.platterTravel - atNote) * host.sampleRate });
            block (blockSize);
        }
        return played;
    }

    // The lanes' pass, repeated: a pass of `passFrames` that takes the needle as far as the lanes
    // draw one pass to, in frames of material from the note.
    struct Drawn
    {
        NeedlePath path;
        double passFrames, framesPerLoop;

        double at (long f) const
        {
            const auto k = std::floor (f / passFrames);
            const auto x = (float) ((f - k * passFrames) / passFrames);
            const auto rise = path.at (1.0f) - path.at (0.0f);
            return (k * rise + path.at (x) - path.at (0.0f)) * framesPerLoop;
        }
    };

    Drawn drawn() const
    {
        const auto* pattern = processor->patternBank.getAudioSlot (3);
        const auto material = playingMaterialOf (processor.get());
        return { NeedlePath (*pattern, material), pattern->lengthBeats * 60.0 / material.bpm * host.sampleRate,
                 material.loopSeconds * host.sampleRate };
    }

    // The largest distance between played and drawn, in frames of material, in the first pass and
    // in the passes after it.
    struct Apart
    {
        double first = 0.0, later = 0.0;
        long laterAt = 0;
    };

    static Apart apart (const Played& played, const Drawn& drawn)
    {
        Apart a;
        for (const auto& [f, travel] : played.travel)
        {
            const auto d = std::abs (travel - drawn.at (f));
            if (f <= drawn.passFrames)
                a.first = std::max (a.first, d);
            else if (d > a.later)
            {
                a.later = d;
                a.laterAt = f;
            }
        }
        return a;
    }
};
}

// "Back & Forth" held: every pass ends where the first one ends, and each plays as the lanes
// draw it, whether the note comes with the transport's start or a second into it. So does a speed
// pattern that carries the needle on, whose platter takes a long SMOOTH to follow it.
TEST_F (HeldPass, EveryPassOfAHeldPatternThatCarriesTheNeedleOnPlaysAsTheFirstAndAsDrawn)
{
    const auto shorter = [] (KorvanePatternPreset p, float beats)
    {
        p.lengthBeats = beats;
        return p;
    };
    auto speeds = patterntest::speedPattern ({ point (0.0f, -2.0f), point (0.3f, 3.0f, CurvePointType::Hold),
                                               point (0.6f, 0.5f), point (1.0f, 2.0f) }, 2.0f, 0.3f);
    struct Case { const char* name; KorvanePatternPreset pattern; float smoothMs; Host host; double before; };
    const Case cases[] = {
        { "Back & Forth", makeFactoryPattern (2, 63, 1.0f), 12.0f, { 44100.0, 120.0, false }, 0.0 },
        { "Back & Forth", makeFactoryPattern (2, 63, 1.0f), 12.0f, { 44100.0, 120.0, false }, 1.0 },
        { "Back & Forth", makeFactoryPattern (2, 63, 1.0f), 12.0f, { 48000.0, 128.0, true }, 0.0 },
        { "Back & Forth", makeFactoryPattern (2, 63, 1.0f), 12.0f, { 48000.0, 128.0, true }, 1.0 },
        { "Back & Forth, SMOOTH 0", makeFactoryPattern (2, 63, 1.0f), 0.0f, { 44100.0, 120.0, false }, 1.0 },
        { "speeds back and forth", speeds, 30.0f, { 44100.0, 120.0, false }, 1.0 },
        // A long SMOOTH: the platter still carries a step from well before the pass's end.
        { "speeds back and forth, 1 beat, SMOOTH 60", shorter (speeds, 1.0f), 60.0f, { 48000.0, 128.0, false }, 0.5 },
        { "speeds back and forth, half a beat, SMOOTH 30", shorter (speeds, 0.5f), 30.0f, { 48000.0, 128.0, false }, 0.5 },
        { "speeds back and forth, 1 beat, SMOOTH 60 at 192 kHz", shorter (speeds, 1.0f), 60.0f, { 192000.0, 150.0, true }, 0.5 },
    };

    for (const auto& c : cases)
        for (const int blockSize : { 1, 64, 441, 2048 })
        {
            setUp (c.host, 2.0, c.pattern, c.smoothMs);
            const auto played = hold (c.before, blockSize, (long) (6 * c.host.sampleRate));
            const auto a = apart (played, drawn());
            const auto what = juce::String (c.name) + ", " + juce::String (c.host.sampleRate) + " Hz at " + juce::String (c.host.bpm)
                            + " BPM" + (c.host.sync ? " with SYNC" : "") + ", the note " + juce::String (c.before) + " s in, blocks of "
                            + juce::String (blockSize);
            EXPECT_LT (a.first, 2.0) << what << ": the first pass is " << a.first << " frames off the lanes";
            EXPECT_LT (a.later, 2.0) << what << ": a later pass is " << a.later << " frames off the lanes, "
                                     << a.laterAt << " frames after the note";
        }
}

// A held "Tape Stop" of 1 beat at 169.72 BPM asks for more than the top speed: the needle falls
// behind where its curve climbs, and so does the path the lanes draw. Over 18 s it travels the
// same at every block size, pass after pass as drawn.
TEST_F (HeldPass, AHeldPatternBeyondTheTopSpeedTravelsTheSameAtEveryBlockSize)
{
    const Host steady { 44100.0, 169.72, false };
    const long frames = (long) (18.0 * steady.sampleRate);
    const auto tapeStop = factoryPattern ("Tape Stop", 1.0f);

    setUp (steady, 2.0, tapeStop);
    const auto singles = hold (0.0, 1, frames);
    ASSERT_FALSE (drawn().path.isWithinTopSpeed());
    const auto a = apart (singles, drawn());
    EXPECT_LT (a.first, 2.0) << "blocks of 1: the first pass is " << a.first << " frames off the lanes";
    EXPECT_LT (a.later, 2.0) << "blocks of 1: " << a.later << " frames off the lanes " << a.laterAt / host.sampleRate << " s in";

    for (const int blockSize : { 2048, 441, 64 })
    {
        setUp (steady, 2.0, tapeStop);
        const auto played = hold (0.0, blockSize, frames);
        double worst = 0.0;
        long worstAt = 0;
        for (const auto& [f, travel] : played.travel)
        {
            const auto d = std::abs (travel - singles.travel[(size_t) f - 1].second);
            if (d > worst)
            {
                worst = d;
                worstAt = f;
            }
        }
        EXPECT_LT (worst / host.sampleRate * 1000.0, 0.12) << "blocks of " << blockSize << " are " << worst / host.sampleRate * 1000.0
                                                           << " ms of material from blocks of 1, " << worstAt / host.sampleRate << " s in";
    }
}

// Held with INFINITY, a pattern whose steps the needle cannot follow (two points at one x, held
// values, a curve steeper than the top speed at a host's rate) falls behind each step by what the
// lanes draw, so pass after pass it travels what the lanes draw a pass to travel: no drift.
TEST_F (HeldPass, AHeldPatternWithStepsBeyondTheTopSpeedRepeatsTheDrawnPassWithoutDrift)
{
    auto carriesOn = [] (KorvanePatternPreset p)
    {
        p.loop = p.loopSample = true;
        return p;
    };
    struct Case { const char* name; KorvanePatternPreset pattern; Host host; float smoothMs; };
    const Case cases[] = {
        { "a step up", carriesOn (patterntest::positionPattern ({ linear (0.0f, 0.2f), linear (0.4f, 0.3f), linear (0.4f, 0.9f), linear (1.0f, 1.1f) }, 1.0f, 0.2f)),
          { 44100.0, 120.0, false }, 12.0f },
        { "held positions", carriesOn (patterntest::positionPattern ({ point (0.0f, 0.1f, CurvePointType::Hold), point (0.5f, 0.7f, CurvePointType::Hold), linear (1.0f, 0.2f) }, 1.0f, 0.1f)),
          { 48000.0, 100.0, false }, 0.0f },
        { "Tape Stop under SYNC, the host faster than the knob", factoryPattern ("Tape Stop", 1.0f), { 44100.0, 150.0, true }, 12.0f },
    };

    for (const auto& c : cases)
        for (const int blockSize : { 441, 2048 })
        {
            setUp (c.host, 1.0, c.pattern, c.smoothMs);
            const auto played = hold (0.5, blockSize, (long) (20 * 60.0 / c.host.bpm * c.host.sampleRate));
            const auto lanes = drawn();
            ASSERT_FALSE (lanes.path.isWithinTopSpeed()) << c.name;
            const auto a = apart (played, lanes);
            EXPECT_LT (a.first, 2.0) << c.name << ", blocks of " << blockSize << ": the first pass is " << a.first << " frames off the lanes";
            EXPECT_LT (a.later, 2.0) << c.name << ", blocks of " << blockSize << ": " << a.later << " frames off the lanes "
                                     << a.laterAt / lanes.passFrames << " passes in";
        }
}

// Something changes while a pattern that carries the needle on is held: the loop markers move,
// the host's tempo steps, or the slot gets another pattern (an edit in the canvas). The pass under
// way plays on through the change, the platter following as it does; each pass after it plays as
// the lanes draw it. A pass through a change is not held to end where its curve does: that would
// leave the needle off its path by what the change did to the platter (for moved markers, by a
// pass's travel over another loop), pulled back at the largest pull in the next pass.
TEST_F (HeldPass, APatternHeldThroughAChangePlaysThePassesAfterItAsDrawn)
{
    constexpr int blockSize = 63;  // every pass's end falls on a block's end, at 120, 140 and 105 BPM
    const Host steady { 44100.0, 120.0, false };
    struct Change
    {
        const char* name;
        std::function<void (HeldPass&)> apply;
        int firstPassAfter;  // the passes from this one on play as drawn
    };
    const auto markers = [] (float start, float end) { return [=] (HeldPass& t) { t.set (ParamIDs::loopStart, start); t.set (ParamIDs::loopEnd, end); }; };
    const auto tempo = [] (double bpm) { return [=] (HeldPass& t) { t.host.bpm = bpm; }; };
    const auto slot = [] (int factoryIndex) { return [=] (HeldPass& t) { t.processor->setPattern (3, makeFactoryPattern (factoryIndex, 63, 1.0f)); }; };
    const Change changes[] = {
        { "markers moved to 0.25 / 0.5", markers (0.25f, 0.5f), 2 },
        { "markers moved to 0.6 / 0.61", markers (0.6f, 0.61f), 2 },
        { "markers moved to the whole sample", markers (0.0f, 1.0f), 2 },
        { "the host's tempo stepped to 140", tempo (140.0), 2 },
        { "the host's tempo stepped to 105", tempo (105.0), 2 },
        { "the slot given Forward", slot (0), 3 },  // it takes over at the next repeat
        { "the slot given Slow", slot (3), 3 },
    };

    for (const auto& pattern : { makeFactoryPattern (2, 63, 1.0f), makeFactoryPattern (0, 63, 1.0f), factoryPattern ("Baby Korvane 2", 2.0f) })
        for (const auto& change : changes)
        {
            setUp (steady, 2.0, pattern);
            set (ParamIDs::loopStart, 0.1f);
            set (ParamIDs::loopEnd, 0.9f);
            block (512);

            juce::MidiBuffer on;
            on.addEvent (juce::MidiMessage::noteOn (1, 63, (juce::uint8) 100), 0);
            const double atNote = processor->deck.platterTravel;
            std::vector<double> travel;      // frames of material, at the end of each block
            std::vector<size_t> passStarts { 0 };
            travel.push_back (0.0);
            for (int b = 0; passStarts.size() < 7 && b < 100000; ++b)
            {
                if (b == 980)  // 1.4 passes in
                    change.apply (*this);
                block (blockSize, b == 0 ? on : juce::MidiBuffer());
                travel.push_back ((processor->deck.platterTravel - atNote) * host.sampleRate);
                const auto x = processor->patternPlayer.positionBeats / processor->patternPlayer.lengthBeats;
                if (x < 1.0e-6 || x > 1.0 - 1.0e-6)
                    passStarts.push_back (travel.size() - 1);
            }

            const auto lanes = drawn();
            double worst = 0.0;
            double worstAt = 0.0;
            for (size_t pass = (size_t) change.firstPassAfter; pass + 1 < passStarts.size(); ++pass)
            {
                const auto from = passStarts[pass], to = passStarts[pass + 1];
                for (auto i = from + 1; i <= to; ++i)
                {
                    const auto x = (float) ((double) (i - from) / (double) (to - from));
                    const auto d = std::abs ((travel[i] - travel[from]) - (lanes.path.at (x) - lanes.path.at (0.0f)) * lanes.framesPerLoop);
                    if (d > worst)
                    {
                        worst = d;
                        worstAt = (double) pass + x;
                    }
                }
            }
            EXPECT_GE (passStarts.size(), 7u) << pattern.name << ", " << change.name;
            EXPECT_LT (worst, 2.0) << pattern.name << ", " << change.name << " 1.4 passes in: " << worst << " frames off the lanes "
                                   << worstAt << " passes in";
        }
}

// A held pattern that takes the needle back to its start at each repeat: every later pass plays
// as the first one and as the lanes draw it, wherever the pass's end falls within a sample. The
// sample that crosses a pass's end plays a share of the next pass too; that share is not lost to
// the needle's return to the start.
TEST_F (HeldPass, EveryPassOfAHeldPatternThatTakesTheNeedleBackPlaysAsTheFirstAndAsDrawn)
{
    auto steady = patterntest::speedPattern ({ point (0.0f, 3.0f), point (1.0f, 3.0f) }, 1.0f, 0.2f);
    steady.loopSample = false;
    struct Case { const char* name; KorvanePatternPreset pattern; Host host; };
    const Case cases[] = {
        { "Random Moves 1", factoryPattern ("Random Moves 1", 2.0f), { 44100.0, 120.0, false } },
        { "Random Moves 3", factoryPattern ("Random Moves 3", 2.0f), { 48000.0, 128.0, true } },
        { "a steady speed of 3", steady, { 44100.0, 97.3, true } },
    };

    for (const auto& c : cases)
        for (const int blockSize : { 1, 64, 441, 2048 })
        {
            setUp (c.host, 2.0, c.pattern);
            block (512);
            const auto lanes = drawn();
            juce::MidiBuffer on;
            on.addEvent (juce::MidiMessage::noteOn (1, 63, (juce::uint8) 100), 0);
            double worst[2] = { 0.0, 0.0 };  // the first pass, the later ones: loop lengths
            long worstAt = 0;
            for (long f = 0; f < (long) (8 * lanes.passFrames); f += blockSize)
            {
                block (blockSize, f == 0 ? on : juce::MidiBuffer());
                const auto end = (double) (f + blockSize);
                const auto k = std::floor (end / lanes.passFrames);
                const auto into = end - k * lanes.passFrames;
                if (into < 1.0 && k > 0)
                    continue;  // the needle's return to the start is asked for in the chunk after the pass ends
                // Where the lanes start the pass and where the note put the needle differ only by
                // what a preset's own start position leaves of its curve's first value.
                const auto drawnPlace = lanes.path.at ((float) (into / lanes.passFrames)) - lanes.path.at (0.0f) + processor->patternStartNeedle;
                auto d = processor->deck.regionPlace - drawnPlace;
                d = std::abs (d - std::round (d));
                auto& w = worst[k > 0 ? 1 : 0];
                if (d > w)
                {
                    w = d;
                    if (k > 0)
                        worstAt = (long) end;
                }
            }
            const auto what = juce::String (c.name) + ", blocks of " + juce::String (blockSize);
            EXPECT_LT (worst[0] * lanes.framesPerLoop, 1.0) << what << ": the first pass is " << worst[0] * lanes.framesPerLoop << " frames off the lanes";
            EXPECT_LT (worst[1] * lanes.framesPerLoop, 1.0) << what << ": a later pass is " << worst[1] * lanes.framesPerLoop << " frames off the lanes, "
                                                            << worstAt / lanes.passFrames << " passes in";
        }
}
