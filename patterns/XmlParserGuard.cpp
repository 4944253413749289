#include "XmlParserGuard.h"

#include <algorithm>
#include <cstring>
#include <limits>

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

    return std::search (p, end, open, open + 2) == end ? XmlTextFault::none
                                                       : XmlTextFault::processingInstruction;
}
