/*
 * Tests the text side of patterns: TextNumbers, which reads numbers from a character range and
 * converts doubles with saturation; parsePointList, which splits a curve attribute into points;
 * readPattern, which fills a preset from a ValueTree; and readPatternText and readPatternFile,
 * which parse a pattern document and return an empty string on success or an error message
 * otherwise. Ordinary numbers are compared with JUCE's own parsing, and hostile ones with fixed
 * saturated results. The reading tests start from a marker preset so that any write to a refused
 * target shows. They also check that every preset read back is sanitised, including across three
 * thousand randomly damaged texts.
 */
#include "common/PatternTestSupport.h"
#include "common/ScratchFolder.h"
#include "patterns/PatternText.h"
#include "patterns/TextNumbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using patterntest::isSanitisedCurve;
using patterntest::point;

namespace
{
    // These wrappers pass the text as a begin and end pointer pair that stops at the terminator,
    // the form the TextNumbers readers take.
    double readDouble (const char* text)  { return TextNumbers::readDouble (text, text + std::strlen (text)); }
    int readInt (const char* text)        { return TextNumbers::readInt (text, text + std::strlen (text)); }
    int readAtoi (const char* text)       { return TextNumbers::readAtoi (text, text + std::strlen (text)); }

    // NaN never equals itself, so two NaNs count as the same reading here; the sign of a NaN is
    // not compared.
    bool sameDouble (double a, double b)
    {
        return (std::isnan (a) && std::isnan (b)) || a == b;
    }

    // Builds a tree of the type readPattern accepts with only the given attributes, so each test
    // controls exactly what is present.
    juce::ValueTree patternTree (std::initializer_list<std::pair<const char*, juce::var>> attributes)
    {
        juce::ValueTree tree (patternTreeType);

        for (const auto& [name, value] : attributes)
            tree.setProperty (name, value, nullptr);

        return tree;
    }

    // Every field set here differs from the defaults, so comparing against marker() after a call
    // catches any change the call made.
    KorvanePatternPreset marker()
    {
        KorvanePatternPreset p;
        p.name = "untouched";
        p.note = 67;
        p.record = { point (0.3f, 0.3f) };
        return p;
    }
}

// JUCE's getDoubleValue is the reference for each text. The texts cover leading space, trailing
// junk, signs, exponents, nan and inf spellings, hex and commas, and readDouble must agree
// exactly, with NaN matching NaN.
TEST (TextNumbers, OrdinaryNumbersReadAsJuceReadsThem)
{
    const char* texts[] = { "0", "-0", "1", "-0.0012", "0.06163", "  3.5abc", "1e3", "1.5E-3", ".5", "-.25", "+2",
                            "abc", "", " ", "nan", "NaN", "-nan", "inf", "-inf", "INF", "infinity", "1e", "1e+",
                            "2.e3", "007.50", "0.001174225588329136", "123456789012345678901234",
                            "0.000123456", "1.7976931348623157e308", "4.9e-324x", "1..2",
                            "--1", "- 1", "\t\n 42", "0x1A", "1,5", "1:2" };

    for (auto* text : texts)
    {
        const auto want = juce::String (text).getDoubleValue();
        const auto got = readDouble (text);
        EXPECT_TRUE (sameDouble (got, want)) << "\"" << text << "\": " << got << ", JUCE reads " << want;
    }
}

TEST (TextNumbers, HostileNumbersSaturate)
{
    // 5000 nines lie far past the double range. Putting 5000 zeros between the point and the 1
    // lies far below the smallest positive double.
    const juce::String longDigits = juce::String::repeatedString ("9", 5000);
    const juce::String tinyFraction = "0." + juce::String::repeatedString ("0", 5000) + "1";

    struct Case { juce::String text; double want; };
    // Exponents or digit counts that would overflow a naive accumulator must saturate to an
    // infinity or to zero. A 5000-digit mantissa must still be scaled by its exponent: 5000 nines
    // times 1e-5000 reads as 1 within the relative tolerance.
    const Case cases[] = {
        { "1e99999999999999999999",   std::numeric_limits<double>::infinity() },
        { "-1e99999999999",           -std::numeric_limits<double>::infinity() },
        { "1e-99999999999",           0.0 },
        { "1e400",                    std::numeric_limits<double>::infinity() },
        // JUCE counts the zeros after the point as significant digits and reads this as 0.
        { "0.000000000000000000000123456", 1.23456e-22 },
        { longDigits,                 std::numeric_limits<double>::infinity() },
        { "-" + longDigits + ".5",    -std::numeric_limits<double>::infinity() },
        { tinyFraction,               0.0 },
        { longDigits + "e-5000",      1.0 },
    };

    for (const auto& c : cases)
    {
        const auto* p = c.text.toRawUTF8();
        // The end pointer comes from the UTF-8 byte count, so the range covers the whole text.
        const auto got = TextNumbers::readDouble (p, p + c.text.getNumBytesAsUTF8());
        // The exact comparison is needed for the infinities, where got minus want would be NaN and
        // fail the tolerance check. Finite values may differ by a relative 1e-12.
        EXPECT_TRUE (got == c.want || std::abs (got - c.want) <= std::abs (c.want) * 1e-12)
            << c.text.substring (0, 40) << ": " << got << ", want " << c.want;
    }
}

