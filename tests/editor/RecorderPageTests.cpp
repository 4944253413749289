#include "EditorTestKit.h"
#include "engine/TakeExport.h"

using editortest::EditorFixture;

TEST_F (EditorFixture, RecorderButtonsPostTheirCommands)
{
    editortest::ManualClock clock;
    access.setClock (clock.function());
    editortest::click (access.headerRecButton());
    settle (clock.nowMs);
    for (auto* c : access.recorderPage())
        EXPECT_TRUE (c->isVisible()) << "RECORDER page control hidden after REC";

    processor->lastTake = 0;
    access.tick();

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
        EXPECT_EQ (processor->recorderCommand.load(), c.command == RecorderCommand::stop ? (int) c.command : 0)
            << "command " << (int) c.command << " during an export";
    }
    processor->exportBusy = false;
}

TEST_F (EditorFixture, ExportOutcomesReachTheStatusLine)
{
    struct Case { const char* error; const char* path; const char* shown; };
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
    ASSERT_NE (access.dragOutZone(), nullptr);
    ASSERT_TRUE (access.dragOutZone()->onStatus != nullptr);
    access.dragOutZone()->onStatus ("The prepared WAV is missing; prepare it again.");
    EXPECT_EQ (access.recorderStatusLabel().getText(), "The prepared WAV is missing; prepare it again.");
}

TEST (EditorExportTarget, TheChosenNameEndsInWav)
{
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
    juce::TemporaryFile folder;
    juce::AudioBuffer<float> buffer { 2, 512 };
    juce::MidiBuffer midi;

    ExportFixture()
    {
        folder.getFile().createDirectory();
        processor->prepareToPlay (48000.0, 512);
    }
    ~ExportFixture() override { folder.getFile().deleteRecursively(); }

    void block() { buffer.clear(); processor->processBlock (buffer, midi); }

    void recordTake (int blocks)
    {
        processor->postRecorderCommand ((int) RecorderCommand::record);
        for (int i = 0; i < blocks; ++i)
            block();
        processor->postRecorderCommand ((int) RecorderCommand::stop);
        block();
    }

    bool waitForStatus (const juce::String& text)
    {
        for (int i = 0; i < 300 && access.recorderStatusLabel().getText() != text; ++i)
            pump (10);
        return access.recorderStatusLabel().getText() == text;
    }
};
}

TEST_F (ExportFixture, ExportWritesTheTakeAndReportsTheFileName)
{
    recordTake (20);
    ASSERT_GE (processor->lastTake.load(), 0) << "no take was recorded";

    access.bitDepthCombo().setSelectedId (1, juce::sendNotificationSync);
    const auto target = folder.getFile().getChildFile ("mix.wav");
    access.exportToFile (target);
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
    processor->exportBusy = true;
    access.exportToFile (folder.getFile().getChildFile ("a.wav"));
    EXPECT_EQ (access.recorderStatusLabel().getText(), "Recorder export is already in progress.")
        << "a refusal shows its reason at once, without Writing WAV";
    processor->exportBusy = false;

    access.exportToFile (folder.getFile().getChildFile ("b.wav"));
    EXPECT_TRUE (waitForStatus (takeExport::text::noTake)) << access.recorderStatusLabel().getText();
}

TEST_F (ExportFixture, AnExportOutlivesItsWindowAndReportsToNobody)
{
    recordTake (20);
    const auto target = folder.getFile().getChildFile ("late.wav");
    access.exportToFile (target);
    editor.reset();

    for (int i = 0; i < 300 && processor->exportBusy.load(); ++i)
        pump (10);
    pump (20);
    EXPECT_FALSE (processor->exportBusy.load());
    EXPECT_TRUE (target.existsAsFile()) << "closing the window stopped the export";
}
