#include "engine/HostSync.h"

#include "engine/Deck.h"
#include "engine/TwoStageSmoother.h"

#include <algorithm>
#include <cmath>
#include <limits>

HostPosition readHostPosition (juce::AudioPlayHead* playHead, double sampleRate)
{
    HostPosition host;
    if (playHead == nullptr)
        return host;
    const auto position = playHead->getPosition();
    if (! position.hasValue())
        return host;
    if (const auto bpm = position->getBpm())
        host.bpm = *bpm;
    if (const auto ppq = position->getPpqPosition())
        host.ppq = *ppq;
    if (const auto samples = position->getTimeInSamples(); samples && sampleRate > 0.0)
        host.timeInSeconds = (double) *samples / sampleRate;
    else if (const auto seconds = position->getTimeInSeconds())
        host.timeInSeconds = *seconds;
    host.playing = position->getIsPlaying();
    return host;
}

std::optional<double> hostBeatSeconds (bool syncActive, const HostPosition& host, double sampleRate, float ownBpm)
{
    if (! syncActive || ! host.playing || ! host.ppq.has_value() || ! (sampleRate > 0.0))
        return std::nullopt;
    const double beats = *host.ppq;
    // A position that is not a number would jump the needle to an arbitrary place: treat it
    // like a pre-roll and let the caller fall back to the loop start.
    if (! std::isfinite (beats) || beats < 0.0)
        return std::nullopt;
    return std::max (0.0, beats * 60.0 / (double) ownBpm);
}

void PositionTempo::add (double seconds, double ppq, double drift, double blockSeconds) noexcept
{
    window = std::max (spanSeconds, 2.5 * blockSeconds);
    // The newest position always counts; one that follows the last kept one closely takes its place.
    if (count >= 2 && seconds - at (count - 2).seconds < spacingSeconds)
        --count;
    if (count == capacity)
    {
        first = (first + 1) % capacity;
        --count;
    }
    points[(first + count) % capacity] = { seconds, ppq, drift };
    ++count;
    // Positions older than the window leave it, as long as the ones left still span it.
    while (count > 2 && seconds - at (1).seconds >= window)
    {
        first = (first + 1) % capacity;
        --count;
    }
}

double PositionTempo::span() const noexcept
{
    return count > 1 ? newest().seconds - at (0).seconds : 0.0;
}

std::optional<PositionTempo::Tempo> PositionTempo::tempo() const noexcept
{
    const double length = span();
    if (count < 2 || ! (length > 0.0))
        return std::nullopt;

    // Least squares through the kept positions, in time scaled to the span and counted back from
    // the newest (u in -1 .. 0) and in beats from the newest, so that the sums stay small.
    const bool curved = count >= 3 && length >= bendSpanSeconds;
    double s[5] {}, y[3] {};
    for (int i = 0; i < count; ++i)
    {
        const double u = (at (i).seconds - newest().seconds) / length;
        const double b = at (i).ppq - newest().ppq;
        double up = 1.0;
        for (int k = 0; k < 5; ++k, up *= u)
        {
            s[k] += up;
            if (k < 3)
                y[k] += up * b;
        }
    }

    double slope = 0.0, bend = 0.0;  // beats per unit of u, and per unit of u squared
    if (curved)
    {
        const auto det3 = [] (double a, double b, double c, double d, double e, double f, double g, double h, double i)
        { return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g); };
        const double d = det3 (s[0], s[1], s[2], s[1], s[2], s[3], s[2], s[3], s[4]);
        if (! (std::abs (d) > 1e-12))
            return std::nullopt;
        slope = det3 (s[0], y[0], s[2], s[1], y[1], s[3], s[2], y[2], s[4]) / d;
        bend = det3 (s[0], s[1], y[0], s[1], s[2], y[1], s[2], s[3], y[2]) / d;
    }
    else
    {
        const double d = s[0] * s[2] - s[1] * s[1];
        if (! (std::abs (d) > 1e-12))
            return std::nullopt;
        slope = (s[0] * y[1] - s[1] * y[0]) / d;
    }
    const Tempo t { 60.0 * slope / length, 120.0 * bend / (length * length) };
    if (! std::isfinite (t.bpm) || ! std::isfinite (t.perSecond))
        return std::nullopt;
    return t;
}

