#include "patterns/LiveTakeFit.h"

#include "patterns/NeedlePath.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <queue>
#include <tuple>
#include <utility>

namespace
{
    // The track is read every millisecond of the take's time, whatever its tempo: the deck's
    // needle turns sharply at a Bounce or Stop edge, and a grid in beats is 8 ms coarse at 40 BPM.
    constexpr double samplesPerSecond = 1000.0;
    constexpr int minTrackLength = 192;
    constexpr int maxTrackLength = 1 << 17;

    using takefit::maxKeys;
    constexpr int maxWideningRuns = 24;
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

    // A corner is judged on the track from this far on either side, over as long again: past the
    // capture's step between points (4 ms, more in a take too long for the storage at 4 ms),
    // which cuts straight across a corner, and the smoothing's 3 ms.
    constexpr double cornerMilliseconds = 8.0;
    constexpr double smoothingMilliseconds = 4.0;

    bool isFinite (float v) noexcept { return std::isfinite (v); }

    // A key's value and its slope on either side.
    double valueOf (const FitKey& k, const std::vector<double>& m) { return k.corner ? k.value : m[(size_t) k.index]; }
    double inSlopeOf (const FitKey& k, const std::vector<double>& d) { return k.corner ? k.inSlope : k.flat ? 0.0 : d[(size_t) k.index]; }
    double outSlopeOf (const FitKey& k, const std::vector<double>& d) { return k.corner ? k.outSlope : k.flat ? 0.0 : d[(size_t) k.index]; }

    // How far the cubic Hermite between two neighbouring keys misses the track, and where most
    // (the first of equal misses; -1 where no sample is weighed). Within cornerSpan of a corner
    // the samples its rounding took off its lines are not weighed: the curve follows the lines.
    struct SpanMiss
    {
        double miss = 0.0;
        int at = -1;
    };

    SpanMiss spanMiss (const std::vector<double>& m, const std::vector<double>& d, int N,
                       const FitKey& ka, const FitKey& kb, int cornerSpan)
    {
        SpanMiss result;
        const int a = ka.index, b = kb.index;
        const double width = (double) (b - a) / N;
        const double ga = outSlopeOf (ka, d), gb = inSlopeOf (kb, d);
        const double ma = valueOf (ka, m), mb = valueOf (kb, m);
        const int from = ka.corner ? a + std::max (cornerSpan, 1) : a + 1;
        const int to = kb.corner ? b - std::max (cornerSpan, 1) : b - 1;

        for (int j = from; j <= to; ++j)
        {
            const double t = (double) (j - a) / (b - a);
            const double t2 = t * t, t3 = t2 * t;
            const double predicted = (2.0 * t3 - 3.0 * t2 + 1.0) * ma + (t3 - 2.0 * t2 + t) * width * ga
                                   + (3.0 * t2 - 2.0 * t3) * mb + (t3 - t2) * width * gb;
            const double error = std::abs (predicted - m[(size_t) j]);
            if (error > result.miss)
                result = { error, j };
        }
        return result;
    }

    // The straight lines the track runs along on either side of sample i: slopes over the
    // samples span .. 2 span away, and where each line reaches i. False near the ends.
    struct Sides
    {
        double inSlope = 0.0, outSlope = 0.0, before = 0.0, after = 0.0;
        bool sharp = false;  // the sides meet at an angle their own bending does not explain
    };

    bool sidesAt (const std::vector<double>& m, int N, int i, int span, double tolerance, Sides& sides)
    {
        if (span < 2 || i - 2 * span < 0 || i + 2 * span > N)
            return false;

        const auto at = [&m] (int j) { return m[(size_t) j]; };
        const auto slope = [&] (int from, int to) { return (at (to) - at (from)) * N / (to - from); };
        const int half = span / 2;

        sides.inSlope = slope (i - 2 * span, i - span);
        sides.outSlope = slope (i + span, i + 2 * span);
        sides.before = at (i - span) + sides.inSlope * span / N;
        sides.after = at (i + span) - sides.outSlope * span / N;

        // Each side lies on its line to half the tolerance, all along it.
        bool straight = true;
        for (int k = 1; k < span && straight; ++k)
            straight = std::abs (at (i - span - k) - (at (i - span) - sides.inSlope * k / N)) <= 0.5 * tolerance
                    && std::abs (at (i + span + k) - (at (i + span) + sides.outSlope * k / N)) <= 0.5 * tolerance;

        // A smooth turn (a hand reversing) bends the sides as much as it turns between them; a
        // corner turns at one place. How much the slope changes along each side, carried across
        // the gap between the sides' middles, is the turn a smooth path would make.
        const auto bendingBefore = slope (i - span - half, i - span) - slope (i - 2 * span, i - span - half);
        const auto bendingAfter = slope (i + span + half, i + 2 * span) - slope (i + span, i + span + half);
        const auto smoothTurn = 0.5 * (bendingBefore + bendingAfter) * (3.0 * span) / (span - half);
        const auto turn = sides.outSlope - sides.inSlope;
        sides.sharp = straight && std::abs (turn - smoothTurn) > 0.5 * std::abs (turn);
        return true;
    }

