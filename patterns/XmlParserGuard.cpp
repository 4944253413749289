#include "XmlParserGuard.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace
{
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
    const auto length = (std::size_t) (end - text);

    if (length > (std::size_t) std::numeric_limits<int>::max()
         || ! juce::CharPointer_UTF8::isValidString (text, (int) length))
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
