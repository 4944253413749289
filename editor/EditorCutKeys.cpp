// The cut keys and the learned MIDI cut: three computer keys that hold the crossfader cut while
// the window has the keyboard focus, their capture (click a key button, press a key), and the
// MIDI note or controller the audio thread learns, kept as a parameter. The keys are read from
// the desktop's key state as well as from key events, and all are let go when the focus leaves.
#include "editor/KorvaneAudioProcessorEditor.h"

#include "processor/KorvaneAudioProcessor.h"
#include "processor/ParameterAccess.h"

#include <cwctype>

namespace
{
const char* const cutKeyIds[] = { ParamIDs::cutKeyCode, ParamIDs::cutKey2Code, ParamIDs::cutKey3Code };
}

void KorvaneAudioProcessorEditor::onLearnMidiCutClicked()
{
    processorRef.midiLearnArmed.store (true, std::memory_order_relaxed);
    refreshCutKeyButtons();
}

void KorvaneAudioProcessorEditor::beginCutKeyCapture()
{
    beginExtraCutKeyCapture (0);
}

void KorvaneAudioProcessorEditor::beginExtraCutKeyCapture (int slot)
{
    captureSlot = juce::jlimit (0, 2, slot);
    inUseSlot = -1;
    pollCutKeys();
    refreshCutKeyButtons();
    grabKeyboardFocus();
}

void KorvaneAudioProcessorEditor::adoptLearnedCutBinding()
{
    // A MIDI cut the audio thread has learned becomes the saved binding.
    if (const int b = processorRef.learnedCutBinding.exchange (0, std::memory_order_relaxed); b > 0)
        setParameterAsGesture (processorRef.parameters.getParameter (ParamIDs::cutMidiBinding), (float) b);
}

//==============================================================================
int KorvaneAudioProcessorEditor::storedCutKey (int slot) const
{
    const auto* value = processorRef.parameters.getRawParameterValue (cutKeyIds[juce::jlimit (0, 2, slot)]);
    return juce::roundToInt (parameterValueOr (value, 0.0f));
}

int KorvaneAudioProcessorEditor::effectiveCutKey (int slot) const
{
    const int k = storedCutKey (slot);
    if (k < 32)
        return 0;

    // A key stored twice counts once, for the earlier slot.
    for (int j = 0; j < slot; ++j)
        if (storedCutKey (j) == k)
            return 0;

    return k;
}

int KorvaneAudioProcessorEditor::cutKeySlotFor (int code, int exceptSlot) const
{
    for (int slot = 0; slot < 3; ++slot)
        if (slot != exceptSlot && effectiveCutKey (slot) == code)
            return slot;
    return -1;
}

bool KorvaneAudioProcessorEditor::isReservedCutKey (int code)
{
    return code == ' ' || code == ',' || code == '.' || (code >= '0' && code <= '9');
}

void KorvaneAudioProcessorEditor::setCutKeyCode (int slot, int code)
{
    setParameterAsGesture (processorRef.parameters.getParameter (cutKeyIds[juce::jlimit (0, 2, slot)]), (float) code);
}

void KorvaneAudioProcessorEditor::markCutKeyInUse (int slot)
{
    inUseSlot = slot;
    inUseUntilMs = nowMs() + 800.0;
    refreshCutKeyButtons();
}

juce::String KorvaneAudioProcessorEditor::cutKeyText (int slot) const
{
    if (captureSlot == slot)
        return inUseSlot == slot ? "IN USE" : "PRESS";

    const int e = effectiveCutKey (slot);
    return e >= 32 ? juce::String::charToString ((juce::juce_wchar) e).toUpperCase() : juce::String ("OFF");
}

