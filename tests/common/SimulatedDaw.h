#pragma once

// A DAW's transport driving the processor block by block, and what a test measures against it:
// how far the needle sits from the host's beat, and the largest step in the output.

#include "common/BlockTestKit.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <vector>

namespace daw
{
// A host's tempo map from beat 0: sections that each hold a tempo or ramp it evenly per beat up to
// the next section (Ardour's ramps do so); the last section holds its tempo for ever. Beats before
// 0 run at the first section's tempo.
struct TempoMap
{
    struct Section
    {
        double fromBeat, bpm, endBpm;  // the tempo at fromBeat, and where the ramp reaches at the next section
    };
    std::vector<Section> sections;

    // A map a new user draws: 100 BPM, a step to 140 at bar 3, a ramp from 140 over bars 5 and 6, and the
    // ramp's end tempo from bar 7.
    static TempoMap stepThenRamp (double rampTo)
    {
        return { { { 0.0, 100.0, 100.0 }, { 8.0, 140.0, 140.0 }, { 16.0, 140.0, rampTo }, { 24.0, rampTo, rampTo } } };
    }

    size_t sectionAt (double beat) const
    {
        size_t i = 0;
        while (i + 1 < sections.size() && beat >= sections[i + 1].fromBeat)
            ++i;
        return i;
    }

    // Tempo per beat within section i.
    double slope (size_t i) const
    {
        return i + 1 < sections.size() ? (sections[i].endBpm - sections[i].bpm) / (sections[i + 1].fromBeat - sections[i].fromBeat)
                                       : 0.0;
    }

    double tempoAt (double beat) const
    {
        const auto i = sectionAt (beat);
        return sections[i].bpm + slope (i) * std::max (0.0, beat - sections[i].fromBeat);
    }

    // What a host that reports each section's first tempo all through it says.
    double sectionStartTempoAt (double beat) const { return sections[sectionAt (beat)].bpm; }

    // Seconds from beat `from` to beat `to` within section i.
    double secondsWithin (size_t i, double from, double to) const
    {
        const double k = slope (i), t0 = sections[i].bpm + k * (from - sections[i].fromBeat);
        if (std::abs (k) < 1e-12)
            return 60.0 * (to - from) / t0;
        return 60.0 / k * std::log ((t0 + k * (to - from)) / t0);
    }

    double secondsAt (double beat) const
    {
        if (beat <= 0.0)
            return 60.0 * beat / sections[0].bpm;
        double seconds = 0.0;
        for (size_t i = 0; i < sections.size(); ++i)
        {
            const double end = i + 1 < sections.size() ? std::min (beat, sections[i + 1].fromBeat) : beat;
            seconds += secondsWithin (i, sections[i].fromBeat, end);
            if (end >= beat)
                break;
        }
        return seconds;
    }

    double beatAt (double seconds) const
    {
        if (seconds <= 0.0)
            return seconds * sections[0].bpm / 60.0;
        for (size_t i = 0; i < sections.size(); ++i)
        {
            const double start = secondsAt (sections[i].fromBeat);
            const bool last = i + 1 == sections.size();
            if (last || seconds < secondsAt (sections[i + 1].fromBeat))
            {
                const double s = seconds - start, k = slope (i), t0 = sections[i].bpm;
                return sections[i].fromBeat + (std::abs (k) < 1e-12 ? s * t0 / 60.0 : t0 / k * std::expm1 (k * s / 60.0));
            }
        }
        return 0.0;
    }
};

// The host's transport: tempo, position in quarter notes and in samples, the playing flag and a
// 4/4 time signature. What it gives can be switched off piece by piece, as hosts differ.
struct Transport
{
    double sampleRate = 44100.0;
    double bpm = 128.0;
    double ppq = 0.0;
    juce::int64 samples = 0;
    bool playing = true;
    bool givesPpq = true, givesTime = true, givesTempo = true;
    double ppqStray = 0.0;  // how far in beats the position reported strays from the true one
    double ppqGrid = 0.0;   // the host rounds the position it reports to this many beats (0: not)

    // Played along a tempo map instead of `bpm` and the ramp below; the tempo reported is the
    // map's at the position, or, for a host that does so, its section's first one.
    const TempoMap* map = nullptr;
    bool reportsSectionStartTempo = false;

    // What the host reports at the start of the block about to be processed.
    void report (host::TestPlayHead& head) const
    {
        const double reportedBpm = map != nullptr && reportsSectionStartTempo ? map->sectionStartTempoAt (ppq) : bpm;
        const double position = ppqGrid > 0.0 ? std::round ((ppq + ppqStray) / ppqGrid) * ppqGrid : ppq + ppqStray;
        head.bpm = givesTempo ? std::optional<double> (reportedBpm) : std::nullopt;
        head.ppq = givesPpq ? std::optional<double> (position) : std::nullopt;
        head.timeInSamples = givesTime ? std::optional<juce::int64> (samples) : std::nullopt;
        head.timeSignature = juce::AudioPlayHead::TimeSignature { 4, 4 };
        head.playing = playing;
    }

