#pragma once

#include "PatternModel.h"

#include <vector>

// Where a pattern takes the needle. Positions are loop lengths from the loop start, and the path
// is continuous: a speed that carries the needle past the loop's end goes on to 1.2, 1.5 ...
// (a position pattern plays the slope of its curve, so a path folded back into 0 .. 1 would
// play every fold as a sweep backwards at full speed). Only a view folds it, to show where in
// the loop region the needle is.

// The needle position a speed curve has reached at x (0 .. 1 of the pattern), starting from
// startPos: the curve integrated over about 128 midpoint steps across the whole pattern.
// loopSeconds is the loop region's length in seconds of sample, bpm the tempo; without a sample
// (loopSeconds not a positive length) the needle stays at startPos.
double integrateSpeedCurve (const std::vector<CurvePoint>& speedCurve, float x, float startPos,
                            float lengthBeats, double loopSeconds, double bpm) noexcept;

// The needle path of a pattern as a position curve: a position pattern's own record curve, or for
// a speed pattern nine Smooth points at x = k/8 on its integrated path, within the position
// range (-16 .. 17). Without a sample every point lies at startPos.
std::vector<CurvePoint> speedToPositionCurve (const KorvanePatternPreset& pattern,
                                              double loopSeconds, double bpm);

// Where inside the loop region a position lies: a position within 0 .. 1 as it is, any other
// folded into 0 .. 1 (1.25 is 0.25, 2 is 1, -0.2 is 0.8, -1 is 0). NaN reads as 0.
float foldIntoLoop (double position) noexcept;

// The start of the lap a position lies on, as foldIntoLoop counts laps: 0 for 0 .. 1, 1 for
// 1.25 and for 2, -1 for -0.2 and for -1. position - lapOf (position) = foldIntoLoop (position).
double lapOf (double position) noexcept;
