// Pattern files written by editors that start UTF-8 text with a byte-order mark: the mark is not
// part of the pattern, so such a file reads like the same file without it.

#include "common/ScratchFolder.h"
#include "patterns/PatternText.h"
#include "sequencer/SegmentLibrary.h"

#include <gtest/gtest.h>

namespace
{
    const char* const bom = "\xEF\xBB\xBF";
    const char* const patternXml = "<KorvanePattern name=\"Marked\" recordPosition=\"1\" lengthBeats=\"1\" record=\"0:0.2,1:0.8\"/>";
}

TEST (PatternTextByteOrderMark, TextStartingWithAMarkReadsAsWithout)
{
    struct Case { const char* name; juce::String text; };
    const Case cases[] = {
        { "mark, then the element", juce::String::fromUTF8 (bom) + patternXml },
        { "mark, then a declaration", juce::String::fromUTF8 (bom) + "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + patternXml },
        { "mark, blank line, element", juce::String::fromUTF8 (bom) + "\n" + patternXml },
    };

    KorvanePatternPreset plain;
    ASSERT_EQ (readPatternText (patternXml, plain), juce::String());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        KorvanePatternPreset read;
        EXPECT_EQ (readPatternText (c.text, read), juce::String());
        EXPECT_EQ (read, plain);
    }

    // Only the one mark an editor writes is passed over: a second one is text where the document
    // must begin.
    KorvanePatternPreset untouched;
    untouched.name = "Untouched";
    EXPECT_EQ (readPatternText (juce::String::fromUTF8 (bom) + juce::String::fromUTF8 (bom) + patternXml, untouched), "not valid XML");
    EXPECT_EQ (untouched.name, "Untouched");
}

TEST (PatternTextByteOrderMark, UserSegmentFileWithAMarkIsListed)
{
    ScratchFolder root { "korvane-bom-segments" };
    const auto folder = root.getChildFile ("Segments");
    ASSERT_TRUE (folder.createDirectory().wasOk());

    juce::MemoryBlock bytes (bom, 3);
    bytes.append (patternXml, std::strlen (patternXml));
    ASSERT_TRUE (folder.getChildFile ("marked.korvanepreset").replaceWithData (bytes.getData(), bytes.getSize()));

    SegmentLibrary library { folder };
    library.rebuild();

    EXPECT_TRUE (library.problems().isEmpty()) << library.problems().joinIntoString ("; ");
    ASSERT_FALSE (library.segments.empty());
    EXPECT_TRUE (library.segments.front().isUser);
    EXPECT_EQ (library.segments.front().preset.name, "Marked");
}
