/*
 * Tests the editor's recorder page. Its buttons must post commands to the processor, and export,
 * drag-out and WAV-name results must reach the status line. Exports must run in the background,
 * outlive the editor, and ask before replacing a file the save dialog never showed. ExportFixture
 * records real takes through processBlock and pumps the message loop while an export finishes. The
 * replace question goes through a hook set with setAskToReplace, whose answer can arrive later.
 * The last test saves review images of the page after prepare, undo and clear.
 */
#include "common/EditorTestKit.h"
#include "common/MessagePump.h"
#include "common/ReviewImage.h"
#include "common/ScratchFolder.h"
#include "engine/TakeExport.h"

using editortest::EditorFixture;

TEST_F (EditorFixture, RecorderButtonsPostTheirCommands)
{
    // A manual clock lets settle bring the page spring to rest without waiting on real time.
    editortest::ManualClock clock;
    access.setClock (clock.function());
    editortest::click (access.headerRecButton());
    settle (clock.nowMs);
    for (auto* c : access.recorderPage())
        EXPECT_TRUE (c->isVisible()) << "RECORDER page control hidden after REC";

    // Marks take 0 as present and ticks, so the page is in its ready state before the clicks.
    processor->lastTake = 0;
    access.tick();

    // Each row pairs an accessor of the test access class with the command its button must post;
    // onClick is called directly, so the button's enabled state plays no part.
    struct Case { juce::TextButton& (KorvaneEditorTestAccess::*button)(); RecorderCommand command; };
    const Case cases[] = {
        { &KorvaneEditorTestAccess::recButton, RecorderCommand::record },
        { &KorvaneEditorTestAccess::playButton, RecorderCommand::play },
        { &KorvaneEditorTestAccess::clearButton, RecorderCommand::clear },
        { &KorvaneEditorTestAccess::undoButton, RecorderCommand::undo },
        { &KorvaneEditorTestAccess::stopButton, RecorderCommand::stop },
    };
    for (const auto& c : cases)
    {
        // Reset before each click, so a command left by the previous row cannot pass for this one.
        processor->recorderCommand = 0;
        (access.*c.button)().onClick();
        EXPECT_EQ (processor->recorderCommand.load(), (int) c.command);
    }

    // While an export runs only STOP gets through.
    processor->exportBusy = true;
    for (const auto& c : cases)
    {
        processor->recorderCommand = 0;
        (access.*c.button)().onClick();
        // Because onClick is called directly, the export-busy refusal must be in the click
        // handlers themselves.
        EXPECT_EQ (processor->recorderCommand.load(), c.command == RecorderCommand::stop ? (int) c.command : 0)
            << "command " << (int) c.command << " during an export";
    }
    processor->exportBusy = false;
}

TEST_F (EditorFixture, ExportOutcomesReachTheStatusLine)
{
    struct Case { const char* error; const char* path; const char* shown; };
    // An empty error means success, and only the file name follows "Exported: ", from a POSIX or a
    // Windows path; a non-empty error is shown unchanged.
    const Case cases[] = {
        { "", "/home/user/Documents/mix.wav", "Exported: mix.wav" },
        { "", "C:\\Users\\user\\Documents\\take.wav", "Exported: take.wav" },
        { "There is no completed recording to export.", "/tmp/a.wav", "There is no completed recording to export." },
    };
    for (const auto& c : cases)
    {
        access.exportFinished (c.error, c.path);
        EXPECT_EQ (access.recorderStatusLabel().getText(), juce::String (c.shown)) << c.path;
    }
}

TEST_F (EditorFixture, DragOutStatusGoesToTheStatusLine)
{
    // The editor must have connected onStatus, and calling it must write the text to the status
    // line.
    ASSERT_NE (access.dragOutZone(), nullptr);
    ASSERT_TRUE (access.dragOutZone()->onStatus != nullptr);
    access.dragOutZone()->onStatus ("The prepared WAV is missing; prepare it again.");
    EXPECT_EQ (access.recorderStatusLabel().getText(), "The prepared WAV is missing; prepare it again.");
}

