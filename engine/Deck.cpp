#include "engine/Deck.h"

#include <cmath>
#include <cstring>

namespace
{
enum class Boundary
{
    stop,
    loop,
    bounce
};

// The smoothing poles of one call.
struct PlatterCoefficients
{
    double inertia = 0.0;
    double spinUp = 0.0;
    double brake = 0.0;
    double hand = 0.0;
};

constexpr double speedLimit = 4.0;

// Speeds outside -4..4 are held at the limit; a speed that is not a number stops the platter
// rather than poisoning both smoother stages for ever.
inline double clampSpeed (double x) noexcept
{
    if (x > speedLimit)
        return speedLimit;
    if (x < -speedLimit)
        return -speedLimit;
    return x == x ? x : 0.0;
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

void startDeclickTail (DeckVoice& deck, double position, double step, float gain, int fadeFrames) noexcept
{
    if (gain <= 1e-4f || ! deck.declickEnabled)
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

void jumpTo (DeckVoice& deck, double newPosition) noexcept
{
    if (deck.gate.getCurrentValue() > 0.001f)
        startDeclickTail (deck, deck.position, deck.lastStep, freeTailWeight (deck), deck.jumpFadeFrames);

    deck.position = newPosition;
    deck.parked = false;
    deck.boundarySide = 0;
    deck.bounceSign = 1;
}

// One output sample of platter physics; everything in double.
double updatePlatterSpeed (DeckVoice& deck, const DeckSettings& s, double motorTarget, double handTarget,
                           const PlatterCoefficients& c) noexcept
{
    if (s.handTouch)
    {
        if (! deck.handActive)
        {
            deck.handStage1 = deck.handSpeed = deck.speed;
            deck.handActive = true;
        }

        const double t = clampSpeed (handTarget);
        deck.handStage1 = t + (deck.handStage1 - t) * c.hand;
        deck.handSpeed = deck.handStage1 + (deck.handSpeed - deck.handStage1) * c.hand;
        deck.speedStage1 = deck.speed = deck.handSpeed;
        return deck.speed;
    }

    if (deck.handActive)
    {
        deck.handActive = false;
        deck.motorState = s.motorOn ? MotorState::spinUp : MotorState::braking;
    }

    double t = 0.0;
    double coefficient = c.brake;

    if (s.motorOn)
    {
        // The target the platter can really reach: with a rate factor the motor may ask for more
        // than the limit, and a spin-up judged against that would never end.
        t = clampSpeed (motorTarget);

        if (deck.motorState == MotorState::braking)
            deck.motorState = MotorState::spinUp;

        // Judged on the speed before this sample's step.
        if (deck.motorState == MotorState::spinUp && std::abs (deck.speed - t) <= (std::abs (t) + 1.0) * 0.005)
            deck.motorState = MotorState::driven;

        coefficient = deck.motorState == MotorState::spinUp ? c.spinUp : c.inertia;
    }
    else
    {
        deck.motorState = MotorState::braking;
    }

    t = clampSpeed (t);
    deck.speedStage1 = t + (deck.speedStage1 - t) * coefficient;
    deck.speed = deck.speedStage1 + (deck.speed - deck.speedStage1) * coefficient;
    return deck.speed;
}

inline bool sameBits (double a, double b) noexcept
{
    return std::memcmp (&a, &b, sizeof (a)) == 0;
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
    ChunkPlatter (DeckVoice& d, const DeckSettings& settings, const PlatterCoefficients& c, int direction,
                  float speedRampPerSample, float handRampPerSample) noexcept
        : deck (d), s (settings), coefficients (c), dir (direction), speedRamp (speedRampPerSample),
          handRamp (handRampPerSample), targetsHold (speedRamp == 0.0f && handRamp == 0.0f)
    {
    }

    // The platter speed at output sample i of the chunk.
    double speedAt (int i) noexcept
    {
        if (resting)
            return deck.speed;

        if (! targetsHold)
            return updatePlatterSpeed (deck, s, motorTargetAt (i + 1), handTargetAt (i + 1), coefficients);

        const PlatterState before (deck);
        const double sp = updatePlatterSpeed (deck, s, motorTargetAt (i + 1), handTargetAt (i + 1), coefficients);
        resting = before.sameAs (PlatterState (deck));
        return sp;
    }

private:
    // With a ramp of 0 (or -0), k times it is a zero of one sign for every k >= 1, so both targets
    // are the same bits at every sample of the chunk.
    double motorTargetAt (int k) const noexcept
    {
        return s.motorOn ? (double) ((s.speedStart + (float) k * speedRamp) * (float) dir * s.rateFactor) : 0.0;
    }

    double handTargetAt (int k) const noexcept { return (double) (s.handSpeedStart + (float) k * handRamp); }

    DeckVoice& deck;
    const DeckSettings& s;
    const PlatterCoefficients coefficients;
    const int dir;
    const float speedRamp, handRamp;
    const bool targetsHold;
    bool resting = false;
};

// Crossfader target for output sample i of the chunk (i = -1: the chunk start).
inline float faderGainAt (const DeckSettings& s, float faderRamp, int i) noexcept
{
    const float z = juce::jlimit (0.0f, 1.0f, s.faderStart + (float) (i + 1) * faderRamp);
    return shapeFader (z, s.faderCurve) * (s.faderOpen ? 1.0f : 0.0f);
}

inline void smoothFaderGain (DeckVoice& deck, float target, double c) noexcept
{
    const double t = target;
    deck.faderStage1 = t + (deck.faderStage1 - t) * c;
    deck.faderGain = deck.faderStage1 + (deck.faderGain - deck.faderStage1) * c;

    if (std::abs (deck.faderStage1 - t) < 1e-9 && std::abs (deck.faderGain - t) < 1e-9)
        deck.faderStage1 = deck.faderGain = t;
}

// Whether the fader smoother can rest for a whole chunk: both stages on a target that does not
// move. Every smoothing step would land on the target again and snap to it exactly, so resting
// only puts both stages on the target once (which settles the sign of a zero as a step would).
bool faderRestsOnTarget (DeckVoice& deck, const DeckSettings& s, float faderRamp) noexcept
{
    if (faderRamp != 0.0f)
        return false;

    const float target = faderGainAt (s, faderRamp, 0);
    if (deck.faderStage1 != target || deck.faderGain != target)
        return false;

    deck.faderStage1 = deck.faderGain = target;
    return true;
}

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
    deck.uiRegionPosition.store ((float) juce::jlimit (0.0, 1.0, (deck.position - regionStart) / regionLength),
                                 std::memory_order_relaxed);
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
} // namespace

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

float shapeFader (float z, int curve)
{
    float k;
    switch (curve)
    {
        case 0: k = juce::jlimit (0.0f, 1.0f, (z - 0.4f) / (0.6f - 0.4f)); break; // Sharp: opens from 40 % to 60 %
        case 1: k = z; break;                                                      // Smooth: the whole travel
        case 2: k = juce::jlimit (0.0f, 1.0f, z / 0.08f); break;                    // Korvane: open at 8 %
        default: return z;
    }
    return k * k * (3.0f - 2.0f * k);
}

float sampleGainFromDb (float db)
{
    return std::pow (10.0f, juce::jlimit (-60.0f, 12.0f, numberOr (db, 0.0f)) * 0.05f);
}

double platterSmoothingCoefficient (float ms, double sampleRate)
{
    const double m = juce::jmax ((double) numberOr (ms, 0.0f), 0.0);
    return m * 0.0005 > 1e-6 ? std::exp (-1.0 / (m * 0.0005 * sampleRate)) : 0.0;
}

double faderLagCoefficient (float ms, double sampleRate)
{
    if (! (ms >= 0.02f))
        return 0.0;
    return std::exp (-1.0 / ((double) juce::jmin (ms, 20.0f) * 0.001 / 3.35 * sampleRate));
}

void prepareDeck (DeckVoice& deck, double sr)
{
    deck.sampleRate = sr;
    deck.jumpFadeFrames = juce::jmax (1, (int) std::lround (sr * 0.002));
    deck.edgeFadeFrames = juce::jmax (1, (int) std::lround (sr * 0.003));
    deck.loopFadeFrames = juce::jmax (1, (int) std::lround (sr * 0.015));
    deck.dcCoefficient = 1.0f - (float) (31.415928 / sr);
    deck.sincTable = sincTable();
    deck.position = deck.sampleClock = 0.0;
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

void renderDeck (DeckVoice& deck, juce::AudioBuffer<float>& output, int start, int n, const DeckSettings& settings)
{
    const int numOut = output.getNumChannels();
    if (n < 1 || numOut < 1)
        return;

    const SampleData* sample = deck.sample;
    const int N = sample != nullptr ? sample->buffer.getNumSamples() : 0;

    if (sample == nullptr || N < 8 || sample->buffer.getNumChannels() < 1)
    {
        for (int ch = 0; ch < numOut; ++ch)
            output.clear (ch, start, n);
        deck.pendingNeedle = -1.0f;
        deck.pendingSyncSeconds = -1.0;
        deck.pendingCue = -1.0f;
        return;
    }

    const DeckSettings s = sanitised (settings);

    // A sample rate that is not a positive number plays at the output rate instead of freezing
    // the needle or dividing the clock by zero.
    const double sourceRate = (sample->sampleRate > 0.0 && std::isfinite (sample->sampleRate)) ? sample->sampleRate
                                                                                                : deck.sampleRate;
    const double ratio = sourceRate / deck.sampleRate;

    const DeckLoopRegion region = deckLoopRegion (N, s.loopStart, s.loopEnd);
    const double regionStart = region.start;
    const double regionEnd = region.end;
    const double L = region.length;
    const double maxPosition = region.maxPosition;
    const DeckFades fades = deckFadeLengths (deck, region.length, ratio);

    const int dir = s.reverse ? -1 : 1;

    if (! deck.speedPrimed)
    {
        deck.speedStage1 = deck.speed = s.motorOn ? (double) (dir * s.speedStart * s.rateFactor) : 0.0;
        deck.speedStage1 = deck.speed = clampSpeed (deck.speed);
        deck.lastReverse = s.reverse;
        deck.reversePrimed = deck.speedPrimed = true;
        deck.motorState = s.motorOn ? MotorState::driven : MotorState::braking;
    }

    const Boundary mode = s.retrigger ? Boundary::stop
                        : s.boundaryMode == 1 ? Boundary::loop
                        : s.boundaryMode == 2 ? Boundary::bounce
                                              : Boundary::stop;

    if (! deck.boundaryPrimed || s.boundaryMode != deck.lastBoundaryMode || s.retrigger != deck.lastRetrigger)
    {
        deck.lastBoundaryMode = s.boundaryMode;
        deck.lastRetrigger = s.retrigger;
        deck.boundaryPrimed = true;
        deck.boundarySide = 0;
        deck.bounceSign = 1;
    }

    if (mode != Boundary::bounce)
        deck.bounceSign = 1;

    // Jump targets are clamped into the region; one that is not a number (an infinite sync time,
    // say) lands on the region start instead of leaving the needle NaN.
    const auto inRegion = [&] (double x) { return x == x ? juce::jlimit (regionStart, maxPosition, x) : regionStart; };

    if (deck.pendingCue >= 0.0f)
    {
        if (s.gateOpen)
        {
            float u = deck.pendingCue;
            if (s.retrigger && s.motorOn && (float) dir * s.speedEnd < 0.0f)
                u = 1.0f - u; // a one-pass run going backwards counts cues from the region's end
            jumpTo (deck, inRegion (regionStart + u * L));
        }
        deck.pendingCue = -1.0f;
    }
    else if (deck.pendingCue != deck.pendingCue)
    {
        deck.pendingCue = -1.0f;
    }

    if (deck.pendingNeedle >= 0.0f)
        jumpTo (deck, inRegion (regionStart + deck.pendingNeedle * L));
    deck.pendingNeedle = -1.0f;

    if (deck.pendingSyncSeconds >= 0.0)
        jumpTo (deck, inRegion (regionStart + std::fmod (deck.pendingSyncSeconds * sourceRate, L)));
    deck.pendingSyncSeconds = -1.0;

    if (! std::isfinite (deck.position))
        deck.position = regionStart;

    if (! s.retrigger)
        deck.parked = false;

    if (deck.parked && ((deck.boundarySide > 0 && deck.speed < -0.001) || (deck.boundarySide < 0 && deck.speed > 0.001)))
    {
        deck.parked = false;
        deck.boundarySide = 0;
    }

    deck.gate.setTargetValue (s.gateOpen && ! deck.parked ? 1.0f : 0.0f);
    deck.gain.setTargetValue (sampleGainFromDb (s.sampleGainDb));

    const PlatterCoefficients coefficients { platterSmoothingCoefficient (s.inertiaMs, deck.sampleRate),
                                             platterSmoothingCoefficient (s.spinUpMs, deck.sampleRate),
                                             platterSmoothingCoefficient (s.brakeMs, deck.sampleRate),
                                             platterSmoothingCoefficient (s.handSmoothingMs, deck.sampleRate) };
    const double turnStep = 1.0 / (deck.sampleRate * 60.0 / (100.0 / 3.0));
    const float speedRamp = (s.speedEnd - s.speedStart) / (float) n;
    const float handRamp = (s.handSpeedEnd - s.handSpeedStart) / (float) n;
    const float faderRamp = (s.faderEnd - s.faderStart) / (float) n;
    const double cLag = faderLagCoefficient (s.faderLagMs, deck.sampleRate);

    // A gate opening from silence finds the fader where it is asked to be: while nothing sounded
    // its lag had nothing to smooth, and the gate's own ramp covers the onset. Otherwise a fader
    // still settling open would let a gate meant to stay shut by it sound (KEY = FADER switched
    // on with no note held).
    const bool openingFromSilence = deck.gate.getTargetValue() > 0.0f && deck.gate.getCurrentValue() <= 1e-4f;

    if (! deck.faderPrimed || openingFromSilence)
    {
        deck.faderStage1 = deck.faderGain = faderGainAt (s, faderRamp, -1);
        deck.faderPrimed = true;
    }

    ChunkPlatter platter (deck, s, coefficients, dir, speedRamp, handRamp);
    const bool faderResting = faderRestsOnTarget (deck, s, faderRamp);

    if (deck.gate.getTargetValue() == 0.0f && deck.gate.getCurrentValue() <= 1e-4f)
    {
        // Silent: the needle rests, but platter and fader keep moving so nothing jumps when the
        // gate opens again.
        for (int ch = 0; ch < numOut; ++ch)
            output.clear (ch, start, n);

        for (int i = 0; i < n; ++i)
        {
            const double sp = platter.speedAt (i);
            deck.rotation += deck.bounceSign * sp * turnStep;
            deck.lastReverse = s.reverse;
            if (! faderResting)
                smoothFaderGain (deck, faderGainAt (s, faderRamp, i), cLag);
        }

        deck.gain.skip (n);
        deck.lastStep = ratio * deck.speed * deck.bounceSign;
        for (int c = 0; c < 2; ++c)
            deck.dcLastInput[c] = deck.dcLastOutput[c] = 0.0f;
        clearDeclickTails (deck);
        deck.edgeGain = 1.0f;

        publishDeckState (deck, N, regionStart, L);
        return;
    }

    const juce::AudioBuffer<float>& source = sample->buffer;
    const int numWritten = juce::jmin (numOut, 2);
    const bool stereoRead = numWritten == 2 && source.getNumChannels() >= 2;
    const float* src0 = source.getReadPointer (0);
    const float* src1 = stereoRead ? source.getReadPointer (1) : src0;
    float* out0 = output.getWritePointer (0, start);
    float* out1 = numWritten == 2 ? output.getWritePointer (1, start) : nullptr;
    const float* srcRight = stereoRead ? src1 : nullptr;
    const float* table = deck.sincTable;
    const SincPath path = deck.sincPath;
    // Most samples have no tail sounding; this spares both tail loops then. Kept true exactly
    // while some slot is not free.
    bool tailsSounding = anyTailSounding (deck);
    const float edgeUp = 1.0f / (float) fades.edge;
    const float edgeDown = 2.0f / (float) fades.edge;

    for (int i = 0; i < n; ++i)
    {
        const double sp = platter.speedAt (i);
        deck.rotation += deck.bounceSign * sp * turnStep;

        const double R = sp * ratio * deck.bounceSign;

        if ((deck.boundarySide > 0 && R < 0.0) || (deck.boundarySide < 0 && R > 0.0))
        {
            deck.boundarySide = 0;
            if (deck.parked)
            {
                deck.parked = false;
                deck.gate.setTargetValue (s.gateOpen ? 1.0f : 0.0f);
            }
        }

        float edgeTarget = 1.0f;
        if (mode == Boundary::stop)
        {
            const double span = fades.edge * juce::jmax (std::abs (R), 1.0);
            if (R > 1e-9)
                edgeTarget = (float) juce::jlimit (0.0, 1.0, (maxPosition - deck.position) / span);
            else if (R < -1e-9)
                edgeTarget = (float) juce::jlimit (0.0, 1.0, (deck.position - regionStart) / span);
        }
        if (deck.edgeGain < edgeTarget)
            deck.edgeGain = juce::jmin (edgeTarget, deck.edgeGain + edgeUp);
        else if (deck.edgeGain > edgeTarget)
            deck.edgeGain = juce::jmax (edgeTarget, deck.edgeGain - edgeDown);

        // Tails and the main voice share a total weight of at most 1.
        float acc0 = 0.0f, acc1 = 0.0f, rest = 1.0f;

        if (tailsSounding)
        {
            for (int t = 0; t < numDeclickTails; ++t)
            {
                const DeclickTail& tail = deck.tails[t];
                if (tail.gain <= 0.0f)
                    continue;

                const SincFrame v = readSincKept (path, table, tail.position, tail.step, src0, srcRight, N,
                                                  deck.tailKernels[t]);
                acc0 += v.left * tail.gain;
                if (stereoRead)
                    acc1 += v.right * tail.gain;
                rest -= tail.gain;
            }
        }

        const float mainWeight = juce::jmax (rest, 0.0f);
        if (mainWeight > 0.0f)
        {
            const SincFrame v = readSincKept (path, table, deck.position, R, src0, srcRight, N, deck.voiceKernel);
            acc0 += v.left * mainWeight;
            if (stereoRead)
                acc1 += v.right * mainWeight;
        }

        if (! stereoRead)
            acc1 = acc0;

        if (! faderResting)
            smoothFaderGain (deck, faderGainAt (s, faderRamp, i), cLag);
        const float total = deck.gate.getNextValue() * (float) deck.faderGain * deck.gain.getNextValue() * deck.edgeGain;

        // DC blocker before all gains. A non-finite value in the sample would otherwise stay in
        // the blocker's feedback for ever; it is dropped and the blocker starts afresh.
        const float acc[2] = { acc0, acc1 };
        float* outs[2] = { out0, out1 };
        for (int c = 0; c < numWritten; ++c)
        {
            float y = deck.dcLastOutput[c] * deck.dcCoefficient + (acc[c] - deck.dcLastInput[c]);
            if (std::isfinite (y))
            {
                deck.dcLastInput[c] = acc[c];
            }
            else
            {
                y = 0.0f;
                deck.dcLastInput[c] = 0.0f;
            }
            deck.dcLastOutput[c] = y;
            outs[c][i] = y * total;
        }

        if (tailsSounding)
        {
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

        if (deck.reversePrimed && s.motorOn && ! s.handTouch && s.reverse != deck.lastReverse && std::abs (deck.lastStep) > 0.02)
        {
            startDeclickTail (deck, deck.position + deck.lastStep, deck.lastStep, freeTailWeight (deck), deck.jumpFadeFrames);
            tailsSounding = anyTailSounding (deck);
        }

        deck.position += R;
        deck.sampleClock += R / sourceRate;

        const bool pastEnd = R > 0.0 && deck.position >= regionEnd;
        if (pastEnd || (R < 0.0 && deck.position < regionStart))
        {
            switch (mode)
            {
                case Boundary::stop:
                    deck.position = pastEnd ? maxPosition : regionStart;
                    deck.boundarySide = pastEnd ? 1 : -1;
                    if (s.retrigger)
                        deck.parked = true;
                    break;
                case Boundary::loop:
                    startDeclickTail (deck, deck.position, R, freeTailWeight (deck), fades.loop);
                    tailsSounding = anyTailSounding (deck);
                    deck.position = regionStart + std::fmod (deck.position - regionStart, L);
                    if (deck.position < regionStart)
                        deck.position += L;
                    break;
                case Boundary::bounce:
                    startDeclickTail (deck, deck.position, R, freeTailWeight (deck), fades.bounce);
                    tailsSounding = anyTailSounding (deck);
                    reflectIntoRegion (deck, region);
                    break;
            }
        }

        deck.lastReverse = s.reverse;
        deck.lastStep = R;
    }

    for (int ch = 2; ch < numOut; ++ch)
        output.clear (ch, start, n);

    if (deck.parked)
        deck.gate.setTargetValue (0.0f);

    publishDeckState (deck, N, regionStart, L);
}