// readInt follows the getIntValue column and readAtoi the atoi column. They differ only on a
// leading plus: readInt reads "+5" as 0 and readAtoi as 5. Both stop at the first non-digit and
// clamp to the int range instead of wrapping.
TEST (TextNumbers, IntegersTable)
{
    constexpr auto intMax = std::numeric_limits<int>::max();
    constexpr auto intMin = std::numeric_limits<int>::min();

    struct Case { const char* text; int wantInt, wantAtoi; };
    const Case cases[] = {
        //  text                      getIntValue   atoi
        { "60",                       60,           60 },
        { "  42x",                    42,           42 },
        { "-7",                       -7,           -7 },
        { "+5",                       0,            5 },
        { "60.9",                     60,           60 },
        { "abc",                      0,            0 },
        { "",                         0,            0 },
        { "2147483647",               intMax,       intMax },
        { "2147483648",               intMax,       intMax },
        { "-2147483648",              intMin,       intMin },
        { "-99999999999999999999999", intMin,       intMin },
        { "99999999999999999999999",  intMax,       intMax },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (readInt (c.text), c.wantInt) << "\"" << c.text << "\"";
        EXPECT_EQ (readAtoi (c.text), c.wantAtoi) << "\"" << c.text << "\"";
    }
}

// Conversions from double clamp rather than overflow. A float gets an infinity and keeps NaN. An
// int gets its limits, NaN becomes 0, and fractions are cut toward zero, so -61.9 gives -61.
TEST (TextNumbers, FloatAndIntConversionsSaturate)
{
    EXPECT_EQ (TextNumbers::toFloat (1e300), std::numeric_limits<float>::infinity());
    EXPECT_EQ (TextNumbers::toFloat (-1e300), -std::numeric_limits<float>::infinity());
    EXPECT_TRUE (std::isnan (TextNumbers::toFloat (std::nan (""))));
    EXPECT_EQ (TextNumbers::toFloat (0.25), 0.25f);

    EXPECT_EQ (TextNumbers::toInt (1e300), std::numeric_limits<int>::max());
    EXPECT_EQ (TextNumbers::toInt (-1e300), std::numeric_limits<int>::min());
    EXPECT_EQ (TextNumbers::toInt (std::nan ("")), 0);
    EXPECT_EQ (TextNumbers::toInt (-61.9), -61);
}

