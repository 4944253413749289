#include "engine/Deck.h"

#include <cmath>
#include <cstring>

namespace
{
// The platter's smoothers of one call, each on its pole for the call's times.
struct PlatterSmoothers
{
    TwoStageSmoother inertia, spinUp, brake, hand;
};

// A speed the platter is asked to reach: held to the platter's limit, and 0 when it is not a number,
// which stops the platter rather than poisoning both smoother stages for ever.
inline double reachableSpeed (double x) noexcept
{
    const double t = clampPlatterSpeed (x);
    return t == t ? t : 0.0;
}

inline float finiteOr (float x, float fallback) noexcept
{
    return std::isfinite (x) ? x : fallback;
}

// Only NaN needs a stand-in where the law clamps anyway; infinities clamp like any other value.
inline float numberOr (float x, float fallback) noexcept
{
    return x == x ? x : fallback;
}

// Values from a restored state or a host can be non-finite; each field gets the value that
// leaves the deck quiet and steady instead of spreading NaN through its state.
DeckSettings sanitised (const DeckSettings& in) noexcept
{
    DeckSettings s = in;
    s.speedStart = finiteOr (s.speedStart, 0.0f);
    s.speedEnd = finiteOr (s.speedEnd, 0.0f);
    s.handSpeedStart = finiteOr (s.handSpeedStart, 0.0f);
    s.handSpeedEnd = finiteOr (s.handSpeedEnd, 0.0f);
    s.handSmoothingMs = numberOr (s.handSmoothingMs, 0.0f);
    s.inertiaMs = numberOr (s.inertiaMs, 0.0f);
    s.spinUpMs = numberOr (s.spinUpMs, 0.0f);
    s.brakeMs = numberOr (s.brakeMs, 0.0f);
    s.faderStart = finiteOr (s.faderStart, 0.0f);
    s.faderEnd = finiteOr (s.faderEnd, 0.0f);
    s.faderLagMs = numberOr (s.faderLagMs, 0.0f);
    s.rateFactor = finiteOr (s.rateFactor, 1.0f);
    s.sampleGainDb = numberOr (s.sampleGainDb, 0.0f);
    s.loopStart = numberOr (s.loopStart, 0.0f);
    s.loopEnd = numberOr (s.loopEnd, 1.0f);
    return s;
}

// Marker as a whole number of its 0.0001 steps.
inline double markerSteps (float marker) noexcept
{
    return std::round (juce::jlimit (0.0, 1.0, (double) marker) * 10000.0);
}

inline bool sameBits (double a, double b) noexcept
{
    return std::memcmp (&a, &b, sizeof (a)) == 0;
}

inline bool sameBits (float a, float b) noexcept
{
    return std::memcmp (&a, &b, sizeof (a)) == 0;
}

// A smoothing pole for `ms` at the deck's rate, worked out again only when either differs bit for
// bit from the last call's.
double keptCoefficient (DeckKeptSetup::Coefficient& kept, float ms, double sampleRate,
                        double (*law) (float, double)) noexcept
{
    if (! kept.valid || ! sameBits (kept.ms, ms) || ! sameBits (kept.sampleRate, sampleRate))
    {
        kept.ms = ms;
        kept.sampleRate = sampleRate;
        kept.value = law (ms, sampleRate);
        kept.valid = true;
    }
    return kept.value;
}

// The linear gain for a gain in decibels, worked out again only when the decibels change.
float keptSampleGain (DeckKeptSetup& kept, float db) noexcept
{
    if (! kept.gainValid || ! sameBits (kept.gainDb, db))
    {
        kept.gainDb = db;
        kept.gain = sampleGainFromDb (db);
        kept.gainValid = true;
    }
    return kept.gain;
}

// The loop region and the fade lengths, worked out again only when the sample's length, the
// markers, the reading ratio or the deck's fade lengths change.
const DeckKeptSetup& keptRegionAndFades (DeckVoice& deck, int numFrames, float loopStart, float loopEnd,
                                         double ratio) noexcept
{
    DeckKeptSetup& k = deck.kept;
    if (! k.regionValid || k.numFrames != numFrames || ! sameBits (k.loopStart, loopStart)
        || ! sameBits (k.loopEnd, loopEnd) || ! sameBits (k.ratio, ratio) || k.edgeFadeFrames != deck.edgeFadeFrames
        || k.loopFadeFrames != deck.loopFadeFrames || k.jumpFadeFrames != deck.jumpFadeFrames)
    {
        k.numFrames = numFrames;
        k.loopStart = loopStart;
        k.loopEnd = loopEnd;
        k.ratio = ratio;
        k.edgeFadeFrames = deck.edgeFadeFrames;
        k.loopFadeFrames = deck.loopFadeFrames;
        k.jumpFadeFrames = deck.jumpFadeFrames;
        k.region = deckLoopRegion (numFrames, loopStart, loopEnd);
        k.fades = deckFadeLengths (deck, k.region.length, ratio);
        k.regionValid = true;
    }
    return k;
}

void clearDeclickTails (DeckVoice& deck) noexcept
{
    for (auto& tail : deck.tails)
        tail = DeclickTail {};
}

float sumOfTailGains (const DeckVoice& deck) noexcept
{
    float sum = 0.0f;
    for (const auto& tail : deck.tails)
        sum += tail.gain;
    return sum;
}

// The weight not yet taken by tails: a new tail takes over exactly what the main voice had.
float freeTailWeight (const DeckVoice& deck) noexcept
{
    return juce::jmax (1.0f - sumOfTailGains (deck), 0.0f);
}

// Whether jumps, wraps, bounces and reversals leave fading tails behind. The audio path always
// renders with them; only renderDeckWithoutDeclick, which tests use to hear what the tails prevent,
// leaves them out. Chosen at compile time, so the audio path carries no switch.
enum class Declick
{
    on,
    off
};

template <Declick declick>
void startDeclickTail (DeckVoice& deck, double position, double step, float gain, int fadeFrames) noexcept
{
    if (declick == Declick::off || gain <= 1e-4f)
        return;

    DeclickTail* slot = nullptr;
    for (auto& tail : deck.tails)
    {
        if (tail.gain <= 0.0f)
        {
            slot = &tail;
            break;
        }
    }

    if (slot == nullptr)
    {
        slot = &deck.tails[0];
        for (auto& tail : deck.tails)
            if (tail.gain < slot->gain)
                slot = &tail;
    }

    slot->position = position;
    slot->step = step;
    slot->gain = gain;
    slot->gainStep = gain / (float) juce::jmax (fadeFrames, 1);
}

template <Declick declick>
void jumpTo (DeckVoice& deck, double newPosition) noexcept
{
    if (deck.gate.getCurrentValue() > 0.001f)
        startDeclickTail<declick> (deck, deck.position, deck.lastStep, freeTailWeight (deck), deck.jumpFadeFrames);

    deck.position = newPosition;
    deck.parked = false;
    deck.boundarySide = 0;
    deck.bounceSign = 1;
}

// One output sample of platter physics; everything in double.
double updatePlatterSpeed (DeckVoice& deck, const DeckSettings& s, double motorTarget, double handTarget,
                           const PlatterSmoothers& c) noexcept
{
    if (s.handTouch)
    {
        if (! deck.handActive)
        {
            deck.handStage1 = deck.handSpeed = deck.speed;
            deck.handActive = true;
        }

        c.hand.step (deck.handStage1, deck.handSpeed, reachableSpeed (handTarget));
        deck.speedStage1 = deck.speed = deck.handSpeed;
        return deck.speed;
    }

    if (deck.handActive)
    {
        deck.handActive = false;
        deck.motorState = s.motorOn ? MotorState::spinUp : MotorState::braking;
    }

    double t = 0.0;
    TwoStageSmoother smoother = c.brake;

    if (s.motorOn)
    {
        // The target the platter can really reach: with a rate factor the motor may ask for more
        // than the limit, and a spin-up judged against that would never end.
        t = reachableSpeed (motorTarget);

        if (deck.motorState == MotorState::braking)
            deck.motorState = MotorState::spinUp;

        // Judged on the speed before this sample's step.
        if (deck.motorState == MotorState::spinUp && std::abs (deck.speed - t) <= (std::abs (t) + 1.0) * 0.005)
            deck.motorState = MotorState::driven;

        smoother = deck.motorState == MotorState::spinUp ? c.spinUp : c.inertia;
    }
    else
    {
        deck.motorState = MotorState::braking;
    }

    return smoother.step (deck.speedStage1, deck.speed, t);
}

// Every part of the deck that a platter step reads and writes.
struct PlatterState
{
    double speedStage1, speed, handStage1, handSpeed;
    bool handActive;
    MotorState motorState;

