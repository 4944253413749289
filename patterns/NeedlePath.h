#pragma once

#include "CurveEvaluation.h"
#include "PatternModel.h"
#include "engine/BoundaryMode.h"

#include <memory>
#include <vector>

// Where a pattern takes the needle, decided once for every reader: the pattern player's own speed
// law turned into a path, the fold of that path into the loop region as the deck plays it, where
// the needle starts, where a new point goes, and how fast a path may move.
//
// Positions are loop lengths from the loop start, and a path is continuous: a speed that carries
// the needle past the loop's end goes on to 1.2, 1.5 ... (a position pattern plays the slope of
// its curve, so a path folded back into 0 .. 1 would play every fold as a sweep backwards at full
// speed). Only a view folds it, to show where in the loop region the needle is.

// What the deck does at the loop region's edges while a pattern plays: wrap round (the Stop and
// Loop boundary modes; a pattern never stops at an edge) or reflect (Bounce).
enum class LoopEdge
{
    wrap,
    bounce
};

// The edge a pattern meets in a boundary mode.
LoopEdge loopEdgeOfBoundaryMode (BoundaryMode boundaryMode) noexcept;

// What a pattern is played over: the loop region's length in seconds of sample (not a positive
// length: no sample), the tempo the patterns play at (the host's, when they follow one), the
// deck's rate factor (the host's tempo over the BPM knob's under BPM SYNC, else 1) and the loop
// region's edge.
struct NeedleMaterial
{
    double loopSeconds = 0.0;
    double bpm = 120.0;
    double rateFactor = 1.0;
    LoopEdge edge = LoopEdge::wrap;

    // How the deck is fed: the output rate, and the grid of samples from the note on which the
    // pattern player gives it speeds (patternSpeedGridFrames), straight lines in between. Where
    // a pattern's speed jumps, the jump is drawn across one step of that grid, as it plays.
    double sampleRate = 44100.0;
    int chunkFrames = 32;

    // How the platter follows those speeds: the pole per output sample of each of its two
    // smoothing stages while the motor drives it and while it spins up (0: it follows at once),
    // for a speed pattern [0] and a position pattern [1]; the speed the motor turns it at when
    // the note comes, and whether it is spinning up then (its motor was off): platterUnderMotor.
    // A pattern that carries the needle on begins from the end of its own pass instead
    // (patternPlatterAtStart). The deck's pole law (platterSmoothingCoefficient) gives the poles
    // and the sequencer fills them in; without them the path is the pattern's own.
    double drivenPole[2] { 0.0, 0.0 };
    double spinUpPole[2] { 0.0, 0.0 };
    double speedBefore = 1.0;
    bool spinningUp = false;

    bool hasSample() const noexcept;

    // Loop lengths a pass of `lengthBeats` travels at normal speed; 0 without a sample.
    double loopsPerPass (double lengthBeats) const noexcept;

    // The fastest a speed pattern's value plays, in its own units: the deck holds the platter's
    // speed, the value times the rate factor, to the top speed.
    double topPatternSpeed() const noexcept;

    // The fastest a path may rise or fall, in loop lengths per pass, for the deck to follow it.
    double steepestPlayableSlope (double lengthBeats) const noexcept;

    // The closest two points of a needle path may lie, as a share of a pass of `lengthBeats`:
    // six of the deck's chunks, at most a sixteenth of the pass. Closer, the step between them is
    // a jump no needle can make, which it plays as a dash at the top speed across one step of
    // the player's grid; edits of a record lane keep its points this far apart.
    float narrowestPathStep (double lengthBeats) const noexcept;

    bool operator== (const NeedleMaterial& o) const noexcept;
    bool operator!= (const NeedleMaterial& o) const noexcept { return ! operator== (o); }
};

