#include "PatternPlayer.h"
#include "CurveEvaluation.h"

#include <algorithm>
#include <climits>
#include <cmath>

void PatternPlayer::start (const KorvanePatternPreset& preset, double lengthFactor) noexcept
{
    pattern = &preset;
    state = PatternPlayerState::playing;
    lengthBeats = (double) preset.lengthBeats * lengthFactor;
    positionBeats = 0.0;
    travelSeconds = 0.0;
    backspinFrames = 0;
    passesBegun = 0;
    restartPath();
}

void PatternPlayer::restartPath() noexcept
{
    pathLoops = 0.0;
    pathPrimed = false;
}

bool PatternPlayer::holdsNeedleToPath() const noexcept
{
    return state == PatternPlayerState::playing && pattern != nullptr && pattern->recordPosition && pattern->loop
        && pattern->loopSample && passesBegun > 0 && pathPrimed;
}

int PatternPlayer::framesWithinPass (int frames, double beatsPerSecond, double sampleRate) const noexcept
{
    if (state != PatternPlayerState::playing || pattern == nullptr || ! pattern->loop || frames < 1
        || ! (sampleRate > 0.0))
        return frames;

    // The same arithmetic as the step's, so that the frames found are exactly those it keeps
    // below the end.
    const double bps = std::isfinite (beatsPerSecond) ? std::max (beatsPerSecond, 0.0) : 0.0;
    const double L = std::max (lengthBeats, 1e-6);
    const auto within = [&] (int n) { return positionBeats + (n / sampleRate) * bps < L; };
    if (within (frames))
        return frames;

    int n = bps > 0.0 ? (int) juce::jlimit (0.0, (double) frames, std::floor ((L - positionBeats) * sampleRate / bps)) : frames;
    while (n > 0 && ! within (n))
        --n;
    while (n + 1 < frames && within (n + 1))
        ++n;
    return n;
}

void PatternPlayer::release (double measuredTravel, int releaseFrames) noexcept
{
    if (state != PatternPlayerState::playing)
        return;
    if (std::isfinite (measuredTravel))
        travelSeconds = measuredTravel;
    backspinFrames = releaseFrames;
    state = PatternPlayerState::backspin;
}

void PatternPlayer::reset() noexcept
{
    finish();
}

void PatternPlayer::finish() noexcept
{
    // The pointer goes with the state: once idle, the bank may free the preset at any time.
    state = PatternPlayerState::idle;
    pattern = nullptr;
    travelSeconds = 0.0;
    positionBeats = 0.0;
    backspinFrames = 0;
    passesBegun = 0;
    restartPath();
}

PatternBlock PatternPlayer::advancePattern (int frames, double beatsPerSecond, double sampleRate,
                                            double rateFactor, double loopSeconds) noexcept
{
    if (state == PatternPlayerState::idle || ! (sampleRate > 0.0) || frames < 0)
        return {};

    // A tempo or loop length that is not a number would poison the travel count for the rest of
    // the pattern: read it as standing still instead.
    const double scale = std::isfinite (rateFactor) ? std::max (rateFactor, 0.001) : 1.0;
    const double dt = frames / sampleRate;

    if (state == PatternPlayerState::playing)
        return advancePlaying (frames, sampleRate, std::isfinite (beatsPerSecond) ? std::max (beatsPerSecond, 0.0) : 0.0, scale,
                               std::isfinite (loopSeconds) ? loopSeconds : 0.0);
    return advanceBackspin (frames, dt, sampleRate, scale);
}

namespace
{
    // The speeds the deck takes over a pass (see patternSpeedGridFrames): the pattern's speed at
    // each grid point, held to what the deck plays (the speed times the rate factor within the
    // top speed), and straight lines between the points. Beats count from the pass's start.
    class SpeedGrid
    {
    public:
        SpeedGrid (const KorvanePatternPreset& p, double lengthBeats, double beatsPerSample, double beatsPerSecond,
                   double scale, double loopSeconds) noexcept
            : pattern (p), L (lengthBeats), perSample (beatsPerSample), spacing (beatsPerSample * patternSpeedGridFrames),
              bps (beatsPerSecond), rate (scale), loop (loopSeconds), top (topPatternSpeedAtRate (scale))
        {
        }

        // The speed at beat b of the pass; on a grid point, the pattern's own there.
        double at (double b) noexcept
        {
            const auto point = indexOf (std::min (b, L)) * spacing;
            if (std::abs (b - point) <= onGrid * spacing || b >= L)
                return speedAt (std::min (b, L));

            const auto piece = pieceAt (b);
            return valueOn (piece, b);
        }