    explicit PlatterState (const DeckVoice& d) noexcept
        : speedStage1 (d.speedStage1), speed (d.speed), handStage1 (d.handStage1), handSpeed (d.handSpeed),
          handActive (d.handActive), motorState (d.motorState)
    {
    }

    // Bit for bit: a zero that changed its sign has changed.
    bool sameAs (const PlatterState& o) const noexcept
    {
        return sameBits (speedStage1, o.speedStage1) && sameBits (speed, o.speed) && sameBits (handStage1, o.handStage1)
            && sameBits (handSpeed, o.handSpeed) && handActive == o.handActive && motorState == o.motorState;
    }
};

// Platter physics through one chunk, one output sample at a time. When neither target moves within
// the chunk, a step that leaves the platter exactly as it found it would do the same at every later
// sample, so from then on the platter rests and the steps are skipped. A settled smoother comes to
// such a state: close to its target each step moves it by less than half a unit in the last place.
class ChunkPlatter
{
public:
    ChunkPlatter (DeckVoice& d, const DeckSettings& settings, int direction, int numSamples) noexcept
        : deck (d), s (settings),
          smoothers { TwoStageSmoother (keptCoefficient (d.kept.inertia, s.inertiaMs, d.sampleRate, platterSmoothingCoefficient)),
                      TwoStageSmoother (keptCoefficient (d.kept.spinUp, s.spinUpMs, d.sampleRate, platterSmoothingCoefficient)),
                      TwoStageSmoother (keptCoefficient (d.kept.brake, s.brakeMs, d.sampleRate, platterSmoothingCoefficient)),
                      TwoStageSmoother (keptCoefficient (d.kept.hand, s.handSmoothingMs, d.sampleRate, platterSmoothingCoefficient)) },
          dir (direction), speedRamp ((s.speedEnd - s.speedStart) / (float) numSamples),
          handRamp ((s.handSpeedEnd - s.handSpeedStart) / (float) numSamples),
          turnStep (1.0 / (d.sampleRate * 60.0 / (100.0 / 3.0))), targetsHold (speedRamp == 0.0f && handRamp == 0.0f)
    {
    }

