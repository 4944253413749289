#include "patterns/LiveTakeFit.h"

#include "patterns/NeedlePath.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <queue>
#include <tuple>

namespace
{
    // The track is read every millisecond of the take's time, whatever its tempo: the deck's
    // needle turns sharply at a Bounce or Stop edge, and a grid in beats is 8 ms coarse at 40 BPM.
    constexpr double samplesPerSecond = 1000.0;
    constexpr int minTrackLength = 192;
    constexpr int maxTrackLength = 1 << 17;

    using takefit::maxKeys;
    constexpr int maxKeyRuns = 24;
    constexpr int maxRefinementPasses = 64;
    constexpr double toleranceGrowth = 1.4;

    constexpr float faderTolerance = 0.015f;
    constexpr size_t maxFaderPoints = 161;      // simplify again while the result has this many
    constexpr int maxFaderRetries = 40;
    constexpr size_t stepPointLimit = 201;      // remove pulses while this many steps remain

    constexpr float minPositionY = -16.0f;
    constexpr float maxPositionY = 17.0f;

    // The track counts as inside the position range to this much: rounding of the smoothing
    // must not report a move.
    constexpr double insideSlack = 1.0e-6;

    // A Gaussian of one sample (a millisecond): it takes the hand's jitter and the corners of the
    // capture's 4 ms steps off the track, and rounds a turn at an edge by under a millisecond.
    constexpr double smoothingDeviation = 1.0;
    constexpr int smoothingRadius = 3;  // 3 standard deviations

    std::array<double, 2 * smoothingRadius + 1> gaussianWeights()
    {
        std::array<double, 2 * smoothingRadius + 1> w {};
        double sum = 0.0;
        for (int j = -smoothingRadius; j <= smoothingRadius; ++j)
        {
            w[(size_t) (j + smoothingRadius)] = std::exp (-0.5 * j * j / (smoothingDeviation * smoothingDeviation));
            sum += w[(size_t) (j + smoothingRadius)];
        }
        for (auto& v : w)
            v /= sum;
        return w;
    }

    bool isFinite (float v) noexcept { return std::isfinite (v); }

    std::vector<FitPoint> toFitPoints (const std::vector<takefit::Sample>& samples)
    {
        std::vector<FitPoint> out;
        out.reserve (samples.size());
        for (const auto& s : samples)
            out.push_back ({ s.x, s.y, false, 0.0f, 0.0f, 0.0f, 0.0f });
        return out;
    }
}

//==============================================================================
namespace takefit
{
    Samples normaliseTimes (const TakePoint* points, int count, float lengthBeats)
    {
        Samples out;
        if (points == nullptr || count <= 0)
            return out;

        out.position.reserve ((size_t) count);
        out.fader.reserve ((size_t) count);

        const float perBeat = 1.0f / lengthBeats;
        float lastT = 0.0f;
        for (int i = 0; i < count; ++i)
        {
            const auto& p = points[i];
            if (! isFinite (p.beat) || ! isFinite (p.position) || ! isFinite (p.fader))
                continue;

            const float t = std::clamp (p.beat * perBeat, 0.0f, 1.0f);
            if (! out.position.empty() && ! (t - lastT >= 1.0e-6f))
                continue;

            out.position.push_back ({ t, p.position });
            out.fader.push_back ({ t, std::clamp (p.fader, 0.0f, 1.0f) });
            lastT = t;
        }
        return out;
    }

    void removeLoopTurns (std::vector<Sample>& position)
    {
        if (position.empty())
            return;

        // The whole laps before the lap the take starts on (lapOfStart: a first sample within
        // rounding of a lap's end counts as on that end, so 1 stays on the loop's own lap).
        const auto turns = (float) lapOfStart (position.front().y);
        if (turns != 0.0f)
            for (auto& s : position)
                s.y -= turns;
    }

    int resampledLength (float lengthBeats, double secondsPerBeat)
    {
        const double beatSeconds = std::isfinite (secondsPerBeat) && secondsPerBeat > 0.0 ? secondsPerBeat : 0.5;
        const double steps = (double) lengthBeats * beatSeconds * samplesPerSecond;
        if (! std::isfinite (steps))
            return minTrackLength;
        return (int) std::lround (std::clamp (steps, (double) minTrackLength, (double) maxTrackLength));
    }