    // A corner key near sample i: where straight sides meet at an angle the tolerance sees,
    // within a span of i. False where the track turns smoothly or runs straight through.
    bool cornerNear (const std::vector<double>& m, int N, int i, int span, double tolerance, FitKey& key)
    {
        Sides sides;
        if (! sidesAt (m, N, i, span, tolerance, sides) || ! sides.sharp)
            return false;

        const auto turn = sides.outSlope - sides.inSlope;
        if (! (std::abs (turn) * span / N > tolerance))
            return false;

        // Where the two lines meet, in samples from i.
        const auto meet = (sides.after - sides.before) * N / (sides.inSlope - sides.outSlope);
        if (! (std::abs (meet) <= span))
            return false;

        const int at = i + (int) std::lround (meet);
        if (at != i && (! sidesAt (m, N, at, span, tolerance, sides) || ! sides.sharp))
            return false;

        // The two lines meet at this sample, and the track there is rounded off their meeting
        // by no more than the capture's cut across a corner and the smoothing leave: the turn
        // over a quarter of the span (2 ms of it for points 4 ms apart).
        const auto value = 0.5 * (sides.before + sides.after);
        if (! (std::abs (sides.after - sides.before) <= std::abs (turn) / N + tolerance)
            || ! (std::abs (value - m[(size_t) at]) <= 0.25 * std::abs (turn) * span / N + 0.5 * tolerance))
            return false;

        key = FitKey { at, false, true, sides.inSlope, sides.outSlope, value };
        return true;
    }

    // Neighbouring pairs of a list's items taken out, the pair that measures least first: a
    // heap of the pairs and a linked list of the items, the same removals as a rescan after every
    // removal in n log n. Taking out items i and i + 1 keeps the order of the others, so of equal
    // pairs the one whose left item comes first in the list goes first. Item 0 never goes (the
    // pair after it is never chosen), nor the last item where it is kept.
    template <typename Measure>
    class PairRemoval
    {
    public:
        using Size = decltype (std::declval<Measure>() (0, 1));

        PairRemoval (int n, bool keepLastItem, Measure measureOf)
            : prev ((size_t) std::max (n, 0)), next ((size_t) std::max (n, 0)), alive ((size_t) std::max (n, 0), 1),
              count (std::max (n, 0)), keepLast (keepLastItem), measure (measureOf)
        {
            for (int i = 0; i < n; ++i)
            {
                prev[(size_t) i] = i - 1;
                next[(size_t) i] = i + 1 < n ? i + 1 : -1;
            }
            std::vector<Pair> all;
            all.reserve ((size_t) std::max (n - 2, 0));
            for (int i = 1; i + 1 < n; ++i)
                if (mayGo (i + 1))
                    all.push_back ({ measure (i, i + 1), i, i + 1 });
            pairs = Heap (std::greater<Pair>(), std::move (all));
        }

        int itemsLeft() const noexcept { return count; }

        // Takes the least pair out while more (items left, its measure) says so.
        template <typename More>
        void removeWhile (More more)
        {
            while (const auto* pair = least())
            {
                if (! more (count, std::get<0> (*pair)))
                    break;
                const int left = std::get<1> (*pair), right = std::get<2> (*pair);
                pairs.pop();
                remove (left, right);
            }
        }

        // The items left, in order.
        std::vector<int> kept() const
        {
            std::vector<int> out;
            out.reserve ((size_t) count);
            for (int i = next.empty() ? -1 : 0; i >= 0; i = next[(size_t) i])
                out.push_back (i);
            return out;
        }

    private:
        using Pair = std::tuple<Size, int, int>;  // measure, left item, right item
        using Heap = std::priority_queue<Pair, std::vector<Pair>, std::greater<Pair>>;

        bool mayGo (int right) const { return ! keepLast || next[(size_t) right] >= 0; }

        const Pair* least()
        {
            while (! pairs.empty())
            {
                const int left = std::get<1> (pairs.top()), right = std::get<2> (pairs.top());
                if (alive[(size_t) left] && next[(size_t) left] == right)
                    return &pairs.top();
                pairs.pop();
            }
            return nullptr;
        }

