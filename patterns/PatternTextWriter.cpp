#include "PatternTextWriter.h"

#include "PatternText.h"

#include <charconv>
#include <cmath>

namespace
{
    // The shortest text that reads back as the same float, always with a decimal point: written
    // by std::to_chars, which follows no locale. (printf follows the process's numeric locale,
    // and a host running under a decimal-comma one wrote "1,5", which reads back as 1 and splits
    // the point lists at every comma.)
    juce::String number (float v)
    {
        if (! std::isfinite (v))
            v = 0.0f; // a sanitised pattern has none; the text form has no word for them

        char buffer[32];
        const auto written = std::to_chars (buffer, buffer + sizeof (buffer), v);
        return juce::String (buffer, (size_t) (written.ptr - buffer));
    }

    juce::String pointList (const std::vector<CurvePoint>& points)
    {
        juce::StringArray entries;

        for (const auto& p : points)
            entries.add (number (p.x) + ":" + number (p.y) + ":" + juce::String ((int) p.type) + ":"
                         + number (p.inX) + ":" + number (p.inY) + ":" + number (p.outX) + ":" + number (p.outY));

        return entries.joinIntoString (",");
    }

    juce::String flag (bool b) { return b ? "1" : "0"; }
}

juce::String writePatternText (const KorvanePatternPreset& pattern)
{
    juce::XmlElement xml (patternTreeType.toString());
    xml.setAttribute ("version", "1");
    xml.setAttribute ("name", pattern.name);
    xml.setAttribute ("note", pattern.note);
    xml.setAttribute ("lengthBeats", number (pattern.lengthBeats));
    xml.setAttribute ("startPos", number (pattern.startPos));
    xml.setAttribute ("faderStepped", flag (pattern.faderStepped));
    xml.setAttribute ("loop", flag (pattern.loop));
    xml.setAttribute ("loopSample", flag (pattern.loopSample));
    xml.setAttribute ("recordPosition", flag (pattern.recordPosition));
    xml.setAttribute ("faderStandalone", flag (pattern.faderStandalone));
    xml.setAttribute ("record", pointList (pattern.record));
    xml.setAttribute ("fader", pointList (pattern.fader));

    // No document type and no processing instruction: the reader refuses both.
    return xml.toString (juce::XmlElement::TextFormat().withoutHeader().singleLine());
}
