#include "processor/StateScreen.h"
#include "patterns/XmlParserGuard.h"
#include "engine/FileNames.h"

#include <algorithm>
#include <cstring>

namespace StateScreen
{
namespace
{
// JUCE's white space in XML: a byte test, as its parser makes it.
bool isSpace (char c) noexcept
{
    return c == ' ' || (c >= 9 && c <= 13);
}

// The ASCII characters JUCE's parser takes into a name. It takes some other letters too, by the
// system's locale: a name holding one is refused here rather than read differently.
bool isNameChar (char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
        || c == '_' || c == '-' || c == ':' || c == '.';
}

class Scanner
{
public:
    Scanner (const char* text, std::size_t numBytes)
        : start (text), p (text), end (std::find (text, text + numBytes, '\0'))
    {
    }

    TextScan run()
    {
        if (! skipProlog())
            return refusal();

        // One element after another, without recursion: `open` holds the names of the elements
        // not yet closed.
        for (;;)
        {
            if (p == end)
            {
                fail ("ends inside an element");
                return refusal();
            }

            if (*p != '<')
            {
                p = std::find (p, end, '<');  // text: nothing in it can change the structure
                continue;
            }

            if (startsWith ("</"))
            {
                if (! readEndTag())
                    return refusal();
            }
            else if (startsWith ("<!--"))
            {
                if (! skipPast ("-->", "an unclosed comment"))
                    return refusal();
            }
            else if (startsWith ("<![CDATA["))
            {
                if (! skipPast ("]]>", "an unclosed CDATA section"))
                    return refusal();
            }
            else if (! readStartTag())
            {
                return refusal();
            }

            if (depth == 0)
                return { (std::size_t) (p - start), {} };
        }
    }

private:
    struct Name
    {
        const char* begin = nullptr;
        std::size_t length = 0;
    };

    const char* const start;
    const char* p;
    const char* const end;

    Name open[maxDepth];
    int depth = 0;
    int elements = 0;
    int attributes = 0;
    juce::String why;

    bool fail (const juce::String& reason)
    {
        why = reason;
        return false;
    }

    TextScan refusal() const { return { 0, why }; }

    bool startsWith (const char* token) const noexcept
    {
        const auto length = std::strlen (token);
        return (std::size_t) (end - p) >= length && std::memcmp (p, token, length) == 0;
    }

    bool skipPast (const char* token, const char* unclosed)
    {
        const auto length = std::strlen (token);
        const auto* found = std::search (p + length, end, token, token + length);
        if (found == end)
            return fail (unclosed);
        p = found + length;
        return true;
    }

    void skipSpace() noexcept
    {
        while (p != end && isSpace (*p))
            ++p;
    }

    Name readName() noexcept
    {
        const auto* begin = p;
        while (p != end && isNameChar (*p))
            ++p;
        return { begin, (std::size_t) (p - begin) };
    }

    // White space, comments and the declaration before the root element.
    bool skipProlog()
    {
        for (;;)
        {
            skipSpace();
            if (p == end)
                return fail ("holds no element");
            if (startsWith ("<?"))
            {
                if (! skipPast ("?>", "an unclosed declaration"))
                    return false;
            }
            else if (startsWith ("<!--"))
            {
                if (! skipPast ("-->", "an unclosed comment"))
                    return false;
            }
            else if (startsWith ("<!DOCTYPE"))
            {
                return fail ("declares a document type");
            }
            else if (startsWith ("<!"))
            {
                return fail ("has markup before its element");
            }
            else if (*p == '<')
            {
                return true;
            }
            else
            {
                return fail ("has text before its element");
            }
        }
    }

    bool readStartTag()
    {
        ++p;  // '<'
        if (p == end)
            return fail ("ends inside a tag");
        if (*p == '!')
            return fail ("holds a declaration inside an element");
        const auto name = readName();
        if (name.length == 0)
            return fail ("has a tag without a name");
        if (++elements > maxElements)
            return fail ("holds more than " + juce::String (maxElements) + " elements");
        // Counted for an empty element too: its depth is the parser's as well.
        if (depth == maxDepth)
            return fail ("nests elements more than " + juce::String (maxDepth) + " deep");

        int ownAttributes = 0;
        for (;;)
        {
            skipSpace();
            if (p == end)
                return fail ("ends inside a tag");
            if (startsWith ("/>"))
            {
                p += 2;
                return true;
            }
            if (*p == '>')
            {
                ++p;
                open[depth++] = name;
                return true;
            }
            if (! isNameChar (*p))
                return fail ("has a malformed tag");

            readName();
            skipSpace();
            if (p == end || *p != '=')
                return fail ("has an attribute without a value");
            ++p;
            skipSpace();
            if (p == end || (*p != '"' && *p != '\''))
                return fail ("has an attribute value without quotes");
            const auto quote = *p;
            const auto* closing = std::find (p + 1, end, quote);
            if (closing == end)
                return fail ("ends inside an attribute value");
            p = closing + 1;

            if (++ownAttributes > maxAttributesPerElement)
                return fail ("has an element with more than " + juce::String (maxAttributesPerElement) + " attributes");
            if (++attributes > maxAttributes)
                return fail ("holds more than " + juce::String (maxAttributes) + " attributes");
        }
    }

