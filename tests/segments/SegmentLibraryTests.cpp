/*
 * Exercises the segment library, which lists user pattern files from its folder first, then the
 * built-in patterns: the factory set followed by six basic patterns, 35 in all. Each fixture test
 * gets a scratch folder whose Segments subfolder does not exist yet, plus helpers that write exact
 * files and pick out the user segments. Tests call rebuild before reading segments, problems or
 * statusText; saving and deleting then update the listing themselves. The cases cover bad files,
 * links and pipes, limits on count, bytes, folder entries and name length, deleting, saving, the
 * default folder, and a file swapped between its check and its open through a test hook.
 */
#include "common/PatternTestSupport.h"
#include "common/ScratchFolder.h"
#include "engine/OpenRegularFile.h"
#include "patterns/FactoryPatterns.h"
#include "patterns/PatternText.h"
#include "patterns/PatternTextWriter.h"
#include "sequencer/SegmentLibrary.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    // A segment folder of its own, not yet made, inside a scratch folder.
    struct LibraryFixture : ::testing::Test
    {
        // Declared first because members are initialised in declaration order, and folder and
        // library are both derived from it.
        ScratchFolder root { "korvane-segments-test" };
        juce::File folder = root.getChildFile ("Segments");
        // The library gets a folder that does not exist yet; the first test shows rebuild creates
        // it.
        SegmentLibrary library { folder };

        // Creates the folder first because the fixture never does, and returns the file so tests
        // can later check that it still exists.
        juce::File write (const juce::String& name, const juce::String& text)
        {
            folder.createDirectory();
            auto file = folder.getChildFile (name);
            EXPECT_TRUE (file.replaceWithText (text, false, false, nullptr));
            return file;
        }

        // Used where the exact bytes matter, such as invalid UTF-8, an empty file or a padded
        // size, which text writing could alter.
        juce::File writeBytes (const juce::String& name, const void* data, size_t size)
        {
            folder.createDirectory();
            auto file = folder.getChildFile (name);
            // replaceWithData deletes the file for no bytes at all.
            EXPECT_TRUE (size == 0 ? file.create().wasOk() : file.replaceWithData (data, size));
            return file;
        }

        // Returns copies in listing order; user segments come first, so position here matches the
        // index in library.segments.
        std::vector<Segment> userSegments() const
        {
            std::vector<Segment> user;
            for (const auto& s : library.segments)
                if (s.isUser)
                    user.push_back (s);
            return user;
        }
    };

    // The record is a comma-separated list of x:y points, so the default gives two points and
    // "0:0.1,0.5:0.9,1:0.1" gives three.
    juce::String patternText (const juce::String& name, const juce::String& record = "0:0.2,1:0.8")
    {
        return "<KorvanePattern name=\"" + name + "\" recordPosition=\"1\" lengthBeats=\"1\" record=\"" + record + "\"/>";
    }

    // Expected names of the six basic patterns, at listing indexes 29 to 34, in makeFactoryPattern
    // type order 0 to 5.
    const char* const basicNames[] = { "Forward", "Reverse", "Back & Forth", "Slow", "Cut", "Stop / Go" };
}

TEST_F (LibraryFixture, WithoutUserFilesHoldsFactoryThenBasicPatternsAndCreatesFolder)
{
    library.rebuild();

    EXPECT_TRUE (folder.isDirectory());
    // 35 is the factory patterns (indexes 0 to 28) plus the six basic patterns that start at 29.
    ASSERT_EQ (library.segments.size(), 35u);

    const auto factory = KorvaneFactory::createPatterns();
    for (size_t i = 0; i < factory.size(); ++i)
        EXPECT_EQ (library.segments[i].preset, factory[i]) << "segment " << i;

    for (size_t i = 0; i < 6; ++i)
    {
        const auto& s = library.segments[29 + i];
        EXPECT_EQ (s.preset.name, basicNames[i]);
        // Each basic segment must equal the generated pattern of the same type, built with the
        // arguments 60 and 1.0f.
        EXPECT_EQ (s.preset, makeFactoryPattern ((int) i, 60, 1.0f));
    }

    for (const auto& s : library.segments)
    {
        EXPECT_FALSE (s.isUser);
        // Built-ins carry no file path, and deleteUserSegment refuses them; see the deleting test.
        EXPECT_TRUE (s.filePath.isEmpty());
    }

    EXPECT_TRUE (library.problems().isEmpty());
    EXPECT_TRUE (library.statusText().isEmpty());
}

