/*
 * Checks the pattern sets. It covers the 29 built-in patterns from KorvaneFactory::createPatterns
 * with their order, flags, point counts and sanitised curves, the seeded Random Cuts and the
 * text-defined Random Moves, and the dropping of an unreadable embedded text with one log line. It
 * also covers the six basic patterns and their amplitude scaling from makeFactoryPattern, and
 * where makePattern takes its start. A small logger captures JUCE's log output, so tests can
 * demand silence or one exact message.
 */
#include "common/PatternTestSupport.h"
#include "patterns/CurveEvaluation.h"
#include "patterns/FactoryPatterns.h"

#include <gtest/gtest.h>

#include <limits>

using patterntest::isSanitisedCurve;

namespace
{
    // Catches what the code under test writes to JUCE's log while it is in scope.
    struct CapturingLogger : juce::Logger
    {
        // The constructor makes this object JUCE's current logger, and the destructor sets the
        // current logger to nullptr. Only one instance should be alive at a time, and it must
        // outlive the calls it watches.
        CapturingLogger()  { juce::Logger::setCurrentLogger (this); }
        ~CapturingLogger() override { juce::Logger::setCurrentLogger (nullptr); }

        void logMessage (const juce::String& message) override { lines.add (message); }

        juce::StringArray lines;
    };

    // One row per pattern, in the exact order createPatterns returns them, so row i is compared
    // with pattern i.
    struct Expected
    {
        const char* name;
        float lengthBeats;
        bool faderStepped, loopSample;
        size_t recordPoints, faderPoints;
    };

    //   name                               beats  stepped  loopSample  record  fader
    const Expected factoryTable[] = {
        { "Baby Korvane 1 - Pocket",        2,     false,   true,       5,      2 },
        { "Baby Korvane 2 - Bounce",        2,     false,   true,       6,      2 },
        { "Baby Korvane 3 - Glide",         4,     false,   true,       7,      2 },
        { "Forward Backward 1 - Classic",   2,     false,   true,       3,      2 },
        { "Forward Backward 2 - Double",    2,     false,   true,       5,      2 },
        { "Simple Repeater 1 - Push",       2,     false,   true,       9,      2 },
        { "Simple Repeater 2 - Half-Time",  4,     false,   true,       9,      2 },
        { "Chirp 1 - Clean",                0.5f,  true,    true,       3,      5 },
        { "Chirp 2 - Double",               0.5f,  true,    true,       5,      9 },
        { "Chirp 3 - Swing",                0.5f,  true,    true,       5,      9 },
        { "Transformer 1 - Eighths",        1,     true,    true,       3,      17 },
        { "Transformer 2 - Triplet",        1,     true,    true,       3,      13 },
        { "Transformer 3 - Sixteenths",     1,     true,    true,       3,      33 },
        { "Flare - Two Click",              2,     true,    true,       3,      9 },
        { "Double Stab 1 - Tight",          1,     true,    true,       6,      6 },
        { "Double Stab 2 - Swing",          1,     true,    true,       6,      6 },
        { "Double Stab 3 - Knock",          1,     true,    true,       6,      6 },
        { "Vinyl Glitch 1 - Skip",          2,     true,    true,       8,      9 },
        { "Vinyl Glitch 2 - Buffer",        2,     true,    true,       10,     9 },
        { "Vinyl Glitch 3 - Tape Stop",     2,     true,    true,       8,      8 },
        { "Reverse Chaos 1 - Razor",        2,     true,    true,       9,      9 },
        { "Reverse Chaos 2 - Ricochet",     2,     true,    true,       9,      9 },
        { "Reverse Chaos 3 - Crossfire",    2,     true,    true,       9,      9 },
        { "Random Cuts 1 - Pocket",         2,     true,    true,       17,     17 },
        { "Random Cuts 2 - Syncopated",     2,     true,    true,       17,     17 },
        { "Random Cuts 3 - Broken Beat",    2,     true,    true,       17,     17 },
        { "Random Moves 1 - Pocket",        2,     true,    false,      6,      8 },
        { "Random Moves 2 - Rolling Out",   2,     true,    false,      8,      8 },
        { "Random Moves 3 - Climb",         2,     true,    false,      9,      6 },
    };
}

