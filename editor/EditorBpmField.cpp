// The BPM field: the sample's tempo shown as a plain value and typed in place, committed as one
// gesture, with its underline easing in while it has the keyboard focus.
#include "editor/KorvaneAudioProcessorEditor.h"

#include "editor/EditorInternals.h"
#include "look/Fonts.h"
#include "look/StyleContract.h"
#include "processor/KorvaneAudioProcessor.h"

#include <cmath>

using editorinternals::valueText;

namespace
{
// The label and its text editor share this font, so the digits keep their size and spacing when
// editing opens.
juce::Font bpmFont() { return makeTextFont (14.0f, false, 0.02f); }
}

void KorvaneAudioProcessorEditor::setUpBpmField()
{
    bpmValueLabel.getProperties().set (StyleProperties::compactValue, true);
    // A single click opens the editor, and losing focus keeps the typed text, which then reaches
    // commitBpmText through onTextChange.
    bpmValueLabel.setEditable (true, false, false);
    bpmValueLabel.setBorderSize (juce::BorderSize<int> (0));
    bpmValueLabel.setJustificationType (juce::Justification::centredLeft);
    bpmValueLabel.setFont (bpmFont());
    bpmValueLabel.setColour (juce::Label::textColourId, valueText);
    // Transparent background and outline in both states make the open editor look like the plain
    // value.
    bpmValueLabel.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    bpmValueLabel.setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    bpmValueLabel.setColour (juce::Label::textWhenEditingColourId, valueText);
    bpmValueLabel.setColour (juce::Label::backgroundWhenEditingColourId, juce::Colours::transparentBlack);
    bpmValueLabel.setColour (juce::Label::outlineWhenEditingColourId, juce::Colours::transparentBlack);
    bpmValueLabel.onEditorShow = [this] { onBpmEditorShown(); };
    bpmValueLabel.onTextChange = [this] { commitBpmText(); };
    bpmValueLabel.setTooltip ("Tempo of the SAMPLE (40 - 300). Drives the grid and marker snapping, and with BPM SYNC the playback speed (host tempo / this BPM) and the beat lock of KEY = FADER / TRIGGER.");
    addAndMakeVisible (bpmValueLabel);
    // This pushes the parameter's current value into the label once the label is set up. Nothing
    // is shown until then if no attachment exists yet.
    if (bpmAttachment != nullptr)
        bpmAttachment->sendInitialUpdate();
}

void KorvaneAudioProcessorEditor::showBpmValue (float value)
{
    // Two decimals, e.g. 128 shows as "128.00". dontSendNotification keeps this display from
    // triggering commitBpmText.
    bpmValueLabel.setText (juce::String (value, 2), juce::dontSendNotification);
}

void KorvaneAudioProcessorEditor::onBpmEditorShown()
{
    auto* editor = bpmValueLabel.getCurrentTextEditor();
    if (editor == nullptr)
        return;

    const auto font = bpmFont();
    editor->setMultiLine (false);
    // Nothing is selected and the caret is set at the end, so typing appends to the shown value
    // rather than replacing it.
    editor->setSelectAllWhenFocused (false);
    editor->setScrollbarsShown (false);
    editor->setBorder (juce::BorderSize<int> (0));
    // JUCE's editor keeps its text 4 px in from the left and the top on top of the border; the
    // label draws with no inset at all, so the digits would jump as the field opens.
    editor->setIndents (0, 0);
    editor->setJustification (juce::Justification::centredLeft);
    editor->applyFontToAllText (font);
    editor->setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    editor->setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    editor->setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    editor->setColour (juce::TextEditor::textColourId, valueText);
    editor->applyColourToAllText (valueText);
    const int end = editor->getTotalNumChars();
    editor->setHighlightedRegion ({ end, end });
    editor->setCaretPosition (end);
}

void KorvaneAudioProcessorEditor::commitBpmText()
{
    if (bpmAttachment == nullptr)
        return;

    // A comma becomes a decimal point and everything other than digits and points is dropped. For
    // example, "128,5 bpm" becomes "128.5", which reads as 128.5.
    const auto digits = bpmValueLabel.getText().replaceCharacter (',', '.').retainCharacters ("0123456789.");
    const float typed = digits.getFloatValue();

    // Text that parses to zero or less, including text with no digits, leaves the parameter
    // unchanged.
    if (typed > 0.0f)
        if (auto* parameter = processorRef.parameters.getParameter (ParamIDs::bpm))
        {
            const auto& range = parameter->getNormalisableRange();
            // The jmax keeps the upper bound from falling below the lower one. With a range of 40
            // to 300, typing 500 stores 300 and typing 12 stores 40.
            const float clamped = juce::jlimit (range.start, juce::jmax (range.start, range.end), typed);
            bpmAttachment->setValueAsCompleteGesture (range.snapToLegalValue (clamped));
        }

    // Shows what the parameter holds: the stored value for accepted text, the old one otherwise.
    bpmAttachment->sendInitialUpdate();
}

void KorvaneAudioProcessorEditor::animateBpmFocusUnderline (double dt)
{
    auto* editor = bpmValueLabel.getCurrentTextEditor();
    if (editor == nullptr)
        return;

    auto& props = editor->getProperties();
    // The focusProgress property defaults to 0 when missing and is clamped to 0..1, so a stray
    // value cannot push the step past its target.
    const double cur = juce::jlimit (0.0, 1.0, (double) props.getWithDefault (StyleProperties::focusProgress, 0.0));
    const double target = editor->hasKeyboardFocus (true) ? 1.0 : 0.0;
    // Progress moves by at most dt / 0.15 per call, so a full swing takes 0.15 s. With dt = 0.03
    // the step is 0.2, and 0 reaches 1 in five calls.
    const double step = dt / 0.15;
    const double next = cur + juce::jlimit (-step, step, target - cur);
    // Moves under 0.001 skip the write and the repaint, so a settled underline stops repainting.
    if (std::abs (next - cur) > 0.001)
    {
        props.set (StyleProperties::focusProgress, next);
        editor->repaint();
    }
}