    // Turns the platter through output sample i of the chunk, with the needle's reading direction
    // (a bounce turns it back too); returns the platter speed.
    double turn (int i) noexcept
    {
        const double sp = speedAt (i);
        deck.rotation += deck.bounceSign * sp * turnStep;
        return sp;
    }

private:
    double speedAt (int i) noexcept
    {
        if (resting)
            return deck.speed;

        if (! targetsHold)
            return updatePlatterSpeed (deck, s, motorTargetAt (i + 1), handTargetAt (i + 1), smoothers);

        const PlatterState before (deck);
        const double sp = updatePlatterSpeed (deck, s, motorTargetAt (i + 1), handTargetAt (i + 1), smoothers);
        resting = before.sameAs (PlatterState (deck));
        return sp;
    }

    // With a ramp of 0 (or -0), k times it is a zero of one sign for every k >= 1, so both targets
    // are the same bits at every sample of the chunk.
    double motorTargetAt (int k) const noexcept
    {
        return s.motorOn ? (double) ((s.speedStart + (float) k * speedRamp) * (float) dir * s.rateFactor) : 0.0;
    }

    double handTargetAt (int k) const noexcept { return (double) (s.handSpeedStart + (float) k * handRamp); }

    DeckVoice& deck;
    const DeckSettings& s;
    const PlatterSmoothers smoothers;
    const int dir;
    const float speedRamp, handRamp;
    const double turnStep; // turns per output sample at speed 1: 33 1/3 per minute
    const bool targetsHold;
    bool resting = false;
};

// Crossfader target for output sample i of the chunk (i = -1: the chunk start).
inline float faderGainAt (const DeckSettings& s, float faderRamp, int i) noexcept
{
    const float z = juce::jlimit (0.0f, 1.0f, s.faderStart + (float) (i + 1) * faderRamp);
    return shapeFader (z, s.faderCurve) * (s.faderOpen ? 1.0f : 0.0f);
}

inline void smoothFaderGain (DeckVoice& deck, float target, const TwoStageSmoother& lag) noexcept
{
    const double t = target;
    lag.step (deck.faderStage1, deck.faderGain, t);

    if (std::abs (deck.faderStage1 - t) < 1e-9 && std::abs (deck.faderGain - t) < 1e-9)
        deck.faderStage1 = deck.faderGain = t;
}

// The crossfader through one chunk: its target ramps linearly from the chunk's start to its end,
// and the lag smooths it in two stages. Made after the gate's target is set for the chunk.
class ChunkFader
{
public:
    ChunkFader (DeckVoice& d, const DeckSettings& settings, int numSamples) noexcept
        : deck (d), s (settings), ramp ((s.faderEnd - s.faderStart) / (float) numSamples),
          lag (keptCoefficient (d.kept.faderLag, s.faderLagMs, d.sampleRate, faderLagCoefficient))
    {
        // A gate opening from silence finds the fader where it is asked to be: while nothing
        // sounded its lag had nothing to smooth, and the gate's own ramp covers the onset.
        // Otherwise a fader still settling open would let a gate meant to stay shut by it sound
        // (KEY = FADER switched on with no note held).
        const bool openingFromSilence = deck.gate.getTargetValue() > 0.0f && deck.gate.getCurrentValue() <= 1e-4f;

        if (! deck.faderPrimed || openingFromSilence)
        {
            deck.faderStage1 = deck.faderGain = faderGainAt (s, ramp, -1);
            deck.faderPrimed = true;
        }

        resting = restsOnTarget();
    }

    // Moves the fader on to output sample i of the chunk; its gain is then deck.faderGain.
    void step (int i) noexcept
    {
        if (! resting)
            smoothFaderGain (deck, faderGainAt (s, ramp, i), lag);
    }

private:
    // Whether the smoother can rest for the whole chunk: both stages on a target that does not
    // move. Every smoothing step would land on the target again and snap to it exactly, so resting
    // only puts both stages on the target once (which settles the sign of a zero as a step would).
    bool restsOnTarget() noexcept
    {
        if (ramp != 0.0f)
            return false;

        const float target = faderGainAt (s, ramp, 0);
        if (deck.faderStage1 != target || deck.faderGain != target)
            return false;

        deck.faderStage1 = deck.faderGain = target;
        return true;
    }