// Entries split on commas and fields on colons, and an entry with fewer than two fields is
// skipped. Seven fields fill every member in the order x, y, type, inX, inY, outX, outY; fields
// past the seventh are ignored, and with three to six fields only x and y are read. Non-numbers
// read as 0 and the type follows atoi rules. Nothing is sorted or clamped, so nan and inf pass
// through for sanitising to handle.
TEST (PointList, SyntaxTable)
{
    constexpr auto notANumber = std::numeric_limits<float>::quiet_NaN();
    constexpr auto infinity = std::numeric_limits<float>::infinity();

    struct Case { const char* what; const char* text; std::vector<CurvePoint> want; };

    const Case cases[] = {
        { "two smooth points",                 "0:0.5,1:0.7",              { point (0, 0.5f), point (1, 0.7f) } },
        { "seven fields give every field",     "0.5:1:9:-0.1:0.2:0.3:0.4", { point (0.5f, 1, 9, -0.1f, 0.2f, 0.3f, 0.4f) } },
        { "fields after the seventh ignored",  "0:1:3:-0.1:0.2:0.3:0.4:99:x", { point (0, 1, 3, -0.1f, 0.2f, 0.3f, 0.4f) } },
        { "three fields: type ignored",        "0.5:1:1",                  { point (0.5f, 1) } },
        { "six fields: type ignored",          "0.5:1:3:-1:1:1",           { point (0.5f, 1) } },
        { "empty and one-field entries skipped", "0.2:0.3,,0.4",          { point (0.2f, 0.3f) } },
        { "only commas",                       ",,,,",                     {} },
        { "empty text",                        "",                         {} },
        { "two empty fields read as zeros",    ":",                        { point (0, 0) } },
        { "text order kept",                   "1:1,0:0",                  { point (1, 1), point (0, 0) } },
        { "not numbers read as 0",             "a:b",                      { point (0, 0) } },
        { "trailing junk ignored",             " 0.25xyz: 0.5!",           { point (0.25f, 0.5f) } },
        { "type read like atoi",               "0:0: +2junk:0:0:0:0",      { point (0, 0, 2) } },
        { "nan and inf kept for sanitising",   "nan:inf,-inf:-nan",        { point (notANumber, infinity), point (-infinity, notANumber) } },
        { "huge values become infinite",       "1e999:-1e999",             { point (infinity, -infinity) } },
    };

    for (const auto& c : cases)
    {
        const auto got = parsePointList (c.text);
        ASSERT_EQ (got.size(), c.want.size()) << c.what;

        for (size_t i = 0; i < got.size(); ++i)
        {
            const auto& g = got[i];
            const auto& w = c.want[i];
            // Compares field by field so that NaN fields match each other, which a plain == on
            // floats never does.
            const auto same = [] (float a, float b) { return (std::isnan (a) && std::isnan (b)) || a == b; };

            EXPECT_TRUE (same (g.x, w.x) && same (g.y, w.y) && g.type == w.type && same (g.inX, w.inX)
                         && same (g.inY, w.inY) && same (g.outX, w.outX) && same (g.outY, w.outY))
                << c.what << " point " << i << ": got " << g << ", want " << w;
        }
    }
}

// Entry i has x 299 - i. The list stops after entry 255, whose x is 299 - 255 = 44, and the 44
// entries after it are dropped without sorting.
TEST (PointList, ReadsAtMost256Points)
{
    juce::String text;

    for (int i = 0; i < 300; ++i)
        text << (i == 0 ? "" : ",") << (299 - i) << ":" << i;

    const auto points = parsePointList (text);
    ASSERT_EQ (points.size(), 256u);
    EXPECT_EQ (points.front().x, 299.0f);
    EXPECT_EQ (points.back().x, 44.0f) << "the 256th entry in text order";
}

TEST (PointList, HugeMalformedListsEndInOnePass)
{
    // A megabyte of skipped entries, then of one endless field: both read through once.
    EXPECT_TRUE (parsePointList (juce::String::repeatedString ("1,", 500000)).empty());

    // A single field of a million sevens is far past the double range and reads as infinity, so
    // the point is kept with y infinite.
    const auto points = parsePointList ("0:" + juce::String::repeatedString ("7", 1000000));
    ASSERT_EQ (points.size(), 1u);
    EXPECT_TRUE (std::isinf (points[0].y));
}

// Reading starts from a default preset rather than merging into the target. The marker's note 67
// and its record point are gone, and only the name comes from the tree.
TEST (ReadPattern, OnlyANameReadsAsDefaults)
{
    KorvanePatternPreset preset = marker();
    ASSERT_TRUE (readPattern (patternTree ({ { "name", "X" } }), preset));

    KorvanePatternPreset want;
    want.name = "X";
    EXPECT_EQ (preset, want);
}

// With no name attribute, the name becomes Pattern, not the default Init.
TEST (ReadPattern, NoNameReadsAsPattern)
{
    KorvanePatternPreset preset;
    ASSERT_TRUE (readPattern (patternTree ({}), preset));
    EXPECT_EQ (preset.name, "Pattern");
}

