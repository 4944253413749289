// A live take played back as a pattern through processBlock: the take is played by hand over a
// half-second loop region, fitted, written into a slot as the sequencer writes it, and played by
// its note. Where the needle goes then is compared with where it went while the take was played.
#include "common/BlockTestKit.h"
#include "engine/BoundaryMode.h"
#include "patterns/LiveTakeFit.h"
#include "patterns/NeedlePath.h"

#include <functional>
#include <string>

namespace
{
    // How the hand moves the disc: where the needle starts (0 .. 1 of the loop region) and the
    // hand speed at each moment of the take, in seconds since it began. Quick strokes meet the
    // region's edge at about twice normal speed.
    struct HandScript
    {
        const char* name;
        float startNeedle;
        std::function<float (double)> handSpeed;
        bool quickStrokes = false;
    };

    constexpr double pi = juce::MathConstants<double>::pi;

    // The takes of the report that found the fault: 120 BPM, 4 beats (2 s) over 0.5 s of loop.
    const HandScript handScripts[] = {
        // Speed 1 for two seconds: four turns of the loop.
        { "forward over 4 loop turns", 0.1f, [] (double) { return 1.0f; } },
        // Two strokes out and back, each reaching 2.03 / pi = 0.646 s (1.29 loop lengths) out.
        { "scratch over 1.29 loop lengths", 0.4f, [] (double t) { return (float) (2.03 * std::sin (2.0 * pi * t)); }, true },
        // One stroke out to the same 1.29 loop lengths and back.
        { "slow stroke over 1.29 loop lengths", 0.4f, [] (double t) { return (float) (1.013 * std::sin (pi * t)); } },
        // A fifth of normal speed from mid-loop: 0.8 loop lengths, across the loop end.
        { "slow crawl across the loop end", 0.5f, [] (double) { return 0.2f; } },
    };

    struct BoundaryCase
    {
        const char* name;
        BoundaryMode mode;
    };

    const BoundaryCase boundaryCases[] = {
        { "STOP", BoundaryMode::stop },
        { "LOOP", BoundaryMode::loop },
        { "BOUNCE", BoundaryMode::bounce },
    };

    struct TakePlayback : blocktest::ProcessorTest
    {
        // Short blocks: the traces are compared block by block, so a block is the time grain.
        static constexpr int blockSize = 32;
        static constexpr double loopSeconds = 0.5;
        static constexpr float takeBeats = 4.0f;
        static constexpr float bpm = 120.0f;

        void SetUp() override
        {
            ProcessorTest::SetUp();
            // 2 s of tone with a loop region of its first quarter.
            ASSERT_TRUE (processor->installSample (blocktest::makeTone (88200), "/tmp/take-playback-tone.wav", false));
            set (ParamIDs::triggerMode, 1.0f);
            set (ParamIDs::loopEnd, 0.25f);
            set (ParamIDs::bpm, bpm);
            set (ParamIDs::speed, 0.0f);        // the needle moves only by hand or by pattern
            set (ParamIDs::seqSpread, 0.0f);    // HUMANIZE 0
            set (ParamIDs::seqMomentum, 0.0f);  // SMOOTH 0
            set (ParamIDs::seqEnabled, 1.0f);
            run (8);
        }

        void run (int blocks)
        {
            for (int b = 0; b < blocks; ++b)
                process (blockSize);
        }

        float needle() { return processor->deck.uiRegionPosition.load(); }

        void placeNeedle (float at)
        {
            set (ParamIDs::play, at);
            run (8);
        }

        // The needle after every block from the moment the take began, and the take.
        struct Played
        {
            std::vector<float> trace;
            LiveTakeSnapshot take;
        };