    DeckVoice& deck;
    const DeckSettings& s;
    const float ramp;
    const TwoStageSmoother lag;
    bool resting = false;
};

// The same test by which the tail loops skip a free slot, so skipping them all changes nothing.
bool anyTailSounding (const DeckVoice& deck) noexcept
{
    for (const auto& tail : deck.tails)
        if (! (tail.gain <= 0.0f))
            return true;
    return false;
}

void publishDeckState (DeckVoice& deck, int numFrames, double regionStart, double regionLength) noexcept
{
    deck.rotation -= std::floor (deck.rotation);

    // Relaxed stores: display values only, see the declaration.
    deck.uiRotation.store ((float) deck.rotation, std::memory_order_relaxed);
    deck.uiNeedle.store ((float) juce::jlimit (0.0, 1.0, deck.position / numFrames), std::memory_order_relaxed);
    deck.regionPlace = (deck.position - regionStart) / regionLength;
    deck.uiRegionPosition.store ((float) juce::jlimit (0.0, 1.0, deck.regionPlace), std::memory_order_relaxed);
    deck.uiMotorState.store ((int) deck.motorState, std::memory_order_relaxed);
}

// Mirror an overshoot back into the region; an odd number of region lengths crossed turns the
// reading direction round.
void reflectIntoRegion (DeckVoice& deck, const DeckLoopRegion& region) noexcept
{
    const double w = juce::jmax ((double) region.length, 1.0);
    const double d = deck.position - region.start;
    const double f = std::floor (d / w);
    double m = std::fmod (d, 2.0 * w);
    if (m < 0.0)
        m += 2.0 * w;

    deck.position = juce::jmin (region.start + (m > w ? 2.0 * w - m : m), region.maxPosition);

    if (std::fmod (f, 2.0) != 0.0)
        deck.bounceSign = -deck.bounceSign;
}

//==============================================================================
// The steps of one renderDeck call, in the order it takes them.

// Without a playable sample the range is silent and pending jumps are dropped; nothing else
// changes and nothing is published.
void silenceWithoutSample (DeckVoice& deck, juce::AudioBuffer<float>& output, int start, int n) noexcept
{
    for (int ch = 0; ch < output.getNumChannels(); ++ch)
        output.clear (ch, start, n);
    deck.pendingNeedle = -1.0f;
    deck.pendingSyncSeconds = -1.0;
    deck.pendingCue = -1.0f;
}

// What the call's settings and the sample fix for the whole chunk.
struct ChunkSetup
{
    ChunkSetup (DeckVoice& deck, const SampleData& sample, const DeckSettings& settings) noexcept
        : s (sanitised (settings)), numFrames (sample.buffer.getNumSamples()),
          sourceRate (deckSourceRate (deck, sample)),
          ratio (sourceRate / deck.sampleRate),
          region (keptRegionAndFades (deck, numFrames, s.loopStart, s.loopEnd, ratio).region),
          regionStart (region.start), regionEnd (region.end), regionLength (region.length),
          fades (deck.kept.fades), // kept together with the region just above
          dir (s.reverse ? -1 : 1),
          mode (edgeModeOf (s))
    {
    }