// Each row reads a tree with one attribute, given as text or as a var of another type, and its
// predicate checks the field that attribute sets. "99999999999" saturates to the int maximum and
// clamps to note 71. Length "1e300" overflows float to infinity and falls back to 2, while "junk"
// reads as 0 and is raised to 0.25. Flags are on for 1, 2, true and a spaced yes, and off for 0
// and junk.
TEST (ReadPattern, AttributeValuesTable)
{
    struct Case
    {
        const char* what;
        const char* attribute;
        juce::var value;
        std::function<bool (const KorvanePatternPreset&)> holds;
    };

    using P = const KorvanePatternPreset&;
    const Case cases[] = {
        { "note 59 reads as 60",                "note",           "59",             [] (P p) { return p.note == 60; } },
        { "note 72 reads as 71",                "note",           "72",             [] (P p) { return p.note == 71; } },
        { "note beyond int reads as 71",        "note",           "99999999999",    [] (P p) { return p.note == 71; } },
        { "note -2147483648 reads as 60",       "note",           "-2147483648",    [] (P p) { return p.note == 60; } },
        { "note nan reads as 60",               "note",           "nan",            [] (P p) { return p.note == 60; } },
        { "note as a huge double",              "note",           1e300,            [] (P p) { return p.note == 71; } },
        { "note empty reads as 60",             "note",           "",               [] (P p) { return p.note == 60; } },
        { "length 100 reads as 64",             "lengthBeats",    "100",            [] (P p) { return p.lengthBeats == 64; } },
        { "length nan reads as 2",              "lengthBeats",    "nan",            [] (P p) { return p.lengthBeats == 2; } },
        { "length inf reads as 2",              "lengthBeats",    "inf",            [] (P p) { return p.lengthBeats == 2; } },
        { "length 1e300 reads as 2",            "lengthBeats",    "1e300",          [] (P p) { return p.lengthBeats == 2; } },
        { "length 0.1 reads as 0.25",           "lengthBeats",    "0.1",            [] (P p) { return p.lengthBeats == 0.25f; } },
        { "length junk reads as 0.25",          "lengthBeats",    "junk",           [] (P p) { return p.lengthBeats == 0.25f; } },
        { "length 3.5",                         "lengthBeats",    "3.5",            [] (P p) { return p.lengthBeats == 3.5f; } },
        { "length as a number",                 "lengthBeats",    8.0,              [] (P p) { return p.lengthBeats == 8; } },
        { "start -inf reads as 0.5",            "startPos",       "-inf",           [] (P p) { return p.startPos == 0.5f; } },
        { "start 1.7 reads as 1",               "startPos",       "1.7",            [] (P p) { return p.startPos == 1; } },
        { "start 0.25",                         "startPos",       "0.25",           [] (P p) { return p.startPos == 0.25f; } },
        { "flag 1",                             "faderStepped",   "1",              [] (P p) { return p.faderStepped; } },
        { "flag 2 counts as on",                "faderStepped",   "2",              [] (P p) { return p.faderStepped; } },
        { "flag true",                          "recordPosition", "true",           [] (P p) { return p.recordPosition; } },
        { "flag yes",                           "faderStandalone", " yes ",         [] (P p) { return p.faderStandalone; } },
        { "flag 0",                             "loop",           "0",              [] (P p) { return ! p.loop; } },
        { "flag junk is off",                   "loopSample",     "junk",           [] (P p) { return ! p.loopSample; } },
        { "flag as a bool",                     "loopSample",     false,            [] (P p) { return ! p.loopSample; } },
        { "record sorted",                      "record",         "1:0.5,0:0.25",   [] (P p) { return p.record.size() == 2 && p.record[0].x == 0 && p.record[1].x == 1; } },
        { "record type 9 becomes bezier",       "record",         "0.5:1:9:0:0:0:0", [] (P p) { return p.record.size() == 1 && p.record[0].type == CurvePointType::Bezier; } },
        { "speed record clamped to 4",          "record",         "0:9",            [] (P p) { return p.record.size() == 1 && p.record[0].y == 4; } },
        { "record nan point becomes 0,0",       "record",         "nan:nan",        [] (P p) { return p.record.size() == 1 && p.record[0] == point (0, 0); } },
        { "record inf x becomes 0",             "record",         "0.5:1,inf:2",    [] (P p) { return p.record.size() == 2 && p.record[0] == point (0, 2); } },
        { "fader clamped to 0..1",              "fader",          "0:-1,1:3",       [] (P p) { return p.fader.size() == 2 && p.fader[0].y == 0 && p.fader[1].y == 1; } },
        { "fader ,, reads one point",           "fader",          "0.2:0.3,,0.4",   [] (P p) { return p.fader.size() == 1 && p.fader[0] == point (0.2f, 0.3f); } },
        { "record as an array reads as empty",  "record",         juce::Array<juce::var> { 1, 2 }, [] (P p) { return p.record.empty(); } },
    };

    for (const auto& c : cases)
    {
        KorvanePatternPreset preset;
        ASSERT_TRUE (readPattern (patternTree ({ { c.attribute, c.value } }), preset)) << c.what;
        EXPECT_TRUE (c.holds (preset)) << c.what << ": read " << ::testing::PrintToString (preset);
        // Whatever the row, both curves must come out sanitised, the record curve against the kind
        // its recordPosition flag picks.
        EXPECT_TRUE (isSanitisedCurve (preset.record, preset.recordKind())) << c.what;
        EXPECT_TRUE (isSanitisedCurve (preset.fader, CurveKind::Crossfader)) << c.what;
    }
}

