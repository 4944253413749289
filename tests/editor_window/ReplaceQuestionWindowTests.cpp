// The "Replace existing file?" question belongs to its window: the host closing the editor
// closes the question, an answer that comes after that does nothing, and the editor opened again
// takes real clicks. Needs an X display with a window manager and xdotool:
// bash scripts/with-display.sh build/tests/korvane_wm_check build/tests/tests_editor_window
#include "EditorHostWindow.h"

#include "common/ScratchFolder.h"

#include <vector>

namespace
{
using realwindow::clickOn;
using realwindow::pump;
using realwindow::pumpUntil;

struct ReplaceQuestionWindow : EditorHostWindow
{
    const ScratchFolder folder { "korvane_replace_question" };
    const juce::File mix = folder.getChildFile ("mix.wav");
    const juce::String otherData { "other data the user keeps" };

    void SetUp() override
    {
        EditorHostWindow::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;

        ASSERT_TRUE (mix.replaceWithText (otherData));

        // A take to export, so that a yes would really write.
        processor->prepareToPlay (48000.0, 512);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        processor->postRecorderCommand ((int) RecorderCommand::record);
        for (int i = 0; i < 20; ++i)
            processor->processBlock (buffer, midi);
        processor->postRecorderCommand ((int) RecorderCommand::stop);
        processor->processBlock (buffer, midi);
        ASSERT_GE (processor->lastTake.load(), 0) << "no take was recorded";
    }

    // Names "mix" in the save dialog, as the user would over an existing mix.wav: the question
    // comes up, and the window manager takes it in hand. Returns it.
    juce::Component* askAboutMix()
    {
        access->exportChosenFile (folder.getChildFile ("mix"));
        auto* modal = juce::ModalComponentManager::getInstance();
        if (! pumpUntil ([&] { return modal->getNumModalComponents() > 0; }))
            return nullptr;
        auto* question = dynamic_cast<juce::AlertWindow*> (modal->getModalComponent (0));
        if (question == nullptr || question->getName() != "Replace existing file?" || ! question->isShowing())
            return nullptr;
        const auto questionWindow = (unsigned long) (juce::pointer_sized_uint) question->getWindowHandle();
        return pumpUntil ([questionWindow] { return windowmanager::isManaged (questionWindow); }) ? question : nullptr;
    }

    // Answers that came back from the window's question; members, so that an answer arriving as
    // late as the tear-down still finds them.
    std::vector<bool> answers;
    std::function<void (bool)> heldAnswer;

    static int modalCount() { return juce::ModalComponentManager::getInstance()->getNumModalComponents(); }

    int filesInFolder() const { return folder.getFile().getNumberOfChildFiles (juce::File::findFilesAndDirectories); }
};
}

TEST_F (ReplaceQuestionWindow, ClosingTheEditorClosesTheQuestionAndTheReopenedEditorTakesRealClicks)
{
    juce::Component::SafePointer<juce::Component> question (askAboutMix());
    ASSERT_NE (question.getComponent(), nullptr) << "no question was shown";

    // The host closes the editor while the question waits for an answer.
    closeEditor();
    EXPECT_TRUE (pumpUntil ([] { return modalCount() == 0; }, 1000)) << modalCount() << " modal window(s) left after the editor closed";
    EXPECT_EQ (question.getComponent(), nullptr) << "the question stayed on screen without its window";

    // The host opens the editor again in the same window: it takes real clicks at once.
    openEditor();
    clickOn (access->settingsButton());
    EXPECT_TRUE (pumpUntil ([this] { return access->settingsOpen(); }, 1500)) << "a real click on SETTINGS was ignored";
    clickOn (access->bpmValueLabel());
    EXPECT_TRUE (pumpUntil ([this] { return access->bpmValueLabel().isBeingEdited(); }, 1500))
        << "a real click on the BPM value was ignored";

    pump (200);
    EXPECT_FALSE (processor->exportBusy.load()) << "an export started";
    EXPECT_EQ (mix.loadFileAsString(), otherData) << "mix.wav was touched";
    EXPECT_EQ (filesInFolder(), 1) << "something was written beside mix.wav";
}

TEST_F (ReplaceQuestionWindow, AnAnswerThatArrivesAfterTheEditorClosedWritesNothing)
{
    // The window's own question, with its answers seen on the way back.
    access->setAskToReplace ([this] (const juce::File& target, std::function<void (bool)> answer)
    {
        heldAnswer = answer;
        access->askWithAlertWindow (target, [this, answer] (bool replace)
        {
            answers.push_back (replace);
            answer (replace);
        });
    });
    ASSERT_NE (askAboutMix(), nullptr) << "no question was shown";

    closeEditor();

    // The closed question is answered, late and as a cancel, and that answer does nothing.
    EXPECT_TRUE (pumpUntil ([&] { return ! answers.empty(); }, 1000)) << "the question was never answered: it outlived its window";
    EXPECT_EQ (answers, std::vector<bool> { false }) << "the closed question answered Replace";

    // A Replace from whatever still holds the question finds no window to act for.
    ASSERT_TRUE (heldAnswer != nullptr);
    heldAnswer (true);

    pump (300);
    EXPECT_FALSE (processor->exportBusy.load()) << "a late answer started an export";
    EXPECT_EQ (mix.loadFileAsString(), otherData) << "a late answer replaced mix.wav";
    EXPECT_EQ (filesInFolder(), 1) << "a late answer wrote something beside mix.wav";
    EXPECT_GE (processor->lastTake.load(), 0) << "the take was lost";
}

TEST_F (ReplaceQuestionWindow, ReplaceAnsweredInTheOpenWindowWritesTheTakeAndTheQuestionGoes)
{
    auto* question = askAboutMix();
    ASSERT_NE (question, nullptr) << "no question was shown";

    // The user answers with the keyboard: Return is Replace.
    question->grabKeyboardFocus();
    pumpUntil ([&] { return question->hasKeyboardFocus (true); }, 500);
    realwindow::xdotool ("key Return");

    EXPECT_TRUE (pumpUntil ([] { return modalCount() == 0; })) << "the question stayed open";
    EXPECT_TRUE (pumpUntil ([this] { return access->replaceQuestion() == nullptr; })) << "the answered question was kept";
    EXPECT_TRUE (pumpUntil ([this] { return access->recorderStatusLabel().getText() == "Exported: mix.wav"; }))
        << access->recorderStatusLabel().getText();
    std::unique_ptr<juce::AudioFormatReader> reader (juce::WavAudioFormat().createReaderFor (mix.createInputStream().release(), true));
    EXPECT_NE (reader, nullptr) << "mix.wav does not hold the take";
}