HostPosition HostTransport::follow (HostPosition host, int numSamples, double sampleRate) noexcept
{
    // One block without a tempo keeps the previous block's.
    const bool tempoGiven = isUsableHostTempo (host.bpm);
    if (! tempoGiven && isUsableHostTempo (lastTempo))
        host.bpm = lastTempo;
    lastTempo = tempoGiven ? host.bpm : 0.0;
    const double reportedBpm = host.bpm;

    if (host.ppq.has_value() && ! std::isfinite (*host.ppq))
        host.ppq.reset();
    const bool reportedPpq = host.ppq.has_value();
    if (host.timeInSeconds.has_value() && ! std::isfinite (*host.timeInSeconds))
        host.timeInSeconds.reset();

    const bool tempoKnown = isUsableHostTempo (host.bpm);
    const double blockSeconds = sampleRate > 0.0 ? std::max (numSamples, 0) / sampleRate : 0.0;
    const bool runsOn = host.playing && wasPlaying;

    // No musical position, but a time: the position runs on with the time, also through a pause
    // that resumes where it stopped, and starts (or jumps) where the time says at the tempo in
    // effect. The time alone cannot say where a tempo change put the beat; the count can.
    if (! host.ppq.has_value() && host.timeInSeconds.has_value() && tempoKnown)
    {
        const bool timeRunsOn = nextTime.has_value() && nextPpq.has_value()
                             && std::abs (*host.timeInSeconds - *nextTime) < 0.5 / std::max (sampleRate, 1.0);
        host.ppq = timeRunsOn ? *nextPpq : *host.timeInSeconds * host.bpm / 60.0;
    }

    // Beyond where the last block's tempo led, the position may have gained up to the whole
    // tempo change over that block: the host changed its tempo within it. Led by the tempo its
    // positions show, it was led along their curve already.
    const double changeBeats = runsOn && tempoKnown && ledTempo > 0.0 && ! byPositions
                             ? (host.bpm - ledTempo) * ledSeconds / 60.0 : 0.0;
    const auto beyond = [&] (double ppq)
    {
        const double past = ppq - *nextPpq;
        return past - std::clamp (past, std::min (changeBeats, 0.0), std::max (changeBeats, 0.0));
    };
    const auto apart = [&host] (double beats) { return std::abs (beats) * 60.0 / host.bpm > jumpTolerance; };
    // Where the position goes on as it went over the block before the last: at its pace, or at one
    // a little faster or slower (a ramp the host reports by its first tempo changes the pace from
    // block to block, in long blocks by more than the tolerance). A locate or a loop's wrap lands
    // far beyond either.
    bool wentOnAsBefore = false;
    if (lastAdvance.has_value() && lastPpq.has_value() && host.ppq.has_value() && ledSeconds > 0.0)
    {
        const double pace = (*host.ppq - *lastPpq) / ledSeconds;
        wentOnAsBefore = ! apart (*host.ppq - (*lastPpq + *lastAdvance * ledSeconds))
                      || std::abs (pace - *lastAdvance) <= paceChangeShare * std::abs (*lastAdvance);
    }
    // Right after the host placed its position (a jump, a start), one that moved on from there at
    // a pace between half and twice the reported tempo's is the host playing on at a tempo it does
    // not report (inside a ramp it reports by its first tempo), not a jump again.
    const bool playedOnFromPlace = placed && ledTempo > 0.0 && lastPpq.has_value() && host.ppq.has_value() && ledSeconds > 0.0
                                && (*host.ppq - *lastPpq) / ledSeconds >= 0.5 * ledTempo / 60.0
                                && (*host.ppq - *lastPpq) / ledSeconds <= 2.0 * ledTempo / 60.0;
    host.jumped = runsOn && tempoKnown && host.ppq.has_value() && nextPpq.has_value() && apart (beyond (*host.ppq))
               && ! (lastPpq.has_value() && ! apart (*host.ppq - *lastPpq)) && ! wentOnAsBefore && ! playedOnFromPlace;

    // A position that stays where it stood while the host plays on; right after the host placed
    // it (a jump, a start), the host is processing its first block there once more. A position
    // rounded to the host's tick stays put for a block now and then where the blocks are shorter
    // than a tick: only one that stays longer than its rounding explains stands.
    const double ledBeats = ledTempo * ledSeconds / 60.0;
    const bool stood = runsOn && host.ppq.has_value() && lastPpq.has_value() && ledBeats > 0.0
                    && std::abs (*host.ppq - *lastPpq) < standingShare * ledBeats;
    stoodSeconds = stood ? stoodSeconds + ledSeconds : 0.0;
    const bool standing = stood && stoodSeconds > jumpTolerance;
    if (standing && placed)
        host.jumped = true;
    placed = (host.jumped && ! standing) || (host.playing && ! wasPlaying);
    host.steady = runsOn && tempoKnown && host.ppq.has_value() && nextPpq.has_value() && ! host.jumped && ! standing;
    host.unledBeats = host.steady && lastPpq.has_value() ? *host.ppq - *lastPpq - ledAlongBeats : 0.0;
    lastAdvance = runsOn && ! standing && host.ppq.has_value() && lastPpq.has_value() && ledSeconds > 0.0
                ? std::optional<double> ((*host.ppq - *lastPpq) / ledSeconds) : std::nullopt;
    lastPpq = host.ppq;

    // A ramp within the blocks gains about half the tempo change's worth over a block; a tempo
    // stepped at the block's start gains none. Changes too small to tell apart are steps.
    host.endBpm = host.bpm;
    bool ramped = false;
    if (reportedPpq && ledFromHostPpq && nextPpq.has_value() && ! host.jumped
        && std::abs (changeBeats) * 60.0 / host.bpm > rampTellSeconds)
    {
        const double share = (*host.ppq - *nextPpq) / changeBeats;
        const double endBpm = host.bpm + (host.bpm - ledTempo) * blockSeconds / ledSeconds;
        ramped = share > 0.25 && share < 0.75;
        // What following the ramp through this block moves the position by, against holding the
        // tempo: what a wrong guess either way would cost.
        const double guessSeconds = 0.5 * std::abs (endBpm - host.bpm) / host.bpm * blockSeconds;
        const bool confirmed = lastBlockRamped && share > 0.4 && share < 0.6;
        if (ramped && isUsableHostTempo (endBpm) && (guessSeconds <= rampGuessSeconds || confirmed))
            host.endBpm = endBpm;
    }
    lastBlockRamped = ramped;

    followPositions (host, reportedPpq ? reportedBpm : 0.0, blockSeconds);

    // Where this block leads, for the next one to be read against: along the tempo its positions
    // show, when they are followed.
    const double leadBpm = byPositions ? 0.5 * (host.bpm + host.endBpm) : host.bpm;
    const double beatsThisBlock = host.playing && tempoKnown ? blockSeconds * leadBpm / 60.0 : 0.0;
    ledAlongBeats = host.playing && tempoKnown ? blockSeconds * 0.5 * (host.bpm + host.endBpm) / 60.0 : 0.0;
    ledTempo = host.playing && tempoKnown && host.ppq.has_value() ? host.bpm : 0.0;
    ledSeconds = blockSeconds;
    ledFromHostPpq = reportedPpq;
    if (host.ppq.has_value())
        nextPpq = *host.ppq + beatsThisBlock;
    else if (nextPpq.has_value() && runsOn)
        *nextPpq += beatsThisBlock;
    else
        nextPpq.reset();
    if (host.timeInSeconds.has_value())
        nextTime = *host.timeInSeconds + (host.playing ? blockSeconds : 0.0);
    else
        nextTime.reset();
    wasPlaying = host.playing;
    return host;
}