    // A tempo ramp the host runs within its blocks, sample by sample: the tempo moves by this
    // many BPM a second until it reaches rampTo, and the position follows it.
    double rampPerSecond = 0.0, rampTo = 0.0;

    // A block of n samples went by at the current tempo, or along the ramp.
    void advance (int n)
    {
        if (! playing)
            return;
        const double seconds = n / sampleRate;
        samples += n;
        if (map != nullptr)
        {
            ppq = map->beatAt (samples / sampleRate);
            bpm = map->tempoAt (ppq);
            return;
        }
        if (rampPerSecond == 0.0)
        {
            ppq += seconds * bpm / 60.0;
            return;
        }
        const double untilEnd = std::max (0.0, (rampTo - bpm) / rampPerSecond);
        const double ramping = std::min (seconds, untilEnd);
        const double reached = bpm + rampPerSecond * ramping;
        ppq += ((bpm + reached) / 2.0 * ramping + rampTo * (seconds - ramping)) / 60.0;
        bpm = ramping < seconds ? rampTo : reached;
        if (ramping < seconds)
            rampPerSecond = 0.0;
    }

    // The host jumps to `newPpq`; its time in samples follows at the current tempo, or along the map.
    void locate (double newPpq)
    {
        if (map != nullptr)
        {
            samples = (juce::int64) std::llround (map->secondsAt (newPpq) * sampleRate);
            ppq = map->beatAt (samples / sampleRate);
            bpm = map->tempoAt (ppq);
            return;
        }
        ppq = newPpq;
        samples = (juce::int64) std::llround (newPpq * 60.0 / bpm * sampleRate);
    }
};

// Counts the beat locks the deck carries out.
struct LockCount : KorvaneAudioProcessor::ChunkObserver
{
    explicit LockCount (KorvaneAudioProcessor& p) : processor (p) {}
    void chunkRendered (int, int, const DeckSettings&) override
    {
        if (processor.deck.pendingSyncSeconds >= 0.0)
            ++locks;
    }
    KorvaneAudioProcessor& processor;
    int locks = 0;
};

// The largest sample-to-sample step of the first two output channels, carried across blocks.
struct StepWatch
{
    float last[2] {};
    bool primed = false;
    float largest = 0.0f;

    void take (const juce::AudioBuffer<float>& out)
    {
        const int channels = std::min (2, out.getNumChannels());
        for (int i = 0; i < out.getNumSamples(); ++i)
        {
            for (int ch = 0; ch < channels; ++ch)
            {
                const float y = out.getSample (ch, i);
                if (primed)
                    largest = std::max (largest, std::abs (y - last[ch]));
                last[ch] = y;
            }
            primed = true;
        }
    }
};

// The largest step between neighbouring frames of a sample's channels.
inline float largestStepOf (const SampleData& s)
{
    float largest = 0.0f;
    for (int ch = 0; ch < s.buffer.getNumChannels(); ++ch)
        for (int i = 1; i < s.buffer.getNumSamples(); ++i)
            largest = std::max (largest, std::abs (s.buffer.getSample (ch, i) - s.buffer.getSample (ch, i - 1)));
    return largest;
}

// The set-up every case shares: a 2 s tone as a 4-beat loop at `bpm` 120, the trigger held in
// Loop mode, BPM SYNC on, the host playing at 128 BPM in 512-sample blocks.
struct BeatSyncTest : blocktest::ProcessorTest
{
    static constexpr double ownBpm = 120.0;
    static constexpr double loopSeconds = 2.0;
    static constexpr int blockSize = 512;

    Transport daw;
    StepWatch steps;
    double fastestRate = 1.0;  // the highest playback rate the run has reached, for the step bound
    double knobBpm = ownBpm;   // the `bpm` knob: the loop's own tempo

    // Turns the `bpm` knob: the loop's own tempo, which the beat is measured by.
    void turnBpmKnob (double bpm)
    {
        knobBpm = bpm;
        set (ParamIDs::bpm, (float) bpm);
    }

    void SetUp() override
    {
        ProcessorTest::SetUp();
        daw = Transport {};
        daw.sampleRate = rate;
        steps = StepWatch {};
        fastestRate = 1.0;
        knobBpm = ownBpm;
        useLoop (blocktest::makeTone ((int) (loopSeconds * rate), rate), "/tmp/korvane-beat-sync.wav");
        set (ParamIDs::bpm, (float) ownBpm);
        set (ParamIDs::bpmSync, 1.0f);
        set (ParamIDs::triggerMode, 1.0f);
        set (ParamIDs::boundaryMode, 1.0f);
        set (ParamIDs::trigger, 1.0f);
    }

