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
    restartPath (pathPlatter);
}

void PatternPlayer::restartPath (const PatternPlatter& platter) noexcept
{
    pathTravel = 0.0;
    pathPlatter = platter;
    passStartPath = 0.0;
    passAnchored = positionBeats == 0.0;  // only a pass followed from its start ends on its curve
    passAtTop = false;
    passConditions = {};
}

bool PatternPlayer::PassConditions::holdOn (const PassConditions& now) const noexcept
{
    // A tempo or rate the host's positions make wobble by a hair is the same tempo: the platter
    // has next to nothing to catch up with.
    const auto near = [] (double a, double b) { return std::abs (a - b) <= 1.0e-4 * std::max (std::abs (a), std::abs (b)); };
    return now.loopSeconds == loopSeconds && near (now.beatsPerSecond, beatsPerSecond) && near (now.rate, rate)
        && now.poles.driven == poles.driven && now.poles.spinUp == poles.spinUp;
}

bool PatternPlayer::followsPath() const noexcept
{
    return pattern != nullptr && pattern->recordPosition && pattern->loop && pattern->loopSample;
}

bool PatternPlayer::holdsNeedleToPath() const noexcept
{
    return state == PatternPlayerState::playing && followsPath();
}

int PatternPlayer::framesWithinPass (int frames, double beatsPerSecond, double sampleRate) const noexcept
{
    if (state != PatternPlayerState::playing || pattern == nullptr || ! pattern->loop || frames < 1
        || ! (sampleRate > 0.0))
        return frames;

    return framesWithinPassFrom (positionBeats, frames, std::isfinite (beatsPerSecond) ? std::max (beatsPerSecond, 0.0) : 0.0,
                                 sampleRate);
}

int PatternPlayer::framesWithinPassFrom (double from, int frames, double bps, double sampleRate) const noexcept
{
    // The same arithmetic as the step's, so that the frames found are exactly those it keeps
    // below the end.
    const double L = std::max (lengthBeats, 1e-6);
    const auto within = [&] (int n) { return from + (n / sampleRate) * bps < L; };
    if (within (frames))
        return frames;

    int n = bps > 0.0 ? (int) juce::jlimit (0.0, (double) frames, std::floor ((L - from) * sampleRate / bps)) : frames;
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
    pathTravel = 0.0;
}

PatternBlock PatternPlayer::advancePattern (int frames, double beatsPerSecond, double sampleRate,
                                            double rateFactor, double loopSeconds, const PlatterPoles& poles) noexcept
{
    if (state == PatternPlayerState::idle || ! (sampleRate > 0.0) || frames < 0)
        return {};

    // A tempo or loop length that is not a number would poison the travel count for the rest of
    // the pattern: read it as standing still instead.
    const double scale = std::isfinite (rateFactor) ? std::max (rateFactor, 0.001) : 1.0;
    const double dt = frames / sampleRate;

    if (state == PatternPlayerState::playing)
        return advancePlaying (frames, sampleRate, std::isfinite (beatsPerSecond) ? std::max (beatsPerSecond, 0.0) : 0.0, scale,
                               std::isfinite (loopSeconds) ? loopSeconds : 0.0, poles);
    return advanceBackspin (frames, dt, sampleRate, scale);
}

PatternBlock PatternPlayer::advancePlaying (int frames, double sampleRate, double beatsPerSecond, double scale,
                                            double loopSeconds, const PlatterPoles& poles) noexcept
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

    if (! (frames > 0) || ! (beatsPerSecond > 0.0) || (block.wrapped && frames > 1))
    {
        // Where nothing moves, and a chunk longer than a sample across the end of a pass (the
        // processor plays that sample on its own): the speeds at the chunk's ends.
        block.speedStart = patternSpeedAt (*pattern, x0, loopSeconds, beatsPerSecond, scale, L);
        block.speedEnd = patternSpeedAt (*pattern, x1, loopSeconds, beatsPerSecond, scale, L);
    }
    else
    {
        // The grid's speeds. A chunk on one straight piece of it ramps through its samples'
        // speeds; one across a grid point ramps so that its samples add up to the grid's; the
        // sample across the end of a pass takes its share of each.
        PatternSpeedGrid grid (*pattern, L, beatsPerSecond, sampleRate, scale, loopSeconds);
        auto ramp = block.wrapped ? PatternSpeedGrid::Ramp { grid.acrossEnd (p0), grid.acrossEnd (p0) }
                                  : grid.rampOver (p0, frames);

        // A pass that ends here, and does not repeat, ends on its last value.
        if (block.ended)
            ramp.to = grid.at (L);
        block.speedStart = (float) ramp.from;
        block.speedEnd = (float) ramp.to;
    }

    block.faderStart = patternFaderAt (*pattern, x0);
    block.faderEnd = patternFaderAt (*pattern, x1);

    positionBeats = p1;
    travelSeconds += 0.5 * ((double) block.speedStart + (double) block.speedEnd) * scale * dt;
    if (! finishing)
        followPath (block, p0, frames, sampleRate, beatsPerSecond, scale, loopSeconds, poles);

    if (finishing)
        finish();
    return block;
}