    Track positionTrack (std::vector<Sample> position, float lengthBeats, double secondsPerBeat)
    {
        Track track;
        if (position.empty())
            return track;

        removeLoopTurns (position);
        if (position.back().x < 1.0f)
            position.push_back ({ 1.0f, position.back().y });  // holds after the end

        track.N = resampledLength (lengthBeats, secondsPerBeat);
        track.m = smooth (resample (position, track.N));
        track.d = slopes (track.m);
        return track;
    }

    std::vector<double> resample (const std::vector<Sample>& position, int N)
    {
        std::vector<double> s ((size_t) N + 1, 0.0);
        if (position.empty())
            return s;
        if (position.size() == 1)
        {
            std::fill (s.begin(), s.end(), (double) position.front().y);
            return s;
        }

        size_t seg = 0;
        const size_t lastSeg = position.size() - 2;
        for (int i = 0; i <= N; ++i)
        {
            const double x = (double) i / N;
            while (seg < lastSeg && x > (double) position[seg + 1].x)
                ++seg;

            const auto& a = position[seg];
            const auto& b = position[seg + 1];
            const double width = (double) b.x - (double) a.x;
            if (width < 1.0e-12)
            {
                s[(size_t) i] = a.y;
                continue;
            }
            const double f = std::clamp ((x - a.x) / width, 0.0, 1.0);
            s[(size_t) i] = a.y + ((double) b.y - (double) a.y) * f;
        }
        return s;
    }

    std::vector<double> smooth (const std::vector<double>& s)
    {
        static const auto w = gaussianWeights();
        const int N = (int) s.size() - 1;
        std::vector<double> m (s.size(), 0.0);
        if (N < 0)
            return m;

        // Point reflection keeps a straight movement straight up to the ends.
        auto at = [&s, N] (int k)
        {
            if (k < 0)
                return 2.0 * s[0] - s[(size_t) std::min (-k, N)];
            if (k > N)
                return 2.0 * s[(size_t) N] - s[(size_t) std::max (N - (k - N), 0)];
            return s[(size_t) k];
        };

        for (int i = 0; i <= N; ++i)
        {
            double sum = 0.0;
            if (i >= smoothingRadius && i + smoothingRadius <= N)
                for (int j = -smoothingRadius; j <= smoothingRadius; ++j)
                    sum += w[(size_t) (j + smoothingRadius)] * s[(size_t) (i + j)];
            else
                for (int j = -smoothingRadius; j <= smoothingRadius; ++j)
                    sum += w[(size_t) (j + smoothingRadius)] * at (i + j);
            m[(size_t) i] = sum;
        }
        return m;
    }

    std::vector<double> slopes (const std::vector<double>& m)
    {
        const int N = (int) m.size() - 1;
        std::vector<double> d (m.size(), 0.0);
        for (int i = 0; i <= N; ++i)
        {
            const int a = std::max (i - 2, 0);
            const int b = std::min (i + 2, N);
            if (b > a)
                d[(size_t) i] = (m[(size_t) b] - m[(size_t) a]) * N / (b - a);
        }
        return d;
    }

    Placement fitIntoPositionRange (Track& track)
    {
        if (track.m.empty())
            return {};

        const auto [lowest, highest] = std::minmax_element (track.m.begin(), track.m.end());
        const double lo = *lowest, hi = *highest;
        if (lo >= minPositionY - insideSlack && hi <= maxPositionY + insideSlack)
            return {};

        const double room = (double) maxPositionY - (double) minPositionY;
        const double range = hi - lo;
        if (range <= room + insideSlack)
        {
            // Whole laps move it without a change the ear could hear: the needle stands on the
            // same spot of the loop. Of the laps that bring it inside, the fewest.
            const double fewestUp = std::ceil (minPositionY - lo - insideSlack);
            const double fewestDown = std::floor (maxPositionY - hi + insideSlack);
            double shift = fewestUp > 0.0 ? fewestUp : fewestDown;
            bool moved = false;
            if (fewestUp > fewestDown)
            {
                // No whole number of laps fits: just far enough, keeping its shape and speed.
                shift = lo < minPositionY ? minPositionY - lo : maxPositionY - hi;
                moved = true;
            }
            for (auto& v : track.m)
                v += shift;
            return { moved, false };
        }

        // Wider than every lap a curve can hold: squeeze it onto them. The slopes scale with it.
        const double scale = room / range;
        for (auto& v : track.m)
            v = minPositionY + (v - lo) * scale;
        for (auto& v : track.d)
            v *= scale;
        return { true, true };
    }

    double keyTolerance (double regionSeconds)
    {
        const double r = std::isfinite (regionSeconds) ? std::max (regionSeconds, 0.001) : 1.0;
        return 0.003 / r;
    }