    // A fresh processor on the same set-up, for the next case of a table.
    void restart()
    {
        TearDown();
        processor = std::make_unique<KorvaneAudioProcessor>();
        SetUp();
    }

    void useLoop (std::shared_ptr<SampleData> sample, const juce::String& path)
    {
        loop = sample;
        ASSERT_TRUE (processor->installSample (sample, path, false));
    }

    // Plays `seconds` in blocks of n samples; `each` runs before every block with its index.
    void play (double seconds, int n = blockSize, const std::function<void (int)>& each = {})
    {
        const int blocks = (int) std::ceil (seconds * rate / n);
        for (int b = 0; b < blocks; ++b)
        {
            if (each)
                each (b);
            block (n);
        }
    }

    // One block of n samples at the host's present position.
    void block (int n)
    {
        daw.report (playHead);
        if (daw.givesTempo)
            fastestRate = std::max (fastestRate, daw.bpm / knobBpm);
        steps.take (process (n));
        daw.advance (n);
    }

    // The sequencer on, humanise off, and a note-on in a block of one sample.
    void useSequencer()
    {
        set (ParamIDs::seqEnabled, 1.0f);
        set (ParamIDs::seqSpread, 0.0f);
    }

    void pressNote (int note)
    {
        juce::MidiBuffer on;
        on.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
        daw.report (playHead);
        steps.take (process (1, on));
        daw.advance (1);
    }

    // The needle against the host's beat, in ms: the needle's place in the loop against
    // ppq * 60 / bpm folded into the loop; positive when the needle is ahead.
    double offMs() const
    {
        const auto* sample = processor->deck.sample;
        if (sample == nullptr)
            return 0.0;  // not taken by a block yet
        const double needle = processor->deck.position / sample->sampleRate;
        const double beat = std::fmod (daw.ppq * 60.0 / knobBpm, loopSeconds);
        double d = std::fmod (needle - beat, loopSeconds);
        if (d > loopSeconds / 2)
            d -= loopSeconds;
        if (d < -loopSeconds / 2)
            d += loopSeconds;
        return d * 1000.0;
    }

    // How far the needle moved since it was at `from` (frames), the short way round the loop, in ms
    // of material.
    double needleMovedMs (double from) const
    {
        const double loopFrames = loopSeconds * loop->sampleRate;
        const double moved = std::fmod (processor->deck.position - from + 1.5 * loopFrames, loopFrames) - 0.5 * loopFrames;
        return std::abs (moved) / loop->sampleRate * 1000.0;
    }

    // Arms a 4-beat live take, starts it with note 60 and records it to its end in 32-sample
    // blocks; `during` acts before each block with the block's index. What the needle did under
    // the take: the most it moved in one block, and the jumps the take left out (-1 when no take
    // was recorded).
    struct TakeRecorded
    {
        double largestMoveMs = 0.0;
        int jumpsLeftOut = -1;
    };

    TakeRecorded recordTake (const std::function<void (int)>& during)
    {
        TakeRecorded recorded;
        processor->take.requestArm (4.0f);
        block (32);
        EXPECT_EQ (processor->take.getState(), TakeState::armed);
        pressNote (60);
        EXPECT_EQ (processor->take.getState(), TakeState::recording);
        double last = processor->deck.position;
        for (int b = 0; processor->take.getState() == TakeState::recording && b < 100000; ++b)
        {
            during (b);
            block (32);
            recorded.largestMoveMs = std::max (recorded.largestMoveMs, needleMovedMs (last));
            last = processor->deck.position;
        }
        LiveTakeSnapshot snap;
        if (processor->take.collectFinishedTake (snap))
            recorded.jumpsLeftOut = snap.jumpCount;
        return recorded;
    }

    // What the signal itself steps by at the fastest rate the run reached: the tone's own
    // largest step between frames, read that many frames per output sample (a smooth tone's
    // steps grow with the reading speed).
    float signalStep() const
    {
        const double ratio = loop->sampleRate / rate;
        return largestStepOf (*loop) * (float) (fastestRate * ratio);
    }

    // Prints what a case measured, for the record of a run: how far off at the end and the
    // largest step against the tone's own.
    void printFigures (const juce::String& name) const
    {
        std::cout << "[ figures  ] " << name << ": " << juce::String (offMs(), 3) << " ms off at the end, largest step "
                  << juce::String (steps.largest, 4) << " (the tone itself " << juce::String (signalStep(), 4) << ")\n";
    }

    std::shared_ptr<SampleData> loop;
};
}