// Only regular files directly in the folder whose names end exactly in .korvanepreset are read. A
// .txt file, a .bak file, a directory with the extension and a file nested inside it are all
// skipped, and none of them is reported as a problem.
TEST_F (LibraryFixture, UserFilesComeFirstSortedByPathIgnoringCase)
{
    write ("b.korvanepreset", patternText ("Bee"));
    write ("A.korvanepreset", patternText ("Ay", "0:0.1,0.5:0.9,1:0.1"));
    write ("c.korvanepreset", patternText ("Sea"));
    write ("notes.txt", patternText ("Not a segment"));
    write ("d.korvanepreset.bak", patternText ("Not a segment either"));
    folder.getChildFile ("sub.korvanepreset").createDirectory();
    folder.getChildFile ("sub.korvanepreset").getChildFile ("e.korvanepreset").replaceWithText (patternText ("Nested"));

    int changes = 0;
    // onChanged fires once per rebuild, however many files are read.
    library.onChanged = [&] { ++changes; };
    library.rebuild();

    EXPECT_EQ (changes, 1);
    // 38 is the three user files plus the 35 built-ins.
    ASSERT_EQ (library.segments.size(), 38u);
    const char* const names[] = { "Ay", "Bee", "Sea" };
    const char* const files[] = { "A.korvanepreset", "b.korvanepreset", "c.korvanepreset" };
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_TRUE (library.segments[i].isUser);
        EXPECT_EQ (library.segments[i].preset.name, names[i]);
        EXPECT_EQ (library.segments[i].filePath, folder.getChildFile (files[i]).getFullPathName());
    }
    // The first factory pattern comes straight after the last user file.
    EXPECT_EQ (library.segments[3].preset, KorvaneFactory::createPatterns().front());

    // The file's content became the preset, sanitised like any pattern read from text.
    const auto& ay = library.segments[0].preset;
    EXPECT_TRUE (ay.recordPosition);
    EXPECT_EQ (ay.lengthBeats, 1.0f);
    ASSERT_EQ (ay.record.size(), 3u);
    EXPECT_EQ (ay.record[1].y, 0.9f);
    EXPECT_TRUE (library.problems().isEmpty()) << library.problems().joinIntoString ("\n");
}

// A name of only spaces counts as blank and takes the file name without its extension; a missing
// name attribute is not replaced by the file name.
TEST_F (LibraryFixture, UnnamedSegmentTakesItsFileName)
{
    write ("My Move.korvanepreset", "<KorvanePattern name=\"  \" record=\"0:1\"/>");
    write ("Plain.korvanepreset", "<KorvanePattern record=\"0:1\"/>");
    library.rebuild();

    const auto user = userSegments();
    ASSERT_EQ (user.size(), 2u);
    EXPECT_EQ (user[0].preset.name, "My Move");
    EXPECT_EQ (user[1].preset.name, "Pattern"); // the text form's own default
}

