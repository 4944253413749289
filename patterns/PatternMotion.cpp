#include "PatternMotion.h"

#include "CurveEvaluation.h"
#include "engine/PlatterSpeed.h"

#include <algorithm>
#include <cmath>

//==============================================================================
double PatternPlatter::step (double target, const PlatterPoles& poles) noexcept
{
    // The spin-up ends once the platter is close to the target, judged before the step, as the
    // deck judges it.
    if (! driven && std::abs (speed - target) <= (std::abs (target) + 1.0) * 0.005)
        driven = true;
    return TwoStageSmoother (driven ? poles.driven : poles.spinUp).step (stage1, speed, target);
}

double PatternPlatter::ramp (double from, double to, int n, const PlatterPoles& poles) noexcept
{
    double sum = 0.0;
    int done = 0;

    // While it spins up, sample by sample: the spin-up may end at any of them.
    for (; done < n && ! driven; ++done)
        sum += step (from + (to - from) * (done + 1) / n, poles);

    if (done < n)
    {
        const auto first = from + (to - from) * done / n;
        const int length = n - done;
        if (poles.driven != poleKnown || length != lengthKnown)
        {
            poleKnown = poles.driven;
            lengthKnown = length;
            powerKnown = poles.driven > 0.0 ? std::pow (poles.driven, (double) length) : 0.0;
        }
        sum += TwoStageSmoother (poles.driven).ramp (stage1, speed, first, to, (double) length, powerKnown);
    }

    return sum;
}

PatternPlatter platterUnderMotor (bool motorOn, double speed, bool reverse, double rateFactor) noexcept
{
    if (! motorOn)
        return { 0.0, 0.0, false };

    const auto turning = playablePatternSpeed (speed * (reverse ? -1.0 : 1.0) * (std::isfinite (rateFactor) ? rateFactor : 1.0));
    return { turning, turning, true };
}

//==============================================================================
PatternSpeedGrid::PatternSpeedGrid (const KorvanePatternPreset& p, double lengthBeats, double beatsPerSecond,
                                    double sampleRate, double rateFactor, double loopSeconds) noexcept
    : pattern (p), L (lengthBeats), perSample (beatsPerSecond / sampleRate),
      spacing (beatsPerSecond / sampleRate * patternSpeedGridFrames), bps (beatsPerSecond), rate (rateFactor),
      loop (loopSeconds), top (topPatternSpeedAtRate (rateFactor))
{
}

double PatternSpeedGrid::at (double b) noexcept
{
    const auto point = indexOf (std::min (b, L)) * spacing;
    if (std::abs (b - point) <= onGrid * spacing || b >= L)
        return speedAt (std::min (b, L));

    return valueOn (pieceAt (b), b);
}

int PatternSpeedGrid::lastOnPiece (const Piece& p, double from, int i, int n) const noexcept
{
    // The last sample from i on whose middle lies on the piece.
    return std::clamp ((int) std::floor ((p.end - from) / perSample + 0.5 + 1.0e-9), i, n);
}

PatternSpeedGrid::Ramp PatternSpeedGrid::rampOver (double from, int n) noexcept
{
    const auto first = middleOf (from, 1), last = middleOf (from, n);
    const auto piece = pieceAt (first);
    Ramp r { lineThrough (piece, from - 0.5 * perSample), at (last) };

    if (! onePiece (first, last) && n > 1)
    {
        const auto sum = sumAfter (from, n);
        const auto k = (double) n;

        // The deck's n samples of a ramp s0 -> s1 add up to n s0 + (s1 - s0) (n + 1) / 2.
        r.to = std::clamp ((2.0 * sum - r.from * (k - 1.0)) / (k + 1.0), -top, top);
        r.from = std::clamp ((2.0 * sum - r.to * (k + 1.0)) / (k - 1.0), -top, top);
    }

    return r;
}