    KeySearch searchKeys (const Track& track, double tolerance)
    {
        KeySearch search;
        search.tolerance = tolerance;
        for (int run = 1; run <= maxKeyRuns; ++run)
        {
            search.runs = run;
            search.end = selectKeyPoints (track.m, track.d, track.N, search.keys, search.tolerance);
            if (search.keys.size() <= maxKeys || run == maxKeyRuns)
                break;
            search.tolerance *= toleranceGrowth;
        }
        return search;
    }

    std::vector<FitPoint> positionCurve (const Track& track, const std::vector<FitKey>& keys)
    {
        std::vector<FitPoint> out;
        out.reserve (keys.size());
        const double threeN = 3.0 * track.N;
        for (size_t k = 0; k < keys.size(); ++k)
        {
            const int i = keys[k].index;
            const double g = keys[k].flat ? 0.0 : track.d[(size_t) i];

            FitPoint p;
            p.x = (float) ((double) i / track.N);
            p.y = std::clamp ((float) track.m[(size_t) i], minPositionY, maxPositionY);
            p.isBezier = true;
            if (k > 0)
            {
                const double inX = -(i - keys[k - 1].index) / threeN;
                p.inX = (float) inX;
                p.inY = (float) (g * inX);
            }
            if (k + 1 < keys.size())
            {
                const double outX = (keys[k + 1].index - i) / threeN;
                p.outX = (float) outX;
                p.outY = (float) (g * outX);
            }
            out.push_back (p);
        }
        return out;
    }

    bool isSteppedFader (const std::vector<Sample>& fader)
    {
        return std::none_of (fader.begin(), fader.end(), [] (const Sample& s) { return s.y > 0.03f && s.y < 0.97f; });
    }

    std::vector<FitPoint> faderSteps (const std::vector<Sample>& fader)
    {
        std::vector<FitPoint> steps;
        if (fader.empty())
            return steps;

        bool open = fader.front().y > 0.5f;
        steps.push_back ({ 0.0f, open ? 1.0f : 0.0f });
        for (size_t i = 1; i < fader.size(); ++i)
        {
            const bool nowOpen = fader[i].y > 0.5f;
            if (nowOpen != open)
            {
                open = nowOpen;
                steps.push_back ({ fader[i].x, open ? 1.0f : 0.0f });
            }
        }
        return steps;
    }

    void removeShortPulses (std::vector<FitPoint>& steps, float minWidth, size_t pointLimit)
    {
        // Taking the narrowest gap again and again, a pair at a time, with a heap of the gaps and
        // a linked list of the points: the same removals as a rescan after every removal, in
        // n log n. Removing points i and i + 1 keeps the order of the others, so "the first of
        // equal gaps" is the one whose left point comes first in the original list. Point 0 is
        // never removed (the gap after it is never chosen).
        const int n = (int) steps.size();
        if (n < 3)
            return;

        std::vector<int> prev ((size_t) n), next ((size_t) n);
        std::vector<char> alive ((size_t) n, 1);
        for (int i = 0; i < n; ++i)
        {
            prev[(size_t) i] = i - 1;
            next[(size_t) i] = i + 1 < n ? i + 1 : -1;
        }

        using Gap = std::tuple<float, int, int>;  // width, left point, right point
        std::priority_queue<Gap, std::vector<Gap>, std::greater<Gap>> gaps;
        for (int i = 1; i + 1 < n; ++i)
            gaps.push ({ steps[(size_t) i + 1].x - steps[(size_t) i].x, i, i + 1 });

        int count = n;
        auto narrowest = [&] () -> const Gap*
        {
            while (! gaps.empty())
            {
                const int left = std::get<1> (gaps.top()), right = std::get<2> (gaps.top());
                if (alive[(size_t) left] && next[(size_t) left] == right)
                    return &gaps.top();
                gaps.pop();
            }
            return nullptr;
        };

        auto removePair = [&] (int left, int right)
        {
            const int before = prev[(size_t) left];
            const int after = next[(size_t) right];
            alive[(size_t) left] = alive[(size_t) right] = 0;
            next[(size_t) before] = after;
            if (after >= 0)
                prev[(size_t) after] = before;
            count -= 2;
            if (before > 0 && after >= 0)
                gaps.push ({ steps[(size_t) after].x - steps[(size_t) before].x, before, after });
        };

        // A cut or an opening shorter than minWidth disappears together with its return.
        while (count >= 3)
        {
            const auto* gap = narrowest();
            if (gap == nullptr || ! (std::get<0> (*gap) < minWidth))
                break;
            const int left = std::get<1> (*gap), right = std::get<2> (*gap);
            gaps.pop();
            removePair (left, right);
        }

        // Too many steps left: the narrowest go, whatever their width.
        while ((size_t) count >= pointLimit && count >= 3)
        {
            const auto* gap = narrowest();
            if (gap == nullptr)
                break;
            const int left = std::get<1> (*gap), right = std::get<2> (*gap);
            gaps.pop();
            removePair (left, right);
        }

        std::vector<FitPoint> kept;
        kept.reserve ((size_t) count);
        for (int i = 0; i >= 0; i = next[(size_t) i])
            kept.push_back (steps[(size_t) i]);
        steps = std::move (kept);
    }
}