    const DeckSettings s;      // the call's settings, every value a usable number
    const int numFrames;       // of the sample
    const double sourceRate;   // the sample's rate, as the needle reads it
    const double ratio;        // sample frames per output sample at speed 1
    const DeckLoopRegion region;
    const double regionStart, regionEnd, regionLength;
    const DeckFades fades;
    const int dir;             // motor direction: -1 in reverse
    const BoundaryMode mode;   // what the region's edges do; one-pass runs always stop
};

// The first call after prepare starts the platter at full motor speed.
void primePlatter (DeckVoice& deck, const ChunkSetup& c) noexcept
{
    if (deck.speedPrimed)
        return;

    const DeckSettings& s = c.s;
    deck.speedStage1 = deck.speed = s.motorOn ? (double) (c.dir * s.speedStart * s.rateFactor) : 0.0;
    deck.speedStage1 = deck.speed = reachableSpeed (deck.speed);
    deck.lastReverse = s.reverse;
    deck.reversePrimed = deck.speedPrimed = true;
    deck.motorState = s.motorOn ? MotorState::driven : MotorState::braking;
}

// A change of boundary mode or of one-pass mode forgets the edge the needle stopped at and any
// reflection; only Bounce keeps a turned reading direction.
void followBoundaryMode (DeckVoice& deck, const ChunkSetup& c) noexcept
{
    const DeckSettings& s = c.s;
    if (! deck.boundaryPrimed || s.boundaryMode != deck.lastBoundaryMode || s.retrigger != deck.lastRetrigger)
    {
        deck.lastBoundaryMode = s.boundaryMode;
        deck.lastRetrigger = s.retrigger;
        deck.boundaryPrimed = true;
        deck.boundarySide = 0;
        deck.bounceSign = 1;
    }

    if (c.mode != BoundaryMode::bounce)
        deck.bounceSign = 1;
}

// Carries out the jumps other audio-thread code asked for: cue (only while the gate is open),
// needle drop, then host sync; each request is spent whether or not it moved the needle.
template <Declick declick>
void takeJumpRequests (DeckVoice& deck, const ChunkSetup& c) noexcept
{
    const DeckSettings& s = c.s;
    const double regionStart = c.regionStart;
    const double maxPosition = c.region.maxPosition;
    const double L = c.regionLength;

    // Jump targets are clamped into the region; one that is not a number (an infinite sync time,
    // say) lands on the region start instead of leaving the needle NaN.
    const auto inRegion = [&] (double x) { return x == x ? juce::jlimit (regionStart, maxPosition, x) : regionStart; };

    if (deck.pendingCue >= 0.0f)
    {
        if (s.gateOpen)
        {
            float u = deck.pendingCue;
            if (s.retrigger && s.motorOn && (float) c.dir * s.speedEnd < 0.0f)
                u = 1.0f - u; // a one-pass run going backwards counts cues from the region's end
            jumpTo<declick> (deck, inRegion (regionStart + u * L));
        }
        deck.pendingCue = -1.0f;
    }
    else if (deck.pendingCue != deck.pendingCue)
    {
        deck.pendingCue = -1.0f;
    }

    if (deck.pendingNeedle >= 0.0f)
        jumpTo<declick> (deck, inRegion (regionStart + deck.pendingNeedle * L));
    deck.pendingNeedle = -1.0f;

    if (deck.pendingSyncSeconds >= 0.0)
        jumpTo<declick> (deck, inRegion (regionStart + std::fmod (deck.pendingSyncSeconds * c.sourceRate, L)));
    deck.pendingSyncSeconds = -1.0;

    if (! std::isfinite (deck.position))
        deck.position = regionStart;
}

// A parked needle is let go when one-pass mode is left or the platter turns away from its edge.
void releaseParking (DeckVoice& deck, const DeckSettings& s) noexcept
{
    if (! s.retrigger)
        deck.parked = false;

    if (deck.parked && ((deck.boundarySide > 0 && deck.speed < -0.001) || (deck.boundarySide < 0 && deck.speed > 0.001)))
    {
        deck.parked = false;
        deck.boundarySide = 0;
    }
}

void setGateAndGainTargets (DeckVoice& deck, const DeckSettings& s) noexcept
{
    deck.gate.setTargetValue (s.gateOpen && ! deck.parked ? 1.0f : 0.0f);
    deck.gain.setTargetValue (keptSampleGain (deck.kept, s.sampleGainDb));
}

// Gate shut: the needle rests, but platter and fader keep moving so nothing jumps when the gate
// opens again.
void renderSilentChunk (DeckVoice& deck, juce::AudioBuffer<float>& output, int start, int n, const ChunkSetup& c,
                        ChunkPlatter& platter, ChunkFader& fader) noexcept
{
    for (int ch = 0; ch < output.getNumChannels(); ++ch)
        output.clear (ch, start, n);

    for (int i = 0; i < n; ++i)
    {
        platter.turn (i);
        deck.lastReverse = c.s.reverse;
        fader.step (i);
    }

    deck.gain.skip (n);
    deck.lastStep = c.ratio * deck.speed * deck.bounceSign;
    for (int ch = 0; ch < 2; ++ch)
        deck.dcLastInput[ch] = deck.dcLastOutput[ch] = 0.0f;
    clearDeclickTails (deck);
    deck.edgeGain = 1.0f;
}

// Gate open, or still closing: the needle reads the sample at the platter's speed through the main
// voice and any fading tails, one output sample at a time. Output channel 0 reads sample channel
// 0; channel 1 reads sample channel 1, or channel 0 of a mono sample.
template <Declick declick>
class SoundingChunk
{
public:
    SoundingChunk (DeckVoice& d, juce::AudioBuffer<float>& output, int start, const SampleData& sample,
                   const ChunkSetup& setup, ChunkPlatter& chunkPlatter, ChunkFader& chunkFader) noexcept
        : deck (d), c (setup), platter (chunkPlatter), fader (chunkFader),
          outLeft (output.getWritePointer (0, start)),
          outRight (output.getNumChannels() >= 2 ? output.getWritePointer (1, start) : nullptr),
          stereoRead (outRight != nullptr && sample.buffer.getNumChannels() >= 2),
          srcLeft (sample.buffer.getReadPointer (0)), srcRight (stereoRead ? sample.buffer.getReadPointer (1) : nullptr),
          table (d.sincTable), path (d.sincPath),
          edgeUp (1.0f / (float) c.fades.edge), edgeDown (2.0f / (float) c.fades.edge),
          tailsSounding (anyTailSounding (d))
    {
    }

    void render (int n) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            const double R = platter.turn (i) * c.ratio * deck.bounceSign; // sample frames this sample

            leaveEdge (R);
            followEdgeGain (R);
            const SincFrame voices = readVoices (R);
            const float gain = gainAt (i);
            outLeft[i] = blockDc (0, voices.left) * gain;
            if (outRight != nullptr)
                outRight[i] = blockDc (1, voices.right) * gain;
            advanceTails();
            startReversalTail();
            advanceNeedle (R);
            crossBoundary (R);

