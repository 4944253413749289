// Fitting a full live take (32768 points over 64 beats) on the message thread, for the kinds of
// hand that cost the most: a jittery needle (many turns for the key search), a needle reflected
// at a Bounce edge every few hundred milliseconds (a corner at each), a crossfader toggled at
// every point (the pulse removal) and a noisy smooth crossfader (the repeated simplification).
// Also the audio thread's cost of one capture step.
#include "patterns/LiveTakeFit.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{
    constexpr int takePoints = LiveTakeCapture::maxPoints;
    constexpr float takeBeats = 64.0f;

    enum class Hand { jitteryNeedle, bouncingNeedle, togglingFader, noisySmoothFader };

    std::vector<TakePoint> makeTake (Hand hand)
    {
        std::mt19937 rng (42);
        std::normal_distribution<double> gauss;
        std::vector<TakePoint> take;
        take.reserve (takePoints);

        double needle = 0.5;
        for (int i = 0; i < takePoints; ++i)
        {
            const double t = (double) i / (takePoints - 1);
            TakePoint p { (float) (t * takeBeats), 0.5f, 1.0f };

            switch (hand)
            {
                case Hand::jitteryNeedle:
                    // A random walk of the hand with a tremor on top.
                    needle += gauss (rng) * 0.01;
                    p.position = (float) (needle + gauss (rng) * 0.002);
                    break;

                case Hand::bouncingNeedle:
                {
                    // Forward at twice normal speed over a 2 s loop for 32 s: 32 reflections.
                    const double lap = 0.3 + 32.0 * t;
                    const double within = lap - std::floor (lap);
                    p.position = (float) ((int) std::floor (lap) % 2 == 0 ? within : 1.0 - within);
                    break;
                }

                case Hand::togglingFader:
                    p.position = (float) (0.2 + 0.6 * t);
                    p.fader = i % 2 == 0 ? 1.0f : 0.0f;
                    break;

                case Hand::noisySmoothFader:
                    p.position = (float) (0.5 + 0.3 * std::sin (2.0 * 3.14159265 * 8.0 * t));
                    p.fader = (float) std::clamp (0.5 + 0.4 * std::sin (2.0 * 3.14159265 * 16.0 * t)
                                                  + gauss (rng) * 0.05, 0.0, 1.0);
                    break;
            }
            take.push_back (p);
        }
        return take;
    }

    // The fit reads the needle every millisecond of the take: its time is the beats' length at
    // the take's tempo (120 BPM, or 40 BPM for the longest track a 64-beat take gives).
    void fitFullTake (benchmark::State& state, Hand hand, double secondsPerBeat = 0.5)
    {
        const auto take = makeTake (hand);
        size_t recordPoints = 0, faderPoints = 0;
        for (auto _ : state)
        {
            auto fit = fitLiveTake (take.data(), (int) take.size(), takeBeats, false, 0, 2.0, secondsPerBeat);
            recordPoints = fit.record.size();
            faderPoints = fit.fader.size();
            benchmark::DoNotOptimize (fit);
        }
        state.counters["record_points"] = (double) recordPoints;
        state.counters["fader_points"] = (double) faderPoints;
    }

    // One 32-frame chunk of a recording take at 48 kHz.
    void captureStep (benchmark::State& state)
    {
        LiveTakeCapture capture;
        capture.prepare (48000.0);
        float needle = 0.5f;
        for (auto _ : state)
        {
            if (capture.getState() != TakeState::recording)
            {
                state.PauseTiming();
                capture.requestArm (64.0f);
                capture.applyCommand (false);
                capture.requestStart();
                capture.recordTakeBlock (32, 2.0, 48000.0, 2.0, 4.0, needle, 1.0f);
                state.ResumeTiming();
            }
            needle = needle > 0.9f ? 0.1f : needle + 0.0001f;
            capture.recordTakeBlock (32, 2.0, 48000.0, 2.0, 4.0, needle, 1.0f);
        }
    }
}

BENCHMARK_CAPTURE (fitFullTake, jittery_random_walk_needle, Hand::jitteryNeedle)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (fitFullTake, jittery_random_walk_needle_at_40_bpm, Hand::jitteryNeedle, 1.5)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (fitFullTake, needle_reflected_at_every_edge, Hand::bouncingNeedle)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (fitFullTake, fader_toggling_every_point, Hand::togglingFader)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (fitFullTake, noisy_smooth_fader, Hand::noisySmoothFader)->Unit (benchmark::kMillisecond);
BENCHMARK (captureStep);