double PatternSpeedGrid::sumAfter (double from, int n) noexcept
{
    double sum = 0.0;

    for (int i = 1; i <= n;)
    {
        const auto piece = pieceAt (middleOf (from, i));
        const auto last = lastOnPiece (piece, from, i, n);
        sum += (last - i + 1) * 0.5 * (valueOn (piece, middleOf (from, i)) + valueOn (piece, middleOf (from, last)));
        i = last + 1;
    }

    return sum;
}

double PatternSpeedGrid::acrossEnd (double from) noexcept
{
    const auto inNext = std::clamp ((from + perSample - L) / perSample, 0.0, 1.0);
    const auto ending = at (0.5 * (from + L));
    const auto beginning = at (0.5 * inNext * perSample);
    return (1.0 - inNext) * ending + inNext * beginning;
}

double PatternSpeedGrid::follow (PatternPlatter& platter, const PlatterPoles& poles, double from, int n) noexcept
{
    double sum = 0.0;

    // Piece by piece: within one, the speeds lie on its straight line.
    for (int i = 1; i <= n;)
    {
        const auto piece = pieceAt (middleOf (from, i));
        const auto last = lastOnPiece (piece, from, i, n);
        const auto first = lineThrough (piece, middleOf (from, i) - perSample) * rate;
        const auto end = valueOn (piece, middleOf (from, last)) * rate;
        sum += platter.ramp (first, end, last - i + 1, poles);
        i = last + 1;
    }

    return sum;
}

bool PatternSpeedGrid::onePiece (double a, double b) const noexcept
{
    const auto lastPiece = std::ceil (std::max (a, b) / spacing - onGrid) - 1.0;
    return indexOf (a) >= lastPiece;
}

double PatternSpeedGrid::indexOf (double b) const noexcept
{
    return std::floor (std::max (b, 0.0) / spacing + onGrid);
}

double PatternSpeedGrid::speedAt (double b) noexcept
{
    // A chunk meets two or three grid points: the last two are kept.
    const auto beat = std::clamp (b, 0.0, L);

    for (const auto& known : kept)
        if (known.beat == beat)
            return known.speed;

    // The one limit on what a pass asks of the platter: the deck holds the speed times the rate
    // factor to the top speed, and so does everything that follows these speeds.
    const auto x = (float) (beat / L);
    const auto asked = (double) patternSpeedAt (pattern, x, loop, bps, rate, L);
    const auto v = std::clamp (asked, -top, top);
    atTop = atTop || ! (std::abs (asked) < top);
    kept[next] = { beat, v };
    next = 1 - next;
    return v;
}

PatternSpeedGrid::Piece PatternSpeedGrid::pieceAt (double b) noexcept
{
    const auto k = indexOf (std::min (b, L));
    const auto start = std::min (k * spacing, L), end = std::min ((k + 1.0) * spacing, L);
    const auto to = speedAt (end);
    return { start, end, speedAt (start), to };
}

double PatternSpeedGrid::valueOn (const Piece& p, double b) noexcept
{
    const auto width = p.end - p.start;
    if (! (width > 0.0))
        return p.to;
    return p.from + (p.to - p.from) * std::clamp ((b - p.start) / width, 0.0, 1.0);
}

double PatternSpeedGrid::lineThrough (const Piece& p, double b) noexcept
{
    const auto width = p.end - p.start;
    if (! (width > 0.0))
        return p.to;
    return p.from + (p.to - p.from) * (b - p.start) / width;
}