//==============================================================================
KeySearchEnd selectKeyPoints (const std::vector<double>& m, const std::vector<double>& d, int N,
                              std::vector<FitKey>& keys, double tolerance)
{
    keys.clear();
    keys.push_back ({ 0, false });
    if (N <= 0 || m.size() < (size_t) N + 1 || d.size() < (size_t) N + 1)
        return KeySearchEnd::tooFewKeys;

    // Turning points whose swing exceeds the hysteresis become flat keys.
    const double h = 2.0 * tolerance;
    int direction = 0;  // 0 undecided, +1 rising, -1 falling
    int extreme = 0;
    for (int i = 1; i <= N; ++i)
    {
        const double v = m[(size_t) i];
        if (direction == 0)
        {
            if (v - m[0] > h)
                direction = 1, extreme = i;
            else if (m[0] - v > h)
                direction = -1, extreme = i;
        }
        else if (direction > 0)
        {
            if (v > m[(size_t) extreme])
                extreme = i;
            else if (m[(size_t) extreme] - v > h)
            {
                keys.push_back ({ extreme, true });
                direction = -1;
                extreme = i;
            }
        }
        else
        {
            if (v < m[(size_t) extreme])
                extreme = i;
            else if (v - m[(size_t) extreme] > h)
            {
                keys.push_back ({ extreme, true });
                direction = 1;
                extreme = i;
            }
        }
    }

    if (keys.back().index == N)
        keys.back().flat = false;
    else
        keys.push_back ({ N, false });

    // Refinement: the worst-predicted sample of each span becomes a key while it misses by more
    // than the tolerance. A span that gave nothing in one pass gives nothing in the next, so a
    // pass only looks at the spans next to the keys added by the pass before.
    std::vector<char> fresh (keys.size(), 1);
    std::vector<FitKey> added;
    for (int pass = 0; pass < maxRefinementPasses; ++pass)
    {
        if (keys.size() >= maxKeys)
            return KeySearchEnd::keyLimit;
        if (keys.size() < 2)
            return KeySearchEnd::tooFewKeys;

        added.clear();
        for (size_t k = 0; k + 1 < keys.size(); ++k)
        {
            const int a = keys[k].index, b = keys[k + 1].index;
            if (b - a < 2 || ! (fresh[k] || fresh[k + 1]))
                continue;

            const double span = (double) (b - a) / N;
            const double ga = keys[k].flat ? 0.0 : d[(size_t) a];
            const double gb = keys[k + 1].flat ? 0.0 : d[(size_t) b];
            const double ma = m[(size_t) a], mb = m[(size_t) b];

            double worst = 0.0;
            int worstAt = -1;
            for (int j = a + 1; j < b; ++j)
            {
                const double t = (double) (j - a) / (b - a);
                const double t2 = t * t, t3 = t2 * t;
                const double predicted = (2.0 * t3 - 3.0 * t2 + 1.0) * ma + (t3 - 2.0 * t2 + t) * span * ga
                                       + (3.0 * t2 - 2.0 * t3) * mb + (t3 - t2) * span * gb;
                const double error = std::abs (predicted - m[(size_t) j]);
                if (error > worst)
                {
                    worst = error;
                    worstAt = j;
                }
            }
            if (worstAt >= 0 && worst > tolerance)
                added.push_back ({ worstAt, false });
        }

        if (added.empty())
            return KeySearchEnd::converged;

        // Both lists are sorted by index: merge them, marking the new keys.
        std::vector<FitKey> merged;
        std::vector<char> mergedFresh;
        merged.reserve (keys.size() + added.size());
        mergedFresh.reserve (keys.size() + added.size());
        size_t a = 0, b = 0;
        while (a < keys.size() || b < added.size())
        {
            if (b >= added.size() || (a < keys.size() && keys[a].index <= added[b].index))
                merged.push_back (keys[a++]), mergedFresh.push_back (0);
            else
                merged.push_back (added[b++]), mergedFresh.push_back (1);
        }
        keys = std::move (merged);
        fresh = std::move (mergedFresh);
    }
    return KeySearchEnd::passLimit;
}

