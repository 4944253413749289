#pragma once

#include <juce_core/juce_core.h>

// JUCE 7's XML parser has two faults on hostile text: it steps over a byte that starts a
// multi-byte character without checking what follows (text that is not UTF-8 makes it read past
// the end of its buffer), and it loops for ever on a processing instruction followed by text
// inside an element ("<a><?p?>b</a>"). Every reader of outside XML asks this first.

enum class XmlTextFault
{
    none,
    notUtf8,                // bytes that are not UTF-8
    processingInstruction   // "<?" anywhere but one leading XML declaration
};

// Checks `numBytes` bytes of text (up to the first NUL, where JUCE's strings end).
XmlTextFault findXmlTextFault (const char* text, std::size_t numBytes) noexcept;
