#pragma once

// The mapping of the `speed` parameter: half the control's travel covers -1.25..1.25, and the
// ends rise steeply to +-4, so fine speeds around normal are easy to reach by hand.
namespace speedRange
{
    constexpr double maxSpeed = 4.0;

    float convertFrom0To1 (float rangeStart, float rangeEnd, float normalised);
    float convertTo0To1 (float rangeStart, float rangeEnd, float value);
    float snapToLegalValue (float rangeStart, float rangeEnd, float value);
}
