#include "PatternText.h"

#include "TextNumbers.h"
#include "XmlParserGuard.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

const juce::Identifier patternTreeType { "KorvanePattern" };

namespace
{
    struct Field
    {
        const char* begin;
        const char* end;
    };

    float fieldFloat (const Field& f) noexcept
    {
        return TextNumbers::toFloat (TextNumbers::readDouble (f.begin, f.end));
    }

    // Attribute values arrive as text from XML, but a tree built in code may carry numbers.
    // Text goes through the overflow-safe readers; numbers convert directly.
    struct TextView
    {
        explicit TextView (const juce::var& v) : text (v.toString()) {}

        const char* begin() const noexcept { return text.toRawUTF8(); }
        const char* end() const noexcept   { return text.toRawUTF8() + text.getNumBytesAsUTF8(); }

        juce::String text;
    };

    double readNumber (const juce::var& v)
    {
        if (v.isString())
        {
            TextView t (v);
            return TextNumbers::readDouble (t.begin(), t.end());
        }

        return (double) v; // numbers and bools convert exactly; any other kind reads as 0
    }

    int readInteger (const juce::var& v)
    {
        if (v.isString())
        {
            TextView t (v);
            return TextNumbers::readInt (t.begin(), t.end());
        }

        if (v.isDouble() || v.isInt64())
            return TextNumbers::toInt ((double) v);

        return (int) v;
    }

    bool readFlag (const juce::var& v)
    {
        if (v.isString())
        {
            TextView t (v);
            const auto trimmed = t.text.trim();
            return TextNumbers::readInt (t.begin(), t.end()) != 0
                || trimmed.equalsIgnoreCase ("true") || trimmed.equalsIgnoreCase ("yes");
        }

        return (bool) v;
    }

    template <typename Reader, typename Value>
    Value attribute (const juce::ValueTree& tree, const juce::Identifier& id, Value whenAbsent, Reader read)
    {
        return tree.hasProperty (id) ? static_cast<Value> (read (tree.getProperty (id))) : whenAbsent;
    }

    namespace Attr
    {
        const juce::Identifier name { "name" }, note { "note" }, lengthBeats { "lengthBeats" },
            startPos { "startPos" }, faderStepped { "faderStepped" }, loop { "loop" },
            loopSample { "loopSample" }, recordPosition { "recordPosition" },
            faderStandalone { "faderStandalone" }, record { "record" }, fader { "fader" };
    }
}

std::vector<CurvePoint> parsePointList (const juce::String& text)
{
    std::vector<CurvePoint> points;

    const auto* p = text.toRawUTF8();
    const auto* const end = p + text.getNumBytesAsUTF8();

    // One pass over the text, entry by entry; nothing is split up front, so a huge text costs
    // time in proportion to its length and no more memory than the 256 points.
    while (points.size() < maxCurvePoints)
    {
        const auto* entryEnd = std::find (p, end, ',');

        Field fields[7];
        int numFields = 0;

        for (const auto* f = p;; )
        {
            const auto* fieldEnd = std::find (f, entryEnd, ':');

            if (numFields < 7)
                fields[numFields] = { f, fieldEnd };

            ++numFields;

            if (fieldEnd == entryEnd || numFields > 7)
                break;

            f = fieldEnd + 1;
        }

        // An empty entry reads as one empty field and is skipped with the other one-field ones.
        if (numFields >= 2)
        {
            CurvePoint point;
            point.x = fieldFloat (fields[0]);
            point.y = fieldFloat (fields[1]);

            // The type and the handles count only when all seven fields are there.
            if (numFields >= 7)
            {
                point.type = static_cast<CurvePointType> (TextNumbers::readAtoi (fields[2].begin, fields[2].end));
                point.inX  = fieldFloat (fields[3]);
                point.inY  = fieldFloat (fields[4]);
                point.outX = fieldFloat (fields[5]);
                point.outY = fieldFloat (fields[6]);
            }

            points.push_back (point);
        }

        if (entryEnd == end)
            break;

        p = entryEnd + 1;
    }

    return points;
}

bool readPattern (const juce::ValueTree& tree, KorvanePatternPreset& target)
{
    if (! tree.isValid() || ! tree.hasType (patternTreeType))
        return false;

    KorvanePatternPreset preset;

    preset.name            = tree.hasProperty (Attr::name) ? tree.getProperty (Attr::name).toString() : juce::String ("Pattern");
    // Cut to what saving keeps: a name of a million characters took the segment strip and the
    // drawer's title seconds to draw, at every repaint.
    preset.name            = preset.name.substring (0, KorvanePatternPreset::maxNameLength);
    preset.note            = attribute (tree, Attr::note, KorvanePatternPreset::firstNote, readInteger);
    preset.lengthBeats     = TextNumbers::toFloat (attribute (tree, Attr::lengthBeats, 2.0, readNumber));
    preset.startPos        = TextNumbers::toFloat (attribute (tree, Attr::startPos, 0.5, readNumber));
    preset.faderStepped    = attribute (tree, Attr::faderStepped, false, readFlag);
    preset.loop            = attribute (tree, Attr::loop, true, readFlag);
    preset.loopSample      = attribute (tree, Attr::loopSample, true, readFlag);
    preset.recordPosition  = attribute (tree, Attr::recordPosition, false, readFlag);
    preset.faderStandalone = attribute (tree, Attr::faderStandalone, false, readFlag);
    preset.record          = parsePointList (tree.getProperty (Attr::record).toString());
    preset.fader           = parsePointList (tree.getProperty (Attr::fader).toString());

    preset.sanitise();

    target = std::move (preset);
    return true;
}