void HostTransport::followPositions (HostPosition& host, double reported, double blockSeconds) noexcept
{
    const bool reportedTempo = isUsableHostTempo (reported);
    const double lastBlock = ledSeconds;

    // The positions count from where the host played on last placed them under the tempo it
    // reports now: a jump, a start, a stop, a position or tempo not given, or another tempo
    // reported begins them afresh.
    const bool onFromLast = host.steady && reportedTempo && reported == ledReported && nextReportedPpq.has_value();
    if (! onFromLast)
    {
        shown.reset();
        clock = drift = 0.0;
        byPositions = false;
        const bool counts = host.playing && reportedTempo && host.ppq.has_value();
        if (counts)
            shown.add (clock, *host.ppq, drift, blockSeconds);
        nextReportedPpq = counts ? std::optional<double> (*host.ppq + reported * blockSeconds / 60.0) : std::nullopt;
        ledReported = counts ? reported : 0.0;
        return;
    }

    // How far the positions ran off where the reported tempo led them, all told: a host rounding
    // its positions strays about the lead and comes back; one whose positions follow another
    // tempo leaves it further with every block.
    clock += lastBlock;
    drift += (*host.ppq - *nextReportedPpq) * 60.0 / reported;
    shown.add (clock, *host.ppq, drift, blockSeconds);
    nextReportedPpq = *host.ppq + reported * blockSeconds / 60.0;

    if (! byPositions && std::abs (drift) > driftSeconds)
        byPositions = true;

    // Positions that kept to the reported tempo over the whole window are followed by it again.
    if (byPositions && shown.span() >= shown.window && std::abs (drift - shown.at (0).drift) < 0.5 * driftSeconds)
    {
        byPositions = false;
        drift = 0.0;
        clock = 0.0;
        shown.reset();
        shown.add (clock, *host.ppq, drift, blockSeconds);
    }

    if (! byPositions)
        return;
    if (const auto t = shown.tempo())
    {
        const double endBpm = t->bpm + t->perSecond * blockSeconds;
        if (isUsableHostTempo (t->bpm) && isUsableHostTempo (endBpm))
        {
            host.bpm = t->bpm;
            host.endBpm = endBpm;
        }
    }
}