        // The sum of the speeds at the ends of samples 1 .. n after beat `from`, all in one pass.
        double sumAfter (double from, int n) noexcept
        {
            double sum = 0.0;

            for (int i = 1; i <= n;)
            {
                const auto piece = pieceAt (from + i * perSample);
                const auto last = std::clamp ((int) std::floor ((piece.end - from) / perSample + 1.0e-9), i, n);
                sum += (last - i + 1) * 0.5 * (valueOn (piece, from + i * perSample) + valueOn (piece, from + last * perSample));
                i = last + 1;
            }

            return sum;
        }

        // Whether the samples after beat a up to beat b all lie on one straight piece.
        bool onePiece (double a, double b) const noexcept
        {
            const auto lastPiece = std::ceil (std::max (a, b) / spacing - onGrid) - 1.0;
            return indexOf (a) >= lastPiece;
        }

        double topSpeed() const noexcept { return top; }

    private:
        struct Piece
        {
            double start, end, from, to;  // beats, and the speeds there
        };

        // How near a grid point, in grid steps, a beat counted up chunk by chunk is on it.
        static constexpr double onGrid = 1.0e-7;

        double indexOf (double b) const noexcept
        {
            return std::floor (std::max (b, 0.0) / spacing + onGrid);
        }

        // A chunk meets two or three grid points: the last two are kept.
        double speedAt (double b) noexcept
        {
            const auto beat = std::clamp (b, 0.0, L);

            for (const auto& known : kept)
                if (known.beat == beat)
                    return known.speed;

            const auto x = (float) (beat / L);
            const auto v = std::clamp ((double) patternSpeedAt (pattern, x, loop, bps, rate, L), -top, top);
            kept[next] = { beat, v };
            next = 1 - next;
            return v;
        }

        Piece pieceAt (double b) noexcept
        {
            const auto k = indexOf (std::min (b, L));
            const auto start = std::min (k * spacing, L), end = std::min ((k + 1.0) * spacing, L);
            const auto to = speedAt (end);
            return { start, end, speedAt (start), to };
        }

        static double valueOn (const Piece& p, double b) noexcept
        {
            const auto width = p.end - p.start;
            if (! (width > 0.0))
                return p.to;
            return p.from + (p.to - p.from) * std::clamp ((b - p.start) / width, 0.0, 1.0);
        }

        struct Known
        {
            double beat = -1.0, speed = 0.0;
        };

        const KorvanePatternPreset& pattern;
        const double L, perSample, spacing, bps, rate, loop, top;
        Known kept[2];
        int next = 0;
    };
}

PatternBlock PatternPlayer::advancePlaying (int frames, double sampleRate, double beatsPerSecond, double scale,
                                            double loopSeconds) noexcept
{
    PatternBlock block;
    if (pattern == nullptr)
        return block;

    const double dt = frames / sampleRate;
    const double L = std::max (lengthBeats, 1e-6);
    const double p0 = positionBeats;
    double p1 = p0 + dt * beatsPerSecond;
    bool finishing = false;

    if (p1 >= L)
    {
        if (pattern->loop)
        {
            p1 = std::fmod (p1, L);
            block.wrapped = true;
        }
        else
        {
            p1 = L;
            block.ended = true;
            finishing = true;
        }
    }

    const auto x0 = (float) (p0 / L);
    const auto x1 = (float) (p1 / L);

    if (block.wrapped || ! (frames > 0) || ! (beatsPerSecond > 0.0))
    {
        // Across the end of a pass, and where nothing moves: the speeds at the chunk's ends.
        block.speedStart = patternSpeedAt (*pattern, x0, loopSeconds, beatsPerSecond, scale, L);
        block.speedEnd = patternSpeedAt (*pattern, x1, loopSeconds, beatsPerSecond, scale, L);
    }
    else
    {
        // Within a pass: the grid's speeds. A chunk on one straight piece of it ramps from its
        // speed at the chunk's start to the speed at its end, as the grid does sample by sample;
        // one across a grid point ramps so that its samples add up to the grid's.
        SpeedGrid grid (*pattern, L, beatsPerSecond / sampleRate, beatsPerSecond, scale, loopSeconds);
        const auto end = p0 + frames * (beatsPerSecond / sampleRate);
        auto s0 = grid.at (p0), s1 = grid.at (end);

        if (! grid.onePiece (p0, end) && frames > 1)
        {
            const auto sum = grid.sumAfter (p0, frames);
            const auto n = (double) frames, top = grid.topSpeed();

            // The deck's n samples of a ramp s0 -> s1 add up to n s0 + (s1 - s0) (n + 1) / 2.
            s1 = std::clamp ((2.0 * sum - s0 * (n - 1.0)) / (n + 1.0), -top, top);
            s0 = std::clamp ((2.0 * sum - s1 * (n + 1.0)) / (n - 1.0), -top, top);
        }

        block.speedStart = (float) s0;
        block.speedEnd = (float) s1;
    }

    block.faderStart = patternFaderAt (*pattern, x0);
    block.faderEnd = patternFaderAt (*pattern, x1);

    positionBeats = p1;
    travelSeconds += 0.5 * ((double) block.speedStart + (double) block.speedEnd) * scale * dt;
    if (block.wrapped)
        ++passesBegun;
    followPath (x0, x1, block.wrapped, dt, scale, loopSeconds);

    if (finishing)
        finish();
    return block;
}

