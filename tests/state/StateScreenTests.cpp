// The screen every saved state passes before JUCE's parser or tree sees it: its bounds, the XML it
// refuses, and what it keeps of a state that passes.
#include "common/OwnProcessor.h"
#include "common/StateBlocks.h"
#include "processor/StateScreen.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// The text goes in as its UTF-8 bytes with an explicit count that excludes the terminator, the way
// a saved block holds it.
StateScreen::TextScan scan (const juce::String& text)
{
    return StateScreen::scanText (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

juce::String repeated (const juce::String& text, int times)
{
    return juce::String::repeatedString (text, times);
}

// Gives depth levels of a, and one more level when innermost is an element: nested (2, "<b/>") is
// "<a><a><b/></a></a>", three deep.
juce::String nested (int depth, const juce::String& innermost = {})
{
    return repeated ("<a>", depth) + innermost + repeated ("</a>", depth);
}

// Names are distinct, so no case trips a duplicate-attribute rule. attributes (2) is " a0='0'
// a1='1'".
juce::String attributes (int count)
{
    juce::MemoryOutputStream out;
    for (int i = 0; i < count; ++i)
        out << " a" << i << "='" << i << "'";
    return out.toString();
}

// The block a host stores around the bytes of XML text.
using stateblocks::ofText;

// OwnProcessor supplies processor. Both read overloads screen against the root name STATE and that
// processor's parameter tree.
struct StateScreenTest : ::testing::Test, OwnProcessor
{

    StateScreen::Result read (const juce::MemoryBlock& b)
    {
        return StateScreen::read (b.getData(), (int) b.getSize(), "STATE", processor->parameters);
    }
    StateScreen::Result read (const juce::String& text) { return read (ofText (text)); }
};
}

TEST (StateScreenScan, EachBoundHoldsAtItsLimitAndRefusesOneMore)
{
    using namespace StateScreen;
    struct Case { const char* what; juce::String atLimit, pastLimit; const char* reason; };
    // An empty element counts as a level, and the root counts among the elements. For the last
    // case, maxAttributes / 32 children of 32 attributes each sit exactly at the total, and the
    // root's one attribute x makes it one too many.
    const Case cases[] = {
        { "depth", nested (maxDepth), nested (maxDepth + 1), "nests elements more than 16 deep" },
        { "depth of an empty element", nested (maxDepth - 1, "<b/>"), nested (maxDepth, "<b/>"), "nests elements more than 16 deep" },
        { "attributes of one element", "<a" + attributes (maxAttributesPerElement) + "/>",
          "<a" + attributes (maxAttributesPerElement + 1) + "/>", "has an element with more than 32 attributes" },
        { "elements", "<a>" + repeated ("<b/>", maxElements - 1) + "</a>", "<a>" + repeated ("<b/>", maxElements) + "</a>",
          "holds more than 1024 elements" },
        { "attributes in all", "<a>" + repeated ("<b" + attributes (32) + "/>", maxAttributes / 32) + "</a>",
          "<a x='1'>" + repeated ("<b" + attributes (32) + "/>", maxAttributes / 32) + "</a>", "holds more than 4096 attributes" },
    };
    for (const auto& c : cases)
    {
        // On a pass, documentBytes is the length up to the end of the root element; here that is
        // the whole text.
        const auto passed = scan (c.atLimit);
        EXPECT_EQ (passed.refusal, "") << c.what << " at the limit";
        EXPECT_EQ (passed.documentBytes, c.atLimit.getNumBytesAsUTF8()) << c.what;
        EXPECT_EQ (scan (c.pastLimit).refusal, c.reason) << c.what << " past the limit";
    }
}

TEST (StateScreenScan, MarkupJuceWouldReadDifferentlyOrNotAtAllIsRefused)
{
    struct Case { const char* text; const char* reason; };
    // Each text is either one JUCE's parser would read differently or not at all, or one it fails
    // on. Every refusal must also report zero document bytes.
    const Case cases[] = {
        { "", "holds no element" },
        { "  <!-- only a comment -->  ", "holds no element" },
        { "x<STATE/>", "has text before its element" },
        { "<!DOCTYPE STATE [<!ENTITY e 'x'>]><STATE/>", "declares a document type" },
        { "<![CDATA[x]]><STATE/>", "has markup before its element" },
        { "<?xml version='1.0'", "an unclosed declaration" },
        { "<STATE>", "ends inside an element" },
        { "<STATE><PARAM id='bpm'>", "ends inside an element" },
        { "<STATE id='1'", "ends inside a tag" },
        { "<STATE><", "ends inside a tag" },
        { "<STATE id='1/>", "ends inside an attribute value" },
        { "<STATE id=1/>", "has an attribute value without quotes" },
        { "<STATE id/>", "has an attribute without a value" },
        { "<STATE <!-- c --> />", "has a malformed tag" },
        { "<STATE>< a/></STATE>", "has a tag without a name" },
        { "<STATE><!ELEMENT a ANY></STATE>", "holds a declaration inside an element" },
        { "<STATE><a></b></STATE>", "has an end tag that names another element" },
        { "<STATE><a></a x></STATE>", "has a malformed end tag" },
        { "</STATE>", "closes an element it never opened" },
        { "<STATE><!-- open </STATE>", "an unclosed comment" },
        { "<STATE><![CDATA[ open </STATE>", "an unclosed CDATA section" },
    };
    for (const auto& c : cases)
    {
        const auto result = scan (c.text);
        EXPECT_EQ (result.refusal, c.reason) << c.text;
        EXPECT_EQ (result.documentBytes, 0u) << c.text;
    }
}

TEST (StateScreenScan, WhatFollowsTheRootElementAndANulAreNotRead)
{
    // A declaration and a comment before the root are allowed. CDATA and a comment inside it hold
    // markup that must not count as elements, and the scan must stop at the root's end tag.
    const juce::String text = "<?xml version=\"1.0\"?>\n<!-- saved --><STATE a=\"1\" b='2'>text<![CDATA[<x>]]><!-- <y> --></STATE>";
    const auto result = scan (text + "<<< not read");
    EXPECT_EQ (result.refusal, "");
    EXPECT_EQ (result.documentBytes, text.getNumBytesAsUTF8());

    // sizeof counts the trailing terminator too. The embedded NUL ends the text early, so the root
    // is left unclosed.
    const char withNul[] = "<STATE>\0</STATE>";
    EXPECT_EQ (StateScreen::scanText (withNul, sizeof (withNul)).refusal, "ends inside an element") << "JUCE's text ends at a NUL";
}

// A state this processor saved itself, once screened, must give a tree equivalent to JUCE's own
// parse of the same block.
TEST_F (StateScreenTest, AStateThisVersionSavedIsReadAsJuceReadItBefore)
{
    // A path with every character the writer escapes, and some that are not ASCII.
    processor->parameters.state.setProperty ("samplePath", juce::String (juce::CharPointer_UTF8 ("/tmp/Drums & \"Bass\" <'x'>/br\xc3\xa9" "ak\t1.wav")), nullptr);
    processor->parameters.getParameter (ParamIDs::bpm)->setValueNotifyingHost (0.3f);
    juce::MemoryBlock saved;
    processor->getStateInformation (saved);

    const auto result = read (saved);
    ASSERT_EQ (result.refusal, "");
    const auto unscreened = juce::ValueTree::fromXml (*juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize()));
    EXPECT_TRUE (result.tree.isEquivalentTo (unscreened)) << result.tree.toXmlString() << "\n----\n" << unscreened.toXmlString();
}

