// The editor's construction: every control made, styled, attached to its parameter and added in
// the order that stacks them; the teardown that lets go of what the window held; and the small
// handlers of single controls. The other concerns live beside it: EditorPages.cpp (the panel's
// pages), EditorRefresh.cpp (the 16 ms tick and the header), EditorCutKeys.cpp (cut keys and MIDI
// learn), EditorBpmField.cpp, EditorRecorder.cpp (the RECORDER page and export), EditorHelp.cpp
// (the guide's targets) and EditorLayout.cpp (layout and painting).
#include "editor/KorvaneAudioProcessorEditor.h"

#include "editor/EditorInternals.h"
#include "look/Fonts.h"
#include "look/Palette.h"
#include "look/StyleContract.h"
#include "processor/KorvaneAudioProcessor.h"

#include <cmath>

using editorinternals::valueText;

namespace
{
// A literal caption colour, not a palette entry.
const juce::Colour captionText { 0xE6E5E5E3 };

// Angles of the knobs' travel: from 7:30 round to 4:30.
constexpr float rotaryStart = juce::MathConstants<float>::pi * 1.25f;
// The travel spans 1.5π, which is 270 degrees, clockwise.
constexpr float rotaryEnd = juce::MathConstants<float>::pi * 2.75f;

void setValueText (juce::Slider& slider, int decimals, const juce::String& suffix = {})
{
    // The attachment installs the parameter's own text, whose digits follow the parameter's
    // step; where the window wants other digits it says so here.
    slider.textFromValueFunction = [decimals] (double v) {
        // With 0 decimals, a value is rounded to a whole number, so 249.6 shows as "250". With 2
        // decimals, 1.0 shows as "1.00". The slider appends the suffix after this text.
        return decimals > 0 ? juce::String (v, decimals) : juce::String (juce::roundToInt (v));
    };
    slider.setTextValueSuffix (suffix);
}

void setDoubleClickValue (juce::Slider& slider, double value)
{
    // In JUCE, a double-click sets the value, and an Alt-click also returns to it.
    slider.setDoubleClickReturnValue (true, value, juce::ModifierKeys::altModifier);
}

// A choice parameter's box lists the parameter's own choices, in the capitals the window shows,
// with ids 1, 2, ... in the parameter's order: the order in which its attachment maps them back.
void addChoicesOf (juce::ComboBox& box, juce::AudioProcessorValueTreeState& tree, const char* parameterId)
{
    juce::StringArray items;
    // A missing parameter, or one that is not a choice parameter, leaves the list empty and the
    // box shows nothing.
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter (parameterId)))
        for (const auto& name : choice->choices)
            items.add (name.toUpperCase());
    // Ids start at 1 because a ComboBox treats id 0 as having no selection.
    box.addItemList (items, 1);
}

// A choice parameter's box, filled and attached.
void attachChoices (juce::ComboBox& box, juce::AudioProcessorValueTreeState& tree, const char* parameterId,
                    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment>& attachment)
{
    addChoicesOf (box, tree, parameterId);
    // The box is filled before the attachment is made, so the items exist when the attachment
    // selects the parameter's current choice.
    attachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (tree, parameterId, box);
}

// Whether a control shows from the start or waits for its page (or its moment) to show.
enum class Start { shown, hidden };

void addControl (juce::Component& parent, juce::Component& control, Start start)
{
    // A hidden control is still a child, so the pages only need to make it visible.
    if (start == Start::shown)
        parent.addAndMakeVisible (control);
    else
        parent.addChildComponent (control);
}

// A button whose click does one thing.
void setUpButton (juce::Component& parent, juce::Button& button, const juce::String& tooltip,
                  std::function<void()> onClick, Start start)
{
    button.setTooltip (tooltip);
    // Replaces any onClick set earlier, so a button must not also set its handler before this
    // call.
    button.onClick = std::move (onClick);
    addControl (parent, button, start);
}

