#include "XmlParserGuard.h"

#include <algorithm>
#include <cstring>

namespace
{
// Strict UTF-8: no overlong forms, surrogates or values past U+10FFFF. JUCE's own check lets
// overlong forms through, and its decoder turns "\xc0\xbf" into "?": "<\xc0\xbf" would be a
// processing instruction no byte search can see.
bool isStrictUtf8 (const unsigned char* p, const unsigned char* end) noexcept
{
    while (p != end)
    {
        const auto c = *p++;
        if (c < 0x80)
            continue;

        int extra = 0;
        unsigned char low = 0x80, high = 0xbf;  // the range of the first continuation byte
        if (c >= 0xc2 && c <= 0xdf)       extra = 1;
        else if (c == 0xe0)               { extra = 2; low = 0xa0; }
        else if (c == 0xed)               { extra = 2; high = 0x9f; }
        else if (c >= 0xe1 && c <= 0xef)  extra = 2;
        else if (c == 0xf0)               { extra = 3; low = 0x90; }
        else if (c == 0xf4)               { extra = 3; high = 0x8f; }
        else if (c >= 0xf1 && c <= 0xf3)  extra = 3;
        else                              return false;

        if (end - p < extra || *p < low || *p > high)
            return false;
        for (int i = 1; i < extra; ++i)
            if ((p[i] & 0xc0) != 0x80)
                return false;
        p += extra;
    }
    return true;
}

bool startsWithIgnoringCase (const char* p, const char* end, const char* word) noexcept
{
    for (; *word != 0; ++p, ++word)
        if (p == end || juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) (unsigned char) *p) != (juce::juce_wchar) *word)
            return false;
    return true;
}

// Whether the reference at `amp` (an "&") is one JUCE reads without leaving the text.
bool isGoodReference (const char* amp, const char* end) noexcept
{
    const auto* p = amp + 1;
    for (const auto* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
        if (startsWithIgnoringCase (p, end, name))
            return true;

    if (p == end || *p != '#')
        return false;
    ++p;
    const bool hex = p != end && (*p == 'x' || *p == 'X');
    if (hex)
        ++p;

    int digits = 0;
    for (; p != end && *p != ';'; ++p, ++digits)
        if (digits >= 8 || ! (hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) *p) >= 0
                                  : (*p >= '0' && *p <= '9')))
            return false;
    return p != end && digits > 0;
}
}

XmlTextFault findXmlTextFault (const char* text, std::size_t numBytes) noexcept
{
    const auto* end = std::find (text, text + numBytes, '\0');

    if (! isStrictUtf8 (reinterpret_cast<const unsigned char*> (text), reinterpret_cast<const unsigned char*> (end)))
        return XmlTextFault::notUtf8;

    // One XML declaration may open the text (after a byte-order mark and white space); no
    // other processing instruction has any use in the documents this system reads.
    const auto* p = text;
    if (end - p >= 3 && std::memcmp (p, "\xef\xbb\xbf", 3) == 0)
        p += 3;
    while (p != end && juce::CharacterFunctions::isWhitespace (*p))
        ++p;

    static constexpr char open[] = "<?";
    static constexpr char close[] = "?>";
    if (end - p >= 2 && std::memcmp (p, open, 2) == 0)
    {
        const auto* declarationEnd = std::search (p + 2, end, close, close + 2);
        if (declarationEnd == end)
            return XmlTextFault::processingInstruction;
        p = declarationEnd + 2;
    }

    if (std::search (p, end, open, open + 2) != end)
        return XmlTextFault::processingInstruction;

    for (const auto* amp = std::find (text, end, '&'); amp != end; amp = std::find (amp + 1, end, '&'))
        if (! isGoodReference (amp, end))
            return XmlTextFault::badReference;

    return XmlTextFault::none;
}