TEST_F (StateScreenTest, OnlyThePathAndOneEntryPerParameterAreKept)
{
    // The first of duplicate attributes wins: a.wav, 1.0, and the id bpm. Unknown attributes,
    // child elements, text, the second sampleGain entry, an unknown id, an entry without an id and
    // a SETTINGS element are dropped. The lower-case param entry is kept as a PARAM entry.
    const auto result = read ("<STATE samplePath='a.wav' samplePath='b.wav' other='x'>"
                              "<PARAM id='speed' value='1.0' value='0.25' extra='y'><inner value='3'/>text</PARAM>"
                              "<PARAM id='bpm' id='speed' value='90'/>"
                              "<PARAM id='sampleGain' value='-3'/><PARAM id='sampleGain' value='-12'/>"
                              "<PARAM id='loopEnd' value='0.5'/><PARAM id='loopEnd'/>"
                              "<PARAM id='noSuchParameter' value='5'/><PARAM value='5'/>"
                              "<SETTINGS id='inertia' value='9'/>"
                              "<param id='motor' value='0'/>"
                              "</STATE>");
    ASSERT_EQ (result.refusal, "");

    juce::ValueTree expected ("STATE");
    expected.setProperty ("samplePath", "a.wav", nullptr);
    const std::pair<const char*, const char*> entries[] = {
        { "speed", "1.0" }, { "bpm", "90" }, { "sampleGain", "-3" }, { "loopEnd", "0.5" }, { "motor", "0" },
    };
    for (const auto& [id, value] : entries)
    {
        juce::ValueTree entry ("PARAM");
        entry.setProperty ("id", id, nullptr);
        if (value != nullptr)
            entry.setProperty ("value", value, nullptr);
        expected.appendChild (entry, nullptr);
    }
    // An equivalent tree requires the same order of entries, with no others.
    EXPECT_TRUE (result.tree.isEquivalentTo (expected)) << result.tree.toXmlString();
}