// A toggle's tick colour and tooltip; its parameter attachment is made with the others.
void setUpToggle (juce::Component& parent, juce::ToggleButton& toggle, juce::Colour tick,
                  const juce::String& tooltip, Start start)
{
    toggle.setColour (juce::ToggleButton::tickColourId, tick);
    toggle.setTooltip (tooltip);
    addControl (parent, toggle, start);
}
}

KorvaneAudioProcessorEditor::KorvaneAudioProcessorEditor (KorvaneAudioProcessor& p)
    : juce::AudioProcessorEditor (p), processorRef (p), waveform (p), platter (p)
{
    auto& tree = p.parameters;
    namespace P = ParamIDs;

    // Each attachment ties a control to its parameter, in both directions, for as long as the
    // attachment lives.
    speedAttachment = std::make_unique<SliderAttachment> (tree, P::speed, speedKnob);
    inertiaAttachment = std::make_unique<SliderAttachment> (tree, P::inertia, inertiaKnob);
    spinUpAttachment = std::make_unique<SliderAttachment> (tree, P::spinUp, spinUpKnob);
    brakeAttachment = std::make_unique<SliderAttachment> (tree, P::brake, brakeKnob);
    sampleGainAttachment = std::make_unique<SliderAttachment> (tree, P::sampleGain, sampleGainKnob);
    crossfaderAttachment = std::make_unique<SliderAttachment> (tree, P::crossfader, crossfaderSlider);
    faderLagAttachment = std::make_unique<SliderAttachment> (tree, P::faderLag, faderLagKnob);
    triggerAttachment = std::make_unique<ButtonAttachment> (tree, P::trigger, triggerToggle);

    // BPM has no stock control here. Its changes arrive through showBpmValue instead. If the
    // parameter is missing, no attachment is made.
    if (auto* bpm = tree.getParameter (P::bpm))
        bpmAttachment = std::make_unique<juce::ParameterAttachment> (*bpm, [this] (float v) { showBpmValue (v); });

    triggerModeAttachment = std::make_unique<ButtonAttachment> (tree, P::triggerMode, triggerModeToggle);
    snapAttachment = std::make_unique<ButtonAttachment> (tree, P::snap, snapToggle);
    motorAttachment = std::make_unique<ButtonAttachment> (tree, P::motor, motorToggle);
    keyFaderAttachment = std::make_unique<ButtonAttachment> (tree, P::keyFader, keyFaderToggle);
    bpmSyncAttachment = std::make_unique<ButtonAttachment> (tree, P::bpmSync, bpmSyncToggle);
    reverseAttachment = std::make_unique<ButtonAttachment> (tree, P::reverse, reverseToggle);
    invertAttachment = std::make_unique<ButtonAttachment> (tree, P::mouseInvert, invertToggle);
    cutOpensAttachment = std::make_unique<ButtonAttachment> (tree, P::mouseCutOpen, cutOpensToggle);
    sensitivityAttachment = std::make_unique<SliderAttachment> (tree, P::mouseSensitivity, sensitivitySlider);
    handSmoothingAttachment = std::make_unique<SliderAttachment> (tree, P::handSmoothing, handSmoothingSlider);
    trimAttachment = std::make_unique<ButtonAttachment> (tree, P::recordTrim, trimToggle);
    normalizeAttachment = std::make_unique<ButtonAttachment> (tree, P::recordNormalize, normalizeToggle);

    // Cleared again at the end of the destructor.
    setLookAndFeel (&lookAndFeel);
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (true);
    // The editor is its own key listener, which is how the cut keys reach it.
    addKeyListener (this);
    // Cut keys keep working while the disc holds the focus.
    platter.setWantsKeyboardFocus (true);
    platter.addKeyListener (this);
    // Added before every other control, so all controls added later stack above the waveform and
    // the platter.
    addAndMakeVisible (waveform);
    addAndMakeVisible (platter);

    //==============================================================================
    // PLATTER page, left column and header.
    setUpCaption (platterCaption, "PLATTER");
    // Marks the PLATTER caption for the status chip style rather than the plain caption style.
    platterCaption.getProperties().set (StyleProperties::status, true);
    platterCaption.getProperties().set (StyleProperties::statusChip, true);
    platterCaption.setColour (juce::Label::textColourId, Palette::text);
    platterCaption.setJustificationType (juce::Justification::centredLeft);

    const std::pair<juce::Label*, const char*> mainCaptions[] = {
        { &speedCaption, "SPEED" }, { &inertiaCaption, "INERTIA" }, { &spinUpCaption, "SPIN-UP" },
        { &brakeCaption, "BRAKE" }, { &sampleGainCaption, "SAMPLE GAIN" }, { &crossfaderCaption, "CROSSFADER" }
    };
    // Gives the six main controls' captions the main-caption style and the literal caption colour.
    for (auto& [label, text] : mainCaptions)
    {
        setUpCaption (*label, text);
        label->getProperties().set (StyleProperties::mainCaption, true);
        label->setColour (juce::Label::textColourId, captionText);
    }

    setUpCaption (curveCaption, "CURVE");
    curveCaption.setJustificationType (juce::Justification::centredLeft);
    // setUpCaption has just shown this caption, so it is hidden again until its page shows it.
    curveCaption.setVisible (false);

    setUpCaption (faderLagCaption, "FADER LAG");
    faderLagCaption.getProperties().set (StyleProperties::mainCaption, true);
    faderLagCaption.setColour (juce::Label::textColourId, captionText);
    // Hidden like CURVE, for the same reason.
    faderLagCaption.setVisible (false);

    const std::pair<juce::Label*, const char*> rowCaptions[] = {
        { &bpmCaption, "BPM" }, { &gridCaption, "GRID" }, { &snapCaption, "SNAP" }, { &boundaryCaption, "BOUNDARY" }
    };
    // The BPM, GRID, SNAP and BOUNDARY captions are left-aligned beside their controls.
    for (auto& [label, text] : rowCaptions)
    {
        setUpCaption (*label, text);
        label->setJustificationType (juce::Justification::centredLeft);
        label->setColour (juce::Label::textColourId, captionText);
    }

    setUpKnob (speedKnob);
    // Replaces the attachment's text with formatSpeedValue's two-decimal form.
    speedKnob.textFromValueFunction = [] (double v) { return formatSpeedValue (v); };
    // Returns to 1.0, the default value of the speed knob.
    setDoubleClickValue (speedKnob, 1.0);
    speedKnob.setTooltip ("Playback rate: negative values play backward; fast rates also raise pitch. MIDI CC1 controls -4x to +4x; Pitch Bend applies +/-2 semitones.");
    addAndMakeVisible (speedKnob);

    setUpKnob (inertiaKnob);
    inertiaKnob.setTextValueSuffix (" ms");
    setDoubleClickValue (inertiaKnob, 5.0);
    inertiaKnob.setTooltip ("Platter mass while driven or under the hand. Small = the disc answers instantly (2-10 ms for korvaning).");
    addAndMakeVisible (inertiaKnob);

    setUpKnob (spinUpKnob);
    setValueText (spinUpKnob, 0, " ms");
    setDoubleClickValue (spinUpKnob, 250.0);
    spinUpKnob.setTooltip ("How fast the platter returns to motor speed after you let go (or switch the motor on).");
    addAndMakeVisible (spinUpKnob);

    setUpKnob (brakeKnob);
    setValueText (brakeKnob, 0, " ms");
    setDoubleClickValue (brakeKnob, 600.0);
    brakeKnob.setTooltip ("How fast the platter slows to a standstill when the motor is switched off.");
    addAndMakeVisible (brakeKnob);

    setUpKnob (sampleGainKnob);
    sampleGainKnob.setRange (-60.0, 12.0, 0.01);
    setValueText (sampleGainKnob, 1, " dB");
    setDoubleClickValue (sampleGainKnob, 0.0);
    addAndMakeVisible (sampleGainKnob);

    reverseToggle.setComponentID (ComponentIds::mainToggle);
    reverseToggle.setTooltip ("Reverse direction. MIDI CC3: values 0-63 off, 64-127 on.");
    addAndMakeVisible (reverseToggle);

    crossfaderSlider.setComponentID (ComponentIds::mainCrossfader);
    crossfaderSlider.setColour (juce::Slider::trackColourId, Palette::accent);
    crossfaderSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    setValueText (crossfaderSlider, 2);
    setDoubleClickValue (crossfaderSlider, 1.0);
    crossfaderSlider.setTooltip ("Crossfader: 0 = closed, 1 = open. Automate it or control it with MIDI CC2. With KEY = FADER it is the open level of the keys.");
    addAndMakeVisible (crossfaderSlider);

    attachChoices (faderCurveCombo, tree, P::faderCurve, faderCurveAttachment);
    faderCurveCombo.setTooltip ("SHARP: hard cut around the middle of the travel. SMOOTH: gentle S-curve over the whole travel. KORVANE: fully open after the first 8 % of the travel (battle-mixer cut-in).");
    // Starts hidden, like the fader lag knob below it, until the settings page shows it.
    addChildComponent (faderCurveCombo);

    setUpKnob (faderLagKnob);
    setValueText (faderLagKnob, 2, " ms");
    setDoubleClickValue (faderLagKnob, 1.0);
    faderLagKnob.setTooltip ("Fader smoothing (10-90 % rise time, per sample). 0 = hard step with an audible click, short = sharp cuts and chirps, long = softer, click-free. Cut keys always use a very short lag for a crisp edge.");
    addChildComponent (faderLagKnob);

    // Set directly on the toggle; setUpToggle does not touch onClick, so this handler stays in
    // place.
    keyFaderToggle.onClick = [this] { onKeyFaderClicked(); };
    setUpToggle (*this, keyFaderToggle, Palette::cueD6, "A held MIDI key opens the fader, releasing it closes it. The sample keeps running (no cue jump): ideal for transform and flare patterns.", Start::hidden);

    motorToggle.setComponentID (ComponentIds::mainToggle);
    setUpToggle (*this, motorToggle, Palette::cueD6, "Platter motor. OFF: the platter brakes to a standstill (Brake). ON: it spins up (Spin-up). MIDI CC4 holds Touch while nonzero; send 0 to release and spin up.", Start::shown);

    setUpToggle (*this, triggerToggle, Palette::cueD6, "Internal gate: plays without a MIDI note while ON", Start::hidden);

    setUpToggle (*this, triggerModeToggle, Palette::textSoft, "RETRIGGER: play once to the selected boundary; each new note restarts. LOOP: apply the selected boundary mode continuously while a MIDI key is held.", Start::hidden);

    setUpBpmField();

    attachChoices (gridCombo, tree, P::gridDiv, gridAttachment);
    gridCombo.setComponentID (ComponentIds::mainGridValue);
    gridCombo.setColour (juce::ComboBox::textColourId, Palette::text);
    addAndMakeVisible (gridCombo);

    // Empty text, so the button shows only what its component ID's style draws.
    settingsButton.setButtonText ({});
    settingsButton.setComponentID (ComponentIds::headerSettings);
    setUpButton (*this, settingsButton, "Settings and performance controls", [this] { toggleSettingsPage(); }, Start::shown);

    attachChoices (dragModeCombo, tree, P::dragMode, dragModeAttachment);
    dragModeCombo.setColour (juce::ComboBox::backgroundColourId, juce::Colours::transparentBlack);
    dragModeCombo.setColour (juce::ComboBox::outlineColourId, Palette::hairline);
    dragModeCombo.setColour (juce::ComboBox::textColourId, Palette::text);
    dragModeCombo.setColour (juce::ComboBox::arrowColourId, Palette::textMuted);
    dragModeCombo.setTooltip ("VERTICAL: vertical mouse movement rotates the record. CIRCULAR: rotate around its centre.");
    addChildComponent (dragModeCombo);

    setUpToggle (*this, invertToggle, Palette::textSoft, "Invert the mouse-to-platter direction.", Start::hidden);

    cutOpensToggle.setComponentID (ComponentIds::mainToggle);
    setUpToggle (*this, cutOpensToggle, Palette::cueE6, "When enabled, mouse, keyboard, and learned MIDI CUT controls open rather than close the fader.", Start::shown);

    cutKeyButton.setComponentID (ComponentIds::cutKeycap);
    setUpButton (*this, cutKeyButton, "Built-in crossfader: hold this computer key to cut the sound (click, then press a new key to change it). Holding the right mouse button on the disc cuts as well. Active while this editor has keyboard focus.",
                 [this] { beginCutKeyCapture(); }, Start::shown);

    // Two extra keys. Button i captures slot i + 1, so the button labelled "CUT KEY 2" (i = 0)
    // captures slot 1.
    for (int i = 0; i < 2; ++i)
    {
        auto& button = extraCutKeyButtons[(size_t) i];
        button.setComponentID (ComponentIds::flatButton);
        setUpButton (*this, button, "Extra crossfader cut key " + juce::String (i + 2)
                                        + ": the sound is cut while any cut key is held. Click, then press a key. Backspace clears it, Esc cancels. Keys already in use cannot be assigned.",
                     [this, i] { beginExtraCutKeyCapture (i + 1); }, Start::hidden);

        auto& label = extraCutKeyLabels[(size_t) i];
        setUpCaption (label, "CUT KEY " + juce::String (i + 2));
        label.setJustificationType (juce::Justification::centredLeft);
        label.setColour (juce::Label::textColourId, Palette::textMuted);
        // Hidden after setUpCaption showed it; the label waits for the settings page.
        label.setVisible (false);
    }

    setUpCaption (cutKeyCaption, "CUT KEY");
    cutKeyCaption.getProperties().set (StyleProperties::mainCaption, true);
    cutKeyCaption.setJustificationType (juce::Justification::centredLeft);
    cutKeyCaption.setColour (juce::Label::textColourId, captionText);

    learnMidiCutButton.setComponentID (ComponentIds::flatButton);
    setUpButton (*this, learnMidiCutButton, "Learn the next MIDI note or CC as a momentary CUT control. That MIDI message will no longer trigger a cue or its previous CC function.",
                 [this] { onLearnMidiCutClicked(); }, Start::hidden);

    setUpCaption (learnedBindingLabel, {});
    learnedBindingLabel.setJustificationType (juce::Justification::centredLeft);
    learnedBindingLabel.setColour (juce::Label::textColourId, Palette::textMuted);
    learnedBindingLabel.setTooltip ("Learned MIDI CUT assignment.");
    learnedBindingLabel.setVisible (false);

    sensitivitySlider.setColour (juce::Slider::trackColourId, Palette::accent);
    sensitivitySlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    setValueText (sensitivitySlider, 0, " px");
    sensitivitySlider.setTooltip ("Vertical travel, in pixels, for one full platter revolution.");
    addChildComponent (sensitivitySlider);

    handSmoothingSlider.setColour (juce::Slider::trackColourId, Palette::accent);
    handSmoothingSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    setValueText (handSmoothingSlider, 1, " ms");
    handSmoothingSlider.setTooltip ("Smooths hand-speed changes inside the audio engine.");
    addChildComponent (handSmoothingSlider);

    // Iterates the pairs by value, so label is a copied pointer that still refers to the member
    // caption.
    for (auto [label, text] : { std::pair<juce::Label*, const char*> { &sensitivityCaption, "SENSITIVITY" },
                                std::pair<juce::Label*, const char*> { &handSmoothingCaption, "HAND SMOOTHING" } })
    {
        setUpCaption (*label, text);
        label->setJustificationType (juce::Justification::centredLeft);
        label->setColour (juce::Label::textColourId, Palette::textMuted);
        label->setVisible (false);
    }

    attachChoices (boundaryCombo, tree, P::boundaryMode, boundaryAttachment);
    boundaryCombo.setComponentID (ComponentIds::mainBoundaryValue);
    boundaryCombo.setColour (juce::ComboBox::textColourId, valueText);
    boundaryCombo.setTooltip ("STOP: fade out and park at the loop edge; turning the platter around resumes. LOOP: jump to the opposite edge with a crossfade. BOUNCE: the speed mirrors at the edge. (RETRIGGER trigger mode always stops at the edge.)");
    addAndMakeVisible (boundaryCombo);

    setUpToggle (*this, bpmSyncToggle, Palette::cueD6, "Play in time with the host: speed = host tempo / BPM; KEY = FADER (and a looping TRIGGER) lock the playhead to the host beat position. KEY = FADER turns sync on. Needs a running host transport.", Start::shown);

    snapToggle.setComponentID (ComponentIds::mainSnapToggle);
    setUpToggle (*this, snapToggle, Palette::textSoft, "Snap loop markers to the grid (hold Alt/Option while dragging for free positioning)", Start::shown);

    helpButton.setComponentID (ComponentIds::helpIcon);
    setUpButton (*this, helpButton, "Open the usage guide for this screen", [this] { openHelp(); }, Start::shown);

    creditsButton.setComponentID (ComponentIds::creditsLogo);
    creditsButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setUpButton (*this, creditsButton, "About Korvane Synth / credits", [this] { openCredits(); }, Start::shown);

    headerRecButton.setComponentID (ComponentIds::headerRec);
    setUpButton (*this, headerRecButton, "Open recorder", [this] { toggleRecorderPage(); }, Start::shown);

    //==============================================================================
    // RECORDER page.
    recButton.setColour (juce::TextButton::buttonColourId, Palette::surfaceDark);
    recButton.setColour (juce::TextButton::buttonOnColourId, Palette::record);
    recButton.setColour (juce::TextButton::textColourOffId, Palette::text);
    setUpButton (*this, recButton, "Start recording the final plugin output. Capacity: up to 60 seconds.",
                 [this] { sendRecorderCommand ((int) RecorderCommand::record); }, Start::hidden);

    setUpButton (*this, stopButton, "Stop recording or stop recorder playback.",
                 [this] { sendRecorderCommand ((int) RecorderCommand::stop); }, Start::hidden);

    playButton.setColour (juce::TextButton::buttonColourId, Palette::surfaceDark);
    playButton.setColour (juce::TextButton::textColourOffId, Palette::cueG6);
    setUpButton (*this, playButton, "Audition the last completed take through the plugin output.",
                 [this] { sendRecorderCommand ((int) RecorderCommand::play); }, Start::hidden);

    // CLEAR and UNDO are wired directly and get no tooltip. They start hidden.
    clearButton.onClick = [this] { sendRecorderCommand ((int) RecorderCommand::clear); };
    addChildComponent (clearButton);

    undoButton.onClick = [this] { sendRecorderCommand ((int) RecorderCommand::undo); };
    addChildComponent (undoButton);

    setUpButton (*this, exportButton, "Export the last completed take to a WAV file.", [this] { chooseExportFile(); }, Start::hidden);

    recorderStatusLabel.getProperties().set (StyleProperties::status, true);
    recorderStatusLabel.setJustificationType (juce::Justification::centredLeft);
    recorderStatusLabel.setColour (juce::Label::textColourId, Palette::text);
    recorderStatusLabel.setFont (makeFont (10.0f, 0, 0.03f));
    addChildComponent (recorderStatusLabel);

    attachChoices (recordLengthCombo, tree, P::recordLength, recordLengthAttachment);
    recordLengthCombo.setTooltip ("Recording duration: free mode stops at 60 seconds; bar lengths use the manual BPM.");
    addChildComponent (recordLengthCombo);

    attachChoices (recordStartCombo, tree, P::recordStart, recordStartAttachment);
    recordStartCombo.setTooltip ("Start immediately, wait for the first platter touch, or count in one manual-BPM bar.");
    addChildComponent (recordStartCombo);

    // Bit depth is a plain box, not a parameter, so it is read at export time. Id 2 is the 24-bit
    // item.
    bitDepthCombo.addItemList ({ "WAV 16-bit", "WAV 24-bit", "WAV 32f" }, 1);
    // Set without notification, so no change handler runs during construction.
    bitDepthCombo.setSelectedId (2, juce::dontSendNotification);
    bitDepthCombo.setTooltip ("WAV export bit depth.");
    addChildComponent (bitDepthCombo);

    setUpToggle (*this, trimToggle, Palette::textSoft, "Trim leading and trailing silence below -60 dB when exporting.", Start::hidden);

    setUpToggle (*this, normalizeToggle, Palette::cueD6, "Normalize exported audio to -0.09 dBFS.", Start::hidden);

    // Kept as a function member, so the export path asks its replace question through whatever
    // this holds.
    askToReplace = [this] (const juce::File& target, std::function<void (bool)> answer) { askWithAlertWindow (target, std::move (answer)); };

    // The zone reports its progress through the editor's status text.
    dragOutZone = std::make_unique<DragOutZone> (p, [this] (const juce::String& text) { setStatus (text); });
    addChildComponent (*dragOutZone);

    sequencerDrawer = std::make_unique<SequencerDrawer> (p);
    addChildComponent (*sequencerDrawer);

    seqButton.setComponentID (ComponentIds::headerSeq);
    setUpButton (*this, seqButton, "Envelope sequencer: C5-B5 trigger korvane patterns", [this] { toggleSequencerPage(); }, Start::shown);

    curveRecButton.setComponentID (ComponentIds::headerCurveRec);
    // Arming a take must not pull the focus from the disc, or the cut keys would stop working.
    curveRecButton.setWantsKeyboardFocus (false);
    curveRecButton.setMouseClickGrabsKeyboardFocus (false);
    setUpButton (*this, curveRecButton, "Record a live curve into the selected sequencer slot: arm, then korvane with the disc,\nX / C / V cuts and the crossfader. Click again to stop early.",
                 [this] { toggleLiveTake(); }, Start::shown);

    // The overlay's two hooks: closing hides it, and a page turn has the editor recompute the lit
    // target.
    helpOverlay = std::make_unique<HelpOverlay> ([this] { helpOverlay->setVisible (false); }, [this] { updateHelpTarget(); });
    addChildComponent (*helpOverlay);

    creditsOverlay = std::make_unique<CreditsOverlay> ([this] { creditsOverlay->setVisible (false); });
    addChildComponent (*creditsOverlay);

    //==============================================================================
    setResizable (true, true);
    // The size is set before the limits and the fixed aspect ratio, which is the default width
    // over the default height.
    setSize (defaultWidth, defaultHeight);
    setResizeLimits (minWidth, minHeight, maxWidth, maxHeight);
    getConstrainer()->setFixedAspectRatio ((double) defaultWidth / (double) defaultHeight);

    // A 16 ms tick. Calling it once at once means the first frame already shows the current state.
    startTimer (16);
    timerCallback();
}