// With recordPosition on, the record curve uses the position range -16..17, so y 9 stays and -20
// becomes -16. The speed range would have given 4 and -4.
TEST (ReadPattern, RecordCurveIsClampedToTheKindTheTextNames)
{
    KorvanePatternPreset preset;
    ASSERT_TRUE (readPattern (patternTree ({ { "recordPosition", "1" }, { "record", "0:9,1:-20" } }), preset));

    ASSERT_EQ (preset.record.size(), 2u);
    EXPECT_EQ (preset.record[0].y, 9.0f);
    EXPECT_EQ (preset.record[1].y, -16.0f);
}

// The text lists x falling from 1 to 0 in 300 steps. The parser keeps the first 256 entries in
// text order, down to 44 / 299, and sanitising then sorts them so that value comes first and 1
// last. Entries past 256 never reach the sort.
TEST (ReadPattern, ThreeHundredEntriesGiveTheFirst256Sorted)
{
    juce::String text;

    for (int i = 0; i < 300; ++i)
        text << (i == 0 ? "" : ",") << (float) (299 - i) / 299.0f << ":0.5";

    KorvanePatternPreset preset;
    ASSERT_TRUE (readPattern (patternTree ({ { "record", text } }), preset));

    ASSERT_EQ (preset.record.size(), 256u);
    EXPECT_NEAR (preset.record.front().x, 44.0f / 299.0f, 1e-6f) << "the 256th entry had the smallest x";
    EXPECT_EQ (preset.record.back().x, 1.0f);
    EXPECT_TRUE (isSanitisedCurve (preset.record, CurveKind::Speed));
}

// Three trees are refused: an invalid one, one of another type, and one whose type differs from
// the texts' root element name only in letter case. In each case the marker target stays as it
// was.
TEST (ReadPattern, OtherTreesAreRefusedAndTheTargetUntouched)
{
    const juce::ValueTree trees[] = { juce::ValueTree(), juce::ValueTree ("STATE"), juce::ValueTree ("korvanepattern") };

    for (const auto& tree : trees)
    {
        auto preset = marker();
        EXPECT_FALSE (readPattern (tree, preset)) << tree.getType().toString();
        EXPECT_EQ (preset, marker()) << tree.getType().toString();
    }
}

namespace
{
    // Sets every attribute away from its default, with a character reference and an escaped
    // ampersand in the name that must read back as Good A&B.
    const char* const goodText =
        R"(<?xml version="1.0" encoding="UTF-8"?>)"
        "\n<KorvanePattern version=\"1\" name=\"Good &#65;&amp;B\" note=\"64\" lengthBeats=\"4\" startPos=\"0.25\" "
        "faderStepped=\"1\" loop=\"0\" loopSample=\"0\" recordPosition=\"1\" faderStandalone=\"1\" "
        "record=\"0:0.25,1:0.75\" fader=\"0:1,0.5:0\"/>";
}

TEST (ReadPatternText, ReadsAPatternText)
{
    KorvanePatternPreset preset;
    ASSERT_EQ (readPatternText (goodText, preset), "");

    EXPECT_EQ (preset.name, "Good A&B");
    EXPECT_EQ (preset.note, 64);
    EXPECT_EQ (preset.lengthBeats, 4.0f);
    EXPECT_EQ (preset.startPos, 0.25f);
    EXPECT_TRUE (preset.faderStepped && preset.recordPosition && preset.faderStandalone);
    EXPECT_FALSE (preset.loop || preset.loopSample);
    EXPECT_EQ (preset.record, (std::vector<CurvePoint> { point (0, 0.25f), point (1, 0.75f) }));
    EXPECT_EQ (preset.fader, (std::vector<CurvePoint> { point (0, 1), point (0.5f, 0) }));
}

