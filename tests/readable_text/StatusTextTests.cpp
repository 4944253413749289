/*
 * Checks that status texts read whole at the smallest window and name a file without its folder,
 * in two places: the editor's recorder status label and the sequencer drawer's status line.
 * RecorderStatus opens the whole editor at 880 by 643 with a hand-driven clock, clicks the header
 * REC button and settles it before each test. DrawerStatus builds a SequencerDrawer by itself,
 * with its own look-and-feel, on a segment folder under a scratch root. Each text is judged by
 * laying it out with readable::drawnText and comparing what was shown with what was wanted.
 */
#include "common/EditorTestKit.h"
#include "common/ReadableText.h"
#include "common/ScratchFolder.h"
#include "engine/TakeExport.h"
#include "sequencer/SequencerDrawer.h"

// The status lines say what happened in a few words and name a file by its name: at the smallest
// window every outcome reads whole, without the folder a file sits in.

using editortest::EditorFixture;

namespace
{
// The smallest window: both fixtures lay out at this size, and it is the first size the export
// sweep tries.
constexpr int smallestWidth = 880, smallestHeight = 643;

struct RecorderStatus : EditorFixture
{
    editortest::ManualClock clock;

    RecorderStatus()
    {
        // The manual clock goes in before anything else, so the editor's timing follows the time
        // the test sets rather than real time.
        access.setClock (clock.function());
        editor->setBoundsConstrained ({ 0, 0, smallestWidth, smallestHeight });
        editortest::click (access.headerRecButton());
        settle (clock.nowMs);
    }
};
}

// The processor's own outcome texts are shown as they are, and whole at every window size: the
// status line breaks a long one onto a second line.
TEST_F (RecorderStatus, everyExportOutcomeReadsWholeAtEverySize)
{
    namespace text = takeExport::text;
    // Two outcomes are a prefix followed by a reason, here a system message and an exception type,
    // as they would arrive joined into one text.
    const juce::String outcomes[] =
    {
        text::rateChanging, text::alreadyRunning, text::closing, text::noTake, text::emptyTake,
        juce::String (text::folderFailed) + "Permission denied", text::openFailed, text::noWriter,
        text::writeFailed, text::replaceFailed, juce::String (text::unexpected) + "std::bad_alloc",
    };

    // The smallest, a middle and a large window; the editor is resized and settled at each before
    // any outcome is shown.
    for (const auto size : { juce::Point<int> (smallestWidth, smallestHeight), juce::Point<int> (1040, 760), juce::Point<int> (1560, 1140) })
    {
        editor->setBoundsConstrained ({ 0, 0, size.x, size.y });
        settle (clock.nowMs);

        for (const auto& outcome : outcomes)
        {
            // The full path is passed along with a non-empty outcome, yet the label must show the
            // outcome text alone.
            access.exportFinished (outcome, "/home/someone/Music/take.wav");
            auto& label = access.recorderStatusLabel();
            ASSERT_EQ (label.getText(), outcome) << "the processor's text is shown as it is";

            // shown must equal the outcome, so no part may be cut off, and problemWith must report
            // nothing at that size.
            const auto drawn = readable::drawnText (label, label.getText());
            EXPECT_EQ (drawn.shown, outcome) << size.x << " px: " << readable::describe (drawn);
            EXPECT_EQ (readable::problemWith (drawn), "") << size.x << " px: " << readable::describe (drawn);
        }
    }
}

TEST_F (RecorderStatus, anExportNamesTheFileNotItsFolder)
{
    // An empty outcome stands for success: the label names only the file, however deep and long
    // the folder path is.
    access.exportFinished ({}, "/home/someone/a rather long folder name/of recordings/KorvaneLab_20250101_120000.wav");
    auto& label = access.recorderStatusLabel();
    EXPECT_EQ (label.getText(), "Exported: KorvaneLab_20250101_120000.wav");

    const auto drawn = readable::drawnText (label, label.getText());
    EXPECT_EQ (drawn.shown, label.getText()) << readable::describe (drawn);
}

TEST_F (RecorderStatus, aRefusedReplacementSaysSoAndNamesTheFile)
{
    const ScratchFolder folder;
    ASSERT_TRUE (folder.getFile().isDirectory());
    const auto existing = folder.getFile().getChildFile ("Scratch session 12.wav");
    ASSERT_TRUE (existing.replaceWithText ("other data"));

    // The replace prompt answers no at once; the chosen name lacks .wav, yet the status names the
    // kept file with it.
    access.setAskToReplace ([] (const juce::File&, std::function<void (bool)> answer) { answer (false); });
    access.exportChosenFile (folder.getFile().getChildFile ("Scratch session 12"));

    auto& label = access.recorderStatusLabel();
    EXPECT_EQ (label.getText(), "Export cancelled: kept Scratch session 12.wav");
    const auto drawn = readable::drawnText (label, label.getText());
    EXPECT_EQ (drawn.shown, label.getText()) << readable::describe (drawn);
}

