#include "EditorTestKit.h"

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