// Text content and child elements inside the root are ignored; only the root's attributes are
// read.
TEST (ReadPatternText, ElementContentPlaysNoPart)
{
    KorvanePatternPreset preset;
    EXPECT_EQ (readPatternText ("<KorvanePattern name=\"C\" record=\"0:1\">text<child a=\"1\"/></KorvanePattern>", preset), "");
    EXPECT_EQ (preset.name, "C");
    EXPECT_EQ (preset.record.size(), 1u);
}

// Each text must be refused with an error containing the given phrase, and the target must keep
// the marker values. The file holds a valid point list, so an entity that pulled it in would
// change the record; the document type rows show such texts are refused instead. Other rows cover
// 2000 nested tags, bad character references, malformed UTF-8, processing instructions after the
// declaration, unknown entities, and a name as long as the size limit.
TEST (ReadPatternText, RefusalsTable)
{
    const ScratchFolder scratch;
    const auto secret = scratch.getChildFile ("korvane-secret.txt");
    ASSERT_TRUE (secret.replaceWithText ("0:1,1:0"));
    const auto secretPath = secret.getFullPathName();

    juce::String nested;

    for (int i = 0; i < 2000; ++i)
        nested << "<a>";

    struct Case { const char* what; juce::String text; const char* errorContains; };
    const Case cases[] = {
        { "empty",                  "",                                                        "empty" },
        { "white space",            "  \n ",                                                   "empty" },
        { "not XML",                "KorvanePattern name=X",                                   "not valid XML" },
        { "truncated",              "<KorvanePattern name=\"X\" record=\"0:1",                 "not valid XML" },
        { "another element",        "<STATE samplePath=\"x\"/>",                               "not a pattern" },
        { "internal entities",      "<!DOCTYPE p [<!ENTITY a \"0:1,1:0\">]><KorvanePattern record=\"&a;\"/>", "document type" },
        { "recursive entities",     "<!DOCTYPE p [<!ENTITY a \"&a;&a;\">]><KorvanePattern name=\"&a;\"/>",    "document type" },
        { "external entity",        "<!DOCTYPE p [<!ENTITY s SYSTEM \"" + secretPath + "\">]><KorvanePattern record=\"&s;\"/>", "document type" },
        { "external DTD",           "<!doctype p SYSTEM \"" + secretPath + "\"><KorvanePattern/>", "document type" },
        { "deep nesting",           nested,                                                    "tags" },
        { "NUL character reference", "<KorvanePattern name=\"a&#0;b\"/>",                      "character reference" },
        { "reference past Unicode", "<KorvanePattern name=\"&#x110000;\"/>",                   "character reference" },
        { "surrogate reference",    "<KorvanePattern name=\"&#xD800;\"/>",                     "character reference" },
        { "overlong reference",     "<KorvanePattern name=\"&#000000000065;\"/>",              "character reference" },
        { "unterminated reference", "<KorvanePattern name=\"&#65\"/>",                         "character reference" },
        { "not UTF-8",              juce::String (juce::CharPointer_UTF8 ("<KorvanePattern name=\"\xff\xf0\"/>")), "not valid UTF-8" },
        { "overlong \"?\" after \"<\"", juce::String (juce::CharPointer_UTF8 ("<KorvanePattern><a><\xc0\xbfp?>b</a></KorvanePattern>")), "not valid UTF-8" },
        { "cut UTF-8 at the end",   juce::String (juce::CharPointer_UTF8 ("<KorvanePattern/>\xf0")),                "not valid UTF-8" },
        { "instruction before text", "<KorvanePattern record=\"0:1\"><?p?>b</KorvanePattern>",                     "processing instruction" },
        { "instruction after the declaration", "<?xml version=\"1.0\"?><?p?><KorvanePattern/>",                   "processing instruction" },
        { "unknown entity",         "<KorvanePattern name=\"&b;\"/>",                                 "entity or character reference" },
        { "unknown entity parsed again", "<KorvanePattern name=\"a\">&<b c=\"&#x41;</KorvanePattern>",     "entity or character reference" },
        { "bare ampersand",         "<KorvanePattern name=\"a & b\"/>",                               "entity or character reference" },
        { "too large",              "<KorvanePattern name=\"" + juce::String::repeatedString ("x", maxPatternTextBytes) + "\"/>", "larger than 1 MB" },
    };

    for (const auto& c : cases)
    {
        auto preset = marker();
        const auto error = readPatternText (c.text, preset);
        EXPECT_TRUE (error.contains (c.errorContains)) << c.what << ": \"" << error << "\"";
        EXPECT_EQ (preset, marker()) << c.what;
    }
}