//==============================================================================
// The fold: where in the loop region (0 .. 1) the deck plays a path position, for a path that
// starts inside the loop. Wrap: a position within 0 .. 1 as it is, any other folded in (1.25 is
// 0.25, 2 is 1, -0.2 is 0.8, -1 is 0). Bounce: every second lap mirrored (1.25 is 0.75, 2 is 0,
// -0.2 is 0.2). NaN reads as 0.
float foldIntoLoop (double position, LoopEdge edge = LoopEdge::wrap) noexcept;

// The same in double precision, for arithmetic that must land on a lap's ends exactly.
double foldIntoLoopPrecisely (double position, LoopEdge edge) noexcept;

// The start of the lap a position lies on: 0 for 0 .. 1, 1 for 1.25 and for 2, -1 for -0.2 and
// for -1 (a lap holds its top end, as the loop holds 1; below the loop its bottom end).
double lapOf (double position) noexcept;

// The lap a path that starts at `start` runs on: lapOf (start), where a start within rounding of
// a lap's end counts as on that end (0 and 1 start the loop's own lap, 2 the lap from 1). So the
// residue rounding leaves there never chooses the lap: a take begun at the loop start may leave
// -3.25e-19 or +4.07e-19, and a lap chosen by that sign plays the whole take upside down in
// Bounce.
double lapOfStart (double start) noexcept;

// How near a lap's end a start counts as on it, in loop lengths: above any rounding of a curve
// value, far below anything a needle plays.
inline constexpr double lapEndSlack = 1.0e-6;

// Which way a rising path shows on the lap of `position`: +1 up, -1 down (a lap Bounce mirrors).
int foldDirection (double position, LoopEdge edge) noexcept;

// The lap of a new point: the position shown at `shown` (0 .. 1 of the loop) on the lap of
// `near` or on one beside it, whichever lies nearest to `near`.
double unfoldNear (float shown, double near, LoopEdge edge) noexcept;

//==============================================================================
// Where the needle starts: for a position pattern with points, its curve's first value less the
// lap the curve starts on (a path drawn from 1.25 starts a quarter of the way in); otherwise its
// startPos.
float startPositionOf (const KorvanePatternPreset& pattern) noexcept;

// The lap a position curve starts on: lapOfStart of its first value (`fallback` without points).
double curveStartLap (const std::vector<CurvePoint>& curve, float fallback) noexcept;

// How far a position pattern's curve lies from the path it plays: the lap the curve starts on
// (lapOfStart of its first value; the curve less this starts inside the loop). 0 for a speed
// pattern.
double curveOffsetOf (const KorvanePatternPreset& pattern) noexcept;

//==============================================================================
// The path a pattern plays, x (0 .. 1 of the pass) to the needle's position, as the pattern
// player drives the deck: from startPositionOf (pattern) (the start every commit gives it), at
// the speed patternSpeedAt gives at each moment. A speed pattern integrates its speed curve
// (exactly, piece by piece); a position pattern follows its curve, except where the curve asks
// for more than the top speed: there the needle falls behind, and stays behind, as it does on
// the deck. Where the speed jumps (a position curve's step, a held speed), or the platter
// smooths the speed (SMOOTH), the path is stepped chunk by chunk and sample by sample as the deck
// plays it, from the platter the note starts the pattern with (patternPlatterAtStart). Without a
// sample a speed pattern stays at its start and a position pattern is drawn as its curve.
class NeedlePath
{
public:
    // maxSteps bounds the chunks stepped through where the path is stepped (a small preview may
    // ask for fewer; past it several chunks make one step, each at its mean speed).
    NeedlePath (const KorvanePatternPreset& pattern, const NeedleMaterial& material, int maxSteps = 1 << 18);

    // For a speed pattern: the curve a position pattern draws to play as this pattern plays. Its
    // platter smooths the speed its curve asks for again, by at most the SMOOTH a speed pattern
    // takes, so the curve runs a little ahead of the needle wherever the speed changes.
    static NeedlePath positionCurveOf (const KorvanePatternPreset& speedPattern, const NeedleMaterial& material);