namespace
{
    // Numeric character references must name a real character: JUCE would otherwise put NULs,
    // surrogates or values beyond Unicode into the attribute text.
    bool characterReferencesAreValid (const char* p, const char* end) noexcept
    {
        for (p = std::find (p, end, '&'); p != end; p = std::find (p + 1, end, '&'))
        {
            if (end - p < 2 || p[1] != '#')
                continue;

            auto q = p + 2;
            const bool hex = q < end && (*q == 'x' || *q == 'X');

            if (hex)
                ++q;

            std::uint32_t value = 0;
            int numDigits = 0;

            for (; q < end && *q != ';'; ++q, ++numDigits)
            {
                const auto c = *q;
                int digit = -1;

                if (c >= '0' && c <= '9')                  digit = c - '0';
                else if (hex && c >= 'a' && c <= 'f')      digit = c - 'a' + 10;
                else if (hex && c >= 'A' && c <= 'F')      digit = c - 'A' + 10;

                if (digit < 0 || numDigits >= 8)
                    return false;

                value = value * (hex ? 16u : 10u) + (std::uint32_t) digit;
            }

            if (q == end || numDigits == 0 || value == 0 || value > 0x10ffff
                 || (value >= 0xd800 && value <= 0xdfff))
                return false;
        }

        return true;
    }
}

juce::String readPatternText (const juce::String& textWithMark, KorvanePatternPreset& target)
{
    // Editors may start UTF-8 text with a byte-order mark: it is no part of the pattern, and
    // JUCE's parser would meet it where the document must begin.
    const auto text = textWithMark.startsWithChar ((juce::juce_wchar) 0xfeff) ? textWithMark.substring (1) : textWithMark;

    const auto* begin = text.toRawUTF8();
    const auto numBytes = text.getNumBytesAsUTF8();
    const auto* end = begin + numBytes;

    if (numBytes > (size_t) maxPatternTextBytes)
        return "larger than 1 MB";

    // Before anything walks the text character by character (see XmlParserGuard.h).
    if (findXmlTextFault (begin, std::strlen (begin)) == XmlTextFault::notUtf8)
        return "not valid UTF-8";

    if (text.trim().isEmpty())
        return "empty";

    // A document type could define entities that expand without bound or refer to themselves;
    // a pattern never has one.
    if (text.containsIgnoreCase ("<!DOCTYPE"))
        return "declares a document type";

    // The XML parser descends one level per nested element: bounding the tags bounds the depth.
    if (std::count (begin, end, '<') > 1024)
        return "more than 1024 tags";

    if (! characterReferencesAreValid (begin, end))
        return "bad character reference";

    // What else JUCE's parser cannot take safely.
    switch (findXmlTextFault (begin, std::strlen (begin)))
    {
        case XmlTextFault::notUtf8:                return "not valid UTF-8";
        case XmlTextFault::processingInstruction:  return "holds a processing instruction";
        case XmlTextFault::badReference:           return "bad entity or character reference";
        case XmlTextFault::none:                   break;
    }

    // Parsed from the string alone: the document has no source to fetch anything else from.
    juce::XmlDocument document (text);
    auto xml = document.getDocumentElement();

    if (xml == nullptr)
        return "not valid XML";

    // A pattern lives in the element's attributes; its content plays no part.
    xml->deleteAllChildElements();

    if (! readPattern (juce::ValueTree::fromXml (*xml), target))
        return "not a pattern";

    return {};
}

juce::String readPatternFile (const juce::File& file, KorvanePatternPreset& target)
{
    juce::FileInputStream in (file);

    if (! in.openedOk())
        return "could not be opened";

    return readPatternStream (in, target);
}

juce::String readPatternStream (juce::InputStream& in, KorvanePatternPreset& target)
{
    // One byte more than allowed tells a file at the limit from a larger one, whatever the
    // file system reported for its size.
    juce::MemoryBlock data;
    in.readIntoMemoryBlock (data, (ssize_t) maxPatternTextBytes + 1);

    if (data.getSize() > (size_t) maxPatternTextBytes)
        return "larger than 1 MB";

    // Tested before the bytes become a string: JUCE expects a string's bytes to be UTF-8.
    if (findXmlTextFault (static_cast<const char*> (data.getData()), data.getSize()) == XmlTextFault::notUtf8)
        return "not valid UTF-8";

    return readPatternText (data.toString(), target);
}