KorvaneAudioProcessorEditor::~KorvaneAudioProcessorEditor()
{
    // A take armed from this window must not fire after it has gone.
    processorRef.take.post (TakeCommand::cancel);

    // A focus held inside the window goes now, while every child still exists: a child giving
    // up the focus later, from its own destructor, would call back into a half-destroyed editor.
    giveAwayKeyboardFocus();

    // No cut may outlive the keys that held it.
    platter.releaseGrab();
    // Clears the editor's own record of held cut keys together with the processor's flag, so no
    // cut stays engaged once the window is gone.
    heldCutKeys = 0;
    processorRef.keyCutHeld.store (false, std::memory_order_relaxed);

    // The tick stops before the owned parts are destroyed, so it cannot reach a part that has
    // already gone.
    stopTimer();
    removeKeyListener (this);
    // Matches the listener added to the platter in the constructor.
    platter.removeKeyListener (this);

    // The owned overlays, dialogs and panels go here, in the body, while the editor is otherwise
    // still whole and its timer is stopped.
    exportChooser.reset();
    replaceQuestion.reset();
    creditsOverlay.reset();
    helpOverlay.reset();
    sequencerDrawer.reset();
    dragOutZone.reset();

    // Before any child goes, so none of them draws or measures through a look and feel that
    // is being destroyed.
    setLookAndFeel (nullptr);
}