        void remove (int left, int right)
        {
            const int before = prev[(size_t) left], after = next[(size_t) right];
            alive[(size_t) left] = alive[(size_t) right] = 0;
            next[(size_t) before] = after;
            if (after >= 0)
                prev[(size_t) after] = before;
            count -= 2;
            if (before > 0 && after >= 0 && mayGo (after))
                pairs.push ({ measure (before, after), before, after });
        }

        std::vector<int> prev, next;
        std::vector<char> alive;
        Heap pairs;
        int count;
        bool keepLast;
        Measure measure;
    };

    template <typename Measure>
    PairRemoval<Measure> pairRemoval (int n, bool keepLastItem, Measure measure)
    {
        return PairRemoval<Measure> (n, keepLastItem, measure);
    }

    // More turns than the curve holds keys for: the neighbouring pairs of turns with the
    // smallest swing between them go, a pair at a time (a swing out and its return), until
    // `limit` keys are left. The two ends stay.
    void dropSmallestTurns (std::vector<FitKey>& keys, const std::vector<double>& m, size_t limit)
    {
        if (keys.size() <= limit || keys.size() < 4)
            return;

        auto removal = pairRemoval ((int) keys.size(), true, [&] (int a, int b)
        {
            return std::abs (valueOf (keys[(size_t) a], m) - valueOf (keys[(size_t) b], m));
        });
        removal.removeWhile ([limit] (int left, double) { return (size_t) left > limit; });

        std::vector<FitKey> kept;
        for (const int i : removal.kept())
            kept.push_back (keys[(size_t) i]);
        keys = std::move (kept);
    }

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

        const double beatSeconds = std::isfinite (secondsPerBeat) && secondsPerBeat > 0.0 ? secondsPerBeat : 0.5;
        const double takeMilliseconds = (double) lengthBeats * beatSeconds * 1000.0;
        const double pointMilliseconds = position.size() > 1 ? position.back().x * takeMilliseconds / (double) (position.size() - 1) : 0.0;

        removeLoopTurns (position);
        if (position.back().x < 1.0f)
            position.push_back ({ 1.0f, position.back().y });  // holds after the end

        track.N = resampledLength (lengthBeats, secondsPerBeat);
        track.m = smooth (resample (position, track.N));
        track.d = slopes (track.m);

        const double samplesPerMillisecond = track.N / takeMilliseconds;
        const double span = std::max (cornerMilliseconds, pointMilliseconds + smoothingMilliseconds) * samplesPerMillisecond;
        track.cornerSpan = std::isfinite (span) ? (int) std::lround (std::clamp (span, 2.0, (double) track.N)) : 0;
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

    double largestMiss (const Track& track, const std::vector<FitKey>& keys)
    {
        double worst = 0.0;
        for (size_t k = 0; k + 1 < keys.size(); ++k)
            worst = std::max (worst, spanMiss (track.m, track.d, track.N, keys[k], keys[k + 1], track.cornerSpan).miss);
        return worst;
    }

