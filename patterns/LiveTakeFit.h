#pragma once

#include "patterns/LiveTake.h"
#include "patterns/PatternModel.h"

#include <vector>

// Turns a finished live take (a point every few milliseconds) into two editable curves: a
// needle-position curve of at most 240 Bezier points that follows the movement without the
// jitter of the hand, and a crossfader curve that is either clean steps (the user only cut the
// sound on and off) or a simplified line. Message thread; allocates freely.

// One fitted point: seven fields, in this order. Handles are offsets as in CurvePoint and are
// zero unless isBezier.
struct FitPoint
{
    float x = 0.0f;  // 0 .. 1 of the take
    float y = 0.0f;
    bool isBezier = false;
    float inX = 0.0f, inY = 0.0f, outX = 0.0f, outY = 0.0f;
};

// An entry of the key list of the position curve.
struct FitKey
{
    int index = 0;      // sample of the resampled track, 0 .. N
    bool flat = false;  // a turning point: its slope is forced to 0

    // A corner: the needle's track runs straight up to here and straight on from here at
    // another slope (a reflection at a Bounce edge, a halt at a Stop edge, a push of the hand).
    // The key takes the slope of each side and the place where the two lines meet, which the
    // smoothing and the capture's points every few milliseconds have rounded off the track.
    bool corner = false;
    double inSlope = 0.0, outSlope = 0.0;  // per unit of x
    double value = 0.0;
};

struct LiveTakeFit
{
    bool valid = false;              // the take gave curves
    std::vector<FitPoint> record;    // needle position in loop lengths
    std::vector<FitPoint> fader;     // crossfader
    bool faderStepped = false;       // the crossfader curve is a step curve
    float startPos = 0.5f;           // the position curve's first value
    bool movedInside = false;        // the movement was moved by part of a loop length to fit the curve
    bool compressed = false;         // a movement wider than a curve can hold was squeezed into it
    bool simplified = false;         // more moves than a curve holds keys for: it misses some
    int jumpCount = 0;               // needle jumps ignored during the take
};

// What the sequencer shows when a take gives no curves (nothing is written then).
inline constexpr const char* takeTooShortText = "TAKE TOO SHORT - NOTHING WRITTEN";

// What it shows when the position curve had too few keys for the take's moves, so that it
// misses the needle in places.
inline constexpr const char* takeSimplifiedText = "TAKE SAVED  -  TOO MANY MOVES, SIMPLIFIED";

// secondsPerBeat: the take's mean beat in seconds of its time (the fit follows the needle to the
// millisecond); half a second (120 BPM) when not known.
LiveTakeFit fitLiveTake (const TakePoint* points, int count, float lengthBeats, bool endedEarly,
                         int jumpCount, double regionSeconds, double secondsPerBeat = 0.5);

inline LiveTakeFit fitLiveTake (const LiveTakeSnapshot& take)
{
    return fitLiveTake (take.points.data(), (int) take.points.size(), take.lengthBeats, take.endedEarly,
                        take.jumpCount, take.regionSeconds, take.secondsPerBeat);
}

// Ramer-Douglas-Peucker with vertical distances, single precision.
std::vector<FitPoint> simplifyCurve (const std::vector<FitPoint>& points, float tolerance);

// Why a key search ended.
enum class KeySearchEnd
{
    converged,     // a refinement pass added nothing: every sample lies within the tolerance
    keyLimit,      // the list holds 240 keys, and the curve still misses the track somewhere
    tooFewKeys     // fewer than 2 keys
};

// The key points of the smoothed track m(0 .. N) with slopes d: turning points (hysteresis
// 2 * tolerance; where there are more than the list holds, the pairs with the smallest swing
// between them go), the two ends, then Hermite refinement, the span that misses most first,
// until every sample lies within the tolerance or the list holds 240 keys. With a cornerSpan
// (samples; 0: none), a turning point or a new key where the track meets a corner becomes a
// corner key, and the refinement leaves the rounded samples within cornerSpan of a corner alone.
KeySearchEnd selectKeyPoints (const std::vector<double>& m, const std::vector<double>& d, int N,
                              std::vector<FitKey>& keys, double tolerance, int cornerSpan = 0);

// Position points become Bezier points with their handles, crossfader points Smooth points.
std::vector<CurvePoint> toCurvePoints (const std::vector<FitPoint>& points);