TEST (FactoryPatterns, The29PatternsInOrderWithTheirFlagsAndNoLogLine)
{
    CapturingLogger log;
    const auto patterns = KorvaneFactory::createPatterns();

    // Any log line fails the test, and all captured lines are joined into the message.
    EXPECT_EQ (log.lines.size(), 0) << log.lines.joinIntoString (" | ");
    // This is an ASSERT, because the loop below indexes factoryTable with the pattern index.
    ASSERT_EQ (patterns.size(), std::size (factoryTable));

    for (size_t i = 0; i < patterns.size(); ++i)
    {
        const auto& p = patterns[i];
        const auto& want = factoryTable[i];
        SCOPED_TRACE ("pattern " + std::to_string (i + 1) + " " + ::testing::PrintToString (p));

        EXPECT_EQ (p.name, want.name);
        EXPECT_EQ (p.note, 60);
        EXPECT_EQ (p.lengthBeats, want.lengthBeats);
        EXPECT_EQ (p.faderStepped, want.faderStepped);
        EXPECT_EQ (p.loopSample, want.loopSample);
        // All 29 patterns share these three flags.
        EXPECT_TRUE (p.loop && p.recordPosition && p.faderStandalone);
        EXPECT_EQ (p.record.size(), want.recordPoints);
        EXPECT_EQ (p.fader.size(), want.faderPoints);
        // Record and fader curves are checked against the bounds of their own curve kind.
        EXPECT_TRUE (isSanitisedCurve (p.record, CurveKind::Position));
        EXPECT_TRUE (isSanitisedCurve (p.fader, CurveKind::Crossfader));

        // Sanitising a copy must change nothing, so the factory output is already in the form that
        // sanitise() produces.
        auto again = p;
        again.sanitise();
        EXPECT_EQ (again, p) << "factory patterns are already sanitised";
    }
}

TEST (FactoryPatterns, TablePatternsStartWhereTheirRecordCurveStarts)
{
    const auto patterns = KorvaneFactory::createPatterns();

    // The first 26 patterns, everything before the Random Moves, start at the first record value
    // and use only Smooth points.
    for (size_t i = 0; i < 26; ++i)
    {
        EXPECT_EQ (patterns[i].startPos, patterns[i].record.front().y) << patterns[i].name;

        for (const auto& p : patterns[i].record)
            EXPECT_EQ (p.type, CurvePointType::Smooth) << patterns[i].name;
    }

    const auto& pocket = patterns[0];
    EXPECT_EQ (pocket.startPos, 0.28f);
    // Pocket's fader is open over the whole pattern.
    EXPECT_EQ (pocket.fader, (std::vector<CurvePoint> { { 0, 1 }, { 1, 1 } }));

    // Half a beat long; the stepped fader closes at x = 0.5 and opens again at its end.
    const auto& chirp = patterns[7];
    EXPECT_EQ (chirp.lengthBeats, 0.5f);
    EXPECT_EQ (patternFaderAt (chirp, 0.49f), 1.0f);
    // On a stepped fader the new value starts exactly at the point's x, and the last point at x 1
    // opens it again.
    EXPECT_EQ (patternFaderAt (chirp, 0.5f), 0.0f);
    EXPECT_EQ (patternFaderAt (chirp, 0.97f), 0.0f);
    EXPECT_EQ (patternFaderAt (chirp, 1.0f), 1.0f);

    // Sixteenths: 33 points k/32 alternating open and closed.
    const auto& sixteenths = patterns[12];

    for (size_t k = 0; k < sixteenths.fader.size(); ++k)
    {
        // k / 32 is exact in float, so the x values are compared exactly.
        EXPECT_EQ (sixteenths.fader[k].x, (float) k / 32.0f) << k;
        EXPECT_EQ (sixteenths.fader[k].y, k % 2 == 0 ? 1.0f : 0.0f) << k;
    }
}

TEST (FactoryPatterns, RandomCutsMatchTheirSeeds)
{
    // These are the expected Random Cuts Pocket record values, one per sixteenth step from 0 to
    // 16, checked to 1e-6.
    const float pocket[] = { 0.5f, 0.443333f, 0.520667f, 0.554f, 0.475333f, 0.61f, 0.384667f, 0.646f, 0.5f,
                             0.440667f, 0.555333f, 0.554f, 0.511333f, 0.438f, 0.479333f, 0.423333f, 0.5f };

    struct Variant { size_t index; std::vector<int> cuts; };
    // Each variant gives a pattern index and the steps where its fader is closed. At every other
    // step the fader is open.
    const Variant variants[] = { { 23, { 4, 12 } }, { 24, { 3, 7, 11, 15 } }, { 25, { 2, 5, 6, 9, 12, 13 } } };

    // Two separate calls must give equal patterns, so the cuts come from fixed seeds.
    const auto first = KorvaneFactory::createPatterns();
    const auto second = KorvaneFactory::createPatterns();

    for (const auto& v : variants)
    {
        const auto& p = first[v.index];
        SCOPED_TRACE (p.name.toStdString());

        EXPECT_EQ (p, second[v.index]) << "identical on a second call";
        ASSERT_EQ (p.record.size(), 17u);
        ASSERT_EQ (p.fader.size(), 17u);

        for (int i = 0; i <= 16; ++i)
        {
            // i * 0.0625 is i / 16, which is exact in float, so the grid is compared exactly.
            EXPECT_EQ (p.record[(size_t) i].x, (float) i * 0.0625f) << "step " << i;
            EXPECT_EQ (p.fader[(size_t) i].x, (float) i * 0.0625f) << "step " << i;

            const bool cut = std::find (v.cuts.begin(), v.cuts.end(), i) != v.cuts.end();
            EXPECT_EQ (p.fader[(size_t) i].y, cut ? 0.0f : 1.0f) << "step " << i;

            const auto y = p.record[(size_t) i].y;
            // Every record value stays within [0.18, 0.82].
            EXPECT_TRUE (y >= 0.18f && y <= 0.82f) << "step " << i << ": " << y;

            // Steps 0, 8 and 16, the start, the middle and the end, are pinned at 0.5.
            if (i % 8 == 0)
            {
                EXPECT_EQ (y, 0.5f) << "step " << i;
            }

            if (v.index == 23)
            {
                EXPECT_NEAR (y, pocket[i], 1e-6f) << "step " << i;
            }
        }
    }
}