void KorvaneAudioProcessorEditor::refreshCutKeyButtons()
{
    if (inUseSlot >= 0 && nowMs() > inUseUntilMs)
        inUseSlot = -1;

    cutKeyButton.setButtonText (cutKeyText (0));

    for (int i = 0; i < 2; ++i)
    {
        auto& button = extraCutKeyButtons[(size_t) i];
        const auto text = cutKeyText (i + 1);
        if (button.getButtonText() != text)
        {
            button.setButtonText (text);
            button.repaint();
        }
    }

    const juce::String learnText = processorRef.midiLearnArmed.load (std::memory_order_relaxed) ? "SEND MIDI..." : "LEARN MIDI CUT";
    if (learnMidiCutButton.getButtonText() != learnText)
    {
        learnMidiCutButton.setButtonText (learnText);
        learnMidiCutButton.repaint();
    }

    const auto* bindingValue = processorRef.parameters.getRawParameterValue (ParamIDs::cutMidiBinding);
    const int binding = juce::roundToInt (parameterValueOr (bindingValue, 0.0f));

    const auto bindingText = binding <= 0     ? juce::String ("OFF")
                             : binding <= 128 ? "NOTE " + juce::String (binding - 1)
                                              : "CC " + juce::String (binding - 129);
    if (learnedBindingLabel.getText() != bindingText)
        learnedBindingLabel.setText (bindingText, juce::dontSendNotification);
}

bool KorvaneAudioProcessorEditor::isCutKeyDown (int code) const
{
    // The desktop's own query of the key that types this character.
    return juce::KeyPress::isKeyCurrentlyDown (code);
}

void KorvaneAudioProcessorEditor::pollCutKeys()
{
    int held = 0;

    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    const auto modifiers = juce::ModifierKeys::getCurrentModifiersRealtime();
    const bool poll = captureSlot < 0
                      && dynamic_cast<juce::TextEditor*> (focused) == nullptr
                      && hasKeyboardFocus (true)
                      && ! modifiers.isCtrlDown() && ! modifiers.isAltDown();

    if (poll)
        for (int i = 0; i < 3; ++i)
            if (const int k = effectiveCutKey (i); k > 0 && isCutKeyDown (k))
                held |= 1 << i;

    heldCutKeys = held;
    processorRef.keyCutHeld.store (held != 0, std::memory_order_relaxed);
}

bool KorvaneAudioProcessorEditor::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    const int c0 = key.getKeyCode();
    const auto modifiers = key.getModifiers();

    if (captureSlot >= 0)
    {
        const int slot = captureSlot;

        if (key.isKeyCode (juce::KeyPress::escapeKey))
        {
            captureSlot = -1;
            refreshCutKeyButtons();
            return true;
        }

        if (slot >= 1 && (key.isKeyCode (juce::KeyPress::backspaceKey) || key.isKeyCode (juce::KeyPress::deleteKey)))
        {
            setCutKeyCode (slot, 0);
            captureSlot = -1;
            refreshCutKeyButtons();
            return true;
        }

        if (c0 < 32 || c0 > 126 || modifiers.isShiftDown() || modifiers.isCtrlDown() || modifiers.isAltDown())
            return true;

        const int c = (int) std::towlower ((wint_t) c0);
        if (isReservedCutKey (c) || cutKeySlotFor (c, slot) >= 0)
        {
            markCutKeyInUse (slot);
            return true;
        }

        setCutKeyCode (slot, c);
        captureSlot = -1;
        refreshCutKeyButtons();
        return true;
    }

    if (modifiers.isCtrlDown() || modifiers.isAltDown())
        return false;

    if (c0 < 32 || c0 > 126)
        return false;

    const int c = (int) std::towlower ((wint_t) c0);
    for (int slot = 0; slot < 3; ++slot)
    {
        if (effectiveCutKey (slot) == c)
        {
            heldCutKeys |= 1 << slot;
            processorRef.keyCutHeld.store (true, std::memory_order_relaxed);
            return true;
        }
    }

    return false;
}

bool KorvaneAudioProcessorEditor::keyStateChanged (bool, juce::Component*)
{
    pollCutKeys();
    return false;
}

void KorvaneAudioProcessorEditor::focusLost (FocusChangeType)
{
    // JUCE calls this when the focus moves on to one of the editor's own children too (a click
    // on a toggle, on the disc): the keys still reach the editor then, so nothing is let go.
    if (! hasKeyboardFocus (true))
        keyboardFocusLeftEditor();
}

void KorvaneAudioProcessorEditor::focusOfChildComponentChanged (FocusChangeType)
{
    // The window losing the focus while a child holds it (the disc takes it on a press) reaches
    // the editor only here.
    if (! hasKeyboardFocus (true))
        keyboardFocusLeftEditor();
}

void KorvaneAudioProcessorEditor::keyboardFocusLeftEditor()
{
    platter.releaseGrab();
    heldCutKeys = 0;
    processorRef.keyCutHeld.store (false, std::memory_order_relaxed);
    captureSlot = -1;
    refreshCutKeyButtons();
}
