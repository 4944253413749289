#pragma once

#include "PatternModel.h"
#include "engine/PlatterSpeed.h"

// One evaluation rule for every reader of a curve, from the audio thread's playback to the
// editor's drawing. Pure functions: they read only their arguments, allocate nothing and take
// no locks, so the audio thread may call them on published presets.
//
// How each curve is evaluated everywhere:
//   record curve of a speed pattern     stepped false        smooth true   fallback 1
//   record curve of a position pattern  stepped false        smooth true   fallback startPos
//   fader curve                         stepped faderStepped smooth false  fallback 1

// The curve's value at x. Before the first point and beyond the last the end values hold; an
// empty curve gives `fallback`. `stepped` holds every point's value until the next point;
// `smooth` lets Smooth points use monotone cubic Hermite segments (otherwise straight lines).
// Expects a sorted curve (every sanitised curve is); a NaN x reads as the first point's value.
float evaluateCurve (const CurvePoint* points, std::size_t numPoints, float x,
                     bool stepped, float fallback, bool smooth) noexcept;

inline float evaluateCurve (const std::vector<CurvePoint>& curve, float x,
                            bool stepped, float fallback, bool smooth) noexcept
{
    return evaluateCurve (curve.data(), curve.size(), x, stepped, fallback, smooth);
}

// The slope dy/dx used at point `index` by smooth and Bezier segments: a Bezier point's own
// handle where it has one, else monotone (PCHIP) tangents that are 0 at peaks and troughs.
float curveTangentAt (const CurvePoint* points, std::size_t numPoints, std::size_t index) noexcept;

inline float curveTangentAt (const std::vector<CurvePoint>& curve, std::size_t index) noexcept
{
    return curveTangentAt (curve.data(), curve.size(), index);
}

// A piece of a curve as the cubic Bezier it is drawn with: control points in x and in y.
struct CurvePiece
{
    float x[4];
    float y[4];
};

// The piece from point `index` to the next one, exactly as evaluateCurve draws it (Smooth and
// Linear pieces too, as the Bezier they are). False where the piece is no cubic: a stepped
// curve, a Hold point, no next point, or two points closer than 1e-6 in x.
bool curvePieceAt (const CurvePoint* points, std::size_t numPoints, std::size_t index, bool stepped, bool smooth,
                   CurvePiece& piece) noexcept;

inline bool curvePieceAt (const std::vector<CurvePoint>& curve, std::size_t index, bool stepped, bool smooth,
                          CurvePiece& piece) noexcept
{
    return curvePieceAt (curve.data(), curve.size(), index, stepped, smooth, piece);
}

// The parameter t (0 .. 1) at which the piece passes x, found as evaluateCurve finds it.
float curvePieceParameterAt (const CurvePiece& piece, float x) noexcept;

// The piece cut at parameter t into the part before and the part after (de Casteljau): each
// part draws exactly its share of the piece.
void splitCurvePiece (const CurvePiece& piece, float t, CurvePiece& before, CurvePiece& after) noexcept;

// A speed as the pattern player plays it: held to the platter's limit, and 0 where it is not
// finite (worked out of values that were not), rather than the limit.
// v held to lo..hi. A value that is not a number stays one: callers that must not keep one
// replace it first.
constexpr float clampTo (float v, float lo, float hi) noexcept
{
    return v < lo ? lo : (v > hi ? hi : v);
}

float playablePatternSpeed (float speed) noexcept;
double playablePatternSpeed (double speed) noexcept;

// Platter speed at x, -4 .. 4. A speed pattern reads its record curve; a position pattern turns
// the slope of its needle position into a speed. loopSeconds: the loop region's length in
// seconds of material (0 without a sample); beatsPerSecond: the tempo in effect; rateFactor:
// seconds of material the deck plays per second at speed 1; lengthBeats: the effective length
// of the playing pattern (0 or less: the preset's own).
float patternSpeedAt (const KorvanePatternPreset& preset, float x, double loopSeconds,
                      double beatsPerSecond, double rateFactor, double lengthBeats) noexcept;

// The pattern's crossfader value at x, 0 .. 1.
float patternFaderAt (const KorvanePatternPreset& preset, float x) noexcept;