TEST (ReadPatternText, GarbledTextsNeverBreakTheReader)
{
    // Every kind of damage to a good text, from a fixed seed: the reader either refuses it with
    // a reason or reads a sanitised pattern.
    juce::Random random (99);
    const juce::String base (goodText);
    // Characters drawn from markup, number syntax and the letters of nan, inf and the element
    // name. The minus one in the index keeps the terminating zero out.
    const char alphabet[] = "<>/=\"&#;:,.-+eE0123456789xnaifK \n";

    int read = 0, refused = 0;

    for (int i = 0; i < 3000; ++i)
    {
        auto text = base;

        // One to six edits per text, each at a random offset that may be the very end.
        for (int edits = 1 + random.nextInt (6); --edits >= 0;)
        {
            const auto at = random.nextInt (text.length() + 1);

            switch (random.nextInt (3))
            {
                // Inserts one character from the alphabet at the offset.
                case 0:  text = text.substring (0, at) + juce::String::charToString ((juce::juce_wchar) (juce::uint8) alphabet[random.nextInt ((int) sizeof (alphabet) - 1)]) + text.substring (at); break;
                // Deletes one to eight characters starting at the offset.
                case 1:  text = text.substring (0, at) + text.substring (at + 1 + random.nextInt (8)); break;
                // Keeps the text up to the offset, then resumes at a second random offset. This
                // drops a span if the second offset lies after the first and repeats one if it
                // lies before.
                default: text = text.substring (0, at) + text.substring (random.nextInt (text.length() + 1)); break;
            }
        }

        KorvanePatternPreset preset = marker();
        const auto error = readPatternText (text, preset);

        // An empty error means success. Every field must then lie in its range (note 60..71,
        // length 0.25..64, start 0..1), with both curves sanitised.
        if (error.isEmpty())
        {
            ++read;
            ASSERT_TRUE (isSanitisedCurve (preset.record, preset.recordKind())) << text;
            ASSERT_TRUE (isSanitisedCurve (preset.fader, CurveKind::Crossfader)) << text;
            ASSERT_TRUE (preset.note >= 60 && preset.note <= 71 && preset.lengthBeats >= 0.25f && preset.lengthBeats <= 64
                         && preset.startPos >= 0 && preset.startPos <= 1) << text;
        }
        else
        {
            // A refusal must leave the target exactly as marker() made it.
            ++refused;
            ASSERT_EQ (preset, marker()) << "a refused text changed the target: " << text;
        }
    }

    // Both outcomes must have been exercised for the test to mean anything.
    EXPECT_GT (read, 0);
    EXPECT_GT (refused, 0);
}

// The large file holds maxPatternTextBytes spaces before a valid pattern, so it is refused for its
// size even though its content would parse. A missing file gives its own message and also leaves
// the target alone.
TEST (ReadPatternFile, ReadsRefusesAndReports)
{
    const ScratchFolder folder { "korvane-patterns" };
    ASSERT_TRUE (folder.getFile().isDirectory());

    const auto good = folder.getChildFile ("good.korvanepreset");
    const auto large = folder.getChildFile ("large.korvanepreset");
    const auto missing = folder.getChildFile ("missing.korvanepreset");
    ASSERT_TRUE (good.replaceWithText (goodText));
    ASSERT_TRUE (large.replaceWithText (juce::String::repeatedString (" ", maxPatternTextBytes) + goodText));

    KorvanePatternPreset preset = marker();
    EXPECT_EQ (readPatternFile (good, preset), "");
    EXPECT_EQ (preset.name, "Good A&B");

    preset = marker();
    EXPECT_TRUE (readPatternFile (large, preset).contains ("larger than 1 MB"));
    EXPECT_EQ (preset, marker());

    // preset still holds the marker values here, so comparing with marker() afterwards shows the
    // failed open wrote nothing.
    const auto error = readPatternFile (missing, preset);
    EXPECT_TRUE (error.contains ("could not be opened")) << error;
    EXPECT_EQ (preset, marker());
}