TEST_F (LibraryFixture, BadFilesAreLeftOutWithTheirReasonAndGoodOnesStay)
{
    write ("good.korvanepreset", patternText ("Good"));

    struct Case { const char* file; std::string content; juce::String expected; };
    // One byte over the per-file limit that the problem text calls 1 MB.
    const auto big = std::string ((size_t) maxPatternTextBytes + 1, ' ');
    const std::vector<Case> cases = {
        { "empty.korvanepreset",   "",                                        "empty.korvanepreset: empty" },
        { "state.korvanepreset",   "<STATE a=\"1\"/>",                         "state.korvanepreset: not a pattern" },
        { "doctype.korvanepreset", "<!DOCTYPE x [<!ENTITY a \"b\">]><KorvanePattern/>",
                                                                               "doctype.korvanepreset: declares a document type" },
        { "latin1.korvanepreset",  "<KorvanePattern name=\"caf\xe9\"/>",       "latin1.korvanepreset: not valid UTF-8" },
        { "pi.korvanepreset",      "<KorvanePattern><?x y?>z</KorvanePattern>", "pi.korvanepreset: holds a processing instruction" },
    };

    for (const auto& c : cases)
        writeBytes (c.file, c.content.data(), c.content.size());

    // Kept apart from the cases because its file name is needed to build the expected problem
    // text.
    const auto bigFile = writeBytes ("huge.korvanepreset", big.data(), big.size());

    library.rebuild();

    const auto user = userSegments();
    ASSERT_EQ (user.size(), 1u);
    EXPECT_EQ (user[0].preset.name, "Good");
    // 36 is the one good file plus the 35 built-ins.
    EXPECT_EQ (library.segments.size(), 36u);

    auto expected = juce::StringArray();
    for (const auto& c : cases)
        expected.add (c.expected);
    expected.add (bigFile.getFileName() + ": larger than 1 MB");

    for (const auto& e : expected)
        EXPECT_TRUE (library.problems().contains (e)) << "missing: " << e << "\ngot:\n" << library.problems().joinIntoString ("\n");
    // Checking the count as well ensures that the good file and nothing else is reported.
    EXPECT_EQ (library.problems().size(), expected.size());
    // The status shows one problem, with its reason in capitals, and the count of the rest. Here
    // there are six problems, so one is shown with "+5 MORE". The one shown is doctype, the first
    // of the six file names in sorted order.
    EXPECT_EQ (library.statusText(), "LEFT OUT (+5 MORE)  -  DECLARES A DOCUMENT TYPE: doctype.korvanepreset");
}

TEST_F (LibraryFixture, LinksAndPipesAreNeverFollowedOrOpened)
{
    // A link to a valid pattern outside the folder, and a pipe that would block any reader.
    auto outside = root.getChildFile ("outside.korvanepreset");
    folder.createDirectory();
    outside.replaceWithText (patternText ("Outside"));
    // ASSERT stops the test if the link cannot be made, so a later pass cannot come from a missing
    // link.
    ASSERT_EQ (symlink (outside.getFullPathName().toRawUTF8(),
                        folder.getChildFile ("link.korvanepreset").getFullPathName().toRawUTF8()), 0);
    // A real FIFO: opening it for reading would wait for a writer, so the library must reject it
    // without opening it.
    ASSERT_EQ (mkfifo (folder.getChildFile ("pipe.korvanepreset").getFullPathName().toRawUTF8(), 0600), 0);
    write ("real.korvanepreset", patternText ("Real"));

    library.rebuild();

    const auto user = userSegments();
    ASSERT_EQ (user.size(), 1u);
    EXPECT_EQ (user[0].preset.name, "Real");
    // Problems come in file-name order, so link comes before pipe.
    EXPECT_EQ (library.problems(),
               juce::StringArray ("link.korvanepreset: a link, not followed",
                                  "pipe.korvanepreset: not a plain file"));
    EXPECT_EQ (library.statusText(), "LEFT OUT (+1 MORE)  -  A LINK, NOT FOLLOWED: link.korvanepreset");
}