            deck.lastReverse = c.s.reverse;
            deck.lastStep = R;
        }

        if (deck.parked)
            deck.gate.setTargetValue (0.0f);
    }

private:
    // Turning away from the edge the needle stopped at lets it go; a parked needle may sound again.
    void leaveEdge (double R) noexcept
    {
        if ((deck.boundarySide > 0 && R < 0.0) || (deck.boundarySide < 0 && R > 0.0))
        {
            deck.boundarySide = 0;
            if (deck.parked)
            {
                deck.parked = false;
                deck.gate.setTargetValue (c.s.gateOpen ? 1.0f : 0.0f);
            }
        }
    }

    // In Stop mode the voice fades out before the edge ahead, over edgeFade output samples at the
    // current step, and fades in again as the needle leaves it.
    void followEdgeGain (double R) noexcept
    {
        float edgeTarget = 1.0f;
        if (c.mode == BoundaryMode::stop)
        {
            const double span = c.fades.edge * juce::jmax (std::abs (R), 1.0);
            if (R > 1e-9)
                edgeTarget = (float) juce::jlimit (0.0, 1.0, (c.region.maxPosition - deck.position) / span);
            else if (R < -1e-9)
                edgeTarget = (float) juce::jlimit (0.0, 1.0, (deck.position - c.regionStart) / span);
        }
        if (deck.edgeGain < edgeTarget)
            deck.edgeGain = juce::jmin (edgeTarget, deck.edgeGain + edgeUp);
        else if (deck.edgeGain > edgeTarget)
            deck.edgeGain = juce::jmax (edgeTarget, deck.edgeGain - edgeDown);
    }

    // The tails and then the main voice, which takes what weight the tails leave: together they
    // never weigh more than 1. A mono read gives its one value on both sides.
    SincFrame readVoices (double R) noexcept
    {
        float acc0 = 0.0f, acc1 = 0.0f, rest = 1.0f;

        if (tailsSounding)
        {
            for (int t = 0; t < numDeclickTails; ++t)
            {
                const DeclickTail& tail = deck.tails[t];
                if (tail.gain <= 0.0f)
                    continue;

                const SincFrame v = readSincKept (path, table, tail.position, tail.step, srcLeft,
                                                  srcRight, c.numFrames, deck.tailKernels[t]);
                acc0 += v.left * tail.gain;
                if (stereoRead)
                    acc1 += v.right * tail.gain;
                rest -= tail.gain;
            }
        }

        const float mainWeight = juce::jmax (rest, 0.0f);
        if (mainWeight > 0.0f)
        {
            const SincFrame v = readSincKept (path, table, deck.position, R, srcLeft, srcRight, c.numFrames,
                                              deck.voiceKernel);
            acc0 += v.left * mainWeight;
            if (stereoRead)
                acc1 += v.right * mainWeight;
        }

        if (! stereoRead)
            acc1 = acc0;

        return { acc0, acc1 };
    }

    // Everything that scales the voice at output sample i: gate, fader, sample gain and edge fade.
    float gainAt (int i) noexcept
    {
        fader.step (i);
        return deck.gate.getNextValue() * (float) deck.faderGain * deck.gain.getNextValue() * deck.edgeGain;
    }

    // DC blocker of one output channel, before all gains. A non-finite value in the sample would
    // otherwise stay in the blocker's feedback for ever; it is dropped and the blocker starts afresh.
    float blockDc (int ch, float x) noexcept
    {
        float y = deck.dcLastOutput[ch] * deck.dcCoefficient + (x - deck.dcLastInput[ch]);
        if (std::isfinite (y))
        {
            deck.dcLastInput[ch] = x;
        }
        else
        {
            y = 0.0f;
            deck.dcLastInput[ch] = 0.0f;
        }
        deck.dcLastOutput[ch] = y;
        return y;
    }

    // Each sounding tail moves on at its own step and fades; a faded one frees its slot.
    void advanceTails() noexcept
    {
        if (! tailsSounding)
            return;

        tailsSounding = false;
        for (auto& tail : deck.tails)
        {
            if (tail.gain <= 0.0f)
                continue;
            tail.position += tail.step;
            tail.gain -= tail.gainStep;
            if (tail.gain <= 1e-6f)
                tail.gain = 0.0f;
            else
                tailsSounding = true;
        }
    }

    // The reverse switch flips the motor: a tail carries the old direction on while it fades.
    void startReversalTail() noexcept
    {
        if (deck.reversePrimed && c.s.motorOn && ! c.s.handTouch && c.s.reverse != deck.lastReverse
            && std::abs (deck.lastStep) > 0.02)
        {
            startDeclickTail<declick> (deck, deck.position + deck.lastStep, deck.lastStep, freeTailWeight (deck),
                                       deck.jumpFadeFrames);
            tailsSounding = anyTailSounding (deck);
        }
    }

    void advanceNeedle (double R) noexcept
    {
        deck.position += R;
        deck.sampleClock += R / c.sourceRate;
        deck.platterTravel += R * deck.bounceSign / c.sourceRate;
    }

    // Past the region's edge ahead: Stop halts the needle there (and parks it in a one-pass run),
    // Loop wraps it round and Bounce reflects it, both leaving a tail that reads on past the edge
    // in the old direction while it fades.
    void crossBoundary (double R) noexcept
    {
        const bool pastEnd = R > 0.0 && deck.position >= c.regionEnd;
        if (! (pastEnd || (R < 0.0 && deck.position < c.regionStart)))
            return;

        switch (c.mode)
        {
            case BoundaryMode::stop:
                deck.position = pastEnd ? c.region.maxPosition : c.regionStart;
                deck.boundarySide = pastEnd ? 1 : -1;
                if (c.s.retrigger)
                    deck.parked = true;
                break;
            case BoundaryMode::loop:
                startDeclickTail<declick> (deck, deck.position, R, freeTailWeight (deck), c.fades.loop);
                tailsSounding = anyTailSounding (deck);
                deck.position = c.regionStart + std::fmod (deck.position - c.regionStart, c.regionLength);
                if (deck.position < c.regionStart)
                    deck.position += c.regionLength;
                break;
            case BoundaryMode::bounce:
                startDeclickTail<declick> (deck, deck.position, R, freeTailWeight (deck), c.fades.bounce);
                tailsSounding = anyTailSounding (deck);
                reflectIntoRegion (deck, c.region);
                break;
        }
    }

    DeckVoice& deck;
    const ChunkSetup& c;
    ChunkPlatter& platter;
    ChunkFader& fader;
    float* const outLeft;      // the chunk's start in output channel 0
    float* const outRight;     // and in channel 1; null for a mono output
    const bool stereoRead;     // two output channels from a stereo sample
    const float* const srcLeft;
    const float* const srcRight; // null unless stereoRead
    const float* const table;
    const SincPath path;
    const float edgeUp, edgeDown; // edge gain per sample, fading in and fading out
    // Most samples have no tail sounding; this spares both tail loops then. Kept true exactly
    // while some slot is not free.
    bool tailsSounding;
};