    // The position at x, continuous.
    double at (float x) const noexcept;

    // The same where the deck plays it in the loop region.
    float shownAt (float x) const noexcept;

    // Where a curve value of the pattern shows (a position pattern's point, a pasted height).
    float showCurveValue (double y) const noexcept;

    // Whether the deck follows every part of the path at less than its top speed.
    bool isWithinTopSpeed() const noexcept { return withinTopSpeed; }

    // How far from a curve value of the pattern at x the needle passes, in loop lengths: where
    // a position pattern asks for more than the top speed, how far behind its point it falls.
    double missBy (float x, double y) const noexcept;

    const NeedleMaterial& material() const noexcept { return materialUsed; }

private:
    enum class Kind { still, speed, curve, table };

    struct Piece
    {
        float x0 = 0.0f, x1 = 0.0f;
        double before = 0.0;  // integral of the speed from 0 to x0
        bool constant = true;
        bool clamped = false;
        float value = 0.0f;   // a constant piece's speed
        float cx[4] {}, cy[4] {};
    };

    double speedIntegral (float x) const noexcept;
    double pieceIntegral (const Piece&, float x) const noexcept;
    void buildSpeedPieces (const KorvanePatternPreset&);
    void buildTable (const KorvanePatternPreset&, int maxSteps, bool forPositionCurve = false);
    bool smoothsSpeed (bool positionPattern) const noexcept;
    float playableSpeed (float speed) const noexcept;  // a speed value as the deck plays it

    NeedleMaterial materialUsed;
    Kind kind = Kind::still;
    double start = 0.5;
    double scale = 0.0;       // loop lengths per unit of speed and of x
    double offset = 0.0;      // curve value less path value (position patterns)
    bool withinTopSpeed = true;
    std::vector<CurvePoint> curve;
    float fallback = 0.5f;
    std::vector<Piece> pieces;
    std::vector<float> tableX;   // chunk ends, 0 .. 1 of the pass
    std::vector<double> table;   // the path there
    std::vector<float> tableSpeed;  // and the platter's speed
    double tableLoopsPerPass = 0.0; // loops a pass travels at speed 1 (the rate factor in the speeds)
};

// Keeps the last path built, so that a view asking many times between edits builds it once.
class NeedlePathCache
{
public:
    const NeedlePath& get (const KorvanePatternPreset& pattern, const NeedleMaterial& material, int maxSteps = 1 << 18);

private:
    KorvanePatternPreset key;
    NeedleMaterial keyMaterial;
    int keySteps = 0;
    std::unique_ptr<NeedlePath> path;
};

//==============================================================================
// The steepest the curve rises or falls in its pieces that lie within `from` .. `to` (0 .. 1 of
// the pass), in its units per pass; a jump there (two points at one x, or a Hold point's step to
// the next value) counts as infinite.
double steepestSlopeOf (const std::vector<CurvePoint>& curve, float from, float to) noexcept;

//==============================================================================
// The needle path of a pattern as a position curve: a position pattern's own record curve, or
// for a speed pattern Smooth points on its own path (without the platter's smoothing, which
// plays on the points again): nine at x = k/8, or 17, 33 ... up to 256 evenly spaced where fewer
// would stray from the path by more than half a hundredth of a loop.
// The points move by whole laps when that keeps them within the position range (-16 .. 17; the
// fold, and so the sound, is the same). False, and `points` untouched, when no such curve holds
// the path: it spans more than the range, or turns too often for 256 points.
bool needlePathPoints (const KorvanePatternPreset& pattern, const NeedleMaterial& material,
                       std::vector<CurvePoint>& points);

// The same, for callers that take a cut path over none: beyond the range the points stop at it.
// loopSeconds is the loop region's length in seconds of sample, bpm the tempo.
std::vector<CurvePoint> speedToPositionCurve (const KorvanePatternPreset& pattern,
                                              double loopSeconds, double bpm);
