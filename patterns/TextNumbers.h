#pragma once

#include <cstddef>

// Number reading for pattern text that may come from outside. The results equal those of
// juce::String::getDoubleValue / getIntValue and of the C atoi for every ordinary number, but
// digits strings of any length or exponent cannot overflow: integers saturate at the int range,
// doubles beyond the double range become +-infinity or +-0. (One more difference: getDoubleValue
// counts the zeros after the point as significant and reads 1e-22 written out in full as 0; here
// the digits after those zeros count.) Each reader takes the leading number
// of the text from `begin` to `end` (exclusive) and ignores what follows it; text that is not a
// number reads as 0.
namespace TextNumbers
{
    // Leading white space, an optional sign, "nan" / "inf" in any case, or digits with an
    // optional decimal point and exponent (getDoubleValue).
    double readDouble (const char* begin, const char* end) noexcept;

    // Leading white space, an optional "-", then decimal digits (getIntValue).
    int readInt (const char* begin, const char* end) noexcept;

    // Leading white space, an optional "+" or "-", then decimal digits (atoi).
    int readAtoi (const char* begin, const char* end) noexcept;

    // A number that does not fit a float becomes +-infinity rather than undefined behaviour;
    // NaN stays NaN.
    float toFloat (double value) noexcept;

    // Truncation towards zero, saturated at the int range; NaN reads as 0.
    int toInt (double value) noexcept;
}
