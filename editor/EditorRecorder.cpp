// The RECORDER page: its commands go to the processor, its status line shows a fresh message or
// what the recorder is doing, and EXPORT writes the last take through a save dialog, asking first
// before the ".wav" rule would replace a file the dialog never showed.
#include "editor/KorvaneAudioProcessorEditor.h"

#include "processor/KorvaneAudioProcessor.h"
#include "processor/ParameterAccess.h"

void KorvaneAudioProcessorEditor::sendRecorderCommand (int command)
{
    // The processor refuses everything but STOP while an export runs.
    processorRef.postRecorderCommand (command);
}

void KorvaneAudioProcessorEditor::chooseExportFile()
{
    const auto stamp = juce::Time::getCurrentTime().formatted ("%Y%m%d_%H%M%S");
    const auto initial = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
                             .getChildFile ("KorvaneLab_" + stamp + ".wav");

    exportChooser = std::make_unique<juce::FileChooser> ("Export Korvane Lab recording", initial, "*.wav", true);

    juce::Component::SafePointer<KorvaneAudioProcessorEditor> safe (this);
    exportChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
                                [safe] (const juce::FileChooser& chooser) {
                                    if (safe != nullptr)
                                        safe->exportChosenFile (chooser.getResult());
                                });
}

void KorvaneAudioProcessorEditor::exportChosenFile (const juce::File& chosen)
{
    // An empty result is a cancelled dialog.
    if (chosen == juce::File())
        return;

    const auto target = wavTarget (chosen);

    // A file picked exactly in the dialog is the user's choice. One that the ".wav" rule put in
    // its place was never shown to the user: replacing it takes a yes.
    if (target == chosen || ! target.existsAsFile())
    {
        exportToFile (target);
        return;
    }

    juce::Component::SafePointer<KorvaneAudioProcessorEditor> safe (this);
    askToReplace (target, [safe, target] (bool replace)
                  {
                      if (safe == nullptr)
                          return;
                      // The outcome first and the name last: a name too long for the
                      // status line loses its end, never the outcome.
                      if (replace)
                          safe->exportToFile (target);
                      else
                          safe->setStatus ("Export cancelled: kept " + target.getFileName());
                  });
}

void KorvaneAudioProcessorEditor::askWithAlertWindow (const juce::File& target, std::function<void (bool)> answer)
{
    replaceQuestion = std::make_unique<juce::AlertWindow> ("Replace existing file?",
                                                           target.getFileName() + " already exists in "
                                                               + target.getParentDirectory().getFullPathName()
                                                               + ". Replace it with this recording?",
                                                           juce::MessageBoxIconType::WarningIcon, this);
    replaceQuestion->addButton ("Replace", 1, juce::KeyPress (juce::KeyPress::returnKey));
    replaceQuestion->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // The window owns the question and deletes it when it closes; JUCE then answers it as
    // cancelled, after the window has gone, and `answer` finds no window to act for. A question
    // replaced by a newer one is answered late too, and must not take the newer one with it.
    juce::Component::SafePointer<KorvaneAudioProcessorEditor> safe (this);
    const int asked = ++replaceQuestionSerial;
    replaceQuestion->enterModalState (true, juce::ModalCallbackFunction::create ([safe, asked, answer] (int result)
                                      {
                                          if (safe != nullptr && safe->replaceQuestionSerial == asked)
                                              safe->replaceQuestion.reset();
                                          answer (result == 1);
                                      }),
                                      false);
}

juce::File KorvaneAudioProcessorEditor::wavTarget (const juce::File& chosen)
{
    return chosen.hasFileExtension (".wav") ? chosen : chosen.withFileExtension ("wav");
}

void KorvaneAudioProcessorEditor::exportToFile (const juce::File& file)
{
    const int id = bitDepthCombo.getSelectedId();
    const int bits = id == 1 ? 16 : (id == 3 ? 32 : 24);

    juce::Component::SafePointer<KorvaneAudioProcessorEditor> safe (this);
    const auto path = file.getFullPathName();
    // A refusal calls the handler at once, which shows the reason.
    const bool started = processorRef.startExport (file, bits, trimToggle.getToggleState(), normalizeToggle.getToggleState(),
                                                   false, [safe, path] (juce::String error) {
                                                       if (safe != nullptr)
                                                           safe->exportFinished (error, path);
                                                   });
    if (started)
        setStatus ("Writing WAV in background...");
}

void KorvaneAudioProcessorEditor::exportFinished (const juce::String& error, const juce::String& path)
{
    if (error.isNotEmpty())
    {
        setStatus (error);
        return;
    }

    // The name after the last separator, whichever separator the dialog's path uses.
    const auto name = path.fromLastOccurrenceOf ("/", false, false).fromLastOccurrenceOf ("\\", false, false);
    setStatus ("Exported: " + name);
}

void KorvaneAudioProcessorEditor::setStatus (const juce::String& text)
{
    statusText = text;
    statusExpiryMs = nowMs() + 4000.0;
    timerCallback();
}

//==============================================================================
// Recorder status line: a fresh message first, then the recorder's state.
void KorvaneAudioProcessorEditor::refreshRecorderStatusLine (double now, const RecorderActivity& recorder)
{
    juce::String line;
    if (statusText.isNotEmpty() && now < statusExpiryMs)
    {
        line = statusText;
    }
    else
    {
        const auto pos = juce::String (processorRef.getRecorderPositionSeconds(), 1);
        const auto len = juce::String (processorRef.getLastTakeSeconds(), 1);

        if (recorder.exportBusy)
            line = "WRITING WAV...";
        else if (recorder.armed)
            line = juce::roundToInt (parameterValueOr (processorRef.recordStartParam, 0.0f)) == 1 ? "WAITING FOR TOUCH" : "COUNT-IN";
        else if (recorder.recording)
            line = "REC " + pos + " s";
        else if (recorder.previewing)
            line = "PLAY " + pos + " / " + len + " s";
        else if (recorder.hasTake)
            line = "READY " + len + " s";
        else
            line = "NO TAKE";
    }
    recorderStatusLabel.setText (line, juce::dontSendNotification);
}

void KorvaneAudioProcessorEditor::refreshRecorderButtons (const RecorderActivity& recorder)
{
    const bool rec = recorder.recording, armed = recorder.armed, prev = recorder.previewing;
    const bool hasTake = recorder.hasTake, busy = recorder.exportBusy;

    recButton.setButtonText (armed ? "ARMED" : (rec ? "REC..." : "REC"));

    const bool running = busy || rec || armed || prev;
    recButton.setEnabled (! running);
    stopButton.setEnabled (rec || armed || prev);
    playButton.setEnabled (hasTake && ! running);
    clearButton.setEnabled (! busy && ! prev && (hasTake || rec || armed));
    undoButton.setEnabled (! busy && ! prev && (hasTake || rec || armed));
    exportButton.setEnabled (hasTake && ! running);
    if (dragOutZone != nullptr)
        dragOutZone->setEnabled (hasTake && ! busy);
}