    bool readEndTag()
    {
        p += 2;  // "</"
        const auto name = readName();
        skipSpace();
        if (p == end || *p != '>')
            return fail ("has a malformed end tag");
        ++p;

        if (depth == 0)
            return fail ("closes an element it never opened");
        const auto& expected = open[depth - 1];
        if (name.length != expected.length || std::memcmp (name.begin, expected.begin, name.length) != 0)
            return fail ("has an end tag that names another element");
        --depth;
        return true;
    }
};

const juce::Identifier paramType { "PARAM" };
const juce::Identifier idProperty { "id" };
const juce::Identifier valueProperty { "value" };
const juce::Identifier samplePathProperty { "samplePath" };
const juce::Identifier samplePathBytesProperty { "samplePathBytes" };

// The sample's path: its bytes where the state holds them (a path that is not UTF-8) and they
// are the path `samplePath` names as a person reads it; `samplePath` itself otherwise, so that a
// state whose path was edited by hand, or whose bytes are damaged, names what it shows.
juce::String samplePathOf (const juce::XmlElement& xml)
{
    const auto named = xml.getStringAttribute (samplePathProperty);
    if (! xml.hasAttribute (samplePathBytesProperty.toString()))
        return named;
    const auto bytes = pathFromEscapedBytes (xml.getStringAttribute (samplePathBytesProperty));
    return bytes.has_value() && readablePath (*bytes) == named ? *bytes : named;
}

// What the tree keeps of a parsed state: see read() in the header.
juce::ValueTree keepWhatAStateHolds (const juce::XmlElement& xml, const juce::Identifier& rootType,
                                     const juce::AudioProcessorValueTreeState& parameters)
{
    // getStringAttribute finds an attribute's first occurrence.
    juce::ValueTree tree (rootType);
    if (xml.hasAttribute (samplePathProperty.toString()))
        tree.setProperty (samplePathProperty, samplePathOf (xml), nullptr);

    for (const auto* child : xml.getChildIterator())
    {
        if (! child->getTagName().equalsIgnoreCase (paramType.toString()) || ! child->hasAttribute (idProperty.toString()))
            continue;
        const auto id = child->getStringAttribute (idProperty);
        if (parameters.getParameter (id) == nullptr)
            continue;

        // The first entry for a parameter wins, as the first of an element's repeated attributes
        // does: one rule for every repeat the bytes may hold.
        if (tree.getChildWithProperty (idProperty, id).isValid())
            continue;
        juce::ValueTree entry (paramType);
        entry.setProperty (idProperty, id, nullptr);
        tree.appendChild (entry, nullptr);
        if (child->hasAttribute (valueProperty.toString()))
            entry.setProperty (valueProperty, child->getStringAttribute (valueProperty), nullptr);
    }
    return tree;
}

Result refused (const juce::String& why)
{
    return { {}, why };
}
}

TextScan scanText (const char* text, std::size_t numBytes)
{
    return Scanner (text, numBytes).run();
}

Result read (const void* data, int sizeInBytes, const juce::Identifier& rootType,
             const juce::AudioProcessorValueTreeState& parameters)
{
    if (data == nullptr || sizeInBytes <= 8)
        return refused ("too short");
    if (juce::ByteOrder::littleEndianInt (data) != 0x21324356)  // "VC2!"
        return refused ("not a saved state");

    // The length field is trusted only as far as the bytes go: a state cut short is read up to
    // where it ends, as JUCE's reader always did.
    const auto claimed = juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (claimed == 0 || claimed > 0x7fffffffu)
        return refused ("has no text");
    const auto numBytes = std::min ((std::size_t) claimed, (std::size_t) sizeInBytes - 8);
    if (numBytes > maxTextBytes)
        return refused ("larger than 1 MB");

    const auto* text = static_cast<const char*> (data) + 8;
    switch (findXmlTextFault (text, numBytes))
    {
        case XmlTextFault::notUtf8:                return refused ("not valid UTF-8");
        case XmlTextFault::processingInstruction:  return refused ("holds a processing instruction");
        case XmlTextFault::badReference:           return refused ("holds a bad entity or character reference");
        case XmlTextFault::none:                   break;
    }

    const auto scan = scanText (text, numBytes);
    if (scan.refusal.isNotEmpty())
        return refused (scan.refusal);

    // JUCE's parser now sees a bounded, shallow document and reads its values (entities and
    // character references) exactly as it always has.
    const auto xml = juce::parseXML (juce::String::fromUTF8 (text, (int) scan.documentBytes));
    if (xml == nullptr)
        return refused ("not valid XML");
    if (! xml->getTagName().equalsIgnoreCase (rootType.toString()))
        return refused ("not a state of this plug-in");

    return { keepWhatAStateHolds (*xml, rootType, parameters), {} };
}
}