// The length field is overwritten in place by each case. In the last case, 23 is the true text
// length, but only 8 bytes are handed over.
TEST_F (StateScreenTest, TheBlockIsReadOnlyAsFarAsItsBytesGo)
{
    const auto text = "<STATE samplePath='x'/>";
    auto b = ofText (text);

    struct Case { const char* what; juce::uint32 length; int size; const char* reason; };
    const Case cases[] = {
        { "a length past the bytes reads the bytes", 1000000, (int) b.getSize(), "" },
        { "a length of 0", 0, (int) b.getSize(), "has no text" },
        { "a length past 2^31", 0x80000000u, (int) b.getSize(), "has no text" },
        { "8 bytes", 23, 8, "too short" },
    };
    for (const auto& c : cases)
    {
        // The block's length field is stored little-endian at bytes 4 to 7, so it is swapped on
        // big-endian machines before copying.
        const auto le = juce::ByteOrder::swapIfBigEndian (c.length);
        std::memcpy (static_cast<char*> (b.getData()) + 4, &le, 4);
        const auto result = StateScreen::read (b.getData(), c.size, "STATE", processor->parameters);
        EXPECT_EQ (result.refusal, c.reason) << c.what;
        // A tree comes back exactly when there is no refusal.
        EXPECT_EQ (result.tree.isValid(), juce::String (c.reason).isEmpty()) << c.what;
    }
}

TEST_F (StateScreenTest, TextOfOneMegabyteIsReadAndOneByteMoreIsNot)
{
    // The frame is 22 bytes. The filler brings the text to exactly maxTextBytes, and the extra
    // space makes it one byte over.
    const juce::String frame = "<STATE samplePath=''/>";
    const auto filler = (int) StateScreen::maxTextBytes - frame.length();
    const auto atLimit = "<STATE samplePath='" + repeated ("x", filler) + "'/>";
    ASSERT_EQ (atLimit.getNumBytesAsUTF8(), StateScreen::maxTextBytes);
    EXPECT_EQ (read (atLimit).refusal, "");
    EXPECT_EQ (read (atLimit + " ").refusal, "larger than 1 MB");
}