void PatternPlayer::followPath (float x0, float x1, bool wrapped, double dt, double scale, double loopSeconds) noexcept
{
    if (! pattern->recordPosition || ! (loopSeconds > 0.0))
    {
        pathPrimed = false;
        return;
    }

    const auto& curve = pattern->record;
    const auto at = [&] (float x) { return evaluateCurve (curve, x, false, pattern->startPos, true); };

    // Step by step the curve's own values, each taken once: however the chunks fall, the steps
    // of a pass add up to exactly what the curve moves through.
    const float from = pathPrimed ? pathValue : at (x0);
    const float to = at (x1);
    double moved = wrapped ? ((double) at (1.0f) - from) + ((double) to - at (0.0f)) : (double) to - from;

    // Where the curve asks for more than the top speed, the needle falls behind and stays behind.
    const double reach = topPatternSpeedAtRate (scale) * scale * dt / loopSeconds;
    moved = juce::jlimit (-reach, reach, moved);
    if (std::isfinite (moved))
        pathLoops += moved;
    pathValue = to;
    pathPrimed = std::isfinite (to);
}

PatternBlock PatternPlayer::advanceBackspin (int frames, double dt, double sampleRate, double scale) noexcept
{
    PatternBlock block;

    if (backspinFrames <= 0 || std::abs (travelSeconds) < 1e-9 || ! std::isfinite (travelSeconds))
    {
        block.backspinDone = true;
        finish();
        return block;
    }

    // The frames needed to travel back at the top speed; a longer release time spins slower.
    // Counted in double: a long hold at a tiny rate factor would overflow an int.
    const double minimum = std::ceil (std::abs (travelSeconds) / (std::min (scale, 1.0) * maxPlatterSpeed) * sampleRate);
    const double n = std::max ((double) backspinFrames, std::min (minimum, (double) INT_MAX));

    const auto speed = (float) clampPlatterSpeed (-travelSeconds / (std::max (n / sampleRate, dt) * scale));
    block.speedStart = block.speedEnd = speed;

    backspinFrames = (int) (n - frames);
    travelSeconds += (double) speed * scale * dt;

    if (backspinFrames <= 0)
    {
        block.backspinDone = true;
        finish();
    }
    return block;
}

int backspinFramesFor (float releaseMs, double sampleRate) noexcept
{
    const double frames = (double) std::max (releaseMs, 0.0f) * 0.001 * sampleRate;
    if (! (frames > 0.0))
        return 0;  // also catches a release that is not a number
    return (int) std::min (frames, (double) INT_MAX);
}

float pathPullSpeed (double aheadSeconds, double rateFactor) noexcept
{
    const double rate = std::isfinite (rateFactor) ? std::max (rateFactor, 0.001) : 1.0;
    const double pull = -aheadSeconds / pathPullSeconds / rate;
    return std::isfinite (pull) ? juce::jlimit (-largestPathPull, largestPathPull, (float) pull) : 0.0f;
}

float patternFaderLagMs (float smoothMs) noexcept
{
    return juce::jlimit (0.3f, 3.0f, (std::isfinite (smoothMs) ? smoothMs : 0.0f) * 0.1f);
}

float patternInertiaMs (bool positionPattern, float smoothMs) noexcept
{
    const auto smooth = std::isfinite (smoothMs) ? std::max (smoothMs, 0.0f) : 0.0f;
    return positionPattern ? std::min (1.5f, smooth) : smooth;
}

float patternSpinUpMs (bool positionPattern, float spinUpMs) noexcept
{
    return positionPattern ? 0.0f : spinUpMs;
}