void PatternPlayer::followPath (const PatternBlock& block, double p0, int frames, double sampleRate, double beatsPerSecond,
                                double scale, double loopSeconds, const PlatterPoles& poles) noexcept
{
    if (! followsPath() || ! (loopSeconds > 0.0) || frames < 1)
        return;

    // A pass through a change is not held to end where its curve does. A curve's rise is a share
    // of the loop: over a loop that changed length (the markers moved, another sample came) the
    // pass travels no rise of either. And a tempo, rate or SMOOTH that changed leaves the
    // platter catching up: held to the curve's end, the needle would be pulled back by that at
    // the largest pull, a warble at the next pass's start.
    const PassConditions now { loopSeconds, beatsPerSecond, scale, poles };
    if (passConditions.loopSeconds < 0.0)
        passConditions = now;
    else if (! passConditions.holdOn (now))
        passAnchored = false;

    if (! (beatsPerSecond > 0.0))
    {
        const auto still = (double) block.speedEnd * scale;
        const auto travelled = pathPlatter.ramp (still, still, frames, poles);
        if (std::isfinite (travelled))
            pathTravel += travelled / sampleRate;
        return;
    }

    // The grid's own speeds for every sample, whatever the chunks: the part of the chunk within
    // the pass, the sample across its end, then what lies in the next one.
    const auto L = std::max (lengthBeats, 1e-6);
    PatternSpeedGrid grid (*pattern, L, beatsPerSecond, sampleRate, scale, loopSeconds);
    const auto perSample = grid.beatsPerSample();
    const int within = block.wrapped ? framesWithinPassFrom (p0, frames, beatsPerSecond, sampleRate) : frames;

    double travelled = within > 0 ? grid.follow (pathPlatter, poles, p0, within) : 0.0;
    passAtTop = passAtTop || grid.reachedTop();

    if (within < frames)
    {
        const auto b = p0 + within * perSample;
        const auto crossing = pathPlatter.step (grid.acrossEnd (b) * scale, poles);
        const auto inNext = std::clamp ((b + perSample - L) / perSample, 0.0, 1.0);
        auto passEnd = pathTravel + (travelled + (1.0 - inNext) * crossing) / sampleRate;

        // A pass the needle could follow all the way ends where its curve does: what the
        // derivative window and the grid leave of the curve's own rise is taken back at its end,
        // so pass after pass the needle comes back exactly where the curve does.
        if (passAnchored && ! passAtTop && ! grid.reachedTop())
        {
            const auto risen = (double) evaluateCurve (pattern->record, 1.0f, false, pattern->startPos, true)
                             - (double) evaluateCurve (pattern->record, 0.0f, false, pattern->startPos, true);
            const auto anchored = passStartPath + risen * loopSeconds;
            if (std::isfinite (anchored))
            {
                pathTravel += anchored - passEnd;
                passEnd = anchored;
            }
        }

        passStartPath = passEnd;
        passAnchored = true;
        passAtTop = false;
        passConditions = now;
        travelled += crossing;

        if (within + 1 < frames)
        {
            PatternSpeedGrid next (*pattern, L, beatsPerSecond, sampleRate, scale, loopSeconds);
            travelled += next.follow (pathPlatter, poles, b + perSample - L, frames - within - 1);
            passAtTop = next.reachedTop();
        }
    }

    if (std::isfinite (travelled))
        pathTravel += travelled / sampleRate;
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