// One renderDeck call, step by step.
template <Declick declick>
void renderDeckWith (DeckVoice& deck, juce::AudioBuffer<float>& output, int start, int n,
                     const DeckSettings& settings) noexcept
{
    const int numOut = output.getNumChannels();
    if (n < 1 || numOut < 1)
        return;

    const SampleData* sample = deck.sample;
    if (sample == nullptr || sample->buffer.getNumSamples() < 8 || sample->buffer.getNumChannels() < 1)
    {
        silenceWithoutSample (deck, output, start, n);
        return;
    }

    const ChunkSetup c (deck, *sample, settings);
    primePlatter (deck, c);
    followBoundaryMode (deck, c);
    takeJumpRequests<declick> (deck, c);
    releaseParking (deck, c.s);
    setGateAndGainTargets (deck, c.s);

    ChunkPlatter platter (deck, c.s, c.dir, n);
    ChunkFader fader (deck, c.s, n);

    const bool gateShut = deck.gate.getTargetValue() == 0.0f && deck.gate.getCurrentValue() <= 1e-4f;
    if (gateShut)
    {
        renderSilentChunk (deck, output, start, n, c, platter, fader);
    }
    else
    {
        SoundingChunk<declick> (deck, output, start, *sample, c, platter, fader).render (n);
        for (int ch = 2; ch < numOut; ++ch)
            output.clear (ch, start, n);
    }

    publishDeckState (deck, c.numFrames, c.regionStart, c.regionLength);
}
} // namespace

BoundaryMode edgeModeOf (const DeckSettings& s) noexcept
{
    if (s.retrigger)
        return BoundaryMode::stop;
    return s.boundaryMode == BoundaryMode::loop ? BoundaryMode::loop
         : s.boundaryMode == BoundaryMode::bounce ? BoundaryMode::bounce
                                                  : BoundaryMode::stop;
}

DeckLoopRegion deckLoopRegion (int numFrames, float loopStart, float loopEnd)
{
    const int n = juce::jmax (numFrames, 0);
    const int g = juce::jmin (n, 64);

    // steps * n is an exact integer in double (below 2^53), so floor and ceil land on the frame
    // the marker names.
    const int a = (int) std::floor (markerSteps (numberOr (loopStart, 0.0f)) * n / 10000.0);
    const int b = (int) std::ceil (markerSteps (numberOr (loopEnd, 1.0f)) * n / 10000.0);

    DeckLoopRegion region;
    region.start = juce::jmin (n - g, a);
    region.end = region.start + g;
    if (region.end <= b)
        region.end = juce::jmin (n, b);
    region.length = region.end - region.start;
    region.maxPosition = region.end - 0.001;
    return region;
}

double deckSourceRate (const DeckVoice& deck, const SampleData& sample) noexcept
{
    return (sample.sampleRate > 0.0 && std::isfinite (sample.sampleRate)) ? sample.sampleRate : deck.sampleRate;
}