TEST (FactoryPatterns, RandomMovesComeFromTheirTexts)
{
    const auto patterns = KorvaneFactory::createPatterns();

    // Indices 26 to 28 are the three patterns read from embedded texts.
    for (size_t i = 26; i < 29; ++i)
    {
        const auto& p = patterns[i];
        SCOPED_TRACE (p.name.toStdString());

        // The start position 0.001174… is not the first record value 0.0012 that the next checks
        // require.
        EXPECT_NEAR (p.startPos, 0.001174225588329136, 1e-9);
        EXPECT_EQ (p.record.front().type, CurvePointType::Bezier);
        EXPECT_EQ (p.record.front().y, 0.0012f);
        EXPECT_EQ (p.fader.front().y, 1.0f);
    }

    // "0.25000:0.4206" is a plain Smooth point; "0.50000:0.1803:3:-0.01302:-0.0000:0.03559:0.0000" a Bezier one.
    const auto& pocket = patterns[26];
    EXPECT_EQ (pocket.record[1], (CurvePoint { 0.25f, 0.4206f }));
    EXPECT_EQ (pocket.record[2], (CurvePoint { 0.5f, 0.1803f, CurvePointType::Bezier, -0.01302f, 0.0f, 0.03559f, 0.0f }));
}

TEST (FactoryPatterns, AnUnreadableEmbeddedTextIsLeftOutAndLogged)
{
    struct Case { const char* what; const char* text; };
    const Case cases[] = {
        { "truncated",        "<KorvanePattern version=\"1\" name=\"ROLLING OUT\" record=\"0:0" },
        { "another element",  "<STATE/>" },
        { "document type",    "<!DOCTYPE p [<!ENTITY a \"x\">]><KorvanePattern name=\"&a;\"/>" },
        { "no text at all",   nullptr },
    };

    for (const auto& c : cases)
    {
        auto texts = KorvaneFactory::embeddedPatterns();
        // Entry 1 of the embedded texts is the one logged as Random Moves 2 - Rolling Out. Only
        // its text is replaced, so the other two stay valid.
        texts[1].text = c.text;

        CapturingLogger log;
        const auto patterns = KorvaneFactory::createPatterns (texts);

        // The count is 29 minus the one pattern that was dropped.
        ASSERT_EQ (patterns.size(), 28u) << c.what;
        // Exactly one line, which names the dropped pattern.
        EXPECT_EQ (log.lines, juce::StringArray ("KorvaneFactory: invalid embedded preset Random Moves 2 - Rolling Out"))
            << c.what << ": " << log.lines.joinIntoString (" | ");

        // The table patterns and the two remaining Random Moves keep their order, without a gap.
        for (size_t i = 0; i < 26; ++i)
            EXPECT_EQ (patterns[i].name, factoryTable[i].name) << c.what;

        EXPECT_EQ (patterns[26].name, "Random Moves 1 - Pocket") << c.what;
        EXPECT_EQ (patterns[27].name, "Random Moves 3 - Climb") << c.what;
    }
}