// A synced or backed-up segment folder is often a link to the real one: the folder is read
// through its link, while the entries inside it are still never followed.
TEST_F (LibraryFixture, ASegmentFolderThatIsALinkIsReadSavedAndDeletedThroughIt)
{
    const auto real = root.getChildFile ("synced");
    ASSERT_TRUE (real.createDirectory().wasOk());
    ASSERT_TRUE (real.getChildFile ("Mine.korvanepreset").replaceWithText (patternText ("Mine")));
    const auto outside = root.getChildFile ("outside.korvanepreset");
    ASSERT_TRUE (outside.replaceWithText (patternText ("Outside")));
    ASSERT_EQ (::symlink (outside.getFullPathName().toRawUTF8(), real.getChildFile ("link.korvanepreset").getFullPathName().toRawUTF8()), 0);
    // Replaces the not-yet-created segment folder with a link to the real folder; this works only
    // because the fixture never creates it.
    ASSERT_EQ (::symlink (real.getFullPathName().toRawUTF8(), folder.getFullPathName().toRawUTF8()), 0);

    library.rebuild();
    ASSERT_EQ (userSegments().size(), 1u) << library.problems().joinIntoString ("\n");
    EXPECT_EQ (userSegments()[0].preset.name, "Mine");
    // The stored path keeps the link's path and is not resolved to the real folder.
    EXPECT_EQ (userSegments()[0].filePath, folder.getChildFile ("Mine.korvanepreset").getFullPathName());
    EXPECT_EQ (library.problems(), juce::StringArray ("link.korvanepreset: a link, not followed"));

    // An empty string means success; the file is written through the link into the real folder,
    // and the listing updates without another rebuild.
    EXPECT_EQ (library.saveUserSegment (makeFactoryPattern (2, 60, 1.0f), "Saved"), "");
    EXPECT_TRUE (real.getChildFile ("Saved.korvanepreset").existsAsFile());
    ASSERT_EQ (userSegments().size(), 2u) << "listed once saved";

    EXPECT_EQ (library.deleteUserSegment (1), "");  // "Saved", sorted after "Mine"
    EXPECT_FALSE (real.getChildFile ("Saved.korvanepreset").exists());
    // Deleting goes through the link to the file and leaves the link itself in place.
    EXPECT_TRUE (folder.isSymbolicLink()) << "the link itself stays";
    EXPECT_EQ (userSegments().size(), 1u);
}

// "Saved" is said only of a file the library then lists; one it leaves out is taken back and the
// reason given.
TEST_F (LibraryFixture, ASavedFileTheLibraryLeavesOutIsNotReportedAsSaved)
{
    // A file sorted first takes up the byte budget (sparse: it occupies no disk).
    writeBytes ("a-large.korvanepreset", "", 0);
    // Grows the empty file to ten bytes under the total budget. a-large is too big to be listed
    // itself, yet it still counts toward the total, so any later save that adds more than ten
    // bytes passes the budget.
    ASSERT_EQ (::truncate (folder.getChildFile ("a-large.korvanepreset").getFullPathName().toRawUTF8(),
                           (off_t) SegmentLibrary::maxUserSegmentBytes - 10), 0);
    library.rebuild();

    // A refused save returns "NOT SAVED  -  " followed by the reason in capitals and the file
    // name.
    EXPECT_EQ (library.saveUserSegment (makeFactoryPattern (0, 60, 1.0f), "zz"),
               "NOT SAVED  -  SEGMENT FILES OVER 8 MB IN ALL: zz.korvanepreset");
    EXPECT_FALSE (folder.getChildFile ("zz.korvanepreset").exists()) << "taken back";
    EXPECT_TRUE (userSegments().empty());
}

