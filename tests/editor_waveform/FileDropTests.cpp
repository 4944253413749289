/*
 * Tests of dropping files onto the waveform view: which paths it accepts, what text it shows and
 * reports through onStatus for each way a load can fail, and that a failure keeps the loaded
 * sample and its loop. FileDropTest records every onStatus string and pumps the message loop until
 * the processor's current path or the failure text changes. Two parameter tables drive the
 * acceptance and failure-text suites, each case naming itself for the test name. Later tests cover
 * the order of outcomes from overlapping drops, hover state, a view closed mid-load, a rate change
 * after a failed drop, and names that are not valid UTF-8.
 */
#include "WaveformTestKit.h"

#include "common/DamagedSampleFiles.h"
#include "engine/SampleLoader.h"

#include "engine/Sinc.h"

#include <filesystem>
#include <sys/stat.h>

using namespace wavetest;

namespace
{
struct InterestCase
{
    const char* name;
    juce::StringArray files;
    bool interested;
};

std::ostream& operator<< (std::ostream& os, const InterestCase& c) { return os << c.name; }

// Acceptance goes by the extension of the last path part, case-insensitively; one accepted file
// among others is enough.
const InterestCase interestCases[] = {
    { "wav",                          { "/x/a.wav" },                   true },
    { "upper-case WAV",               { "/x/a.WAV" },                   true },
    { "aif",                          { "/x/a.aif" },                   true },
    { "aiff",                         { "/x/a.aiff" },                  true },
    { "mp3",                          { "/x/a.mp3" },                   true },
    { "flac",                         { "/x/a.flac" },                  true },
    { "ogg",                          { "/x/a.ogg" },                   true },
    { "text file",                    { "/x/a.txt" },                   false },
    { "opus is not read",             { "/x/a.opus" },                  false },
    { "no extension",                 { "/x/wav" },                     false },
    { "extension only in the folder", { "/x.wav/a" },                   false },
    { "nothing offered",              {},                               false },
    { "an accepted file after others", { "/x/a.txt", "/x/b.png", "/x/c.flac" }, true },
};

struct DropInterest : WaveformTest, ::testing::WithParamInterface<InterestCase> {};

TEST_P (DropInterest, AcceptsTheAudioExtensionsItReads)
{
    const auto& c = GetParam();
    // The file list is printed with a failure so the failing case's paths are visible.
    EXPECT_EQ (view->isInterestedInFileDrag (c.files), c.interested) << c.name << ": " << c.files.joinIntoString (", ");
}

INSTANTIATE_TEST_SUITE_P (Waveform, DropInterest, ::testing::ValuesIn (interestCases),
                          [] (const auto& testCase) { return caseName (testCase.param.name); });

struct FileDropTest : WaveformTest
{
    // Every string the view passes to onStatus, in order; a successful load adds nothing.
    juce::StringArray statuses;

    void SetUp() override
    {
        view->onStatus = [this] (const juce::String& text) { statuses.add (text); };
    }

    void drop (const juce::StringArray& files) { view->filesDropped (files, 100, 40); }

