#pragma once

#include "patterns/PatternModel.h"

#include <utility>
#include <vector>

// Curve points and patterns as the tests and the benchmarks write them. Nothing here sanitises:
// a test that hands the code an out-of-range value gets exactly that value through.
namespace patterntest
{
// A point of a curve; the handles matter only to a Bezier point. The type is a plain number so
// that a test can write one outside the enum.
inline CurvePoint point (float x, float y, int type = 0, float inX = 0, float inY = 0, float outX = 0, float outY = 0)
{
    return { x, y, static_cast<CurvePointType> (type), inX, inY, outX, outY };
}

inline CurvePoint point (float x, float y, CurvePointType type, float inX = 0, float inY = 0, float outX = 0, float outY = 0)
{
    return { x, y, type, inX, inY, outX, outY };
}

inline CurvePoint linear (float x, float y) { return point (x, y, CurvePointType::Linear); }

// A pattern of `beats` beats whose record curve is the platter's speed; the needle starts at
// `startPos` of the loop region.
inline KorvanePatternPreset speedPattern (std::vector<CurvePoint> record, float beats = 2.0f, float startPos = 0.5f)
{
    KorvanePatternPreset p;
    p.lengthBeats = beats;
    p.startPos = startPos;
    p.record = std::move (record);
    return p;
}

// A pattern of `beats` beats whose record curve is the needle's position in the loop region.
inline KorvanePatternPreset positionPattern (std::vector<CurvePoint> record, float beats = 2.0f, float startPos = 0.5f)
{
    auto p = speedPattern (std::move (record), beats, startPos);
    p.recordPosition = true;
    return p;
}
}