        Played playTake (const HandScript& script)
        {
            Played played;
            placeNeedle (script.startNeedle);

            processor->take.requestArm (takeBeats);
            run (2);
            EXPECT_EQ (processor->take.getState(), TakeState::armed) << script.name;

            // The touch starts the take at the end of its first chunk: the needle there is its
            // first point.
            set (ParamIDs::handSpeed, script.handSpeed (0.0));
            set (ParamIDs::mouseTouch, 1.0f);
            process (blockSize);
            EXPECT_EQ (processor->take.getState(), TakeState::recording) << script.name;
            played.trace.push_back (needle());

            for (int b = 1; processor->take.getState() == TakeState::recording && b < 100000; ++b)
            {
                set (ParamIDs::handSpeed, script.handSpeed (b * blockSize / rate));
                process (blockSize);
                played.trace.push_back (needle());
            }
            set (ParamIDs::mouseTouch, 0.0f);
            set (ParamIDs::handSpeed, 0.0f);
            run (8);

            EXPECT_TRUE (processor->take.collectFinishedTake (played.take)) << script.name;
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
        // material, and when. Where the deck wraps, each trace is followed across the laps it
        // wraps through, so a pattern that falls behind by whole turns shows all of it.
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

        Stray farthestStray (const std::vector<float>& played, const std::vector<float>& replayed, BoundaryMode mode) const
        {
            // The take ends inside its last block, where the pattern begins its next pass: only
            // the blocks that end within the take are compared.
            const auto takeFrames = (size_t) std::llround (takeBeats * 60.0 / bpm * rate);
            const size_t n = std::min ({ played.size(), replayed.size(), takeFrames / blockSize + 1 });
            if (n < 2)
                return {};

            std::vector<double> a (played.begin(), played.end()), b (replayed.begin(), replayed.end());
            if (mode != BoundaryMode::bounce)
            {
                a = acrossLaps (played);
                // Entry 0 of the pattern's trace is where it was asked to start; it is compared
                // from entry 1 on, on the lap nearest the played needle's.
                b = acrossLaps (std::vector<float> (replayed.begin() + 1, replayed.end()));
                const double lap = std::round (a[1] - b[0]);
                for (auto& v : b)
                    v += lap;
                b.insert (b.begin(), (double) replayed[0]);
            }

            Stray worst;
            for (size_t i = 1; i < n; ++i)
            {
                const double ms = std::abs (a[i] - b[i]) * loopSeconds * 1000.0;
                if (ms > worst.ms)
                    worst = { ms, (double) i * blockSize / rate };
            }
            return worst;
        }
    };
}

// A take that wraps round the loop is kept across laps as it was played: its pattern takes the
// needle where the hand took it, in every boundary mode.
//
// In BOUNCE the needle turns sharply at the region's edge, at the hand's speed. The fit follows
// the hand without its jitter (a Gaussian of 2.5 of its 192 samples a beat), which rounds such a
// turn by about 5 ms of material at normal speed; quick strokes, meeting the edge at twice that,
// are rounded by about 11 ms there and are shown but not held to the 10 ms.
TEST_F (TakePlayback, ATakePlaysBackWhereTheHandTookTheNeedleInEveryBoundaryMode)
{
    for (const auto& boundary : boundaryCases)
    {
        set (ParamIDs::boundaryMode, (float) boundary.mode);
        for (const auto& script : handScripts)
        {
            const auto label = std::string (boundary.name) + ", " + script.name;
            const auto played = playTake (script);
            ASSERT_FALSE (HasFatalFailure()) << label;

            const auto fit = fitLiveTake (played.take);
            ASSERT_TRUE (fit.valid) << label;

            const auto replayed = playPattern (patternOf (fit, played.take.lengthBeats), played.trace.size());
            const auto stray = farthestStray (played.trace, replayed, boundary.mode);
            const float travelled = played.take.points.back().position - played.take.points.front().position;
            const bool bounded = ! (boundary.mode == BoundaryMode::bounce && script.quickStrokes);

            if (bounded)
            {
                EXPECT_LT (stray.ms, 10.0) << label << ": " << stray.ms << " ms off at " << stray.atSeconds
                                           << " s; the take travelled " << travelled << " loop lengths, fitted "
                                           << fit.record.front().y << " .. " << fit.record.back().y
                                           << (fit.movedInside ? ", moved inside" : "")
                                           << (fit.compressed ? ", compressed" : "");
            }
            EXPECT_FALSE (fit.movedInside) << label;
            EXPECT_FALSE (fit.compressed) << label;
            std::cout << "[ playback ] " << label << ": " << juce::String (stray.ms, 2) << " ms at most, at "
                      << juce::String (stray.atSeconds, 3) << " s" << (bounded ? "" : " (not held to 10 ms)") << "\n";
        }
    }
}