TEST (BasicPatterns, SixPatternsAndInitTable)
{
    // Each case gives an index, the expected name, the start position, the record values in order,
    // whether the fader is stepped, and the fader point count.
    struct Case { int index; const char* name; float startPos; std::vector<float> record; bool stepped; size_t faderPoints; };

    // Indices 0 to 5 are the basic patterns. Any other index, such as 9 or -1, gives Init with
    // start 0.5 and empty curves.
    const Case cases[] = {
        { 0,  "Forward",      0.12f, { 0.12f, 0.88f },               false, 2 },
        { 1,  "Reverse",      0.88f, { 0.88f, 0.12f },               false, 2 },
        { 2,  "Back & Forth", 0.2f,  { 0.2f, 0.8f, 0.2f },           false, 2 },
        { 3,  "Slow",         0.45f, { 0.45f, 0.55f },               false, 2 },
        { 4,  "Cut",          0.12f, { 0.12f, 0.88f },               true,  6 },
        { 5,  "Stop / Go",    0.12f, { 0.12f, 0.42f, 0.42f, 0.72f }, false, 2 },
        { 9,  "Init",         0.5f,  {},                             false, 0 },
        { -1, "Init",         0.5f,  {},                             false, 0 },
    };

    for (const auto& c : cases)
    {
        // The arguments are the index, the note and the amplitude. The note shows up unchanged,
        // and the length is always 2 beats.
        const auto p = makeFactoryPattern (c.index, 64, 1.0f);
        SCOPED_TRACE (::testing::PrintToString (p));

        EXPECT_EQ (p.name, c.name);
        EXPECT_EQ (p.note, 64);
        EXPECT_EQ (p.lengthBeats, 2.0f);
        EXPECT_EQ (p.startPos, c.startPos);
        EXPECT_EQ (p.faderStepped, c.stepped);
        EXPECT_TRUE (p.loop && p.loopSample && p.recordPosition && p.faderStandalone);
        ASSERT_EQ (p.record.size(), c.record.size());

        for (size_t i = 0; i < c.record.size(); ++i)
            EXPECT_EQ (p.record[i].y, c.record[i]) << "point " << i;

        EXPECT_EQ (p.fader.size(), c.faderPoints);
    }

    const auto cut = makeFactoryPattern (4, 60, 1.0f);
    EXPECT_EQ (cut.fader.back().x, 1.0f);
    EXPECT_EQ (cut.fader.back().y, 0.0f) << "the Cut fader ends closed";
}

TEST (BasicPatterns, AmplitudeScalesAboutTheStartTable)
{
    struct Case { const char* what; float amplitude; std::vector<float> want; };

    // The record is scaled about the start 0.2 and then clamped to [0, 1]. For the middle point,
    // 0.2 + 0.6 * 0.5 = 0.5, and a factor of 3 gives 2.0, clamped to 1. A factor of -2 gives -1.0,
    // clamped to 0. NaN turns every point into 0, the start included.
    const Case cases[] = {
        { "half",                     0.5f,  { 0.2f, 0.5f, 0.2f } },
        { "triple clamps at 1",       3.0f,  { 0.2f, 1.0f, 0.2f } },
        { "negative clamps at 0",     -2.0f, { 0.2f, 0.0f, 0.2f } },
        { "zero stands at the start", 0.0f,  { 0.2f, 0.2f, 0.2f } },
        { "NaN is sanitised to 0",    std::numeric_limits<float>::quiet_NaN(), { 0.0f, 0.0f, 0.0f } },
    };

    for (const auto& c : cases)
    {
        const auto p = makeFactoryPattern (2, 60, c.amplitude);
        ASSERT_EQ (p.record.size(), c.want.size()) << c.what;

        for (size_t i = 0; i < c.want.size(); ++i)
            EXPECT_NEAR (p.record[i].y, c.want[i], 1e-6f) << c.what << " point " << i;
    }
}

TEST (BasicPatterns, MakePatternTakesItsStartFromTheFirstRecordPoint)
{
    // The record points are given out of x order, with the Bezier point first, and the fader value
    // 2 lies above 1.
    auto p = KorvaneFactory::makePattern ("X", 3.0f, { { 0.5f, 0.7f, CurvePointType::Bezier, -0.1f, 0.1f, 0.1f, 0.2f }, { 0.1f, 0.3f } },
                                          { { 0, 2 } }, false);

    EXPECT_EQ (p.startPos, 0.7f) << "the first point as given, before sorting";
    ASSERT_EQ (p.record.size(), 2u);
    // After sorting, the point from (0.5, 0.7) is at index 1. It reads Smooth but keeps its handle
    // values.
    EXPECT_EQ (p.record[1].type, CurvePointType::Smooth);
    EXPECT_EQ (p.record[1].outY, 0.2f) << "handles are kept";
    // The fader value 2 is clamped to 1.
    EXPECT_EQ (p.fader[0].y, 1.0f) << "sanitised";

    const auto empty = KorvaneFactory::makePattern ("E", 2.0f, {}, {}, true);
    // With no record points, the start falls back to 0.5.
    EXPECT_EQ (empty.startPos, 0.5f);
}
