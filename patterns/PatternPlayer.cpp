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
        return advancePlaying (dt, std::isfinite (beatsPerSecond) ? std::max (beatsPerSecond, 0.0) : 0.0, scale,
                               std::isfinite (loopSeconds) ? loopSeconds : 0.0);
    return advanceBackspin (frames, dt, sampleRate, scale);
}

PatternBlock PatternPlayer::advancePlaying (double dt, double beatsPerSecond, double scale,
                                            double loopSeconds) noexcept
{
    PatternBlock block;
    if (pattern == nullptr)
        return block;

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

    block.speedStart = patternSpeedAt (*pattern, x0, loopSeconds, beatsPerSecond, scale, L);
    block.speedEnd = patternSpeedAt (*pattern, x1, loopSeconds, beatsPerSecond, scale, L);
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
    const double reach = maxPlatterSpeed * scale * dt / loopSeconds;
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
