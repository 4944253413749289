#pragma once

#include "NeedlePath.h"
#include "PatternModel.h"

#include <vector>

// Placing a segment (any pattern: a factory pattern, a basic one or a user segment) over a range
// of an edited pattern. The segment's two curves replace the base's inside the range, mapped onto
// it, scaled about their rest value and tilted so that the inserted part starts and ends exactly
// on the base curve. Message thread, on copies: nothing here touches the slot bank.

// What a splice needs of the editor around it: the grid it snaps to, the loop region's length in
// seconds, the tempo, and how else the deck plays a pattern there. The editor fills it from its
// canvas and what the slot plays over.
struct SpliceContext
{
    float gridSteps = 4.0f;    // grid steps across the whole edited pattern, at least 1
    double loopSeconds = 0.0;  // the loop region in seconds of sample; 0 without a sample
    double bpm = 120.0;        // the tempo; at least 1

    // The rest of what the slot plays over (the rate factor, the platter's smoothing, its speed
    // at the note); its loop length and tempo are the two above.
    NeedleMaterial deck;

    // gridDivisions per beat across the edited pattern; 4 steps while there is none.
    static float gridStepsFor (int gridDivisions, const KorvanePatternPreset* editedPattern) noexcept;

    // x on the nearest grid line (halves away from zero), within 0 .. 1.
    float snapX (float x) const noexcept;
    // The same without the clamp.
    float snapXUnclamped (float x) const noexcept;

    // Not finite or below 1 bpm reads as 120 and 1; a loop that is not a finite positive length
    // reads as no sample.
    double tempo() const noexcept;
    double loopLength() const noexcept;
};

// The slope of a curve at x, measured over +-1e-4 inside 0 .. 1; 0 for a stepped curve.
float curveSlopeAt (const std::vector<CurvePoint>& curve, bool stepped, float fallback, bool smooth,
                    float x) noexcept;

struct SpliceRange
{
    float start = 0.0f;
    float end = 0.0f;
    float width() const noexcept { return end - start; }
};

// Replaces the part of `destination` inside the range by `source` mapped onto it (x 0 .. 1 of the
// source onto start .. end), its swing about the lane's rest value (0.5 for positions and the
// crossfader, 0 for speeds) multiplied by `scale` and tilted to meet the destination at both ends
// with Bezier joins; values stay within the range of the curve's `kind`. Outside the range the
// destination draws exactly as before where its points allow it. At most 256 points remain: the
// flattest points other than the joins go first.
void spliceCurve (SpliceRange range, std::vector<CurvePoint>& destination, const std::vector<CurvePoint>& source,
                  bool stepped, float fallback, bool smooth, CurveKind kind, float scale);

// Whether the segment can be placed on the base without cutting a needle path short: a speed
// base under a position segment, or a speed segment on a position base, is placed as the needle
// path it plays, and that path must fit into position points (see needlePathPoints).
bool splicePathsFit (const SpliceContext& context, const KorvanePatternPreset& segment, const KorvanePatternPreset& base);

// `base` with `segment` placed at startX (0 .. 1 of the pattern, snapped to the grid) over
// widthBeats (cut to the room left), its record lane scaled by `scale`. A position segment turns
// a speed base into a position pattern; a speed segment on a position base is integrated first.
// Any argument that is not
// finite, or a needle path that does not fit (splicePathsFit), leaves the base as it is. The
// result is sanitised, and its needle starts where its path starts.
KorvanePatternPreset spliceSegment (const SpliceContext& context, const KorvanePatternPreset& segment,
                                    const KorvanePatternPreset& base, float startX, float widthBeats, float scale);

// The scale a placement plays as drawn with: `scale`, or where the placed part of a needle path
// would move the needle faster than the deck's top speed over the context's sample and tempo (the
// needle would fall behind and stay behind for the rest of the pass), the largest smaller swing
// the deck can follow. A placement whose tilt alone is too fast keeps `scale`.
float playableSpliceScale (const SpliceContext& context, const KorvanePatternPreset& segment,
                           const KorvanePatternPreset& base, float startX, float widthBeats, float scale);
