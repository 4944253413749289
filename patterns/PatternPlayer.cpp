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

    if (finishing)
        finish();
    return block;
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