TEST (EditorExportTarget, TheChosenNameEndsInWav)
{
    // A .wav extension is kept in any letter case; any other final extension is replaced, and only
    // the part after the last dot changes.
    struct Case { const char* chosen; const char* used; };
    const Case cases[] = {
        { "/tmp/out/mix", "/tmp/out/mix.wav" },
        { "/tmp/out/mix.wav", "/tmp/out/mix.wav" },
        { "/tmp/out/mix.WAV", "/tmp/out/mix.WAV" },
        { "/tmp/out/mix.aif", "/tmp/out/mix.wav" },
        { "/tmp/out/mix.take.aif", "/tmp/out/mix.take.wav" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (KorvaneEditorTestAccess::wavTarget (juce::File (c.chosen)).getFullPathName(), juce::String (c.used)) << c.chosen;
}

namespace
{
struct ExportFixture : EditorFixture
{
    // Scratch folder that receives each test's export targets.
    ScratchFolder folder;
    juce::AudioBuffer<float> buffer { 2, 512 };
    juce::MidiBuffer midi;

    // 48 kHz with 512-frame blocks, matching the buffer below.
    ExportFixture() { processor->prepareToPlay (48000.0, 512); }

    // Clearing first feeds silence, so the blocks differ only in the commands posted.
    void block() { buffer.clear(); processor->processBlock (buffer, midi); }

    // One more block after stop lets the audio thread handle the stop before the test reads
    // lastTake or the take length.
    void recordTake (int blocks)
    {
        processor->postRecorderCommand ((int) RecorderCommand::record);
        for (int i = 0; i < blocks; ++i)
            block();
        processor->postRecorderCommand ((int) RecorderCommand::stop);
        block();
    }

    // Pumps the message loop for up to 3000 ms until the label matches, since export results
    // arrive on the message thread.
    bool waitForStatus (const juce::String& text)
    {
        return messagepump::pumpUntil ([&] { return access.recorderStatusLabel().getText() == text; }, 3000);
    }
};
}

TEST_F (ExportFixture, ExportWritesTheTakeAndReportsTheFileName)
{
    recordTake (20);
    ASSERT_GE (processor->lastTake.load(), 0) << "no take was recorded";

    // Id 1 selects the 16-bit depth that the reader check below expects.
    access.bitDepthCombo().setSelectedId (1, juce::sendNotificationSync);
    const auto target = folder.getFile().getChildFile ("mix.wav");
    access.exportToFile (target);
    // The background writer may already have finished at this line, so either status is accepted.
    EXPECT_TRUE (access.recorderStatusLabel().getText() == "Writing WAV in background..."
                 || access.recorderStatusLabel().getText() == "Exported: mix.wav")
        << access.recorderStatusLabel().getText();

    EXPECT_TRUE (waitForStatus ("Exported: mix.wav")) << access.recorderStatusLabel().getText();
    ASSERT_TRUE (target.existsAsFile());
    std::unique_ptr<juce::AudioFormatReader> reader (juce::WavAudioFormat().createReaderFor (target.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->bitsPerSample, 16u) << "the depth chosen in the box";
}

TEST_F (ExportFixture, RefusedAndFailedExportsShowTheProcessorsReason)
{
    // A faked running export makes exportToFile refuse at once with the processor's reason.
    processor->exportBusy = true;
    access.exportToFile (folder.getFile().getChildFile ("a.wav"));
    EXPECT_EQ (access.recorderStatusLabel().getText(), "Recorder export is already in progress.")
        << "a refusal shows its reason at once, without Writing WAV";
    processor->exportBusy = false;

    // No take was recorded in this test, so the export fails in the background with the noTake
    // text.
    access.exportToFile (folder.getFile().getChildFile ("b.wav"));
    EXPECT_TRUE (waitForStatus (takeExport::text::noTake)) << access.recorderStatusLabel().getText();
}

TEST_F (ExportFixture, AnExportOutlivesItsWindowAndReportsToNobody)
{
    recordTake (20);
    const auto target = folder.getFile().getChildFile ("late.wav");
    access.exportToFile (target);
    // The editor is destroyed while the export runs; the processor must still finish and write the
    // file.
    editor.reset();

    messagepump::pumpUntil ([&] { return ! processor->exportBusy.load(); }, 3000);
    pump (20);
    EXPECT_FALSE (processor->exportBusy.load());
    EXPECT_TRUE (target.existsAsFile()) << "closing the window stopped the export";
}

TEST_F (ExportFixture, ReplacingAFileTheDialogNeverShowedTakesAYes)
{
    recordTake (20);
    // The take's full length in frames, compared with the written WAV below.
    const int takeFrames = processor->takeLengths[processor->lastTake.load()].load();
    ASSERT_GT (takeFrames, 0);

    const char* otherData = "other data the user keeps";
    // Each row gives the dialog's choice and what is already on disk; asks is true only where the
    // export would overwrite a file other than the one picked.
    struct Case
    {
        const char* name;
        const char* chosen;          // the name picked in the dialog
        const char* existing;        // a file that already exists, holding other data
        const char* written;         // the file the export writes (or would write)
        bool asks;                   // a question about replacing `written`
        bool answer;                 // the reply, when asked
    };
    const Case cases[] = {
        { "typed mix over an existing mix.wav, cancelled", "mix", "mix.wav", "mix.wav", true, false },
        { "typed mix over an existing mix.wav, replaced", "mix", "mix.wav", "mix.wav", true, true },
        { "take.aiff over an existing take.wav, cancelled", "take.aiff", "take.wav", "take.wav", true, false },
        { "existing mix.wav picked exactly", "mix.wav", "mix.wav", "mix.wav", false, false },
        { "existing MIX.WAV picked exactly", "MIX.WAV", "MIX.WAV", "MIX.WAV", false, false },
        { "take.aiff exists, take.wav does not", "take.aiff", "take.aiff", "take.wav", false, false },
        { "typed new, nothing there", "new", "", "new.wav", false, false },
    };

    for (const auto& c : cases)
    {
        // Each row gets its own subfolder named after its index, so no row's files meet another's.
        const auto dir = folder.getFile().getChildFile (juce::String (&c - cases));
        ASSERT_TRUE (dir.createDirectory());
        const auto existing = juce::String (c.existing).isEmpty() ? juce::File() : dir.getChildFile (c.existing);
        if (existing != juce::File())
        {
            ASSERT_TRUE (existing.replaceWithText (otherData));
        }
        const auto written = dir.getChildFile (c.written);

        juce::Array<juce::File> asked;
        // Records each question and answers it on a later pass of the message loop, so the editor
        // must wait for the reply.
        access.setAskToReplace ([&] (const juce::File& target, std::function<void (bool)> answer)
                                {
                                    asked.add (target);
                                    // The reply comes later, as from a window the user answers.
                                    juce::MessageManager::callAsync ([answer, reply = c.answer] { answer (reply); });
                                });

        access.exportChosenFile (dir.getChildFile (c.chosen));
        // Pumping before and after the wait on exportBusy delivers the delayed answer and then the
        // finished status.
        pump (30);
        messagepump::pumpUntil ([&] { return ! processor->exportBusy.load(); }, 3000);
        pump (30);

        EXPECT_EQ (asked.size(), c.asks ? 1 : 0) << c.name;
        if (c.asks && asked.size() == 1)
        {
            EXPECT_EQ (asked[0], written) << c.name << ": the question must name the file that would be replaced";
        }

        // An export happens when nothing is asked or the reply is yes.
        const bool exported = ! c.asks || c.answer;
        if (exported)
        {
            EXPECT_TRUE (waitForStatus ("Exported: " + written.getFileName())) << c.name << ": " << access.recorderStatusLabel().getText();
            std::unique_ptr<juce::AudioFormatReader> reader (juce::WavAudioFormat().createReaderFor (written.createInputStream().release(), true));
            ASSERT_NE (reader, nullptr) << c.name << ": not a WAV";
            EXPECT_EQ ((int) reader->lengthInSamples, takeFrames) << c.name << ": not the whole take";
            // The old text must be gone entirely, not just overwritten at the start of the file.
            EXPECT_FALSE (written.loadFileAsString().contains (otherData)) << c.name << ": the old bytes are still in the file";
        }
        else
        {
            EXPECT_EQ (written.loadFileAsString(), juce::String (otherData)) << c.name << ": the file was touched";
            // A no leaves the file as it was and reports its name.
            EXPECT_EQ (access.recorderStatusLabel().getText(), "Export cancelled: kept " + written.getFileName()) << c.name;
        }

        // Whatever else was there stays as it was.
        if (existing != juce::File() && existing != written)
        {
            EXPECT_EQ (existing.loadFileAsString(), juce::String (otherData)) << c.name;
        }
    }
}

TEST_F (ExportFixture, AnAnswerThatArrivesAfterTheWindowClosedDoesNothing)
{
    recordTake (20);
    const auto mix = folder.getFile().getChildFile ("mix.wav");
    ASSERT_TRUE (mix.replaceWithText ("keep"));

    std::function<void (bool)> pending;
    // Keeps the answer instead of replying, so it can be called after the editor is gone.
    access.setAskToReplace ([&] (const juce::File&, std::function<void (bool)> answer) { pending = std::move (answer); });
    access.exportChosenFile (folder.getFile().getChildFile ("mix"));
    ASSERT_TRUE (pending != nullptr) << "not asked";

    editor.reset();
    // A yes that arrives after the editor is destroyed must start no export and must leave the
    // file holding "keep".
    pending (true);
    pump (50);
    EXPECT_FALSE (processor->exportBusy.load());
    EXPECT_EQ (mix.loadFileAsString(), "keep");
}

namespace
{
// Snapshot of the whole editor at scale 1, saved in the gallery group.
void saveRecorderReview (juce::Component& editor, const juce::String& name)
{
    saveReviewImage (editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f), "gallery", name);
}

// Builds a left-button press at `at` on c, with pressure 1 and one click, so mouseDown and mouseUp
// can be called directly on the zone.
juce::MouseEvent pressOn (juce::Component& c, juce::Point<float> at)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at,
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, now, at, now, 1, false);
}
}