float BeatPhaseTrim::trimFor (double aheadSeconds, float rateFactor, double blockSeconds) noexcept
{
    const double size = std::abs (aheadSeconds);
    if (! std::isfinite (size))
    {
        engaged = fresh = false;
        return 0.0f;
    }
    if (std::abs (rateFactor - weighedRate) > rateChangeToWeigh)
    {
        weighedRate = rateFactor;
        fresh = true;
    }
    // Beyond the settled band, the first error weighed after a lock or a change of rate engages
    // the pull as a large error does.
    if (size < settledSeconds)
        engaged = false;
    else if (size > engageSeconds || fresh)
        engaged = true;
    fresh = false;
    if (! engaged)
        return 0.0f;

    // The needle moves at the rate factor in seconds of material per second: this much more or
    // less over the block leaves the error as it would be after shrinking by e in pullSeconds.
    // (Error / pullSeconds, held for a block longer than pullSeconds, would carry it past the
    // beat.)
    const double share = blockSeconds > 0.0 ? -std::expm1 (-blockSeconds / pullSeconds) / blockSeconds : 1.0 / pullSeconds;
    const float largest = largestShare * std::abs (rateFactor);
    return juce::jlimit (-largest, largest, (float) (-aheadSeconds * share));
}

std::optional<double> needleAheadOfBeat (const DeckVoice& deck, float loopStart, float loopEnd, double beatSeconds,
                                         double toComeSeconds)
{
    const auto* sample = deck.sample;
    if (sample == nullptr || sample->buffer.getNumSamples() < 8 || ! std::isfinite (beatSeconds)
        || ! std::isfinite (toComeSeconds))
        return std::nullopt;

    const double sourceRate = deckSourceRate (deck, *sample);
    const auto region = deckLoopRegion (sample->buffer.getNumSamples(), loopStart, loopEnd);
    const double length = region.length;
    const double beat = region.start + std::fmod (std::max (0.0, beatSeconds) * sourceRate, length);
    // Folded after what is to come is added: a needle just behind the region's end is just
    // behind a beat just past its start, not a region ahead of it.
    double ahead = std::fmod (deck.position + toComeSeconds * sourceRate - beat, length);
    if (ahead >= length / 2)
        ahead -= length;
    else if (ahead < -length / 2)
        ahead += length;
    return ahead / sourceRate;
}

