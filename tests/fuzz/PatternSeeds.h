/*
 * Builds the seed texts by writing each preset into the XML attribute form the pattern reader
 * reads, with each curve flattened into one attribute string. The hand-written near misses go in
 * as raw strings beside them. patternTextSeeds gathers both kinds, then hands each text over as
 * its UTF-8 bytes.
 */
#pragma once

// Pattern texts shared by the pattern-text and segment-file fuzz targets as seeds: every factory
// pattern in its text form, plus near misses a hand-edited or damaged file could hold.

#include "patterns/FactoryPatterns.h"
#include "patterns/PatternText.h"

#include <juce_core/juce_core.h>

namespace fuzzseeds
{
// Each point becomes seven colon-joined fields (x, y, the type as an integer, inX, inY, outX,
// outY), and points are joined by commas, so an empty curve gives an empty attribute.
inline juce::String pointListText (const std::vector<CurvePoint>& points)
{
    juce::StringArray entries;
    for (const auto& p : points)
        entries.add (juce::StringArray { juce::String (p.x), juce::String (p.y), juce::String ((int) p.type),
                                         juce::String (p.inX), juce::String (p.inY),
                                         juce::String (p.outX), juce::String (p.outY) }.joinIntoString (":"));
    return entries.joinIntoString (",");
}

inline juce::String patternText (const KorvanePatternPreset& p)
{
    // The root element takes its name from patternTreeType, and every boolean is written as 1 or 0
    // rather than as text.
    juce::XmlElement xml (patternTreeType.toString());
    xml.setAttribute ("version", 1);
    xml.setAttribute ("name", p.name);
    xml.setAttribute ("note", p.note);
    xml.setAttribute ("lengthBeats", p.lengthBeats);
    xml.setAttribute ("startPos", p.startPos);
    xml.setAttribute ("faderStepped", p.faderStepped ? 1 : 0);
    xml.setAttribute ("loop", p.loop ? 1 : 0);
    xml.setAttribute ("loopSample", p.loopSample ? 1 : 0);
    xml.setAttribute ("recordPosition", p.recordPosition ? 1 : 0);
    xml.setAttribute ("faderStandalone", p.faderStandalone ? 1 : 0);
    xml.setAttribute ("record", pointListText (p.record));
    xml.setAttribute ("fader", pointListText (p.fader));
    return xml.toString();
}

inline juce::Array<juce::MemoryBlock> patternTextSeeds()
{
    juce::StringArray texts;
    for (const auto& p : KorvaneFactory::createPatterns())
        texts.add (patternText (p));
    // Six more patterns come from makeFactoryPattern, types 0 to 5, each with note 60 plus its
    // type, so type 3 gets note 63.
    for (int type = 0; type < 6; ++type)
        texts.add (patternText (makeFactoryPattern (type, 60 + type, 1.0f)));

    // Near misses: values out of range or not numbers, odd point lists, wrong or broken XML.
    texts.add ("<KorvanePattern/>");
    texts.add ("<KorvanePattern note=\"9999999999\" lengthBeats=\"nan\" startPos=\"-inf\" loop=\"yes\" "
               "record=\"0:1e39,0.5:-1e39:7:nan:inf:-inf:1e-45,1:1:3:0:0:0:0:9\" fader=\"::,:,,1\"/>");
    texts.add ("<KorvanePattern recordPosition=\"1\" record=\"1:17,0:-16,0.5:0.5:3:-1:100:1:-100\" "
               "fader=\"0:0:2:0:0:0:0,0:1:2:0:0:0:0,0:0.5:1:0:0:0:0\" faderStepped=\"true\"/>");
    texts.add ("<KorvanePattern name=\"&#x10ffff;&#65;&amp;&lt;\" record=\"0:0.1e-400000,1:0x1p3\"/>");
    texts.add ("<KorvanePattern name=\"&#0;\"/>");
    texts.add ("<!DOCTYPE x [<!ENTITY a \"aaaa\">]><KorvanePattern name=\"&a;\"/>");
    texts.add ("<OtherThing record=\"0:1\"/>");
    texts.add ("<KorvanePattern record=\"0:1\"><KorvanePattern/><a><b/></a></KorvanePattern>");
    texts.add ("<KorvanePattern record=\"0:1");
    texts.add ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KorvanePattern version=\"2\" lengthBeats=\"64.5\"/>");
    texts.add ("  \n\t ");
    texts.add ("0:0:0:0:0:0:0:0:0:0,1:1,,:,2:2:2");

    juce::Array<juce::MemoryBlock> seeds;
    for (const auto& t : texts)
        seeds.add (juce::MemoryBlock (t.toRawUTF8(), t.getNumBytesAsUTF8()));
    return seeds;
}
}