// A name is cut on reading to what saving keeps: a tile or a title drawing a million
// characters held the message thread for seconds at every repaint.
TEST_F (LibraryFixture, ANameIsCutOnReadingToWhatSavingKeeps)
{
    struct Case { const char* file; juce::String name; juce::String expected; };
    // One character stored as two UTF-8 bytes, so a cut to 64 must count characters and not bytes:
    // 100 of them become 64, which is 128 bytes.
    const juce::String accented = juce::String (juce::CharPointer_UTF8 ("\xc3\xa9"));
    const Case cases[] = {
        { "a.korvanepreset", juce::String::repeatedString ("n", 1000000), juce::String::repeatedString ("n", 64) },
        { "b.korvanepreset", juce::String::repeatedString (accented, 100), juce::String::repeatedString (accented, 64) },
        { "c.korvanepreset", juce::String::repeatedString ("x", 64), juce::String::repeatedString ("x", 64) },
        { "d.korvanepreset", "Short", "Short" },
    };
    for (const auto& c : cases)
        write (c.file, patternText (c.name));
    // A blank name takes the file's name, cut the same way.
    const auto longFileName = juce::String::repeatedString ("f", 200);
    // The blank name falls back to a 200-character file stem, which must also be cut to 64.
    write (longFileName + ".korvanepreset", patternText (""));

    library.rebuild();
    ASSERT_EQ (userSegments().size(), 5u) << library.problems().joinIntoString ("\n");
    for (const auto& c : cases)
    {
        // find takes a listing index. The files sort a, b, c, d and then the long "f" name, so
        // each case's position is its index and the fallback is at 4.
        const auto* segment = library.find ((int) (&c - cases));
        ASSERT_NE (segment, nullptr);
        EXPECT_TRUE (segment->filePath.endsWith (c.file)) << segment->filePath;
        // Comparing lengths first gives a short message if a million-character name is not cut.
        EXPECT_EQ (segment->preset.name.length(), c.expected.length()) << c.file;
        EXPECT_EQ (segment->preset.name, c.expected) << c.file;
    }
    EXPECT_EQ (library.find (4)->preset.name, longFileName.substring (0, 64));
}

TEST_F (LibraryFixture, AtMost256UserSegmentsAreListed)
{
    // Names are padded to three digits, so path order matches number order and the last two files,
    // s256 and s257, are the ones over the limit.
    for (int i = 0; i < SegmentLibrary::maxUserSegments + 2; ++i)
        write ("s" + juce::String (i).paddedLeft ('0', 3) + ".korvanepreset", patternText ("S" + juce::String (i)));

    library.rebuild();

    EXPECT_EQ (userSegments().size(), (size_t) SegmentLibrary::maxUserSegments);
    // 256 user segments plus the 35 built-ins.
    EXPECT_EQ (library.segments.size(), (size_t) SegmentLibrary::maxUserSegments + 35);
    EXPECT_EQ (library.problems(),
               juce::StringArray ("s256.korvanepreset: over 256 segment files",
                                  "s257.korvanepreset: over 256 segment files"));
}

TEST_F (LibraryFixture, UserFilesTogetherStayWithinTheByteBudget)
{
    // Nine valid files of a little under 1 MB each: the ninth would pass 8 MB.
    const auto element = patternText ("Padded").toStdString();
    // Newlines after the element keep each file a valid pattern of 990000 bytes, under the
    // per-file limit. Eight files make 7,920,000 bytes; a ninth would make 8,910,000, past the 8
    // MB total.
    const auto padded = element + std::string ((size_t) 990000 - element.size(), '\n');
    for (int i = 1; i <= 9; ++i)
        writeBytes ("p" + juce::String (i) + ".korvanepreset", padded.data(), padded.size());

    library.rebuild();

    EXPECT_EQ (userSegments().size(), 8u);
    // Only the ninth file in path order is left out; the earlier ones fill the budget.
    EXPECT_EQ (library.problems(), juce::StringArray ("p9.korvanepreset: segment files over 8 MB in all"));
}