    bool waitForPath (const juce::File& file)
    {
        // A load counts as done only when the processor's current path equals this exact full
        // path.
        return pumpUntil ([&] { return processor->getCurrentSamplePath() == file.getFullPathName(); });
    }
};

TEST_F (FileDropTest, DroppedFileLoadsAndResetsTheLoop)
{
    const auto good = writeToneWav ("good.wav", 1.0);
    set (ParamIDs::loopStart, 0.3f);
    set (ParamIDs::loopEnd, 0.6f);

    drop ({ good.getFullPathName() });
    ASSERT_TRUE (waitForPath (good));
    // A short pump so queued messages after the install are handled before the parameters are
    // read.
    pumpFor (20);

    // A successful load sets the loop back to the whole sample, 0 to 1.
    EXPECT_FLOAT_EQ (raw (ParamIDs::loopStart), 0.0f);
    EXPECT_FLOAT_EQ (raw (ParamIDs::loopEnd), 1.0f);
    EXPECT_NEAR (processor->thumbnail.getTotalLength(), 1.0, 0.001);
    EXPECT_TRUE (view->getLoadFailureText().isEmpty());
    EXPECT_TRUE (statuses.isEmpty()) << statuses.joinIntoString (" | ");
}

TEST_F (FileDropTest, UnreadableFileSaysWhichAndWhyAndLosesNothing)
{
    const auto good = writeToneWav ("kept.wav", 0.5);
    drop ({ good.getFullPathName() });
    ASSERT_TRUE (waitForPath (good));
    // The loop is moved after the good load so the check below shows the failed drop did not reset
    // it.
    set (ParamIDs::loopStart, 0.3f);
    set (ParamIDs::loopEnd, 0.6f);
    const double lengthBefore = processor->thumbnail.getTotalLength();

    const auto broken = writeBytes ("broken.wav", "this is not audio at all");
    drop ({ broken.getFullPathName() });
    ASSERT_TRUE (pumpUntil ([&] { return view->getLoadFailureText().isNotEmpty(); }));

    EXPECT_EQ (view->getLoadFailureText(), "Unreadable audio file: broken.wav");
    ASSERT_EQ (statuses.size(), 1);
    EXPECT_EQ (statuses[0], "Unreadable audio file: broken.wav");
    EXPECT_EQ (processor->getCurrentSamplePath(), good.getFullPathName());
    EXPECT_FLOAT_EQ (raw (ParamIDs::loopStart), 0.3f);
    EXPECT_FLOAT_EQ (raw (ParamIDs::loopEnd), 0.6f);
    EXPECT_DOUBLE_EQ (processor->thumbnail.getTotalLength(), lengthBefore);

    // At failureShowMs - 1 ms the text remains and at exactly failureShowMs it is gone, so the
    // period is half-open.
    nowMs += WaveformComponent::failureShowMs - 1.0;
    EXPECT_TRUE (view->getLoadFailureText().isNotEmpty()) << "shown for the whole period";
    nowMs += 1.0;
    EXPECT_TRUE (view->getLoadFailureText().isEmpty()) << "gone after the period";
}

TEST_F (FileDropTest, MissingFileSaysNotFoundAndNamesIt)
{
    const auto good = writeToneWav ("kept-for-missing.wav", 0.5);
    drop ({ good.getFullPathName() });
    ASSERT_TRUE (waitForPath (good));

    drop ({ programScratchFolder().getChildFile ("never-written.flac").getFullPathName() });
    ASSERT_TRUE (pumpUntil ([&] { return view->getLoadFailureText().isNotEmpty(); }));
    EXPECT_EQ (view->getLoadFailureText(), "Not found: never-written.flac");
    ASSERT_EQ (statuses.size(), 1);
    EXPECT_EQ (statuses[0], "Not found: never-written.flac");
    // Extra pumping gives a wrong unload time to happen before the kept path is checked.
    pumpFor (100);
    EXPECT_EQ (processor->getCurrentSamplePath(), good.getFullPathName()) << "the sample that played was let go";
}

namespace
{
// A WAV header of `channels` x `bits` at `rate` that claims `claimedBytes` of data, followed by
// `heldBytes` of data (zeros, left as a hole in the file where the file system allows it).
juce::File writeWavFile (const juce::String& name, int channels, int rate, int bits, juce::uint32 claimedBytes, juce::int64 heldBytes)
{
    // Any earlier file is removed so the resize below starts from the 44-byte header alone.
    auto file = programScratchFolder().getChildFile (name);
    file.deleteFile();
    juce::MemoryOutputStream header;
    const int blockAlign = channels * bits / 8;
    header.write ("RIFF", 4);
    // RIFF size is 36 bytes of header after this field plus the claimed data; with 4000 claimed it
    // reads 4036.
    header.writeInt ((int) (36 + claimedBytes));
    header.write ("WAVEfmt ", 8);
    header.writeInt (16);
    header.writeShort (1);
    header.writeShort ((short) channels);
    header.writeInt (rate);
    // Byte rate is rate times block align: 2 channels of 16 bits at 44100 Hz give 4 x 44100 =
    // 176400.
    header.writeInt (rate * blockAlign);
    header.writeShort ((short) blockAlign);
    header.writeShort ((short) bits);
    header.write ("data", 4);
    header.writeInt ((int) claimedBytes);
    if (! file.replaceWithData (header.getData(), header.getDataSize()))
        return {};
    std::error_code error;
    // Growing the file past the header fills it with zeros; any error gives an empty File, which
    // callers assert against.
    std::filesystem::resize_file (file.getFullPathName().toStdString(), (std::uintmax_t) (44 + heldBytes), error);
    return error ? juce::File() : file;
}

struct FailureCase
{
    const char* name;
    // Builds the file to drop when the case runs; an empty File means it could not be made.
    std::function<juce::File()> make;
    const char* shown;
};

std::ostream& operator<< (std::ostream& os, const FailureCase& c) { return os << c.name; }

// Each case names the file, and the message prefix is chosen by what is wrong: absent, not audio
// by extension or kind, unreadable contents, a header claiming audio the file lacks, or too many
// frames.
const FailureCase failureCases[] = {
    { "missing file", [] { return programScratchFolder().getChildFile ("gone.wav"); }, "Not found: gone.wav" },
    { "text file", [] { return writeBytes ("notes.txt", "some notes"); }, "Not an audio file: notes.txt" },
    { "folder with an audio name", []
      {
          auto folder = programScratchFolder().getChildFile ("loops.wav");
          folder.createDirectory();
          return folder;
      }, "Not an audio file: loops.wav" },
    { "garbage in a wav", [] { return writeBytes ("noise.wav", "this is not audio at all"); }, "Unreadable audio file: noise.wav" },
    { "garbage in an ogg", [] { return writeBytes ("junk.ogg", "junk"); }, "Unreadable audio file: junk.ogg" },
    { "named pipe", []
      {
          const auto pipe = programScratchFolder().getChildFile ("pipe.wav");
          pipe.deleteFile();
          // A FIFO named like a WAV; reading it would block, so the view must report it as
          // unreadable.
          return mkfifo (pipe.getFullPathName().toRawUTF8(), 0600) == 0 ? pipe : juce::File();
      }, "Unreadable audio file: pipe.wav" },
    { "header whose audio the file does not hold", [] { return writeWavFile ("empty.wav", 1, 44100, 16, 4000, 0); }, "Damaged audio file: empty.wav" },
    { "FLAC holding its stream header alone", []
      {
          const auto flac = damaged::flacTone (4096);
          const auto file = programScratchFolder().getChildFile ("header.flac");
          // Only the first 42 bytes of a valid FLAC tone are kept, which the case names as its
          // stream header alone.
          return file.replaceWithData (flac.getData(), 42) ? file : juce::File();
      }, "Damaged audio file: header.flac" },
    { "file of no bytes", []
      {
          auto file = programScratchFolder().getChildFile ("empty.wav");
          file.deleteFile();
          return file.create() ? file : juce::File();
      }, "Damaged audio file: empty.wav" },
    { "more frames than a sample may hold", []
      {
          // Mono 8-bit makes one byte per frame, so claiming and holding maxSampleFrames + 1 bytes
          // gives exactly one frame over the limit.
          return writeWavFile ("long.wav", 1, 44100, 8, (juce::uint32) maxSampleFrames + 1, (juce::int64) maxSampleFrames + 1);
      }, "Too long to load: long.wav" },
};

struct DropFailureText : FileDropTest, ::testing::WithParamInterface<FailureCase> {};
}

TEST_P (DropFailureText, SaysWhichFileAndWhy)
{
    const auto& c = GetParam();
    const auto file = c.make();
    ASSERT_NE (file, juce::File()) << c.name << ": the fixture could not be made";

    drop ({ file.getFullPathName() });
    // A longer 10 s wait than elsewhere covers the slower cases, such as the large file.
    ASSERT_TRUE (pumpUntil ([&] { return view->getLoadFailureText().isNotEmpty(); }, 10000)) << c.name << ": nothing was said";
    EXPECT_EQ (view->getLoadFailureText(), juce::String (c.shown)) << c.name;
    // Joining the statuses checks that exactly one message was reported and it matches what is
    // shown.
    EXPECT_EQ (statuses.joinIntoString (" | "), juce::String (c.shown)) << c.name << ": what onStatus was told";
    EXPECT_TRUE (processor->getCurrentSamplePath().isEmpty()) << c.name << ": loaded " << processor->getCurrentSamplePath();
}

INSTANTIATE_TEST_SUITE_P (Waveform, DropFailureText, ::testing::ValuesIn (failureCases),
                          [] (const auto& testCase) { return caseName (testCase.param.name); });

// A file holding less than its header claims loads what it holds, and the band says so.
TEST_F (FileDropTest, AShortFileLoadsAndTheBandSaysItWasCutShort)
{
    // Stereo 16-bit gives 4 bytes a frame: 352800 claimed bytes are 88200 frames, 2.00 s, while
    // 1000 held bytes are 250 frames, 0.00567 s, shown rounded down as 0.005.
    const auto take = writeWavFile ("take.wav", 2, 44100, 16, 352800, 1000);
    ASSERT_NE (take, juce::File());
    drop ({ take.getFullPathName() });
    ASSERT_TRUE (waitForPath (take));
    ASSERT_TRUE (pumpUntil ([&] { return view->getLoadFailureText().isNotEmpty(); }));
    EXPECT_EQ (view->getLoadFailureText(), "Cut short: take.wav (0.005 s of 2.00 s)");
    EXPECT_EQ (statuses.joinIntoString (" | "), "Cut short: take.wav (0.005 s of 2.00 s)");
    EXPECT_NEAR (processor->thumbnail.getTotalLength(), 250 / 44100.0, 1e-6);
}

// The band gives what loaded and what the file claimed in one unit, never rounded alike: what
// loaded is rounded down, the claim up, and what loaded gets the places it needs to show. A
// sliver of a long claim is given in its own unit, as a person would say it.
TEST (WaveformBandText, ACutShortLoadGivesBothLengthsAsAPersonReadsThemAndNeverAlike)
{
    const auto file = programScratchFolder().getChildFile ("take.wav");
    struct Case { double loaded, claimed; const char* shown; };
    // Traced: 1/44100 s is 0.0000227, below 0.0001; a zero claim drops the "of" part; 0.999 falls
    // to 0.99 while 1.0 stays 1.00; 3599 s is 59.983 min down to 59.98 and 3600.5 s is 60.008 min
    // up to 60.01; 40000 s is 11.111 h up to 11.12; 7199 s is 1.9997 h down to 1.99.
    const Case cases[] = {
        { 250 / 44100.0, 2.0, "(0.005 s of 2.00 s)" },
        { 1 / 44100.0, 2.0, "(<0.0001 s of 2.00 s)" },
        { 0.004, 0.0, "(0.004 s)" },
        { 59.99, 60.0, "(59.99 s of 60.00 s)" },
        { 0.999, 1.0, "(0.99 s of 1.00 s)" },
        { 88199 / 44100.0, 2.0, "(1.99 s of 2.00 s)" },
        { 13230 / 44100.0, 22050 / 44100.0, "(0.30 s of 0.50 s)" },
        { 1.95, 1.99, "(1.95 s of 1.99 s)" },
        { 3599.0, 3600.5, "(59.98 min of 60.01 min)" },
        { 0.5, 7200.0, "(0.50 s of 120.00 min)" },
        { 3.03, 3636.0, "(3.03 s of 60.60 min)" },
        { 1800.0, 40000.0, "(30.00 min of 11.12 h)" },
        { 7199.0, 40000.0, "(1.99 h of 11.12 h)" },
        { 43200.0, 50000.0, "(12.00 h of 13.89 h)" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (WaveformComponent::describeLoadOutcome (file, cutShortText (c.loaded, c.claimed)), "Cut short: take.wav " + juce::String (c.shown))
            << c.loaded << " s loaded of " << c.claimed << " s";
}

TEST_F (FileDropTest, AnOlderDropsOutcomeNeverReplacesANewerOne)
{
    // A good file still loading, then a missing one, refused at once: the refusal stays, though
    // the good file's success arrives after it.
    const auto good = writeToneWav ("slow-enough.wav", 2.0);
    drop ({ good.getFullPathName() });
    // The second drop follows at once, so its refusal is decided while the first file is still
    // loading.
    drop ({ programScratchFolder().getChildFile ("missing-after.wav").getFullPathName() });
    ASSERT_TRUE (waitForPath (good));
    // Pumping on after the good file installs gives its late outcome time to reach the view.
    pumpFor (50);
    EXPECT_EQ (view->getLoadFailureText(), "Not found: missing-after.wav");
}

TEST_F (FileDropTest, SuccessAfterAFailureClearsTheFailureText)
{
    drop ({ writeBytes ("junk.ogg", "junk").getFullPathName() });
    ASSERT_TRUE (pumpUntil ([&] { return view->getLoadFailureText().isNotEmpty(); }));

    const auto good = writeToneWav ("after-junk.wav", 0.25);
    drop ({ good.getFullPathName() });
    ASSERT_TRUE (waitForPath (good));
    ASSERT_TRUE (pumpUntil ([&] { return view->getLoadFailureText().isEmpty(); }));
    // The success clears the text without a second status, so only the junk file's message was
    // reported.
    EXPECT_EQ (statuses.size(), 1);
}

TEST_F (FileDropTest, SeveralFilesLoadTheFirstAcceptedOneOnly)
{
    const auto notes = writeBytes ("notes.txt", "some notes");
    const auto first = writeToneWav ("first.wav", 0.25);
    const auto second = writeToneWav ("second.wav", 0.5);

    // The text file is skipped as not accepted, the first WAV loads, and the second must never
    // follow.
    drop ({ notes.getFullPathName(), first.getFullPathName(), second.getFullPathName() });
    ASSERT_TRUE (waitForPath (first)) << "got " << processor->getCurrentSamplePath();
    // A long pump so a wrong load of the second file would have time to finish.
    pumpFor (300);
    EXPECT_EQ (processor->getCurrentSamplePath(), first.getFullPathName()) << "a later file of the drop loaded too";
    EXPECT_TRUE (view->getLoadFailureText().isEmpty()) << view->getLoadFailureText();
}

TEST_F (FileDropTest, DropWithNoAcceptedFileReportsTheFirst)
{
    // A host may deliver a drop without asking for interest first.
    drop ({ writeBytes ("readme.txt", "hello").getFullPathName() });
    ASSERT_TRUE (pumpUntil ([&] { return view->getLoadFailureText().isNotEmpty(); }));
    EXPECT_EQ (view->getLoadFailureText(), "Not an audio file: readme.txt");
}

TEST_F (FileDropTest, EmptyDropDoesNothing)
{
    // Entering with an empty list must not start a hover.
    view->fileDragEnter ({}, 0, 0);
    drop ({});
    pumpFor (100);
    EXPECT_FALSE (view->isFileDragHovering());
    EXPECT_TRUE (processor->getCurrentSamplePath().isEmpty());
    EXPECT_TRUE (view->getLoadFailureText().isEmpty());
}

TEST_F (FileDropTest, HoverFollowsEnterExitAndDrop)
{
    const juce::StringArray files { writeToneWav ("hover.wav", 0.1).getFullPathName() };
    EXPECT_FALSE (view->isFileDragHovering());
    view->fileDragEnter (files, 10, 10);
    EXPECT_TRUE (view->isFileDragHovering());
    view->fileDragExit (files);
    EXPECT_FALSE (view->isFileDragHovering());
    view->fileDragEnter (files, 10, 10);
    drop (files);
    // A drop ends the hover with no exit call.
    EXPECT_FALSE (view->isFileDragHovering()) << "a drop ends the hover";
}

TEST_F (FileDropTest, ViewClosedBeforeTheOutcomeArrivesIsSafe)
{
    drop ({ writeBytes ("late.wav", "nope").getFullPathName() });
    // Destroying the view before the outcome arrives: the later outcome must not call onStatus.
    view.reset();
    pumpFor (300);
    EXPECT_TRUE (statuses.isEmpty()) << "a closed view reports nothing";
}

struct ChangeCounter : juce::ChangeListener
{
    // Counts every change broadcast from the processor, used below to see a reinstall.
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

TEST_F (FileDropTest, FailedDropDoesNotStopTheKeptSampleFollowingARateChange)
{
    processor->prepareToPlay (44100.0, 512);
    const auto good = writeToneWav ("rate-kept.wav", 0.5);
    drop ({ good.getFullPathName() });
    ASSERT_TRUE (waitForPath (good));

    drop ({ writeBytes ("rate-broken.wav", "not audio").getFullPathName() });
    ASSERT_TRUE (pumpUntil ([&] { return view->getLoadFailureText().isNotEmpty(); }));

    // The host moves to another rate: the sample that plays must be loaded again at that rate,
    // not the file that just failed.
    ChangeCounter installs;
    processor->addChangeListener (&installs);
    processor->prepareToPlay (48000.0, 512);
    const bool reloaded = pumpUntil ([&] { return installs.count > 0; }, 5000);
    // Removed before `installs` leaves scope, since the processor lives on after it.
    processor->removeChangeListener (&installs);

    EXPECT_TRUE (reloaded) << "the kept sample was not reloaded for the new rate";
    EXPECT_EQ (processor->getCurrentSamplePath(), good.getFullPathName());
    // Length 0.5 s is the kept tone's, not the broken file's.
    EXPECT_NEAR (processor->thumbnail.getTotalLength(), 0.5, 0.001);
}
}

namespace
{
// A file in the scratch folder whose name is the given bytes, as a system writing Latin-1 names
// leaves it; false when the name did not reach the disk as those bytes.
juce::File rawNamed (const char* nameBytes, const juce::MemoryBlock& content)
{
    // The path is built as raw bytes so the name reaches the disk unchanged, and
    // std::filesystem::exists checks those same bytes.
    const std::string path = programScratchFolder().getFullPathName().toStdString() + "/" + nameBytes;
    const juce::File file (juce::String::fromUTF8 (path.c_str()));
    file.deleteFile();
    file.replaceWithData (content.getData(), content.getSize());
    // An empty File when the name did not reach the disk as those bytes, which the test asserts
    // against.
    return std::filesystem::exists (path) ? file : juce::File();
}
}

// A name that is not valid UTF-8 (Latin-1, as older systems and shares write it) keeps its
// extension: the file loads, and the band names it as it reads ("café.wav", not "caf?").
TEST_F (FileDropTest, AFileWhoseNameIsNotUtf8LoadsAndTheBandNamesItReadably)
{
    juce::MemoryBlock tone;
    ASSERT_TRUE (writeToneWav ("utf8-tone.wav", 0.25).loadFileAsData (tone));
    // The view must accept the file by its extension although the rest of the name is not valid
    // UTF-8.
    const auto cafe = rawNamed ("caf\xe9.wav", tone);
    ASSERT_NE (cafe, juce::File()) << "the Latin-1 name could not be made";
    EXPECT_TRUE (view->isInterestedInFileDrag ({ cafe.getFullPathName() }));
    drop ({ cafe.getFullPathName() });
    ASSERT_TRUE (waitForPath (cafe)) << "loaded: " << processor->getCurrentSamplePath();
    pumpFor (20);
    EXPECT_TRUE (view->getLoadFailureText().isEmpty()) << view->getLoadFailureText();

    const auto bad = rawNamed ("bad\xff\xfe.wav", juce::MemoryBlock ("not audio at all", 16));
    ASSERT_NE (bad, juce::File());
    drop ({ bad.getFullPathName() });
    ASSERT_TRUE (pumpUntil ([&] { return view->getLoadFailureText().isNotEmpty(); }));
    // The expected text is given as UTF-8 bytes through fromUTF8, so the check compares against
    // the name as the view converts it.
    EXPECT_EQ (view->getLoadFailureText(), juce::String::fromUTF8 ("Unreadable audio file: bad\xc3\xbf\xc3\xbe.wav"));
}