// The steps of the fit, one law each, for the tests and the benchmark.
namespace takefit
{
    // The most keys a position curve takes: a take of quick moves needs more than a hundred,
    // and a curve holds 256 points.
    inline constexpr size_t maxKeys = 240;

    struct Sample
    {
        float x = 0.0f, y = 0.0f;
    };

    struct Samples
    {
        std::vector<Sample> position, fader;
    };

    // Times as fractions of the take, keeping points at least 1e-6 apart; points with a value
    // that is not finite are skipped. Fewer than 2 samples: the take is too short.
    Samples normaliseTimes (const TakePoint* points, int count, float lengthBeats);

    // Subtracts the whole loop turns before the lap the take starts on (lapOfStart).
    void removeLoopTurns (std::vector<Sample>& position);

    // A sample per millisecond of the take's time (secondsPerBeat: 0.5 when not a positive
    // number), 192 .. 131072.
    int resampledLength (float lengthBeats, double secondsPerBeat);

    // The position samples read linearly at i / N for i = 0 .. N.
    std::vector<double> resample (const std::vector<Sample>& position, int N);

    // Gaussian of 1 sample standard deviation; the ends extended by point reflection.
    std::vector<double> smooth (const std::vector<double>& track);

    // Central slopes over +-2 samples, per unit of x.
    std::vector<double> slopes (const std::vector<double>& m);

    // The smoothed position track of a take, with its slopes: what the position curve follows.
    struct Track
    {
        int N = 0;
        std::vector<double> m, d;
        // How far from a corner the track runs straight again, in samples: beyond the capture's
        // step between points and the smoothing.
        int cornerSpan = 0;
    };

    // The smoothed track of a take's position samples (times as normaliseTimes gives them): the
    // loop turns before its lap removed, held to x = 1, resampled, smoothed, with its slopes.
    Track positionTrack (std::vector<Sample> position, float lengthBeats, double secondsPerBeat);

    // What fitting the track into the position range did.
    struct Placement
    {
        bool moved = false;
        bool compressed = false;
    };

    // A position curve holds -16 .. 17 loop lengths, and its points may lie on any lap: the
    // needle wraps round the loop as the curve passes the loop's ends. So a take that wrapped is
    // kept across laps as it was played, and only a track that leaves the range is changed:
    // moved by whole laps when that brings it inside (where the needle wraps it plays the same;
    // a take made in Bounce never leaves the loop), by part of a lap when no whole number does
    // (moved), squeezed onto the range when it is wider (moved and compressed). A track inside
    // (to rounding) is left alone.
    Placement fitIntoPositionRange (Track& track);

    // Three milliseconds of material in loop lengths.
    double keyTolerance (double regionSeconds);

    struct KeySearch
    {
        std::vector<FitKey> keys;
        double tolerance = 0.0;  // the tolerance the keys were found at
        KeySearchEnd end = KeySearchEnd::converged;  // of the search at the tolerance asked for
        double miss = 0.0;       // the farthest the curve lies from the track (corners' rounding aside)
    };

    // The farthest the curve through the keys lies from the track, leaving out the samples a
    // corner's rounding took off its lines.
    double largestMiss (const Track& track, const std::vector<FitKey>& keys);

    // selectKeyPoints over the track, corners and all, at the tolerance. Where 240 keys cannot
    // hold the take to it, the keys spent on the worst misses, or those of the first tolerance
    // widened by 1.4 a run (24 runs at most) that they hold the take to, whichever miss less.
    // (Widening alone left four fifths of a long take of quick moves more than 10 ms off.)
    KeySearch searchKeys (const Track& track, double tolerance);

    // Bezier points whose handles reproduce the cubic Hermite of each pair of keys.
    std::vector<FitPoint> positionCurve (const Track& track, const std::vector<FitKey>& keys);

    // The crossfader switched only between (nearly) closed and open.
    bool isSteppedFader (const std::vector<Sample>& fader);

    // One point per switch of the crossfader's state (above 0.5 or not), starting at x = 0.
    std::vector<FitPoint> faderSteps (const std::vector<Sample>& fader);

    // Removes the two points around the narrowest gap (a cut or an opening together with its
    // return) while that gap is narrower than minWidth, then while pointLimit or more points
    // remain; the gap after the first point is never chosen, and of equal gaps the first goes.
    void removeShortPulses (std::vector<FitPoint>& steps, float minWidth, size_t pointLimit);
}
