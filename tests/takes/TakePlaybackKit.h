#pragma once

// A live take played by hand through processBlock, fitted, written into a slot as the sequencer
// writes it, and played back by its note: where the needle goes then is compared with where the
// hand took it.
#include "common/BlockTestKit.h"
#include "engine/BoundaryMode.h"
#include "engine/Deck.h"
#include "patterns/LiveTakeFit.h"
#include "patterns/NeedlePath.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace takeplay
{
    // The hand speed at each moment of the take, in seconds since it began.
    using HandSpeed = std::function<float (double)>;

    struct TakePlaybackRig : blocktest::ProcessorTest
    {
        // Short blocks: the traces are compared block by block, so a block is the time grain.
        static constexpr int blockSize = 32;
        static constexpr int toneFrames = 88200;  // 2 s of tone at 44.1 kHz

        float bpm = 120.0f;
        float takeBeats = 4.0f;
        double loopSeconds = 0.5;

        // A tone with the loop region `loopStart` .. `loopEnd` (fractions of its 2 s), the
        // needle moved only by hand or by pattern, humanise and SMOOTH off.
        void setUpDeck (float tempo, BoundaryMode mode, float loopStart = 0.0f, float loopEnd = 0.25f)
        {
            bpm = tempo;
            loopSeconds = (loopEnd - loopStart) * toneFrames / rate;
            set (ParamIDs::triggerMode, 1.0f);
            set (ParamIDs::loopStart, loopStart);
            set (ParamIDs::loopEnd, loopEnd);
            set (ParamIDs::bpm, bpm);
            set (ParamIDs::boundaryMode, (float) mode);
            set (ParamIDs::speed, 0.0f);
            set (ParamIDs::seqSpread, 0.0f);    // HUMANIZE 0
            set (ParamIDs::seqMomentum, 0.0f);  // SMOOTH 0
            set (ParamIDs::seqEnabled, 1.0f);
            freshLoad();
        }

        // A new sample arrives: the deck puts the needle at the sample's start.
        void freshLoad()
        {
            ASSERT_TRUE (processor->installSample (blocktest::makeTone (toneFrames), "/tmp/take-playback-tone.wav", false));
            run (8);
        }

        void run (int blocks)
        {
            for (int b = 0; b < blocks; ++b)
                process (blockSize);
        }

        float needle() { return processor->deck.uiRegionPosition.load(); }

        // Where the needle stands in loop lengths from the loop start, not held to the region.
        double needleFromLoopStart()
        {
            const auto region = deckLoopRegion (toneFrames, raw (ParamIDs::loopStart), raw (ParamIDs::loopEnd));
            return (processor->deck.position - region.start) / std::max (region.length, 1);
        }

        void placeNeedle (float at)
        {
            set (ParamIDs::play, at);
            run (8);
        }

        // After every block from the moment the take began: the needle, whether it stood inside
        // the loop region, and the take.
        struct Played
        {
            std::vector<float> trace;
            std::vector<bool> inside;
            LiveTakeSnapshot take;
        };

        Played playTake (const HandSpeed& hand, const std::string& label)
        {
            Played played;
            auto note = [&]
            {
                played.trace.push_back (needle());
                const auto at = needleFromLoopStart();
                played.inside.push_back (at >= 0.0 && at <= 1.0);
            };

            processor->take.requestArm (takeBeats);
            run (2);
            EXPECT_EQ (processor->take.getState(), TakeState::armed) << label;

            // The touch starts the take at the end of its first chunk: the needle there is its
            // first point.
            set (ParamIDs::handSpeed, hand (0.0));
            set (ParamIDs::mouseTouch, 1.0f);
            process (blockSize);
            EXPECT_EQ (processor->take.getState(), TakeState::recording) << label;
            note();

            for (int b = 1; processor->take.getState() == TakeState::recording && b < 1000000; ++b)
            {
                set (ParamIDs::handSpeed, hand (b * blockSize / rate));
                process (blockSize);
                note();
            }
            set (ParamIDs::mouseTouch, 0.0f);
            set (ParamIDs::handSpeed, 0.0f);
            run (8);

            EXPECT_TRUE (processor->take.collectFinishedTake (played.take)) << label;
            return played;
        }

        // The pattern the sequencer writes into a slot for a fitted take.
        static KorvanePatternPreset patternOf (const LiveTakeFit& fit, float lengthBeats)
        {
            KorvanePatternPreset pattern;
            pattern.recordPosition = true;
            pattern.record = toCurvePoints (fit.record);
            pattern.fader = toCurvePoints (fit.fader);
            pattern.faderStepped = fit.faderStepped;
            pattern.faderStandalone = true;
            pattern.lengthBeats = lengthBeats;
            pattern.loopSample = false;
            pattern.name = "Live Take";
            pattern.sanitise();
            pattern.startPos = startPositionOf (pattern);
            return pattern;
        }

        // The needle after every block from the note on, as many blocks as `blocks`; entry i is
        // i blocks after the pattern began, as entry i of a take's trace is.
        std::vector<float> playPattern (const KorvanePatternPreset& pattern, size_t blocks)
        {
            processor->setPattern (0, pattern);
            placeNeedle (0.0f);

            std::vector<float> trace { pattern.startPos };
            juce::MidiBuffer on;
            on.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
            process (blockSize, on);
            EXPECT_FALSE (processor->patternPlayer.isIdle()) << "the note started no pattern";
            trace.push_back (needle());
            while (trace.size() < blocks)
            {
                process (blockSize);
                trace.push_back (needle());
            }

            juce::MidiBuffer off;
            off.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
            set (ParamIDs::seqRelease, 0.0f);
            process (blockSize, off);
            run (8);
            return trace;
        }

        // The farthest the pattern's needle strays from the played one, in milliseconds of
        // material, and when.
        struct Stray
        {
            double ms = 0.0;
            double atSeconds = 0.0;
        };

        static std::vector<double> acrossLaps (const std::vector<float>& trace)
        {
            // A block moves the needle far less than half a loop: a larger step is a wrap.
            std::vector<double> out;
            for (size_t i = 0; i < trace.size(); ++i)
            {
                if (i == 0)
                {
                    out.push_back (trace[0]);
                    continue;
                }
                const double step = (double) trace[i] - (double) trace[i - 1];
                out.push_back (out.back() + step - std::round (step));
            }
            return out;
        }

        // Where the deck wraps, each trace is followed across the laps it wraps through, so a
        // pattern that falls behind by whole turns shows all of it. Only the blocks in which the
        // played needle stood inside the loop region count: no pattern plays the material
        // outside it. Where a take began outside, the pattern starts on the lap the hand's
        // needle first stands on.
        Stray farthestStray (const Played& played, const std::vector<float>& replayed, BoundaryMode mode) const
        {
            // The take ends inside its last block, where the pattern begins its next pass: only
            // the blocks that end within the take are compared.
            const auto takeFrames = (size_t) std::llround (takeBeats * 60.0 / bpm * rate);
            const size_t n = std::min ({ played.trace.size(), replayed.size(), takeFrames / blockSize + 1 });
            if (n < 2)
                return {};

            std::vector<double> a (played.trace.begin(), played.trace.end()), b (replayed.begin(), replayed.end());
            if (mode != BoundaryMode::bounce)
            {
                a = acrossLaps (played.trace);
                // Entry 0 of the pattern's trace is where it was asked to start; it is compared
                // from entry 1 on, on the lap nearest the played needle's where it is first
                // inside the region.
                b = acrossLaps (std::vector<float> (replayed.begin() + 1, replayed.end()));
                b.insert (b.begin(), (double) replayed[0]);
                size_t first = 1;
                while (first + 1 < n && ! played.inside[first])
                    ++first;
                const double lap = std::round (a[first] - b[first]);
                for (size_t i = 1; i < b.size(); ++i)
                    b[i] += lap;
            }

            Stray worst;
            for (size_t i = 1; i < n; ++i)
            {
                if (! played.inside[i])
                    continue;
                const double ms = std::abs (a[i] - b[i]) * loopSeconds * 1000.0;
                if (ms > worst.ms)
                    worst = { ms, (double) i * blockSize / rate };
            }
            return worst;
        }

        // The take played, fitted and played back: how far off, and the fit.
        struct Replay
        {
            Stray stray;
            LiveTakeFit fit;
            Played played;
        };

        Replay playAndReplay (const HandSpeed& hand, BoundaryMode mode, const std::string& label)
        {
            Replay r;
            r.played = playTake (hand, label);
            r.fit = fitLiveTake (r.played.take);
            EXPECT_TRUE (r.fit.valid) << label;
            if (! r.fit.valid)
                return r;
            const auto replayed = playPattern (patternOf (r.fit, r.played.take.lengthBeats), r.played.trace.size());
            r.stray = farthestStray (r.played, replayed, mode);
            return r;
        }
    };
}