TEST_F (LibraryFixture, DeletingRemovesOnlyUserFilesInsideTheFolder)
{
    const auto keep = write ("keep.korvanepreset", patternText ("Keep"));
    const auto gone = write ("gone.korvanepreset", patternText ("Gone"));
    library.rebuild();
    ASSERT_EQ (userSegments().size(), 2u);

    // Index 0 is "gone" (sorted first).
    EXPECT_EQ (library.deleteUserSegment (0), "");
    EXPECT_FALSE (gone.exists());
    EXPECT_TRUE (keep.exists());
    ASSERT_EQ (userSegments().size(), 1u);
    EXPECT_EQ (userSegments()[0].preset.name, "Keep");

    // Built-in segments and indices outside the library delete nothing.
    const auto count = library.segments.size();
    // After the deletion one user segment is left, so index 5 is a built-in.
    EXPECT_EQ (library.deleteUserSegment (5), "not a user segment");
    // Indexes below zero or at the size of the list are refused with a different message from
    // built-ins.
    EXPECT_EQ (library.deleteUserSegment (-1), "no such segment");
    EXPECT_EQ (library.deleteUserSegment ((int) count), "no such segment");
    EXPECT_TRUE (keep.exists());

    // A path that no longer names a file in the folder is left alone, whatever it names.
    const auto outside = root.getChildFile ("victim.korvanepreset");
    outside.replaceWithText ("precious");
    // Deleting checks the stored path against the folder rather than trusting it, so a path
    // pointing outside is refused and the file stays.
    library.segments[0].filePath = outside.getFullPathName();
    EXPECT_EQ (library.deleteUserSegment (0), "not in the segment folder");
    EXPECT_TRUE (outside.existsAsFile());

    library.rebuild();
    // After the rebuild index 0 is "keep"; a relative path is refused as not a user segment.
    library.segments[0].filePath = "relative.korvanepreset";
    EXPECT_EQ (library.deleteUserSegment (0), "not a user segment");
    EXPECT_TRUE (keep.exists());
}

TEST (SegmentLibraryFolder, LivesUnderApplicationDataAndNowhereWithoutIt)
{
    const char* oldConfig = std::getenv ("XDG_CONFIG_HOME");
    // The value is copied because the pointer from getenv may not stay valid after unsetenv or
    // setenv.
    const juce::String savedConfig (oldConfig != nullptr ? oldConfig : "");

    juce::File home, folder;
    {
        const ScratchHome scratchHome { "korvane-home" };
        home = scratchHome.getFile();
        unsetenv ("XDG_CONFIG_HOME");
        // Read while the scratch home is in scope and XDG_CONFIG_HOME is unset, so the default
        // path falls under the home's .config.
        folder = SegmentLibrary::defaultFolder();
    }
    // Puts back the caller's XDG_CONFIG_HOME so later tests see the same environment.
    if (oldConfig != nullptr)
        setenv ("XDG_CONFIG_HOME", savedConfig.toRawUTF8(), 1);

    EXPECT_EQ (folder.getFullPathName(), home.getChildFile (".config/KorvaneSynth/Segments").getFullPathName());

    // No folder: the built-in segments alone, and nothing created anywhere.
    SegmentLibrary noFolder { juce::File() };
    noFolder.rebuild();
    EXPECT_EQ (noFolder.segments.size(), 35u);
    EXPECT_TRUE (noFolder.problems().isEmpty());
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("KorvaneSynth").exists());
}

//==============================================================================
// Writing user segments.

TEST (PatternTextWriter, EveryLibraryPatternReadsBackTheSame)
{
    // Every factory pattern, plus basic patterns built with other arguments than the listing uses,
    // must survive a write and a read.
    std::vector<KorvanePatternPreset> patterns = KorvaneFactory::createPatterns();
    for (int type = 0; type < 6; ++type)
        patterns.push_back (makeFactoryPattern (type, 60 + type, 0.7f));

    // Full lanes of Bezier points with awkward values.
    KorvanePatternPreset full;
    // A quote, an ampersand, a less-than sign and a tab all need escaping in an attribute.
    full.name = "Quote \" amp & lt < tab\t";
    full.lengthBeats = 0.3333333f;
    full.startPos = 1.0f / 3.0f;
    full.recordPosition = true;
    for (int i = 0; i < 256; ++i)
    {
        const auto x = (float) i / 255.0f;
        // Values with many significant digits and a tiny negative number check that writing keeps
        // full float precision.
        full.record.push_back ({ x, 16.9999f * std::sin ((float) i), CurvePointType::Bezier, -x / 7.0f, 0.1f / 3.0f, x / 9.0f, -1.0e-7f });
        full.fader.push_back ({ x, (float) (i % 2), CurvePointType::Hold });
    }
    // Sanitised before comparing, since reading sanitises too; the comparison then tests only
    // writing and reading.
    full.sanitise();
    patterns.push_back (full);

    for (const auto& p : patterns)
    {
        KorvanePatternPreset back;
        const auto error = readPatternText (writePatternText (p), back);
        EXPECT_TRUE (error.isEmpty()) << p.name << ": " << error;
        EXPECT_EQ (back, p) << p.name;
    }
}