std::vector<FitPoint> simplifyCurve (const std::vector<FitPoint>& points, float tolerance)
{
    if (points.size() <= 2)
        return points;

    std::vector<char> kept (points.size(), 0);
    kept.front() = kept.back() = 1;

    std::vector<std::pair<size_t, size_t>> spans;
    spans.push_back ({ 0, points.size() - 1 });
    while (! spans.empty())
    {
        const auto [a, b] = spans.back();
        spans.pop_back();
        if (b - a < 2)
            continue;

        const auto& pa = points[a];
        const auto& pb = points[b];
        const float dx = std::max (pb.x - pa.x, 1.0e-9f);
        const float rise = pb.y - pa.y;

        float worst = -1.0f;
        size_t worstAt = a;
        for (size_t i = a + 1; i < b; ++i)
        {
            const float error = std::abs (points[i].y - (pa.y + (points[i].x - pa.x) / dx * rise));
            if (error > worst)
            {
                worst = error;
                worstAt = i;
            }
        }

        if (worst > tolerance)
        {
            kept[worstAt] = 1;
            spans.push_back ({ a, worstAt });
            spans.push_back ({ worstAt, b });
        }
    }

    std::vector<FitPoint> out;
    for (size_t i = 0; i < points.size(); ++i)
        if (kept[i])
            out.push_back (points[i]);
    return out;
}

std::vector<CurvePoint> toCurvePoints (const std::vector<FitPoint>& points)
{
    std::vector<CurvePoint> out;
    out.reserve (points.size());
    for (const auto& p : points)
    {
        CurvePoint c;
        c.x = p.x;
        c.y = p.y;
        if (p.isBezier)
        {
            c.type = CurvePointType::Bezier;
            c.inX = p.inX;
            c.inY = p.inY;
            c.outX = p.outX;
            c.outY = p.outY;
        }
        else
        {
            c.type = CurvePointType::Smooth;
        }
        out.push_back (c);
    }
    return out;
}

//==============================================================================
LiveTakeFit fitLiveTake (const TakePoint* points, int count, float lengthBeats, bool endedEarly,
                         int jumpCount, double regionSeconds, double secondsPerBeat)
{
    LiveTakeFit fit;
    fit.jumpCount = jumpCount;

    if (points == nullptr || count < 2 || ! (lengthBeats > 0.0f) || ! std::isfinite (lengthBeats))
        return fit;

    auto samples = takefit::normaliseTimes (points, count, lengthBeats);
    if (samples.position.size() < 2)
        return fit;

    // Position curve.
    auto track = takefit::positionTrack (samples.position, lengthBeats, secondsPerBeat);

    const auto placement = takefit::fitIntoPositionRange (track);
    fit.movedInside = placement.moved;
    fit.compressed = placement.compressed;

    const auto search = takefit::searchKeys (track, takefit::keyTolerance (regionSeconds));
    fit.record = takefit::positionCurve (track, search.keys);
    fit.startPos = fit.record.front().y;

    // Crossfader curve.
    auto& fader = samples.fader;
    fit.faderStepped = takefit::isSteppedFader (fader);
    if (endedEarly && fader.back().x < 1.0f)
        fader.push_back ({ fader.back().x, 1.0f });  // after an early stop the sound opens

    if (! fit.faderStepped)
    {
        if (fader.back().x < 1.0f)
            fader.push_back ({ 1.0f, fader.back().y });
        const auto dense = toFitPoints (fader);
        float tolerance = faderTolerance;
        fit.fader = simplifyCurve (dense, tolerance);
        for (int retry = 0; retry < maxFaderRetries && fit.fader.size() >= maxFaderPoints; ++retry)
        {
            tolerance *= 1.4f;
            fit.fader = simplifyCurve (dense, tolerance);
        }
    }
    else
    {
        auto steps = takefit::faderSteps (fader);
        takefit::removeShortPulses (steps, 0.02f / std::max (lengthBeats, 1.0f), stepPointLimit);
        if (steps.back().x < 1.0f)
            steps.push_back ({ 1.0f, steps.back().y });
        fit.fader = std::move (steps);
    }

    fit.valid = true;
    return fit;
}