double deckLoopSeconds (int numFrames, double sampleRate, float loopStart, float loopEnd)
{
    if (numFrames <= 0 || ! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        return 0.0;
    return deckLoopRegion (numFrames, loopStart, loopEnd).length / sampleRate;
}

DeckFades deckFadeLengths (const DeckVoice& deck, int regionLength, double ratio)
{
    // A quarter of the region in output samples at normal speed; kept in double until it is
    // known to fit (a long region at a tiny ratio would overflow an int).
    const double q = std::trunc (regionLength * 0.25 / juce::jmax (ratio, 0.001));
    const int quarter = (int) juce::jlimit (1.0, 1.0e9, q);

    DeckFades fades;
    fades.edge = juce::jmin (quarter, deck.edgeFadeFrames);
    fades.loop = juce::jmin (quarter, deck.loopFadeFrames);
    fades.bounce = juce::jmin (quarter, deck.jumpFadeFrames);
    return fades;
}

float shapeFader (float z, FaderCurve curve)
{
    float k;
    switch (curve)
    {
        case FaderCurve::sharp: k = juce::jlimit (0.0f, 1.0f, (z - 0.4f) / (0.6f - 0.4f)); break; // opens from 40 % to 60 %
        case FaderCurve::smooth: k = z; break;                                                   // the whole travel
        case FaderCurve::korvane: k = juce::jlimit (0.0f, 1.0f, z / 0.08f); break;                // open at 8 %
        default: return z;
    }
    return k * k * (3.0f - 2.0f * k);
}

float sampleGainFromDb (float db)
{
    return std::pow (10.0f, juce::jlimit (-60.0f, 12.0f, numberOr (db, 0.0f)) * 0.05f);
}

void prepareDeck (DeckVoice& deck, double sr)
{
    deck.sampleRate = sr;
    deck.jumpFadeFrames = juce::jmax (1, (int) std::lround (sr * 0.002));
    deck.edgeFadeFrames = juce::jmax (1, (int) std::lround (sr * 0.003));
    deck.loopFadeFrames = juce::jmax (1, (int) std::lround (sr * 0.015));
    deck.dcCoefficient = 1.0f - (float) (31.415928 / sr);
    deck.sincTable = sincTable();
    deck.position = deck.sampleClock = deck.platterTravel = 0.0;
    clearDeclickTails (deck);
    deck.parked = false;
    deck.boundarySide = 0;
    deck.bounceSign = 1;
    deck.edgeGain = 1.0f;
    deck.speedStage1 = deck.speed = 0.0;
    deck.handStage1 = deck.handSpeed = 0.0;
    deck.lastStep = 0.0;
    deck.rotation = 0.0;
    deck.lastReverse = deck.reversePrimed = deck.handActive = false;
    deck.speedPrimed = deck.boundaryPrimed = deck.faderPrimed = false;
    deck.motorState = MotorState::driven;
    deck.pendingCue = -1.0f;
    deck.pendingNeedle = -1.0f;
    deck.pendingSyncSeconds = -1.0;
    deck.faderStage1 = deck.faderGain = 1.0;
    deck.gate.reset (sr, 0.002);
    deck.gate.setCurrentAndTargetValue (0.0f);
    deck.gain.reset (sr, 0.010);
    deck.gain.setCurrentAndTargetValue (1.0f);
    for (int c = 0; c < 2; ++c)
        deck.dcLastInput[c] = deck.dcLastOutput[c] = 0.0f;
    deck.kept = DeckKeptSetup {};
}

void setDeckSample (DeckVoice& deck, const SampleData* sample)
{
    deck.sample = sample;
    deck.position = 0.0;
    clearDeclickTails (deck);
    deck.parked = false;
    deck.boundarySide = 0;
    deck.bounceSign = 1;
    deck.edgeGain = 1.0f;
    deck.pendingNeedle = -1.0f;
}

void continueDeckSampleAtNewRate (DeckVoice& deck, const SampleData* sample)
{
    const SampleData* old = deck.sample;
    const auto usableRate = [] (const SampleData* s) { return s != nullptr && s->sampleRate > 0.0 && std::isfinite (s->sampleRate); };
    if (! usableRate (old) || ! usableRate (sample))
    {
        setDeckSample (deck, sample);
        return;
    }

    // Frame f of the old material is frame f * scale of the new: the needle, the tails and the
    // last step keep their place and their speed in seconds of material.
    const double scale = sample->sampleRate / old->sampleRate;
    deck.sample = sample;
    deck.position *= scale;
    deck.lastStep *= scale;
    for (auto& tail : deck.tails)
    {
        tail.position *= scale;
        tail.step *= scale;
    }
}

void renderDeck (DeckVoice& deck, juce::AudioBuffer<float>& output, int start, int n, const DeckSettings& settings)
{
    renderDeckWith<Declick::on> (deck, output, start, n, settings);
}

void renderDeckWithoutDeclick (DeckVoice& deck, juce::AudioBuffer<float>& output, int start, int n,
                               const DeckSettings& settings)
{
    renderDeckWith<Declick::off> (deck, output, start, n, settings);
}
