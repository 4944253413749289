#pragma once

#include "PatternModel.h"
#include "engine/TwoStageSmoother.h"

// How a playing pattern moves the platter, written once for every reader: the pattern player
// feeding the deck and holding the needle to its path, and the sequencer's lanes drawing it.
//
// - PatternSpeedGrid: the speeds the deck takes, on a grid of patternSpeedGridFrames output
//   samples from the pass's start: the pattern's speed at each grid point, held to what the deck
//   can play, and straight lines between them.
// - PatternPlatter: the platter following those speeds through the deck's two smoothing stages,
//   on the pole of the spin-up until it is close to its target.
// - patternPlatterAtStart: the platter a pattern's first pass begins with.
//
// Audio thread safe: nothing here allocates, locks or frees.

// The deck takes a playing pattern's speeds on a grid of this many output samples from the note:
// the pattern's speed at each grid point, and straight lines between them, sample by sample,
// wherever the host's blocks and MIDI events cut the chunks. So what a pass plays does not depend
// on the host's block size, and the sequencer's lanes draw it (the deck's chunks are never longer).
inline constexpr int patternSpeedGridFrames = 32;

// The poles of the platter's two smoothing stages while a pattern drives it (platterSmoothingCoefficient
// of the pattern's inertia and spin-up times): 0 follows at once.
struct PlatterPoles
{
    double driven = 0.0;
    double spinUp = 0.0;
};

// The platter as a pattern drives it: its two smoothing stages, and whether the motor has brought
// it to the pattern's speeds yet (spinning up from a motor that was off, it follows the spin-up
// time until it is close). Speeds include the deck's rate factor.
struct PatternPlatter
{
    PatternPlatter() noexcept = default;
    PatternPlatter (double firstStage, double turning, bool byTheMotor) noexcept
        : stage1 (firstStage), speed (turning), driven (byTheMotor)
    {
    }

    double stage1 = 1.0;
    double speed = 1.0;
    bool driven = true;

    // One output sample towards `target`; the speed the needle moves at in it.
    double step (double target, const PlatterPoles& poles) noexcept;

    // n samples towards targets on a straight line (`from` one sample before the first, `to` at
    // the last), exactly as n steps; returns the sum of the n speeds.
    double ramp (double from, double to, int n, const PlatterPoles& poles) noexcept;

private:
    // The driven pole to the power of a ramp's length, kept: a walk's ramps are mostly of one.
    double poleKnown = -1.0, powerKnown = 0.0;
    int lengthKnown = 0;
};

// The platter when a pattern's note comes, as the motor drives it: turning at the `speed`
// control times the rate factor (backwards in reverse), or at rest and spinning up when the motor
// is off.
PatternPlatter platterUnderMotor (bool motorOn, double speed, bool reverse, double rateFactor) noexcept;

// The grid of a pass of `lengthBeats`, at `beatsPerSecond` and `sampleRate`, over a loop of
// `loopSeconds` at the deck's `rateFactor`. Beats count from the pass's start. An output sample
// takes the grid's speed in its middle: on each straight piece that is its mean, so a pass's
// samples move the needle exactly as far as the grid's speeds do, however the samples fall on it.
// The grid keeps the last two grid speeds it worked out, so a walk along it evaluates each grid
// point once.
class PatternSpeedGrid
{
public:
    PatternSpeedGrid (const KorvanePatternPreset& pattern, double lengthBeats, double beatsPerSecond, double sampleRate,
                      double rateFactor, double loopSeconds) noexcept;

    // The speed at beat b of the pass (a pattern speed, before the rate factor); on a grid
    // point, the pattern's own there.
    double at (double b) noexcept;

    // The speeds of samples 1 .. n after beat `from`, all in one pass, as one ramp the deck plays
    // (speeds from + (to - from) k / n for k = 1 .. n): exactly theirs on one straight piece of
    // the grid; across a grid point, a ramp whose samples add up to theirs.
    struct Ramp
    {
        double from, to;
    };
    Ramp rampOver (double from, int n) noexcept;

    // The sum of the speeds of samples 1 .. n after beat `from`, all in one pass.
    double sumAfter (double from, int n) noexcept;

    // The speed of the sample after beat `from` that crosses the pass's end into the next pass:
    // its share of each pass at that share's middle.
    double acrossEnd (double from) noexcept;

    // The platter follows the speeds of samples 1 .. n after beat `from`, all in one pass;
    // returns the sum of its speeds (rate factor included).
    double follow (PatternPlatter& platter, const PlatterPoles& poles, double from, int n) noexcept;

    // The fastest speed it gives: the top speed at its rate factor. Whether a speed it gave was
    // held there (the pattern asked for as much or more).
    double topSpeed() const noexcept { return top; }
    bool reachedTop() const noexcept { return atTop; }

    double beatsPerSample() const noexcept { return perSample; }
    double lengthBeats() const noexcept { return L; }
    double rateFactor() const noexcept { return rate; }

private:
    struct Piece
    {
        double start, end, from, to;  // beats, and the speeds there
    };

    // How near a grid point, in grid steps, a beat counted up chunk by chunk is on it.
    static constexpr double onGrid = 1.0e-7;

    double middleOf (double from, int i) const noexcept { return from + (i - 0.5) * perSample; }
    int lastOnPiece (const Piece& p, double from, int i, int n) const noexcept;
    double indexOf (double b) const noexcept;
    bool onePiece (double a, double b) const noexcept;
    double speedAt (double b) noexcept;
    Piece pieceAt (double b) noexcept;
    static double valueOn (const Piece& p, double b) noexcept;
    static double lineThrough (const Piece& p, double b) noexcept;

    struct Known
    {
        double beat = -1.0, speed = 0.0;
    };

    const KorvanePatternPreset& pattern;
    const double L, perSample, spacing, bps, rate, loop, top;
    Known kept[2];
    int next = 0;
    bool atTop = false;
};

// The platter a pattern's first pass begins with. A pattern that carries the needle on from pass
// to pass (loop and loopSample) begins it as every later pass begins: turning as the end of a
// pass leaves it, so the first pass plays as the ones after it. Any other pattern begins from
// `before`, the platter under the motor when the note comes, as every pass that takes the needle
// back to its start begins again.
// speedBefore, when given, receives the platter's speed one sample before the pass begins.
PatternPlatter patternPlatterAtStart (const KorvanePatternPreset& pattern, double lengthBeats, double beatsPerSecond,
                                      double sampleRate, double rateFactor, double loopSeconds,
                                      const PlatterPoles& poles, const PatternPlatter& before,
                                      double* speedBefore = nullptr) noexcept;
