#pragma once

#include <juce_core/juce_core.h>

// JUCE 7's XML parser has three faults on hostile text: it steps over a byte that starts a
// multi-byte character without checking what follows (text that is not UTF-8 makes it read past
// the end of its buffer); it loops for ever on a processing instruction followed by text inside
// an element ("<a><?p?>b</a>"); and it steps past the end of a hexadecimal character reference
// that has no ";", which an unknown entity starting with "<" produces, since its name is parsed
// again as XML. Every reader of outside XML asks this first.

enum class XmlTextFault
{
    none,
    notUtf8,                // bytes that are not UTF-8
    processingInstruction,  // "<?" anywhere but one leading XML declaration
    badReference            // "&" not starting &amp; &quot; &apos; &lt; &gt; or &#digits; / &#xhex;
};

// Checks `numBytes` bytes of text (up to the first NUL, where JUCE's strings end).
XmlTextFault findXmlTextFault (const char* text, std::size_t numBytes) noexcept;