double syncSecondsAllowingFor (const DeckVoice& deck, float loopStart, float loopEnd, double beatSeconds,
                               double toComeSeconds)
{
    const auto* sample = deck.sample;
    if (sample == nullptr || sample->buffer.getNumSamples() < 8 || ! std::isfinite (toComeSeconds) || toComeSeconds == 0.0)
        return beatSeconds;
    const double regionSeconds = deckLoopRegion (sample->buffer.getNumSamples(), loopStart, loopEnd).length
                               / deckSourceRate (deck, *sample);
    const double seconds = beatSeconds - toComeSeconds;
    return seconds >= 0.0 ? seconds : seconds - std::floor (seconds / regionSeconds) * regionSeconds;
}

namespace
{
// The first sample k (at most `longest`) at which a two-stage smoother with pole c, its stages `a`
// and `b` away from its target, has its output within `tolerance` of it. The output's distance
// after k samples is c^k (b + k (1 - c) a): it falls to zero at k0 = -b / ((1 - c) a) where the
// stages lie on either side of the target, grows to its turn at k* = -1 / ln c + k0, and falls for
// good after that. Where it falls it is searched by halving a span that holds the first sample
// within: a spin-up of seconds is found in a few dozen steps, not by walking its samples.
double samplesUntilWithin (double c, double a, double b, double tolerance, double longest)
{
    const auto within = [&] (double k) { return std::abs (std::pow (c, k) * (b + k * (1.0 - c) * a)) <= tolerance; };
    if (! (c > 0.0 && c < 1.0) || within (0.0))
        return 0.0;

    // `from` is not within and `to` is, with the distance falling all the way between them.
    const auto halve = [&] (double from, double to)
    {
        while (to - from > 1.0)
        {
            const double middle = std::floor (0.5 * (from + to));
            (within (middle) ? to : from) = middle;
        }
        return to;
    };

    const double d = (1.0 - c) * a;
    const double k0 = d != 0.0 ? -b / d : -std::numeric_limits<double>::infinity();
    if (k0 > 0.0 && k0 < longest)
    {
        // Falling from the start to the zero: the first sample within, if any, lies before the zero
        // or on the sample just past it.
        if (within (std::floor (k0)))
            return halve (0.0, std::floor (k0));
        if (within (std::ceil (k0)))
            return std::ceil (k0);
    }

    // Falling for good after the turn: spans that double until one holds a sample within.
    double from = std::max (0.0, std::floor (-1.0 / std::log (c) + k0));
    if (within (from))
        return from;
    for (double span = 256.0; from < longest; span *= 2.0)
    {
        const double to = std::min (from + span, longest);
        if (within (to))
            return halve (from, to);
        from = to;
    }
    return longest;
}
}

double platterTravelToCome (const DeckVoice& deck, double speed, bool spinningUp, float spinUpMs, float inertiaMs)
{
    if (! deck.speedPrimed || ! (deck.sampleRate > 0.0))
        return 0.0;
    const double target = clampPlatterSpeed (speed);
    const TwoStageSmoother inertia (platterSmoothingCoefficient (inertiaMs, deck.sampleRate));
    double stage1 = deck.speedStage1, now = deck.speed, travel = 0.0;

    // A spin-up ends, as the deck judges it, at the first sample whose speed before its step lies
    // within the tolerance of the target; the inertia brings the platter the rest of the way.
    if (spinningUp)
    {
        const TwoStageSmoother spinUp (platterSmoothingCoefficient (spinUpMs, deck.sampleRate));
        const double k = samplesUntilWithin (spinUp.pole(), stage1 - target, now - target, (std::abs (target) + 1.0) * 0.005,
                                             60.0 * deck.sampleRate);  // beyond a minute it has long arrived
        if (k > 0.0)
            travel += spinUp.steps (stage1, now, target, k) - k * target;
    }
    travel += inertia.distanceToCome (stage1, now, target);

    // The platter's speed is the material's seconds per second: a sample's worth of it moves the
    // needle 1 / sampleRate seconds of material.
    const double toCome = travel / deck.sampleRate;
    return std::isfinite (toCome) ? toCome : 0.0;
}