//==============================================================================
namespace
{
// The drawer is built only in makeDrawer, so a test can first prepare the segment folder, whose
// long parent name the status must never show.
struct DrawerStatus : ::testing::Test, OwnProcessor
{
    KorvaneLookAndFeel lookAndFeel;
    ScratchFolder root { "korvane-status" };
    juce::File segmentFolder = root.getChildFile ("a folder with a long name").getChildFile ("Segments");
    std::unique_ptr<SequencerDrawer> drawer;

    // The look-and-feel is detached and the drawer destroyed in the body, before any member is
    // destroyed.
    ~DrawerStatus() override
    {
        if (drawer != nullptr)
            drawer->setLookAndFeel (nullptr);
        drawer.reset();
    }

    void makeDrawer()
    {
        drawer = std::make_unique<SequencerDrawer> (*processor, segmentFolder);
        drawer->setLookAndFeel (&lookAndFeel);
        drawer->setBounds (0, 0, smallestWidth, smallestHeight);
        drawer->setVisible (true);
    }
};
}

TEST_F (DrawerStatus, aSegmentThatCannotBeSavedSaysWhyWithoutAPath)
{
    // A plain file takes the segment folder's place: nothing can be written there.
    ASSERT_TRUE (segmentFolder.getParentDirectory().createDirectory());
    // A plain file stands where the Segments folder should be, so saving cannot create or write
    // into it.
    ASSERT_TRUE (segmentFolder.replaceWithText ("not a folder"));
    makeDrawer();

    drawer->saveAsSegment();

    const auto status = drawer->statusText;
    EXPECT_EQ (status, SegmentLibrary::folderStatus ("a file is in the way"));
    // The scratch root's name is part of the segment folder's path; its absence shows that the
    // status carries no path.
    EXPECT_FALSE (status.contains (root.getFile().getFileName())) << "the folder's path: " << status;

    const auto drawn = readable::drawnText (*drawer, drawer->statusText);
    EXPECT_EQ (drawn.shown, status) << readable::describe (drawn);
}

TEST_F (DrawerStatus, everyStatusOfSegmentsAndTakesReadsWholeAtTheSmallestWindow)
{
    makeDrawer();
    using text = SegmentLibrary::text;
    const auto notSaved = juce::String (text::notSaved);
    const juce::String name ("Keep Me.korvanepreset");

    const juce::String statuses[] =
    {
        // Saving, loading, deleting and listing segment files, with reasons the library gives.
        notSaved + text::noFolder, notSaved + text::folderFull, notSaved + text::nameUnusable,
        SegmentLibrary::folderStatus ("a file is in the way"), SegmentLibrary::folderStatus ("permission denied"),
        SegmentLibrary::fileStatus ("NOT SAVED", name, "could not be written"),
        SegmentLibrary::fileStatus ("NOT LOADED", name, "not valid XML"),
        SegmentLibrary::fileStatus ("COULD NOT DELETE", name, "not a plain file"),
        SegmentLibrary::fileStatus ("LEFT OUT (+2 MORE)", name, "larger than 1 MB"),
        SegmentLibrary::fileStatus ("LEFT OUT", name, "a link, not followed"),
        "SAVED AS SEGMENT  -  KEEP ME", "LOADED: " + name,
        // The live-take messages.
        "ARMED  -  TOUCH THE DISC OR PRESS A CUT KEY TO START", "RELEASE THE SEQUENCER KEY, THEN ARM AGAIN",
        "TAKE SAVED  -  MOVEMENT WIDER THAN THE LOOP, COMPRESSED", "TAKE SAVED  -  MOVED BACK INSIDE THE LOOP",
        "TAKE SAVED  -  NEEDLE JUMPS IGNORED", "TAKE SAVED  -  UNDO TO GO BACK", "TAKE TOO SHORT - NOTHING WRITTEN",
        "TAKE SAVED  -  TOO MANY MOVES, SIMPLIFIED",
    };

    for (const auto& status : statuses)
    {
        // Each status replaces the one before and is checked alone, in the drawer's own box at the
        // smallest window.
        drawer->setStatus (status);
        const auto drawn = readable::drawnText (*drawer, drawer->statusText);
        EXPECT_EQ (drawn.shown, status) << readable::describe (drawn);
        EXPECT_EQ (readable::problemWith (drawn), "") << readable::describe (drawn);
    }
}
