/*
 * Reads numbers from raw character ranges without overflowing. readDouble gathers at most 18
 * significant digits and a power of ten, and settles overflow and underflow from that power alone.
 * Only then does it rebuild a short normalised text for JUCE's converter. readInt and readAtoi
 * share one saturating digit reader and a clamp to the int range, while toFloat and toInt narrow a
 * double by saturating. Every comparison is plain ASCII, so the locale plays no part.
 */
#include "TextNumbers.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstdio>
#include <limits>

namespace
{
    // Besides the space, this covers tab, newline, vertical tab, form feed and carriage return
    // (codes 9 to 13).
    bool isSpace (char c) noexcept       { return c == ' ' || (c >= 9 && c <= 13); }
    bool isDigit (char c) noexcept       { return c >= '0' && c <= '9'; }
    char lower (char c) noexcept         { return (c >= 'A' && c <= 'Z') ? (char) (c - 'A' + 'a') : c; }

    const char* skipSpace (const char* p, const char* end) noexcept
    {
        while (p < end && isSpace (*p))
            ++p;

        return p;
    }

    // Only the text side is lowered, so `word` must be lower case; what follows the word is not
    // checked, so "infinity" also matches "inf".
    bool startsWithWord (const char* p, const char* end, const char* word) noexcept
    {
        for (; *word != 0; ++word, ++p)
            if (p >= end || lower (*p) != *word)
                return false;

        return true;
    }

    // Decimal digits from p, saturated well above the int range so that the caller can clamp.
    std::int64_t readDigitsSaturated (const char* p, const char* end) noexcept
    {
        // Once v passes 2^40 (about 1.1e12) it stops growing, so it stays below about 1.1e13. That
        // is far from int64 overflow yet beyond any int or exponent worth keeping.
        constexpr std::int64_t ceiling = std::int64_t (1) << 40;
        std::int64_t v = 0;

        for (; p < end && isDigit (*p); ++p)
            if (v < ceiling)
                v = v * 10 + (*p - '0');

        return v;
    }

    int clampToInt (std::int64_t v) noexcept
    {
        constexpr auto lo = (std::int64_t) std::numeric_limits<int>::min();
        constexpr auto hi = (std::int64_t) std::numeric_limits<int>::max();
        return (int) (v < lo ? lo : (v > hi ? hi : v));
    }
}

namespace TextNumbers
{
    double readDouble (const char* p, const char* end) noexcept
    {
        constexpr auto inf = std::numeric_limits<double>::infinity();
        constexpr int maxDigits = 18; // what a double can carry, plus one for rounding

        p = skipSpace (p, end);

        bool negative = false;

        if (p < end && (*p == '-' || *p == '+'))
            negative = (*p++ == '-');

        if (startsWithWord (p, end, "nan"))
            return std::numeric_limits<double>::quiet_NaN();

        if (startsWithWord (p, end, "inf"))
            return negative ? -inf : inf;

        // The significant digits (leading zeros dropped) and the power of ten they are scaled by.
        char digits[maxDigits + 1] = {};
        int numDigits = 0;
        std::int64_t scale = 0;
        bool anyDigit = false, pointSeen = false;

        for (; p < end; ++p)
        {
            const auto c = *p;

            if (isDigit (c))
            {
                anyDigit = true;

                // Leading zeros are not stored, but after the point each still lowers the scale:
                // "0.005" stores "5" with scale -3.
                if (numDigits == 0 && c == '0')
                {
                    if (pointSeen)
                        --scale;
                }
                else if (numDigits < maxDigits)
                {
                    digits[numDigits++] = c;

                    if (pointSeen)
                        --scale;
                }
                else if (! pointSeen)
                {
                    ++scale;
                }
            }
            else if (c == '.' && ! pointSeen)
            {
                pointSeen = true;
            }
            else
            {
                break;
            }
        }

        // A lone sign, a lone point or "e5" has no digit and reads as +0.
        if (! anyDigit)
            return 0.0;

        if (p < end && (*p == 'e' || *p == 'E'))
        {
            auto q = p + 1;
            bool negativeExponent = false;

            if (q < end && (*q == '-' || *q == '+'))
                negativeExponent = (*q++ == '-');

            // Without digits the "e" is not part of the number.
            if (q < end && isDigit (*q))
            {
                const auto e = readDigitsSaturated (q, end);
                scale += negativeExponent ? -e : e;
            }
        }

        // Only zeros were seen, as in "-0.000e9": the sign survives as -0.0 whatever the exponent.
        if (numDigits == 0)
            return negative ? -0.0 : 0.0;

        // The power of ten of the leading digit decides overflow before any text is built.
        const auto magnitude = scale + numDigits - 1;

        if (magnitude > 400)
            return negative ? -inf : inf;

        if (magnitude < -400)
            return negative ? -0.0 : 0.0;

        // d.ddddde+-x in the C locale, read by JUCE's own converter so that ordinary numbers give
        // exactly the values getDoubleValue gives.
        char text[64];
        // digits stays zero-terminated from its initialisation, so digits + 1 is a valid string.
        // At most 18 digits, a sign, a point and a three-digit exponent fit in 64 bytes.
        std::snprintf (text, sizeof (text), "%s%c.%se%d", negative ? "-" : "", digits[0], digits + 1, (int) magnitude);

        juce::CharPointer_ASCII ptr (text);
        return juce::CharacterFunctions::readDoubleValue (ptr);
    }

    int readInt (const char* p, const char* end) noexcept
    {
        p = skipSpace (p, end);

        // Only "-" is accepted, so "+5" reads as 0, unlike readAtoi.
        const bool negative = p < end && *p == '-';

        if (negative)
            ++p;

        const auto v = readDigitsSaturated (p, end);
        // Negating v cannot overflow, because the saturation keeps it below about 1.1e13.
        return clampToInt (negative ? -v : v);
    }

    int readAtoi (const char* p, const char* end) noexcept
    {
        p = skipSpace (p, end);

        bool negative = false;

        if (p < end && (*p == '-' || *p == '+'))
            negative = (*p++ == '-');

        const auto v = readDigitsSaturated (p, end);
        return clampToInt (negative ? -v : v);
    }

    float toFloat (double value) noexcept
    {
        constexpr auto maxFloat = (double) std::numeric_limits<float>::max();
        constexpr auto inf = std::numeric_limits<float>::infinity();

        // A plain cast of an out-of-range double to float would be undefined; NaN fails both
        // tests.
        if (value > maxFloat)   return inf;
        if (value < -maxFloat)  return -inf;

        return (float) value; // NaN converts to NaN
    }

    int toInt (double value) noexcept
    {
        // This is false only for NaN; infinities fall to the two clamps below.
        if (! (value == value))
            return 0;

        if (value >= (double) std::numeric_limits<int>::max())  return std::numeric_limits<int>::max();
        if (value <= (double) std::numeric_limits<int>::min())  return std::numeric_limits<int>::min();

        return (int) value;
    }
}
