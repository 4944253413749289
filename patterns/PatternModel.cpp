/*
 * Gives each curve kind its value range and brings curves and whole presets into range. A value
 * that is not finite is replaced first and only then clamped. Points are sorted by x and cut to
 * the point limit. Equality compares every stored field with ==.
 */
#include "PatternModel.h"

#include "CurveEvaluation.h"

#include <algorithm>
#include <cstring>

CurveRange curveRangeOf (CurveKind kind) noexcept
{
    switch (kind)
    {
        // The speed range is symmetric about 0, so backward speeds get the same limit as forward
        // ones.
        case CurveKind::Speed:      return { (float) -maxPlatterSpeed, (float) maxPlatterSpeed };
        case CurveKind::Position:   return { -16.0f, 17.0f };
        case CurveKind::Crossfader: return { 0.0f, 1.0f };
    }

    // Reached only by a kind outside the three enumerators, such as a cast int; it gets the
    // fader's range.
    return { 0.0f, 1.0f };
}

bool isFiniteFloat (float v) noexcept
{
    std::uint32_t bits;
    // memcpy reads the float's bits without the aliasing a pointer cast would bring.
    std::memcpy (&bits, &v, sizeof (bits));
    return (bits & 0x7f800000u) != 0x7f800000u;
}

namespace
{
    // Not finite becomes `otherwise`, then the value is clamped. The order matters: clamping a
    // NaN would leave it NaN, and an infinity must not land on a range end.
    float finiteOr (float v, float otherwise) noexcept
    {
        return isFiniteFloat (v) ? v : otherwise;
    }

    // Positions on the time axis: not finite or negative is 0, beyond 1 is 1.
    float sanitiseUnit (float v) noexcept
    {
        if (! isFiniteFloat (v) || v < 0.0f)
            return 0.0f;

        return v > 1.0f ? 1.0f : v;
    }
}

void sanitiseCurve (std::vector<CurvePoint>& curve, float yMin, float yMax)
{
    // A handle offset may span the whole range either way, so a handle on a point at yMin can
    // reach yMax.
    const auto handleSpan = yMax - yMin;

    for (auto& p : curve)
    {
        p.x = sanitiseUnit (p.x);
        p.y = clampTo (finiteOr (p.y, 0.0f), yMin, yMax);

        const auto rawType = static_cast<std::int32_t> (p.type);
        // Clamped on the raw integer: a stored 7 becomes 3 (Bezier), and -1 becomes 0 (Smooth).
        p.type = static_cast<CurvePointType> (rawType < 0 ? 0 : (rawType > 3 ? 3 : rawType));

        // Incoming handles may only reach back in x (-1 .. 0); outgoing ones only forward (0 ..
        // 1).
        p.inX  = clampTo (finiteOr (p.inX, 0.0f), -1.0f, 0.0f);
        p.outX = sanitiseUnit (p.outX);
        p.inY  = clampTo (finiteOr (p.inY, 0.0f), -handleSpan, handleSpan);
        p.outY = clampTo (finiteOr (p.outY, 0.0f), -handleSpan, handleSpan);
    }

    // Stable, so points sharing one x (a jump) keep their relative order.
    std::stable_sort (curve.begin(), curve.end(),
                      [] (const CurvePoint& a, const CurvePoint& b) { return a.x < b.x; });

    // Cut after sorting, so the points dropped are those with the largest x.
    if (curve.size() > maxCurvePoints)
        curve.resize (maxCurvePoints);
}

void KorvanePatternPreset::sanitise()
{
    const auto recordRange = curveRangeOf (recordKind());
    sanitiseCurve (record, recordRange.yMin, recordRange.yMax);

    const auto faderRange = curveRangeOf (CurveKind::Crossfader);
    sanitiseCurve (fader, faderRange.yMin, faderRange.yMax);

    note = note < firstNote ? firstNote : (note > lastNote ? lastNote : note);
    // A length that is not finite takes the 2-beat default before the clamp, so an infinity never
    // becomes 64.
    lengthBeats = clampTo (finiteOr (lengthBeats, defaultLengthBeats), minLengthBeats, maxLengthBeats);
    startPos = clampTo (finiteOr (startPos, defaultStartPos), 0.0f, 1.0f);
}

float KorvanePatternPreset::positionAt (float x) const noexcept
{
    const auto p = evaluateCurve (record, x, false, startPos, true);
    // A curve value beyond the loop, such as 1.25, reads as the loop's end (1) here.
    return clampTo (finiteOr (p, defaultStartPos), 0.0f, 1.0f);
}

bool operator== (const CurvePoint& a, const CurvePoint& b) noexcept
{
    return a.x == b.x && a.y == b.y && a.type == b.type
        && a.inX == b.inX && a.inY == b.inY && a.outX == b.outX && a.outY == b.outY;
}

bool operator== (const KorvanePatternPreset& a, const KorvanePatternPreset& b) noexcept
{
    // All five flags, the name and both curves must match point by point; a single differing
    // handle makes two presets unequal.
    return a.name == b.name && a.note == b.note && a.lengthBeats == b.lengthBeats
        && a.startPos == b.startPos && a.faderStepped == b.faderStepped && a.loop == b.loop
        && a.loopSample == b.loopSample && a.recordPosition == b.recordPosition
        && a.faderStandalone == b.faderStandalone && a.record == b.record && a.fader == b.fader;
}