TEST_F (LibraryFixture, SavedSegmentIsListedAsUserSegmentInsideTheFolder)
{
    auto pattern = makeFactoryPattern (2, 64, 0.8f);
    library.rebuild();

    // Surrounding spaces are trimmed from the name; the stored preset takes the trimmed name.
    EXPECT_EQ (library.saveUserSegment (pattern, "  My Scratch  "), "");
    // The same name a second time makes a new file rather than overwriting the first, which gives
    // five files from five saves.
    EXPECT_EQ (library.saveUserSegment (pattern, "My Scratch"), "");          // never replaces
    // Separators and dot segments in a name cannot place the file outside the folder.
    EXPECT_EQ (library.saveUserSegment (pattern, "../../escape/..\\x"), "");  // stays in the folder
    EXPECT_EQ (library.saveUserSegment (pattern, "..."), "");
    // A 500-character name is cut to maxNameLength, as checked below.
    EXPECT_EQ (library.saveUserSegment (pattern, juce::String::repeatedString ("n", 500)), "");

    const auto files = folder.findChildFiles (juce::File::findFiles, false, "*.korvanepreset");
    EXPECT_EQ (files.size(), 5);
    EXPECT_TRUE (root.getChildFile ("escape").exists() == false);
    // The scratch root must hold no files at all; its only child is the segment folder.
    EXPECT_EQ (root.getFile().findChildFiles (juce::File::findFiles, false).size(), 0) << "nothing written beside the folder";
    for (const auto& f : files)
        EXPECT_EQ (f.getParentDirectory(), folder) << f.getFullPathName();

    const auto user = userSegments();
    ASSERT_EQ (user.size(), 5u);
    auto expected = pattern;
    expected.name = "My Scratch";
    const auto mine = std::find_if (user.begin(), user.end(), [] (const Segment& s) { return s.filePath.endsWith ("My Scratch.korvanepreset"); });
    ASSERT_NE (mine, user.end());
    EXPECT_EQ (mine->preset, expected);
    EXPECT_TRUE (std::any_of (user.begin(), user.end(), [] (const Segment& s) { return s.preset.name.length() == SegmentLibrary::maxNameLength; }));
    EXPECT_TRUE (library.problems().isEmpty()) << library.problems().joinIntoString ("\n");
}

TEST_F (LibraryFixture, SavingRefusesWithoutFolderOrRoom)
{
    SegmentLibrary noFolder { juce::File() };
    // Without a folder, saving is refused before anything is written.
    EXPECT_EQ (noFolder.saveUserSegment ({}, "x"), "NOT SAVED  -  NO SEGMENT FOLDER ON THIS SYSTEM");

    for (int i = 0; i < SegmentLibrary::maxUserSegments; ++i)
        write ("s" + juce::String (i) + ".korvanepreset", patternText ("S"));
    // The library is not rebuilt after the 256 files are written, so the refusal comes from the
    // folder as it is at save time, not from an old listing.
    EXPECT_EQ (library.saveUserSegment ({}, "one more"), "NOT SAVED  -  SEGMENT FOLDER FULL");
    EXPECT_FALSE (folder.getChildFile ("one more.korvanepreset").exists());
}

