/*
 * Renders seven scripted scenes through a DeckVoice on every running sinc kernel path and checks
 * each against a recorded 64-bit hash of all its output and state. Each CornerScene makes its own
 * samples and has a per-chunk function. That function fills a fresh DeckSettings, may set pending
 * requests or swap the sample, and says where in a 64-frame buffer the chunk is written.
 * renderCornerScene prefills that buffer, calls renderDeck, then appends every channel's whole
 * buffer and the addDeckState snapshot to a SceneResult, which bitsHash reduces to one number. A
 * scene whose name has no recorded hash fails and prints the map entry to add.
 */
#include <gtest/gtest.h>

#include "DeckScenes.h"

#include <map>
#include <string>

using namespace decktest;

// The corners the recorded scenes do not reach: cues in a backward one-pass run, markers moved
// around the needle in every boundary mode, settings and jump requests that are not numbers, a
// damaged sample without a usable rate, no sample and samples too short to play, the motor and
// the hand handing over, all four tails busy, every fader curve and lag, chunks of 0 to 32 samples
// written at an offset into a larger buffer. Each chunk adds the whole output buffer (so a write
// outside the chunk shows) and the deck's whole state to the hash.
namespace
{
// Where one chunk lands in the output buffer. Every scene keeps start + n within cornerBufferSize.
// For example, the damaged-sample scene uses start 32 - c%32 with n = c%32 + 1, so every chunk
// ends at frame 33: c = 0 gives start 32, n 1, and c = 31 gives start 1, n 32.
struct CornerChunk
{
    int start = 0;
    int n = 32;
};

struct CornerScene
{
    // Also the key into the recorded map, so renaming a scene loses its recorded hash.
    const char* name;
    double outputRate;
    int outputChannels;
    // The hash covers chunks × outputChannels × 64 audio values plus one state snapshot per chunk.
    int chunks;
    std::function<std::vector<SampleData>()> samples; // the first is loaded before chunk 0
    // The settings, jump requests and sample changes of chunk c; returns where it is written.
    std::function<CornerChunk (int c, DeckSettings& s, DeckVoice& deck, const std::vector<SampleData>& samples)> chunk;
};

// Room for the largest offset plus the largest chunk: start 32 with n 32 ends exactly at 64.
constexpr int cornerBufferSize = 64;

// A mid-scene sample change, as the hand-off does it between blocks.
void loadAt (int c, int at, DeckVoice& deck, const SampleData* sample)
{
    // The scene's chunk function runs before renderDeck, so the new sample is in place for chunk
    // `at` itself. Calling this every chunk with a fixed `at` changes the sample once.
    if (c == at)
        setDeckSample (deck, sample);
}

// Built afresh on each call; samples are only made when a scene is rendered, through its samples
// function.
std::vector<CornerScene> cornerScenes()
{
    std::vector<CornerScene> scenes;

    // Stop mode with the region start at 0.3. Before chunk 240, reverse flips every 40 chunks, the
    // speed sign every 80 (1.5 or -0.75, ramping by 1 %) and inertia every 60. For example, c = 85
    // gives reverse on, speed -0.75 and no inertia.
    scenes.push_back ({ "one pass backwards: cues from the region end, parking at the start, reversals release it",
                        48000.0, 3, 360,
                        [] { return std::vector<SampleData> { makeNoise (12000, 48000.0, 2, 29) }; },
                        [] (int c, DeckSettings& s, DeckVoice& deck, const std::vector<SampleData>&)
                        {
                            s.gateOpen = true;
                            s.boundaryMode = BoundaryMode::stop;
                            s.loopStart = 0.3f;
                            // From chunk 240 the region ends at 0.35 and k = c % 12 picks the
                            // case. k 0 to 4 run at 2, the rest at -1, and k 0 and 7 jump the
                            // needle to 0.99. At k 7 (c = 247) the speed sweeps from 3 to -3
                            // within the one chunk.
                            if (c >= 240)
                            {
                                // Parked at the end: released by the platter turning back while the
                                // gate is shut, and by a scratch back within the chunk that parks.
                                const int k = c % 12;
                                s.retrigger = true;
                                s.loopEnd = 0.35f;
                                s.inertiaMs = 0.0f;
                                s.speedStart = s.speedEnd = k < 5 ? 2.0f : -1.0f;
                                if (k == 0 || k == 7)
                                    deck.pendingNeedle = 0.99f;
                                if (k == 7)
                                {
                                    s.speedStart = 3.0f;
                                    s.speedEnd = -3.0f;
                                }
                                return CornerChunk { c % 33, 32 };
                            }
                            s.retrigger = (c / 120) % 3 != 2;
                            s.loopEnd = 0.45f;
                            s.reverse = (c / 40) % 2 == 0;
                            s.speedStart = (c / 80) % 2 == 0 ? 1.5f : -0.75f;
                            s.speedEnd = s.speedStart * 1.01f;
                            s.inertiaMs = (c / 60) % 2 == 0 ? 5.0f : 0.0f;
                            // Cues land at multiples of 0.125 from 0 to 1.0. For example, c = 37
                            // gives 37 % 17 = 3 and 37 % 9 = 1, so a cue at 0.125.
                            if (c % 17 == 3)
                                deck.pendingCue = 0.125f * (float) (c % 9);
                            // A jump close to the sample's end at c = 30, 75, 120 and so on.
                            if (c % 45 == 30)
                                deck.pendingNeedle = 0.97f;
                            // Chunks from 1 to 31 frames, for example c = 7 gives 1 + 35 % 31 = 5.
                            return CornerChunk { c % 33, 1 + (c * 5) % 31 };
                        } });

    // The boundary mode comes from the enum's values 0 to 2, changing every 50 chunks. The marker
    // pairs change every 30 chunks and include a start above the end (0.8 to 0.2), a region two
    // hundredths wide (0.6 to 0.62) and an empty one (0.5 to 0.5).
    scenes.push_back ({ "markers moved around the needle in Stop, Loop and Bounce, into a mono output", 48000.0, 1, 450,
                        [] { return std::vector<SampleData> { makeNoise (16000, 48000.0, 2, 31) }; },
                        [] (int c, DeckSettings& s, DeckVoice& deck, const std::vector<SampleData>&)
                        {
                            s.gateOpen = true;
                            s.retrigger = false;
                            s.boundaryMode = (BoundaryMode) ((c / 50) % 3);
                            const float starts[] = { 0.1f, 0.6f, 0.05f, 0.8f, 0.5f };
                            const float ends[] = { 0.3f, 0.62f, 0.9f, 0.2f, 0.5f };
                            s.loopStart = starts[(c / 30) % 5];
                            s.loopEnd = ends[(c / 30) % 5];
                            s.speedStart = s.speedEnd = (c / 25) % 2 == 0 ? 2.5f : -1.25f;
                            s.reverse = (c / 90) % 2 == 1;
                            s.faderCurve = FaderCurve::smooth;
                            s.faderStart = s.faderEnd = 0.9f;
                            // The last chunk of each marker pair jumps to 0.2 times the pair's
                            // index, for example c = 89 is pair 2, so 0.4.
                            if (c % 30 == 29)
                                deck.pendingNeedle = 0.2f * (float) ((c / 30) % 5);
                            // c = 0, 41, 82 and so on render zero frames; the rest render 26 to
                            // 32.
                            return CornerChunk { (c * 3) % 32, c % 41 == 0 ? 0 : 32 - c % 7 };
                        } });

    // Each run of 10 chunks takes one case from (c / 10) % 12, for example c = 45 is case 4. Cases
    // 0 and 11 leave the plain playing(1.25) settings untouched.
    scenes.push_back ({ "settings and jump requests that are not numbers", 48000.0, 2, 400,
                        [] { return std::vector<SampleData> { makeNoise (20000, 48000.0, 2, 37) }; },
                        [] (int c, DeckSettings& s, DeckVoice& deck, const std::vector<SampleData>&)
                        {
                            s = playing (1.25f);
                            s.loopEnd = 0.7f;
                            const float nan = std::nanf ("");
                            switch ((c / 10) % 12)
                            {
                                case 1: s.speedStart = nan; break;
                                case 2: s.speedEnd = HUGE_VALF; break;
                                case 3: s.rateFactor = HUGE_VALF; break;
                                case 4: s.handTouch = true; s.handSpeedStart = nan; s.handSpeedEnd = -HUGE_VALF; break;
                                case 5: s.inertiaMs = nan; s.spinUpMs = nan; s.brakeMs = nan; s.motorOn = c % 20 < 10; break;
                                case 6: s.faderStart = nan; s.faderEnd = HUGE_VALF; s.faderLagMs = nan; break;
                                case 7: s.sampleGainDb = nan; break;
                                case 8: s.loopStart = nan; s.loopEnd = -HUGE_VALF; break;
                                case 9: s.handTouch = true; s.handSmoothingMs = nan; s.handSpeedEnd = 2.0f; break;
                                case 10: s.sampleGainDb = HUGE_VALF; s.faderLagMs = -HUGE_VALF; break;
                                default: break;
                            }
                            if (c % 23 == 5)
                                deck.pendingCue = nan;
                            // Infinity, and below a sync to 123.456 s, far past the 20000-frame
                            // sample's 0.417 s at 48 kHz.
                            if (c % 29 == 7)
                                deck.pendingSyncSeconds = HUGE_VAL;
                            if (c % 31 == 11)
                                deck.pendingNeedle = nan;
                            if (c % 37 == 13)
                                deck.pendingSyncSeconds = 123.456;
                            // Written straight into the deck's state rather than asked for through
                            // a pending request.
                            if (c == 200) // a needle that somehow lost its number
                                deck.position = std::nan ("");
                            return CornerChunk { c % 17, 32 };
                        } });

    // The first sample has a rate of 0 and the second a NaN rate. The second takes over at chunk
    // 150, and the speed switches between 1 and 3 every 30 chunks.
    scenes.push_back ({ "a damaged sample without a usable rate, then one whose rate is not a number", 44100.0, 2, 300,
                        []
                        {
                            auto damaged = makeNoise (8000, 0.0, 2, 41);
                            // Damages frames 300, 1297 and so on up to 7279. Channel 1's frame, 5
                            // later, still stays below 8000.
                            for (int i = 300; i < 8000; i += 997)
                            {
                                damaged.buffer.setSample (0, i, std::nanf (""));
                                // 997 is odd, so the sign alternates: frame 300 gets +inf and
                                // frame 1297 gets -inf.
                                damaged.buffer.setSample (1, i + 5, i % 2 == 0 ? HUGE_VALF : -HUGE_VALF);
                            }
                            auto noRate = makeNoise (8000, 48000.0, 1, 43);
                            noRate.sampleRate = std::nan ("");
                            noRate.buffer.setSample (0, 4000, HUGE_VALF);
                            return std::vector<SampleData> { std::move (damaged), std::move (noRate) };
                        },
                        [] (int c, DeckSettings& s, DeckVoice& deck, const std::vector<SampleData>& samples)
                        {
                            loadAt (c, 150, deck, &samples[1]);
                            s = playing ((c / 30) % 2 == 0 ? 1.0f : 3.0f);
                            if (c % 40 == 20)
                                deck.pendingSyncSeconds = 0.01 * (double) (c % 7);
                            return CornerChunk { 32 - c % 32, c % 32 + 1 };
                        } });

    scenes.push_back ({ "no sample, samples too short, a 40-frame sample and the motor off at the first call",
                        48000.0, 2, 320,
                        []
                        {
                            // Frames 7, 40, 8 (mono, 44.1 kHz) and 3000 (96 kHz). The 7-frame one
                            // is loaded before chunk 0 and removed again at chunk 0.
                            return std::vector<SampleData> { makeNoise (7, 48000.0, 2, 47), makeNoise (40, 48000.0, 2, 53),
                                                             makeNoise (8, 44100.0, 1, 59), makeNoise (3000, 96000.0, 2, 61) };
                        },
                        [] (int c, DeckSettings& s, DeckVoice& deck, const std::vector<SampleData>& samples)
                        {
                            loadAt (c, 0, deck, nullptr);
                            loadAt (c, 40, deck, &samples[0]);
                            loadAt (c, 80, deck, &samples[1]);
                            loadAt (c, 160, deck, &samples[2]);
                            loadAt (c, 240, deck, &samples[3]);
                            s = playing (c < 20 ? 0.5f : 1.0f);
                            s.motorOn = c >= 90; // off at the first call that has a sample to play
                            // The gate is shut for chunks 40 to 49 of every 50.
                            s.gateOpen = c % 50 < 40;
                            s.boundaryMode = (BoundaryMode) ((c / 20) % 3);
                            // For odd c / 40 the start, 0.9, lies past the end, 0.3.
                            s.loopStart = (c / 40) % 2 == 0 ? 0.25f : 0.9f;
                            s.loopEnd = 0.3f;
                            switch (c % 10) // requests with and without a sample to carry them out
                            {
                                case 4: deck.pendingCue = 0.5f; break;
                                case 6: deck.pendingNeedle = 0.75f; break;
                                case 7: deck.pendingSyncSeconds = 0.0005; break;
                                case 9: deck.pendingCue = 0.25f; deck.pendingNeedle = 0.5f; break;
                                default: break;
                            }
                            return CornerChunk { c % 5, 32 };
                        } });

    // Motor off for chunks 30 to 59, 120 to 149 and so on. The hand is on for 40 to 59, 140 to 159
    // and so on, at speeds from -2 to 1.9. The fader sweeps its start from 0 to 0.98, with its end
    // mirrored.
    scenes.push_back ({ "motor and hand handing over, all four tails busy, every fader curve, lag and gain", 48000.0, 2,
                        480,
                        [] { return std::vector<SampleData> { makeSine (24000, 48000.0, 440.0, 0.7f, 2, 0.3f) }; },
                        [] (int c, DeckSettings& s, DeckVoice& deck, const std::vector<SampleData>&)
                        {
                            s = playing (1.0f);
                            s.motorOn = (c / 30) % 3 != 1;
                            s.handTouch = (c / 20) % 5 == 2;
                            s.handSpeedStart = -2.0f + 0.1f * (float) (c % 40);
                            s.handSpeedEnd = s.handSpeedStart + 0.1f;
                            s.brakeMs = 100.0f;
                            s.spinUpMs = 40.0f;
                            // Every 16 chunks the next of the four curve values.
                            s.faderCurve = (FaderCurve) ((c / 16) % 4);
                            s.faderStart = 0.02f * (float) (c % 50);
                            s.faderEnd = 1.0f - s.faderStart;
                            // Fader closed for chunks 210 to 279 of every 280.
                            s.faderOpen = (c / 70) % 4 != 3;
                            // 0.01 ms is under one sample period at 48 kHz (about 0.0208 ms).
                            const float lags[] = { 0.0f, 0.01f, 0.02f, 5.0f, 50.0f };
                            s.faderLagMs = lags[(c / 24) % 5];
                            const float gains[] = { -70.0f, -6.0f, 0.0f, 20.0f };
                            s.sampleGainDb = gains[(c / 36) % 4];
                            // The gate opening from silence while the fader moves.
                            s.gateOpen = (c % 64) < 48;
                            if (c >= 300 && c < 340) // a jump every 8 samples fills all four tails
                            {
                                s.gateOpen = true;
                                // For example c = 300 gives 11100 % 100 = 0, so needle 0, and c =
                                // 301 gives 0.37.
                                deck.pendingNeedle = 0.01f * (float) ((c * 37) % 100);
                                return CornerChunk { (c * 11) % 32, 8 };
                            }
                            return CornerChunk { (c * 11) % 32, 32 };
                        } });

    // The region start and end are equal, so the region is empty, at 0.5 or at 1.0. At speed 4
    // with rate factor 1.5, the 96 kHz sample advances about 13 frames per output frame.
    scenes.push_back ({ "a 96 kHz sample at 44.1 kHz at top speed in the shortest region, bouncing and looping", 44100.0,
                        2, 300,
                        [] { return std::vector<SampleData> { makeNoise (9600, 96000.0, 2, 67) }; },
                        [] (int c, DeckSettings& s, DeckVoice& deck, const std::vector<SampleData>&)
                        {
                            s = playing (4.0f);
                            s.rateFactor = 1.5f;
                            s.boundaryMode = (c / 50) % 2 == 0 ? BoundaryMode::bounce : BoundaryMode::loop;
                            s.loopStart = s.loopEnd = (c / 100) % 2 == 0 ? 0.5f : 1.0f;
                            s.reverse = (c / 35) % 2 == 1;
                            if (c % 60 == 59)
                                deck.pendingNeedle = 0.5f;
                            return CornerChunk { 0, 32 };
                        } });

    return scenes;
}

// Everything the deck keeps, as doubles.
void addDeckState (const DeckVoice& d, std::vector<double>& state)
{
    // The order and set of values are part of every recorded hash. Adding, removing or reordering
    // one changes all seven.
    state.insert (state.end(), { d.position, d.sampleClock, (double) d.jumpFadeFrames, (double) d.edgeFadeFrames,
                                 (double) d.loopFadeFrames, (double) d.parked, (double) d.boundarySide,
                                 (double) d.bounceSign, (double) d.edgeGain, (double) d.lastBoundaryMode,
                                 (double) d.lastRetrigger, (double) d.boundaryPrimed, d.speedStage1, d.speed,
                                 (double) d.lastReverse, (double) d.reversePrimed, d.handStage1, d.handSpeed,
                                 (double) d.handActive, (double) d.speedPrimed, (double) d.motorState, d.lastStep,
                                 d.rotation, (double) d.pendingCue, (double) d.pendingNeedle, d.pendingSyncSeconds,
                                 d.faderStage1, d.faderGain, (double) d.faderPrimed, (double) d.gate.getCurrentValue(),
                                 (double) d.gate.getTargetValue(), (double) d.gain.getCurrentValue(),
                                 (double) d.gain.getTargetValue(), (double) d.dcLastInput[0], (double) d.dcLastInput[1],
                                 (double) d.dcLastOutput[0], (double) d.dcLastOutput[1], (double) d.uiNeedle.load(),
                                 (double) d.uiRegionPosition.load(), (double) d.uiRotation.load(),
                                 (double) d.uiMotorState.load() });
    // Four values per tail, in the tails' own order.
    for (const auto& tail : d.tails)
        state.insert (state.end(), { tail.position, tail.step, (double) tail.gain, (double) tail.gainStep });
}

// A new deck per scene and path, so no state carries from one render into the next.
SceneResult renderCornerScene (const CornerScene& scene, SincPath path)
{
    // The deck is handed addresses into this vector, so it must stay alive until the last chunk is
    // rendered.
    const auto samples = scene.samples();
    auto deck = std::make_unique<DeckVoice>();
    deck->sincPath = path;
    prepareDeck (*deck, scene.outputRate);
    // The first sample is always loaded before chunk 0, even when the scene removes it at once.
    setDeckSample (*deck, &samples.front());

    juce::AudioBuffer<float> out (scene.outputChannels, cornerBufferSize);
    SceneResult result;
    for (int c = 0; c < scene.chunks; ++c)
    {
        // Refilled with 7.0 each chunk: the whole buffer is hashed, so a frame outside [start,
        // start + n) that the deck changed alters the hash.
        for (int ch = 0; ch < scene.outputChannels; ++ch)
            juce::FloatVectorOperations::fill (out.getWritePointer (ch), 7.0f, cornerBufferSize);

        // Default settings each chunk, so only the deck itself carries anything from one chunk to
        // the next.
        DeckSettings s;
        const CornerChunk place = scene.chunk (c, s, *deck, samples);
        renderDeck (*deck, out, place.start, place.n, s);

        // The whole buffer, not just the chunk. The first scene gives 360 × 3 × 64 = 69120 values.
        for (int ch = 0; ch < scene.outputChannels; ++ch)
            result.audio.insert (result.audio.end(), out.getReadPointer (ch), out.getReadPointer (ch) + cornerBufferSize);
        addDeckState (*deck, result.state);
    }
    return result;
}
} // namespace