double KorvaneAudioProcessorEditor::nowMs() const
{
    // An injected clock, when one is set, replaces the real high-resolution millisecond counter.
    return clock ? clock() : juce::Time::getMillisecondCounterHiRes();
}

//==============================================================================
void KorvaneAudioProcessorEditor::setUpCaption (juce::Label& label, const juce::String& text)
{
    // Every caption starts centred, muted and visible. Callers then change the alignment, colour
    // or visibility as their page needs.
    label.setText (text, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    label.setColour (juce::Label::textColourId, Palette::textMuted);
    addAndMakeVisible (label);
}

void KorvaneAudioProcessorEditor::setUpKnob (juce::Slider& knob)
{
    knob.setColour (juce::Slider::rotarySliderFillColourId, Palette::accent);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // The final true stops the knob at both ends instead of wrapping past 4:30 back to 7:30.
    knob.setRotaryParameters (rotaryStart, rotaryEnd, true);
    knob.setComponentID (ComponentIds::mainKnob);
}

juce::String KorvaneAudioProcessorEditor::formatSpeedValue (double value)
{
    // Rounds to 0.00 rather than showing -0.00 for a value a hair below zero.
    return juce::String (std::abs (value) < 0.005 ? 0.0 : value, 2);
}

void KorvaneAudioProcessorEditor::onKeyFaderClicked()
{
    // The attachment has already stored the toggle's new state.
    if (keyFaderToggle.getToggleState())
        if (auto* sync = processorRef.parameters.getParameter (ParamIDs::bpmSync))
            sync->setValueNotifyingHost (1.0f);
}

void KorvaneAudioProcessorEditor::toggleLiveTake()
{
    // With no drawer, there is no slot to record into, so the click does nothing.
    if (sequencerDrawer == nullptr)
        return;

    auto& take = processorRef.take;

    // One click steps the take forward: idle arms it, armed cancels it, recording stops it, and
    // finished ignores the click.
    switch (take.getState())
    {
        case TakeState::idle:
            // Remembers the slot selected at arming time as the take's destination, so changing
            // the selection afterwards does not redirect the take.
            sequencerDrawer->takeSlot = sequencerDrawer->selectedSlot;
            // The take is at least a quarter beat long. A pattern length of 0 arms a 0.25-beat
            // take.
            take.requestArm (juce::jmax (0.25f, sequencerDrawer->pattern.lengthBeats));
            sequencerDrawer->setStatus ("ARMED  -  TOUCH THE DISC OR PRESS A CUT KEY TO START");
            break;

        case TakeState::armed:
            take.post (TakeCommand::cancel);
            sequencerDrawer->setStatus ("TAKE CANCELLED");
            break;

        case TakeState::recording:
            // Stopping only posts the command. No status is set here.
            take.post (TakeCommand::stop);
            break;

        case TakeState::finished:
            break;
    }
}
