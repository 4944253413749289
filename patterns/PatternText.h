#pragma once

#include "PatternModel.h"

#include <juce_data_structures/juce_data_structures.h>

// The text form of a pattern: one KorvanePattern element whose attributes carry the preset's
// fields and whose curves are compact point lists:
//
//   <KorvanePattern version="1" name="..." note="60" lengthBeats="2.0" startPos="0.5"
//                   faderStepped="0" loop="1" loopSample="1" recordPosition="0"
//                   faderStandalone="0" record="0:0.5,1:0.7" fader="..."/>
//
// A point list is entries separated by ","; an entry is fields separated by ":" in the order
// x, y, type, inX, inY, outX, outY. 2 to 6 fields: a Smooth point from x and y alone; 7 or more:
// all seven fields (extra ones ignored); fewer than 2: skipped. At most 256 points are read.
//
// Pattern text may come from outside (user segment files): the readers never read another
// file, never loop on bad input, keep every size bounded and sanitise whatever they accept.

extern const juce::Identifier patternTreeType; // "KorvanePattern"

// The curve points of a point list in text order, neither sorted nor clamped.
std::vector<CurvePoint> parsePointList (const juce::String& text);

// Fills `target` from a KorvanePattern tree (missing attributes take their defaults, the name
// "Pattern") and sanitises it. An invalid tree or another type returns false and leaves
// `target` untouched.
bool readPattern (const juce::ValueTree& tree, KorvanePatternPreset& target);

// Largest pattern text accepted. A full pattern (2 x 256 points with handles) is about 40 kB.
constexpr int maxPatternTextBytes = 1 << 20;

// Reads a pattern from its XML text. Returns an empty string on success, otherwise the reason
// the text was refused in a few words ("not valid XML", "larger than 1 MB"), and `target` is
// untouched. Document type declarations are refused, so no entity can expand or name another
// file; sizes and nesting are bounded before parsing.
juce::String readPatternText (const juce::String& text, KorvanePatternPreset& target);

// Reads a pattern file of at most maxPatternTextBytes: the empty string on success, else the
// reason as above, or "could not be opened" (without the file's name: the caller names it).
juce::String readPatternFile (const juce::File& file, KorvanePatternPreset& target);

// The same from a stream already opened (a file opened with its own checks).
juce::String readPatternStream (juce::InputStream& in, KorvanePatternPreset& target);
