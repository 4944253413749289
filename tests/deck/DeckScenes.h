#pragma once

#include "common/DeckTestKit.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// Fixed scenes that take the deck through every part of its per-sample work (platter, hand,
// reversal tails, jump and loop tails, edges, bounce, the fader at rest and moving, gate, gain,
// DC blocker, mono and multi-channel outputs, a sample at another rate), for tests that compare
// every output sample of two builds of the deck.
namespace decktest
{
struct DeckScene
{
    const char* name;
    double outputRate;
    int outputChannels;
    int chunks;
    std::function<SampleData()> sample;
    // The settings of chunk c, and any jump requests to place before it; returns the chunk size.
    std::function<int (int c, DeckSettings& s, DeckVoice& deck)> chunk;
};

inline std::vector<DeckScene> deckScenes()
{
    std::vector<DeckScene> scenes;

    scenes.push_back ({ "speed 1 with the fader at rest, then moving", 48000.0, 2, 300,
                        [] { return makeNoise (48000, 48000.0, 2, 3); },
                        [] (int c, DeckSettings& s, DeckVoice&)
                        {
                            s = playing (1.0f);
                            s.faderCurve = FaderCurve::korvane;
                            s.faderLagMs = 2.0f;
                            // Open, then a ramp down and back, then open again.
                            const float f[] = { 1.0f, 1.0f, 0.6f, 0.02f, 0.3f, 1.0f, 1.0f, 1.0f };
                            s.faderStart = f[(c / 20) % 8];
                            s.faderEnd = f[(c / 20 + 1) % 8];
                            if ((c / 20) % 8 < 1 || (c / 20) % 8 > 4)
                                s.faderStart = s.faderEnd = 1.0f;
                            return 32;
                        } });

    scenes.push_back ({ "speed 4 with jumps and loop wraps leaving tails", 48000.0, 2, 300,
                        [] { return makeNoise (48000, 48000.0, 2, 5); },
                        [] (int c, DeckSettings& s, DeckVoice& deck)
                        {
                            s = playing (4.0f);
                            s.loopStart = 0.2f;
                            s.loopEnd = 0.25f;
                            s.faderCurve = FaderCurve::smooth;
                            s.faderStart = s.faderEnd = 0.7f;
                            s.faderLagMs = 3.0f;
                            if (c % 7 == 3)
                                deck.pendingNeedle = 0.137f * (float) (c % 5);
                            return 32;
                        } });

    scenes.push_back ({ "a 44.1 kHz sample at 48 kHz, ramps, reversals and bounces", 48000.0, 2, 400,
                        [] { return makeSine (30000, 44100.0, 997.0, 0.6f, 2, 0.4f); },
                        [] (int c, DeckSettings& s, DeckVoice&)
                        {
                            s.speedStart = -4.0f + 0.05f * (float) (c % 160);
                            s.speedEnd = s.speedStart + 0.05f;
                            s.reverse = (c / 11) % 2 == 1;
                            s.gateOpen = true;
                            s.retrigger = false;
                            s.boundaryMode = BoundaryMode::bounce;
                            s.loopStart = 0.3f;
                            s.loopEnd = 0.34f;
                            s.inertiaMs = 20.0f;
                            s.faderCurve = FaderCurve::sharp;
                            s.faderStart = 0.3f + 0.002f * (float) (c % 200);
                            s.faderEnd = s.faderStart + 0.002f;
                            s.faderLagMs = 50.0f;
                            return 1 + (c * 7) % 32;
                        } });

    scenes.push_back ({ "one pass with cues, a closing gate, the hand and gain changes", 48000.0, 2, 400,
                        [] { return makeNoise (20000, 48000.0, 2, 7); },
                        [] (int c, DeckSettings& s, DeckVoice& deck)
                        {
                            s.speedStart = s.speedEnd = 1.5f;
                            s.motorOn = (c / 90) % 3 != 2;
                            s.gateOpen = (c % 60) < 50;
                            s.retrigger = (c / 100) % 2 == 0;
                            s.boundaryMode = BoundaryMode::stop;
                            s.loopStart = 0.1f;
                            s.loopEnd = 0.5f;
                            s.handTouch = (c / 25) % 4 == 1;
                            s.handSpeedStart = (float) ((c % 13) - 6) * 0.5f;
                            s.handSpeedEnd = -s.handSpeedStart;
                            s.sampleGainDb = (c / 50) % 2 == 0 ? -6.0f : 12.0f;
                            s.faderCurve = FaderCurve::korvane;
                            s.faderStart = s.faderEnd = 1.0f;
                            s.faderOpen = (c / 33) % 5 != 4;
                            s.faderLagMs = (c / 70) % 2 == 0 ? 0.01f : 8.0f;
                            if (c % 13 == 0)
                                deck.pendingCue = 0.25f;
                            if (c % 97 == 50)
                                deck.pendingSyncSeconds = 0.0412;
                            return 32 - c % 5;
                        } });

    for (int channels : { 1, 3 })
        scenes.push_back ({ channels == 1 ? "a mono sample into a mono output" : "a mono sample into three outputs",
                            44100.0, channels, 200,
                            [] { return makeNoise (9000, 48000.0, 1, 11); },
                            [] (int c, DeckSettings& s, DeckVoice&)
                            {
                                s = playing();
                                s.speedStart = 0.5f + 0.01f * (float) c;
                                s.speedEnd = s.speedStart + 0.01f;
                                s.faderStart = s.faderEnd = 0.5f;
                                s.faderCurve = (FaderCurve) 7; // not a curve: the fader position unshaped
                                s.rateFactor = 1.25f;
                                return 32;
                            } });

    // Exactly speed 1 from a sample at the output rate: every read of a voice lies the same
    // fraction of a frame from its neighbours, until a jump, a wrap or the needle crossing a power
    // of two changes that fraction. Loop wraps over the whole sample read past both of its ends.
    scenes.push_back ({ "exactly speed 1 at the output rate with needle drops and wraps over the whole sample",
                        48000.0, 2, 400,
                        [] { return makeNoise (6000, 48000.0, 2, 13); },
                        [] (int c, DeckSettings& s, DeckVoice& deck)
                        {
                            s = playing (1.0f);
                            if (c % 37 == 20)
                                deck.pendingNeedle = 0.1234567f * (float) (c % 7);
                            if (c % 53 == 40)
                                deck.pendingSyncSeconds = 0.0213;
                            return 32 - (c % 3) * 5;
                        } });

    // Speed 1 reached again after a ramp, a reversal, a bounce and a hand that holds the platter
    // still at exactly 0, then lets go so the motor spins it up again.
    scenes.push_back ({ "speed 1 after ramps, a reversal, bounces and a hand stopping at exactly 0", 48000.0, 2, 420,
                        [] { return makeNoise (24000, 48000.0, 2, 17); },
                        [] (int c, DeckSettings& s, DeckVoice&)
                        {
                            s = playing (1.0f);
                            s.boundaryMode = BoundaryMode::bounce;
                            s.loopStart = 0.2f;
                            s.loopEnd = 0.3f;
                            if (c < 40)
                            {
                                s.speedStart = 0.5f + 0.0125f * (float) c;
                                s.speedEnd = s.speedStart + 0.0125f;
                            }
                            s.reverse = c >= 120 && c < 170;
                            s.handTouch = c >= 200 && c < 300;
                            s.handSmoothingMs = 0.0f;
                            s.handSpeedStart = c < 220 ? 1.0f - 0.05f * (float) (c - 200) : 0.0f;
                            s.handSpeedEnd = c < 220 ? s.handSpeedStart - 0.05f : 0.0f;
                            s.spinUpMs = 20.0f;
                            return 32;
                        } });

    // One pass at speed 1 with a stereo sample into a mono output: the needle stops and parks at
    // the region's end, fading at the edge, and cues start it again.
    scenes.push_back ({ "exactly speed 1 in one pass into a mono output, parking and cued again", 48000.0, 1, 300,
                        [] { return makeNoise (20000, 48000.0, 2, 19); },
                        [] (int c, DeckSettings& s, DeckVoice& deck)
                        {
                            s = playing (1.0f);
                            s.retrigger = true;
                            s.boundaryMode = BoundaryMode::stop;
                            s.loopStart = 0.4f;
                            s.loopEnd = 0.5f;
                            if (c % 90 == 0)
                                deck.pendingCue = 0.3f + 0.1f * (float) (c / 90);
                            return 32;
                        } });

    // Platter and hand without smoothing, so each step lands on its target: held exactly at a
    // speed, then ramps whose first step asks for the very speed the platter already has, with
    // the motor and with the hand.
    scenes.push_back ({ "ramps whose first step lands where the platter already is, by motor and by hand", 48000.0,
                        2, 240,
                        [] { return makeNoise (30000, 48000.0, 2, 23); },
                        [] (int c, DeckSettings& s, DeckVoice&)
                        {
                            s = playing (1.0f);
                            s.loopStart = 0.1f;
                            s.loopEnd = 0.9f;
                            s.inertiaMs = s.spinUpMs = s.handSmoothingMs = 0.0f;
                            const int phase = c % 24;
                            if (phase == 8) // 1/32 per sample: the first target is 1 exactly
                            {
                                s.speedStart = 0.96875f;
                                s.speedEnd = 1.96875f;
                            }
                            else if (phase > 8 && phase < 12)
                            {
                                s.speedStart = s.speedEnd = 1.96875f;
                            }
                            else if (phase == 12) // and back: the first target is where it ended
                            {
                                s.speedStart = 2.0f;
                                s.speedEnd = 1.0f;
                            }
                            else if (phase >= 14 && phase < 22)
                            {
                                s.handTouch = true;
                                s.handSpeedStart = s.handSpeedEnd = 1.0f;
                                if (phase == 17)
                                {
                                    s.handSpeedStart = 0.96875f;
                                    s.handSpeedEnd = 1.96875f;
                                }
                                else if (phase > 17)
                                {
                                    s.handSpeedStart = s.handSpeedEnd = 1.96875f;
                                }
                            }
                            return 32;
                        } });

    return scenes;
}

// What a scene left behind: every output sample, channel by channel and chunk by chunk, and the
// deck's needle, clock, rotation, fader and platter at the end.
struct SceneResult
{
    std::vector<float> audio;
    std::vector<double> state;
};

// `pin` may adjust the deck before it plays, `beforeEachChunk` before every chunk it renders.
inline SceneResult renderScene (const DeckScene& scene, const std::function<void (DeckVoice&)>& pin = {},
                                const std::function<void (DeckVoice&)>& beforeEachChunk = {})
{
    const SampleData sample = scene.sample();
    auto deck = std::make_unique<DeckVoice>();
    prepareDeck (*deck, scene.outputRate);
    if (pin)
        pin (*deck);
    setDeckSample (*deck, &sample);

    juce::AudioBuffer<float> out (scene.outputChannels, 32);
    SceneResult result;
    for (int c = 0; c < scene.chunks; ++c)
    {
        DeckSettings s;
        const int n = scene.chunk (c, s, *deck);
        if (beforeEachChunk)
            beforeEachChunk (*deck);
        renderDeck (*deck, out, 0, n, s);
        for (int ch = 0; ch < scene.outputChannels; ++ch)
            result.audio.insert (result.audio.end(), out.getReadPointer (ch), out.getReadPointer (ch) + n);
    }

    result.state = { deck->position, deck->sampleClock, deck->rotation, deck->faderGain, deck->speed };
    return result;
}

// FNV-1a over the bits of everything a scene left behind.
inline std::uint64_t bitsHash (const SceneResult& r)
{
    std::uint64_t h = 14695981039346656037ull;
    const auto add = [&h] (const void* data, size_t size)
    {
        for (size_t i = 0; i < size; ++i)
        {
            h ^= static_cast<const unsigned char*> (data)[i];
            h *= 1099511628211ull;
        }
    };
    add (r.audio.data(), r.audio.size() * sizeof (float));
    add (r.state.data(), r.state.size() * sizeof (double));
    return h;
}
} // namespace decktest
