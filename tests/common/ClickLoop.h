#pragma once

// A click loop whose clicks name their beat, and an ear that hears them in the output: how a test
// tells when each beat of the sample sounded and which one it was.

#include "engine/SampleData.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <memory>
#include <vector>

namespace clicks
{
// Four beats at 120 BPM (2 s). Beat k of the sample (0..3) is k + 1 short pulses 1.5 ms apart,
// sitting `offsetBeats` into the beat, clear of the loop wrap's fade.
constexpr double loopBpm = 120.0;
constexpr int beatsInLoop = 4;
constexpr double offsetBeats = 0.06;

inline std::shared_ptr<SampleData> makeLoop (double rate)
{
    auto s = std::make_shared<SampleData>();
    s->sampleRate = rate;
    const int frames = (int) std::lround (beatsInLoop * 60.0 / loopBpm * rate);
    s->buffer.setSize (2, frames);
    s->buffer.clear();
    for (int k = 0; k < beatsInLoop; ++k)
    {
        const double at = (k + offsetBeats) * 60.0 / loopBpm;
        for (int p = 0; p <= k; ++p)
        {
            const int frame = (int) std::lround ((at + p * 0.0015) * rate);
            for (int ch = 0; ch < 2; ++ch)
                s->buffer.setSample (ch, frame, 0.8f);
        }
    }
    return s;
}

// One click heard: the output sample its first pulse crossed the threshold at, and how many
// pulses it had.
struct Click
{
    juce::int64 at = 0;
    int pulses = 0;
};

// Listens to the first output channel block by block. A click starts where the signal rises past
// the threshold after 50 ms below it; its pulses are counted for 25 ms, the span of a fourth beat's
// pulses played at a third of the loop's speed (a host at 40 BPM).
class Ear
{
public:
    explicit Ear (double rate)
        : refractory ((int) (rate * 0.0005)), clusterLength ((int) (rate * 0.025)), quietNeeded ((int) (rate * 0.05))
    {
    }

    void hear (const juce::AudioBuffer<float>& block)
    {
        for (int i = 0; i < block.getNumSamples(); ++i, ++now)
        {
            const float x = std::abs (block.getSample (0, i));
            const bool loud = x > threshold;
            if (inClick >= 0)
            {
                ++inClick;
                if (loud && inClick - lastPulse > refractory)
                {
                    ++heard.back().pulses;
                    lastPulse = inClick;
                }
                if (inClick > clusterLength)
                    inClick = -1;
            }
            else if (loud && quiet > quietNeeded)
            {
                heard.push_back ({ now, 1 });
                inClick = lastPulse = 0;
            }
            quiet = loud ? 0 : quiet + 1;
        }
    }

    const std::vector<Click>& clicks() const { return heard; }
    juce::int64 samplesHeard() const { return now; }

private:
    static constexpr float threshold = 0.3f;
    const int refractory, clusterLength, quietNeeded;
    std::vector<Click> heard;
    juce::int64 now = 0;
    int inClick = -1, lastPulse = 0, quiet = 1 << 30;
};
}
