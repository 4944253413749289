#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

#include "engine/SampleData.h"
#include "engine/Sinc.h"
#include "engine/BoundaryMode.h"
#include "engine/PlatterSpeed.h"
#include "engine/TwoStageSmoother.h"

// The turntable: a platter whose speed follows a motor, a brake or the hand with physical lag, a
// needle reading the loaded sample at the platter's speed through the windowed-sinc kernel, a
// loop region with three boundary behaviours, a crossfader, a gate, a sample gain, click-free
// jumps and a DC blocker. Lives on the audio thread; views only read the published ui* values.

// Speeds are relative: 1 is normal playback, 33 1/3 turns per minute.
enum class MotorState : int
{
    driven = 0,  // at motor speed, smoothed with the inertia time
    spinUp = 1,  // approaching motor speed with the spin-up time
    braking = 2  // motor off, slowing to 0 with the brake time
};

// How the crossfader's position opens the sound: the `faderCurve` parameter's choices, in their
// order (shapeFader gives each its law).
enum class FaderCurve : int
{
    sharp = 0,   // opens from 40 % to 60 % of the travel
    smooth = 1,  // follows the whole travel
    korvane = 2  // fully open at 8 %, a cutting fader
};

// The curve of a choice index; an index outside the choices takes the nearest one.
constexpr FaderCurve faderCurveOfChoice (int index) noexcept
{
    return index <= 0 ? FaderCurve::sharp : index == 1 ? FaderCurve::smooth : FaderCurve::korvane;
}

// What one renderDeck call is asked to do. Defaults are the block defaults of the processor.
struct DeckSettings
{
    float speedStart = 1.0f;      // motor speed at the chunk start (-4..4, before direction and rate)
    float speedEnd = 1.0f;        // motor speed at the chunk end; ramped linearly
    bool reverse = false;         // motor direction -1
    bool motorOn = true;
    bool handTouch = false;       // the hand holds the platter and dictates its speed
    float handSpeedStart = 0.0f;
    float handSpeedEnd = 0.0f;
    float handSmoothingMs = 2.0f;
    float inertiaMs = 5.0f;       // smoothing while driven
    float spinUpMs = 80.0f;
    float brakeMs = 600.0f;
    float faderStart = 1.0f;      // crossfader 0..1, ramped linearly
    float faderEnd = 1.0f;
    FaderCurve faderCurve = FaderCurve::korvane;
    float faderLagMs = 1.0f;
    bool faderOpen = true;        // false forces the fader target to 0
    float rateFactor = 1.0f;      // multiplies the motor speed (host-tempo sync)
    float sampleGainDb = 0.0f;
    bool gateOpen = false;        // the deck may sound and the needle may move
    bool retrigger = true;        // one-pass: region edges stop and park the needle
    float loopStart = 0.0f;       // 0..1 of the sample
    float loopEnd = 1.0f;
    BoundaryMode boundaryMode = BoundaryMode::stop;
};

// The loop region in frames of a sample of numFrames frames. The markers are snapped to their
// 0.0001 parameter step and scaled in double, so 0.2 of 10000 frames is frame 2000 and long
// samples keep frame precision.
struct DeckLoopRegion
{
    int start = 0;
    int end = 0;
    int length = 0;
    double maxPosition = 0.0; // highest position the needle is placed or held at
};

// Fade lengths in output samples, each capped at a quarter of the region at normal speed.
struct DeckFades
{
    int edge = 1;
    int loop = 1;
    int bounce = 1;
};

// What a renderDeck call works out from its settings alone, kept for the next call together with
// the bits it was worked out from. MIDI that splits a block into chunks of one or a few samples
// otherwise pays five exponentials, a power and the loop-region arithmetic for every chunk. A kept
// value is only used again for inputs of exactly the same bits, so it is exactly what working it
// out again would give.
struct DeckKeptSetup
{
    struct Coefficient
    {
        float ms = 0.0f;
        double sampleRate = 0.0;
        double value = 0.0;
        bool valid = false;
    };
    Coefficient inertia, spinUp, brake, hand, faderLag;

    float gainDb = 0.0f;
    float gain = 1.0f;
    bool gainValid = false;

    int numFrames = 0;
    float loopStart = 0.0f, loopEnd = 0.0f;
    double ratio = 0.0;
    int edgeFadeFrames = 0, loopFadeFrames = 0, jumpFadeFrames = 0;
    DeckLoopRegion region;
    DeckFades fades;
    bool regionValid = false;
};

// A second read head that keeps playing old material at the old speed while it fades out.
struct DeclickTail
{
    double position = 0.0;  // sample frames
    double step = 0.0;      // frames per output sample, signed
    float gain = 0.0f;      // 0 = free slot
    float gainStep = 0.0f;  // subtracted after every output sample
};

constexpr int numDeclickTails = 4;

struct DeckVoice
{
    const SampleData* sample = nullptr;  // not owned; null = silence
    double sampleRate = 44100.0;         // output rate
    const float* sincTable = ::sincTable(); // constructing a deck builds the shared table
    SincPath sincPath = chosenSincPath();   // tests pin the baseline to compare the two
    // Each voice keeps its last kernel: the main voice, and each tail slot its own.
    KeptSincKernel voiceKernel;
    KeptSincKernel tailKernels[numDeclickTails];