// Recorded from the deck as it was before renderDeck was split into named steps, on both kernel
// paths (they give the same bits). A deliberate change of the sound changes them: record them
// again then, and say why in the commit.
TEST (DeckCornerScenes, renderEverySampleAndStateAsRecordedBeforeTheDeckWasSplitIntoSteps)
{
    const std::map<std::string, std::uint64_t> recorded = {
        { "one pass backwards: cues from the region end, parking at the start, reversals release it", 0xfe946e24a83aabafull },
        { "markers moved around the needle in Stop, Loop and Bounce, into a mono output", 0x667add461cd0332dull },
        { "settings and jump requests that are not numbers", 0x130b466633e668ccull },
        { "a damaged sample without a usable rate, then one whose rate is not a number", 0xb53964b85c538c7bull },
        { "no sample, samples too short, a 40-frame sample and the motor off at the first call", 0x15da5784ab5cae99ull },
        { "motor and hand handing over, all four tails busy, every fader curve, lag and gain", 0xd70c9e8519c2abc2ull },
        { "a 96 kHz sample at 44.1 kHz at top speed in the shortest region, bouncing and looping", 0x361c2570dd7fdd16ull },
    };

    // Each path must reproduce the same recorded hash.
    for (SincPath path : runningSincPaths())
    {
        for (const auto& scene : cornerScenes())
        {
            const auto result = renderCornerScene (scene, path);
            const auto hash = bitsHash (result);
            const char* pathName = sincPathName (path);
            // A missing entry is reported with the exact line to paste and is not compared.
            if (recorded.count (scene.name) != 1)
            {
                ADD_FAILURE() << "nothing recorded for { \"" << scene.name << "\", 0x"
                              << juce::String::toHexString ((juce::int64) hash) << "ull } (" << pathName << ")";
                continue;
            }
            // The counts in the message help tell whether the amount of output or state changed,
            // or only its values.
            EXPECT_EQ (hash, recorded.at (scene.name))
                << scene.name << " hashes to 0x" << juce::String::toHexString ((juce::int64) hash) << " (" << pathName
                << "), " << result.audio.size() << " output values and " << result.state.size() << " state values";
        }
    }
}