//==============================================================================
PatternPlatter patternPlatterAtStart (const KorvanePatternPreset& pattern, double lengthBeats, double beatsPerSecond,
                                      double sampleRate, double rateFactor, double loopSeconds,
                                      const PlatterPoles& poles, const PatternPlatter& before, double* speedBefore) noexcept
{
    const auto L = lengthBeats > 0.0 ? lengthBeats : (double) pattern.lengthBeats;
    double unused = 0.0;
    auto& previous = speedBefore != nullptr ? *speedBefore : unused;
    previous = before.speed;

    if (! (pattern.loop && pattern.loopSample) || ! (L > 0.0) || ! std::isfinite (L) || ! (beatsPerSecond > 0.0)
        || ! std::isfinite (beatsPerSecond) || ! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        return before;

    const auto rate = std::isfinite (rateFactor) ? std::max (rateFactor, 0.001) : 1.0;
    PatternSpeedGrid grid (pattern, L, beatsPerSecond, sampleRate, rate, std::isfinite (loopSeconds) ? loopSeconds : 0.0);
    const auto perSample = grid.beatsPerSample();

    // A pass shorter than one step of the grid (a host reporting a tempo of tens of thousands of
    // BPM) gives the platter nothing it could follow: it starts as the motor has it. The walk
    // below would otherwise cross a pass's end at nearly every sample.
    if (! (L >= patternSpeedGridFrames * perSample))
        return before;

    // The note comes between two samples, as a pass ends between two samples when it lasts a
    // whole number of them: the last sample before it takes the pass's last speed.
    const auto lastSpeed = grid.at (L - 0.5 * perSample) * rate;

    // The end of a pass: its last samples, followed from wherever the platter was long enough
    // before for next to nothing of where that was to remain (12 of the stages' time constants
    // leave 1e-4 of it). All but the last eight time constants, whose weight at the end is under
    // 0.003, are followed in strides of 16 grid steps, straight between their ends: a long SMOOTH
    // at a high rate walks a second or more, on the audio thread when the note comes. A stride is
    // no pass's own speeds (a step within it becomes a slope), so it stays where what it leaves
    // is too little to hear: followed from two time constants before the end, a held speed
    // pattern with a step began its first pass up to 5 ms from where its later passes began.
    const auto c = std::clamp (poles.driven, 0.0, 1.0 - 1.0e-12);
    if (! (c > 0.0))
    {
        previous = grid.at (L - 1.5 * perSample) * rate;
        return { lastSpeed, lastSpeed, true };
    }

    constexpr double longestWalk = 8192.0 * patternSpeedGridFrames;
    const auto timeConstant = 1.0 / (1.0 - c);
    const int frames = (int) std::min (std::ceil (12.0 * timeConstant), longestWalk);
    const int fineFrames = (int) std::min ((double) frames, std::ceil (8.0 * timeConstant) + 2.0 * patternSpeedGridFrames);
    constexpr int stride = 16 * patternSpeedGridFrames;

    // A pass shorter than the walk: the walk goes round it again, from as far into a pass as the
    // walk's whole passes leave it (counted out, not stepped through pass by pass).
    const auto walked = frames * perSample;
    auto b = walked <= L ? L - walked : std::fmod (L - std::fmod (walked, L), L);

    const auto restingSpeed = grid.at (b) * rate;
    PatternPlatter platter { restingSpeed, restingSpeed, true };
    const PlatterPoles driven { c, c };
    const auto reaches = [&] (double from, int n) { return from + n * perSample <= L + 1.0e-9 * perSample; };

    for (int left = frames - 1; left > 0;)
    {
        // The samples that still end within this pass, at most a stride of them while the walk
        // is far from its end.
        const int coarse = left - (fineFrames - 1);
        const int most = coarse > 0 ? std::min (coarse, stride) : left;
        int n = (int) std::min ((double) most, std::max (0.0, std::floor ((L - b) / perSample)));
        while (n > 0 && ! reaches (b, n))
            --n;
        while (n < most && reaches (b, n + 1))
            ++n;

        if (n > 0)
        {
            if (coarse > 0)
                platter.ramp (grid.at (b - 0.5 * perSample) * rate, grid.at (b + (n - 0.5) * perSample) * rate, n, driven);
            else
                grid.follow (platter, driven, b, n);
            b += n * perSample;
            left -= n;
        }

        if (left > 0 && ! reaches (b, 1))
        {
            // The next sample crosses into the next pass.
            platter.step (grid.acrossEnd (b) * rate, driven);
            b += perSample - L;
            --left;
        }
    }

    previous = platter.speed;
    platter.step (lastSpeed, driven);
    return platter;
}
