#include "engine/HostSync.h"

#include "engine/Deck.h"
#include "engine/TwoStageSmoother.h"

#include <algorithm>
#include <cmath>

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

HostPosition HostTransport::follow (HostPosition host, int numSamples, double sampleRate) noexcept
{
    // One block without a tempo keeps the previous block's.
    const bool tempoGiven = isUsableHostTempo (host.bpm);
    if (! tempoGiven && isUsableHostTempo (lastTempo))
        host.bpm = lastTempo;
    lastTempo = tempoGiven ? host.bpm : 0.0;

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
    // tempo change over that block: the host changed its tempo within it.
    const double changeBeats = runsOn && tempoKnown && ledTempo > 0.0 ? (host.bpm - ledTempo) * ledSeconds / 60.0 : 0.0;
    const auto beyond = [&] (double ppq)
    {
        const double past = ppq - *nextPpq;
        return past - std::clamp (past, std::min (changeBeats, 0.0), std::max (changeBeats, 0.0));
    };
    const auto apart = [&host] (double beats) { return std::abs (beats) * 60.0 / host.bpm > jumpTolerance; };
    host.jumped = runsOn && tempoKnown && host.ppq.has_value() && nextPpq.has_value() && apart (beyond (*host.ppq))
               && ! (lastPpq.has_value() && ! apart (*host.ppq - *lastPpq));
    lastPpq = host.ppq;

    // A ramp within the blocks gains about half the tempo change's worth over a block; a tempo
    // stepped at the block's start gains none. Changes too small to tell apart are steps.
    host.endBpm = host.bpm;
    if (reportedPpq && ledFromHostPpq && nextPpq.has_value() && ! host.jumped
        && std::abs (changeBeats) * 60.0 / host.bpm > rampTellSeconds)
    {
        const double share = (*host.ppq - *nextPpq) / changeBeats;
        const double endBpm = host.bpm + (host.bpm - ledTempo) * blockSeconds / ledSeconds;
        if (share > 0.25 && share < 0.75 && isUsableHostTempo (endBpm))
            host.endBpm = endBpm;
    }

    // Where this block leads, for the next one to be read against.
    const double beatsThisBlock = host.playing && tempoKnown ? blockSeconds * host.bpm / 60.0 : 0.0;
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

std::optional<double> needleAheadOfBeat (const DeckVoice& deck, float loopStart, float loopEnd, double beatSeconds)
{
    const auto* sample = deck.sample;
    if (sample == nullptr || sample->buffer.getNumSamples() < 8 || ! std::isfinite (beatSeconds))
        return std::nullopt;

    // The rate the needle reads the sample at, as the deck takes it.
    const double sourceRate = sample->sampleRate > 0.0 && std::isfinite (sample->sampleRate) ? sample->sampleRate
                                                                                            : deck.sampleRate;
    const auto region = deckLoopRegion (sample->buffer.getNumSamples(), loopStart, loopEnd);
    const double length = region.length;
    const double beat = region.start + std::fmod (std::max (0.0, beatSeconds) * sourceRate, length);
    double ahead = std::fmod (deck.position - beat, length);
    if (ahead >= length / 2)
        ahead -= length;
    else if (ahead < -length / 2)
        ahead += length;
    return ahead / sourceRate;
}

double platterTravelToCome (const DeckVoice& deck, double speed, float smoothingMs)
{
    if (! deck.speedPrimed || ! (deck.sampleRate > 0.0))
        return 0.0;
    // The platter's speed is the material's seconds per second: a sample's worth of it moves the
    // needle 1 / sampleRate seconds of material.
    const TwoStageSmoother platter (platterSmoothingCoefficient (smoothingMs, deck.sampleRate));
    const double toCome = platter.distanceToCome (deck.speedStage1, deck.speed, speed) / deck.sampleRate;
    return std::isfinite (toCome) ? toCome : 0.0;
}