    KeySearch searchKeys (const Track& track, double tolerance)
    {
        KeySearch search;
        search.tolerance = tolerance;
        search.end = selectKeyPoints (track.m, track.d, track.N, search.keys, tolerance, track.cornerSpan);
        search.miss = largestMiss (track, search.keys);
        if (search.end != KeySearchEnd::keyLimit)
            return search;

        // Too few keys for the tolerance. Spent on the worst misses they hold most of a take of
        // many quick moves; a tolerance widened for the whole take until they suffice may hold
        // a take of many even moves closer. Whichever misses least is kept.
        double wider = tolerance;
        for (int run = 1; run < maxWideningRuns; ++run)
        {
            wider *= toleranceGrowth;
            std::vector<FitKey> keys;
            if (selectKeyPoints (track.m, track.d, track.N, keys, wider, track.cornerSpan) == KeySearchEnd::keyLimit)
                continue;

            const auto miss = largestMiss (track, keys);
            if (miss < search.miss)
            {
                search.keys = std::move (keys);
                search.miss = miss;
                search.tolerance = wider;
            }
            break;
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
            const auto& key = keys[k];
            const int i = key.index;

            FitPoint p;
            p.x = (float) ((double) i / track.N);
            p.y = std::clamp ((float) valueOf (key, track.m), minPositionY, maxPositionY);
            p.isBezier = true;
            if (k > 0)
            {
                const double inX = -(i - keys[k - 1].index) / threeN;
                p.inX = (float) inX;
                p.inY = (float) (inSlopeOf (key, track.d) * inX);
            }
            if (k + 1 < keys.size())
            {
                const double outX = (keys[k + 1].index - i) / threeN;
                p.outX = (float) outX;
                p.outY = (float) (outSlopeOf (key, track.d) * outX);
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
        if (steps.size() < 3)
            return;

        auto removal = pairRemoval ((int) steps.size(), false, [&steps] (int a, int b)
        {
            return steps[(size_t) b].x - steps[(size_t) a].x;
        });

        // A cut or an opening shorter than minWidth disappears together with its return.
        removal.removeWhile ([minWidth] (int left, float width) { return left >= 3 && width < minWidth; });

        // Too many steps left: the narrowest go, whatever their width.
        removal.removeWhile ([pointLimit] (int left, float) { return (size_t) left >= pointLimit && left >= 3; });

        std::vector<FitPoint> kept;
        for (const int i : removal.kept())
            kept.push_back (steps[(size_t) i]);
        steps = std::move (kept);
    }
}

//==============================================================================
KeySearchEnd selectKeyPoints (const std::vector<double>& m, const std::vector<double>& d, int N,
                              std::vector<FitKey>& keys, double tolerance, int cornerSpan)
{
    keys.clear();
    keys.push_back ({ 0, false });
    if (N <= 0 || m.size() < (size_t) N + 1 || d.size() < (size_t) N + 1)
        return KeySearchEnd::tooFewKeys;

    // The key at sample i: a corner where the track turns at once there, else a plain key (flat
    // or not as asked).
    auto keyAt = [&] (int i, bool flat)
    {
        FitKey key;
        if (cornerSpan > 0 && cornerNear (m, N, i, cornerSpan, tolerance, key))
            return key;
        return FitKey { i, flat };
    };

    // Sorted by index, one key a sample (the first kept): a corner moved onto the place where its
    // lines meet may land on another key.
    auto inOrder = [] (std::vector<FitKey>& list)
    {
        std::stable_sort (list.begin(), list.end(), [] (const FitKey& a, const FitKey& b) { return a.index < b.index; });
        list.erase (std::unique (list.begin(), list.end(), [] (const FitKey& a, const FitKey& b) { return a.index == b.index; }),
                    list.end());
    };

    // Turning points whose swing exceeds the hysteresis become flat keys, or corners.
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
                keys.push_back (keyAt (extreme, true));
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
                keys.push_back (keyAt (extreme, true));
                direction = 1;
                extreme = i;
            }
        }
    }

    if (keys.back().index == N)
        keys.back().flat = false;
    else
        keys.push_back ({ N, false });
    inOrder (keys);
    // More turns than keys: the smallest go, down to half the keys, and the refinement spends
    // the other half where the curve then misses most (often on turns that went).
    if (keys.size() > maxKeys)
        dropSmallestTurns (keys, m, maxKeys / 2);

    // Refinement: the worst-predicted sample of a span becomes a key while it misses by more
    // than the tolerance, the span that misses most first, so that where the keys run out the
    // misses left are the smallest. (Each span is split at its own worst sample whatever the
    // order, so a search that ends within the tolerance gives the same keys in any order.)
    if (keys.size() < 2)
        return KeySearchEnd::tooFewKeys;

    struct Span
    {
        SpanMiss worst;
        FitKey a, b;
        bool operator< (const Span& o) const { return worst.miss < o.worst.miss; }
    };

    auto spanOf = [&] (const FitKey& ka, const FitKey& kb)
    {
        return Span { spanMiss (m, d, N, ka, kb, cornerSpan), ka, kb };
    };

    std::priority_queue<Span> spans;
    for (size_t k = 0; k + 1 < keys.size(); ++k)
        spans.push (spanOf (keys[k], keys[k + 1]));

    while (! spans.empty() && spans.top().worst.miss > tolerance)
    {
        if (keys.size() >= maxKeys)
            return KeySearchEnd::keyLimit;  // a full list that still misses somewhere

        const auto span = spans.top();
        spans.pop();

        auto key = keyAt (span.worst.at, false);
        // A corner moved onto or past an end is no key of this span.
        if (key.index <= span.a.index || key.index >= span.b.index)
            key = FitKey { span.worst.at, false };

        keys.insert (std::upper_bound (keys.begin(), keys.end(), key.index,
                                       [] (int i, const FitKey& k) { return i < k.index; }), key);
        spans.push (spanOf (span.a, key));
        spans.push (spanOf (key, span.b));
    }
    return KeySearchEnd::converged;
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
    // Misses of a few milliseconds more than the tolerance play within 10 ms; beyond that the
    // curve leaves out moves, and the sequencer says so.
    fit.simplified = search.miss > 2.0 * takefit::keyTolerance (regionSeconds);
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
