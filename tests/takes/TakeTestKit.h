#pragma once

#include "patterns/CurveEvaluation.h"
#include "patterns/LiveTakeFit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <ostream>
#include <random>
#include <vector>

inline std::ostream& operator<< (std::ostream& os, const FitPoint& p)
{
    return os << "{x " << p.x << ", y " << p.y << (p.isBezier ? ", bezier" : "") << ", in " << p.inX << "/" << p.inY
              << ", out " << p.outX << "/" << p.outY << "}";
}

inline void PrintTo (const FitPoint& p, std::ostream* os) { *os << p; }

namespace taketest
{
    constexpr double pi = 3.14159265358979323846;

    // A take as the capture writes it: a point every `spacing` beats from 0 to lengthBeats, the
    // needle and the crossfader given as functions of the fraction t of the take.
    inline std::vector<TakePoint> makeTake (float lengthBeats, int numPoints,
                                            const std::function<double (double)>& position,
                                            const std::function<double (double)>& fader = [] (double) { return 1.0; })
    {
        std::vector<TakePoint> take;
        take.reserve ((size_t) numPoints);
        for (int i = 0; i < numPoints; ++i)
        {
            const double t = numPoints > 1 ? (double) i / (numPoints - 1) : 0.0;
            take.push_back ({ (float) (t * lengthBeats), (float) position (t), (float) fader (t) });
        }
        return take;
    }

    inline LiveTakeFit fit (const std::vector<TakePoint>& take, float lengthBeats, double regionSeconds = 2.0,
                            bool endedEarly = false, int jumpCount = 0)
    {
        return fitLiveTake (take.data(), (int) take.size(), lengthBeats, endedEarly, jumpCount, regionSeconds);
    }

    // The fitted position curve as the pattern playback reads it.
    inline float positionOf (const LiveTakeFit& f, float x)
    {
        const auto curve = toCurvePoints (f.record);
        return evaluateCurve (curve, x, false, f.startPos, true);
    }

    // The smoothed track the position curve follows, as the fit builds it.
    inline takefit::Track trackOf (const std::vector<TakePoint>& take, float lengthBeats, double secondsPerBeat = 0.5)
    {
        const auto samples = takefit::normaliseTimes (take.data(), (int) take.size(), lengthBeats);
        return takefit::positionTrack (samples.position, lengthBeats, secondsPerBeat);
    }

    // The largest distance between the fitted curve (read through evaluateCurve) and the track
    // at every sample of the track, and where it is.
    struct Deviation
    {
        double worst = 0.0;
        int at = -1;
    };

    inline Deviation deviationFromTrack (const std::vector<CurvePoint>& curve, const takefit::Track& track, float fallback)
    {
        Deviation dev;
        for (int i = 0; i <= track.N; ++i)
        {
            const float x = (float) ((double) i / track.N);
            const double e = std::abs ((double) evaluateCurve (curve, x, false, fallback, true) - track.m[(size_t) i]);
            if (e > dev.worst)
                dev = { e, i };
        }
        return dev;
    }

    // A needle that wanders like a hand: a random walk with small jitter on top.
    inline std::function<double (double)> jitteryWalk (unsigned seed, int steps, double stepSize, double jitter)
    {
        std::mt19937 rng (seed);
        std::normal_distribution<double> gauss;
        auto path = std::make_shared<std::vector<double>>();
        double v = 0.5;
        for (int i = 0; i <= steps; ++i)
        {
            v += gauss (rng) * stepSize;
            path->push_back (v + gauss (rng) * jitter);
        }
        return [path, steps] (double t)
        {
            const auto i = (size_t) std::lround (std::clamp (t, 0.0, 1.0) * steps);
            return (*path)[i];
        };
    }
}