TEST_F (StateScreenTest, AnotherPluginsTreeAndBrokenTextAreRefused)
{
    // A well-formed tree with another root is still refused. 0xC3 is a UTF-8 lead byte with no
    // continuation byte after it, and sizeof - 1 keeps the terminator out of the length.
    EXPECT_EQ (read ("<OTHER/>").refusal, "not a state of this plug-in");
    EXPECT_EQ (read ("<STATE a='&unknown;'/>").refusal, "holds a bad entity or character reference");
    EXPECT_EQ (read ("<STATE><?pi?>x</STATE>").refusal, "holds a processing instruction");
    const char notUtf8[] = "<STATE a='\xc3'/>";
    EXPECT_EQ (read (ofText (notUtf8, sizeof (notUtf8) - 1)).refusal, "not valid UTF-8");
    EXPECT_EQ (read ("<STATE a='&#x;'/>").refusal, "holds a bad entity or character reference");
}

// A path that is not UTF-8 travels as its bytes beside the path a person reads. The bytes name
// the sample only where they are well formed, give exactly the path that `samplePath` shows and
// are bytes JUCE's strings step through safely; otherwise `samplePath` names it as it reads.
TEST_F (StateScreenTest, APathsBytesNameTheSampleOnlyWhereTheyGiveThePathItShows)
{
    // samplePathBytes holds the path's bytes, with %XX for each byte outside ASCII and %25 for a
    // per cent sign. %E9 decodes to byte 0xE9, which the named path shows as é (C3 A9 in UTF-8),
    // so the raw byte becomes the restored path. Any mismatch, bad escape, zero byte, 0x80 or
    // unfinished sequence falls back to samplePath.
    struct Case
    {
        const char* what;
        const char* named;  // samplePath, as the XML holds it
        const char* bytes;  // samplePathBytes
        std::string path;   // the bytes of the path restored
    };
    const Case cases[] = {
        { "Latin-1 bytes of the named path", "/s/caf\xc3\xa9.wav", "/s/caf%E9.wav", "/s/caf\xe9.wav" },
        { "lower-case hex digits", "/s/caf\xc3\xa9.wav", "/s/caf%e9.wav", "/s/caf\xe9.wav" },
        { "an escaped per cent sign", "/s/100%\xc3\xa9.wav", "/s/100%25%E9.wav", "/s/100%\xe9.wav" },
        { "bytes of another path (the name edited by hand)", "/s/new.wav", "/s/caf%E9.wav", "/s/new.wav" },
        { "an escape cut short", "/s/caf\xc3\xa9.wav", "/s/caf%E", "/s/caf\xc3\xa9.wav" },
        { "no hex digits", "/s/caf\xc3\xa9.wav", "/s/caf%G9.wav", "/s/caf\xc3\xa9.wav" },
        { "a character that is not ASCII", "/s/caf\xc3\xa9.wav", "/s/caf\xc3\xa9.wav", "/s/caf\xc3\xa9.wav" },
        { "a zero byte", "/s/a\xc2\x80" "b.wav", "/s/a%00b.wav", "/s/a\xc2\x80" "b.wav" },
        { "a byte JUCE reads as the end of the text", "/s/a\xc2\x80" "b.wav", "/s/a%80b.wav", "/s/a\xc2\x80" "b.wav" },
        { "a sequence its last byte leaves unfinished", "/s/x\xc3\xa0", "/s/x%E0", "/s/x\xc3\xa0" },
        { "no bytes at all", "/s/a.wav", "", "/s/a.wav" },
    };
    for (const auto& c : cases)
    {
        // Both attributes enter as UTF-8 text, so in the non-ASCII case the bytes attribute holds
        // é itself rather than an escape.
        const auto result = read (juce::String::fromUTF8 ("<STATE samplePath='") + juce::String::fromUTF8 (c.named)
                                  + "' samplePathBytes='" + juce::String::fromUTF8 (c.bytes) + "'/>");
        ASSERT_EQ (result.refusal, "") << c.what;
        const auto path = result.tree.getProperty ("samplePath").toString();
        // Compared as raw bytes, because a non-UTF-8 result could not be compared faithfully as a
        // juce::String.
        EXPECT_EQ (std::string (path.toRawUTF8()), c.path) << c.what;
        EXPECT_FALSE (result.tree.hasProperty ("samplePathBytes")) << c.what << ": the live tree holds the path alone";
    }
}