TEST_F (ExportFixture, RecorderPageReviewWithATakeThePillPreparedAndAfterUndoAndClear)
{
    ScratchHome home;  // the drag-out files go to Documents under HOME
    editortest::ManualClock clock;
    access.setClock (clock.function());
    editortest::click (access.headerRecButton());
    settle (clock.nowMs);

    recordTake (40);
    // Two takes, so that UNDO below has an earlier take to fall back to.
    recordTake (80);
    access.tick();

    auto& zone = *access.dragOutZone();
    ASSERT_TRUE (zone.isShowing() || zone.isVisible());
    EXPECT_TRUE (zone.isEnabled()) << "a take is there to prepare";
    EXPECT_EQ (zone.labelText(), "PREPARE DRAG");
    saveRecorderReview (*editor, "recorder_take_ready");

    // A click on the pill prepares the file.
    const auto middle = zone.getLocalBounds().getCentre().toFloat();
    zone.mouseDown (pressOn (zone, middle));
    zone.mouseUp (pressOn (zone, middle));
    // Preparing writes the WAV in the background; this waits up to 5 s for the processor's ready
    // flag.
    messagepump::pumpUntil ([&] { return processor->dragFileReady.load(); }, 5000);
    ASSERT_TRUE (processor->dragFileReady.load()) << access.recorderStatusLabel().getText();
    access.tick();
    EXPECT_EQ (zone.labelText(), "DRAG WAV");
    saveRecorderReview (*editor, "recorder_pill_prepared");

    // UNDO: the first take is the latest again, and the file of the second is no longer offered.
    editortest::click (access.undoButton());
    block();
    access.tick();
    EXPECT_EQ (zone.labelText(), "PREPARE DRAG");
    // After undo the drag-out file is a default File, so nothing prepared is offered.
    EXPECT_EQ (processor->getDragOutFile(), juce::File());
    EXPECT_TRUE (zone.isEnabled()) << "the first take is there to prepare";
    saveRecorderReview (*editor, "recorder_after_undo");

    // CLEAR: no take; the pill can do nothing and looks it.
    editortest::click (access.clearButton());
    block();
    access.tick();
    EXPECT_EQ (zone.labelText(), "PREPARE DRAG");
    // With no take the zone is disabled but keeps its PREPARE DRAG label.
    EXPECT_FALSE (zone.isEnabled());
    saveRecorderReview (*editor, "recorder_after_clear");
}
