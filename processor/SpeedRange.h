#pragma once

// The mapping of the `speed` parameter: half the control's travel covers -1.25..1.25, and the
// ends rise steeply to the platter's limit, so fine speeds around normal are easy to reach by hand.
namespace speedRange
{
    float convertFrom0To1 (float rangeStart, float rangeEnd, float normalised);
    float convertTo0To1 (float rangeStart, float rangeEnd, float value);
    float snapToLegalValue (float rangeStart, float rangeEnd, float value);
}