    double position = 0.0;     // needle, in sample frames
    // The needle in loop lengths from the loop start after the last chunk, not held to the
    // region: a load or a moved loop can leave it outside (audio thread only).
    double regionPlace = 0.0;
    double sampleClock = 0.0;  // signed seconds of sample material played
    // The same, as the platter turns: Bounce reads the sample backwards after each reflection
    // while the platter turns on, so a path that runs past the region's edges is measured here.
    double platterTravel = 0.0;
    DeclickTail tails[numDeclickTails];
    int jumpFadeFrames = 1;
    int edgeFadeFrames = 1;
    int loopFadeFrames = 1;

    bool parked = false;
    int boundarySide = 0;  // +1 stopped at the end, -1 at the start, 0 none
    int bounceSign = 1;
    float edgeGain = 1.0f;
    BoundaryMode lastBoundaryMode = BoundaryMode::stop;
    bool lastRetrigger = false;
    bool boundaryPrimed = false;

    double speedStage1 = 0.0;
    double speed = 0.0;  // platter speed, -4..4
    bool lastReverse = false;
    bool reversePrimed = false;
    double handStage1 = 0.0;
    double handSpeed = 0.0;
    bool handActive = false;
    bool speedPrimed = false;
    MotorState motorState = MotorState::driven;
    double lastStep = 0.0;
    double rotation = 0.0;  // turns; only the fraction is kept

    // Jump requests written by other audio-thread code; negative = none.
    float pendingCue = -1.0f;
    float pendingNeedle = -1.0f;
    double pendingSyncSeconds = -1.0;

    double faderStage1 = 1.0;
    double faderGain = 1.0;
    bool faderPrimed = false;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> gate { 0.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> gain { 1.0f };
    float dcLastInput[2] {};
    float dcLastOutput[2] {};
    float dcCoefficient = 1.0f;
    DeckKeptSetup kept;  // audio thread only; prepare forgets it

    // Published for the views. Relaxed: each value is display-only and stands alone; readers
    // accept values from different calls, so no ordering between them is needed.
    std::atomic<float> uiNeedle { 0.0f };          // 0..1 of the whole sample
    std::atomic<float> uiRegionPosition { 0.0f };  // 0..1 of the loop region
    std::atomic<float> uiRotation { 0.0f };        // fraction of a turn
    std::atomic<int> uiMotorState { 0 };           // MotorState
};

// What the region's edges do under these settings: the boundary mode, except that a one-pass run
// always stops.
BoundaryMode edgeModeOf (const DeckSettings& settings) noexcept;

// The loop region of a sample of numFrames frames between the two markers (0..1 of the sample).
DeckLoopRegion deckLoopRegion (int numFrames, float loopStart, float loopEnd);

// The loop region's length in seconds of material, as the deck wraps it: the frames of
// deckLoopRegion at the sample's rate; 0 without frames or without a usable rate. Everything that
// turns travel into loop lengths (pattern playback, live takes, the sequencer's lanes) takes it.
double deckLoopSeconds (int numFrames, double sampleRate, float loopStart, float loopEnd);

// The rate the needle reads the sample at. A sample rate that is not a positive number plays at
// the output rate instead of freezing the needle or dividing the clock by zero.
double deckSourceRate (const DeckVoice& deck, const SampleData& sample) noexcept;

// The deck's fade lengths for a region of regionLength frames read at `ratio` sample frames per
// output sample.
DeckFades deckFadeLengths (const DeckVoice& deck, int regionLength, double ratio);

// Crossfader law: position z (0..1) through the curve; a value that names no curve leaves z as it
// is.
float shapeFader (float z, FaderCurve curve);

// Linear sample gain for a gain in decibels, clamped to -60..+12 dB.
float sampleGainFromDb (float db);

// Resets the deck for an output rate; the loaded sample stays.
void prepareDeck (DeckVoice& deck, double sampleRate);

// Takes over a newly loaded sample: needle at 0, tails and edge state cleared. Platter, fader,
// gate, gain and the sample clock carry on.
void setDeckSample (DeckVoice& deck, const SampleData* sample);

// Takes over the material the deck plays, made again at another rate (the same file reloaded
// for the host's new rate): the needle and every fading tail keep their place in the material
// and their speed through it, so the sound goes on without a step. Everything else carries on.
void continueDeckSampleAtNewRate (DeckVoice& deck, const SampleData* sample);

// Writes numSamples (1..32) output samples from startSample into the first two channels of
// output, zeroes further channels in that range, and advances the deck.
void renderDeck (DeckVoice& deck, juce::AudioBuffer<float>& output, int startSample, int numSamples,
                 const DeckSettings& settings);

// renderDeck with no tail ever started, so jumps, wraps, bounces and reversals cut hard. Only for
// tests that prove the tails are what keeps them click-free; the audio path never calls it.
void renderDeckWithoutDeclick (DeckVoice& deck, juce::AudioBuffer<float>& output, int startSample, int numSamples,
                               const DeckSettings& settings);