// The listing checks a segment file's path, and the read checks the handle it opened: a file
// swapped between the two for a pipe (which would block the open) or for a link (which could
// lead out of the folder) is left out, and the listing never waits.
TEST_F (LibraryFixture, AFileSwappedJustBeforeItsOpenIsLeftOutWithoutBlocking)
{
    struct Case
    {
        const char* swapInto;
        juce::String expected;
    };

    for (const auto& c : { Case { "pipe", "swap.korvanepreset: not a plain file" },
                           Case { "link", "swap.korvanepreset: a link, not followed" } })
    {
        const auto swapped = write ("swap.korvanepreset", patternText ("Swapped"));
        const auto outside = root.getChildFile ("outside.korvanepreset");
        outside.replaceWithText (patternText ("Outside"));

        // Static, so the hook lambdas, which capture nothing, can reach it.
        static juce::File outsideFile;
        outsideFile = outside;
        if (juce::String (c.swapInto) == "pipe")
            openRegularFileTesting::betweenCheckAndOpen.store ([] (const juce::File& f)
            {
                f.deleteFile();
                ::mkfifo (f.getFullPathName().toRawUTF8(), 0600);
            });
        else
            openRegularFileTesting::betweenCheckAndOpen.store ([] (const juce::File& f)
            {
                f.deleteFile();
                [[maybe_unused]] const int linked = ::symlink (outsideFile.getFullPathName().toRawUTF8(), f.getFullPathName().toRawUTF8());
            });

        // Rebuilt on another thread and given two seconds, so an open blocked on the pipe fails
        // the test instead of hanging it.
        auto listing = std::async (std::launch::async, [this] { library.rebuild(); });
        const bool answered = listing.wait_for (std::chrono::seconds (2)) == std::future_status::ready;
        // The hook is cleared at once so that the next case and later rebuilds run without it.
        openRegularFileTesting::betweenCheckAndOpen.store (nullptr);

        if (! answered)
        {
            // A reader blocked in the open of the pipe goes on once a writer comes.
            const int writer = ::open (swapped.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0)
                ::close (writer);
        }
        // Joins the thread; this must come after any unblocking, since otherwise it would wait
        // forever.
        listing.get();

        EXPECT_TRUE (answered) << c.swapInto << ": the listing blocked";
        EXPECT_TRUE (userSegments().empty()) << c.swapInto;
        EXPECT_EQ (library.problems(), juce::StringArray (c.expected)) << c.swapInto;

        struct stat info {};
        // lstat confirms the swap really happened, so a pass cannot come from a hook that never
        // ran.
        ASSERT_EQ (::lstat (swapped.getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_TRUE (juce::String (c.swapInto) == "pipe" ? S_ISFIFO (info.st_mode) : S_ISLNK (info.st_mode))
            << c.swapInto << ": the swap happened";
        ::unlink (swapped.getFullPathName().toRawUTF8());
    }
}

// A folder flooded with other files is walked only so far: the bound counts every entry, not
// only the segment files among them.
TEST_F (LibraryFixture, AFolderFullOfOtherFilesIsWalkedOnlyUpToTheBound)
{
    folder.createDirectory();
    // Every entry is a non-segment file, yet together they pass maxFolderEntries by 50; O_EXCL
    // makes each open create a new file.
    for (int i = 0; i < SegmentLibrary::maxFolderEntries + 50; ++i)
    {
        const int fd = ::open (folder.getChildFile ("other-" + juce::String (i) + ".txt").getFullPathName().toRawUTF8(),
                               O_WRONLY | O_CREAT | O_EXCL, 0600);
        ASSERT_GE (fd, 0) << "entry " << i;
        ::close (fd);
    }

    library.rebuild();

    EXPECT_TRUE (userSegments().empty());
    // One problem stands for the whole folder instead of one per file, and saving is then refused
    // for the same reason.
    EXPECT_EQ (library.problems(), juce::StringArray ("segment folder: over 10000 entries, rest skipped"));
    EXPECT_EQ (library.saveUserSegment (makeFactoryPattern (0, 60, 1.0f), "More"),
               "NOT SAVED  -  SEGMENT FOLDER OVER 10000 ENTRIES");
}
