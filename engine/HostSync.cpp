#include "engine/HostSync.h"

#include <algorithm>

HostPosition readHostPosition (juce::AudioPlayHead* playHead)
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
