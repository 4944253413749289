#pragma once

#include "common/SignalKit.h"
#include "engine/Deck.h"

#include <vector>

namespace decktest
{
// A deck prepared at an output rate, rendering in chunks of at most 32 like the processor.
struct DeckRig
{
    DeckVoice deck;
    juce::AudioBuffer<float> chunk;
    std::vector<float> left, right;
    bool declick = true; // false renders without the tails that keep jumps click-free

    explicit DeckRig (double outputRate = 48000.0, int outputChannels = 2) : chunk (outputChannels, 32)
    {
        prepareDeck (deck, outputRate);
    }

    void load (const SampleData& data) { setDeckSample (deck, &data); }

    // Renders `frames` output samples with the same settings, appending channel 0 (and 1).
    void render (const DeckSettings& settings, int frames, int chunkSize = 32)
    {
        for (int done = 0; done < frames;)
        {
            const int n = std::min (chunkSize, frames - done);
            if (declick)
                renderDeck (deck, chunk, 0, n, settings);
            else
                renderDeckWithoutDeclick (deck, chunk, 0, n, settings);
            for (int i = 0; i < n; ++i)
            {
                left.push_back (chunk.getSample (0, i));
                if (chunk.getNumChannels() > 1)
                    right.push_back (chunk.getSample (1, i));
            }
            done += n;
        }
    }
};

// A rig that owns the mono sine it plays, made at 48 kHz.
struct SineRig : DeckRig
{
    SampleData sine;

    explicit SineRig (int frames, double frequency = 1000.0, float amplitude = 0.5f)
        : sine (makeSine (frames, 48000.0, frequency, amplitude))
    {
        load (sine);
    }
};

// The kernel paths this CPU runs: the baseline always, AVX2 where the CPU has it.
inline std::vector<SincPath> runningSincPaths()
{
    std::vector<SincPath> paths;
    for (SincPath path : { SincPath::baseline, SincPath::avx2 })
        if (sincPathRuns (path))
            paths.push_back (path);
    return paths;
}

// A kernel path as a failure names it.
inline const char* sincPathName (SincPath path)
{
    return path == SincPath::avx2 ? "AVX2" : "baseline";
}

// Plain playback at speed 1 through the whole sample in Loop mode with the gate open.
inline DeckSettings playing (float speed = 1.0f)
{
    DeckSettings s;
    s.speedStart = s.speedEnd = speed;
    s.gateOpen = true;
    s.retrigger = false;
    s.boundaryMode = BoundaryMode::loop;
    return s;
}
} // namespace decktest
