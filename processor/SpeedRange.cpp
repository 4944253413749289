/*
 * Maps a normalised parameter value to a platter speed within plus or minus maxPlatterSpeed and
 * back, along an odd cubic curve that changes slowest near zero, and snaps speeds to thousandths
 * within the range.
 */
#include "processor/SpeedRange.h"

#include "engine/PlatterSpeed.h"

#include <algorithm>
#include <cmath>

namespace speedRange
{
float convertFrom0To1 (float, float, float normalised)
{
    const double c = std::clamp ((double) normalised, 0.0, 1.0);
    const double x = 2.0 * c - 1.0;
    const double m = std::abs (x);
    const double sign = x < 0.0 ? -1.0 : 1.0;
    // The midpoint 0.5 gives 0; 0.75 gives x = 0.5 and 0.0625 + 0.25, so 0.3125 of the maximum.
    return (float) (maxPlatterSpeed * sign * (0.5 * m * m * m + 0.5 * m));
}

float convertTo0To1 (float, float, float value)
{
    // Cardano's formula for the real root of 0.5 s^3 + 0.5 s = b.
    const double b = std::min (std::abs ((double) value) * (1.0 / maxPlatterSpeed), 1.0);
    const double d = std::sqrt (b * b + 1.0 / 27.0);
    double s = std::cbrt (b - d) + std::cbrt (b + d);
    if (value < 0.0f)
        s = -s;
    return (float) std::clamp ((s + 1.0) * 0.5, 0.0, 1.0);
}

float snapToLegalValue (float rangeStart, float rangeEnd, float value)
{
    // Rounds to the nearest 0.001 before clamping to the range.
    const float r = std::round (value * 1000.0f) / 1000.0f;
    if (rangeStart > r)
        return rangeStart;
    return std::min (rangeEnd, r);
}
}
