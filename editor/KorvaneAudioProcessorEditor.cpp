#include "editor/KorvaneAudioProcessorEditor.h"

#include "look/DrawingKit.h"
#include "look/Fonts.h"
#include "look/Palette.h"
#include "look/StyleContract.h"
#include "processor/KorvaneAudioProcessor.h"

#include <cmath>
#include <cwctype>
#include <iterator>

namespace
{
// A literal caption colour, not a palette entry.
const juce::Colour captionText { 0xE6E5E5E3 };
const juce::Colour valueText { 0xFFF4F4F2 };

// Angles of the knobs' travel: from 7:30 round to 4:30.
constexpr float rotaryStart = juce::MathConstants<float>::pi * 1.25f;
constexpr float rotaryEnd = juce::MathConstants<float>::pi * 2.75f;

void setValueText (juce::Slider& slider, int decimals, const juce::String& suffix = {})
{
    // The attachment installs the parameter's own text, whose digits follow the parameter's
    // step; where the window wants other digits it says so here.
    slider.textFromValueFunction = [decimals] (double v) {
        return decimals > 0 ? juce::String (v, decimals) : juce::String (juce::roundToInt (v));
    };
    slider.setTextValueSuffix (suffix);
}

void setDoubleClickValue (juce::Slider& slider, double value)
{
    slider.setDoubleClickReturnValue (true, value, juce::ModifierKeys::altModifier);
}

bool isInside (const juce::Component* c, const juce::Component* parent)
{
    return c != nullptr && (c == parent || parent->isParentOf (c));
}

// The layout takes pieces off an area from the top or the left; a piece never exceeds what is
// left, so a tiny window gives empty pieces rather than negative ones.
int takeHeight (int& remaining, int wanted)
{
    const int piece = juce::jlimit (0, juce::jmax (remaining, 0), wanted);
    remaining -= piece;
    return piece;
}

int signOf (int v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }
}

//==============================================================================
// Critically damped spring on a fixed sub-step, so a jittery timer cannot make it ring.
static void stepCriticalSpring (float dt, float omega, float& x, float& v, float target)
{
    const int n = juce::jmax (1, (int) std::ceil (dt * 240.0f));
    const float h = dt / (float) n;

    for (int i = 0; i < n; ++i)
    {
        v += ((target - x) * omega * omega - 2.0f * omega * v) * h;
        x += v * h;
    }

    if (x < 0.0f) x = 0.0f;
    if (x > 1.0f) x = 1.0f;
    if (x <= 0.0f && v < 0.0f) v = 0.0f;
    if (x >= 1.0f && v > 0.0f) v = 0.0f;

    if (std::abs (target - x) < 0.0008f && std::abs (v) < 0.02f)
    {
        x = target;
        v = 0.0f;
    }
}

// A page stays invisible for the first half of its travel, then fades in smoothly.
static float pageFade (float p)
{
    const float t = juce::jlimit (0.0f, 1.0f, (p - 0.45f) / 0.55f);
    return t * t * (3.0f - 2.0f * t);
}

//==============================================================================
KorvaneAudioProcessorEditor::KorvaneAudioProcessorEditor (KorvaneAudioProcessor& p)
    : juce::AudioProcessorEditor (p), processorRef (p), waveform (p), platter (p)
{
    auto& tree = p.parameters;
    namespace P = ParamIDs;

    speedAttachment = std::make_unique<SliderAttachment> (tree, P::speed, speedKnob);
    inertiaAttachment = std::make_unique<SliderAttachment> (tree, P::inertia, inertiaKnob);
    spinUpAttachment = std::make_unique<SliderAttachment> (tree, P::spinUp, spinUpKnob);
    brakeAttachment = std::make_unique<SliderAttachment> (tree, P::brake, brakeKnob);
    sampleGainAttachment = std::make_unique<SliderAttachment> (tree, P::sampleGain, sampleGainKnob);
    crossfaderAttachment = std::make_unique<SliderAttachment> (tree, P::crossfader, crossfaderSlider);
    faderLagAttachment = std::make_unique<SliderAttachment> (tree, P::faderLag, faderLagKnob);
    triggerAttachment = std::make_unique<ButtonAttachment> (tree, P::trigger, triggerToggle);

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

    setLookAndFeel (&lookAndFeel);
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (true);
    addKeyListener (this);
    // Cut keys keep working while the disc holds the focus.
    platter.setWantsKeyboardFocus (true);
    platter.addKeyListener (this);
    addAndMakeVisible (waveform);
    addAndMakeVisible (platter);

    //==============================================================================
    // PLATTER page, left column and header.
    setUpCaption (platterCaption, "PLATTER");
    platterCaption.getProperties().set (StyleProperties::status, true);
    platterCaption.getProperties().set (StyleProperties::statusChip, true);
    platterCaption.setColour (juce::Label::textColourId, Palette::text);
    platterCaption.setJustificationType (juce::Justification::centredLeft);

    const std::pair<juce::Label*, const char*> mainCaptions[] = {
        { &speedCaption, "SPEED" }, { &inertiaCaption, "INERTIA" }, { &spinUpCaption, "SPIN-UP" },
        { &brakeCaption, "BRAKE" }, { &sampleGainCaption, "SAMPLE GAIN" }, { &crossfaderCaption, "CROSSFADER" }
    };
    for (auto& [label, text] : mainCaptions)
    {
        setUpCaption (*label, text);
        label->getProperties().set (StyleProperties::mainCaption, true);
        label->setColour (juce::Label::textColourId, captionText);
    }

    setUpCaption (curveCaption, "CURVE");
    curveCaption.setJustificationType (juce::Justification::centredLeft);
    curveCaption.setVisible (false);

    setUpCaption (faderLagCaption, "FADER LAG");
    faderLagCaption.getProperties().set (StyleProperties::mainCaption, true);
    faderLagCaption.setColour (juce::Label::textColourId, captionText);
    faderLagCaption.setVisible (false);

    const std::pair<juce::Label*, const char*> rowCaptions[] = {
        { &bpmCaption, "BPM" }, { &gridCaption, "GRID" }, { &snapCaption, "SNAP" }, { &boundaryCaption, "BOUNDARY" }
    };
    for (auto& [label, text] : rowCaptions)
    {
        setUpCaption (*label, text);
        label->setJustificationType (juce::Justification::centredLeft);
        label->setColour (juce::Label::textColourId, captionText);
    }

    setUpKnob (speedKnob);
    speedKnob.textFromValueFunction = [] (double v) { return formatSpeedValue (v); };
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

    faderCurveCombo.addItemList ({ "SHARP", "SMOOTH", "KORVANE" }, 1);
    faderCurveAttachment = std::make_unique<ComboBoxAttachment> (tree, P::faderCurve, faderCurveCombo);
    faderCurveCombo.setTooltip ("SHARP: hard cut around the middle of the travel. SMOOTH: gentle S-curve over the whole travel. KORVANE: fully open after the first 8 % of the travel (battle-mixer cut-in).");
    addChildComponent (faderCurveCombo);

    setUpKnob (faderLagKnob);
    setValueText (faderLagKnob, 2, " ms");
    setDoubleClickValue (faderLagKnob, 1.0);
    faderLagKnob.setTooltip ("Fader smoothing (10-90 % rise time, per sample). 0 = hard step with an audible click, short = sharp cuts and chirps, long = softer, click-free. Cut keys always use a very short lag for a crisp edge.");
    addChildComponent (faderLagKnob);

    keyFaderToggle.setColour (juce::ToggleButton::tickColourId, Palette::cueD6);
    keyFaderToggle.setTooltip ("A held MIDI key opens the fader, releasing it closes it. The sample keeps running (no cue jump): ideal for transform and flare patterns.");
    keyFaderToggle.onClick = [this] { onKeyFaderClicked(); };
    addChildComponent (keyFaderToggle);

    motorToggle.setComponentID (ComponentIds::mainToggle);
    motorToggle.setColour (juce::ToggleButton::tickColourId, Palette::cueD6);
    motorToggle.setTooltip ("Platter motor. OFF: the platter brakes to a standstill (Brake). ON: it spins up (Spin-up). MIDI CC4 holds Touch while nonzero; send 0 to release and spin up.");
    addAndMakeVisible (motorToggle);

    triggerToggle.setColour (juce::ToggleButton::tickColourId, Palette::cueD6);
    triggerToggle.setTooltip ("Internal gate: plays without a MIDI note while ON");
    addChildComponent (triggerToggle);

    triggerModeToggle.setColour (juce::ToggleButton::tickColourId, Palette::textSoft);
    triggerModeToggle.setTooltip ("RETRIGGER: play once to the selected boundary; each new note restarts. LOOP: apply the selected boundary mode continuously while a MIDI key is held.");
    addChildComponent (triggerModeToggle);

    bpmValueLabel.getProperties().set (StyleProperties::compactValue, true);
    bpmValueLabel.setEditable (true, false, false);
    bpmValueLabel.setBorderSize (juce::BorderSize<int> (0));
    bpmValueLabel.setJustificationType (juce::Justification::centredLeft);
    bpmValueLabel.setFont (makeTextFont (14.0f, false, 0.02f));
    bpmValueLabel.setColour (juce::Label::textColourId, valueText);
    bpmValueLabel.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    bpmValueLabel.setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    bpmValueLabel.setColour (juce::Label::textWhenEditingColourId, valueText);
    bpmValueLabel.setColour (juce::Label::backgroundWhenEditingColourId, juce::Colours::transparentBlack);
    bpmValueLabel.setColour (juce::Label::outlineWhenEditingColourId, juce::Colours::transparentBlack);
    bpmValueLabel.onEditorShow = [this] { onBpmEditorShown(); };
    bpmValueLabel.onTextChange = [this] { commitBpmText(); };
    bpmValueLabel.setTooltip ("Tempo of the SAMPLE (40 - 300). Drives the grid and marker snapping, and with BPM SYNC the playback speed (host tempo / this BPM) and the beat lock of KEY = FADER / TRIGGER.");
    addAndMakeVisible (bpmValueLabel);
    if (bpmAttachment != nullptr)
        bpmAttachment->sendInitialUpdate();

    gridCombo.addItemList ({ "1/4", "1/8", "1/16" }, 1);
    gridAttachment = std::make_unique<ComboBoxAttachment> (tree, P::gridDiv, gridCombo);
    gridCombo.setComponentID (ComponentIds::mainGridValue);
    gridCombo.setColour (juce::ComboBox::textColourId, Palette::text);
    addAndMakeVisible (gridCombo);

    settingsButton.setButtonText ({});
    settingsButton.setComponentID (ComponentIds::headerSettings);
    settingsButton.setTooltip ("Settings and performance controls");
    settingsButton.onClick = [this] { toggleSettingsPage(); };
    addAndMakeVisible (settingsButton);

    dragModeCombo.addItemList ({ "VERTICAL", "CIRCULAR" }, 1);
    dragModeAttachment = std::make_unique<ComboBoxAttachment> (tree, P::dragMode, dragModeCombo);
    dragModeCombo.setColour (juce::ComboBox::backgroundColourId, juce::Colours::transparentBlack);
    dragModeCombo.setColour (juce::ComboBox::outlineColourId, Palette::hairline);
    dragModeCombo.setColour (juce::ComboBox::textColourId, Palette::text);
    dragModeCombo.setColour (juce::ComboBox::arrowColourId, Palette::textMuted);
    dragModeCombo.setTooltip ("VERTICAL: vertical mouse movement rotates the record. CIRCULAR: rotate around its centre.");
    addChildComponent (dragModeCombo);

    invertToggle.setColour (juce::ToggleButton::tickColourId, Palette::textSoft);
    invertToggle.setTooltip ("Invert the mouse-to-platter direction.");
    addChildComponent (invertToggle);

    cutOpensToggle.setComponentID (ComponentIds::mainToggle);
    cutOpensToggle.setColour (juce::ToggleButton::tickColourId, Palette::cueE6);
    cutOpensToggle.setTooltip ("When enabled, mouse, keyboard, and learned MIDI CUT controls open rather than close the fader.");
    addAndMakeVisible (cutOpensToggle);

    cutKeyButton.setComponentID (ComponentIds::cutKeycap);
    cutKeyButton.setTooltip ("Built-in crossfader: hold this computer key to cut the sound (click, then press a new key to change it). Holding the right mouse button on the disc cuts as well. Active while this editor has keyboard focus.");
    cutKeyButton.onClick = [this] { beginCutKeyCapture(); };
    addAndMakeVisible (cutKeyButton);

    for (int i = 0; i < 2; ++i)
    {
        auto& button = extraCutKeyButtons[(size_t) i];
        button.setComponentID (ComponentIds::flatButton);
        button.setTooltip ("Extra crossfader cut key " + juce::String (i + 2)
                           + ": the sound is cut while any cut key is held. Click, then press a key. Backspace clears it, Esc cancels. Keys already in use cannot be assigned.");
        button.onClick = [this, i] { beginExtraCutKeyCapture (i + 1); };
        addChildComponent (button);

        auto& label = extraCutKeyLabels[(size_t) i];
        setUpCaption (label, "CUT KEY " + juce::String (i + 2));
        label.setJustificationType (juce::Justification::centredLeft);
        label.setColour (juce::Label::textColourId, Palette::textMuted);
        label.setVisible (false);
    }

    setUpCaption (cutKeyCaption, "CUT KEY");
    cutKeyCaption.getProperties().set (StyleProperties::mainCaption, true);
    cutKeyCaption.setJustificationType (juce::Justification::centredLeft);
    cutKeyCaption.setColour (juce::Label::textColourId, captionText);

    learnMidiCutButton.setComponentID (ComponentIds::flatButton);
    learnMidiCutButton.setTooltip ("Learn the next MIDI note or CC as a momentary CUT control. That MIDI message will no longer trigger a cue or its previous CC function.");
    learnMidiCutButton.onClick = [this] { onLearnMidiCutClicked(); };
    addChildComponent (learnMidiCutButton);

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

    for (auto [label, text] : { std::pair<juce::Label*, const char*> { &sensitivityCaption, "SENSITIVITY" },
                                std::pair<juce::Label*, const char*> { &handSmoothingCaption, "HAND SMOOTHING" } })
    {
        setUpCaption (*label, text);
        label->setJustificationType (juce::Justification::centredLeft);
        label->setColour (juce::Label::textColourId, Palette::textMuted);
        label->setVisible (false);
    }

    boundaryCombo.addItemList ({ "STOP", "LOOP", "BOUNCE" }, 1);
    boundaryAttachment = std::make_unique<ComboBoxAttachment> (tree, P::boundaryMode, boundaryCombo);
    boundaryCombo.setComponentID (ComponentIds::mainBoundaryValue);
    boundaryCombo.setColour (juce::ComboBox::textColourId, valueText);
    boundaryCombo.setTooltip ("STOP: fade out and park at the loop edge; turning the platter around resumes. LOOP: jump to the opposite edge with a crossfade. BOUNCE: the speed mirrors at the edge. (RETRIGGER trigger mode always stops at the edge.)");
    addAndMakeVisible (boundaryCombo);

    bpmSyncToggle.setColour (juce::ToggleButton::tickColourId, Palette::cueD6);
    bpmSyncToggle.setTooltip ("Play in time with the host: speed = host tempo / BPM; KEY = FADER (and a looping TRIGGER) lock the playhead to the host beat position. KEY = FADER turns sync on. Needs a running host transport.");
    addAndMakeVisible (bpmSyncToggle);

    snapToggle.setComponentID (ComponentIds::mainSnapToggle);
    snapToggle.setColour (juce::ToggleButton::tickColourId, Palette::textSoft);
    snapToggle.setTooltip ("Snap loop markers to the grid (hold Alt/Option while dragging for free positioning)");
    addAndMakeVisible (snapToggle);

    helpButton.setComponentID (ComponentIds::helpIcon);
    helpButton.setTooltip ("Open the usage guide for this screen");
    helpButton.onClick = [this] { openHelp(); };
    addAndMakeVisible (helpButton);

    creditsButton.setComponentID (ComponentIds::creditsLogo);
    creditsButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    creditsButton.setTooltip ("About Korvane Synth / credits");
    creditsButton.onClick = [this] { openCredits(); };
    addAndMakeVisible (creditsButton);

    headerRecButton.setComponentID (ComponentIds::headerRec);
    headerRecButton.setTooltip ("Open recorder");
    headerRecButton.onClick = [this] { toggleRecorderPage(); };
    addAndMakeVisible (headerRecButton);

    //==============================================================================
    // RECORDER page.
    recButton.setColour (juce::TextButton::buttonColourId, Palette::surfaceDark);
    recButton.setColour (juce::TextButton::buttonOnColourId, Palette::record);
    recButton.setColour (juce::TextButton::textColourOffId, Palette::text);
    recButton.setTooltip ("Start recording the final plugin output. Capacity: up to 60 seconds.");
    recButton.onClick = [this] { sendRecorderCommand ((int) RecorderCommand::record); };
    addChildComponent (recButton);

    stopButton.setTooltip ("Stop recording or stop recorder playback.");
    stopButton.onClick = [this] { sendRecorderCommand ((int) RecorderCommand::stop); };
    addChildComponent (stopButton);

    playButton.setColour (juce::TextButton::buttonColourId, Palette::surfaceDark);
    playButton.setColour (juce::TextButton::textColourOffId, Palette::cueG6);
    playButton.setTooltip ("Audition the last completed take through the plugin output.");
    playButton.onClick = [this] { sendRecorderCommand ((int) RecorderCommand::play); };
    addChildComponent (playButton);

    clearButton.onClick = [this] { sendRecorderCommand ((int) RecorderCommand::clear); };
    addChildComponent (clearButton);

    undoButton.onClick = [this] { sendRecorderCommand ((int) RecorderCommand::undo); };
    addChildComponent (undoButton);

    exportButton.setTooltip ("Export the last completed take to a WAV file.");
    exportButton.onClick = [this] { chooseExportFile(); };
    addChildComponent (exportButton);

    recorderStatusLabel.getProperties().set (StyleProperties::status, true);
    recorderStatusLabel.setJustificationType (juce::Justification::centredLeft);
    recorderStatusLabel.setColour (juce::Label::textColourId, Palette::text);
    recorderStatusLabel.setFont (makeFont (10.0f, 0, 0.03f));
    addChildComponent (recorderStatusLabel);

    recordLengthCombo.addItemList ({ "FREE", "1 BAR", "2 BARS", "4 BARS", "8 BARS" }, 1);
    recordLengthAttachment = std::make_unique<ComboBoxAttachment> (tree, P::recordLength, recordLengthCombo);
    recordLengthCombo.setTooltip ("Recording duration: free mode stops at 60 seconds; bar lengths use the manual BPM.");
    addChildComponent (recordLengthCombo);

    recordStartCombo.addItemList ({ "MANUAL", "ON TOUCH", "COUNT-IN" }, 1);
    recordStartAttachment = std::make_unique<ComboBoxAttachment> (tree, P::recordStart, recordStartCombo);
    recordStartCombo.setTooltip ("Start immediately, wait for the first platter touch, or count in one manual-BPM bar.");
    addChildComponent (recordStartCombo);

    bitDepthCombo.addItemList ({ "WAV 16-bit", "WAV 24-bit", "WAV 32f" }, 1);
    bitDepthCombo.setSelectedId (2, juce::dontSendNotification);
    bitDepthCombo.setTooltip ("WAV export bit depth.");
    addChildComponent (bitDepthCombo);

    trimToggle.setColour (juce::ToggleButton::tickColourId, Palette::textSoft);
    trimToggle.setTooltip ("Trim leading and trailing silence below -60 dB when exporting.");
    addChildComponent (trimToggle);

    normalizeToggle.setColour (juce::ToggleButton::tickColourId, Palette::cueD6);
    normalizeToggle.setTooltip ("Normalize exported audio to -0.09 dBFS.");
    addChildComponent (normalizeToggle);

    askToReplace = [this] (const juce::File& target, std::function<void (bool)> answer) { askWithAlertWindow (target, std::move (answer)); };

    dragOutZone = std::make_unique<DragOutZone> (p, [this] (const juce::String& text) { setStatus (text); });
    addChildComponent (*dragOutZone);

    sequencerDrawer = std::make_unique<SequencerDrawer> (p);
    addChildComponent (*sequencerDrawer);

    seqButton.setComponentID (ComponentIds::headerSeq);
    seqButton.setTooltip ("Envelope sequencer: C5-B5 trigger korvane patterns");
    seqButton.onClick = [this] { toggleSequencerPage(); };
    addAndMakeVisible (seqButton);

    curveRecButton.setComponentID (ComponentIds::headerCurveRec);
    // Arming a take must not pull the focus from the disc, or the cut keys would stop working.
    curveRecButton.setWantsKeyboardFocus (false);
    curveRecButton.setMouseClickGrabsKeyboardFocus (false);
    curveRecButton.setTooltip ("Record a live curve into the selected sequencer slot: arm, then korvane with the disc,\nX / C / V cuts and the crossfader. Click again to stop early.");
    curveRecButton.onClick = [this] { toggleLiveTake(); };
    addAndMakeVisible (curveRecButton);

    helpOverlay = std::make_unique<HelpOverlay> ([this] { helpOverlay->setVisible (false); }, [this] { updateHelpTarget(); });
    addChildComponent (*helpOverlay);

    creditsOverlay = std::make_unique<CreditsOverlay> ([this] { creditsOverlay->setVisible (false); });
    addChildComponent (*creditsOverlay);

    //==============================================================================
    setResizable (true, true);
    setSize (defaultWidth, defaultHeight);
    setResizeLimits (minWidth, minHeight, maxWidth, maxHeight);
    getConstrainer()->setFixedAspectRatio ((double) defaultWidth / (double) defaultHeight);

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
    heldCutKeys = 0;
    processorRef.keyCutHeld.store (false, std::memory_order_relaxed);

    stopTimer();
    removeKeyListener (this);
    platter.removeKeyListener (this);

    exportChooser.reset();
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
    return clock ? clock() : juce::Time::getMillisecondCounterHiRes();
}

//==============================================================================
void KorvaneAudioProcessorEditor::setUpCaption (juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    label.setColour (juce::Label::textColourId, Palette::textMuted);
    addAndMakeVisible (label);
}

void KorvaneAudioProcessorEditor::setUpKnob (juce::Slider& knob)
{
    knob.setColour (juce::Slider::rotarySliderFillColourId, Palette::accent);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    knob.setRotaryParameters (rotaryStart, rotaryEnd, true);
    knob.setComponentID (ComponentIds::mainKnob);
}

juce::String KorvaneAudioProcessorEditor::formatSpeedValue (double value)
{
    // Rounds to 0.00 rather than showing -0.00 for a value a hair below zero.
    return juce::String (std::abs (value) < 0.005 ? 0.0 : value, 2);
}

//==============================================================================
void KorvaneAudioProcessorEditor::toggleSettingsPage()
{
    settingsOpen = ! settingsOpen;
    recorderOpen = false;
    sequencerOpen = false;

    if (settingsOpen)
    {
        juce::Component* page[] = { &faderLagKnob, &faderCurveCombo, &keyFaderToggle, &triggerToggle, &triggerModeToggle,
                                    &bpmSyncToggle, &dragModeCombo, &invertToggle, &sensitivityCaption, &sensitivitySlider,
                                    &handSmoothingCaption, &handSmoothingSlider, &learnMidiCutButton, &curveCaption,
                                    &faderLagCaption, &extraCutKeyLabels[0], &extraCutKeyLabels[1],
                                    &extraCutKeyButtons[0], &extraCutKeyButtons[1], &learnedBindingLabel };
        for (auto* c : page)
            c->setVisible (true);
    }

    updateHelpTarget();
    updatePageAnimation();
}

void KorvaneAudioProcessorEditor::toggleRecorderPage()
{
    recorderOpen = ! recorderOpen;
    settingsOpen = false;
    sequencerOpen = false;

    if (recorderOpen)
    {
        juce::Component* page[] = { &recButton, &stopButton, &playButton, &clearButton, &undoButton, &exportButton,
                                    &recorderStatusLabel, &recordLengthCombo, &recordStartCombo, &bitDepthCombo,
                                    &trimToggle, &normalizeToggle, dragOutZone.get() };
        for (auto* c : page)
            if (c != nullptr)
                c->setVisible (true);
    }

    updateHelpTarget();
    updatePageAnimation();
}

void KorvaneAudioProcessorEditor::toggleSequencerPage()
{
    sequencerOpen = ! sequencerOpen;

    if (sequencerOpen)
    {
        settingsOpen = false;
        recorderOpen = false;

        if (sequencerDrawer != nullptr)
        {
            sequencerDrawer->setVisible (true);
            sequencerDrawer->toFront (false);
        }
    }

    updatePageAnimation();
}

void KorvaneAudioProcessorEditor::openHelp()
{
    updateHelpTarget();

    if (helpOverlay != nullptr)
    {
        helpOverlay->setVisible (true);
        helpOverlay->toFront (false);
    }
}

void KorvaneAudioProcessorEditor::openCredits()
{
    if (creditsOverlay != nullptr)
    {
        creditsOverlay->setVisible (true);
        creditsOverlay->toFront (false);
    }
}

void KorvaneAudioProcessorEditor::onKeyFaderClicked()
{
    // The attachment has already stored the toggle's new state.
    if (keyFaderToggle.getToggleState())
        if (auto* sync = processorRef.parameters.getParameter (ParamIDs::bpmSync))
            sync->setValueNotifyingHost (1.0f);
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

//==============================================================================
void KorvaneAudioProcessorEditor::showBpmValue (float value)
{
    bpmValueLabel.setText (juce::String (value, 2), juce::dontSendNotification);
}

void KorvaneAudioProcessorEditor::onBpmEditorShown()
{
    auto* editor = bpmValueLabel.getCurrentTextEditor();
    if (editor == nullptr)
        return;

    const auto font = makeTextFont (14.0f, false, 0.02f);
    editor->setMultiLine (false);
    editor->setSelectAllWhenFocused (false);
    editor->setScrollbarsShown (false);
    editor->setBorder (juce::BorderSize<int> (0));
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

    const auto digits = bpmValueLabel.getText().replaceCharacter (',', '.').retainCharacters ("0123456789.");
    const float typed = digits.getFloatValue();

    if (typed > 0.0f)
        if (auto* parameter = processorRef.parameters.getParameter (ParamIDs::bpm))
        {
            const auto& range = parameter->getNormalisableRange();
            const float clamped = juce::jlimit (range.start, juce::jmax (range.start, range.end), typed);
            bpmAttachment->setValueAsCompleteGesture (range.snapToLegalValue (clamped));
        }

    // Shows what the parameter holds: the stored value for accepted text, the old one otherwise.
    bpmAttachment->sendInitialUpdate();
}

//==============================================================================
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
                                        safe->exportToChosenFile (chooser);
                                });
}

void KorvaneAudioProcessorEditor::exportToChosenFile (const juce::FileChooser& chooser)
{
    exportChosenFile (chooser.getResult());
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
    juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::WarningIcon, "Replace existing file?",
                                        target.getFileName() + " already exists in " + target.getParentDirectory().getFullPathName()
                                            + ". Replace it with this recording?",
                                        "Replace", "Cancel", this,
                                        juce::ModalCallbackFunction::create ([answer] (int result) { answer (result == 1); }));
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

void KorvaneAudioProcessorEditor::toggleLiveTake()
{
    if (sequencerDrawer == nullptr)
        return;

    auto& take = processorRef.take;

    switch (take.getState())
    {
        case TakeState::idle:
            sequencerDrawer->takeSlot = sequencerDrawer->selectedSlot;
            take.requestArm (juce::jmax (0.25f, sequencerDrawer->pattern.lengthBeats));
            sequencerDrawer->setStatus ("ARMED  -  TOUCH THE DISC OR PRESS A CUT KEY TO START");
            break;

        case TakeState::armed:
            take.post (TakeCommand::cancel);
            sequencerDrawer->setStatus ("TAKE CANCELLED");
            break;

        case TakeState::recording:
            take.post (TakeCommand::stop);
            break;

        case TakeState::finished:
            break;
    }
}

//==============================================================================
int KorvaneAudioProcessorEditor::storedCutKey (int slot) const
{
    static const char* const ids[] = { ParamIDs::cutKeyCode, ParamIDs::cutKey2Code, ParamIDs::cutKey3Code };
    if (auto* value = processorRef.parameters.getRawParameterValue (ids[juce::jlimit (0, 2, slot)]))
        return juce::roundToInt (value->load (std::memory_order_relaxed));
    return 0;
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
    static const char* const ids[] = { ParamIDs::cutKeyCode, ParamIDs::cutKey2Code, ParamIDs::cutKey3Code };
    auto* parameter = processorRef.parameters.getParameter (ids[juce::jlimit (0, 2, slot)]);
    if (parameter == nullptr)
        return;

    const auto& range = parameter->getNormalisableRange();
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue ((float) code)));
    parameter->endChangeGesture();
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

    int binding = 0;
    if (auto* value = processorRef.parameters.getRawParameterValue (ParamIDs::cutMidiBinding))
        binding = juce::roundToInt (value->load (std::memory_order_relaxed));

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
                      && isInside (focused, this)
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
    if (! isInside (juce::Component::getCurrentlyFocusedComponent(), this))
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

//==============================================================================
void KorvaneAudioProcessorEditor::timerCallback()
{
    updatePageAnimation();
    updateHelpTarget();

    // A MIDI cut the audio thread has learned becomes the saved binding.
    if (const int b = processorRef.learnedCutBinding.exchange (0, std::memory_order_relaxed); b > 0)
    {
        if (auto* parameter = processorRef.parameters.getParameter (ParamIDs::cutMidiBinding))
        {
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) b));
            parameter->endChangeGesture();
        }
    }

    refreshCutKeyButtons();
    pollCutKeys();

    // Live take.
    auto& take = processorRef.take;
    const auto s = take.getState();

    if (s == TakeState::finished && sequencerDrawer != nullptr)
        sequencerDrawer->applyLiveTake();

    if (take.takeArmRejected() && sequencerDrawer != nullptr)
        sequencerDrawer->setStatus ("RELEASE THE SEQUENCER KEY, THEN ARM AGAIN");

    const int curve = s == TakeState::armed ? 1 : (s == TakeState::recording ? 2 : 0);
    if (s == TakeState::recording && lastCurveState != 2 && sequencerDrawer != nullptr)
        sequencerDrawer->setStatus ("RECORDING...");

    curveRecButton.getProperties().set (StyleProperties::curveState, curve);
    curveRecButton.getProperties().set (StyleProperties::curveProgress, (double) take.getProgress());
    if (curve != 0 || curve != lastCurveState)
        curveRecButton.repaint();
    lastCurveState = curve;

    triggerModeToggle.setButtonText (triggerModeToggle.getToggleState() ? "LOOP" : "RETRIGGER");
    motorToggle.setButtonText ("MOTOR");

    // Platter state chip: a new state fades in over 12 ticks.
    {
        auto& props = platterCaption.getProperties();
        const int i = juce::jlimit (0, 2, processorRef.deck.uiMotorState.load (std::memory_order_relaxed));
        double f = props.contains (StyleProperties::fade) ? (double) props[StyleProperties::fade] : 1.0;

        if (! props.contains (StyleProperties::stateIdx) || (int) props[StyleProperties::stateIdx] != i)
        {
            static const char* const names[] = { "DRIVEN", "SPIN-UP", "BRAKE" };
            props.set (StyleProperties::stateIdx, i);
            platterCaption.setText (names[i], juce::dontSendNotification);
            f = 0.0;
        }

        props.set (StyleProperties::fade, juce::jmin (f + 1.0 / 12.0, 1.0));
        platterCaption.repaint();
    }

    const bool rec = processorRef.isRecording.load (std::memory_order_relaxed);
    const bool armed = processorRef.isArmed.load (std::memory_order_relaxed);
    const bool prev = processorRef.isPreviewing.load (std::memory_order_relaxed);
    const bool hasTake = processorRef.lastTake.load (std::memory_order_relaxed) >= 0;
    const bool busy = processorRef.exportBusy.load();

    const double now = nowMs();
    const double dt = lastTickMs > 0.0 ? juce::jlimit (0.0, 0.05, (now - lastTickMs) / 1000.0) : 1.0 / 60.0;
    lastTickMs = now;

    // Focus underline of the BPM text while it is being typed.
    if (auto* editor = bpmValueLabel.getCurrentTextEditor())
    {
        auto& props = editor->getProperties();
        const double cur = juce::jlimit (0.0, 1.0, (double) props.getWithDefault (StyleProperties::focusProgress, 0.0));
        const double target = isInside (juce::Component::getCurrentlyFocusedComponent(), editor) ? 1.0 : 0.0;
        const double step = dt / 0.15;
        const double next = cur + juce::jlimit (-step, step, target - cur);
        if (std::abs (next - cur) > 0.001)
        {
            props.set (StyleProperties::focusProgress, next);
            editor->repaint();
        }
    }

    // Recorder status line: a fresh message first, then the recorder's state.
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

            if (busy)
                line = "WRITING WAV...";
            else if (armed)
                line = juce::roundToInt (processorRef.recordStartParam->load (std::memory_order_relaxed)) == 1 ? "WAITING FOR TOUCH" : "COUNT-IN";
            else if (rec)
                line = "REC " + pos + " s";
            else if (prev)
                line = "PLAY " + pos + " / " + len + " s";
            else if (hasTake)
                line = "READY " + len + " s";
            else
                line = "NO TAKE";
        }
        recorderStatusLabel.setText (line, juce::dontSendNotification);
    }

    // Recording highlight of the header REC button: a 400 ms smoothstep, then a pulse.
    {
        auto& props = headerRecButton.getProperties();
        static const juce::Identifier from ("recordingFlowFrom"), to ("recordingFlowTarget"), start ("recordingFlowStartMs"),
            frame ("recordingAnimationFrameMs");

        const double cur = juce::jlimit (0.0, 1.0, (double) props.getWithDefault (StyleProperties::recordingFlow, 0.0));
        const double want = rec ? 1.0 : 0.0;

        if (want != (double) props.getWithDefault (to, 0.0))
        {
            props.set (from, cur);
            props.set (to, want);
            props.set (start, now);
        }

        const double p = juce::jlimit (0.0, 1.0, (now - (double) props.getWithDefault (start, 0.0)) / 400.0);
        const double a = props.getWithDefault (from, 0.0), b = props.getWithDefault (to, 0.0);
        const double value = a + (b - a) * p * p * (3.0 - 2.0 * p);

        bool drawFrame = false;
        if (std::abs (value - cur) > 0.001)
        {
            props.set (StyleProperties::recordingFlow, value);
            drawFrame = true;
        }
        else
        {
            drawFrame = value > 0.001 && now - (double) props.getWithDefault (frame, 0.0) >= 1000.0 / 60.0;
        }

        if (drawFrame)
        {
            props.set (frame, now);
            props.set (StyleProperties::recordingPhase, now * 0.001 * 0.42);
            headerRecButton.repaint();
        }
    }

    animateHeaderButton (now, settingsButton, false);
    animateHeaderButton (now, seqButton, seqButton.getToggleState());
    animateHeaderButton (now, headerRecButton, rec || headerRecButton.getToggleState() || armed);
    animateHeaderButton (now, helpButton, false);
    animateHeaderButton (now, curveRecButton, lastCurveState != 0);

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

//==============================================================================
void KorvaneAudioProcessorEditor::animateHeaderButton (double now, juce::Button& button, bool active)
{
    auto& props = button.getProperties();
    static const juce::Identifier targetKey ("brandTarget"), fromKey ("brandFrom"), startKey ("brandStartMs"),
        durationKey ("brandDurationMs");

    const double target = (active || button.isMouseOver (true)) ? 1.0 : 0.0;
    const double cur = juce::jlimit (0.0, 1.0, (double) props.getWithDefault (StyleProperties::brandProgress, 0.0));

    if (target != (double) props.getWithDefault (targetKey, 0.0))
    {
        props.set (fromKey, cur);
        props.set (targetKey, target);
        props.set (startKey, now);
        props.set (durationKey, target < cur ? 500 : 300);
    }

    const double from = props.getWithDefault (fromKey, cur);
    const double to = props.getWithDefault (targetKey, 0.0);
    const double start = props.getWithDefault (startKey, now);
    const double duration = juce::jmax (1.0, (double) props.getWithDefault (durationKey, 300));
    const double p = juce::jlimit (0.0, 1.0, (now - start) / duration);
    const double value = from + (to - from) * (1.0 - std::pow (1.0 - p, 3.0));

    if (std::abs (value - cur) > 0.001)
    {
        props.set (StyleProperties::brandProgress, value);
        button.repaint();
    }
    else if (p >= 1.0 && cur != to)
    {
        props.set (StyleProperties::brandProgress, to);
        button.repaint();
    }
}

void KorvaneAudioProcessorEditor::applyGroup (juce::Component* const* controls, size_t count, float offset, float& applied,
                                              float alpha)
{
    if (std::abs (offset - applied) > 0.05f)
    {
        const auto transform = std::abs (offset) < 0.05f ? juce::AffineTransform() : juce::AffineTransform::translation (offset, 0.0f);
        for (size_t i = 0; i < count; ++i)
            if (controls[i] != nullptr)
                controls[i]->setTransform (transform);
        applied = offset;
    }

    for (size_t i = 0; i < count; ++i)
    {
        if (auto* c = controls[i])
        {
            c->setAlpha (juce::jlimit (0.0f, 1.0f, alpha));
            c->setVisible (alpha > 0.001f);
        }
    }
}

void KorvaneAudioProcessorEditor::updatePageAnimation()
{
    const double now = nowMs();
    const float dt = lastAnimationMs > 0.0 ? (float) juce::jlimit (0.0, 0.05, (now - lastAnimationMs) * 0.001) : 1.0f / 60.0f;
    lastAnimationMs = now;

    headerRecButton.setToggleState (recorderOpen, juce::dontSendNotification);
    seqButton.setToggleState (sequencerOpen, juce::dontSendNotification);

    constexpr float omega = 18.0f;
    stepCriticalSpring (dt, omega, settingsPosition, settingsVelocity, settingsOpen ? 1.0f : 0.0f);
    stepCriticalSpring (dt, omega, recorderPosition, recorderVelocity, recorderOpen ? 1.0f : 0.0f);
    stepCriticalSpring (dt, omega, sequencerPosition, sequencerVelocity, sequencerOpen ? 1.0f : 0.0f);

    const int page = settingsOpen ? performancePage : (recorderOpen ? recorderPage : (sequencerOpen ? sequencerPage : platterPage));
    if (page != currentPage)
    {
        previousPage = currentPage;
        currentPage = page;
    }

    mainPageAlpha = pageFade (juce::jlimit (0.0f, 1.0f, 1.0f - (settingsPosition + recorderPosition + sequencerPosition)));
    settingsPageAlpha = pageFade (settingsPosition);
    recorderPageAlpha = pageFade (recorderPosition);
    const float drawerAlpha = pageFade (sequencerPosition);
    const float leftAlpha = pageFade (1.0f - sequencerPosition);

    const float scale = juce::jmax ((float) getWidth() / 960.0f, 0.5f);
    const float K = 22.0f * scale;
    auto slideFor = [this, K] (int index, float alpha) {
        const int d = index == currentPage ? signOf (currentPage - previousPage) : signOf (index - currentPage);
        return (1.0f - alpha) * (float) d * K;
    };
    mainSlideX = slideFor (platterPage, mainPageAlpha);
    settingsSlideX = slideFor (performancePage, settingsPageAlpha);
    recorderSlideX = slideFor (recorderPage, recorderPageAlpha);
    leftColumnShift = -(1.0f - leftAlpha) * 72.0f * 0.35f * scale;

    juce::Component* const performance[] = { &faderLagKnob, &faderCurveCombo, &keyFaderToggle, &triggerToggle, &triggerModeToggle,
                                             &bpmSyncToggle, &dragModeCombo, &invertToggle, &sensitivityCaption, &sensitivitySlider,
                                             &handSmoothingCaption, &handSmoothingSlider, &learnMidiCutButton, &learnedBindingLabel,
                                             &curveCaption, &faderLagCaption, &extraCutKeyLabels[0], &extraCutKeyLabels[1],
                                             &extraCutKeyButtons[0], &extraCutKeyButtons[1] };
    juce::Component* const recorder[] = { &recButton, &stopButton, &playButton, &clearButton, &undoButton, &exportButton,
                                          &recorderStatusLabel, &recordLengthCombo, &recordStartCombo, &bitDepthCombo,
                                          &trimToggle, &normalizeToggle, dragOutZone.get() };
    juce::Component* const main[] = { &speedKnob, &sampleGainKnob, &inertiaKnob, &spinUpKnob, &brakeKnob, &crossfaderSlider,
                                      &motorToggle, &reverseToggle, &cutKeyButton, &cutKeyCaption, &cutOpensToggle, &speedCaption,
                                      &sampleGainCaption, &inertiaCaption, &spinUpCaption, &brakeCaption, &crossfaderCaption };
    juce::Component* const left[] = { &waveform, &platter, &platterCaption, &bpmCaption, &bpmValueLabel, &gridCaption, &gridCombo,
                                      &snapCaption, &snapToggle, &boundaryCaption, &boundaryCombo };

    applyGroup (performance, std::size (performance), settingsSlideX, settingsOffsetApplied, settingsPageAlpha);
    applyGroup (recorder, std::size (recorder), recorderSlideX, recorderOffsetApplied, recorderPageAlpha);
    applyGroup (main, std::size (main), mainSlideX, mainOffsetApplied, mainPageAlpha);
    applyGroup (left, std::size (left), leftColumnShift, leftColumnOffsetApplied, leftAlpha);

    if (sequencerDrawer != nullptr)
    {
        if (std::abs (drawerOffsetApplied) > 0.05f)
        {
            sequencerDrawer->setTransform ({});
            drawerOffsetApplied = 0.0f;
        }
        sequencerDrawer->setAlpha (juce::jlimit (0.0f, 1.0f, drawerAlpha));
        sequencerDrawer->setVisible (drawerAlpha > 0.001f);
    }

    auto moving = [] (float x) { return x > 0.0f && x < 1.0f; };
    const bool animating = moving (settingsPosition) || moving (recorderPosition) || moving (sequencerPosition);
    if (animating || pagesWereAnimating)
        repaint (juce::roundToInt (panelBounds.getX()), juce::roundToInt (panelBounds.getY()),
                 juce::roundToInt (panelBounds.getWidth()), juce::roundToInt (panelBounds.getHeight()));
    pagesWereAnimating = animating;
}

void KorvaneAudioProcessorEditor::updateHelpTarget()
{
    if (helpOverlay == nullptr)
        return;

    const int section = sequencerOpen ? HelpOverlay::sequencer
                        : recorderOpen ? HelpOverlay::recorder
                        : settingsOpen ? HelpOverlay::performance
                                       : HelpOverlay::platter;
    helpOverlay->setSection (section);

    auto bounds = [] (juce::Component& c) { return c.getBounds().toFloat(); };
    auto shifted = [] (juce::Rectangle<float> r, float dx) { return r.translated (dx, 0.0f); };
    auto inside = [] (juce::Rectangle<float> r) { return r.reduced (1.0f); };  // never below zero
    const int page = helpOverlay->currentPage();
    juce::Rectangle<float> target;

    switch (helpOverlay->currentSection())
    {
        case HelpOverlay::platter:
        {
            const float dx = mainSlideX;
            switch (page)
            {
                case 0: target = shifted (knobHelpBounds (speedKnob, speedCaption), dx); break;
                case 1: target = shifted (knobHelpBounds (sampleGainKnob, sampleGainCaption), dx); break;
                case 2: target = shifted (knobHelpBounds (inertiaKnob, inertiaCaption), dx); break;
                case 3: target = shifted (knobHelpBounds (spinUpKnob, spinUpCaption), dx); break;
                case 4: target = shifted (knobHelpBounds (brakeKnob, brakeCaption), dx); break;
                case 5: target = shifted (bounds (crossfaderSlider).getUnion (textButtonHelpBounds (crossfaderCaption)), dx); break;
                case 6: target = toggleHelpBounds (motorToggle, dx); break;
                case 7: target = shifted (bounds (waveform), leftColumnShift); break;
                default:
                    target = shifted (bounds (bpmValueLabel).getUnion (bounds (bpmCaption)).getUnion (bounds (gridCombo))
                                          .getUnion (bounds (boundaryCombo)),
                                      leftColumnShift);
                    break;
            }
            break;
        }

        case HelpOverlay::performance:
        {
            const float dx = settingsSlideX;
            switch (page)
            {
                case 0: target = shifted (knobHelpBounds (faderLagKnob, faderLagCaption), dx); break;
                case 1: target = shifted (bounds (faderCurveCombo), dx); break;
                case 2: target = toggleHelpBounds (triggerToggle, dx); break;
                case 3: target = toggleHelpBounds (triggerModeToggle, dx); break;
                case 4: target = toggleHelpBounds (bpmSyncToggle, dx); break;
                case 5: target = toggleHelpBounds (keyFaderToggle, dx); break;
                case 6: target = shifted (bounds (dragModeCombo), dx); break;
                case 7: target = toggleHelpBounds (invertToggle, dx); break;
                case 8: target = shifted (bounds (sensitivitySlider), dx); break;
                case 9: target = shifted (bounds (extraCutKeyButtons[0]).getUnion (bounds (extraCutKeyButtons[1])), dx); break;
                default: target = shifted (bounds (handSmoothingSlider), dx); break;
            }
            break;
        }

        case HelpOverlay::recorder:
        {
            const float dx = recorderSlideX;
            switch (page)
            {
                case 0: target = bounds (recButton); break;
                case 1: target = inside (bounds (recordLengthCombo)); break;
                case 2: target = inside (bounds (recordStartCombo)); break;
                case 3: target = bounds (playButton); break;
                case 4: target = bounds (bitDepthCombo); break;
                case 5: target = bounds (normalizeToggle); break;
                default: target = dragOutZone != nullptr ? bounds (*dragOutZone) : juce::Rectangle<float>(); break;
            }
            target = shifted (target, dx);
            break;
        }

        default:
        {
            if (sequencerDrawer == nullptr)
                break;

            // The drawer does not slide: its parts are united in its own coordinates, then the
            // corners are brought into the editor's.
            auto& d = *sequencerDrawer;
            const auto area = d.helpTarget (page);
            const auto topLeft = getLocalPoint (&d, area.getTopLeft());
            const auto bottomRight = getLocalPoint (&d, area.getBottomRight());
            target = juce::Rectangle<int> (topLeft, bottomRight).toFloat();
            break;
        }
    }

    helpOverlay->setTarget (target);
}

//==============================================================================
void KorvaneAudioProcessorEditor::resized()
{
    backgroundCache = {};

    const int W = getWidth(), H = getHeight();
    const float k = (float) W / 960.0f;
    auto s = [k] (float n) { return juce::roundToInt (n * k); };

    logoBounds = { (float) s (32), (float) s (20), (float) s (250), (float) s (24) };
    creditsButton.setBounds (logoBounds.toNearestInt());

    const int P = juce::jmax (juce::roundToInt (0.3f * (float) W), 300);
    const int Xp = W - P;
    panelBounds = { (float) Xp, 18.0f, (float) P, (float) (H - 18) };
    const int m = s (32);
    const int Lw = Xp - 2 * m;

    // Header buttons, right to left from the column's right edge.
    {
        const int b = s (38), y = s (18), g = s (8), E = Xp - m;
        helpButton.setBounds (E - b, y, b, b);
        headerRecButton.setBounds (E - 2 * b - g, y, b, b);
        seqButton.setBounds (E - 3 * b - 2 * g, y, b, b);
        settingsButton.setBounds (E - 4 * b - 3 * g, y, b, b);
        curveRecButton.setBounds (E - 5 * b - 4 * g, y, b, b);
    }

    if (sequencerDrawer != nullptr)
        sequencerDrawer->setBounds (0, 0, W, H);
    drawerOffsetApplied = -1.0f;

    // Bottom row and waveform.
    const int T = H - s (48) - m;
    const int c = s (14);
    const int Ty = T + c;
    const int Ch = s (48) - s (14);
    const int Yw = T - s (16) - s (96);
    waveform.setBounds (m, Yw, Lw, s (96));

    // The disc: a square whose central 94 % band sits centred between the header and the waveform.
    {
        const int top = s (66);
        const int bottom = Yw - 2 * s (20) - s (18);
        const int room = bottom - top;
        int D = juce::roundToInt ((float) room / 0.94f);
        D = juce::jmin (D, Lw - s (56));
        D = juce::jmax (D, 1);
        const int V = juce::roundToInt (0.94f * (float) D);
        const int By = top + (room - V) / 2;
        platter.setBounds (m + (Lw - D) / 2, By - (D - V) / 2, D, D);

        const int Bb = By + V;
        platterCaption.setBounds (m + (Lw - s (96)) / 2, Bb + (Yw - Bb - s (18)) / 2, s (96), s (18));
    }

    {
        const int g = s (8);
        const int cw = Lw / 4;
        const int lc = Lw - 3 * cw;
        juce::Label* captions[] = { &bpmCaption, &gridCaption, &snapCaption, &boundaryCaption };
        for (int i = 0; i < 4; ++i)
            captions[i]->setBounds (m + i * cw, T, juce::jmax ((i == 3 ? lc : cw) - g, 1), c);

        bpmValueLabel.setBounds (m, Ty, cw, Ch);
        gridCombo.setBounds (m + cw, Ty, juce::jmax (juce::roundToInt (0.49f * (float) cw), 1), Ch);
        // The SNAP switch is drawn at a fixed size.
        snapToggle.setBounds (m + 2 * cw - 1, Ty + Ch / 2 - 15, 48, 30);
        boundaryCombo.setBounds (m + 3 * cw, Ty, juce::jmax (juce::roundToInt (0.72f * (float) lc), 1), Ch);
    }

    // PLATTER page.
    {
        const int Xc = Xp + m, Cw = P - 2 * m;
        platterPageBounds = { Xc, s (68), Cw, H - s (68) - m };

        const int Tr = Ty + Ch / 2 - s (44) / 2;
        const int F = Tr - s (18) - s (68);
        const int Fx = (s (24) + s (6) + s (14)) + (s (96) + s (4) + s (15)) + 2 * (s (60) + s (4) + s (15)) + s (18) + s (98);
        const int G = juce::jlimit (s (10), s (32), (F - Fx) / 3);
        const int Y0 = s (68) + juce::jmax ((F - 3 * G - Fx) / 2, 0);

        const int hw = Cw / 2, Xm = Xc + hw;
        const int Xl = Xc + Cw / 4 - s (60) / 2;
        const int Xr = Xm - s (60) / 2 + (Cw - hw) / 2;

        speedKnob.setBounds (Xm - s (96) / 2, Y0, s (96), s (96));
        speedCaption.setBounds (Xc, Y0 + s (96) + s (4), Cw, s (15));

        const int R1 = Y0 + s (96) + s (4) + s (15) + G;
        sampleGainKnob.setBounds (Xl, R1, s (60), s (60));
        inertiaKnob.setBounds (Xr, R1, s (60), s (60));
        sampleGainCaption.setBounds (Xc, R1 + s (60) + s (4), hw, s (15));
        inertiaCaption.setBounds (Xm, R1 + s (60) + s (4), Cw - hw, s (15));

        const int R2 = R1 + s (60) + s (4) + s (15) + s (18);
        spinUpKnob.setBounds (Xl, R2, s (60), s (60));
        brakeKnob.setBounds (Xr, R2, s (60), s (60));
        spinUpCaption.setBounds (Xc, R2 + s (60) + s (4), hw, s (15));
        brakeCaption.setBounds (Xm, R2 + s (60) + s (4), Cw - hw, s (15));

        const int Cy = R2 + s (60) + s (4) + s (15) + G;
        crossfaderCaption.setBounds (Xc, Cy, Cw, s (14));
        crossfaderSlider.setBounds (Xc + s (22), Cy + s (15), Cw - s (44), s (24));

        const int Ky = Cy + G + s (24) + s (6) + s (14);
        cutKeyButton.setBounds (Xc, Ky, s (44), s (44));
        const int Xk = Xc + s (12) + s (44), Wk = Cw - s (12) - s (44);
        cutKeyCaption.setBounds (Xk, Ky, Wk, s (16));
        cutHintBounds = { Xk, Ky + s (18), Wk, s (28) };
        cutOpensToggle.setBounds (Xc, Ky + s (54), Cw, s (44));
        cutDividerY = Ky + (Tr - Ky - s (98)) / 2 + s (98);

        motorToggle.setBounds (Xc, Tr, hw, s (44));
        reverseToggle.setBounds (Xm, Tr, Cw - hw, s (44));
    }

    // PERFORMANCE page.
    const int Xs = Xp + s (18);
    const int O = juce::jmax (P - s (36), 1);
    const int O2 = O / 2;
    {
        int y = s (74);
        int rest = H - s (74) - m;
        y += takeHeight (rest, s (46));

        const int Ps = juce::jlimit (s (10), s (22), (rest - 7 * s (10) - 4 * s (28) - 3 * s (34) - s (78) - 5 * s (14)) / 3);
        auto take = [&] (int h) { const int top = y; const int piece = takeHeight (rest, h); y += piece; return juce::Rectangle<int> (Xs, top, O, piece); };

        groupTitleBounds[0] = take (s (14));
        take (s (10));
        {
            const auto row = take (s (78));
            const int leftW = juce::jmin (O, s (96));
            auto leftPart = row.withWidth (leftW);
            faderLagCaption.setBounds (leftPart.removeFromTop (juce::jmin (s (14), leftPart.getHeight())));
            faderLagKnob.setBounds (leftPart.withSizeKeepingCentre (s (58), s (58)));

            const int gap = juce::jmin (s (18), O - leftW);
            auto rightPart = row.withTrimmedLeft (leftW + gap);
            curveCaption.setBounds (rightPart.removeFromTop (juce::jmin (s (14), rightPart.getHeight())));
            faderCurveCombo.setBounds (rightPart.withSizeKeepingCentre (rightPart.getWidth(), juce::jmin (s (34), rightPart.getHeight())));
        }
        take (Ps);
        groupTitleBounds[1] = take (s (14));
        take (s (10));
        {
            const auto row = take (s (28));
            triggerToggle.setBounds (row.withWidth (O2));
            triggerModeToggle.setBounds (row.withTrimmedLeft (O2));
        }
        take (s (10));
        {
            const auto row = take (s (28));
            bpmSyncToggle.setBounds (row.withWidth (O2));
            keyFaderToggle.setBounds (row.withTrimmedLeft (O2));
        }
        take (Ps);
        groupTitleBounds[2] = take (s (14));
        take (s (10));
        {
            auto row = take (s (34));
            dragModeCombo.setBounds (row.removeFromLeft (juce::jlimit (0, row.getWidth(), juce::jmin (O, O2 - s (12)))));
            row.removeFromLeft (juce::jmin (row.getWidth(), s (12)));
            invertToggle.setBounds (row);
        }
        take (s (14));
        const int X = juce::jmin (O, s (118));
        {
            auto row = take (s (28));
            sensitivityCaption.setBounds (row.removeFromLeft (X));
            sensitivitySlider.setBounds (row);
        }
        take (s (10));
        {
            auto row = take (s (28));
            handSmoothingCaption.setBounds (row.removeFromLeft (X));
            handSmoothingSlider.setBounds (row);
        }
        take (Ps);
        groupTitleBounds[3] = take (s (14));
        take (s (10));
        {
            auto row = take (s (34));
            for (int i = 0; i < 2; ++i)
            {
                auto cell = row.removeFromLeft (juce::jlimit (0, row.getWidth(), (O - s (8)) / 2));
                extraCutKeyLabels[(size_t) i].setBounds (cell.removeFromLeft (juce::jmin (cell.getWidth(), s (62))));
                extraCutKeyButtons[(size_t) i].setBounds (cell);
                row.removeFromLeft (juce::jmin (row.getWidth(), s (8)));
            }
        }
        take (s (10));
        {
            auto row = take (s (34));
            const int Lb = juce::jmin (O, s (150));
            learnMidiCutButton.setBounds (row.removeFromLeft (Lb));
            row.removeFromLeft (juce::jmin (O - Lb, s (14)));
            learnedBindingLabel.setBounds (row);
        }
    }

    // RECORDER page.
    {
        int y = s (36) + s (74);
        int rest = H - s (36) - s (74) - m;
        auto take = [&] (int h) { const int top = y; const int piece = takeHeight (rest, h); y += piece; return juce::Rectangle<int> (Xs, top, O, piece); };

        recorderStatusLabel.setBounds (take (s (34)));
        take (s (4));
        recButton.setBounds (take (s (32)));
        take (s (4));
        {
            auto row = take (s (32));
            for (auto* button : { &stopButton, &playButton, &clearButton, &undoButton })
                button->setBounds (row.removeFromLeft (juce::jmin (row.getWidth(), O / 5)));
            exportButton.setBounds (row);
        }
        take (s (6));
        {
            auto row = take (s (30));
            const int t = (O - 2 * s (6)) / 3;
            recordLengthCombo.setBounds (row.removeFromLeft (juce::jlimit (0, row.getWidth(), juce::jmin (O, t))));
            row.removeFromLeft (juce::jmin (row.getWidth(), s (6)));
            recordStartCombo.setBounds (row.removeFromLeft (juce::jlimit (0, row.getWidth(), t)));
            row.removeFromLeft (juce::jmin (row.getWidth(), s (6)));
            bitDepthCombo.setBounds (row);
        }
        {
            const auto row = take (s (30));
            trimToggle.setBounds (row.withWidth (O2));
            normalizeToggle.setBounds (row.withTrimmedLeft (O2));
        }
        take (s (8));
        if (dragOutZone != nullptr)
            dragOutZone->setBounds (Xs, y, O, juce::jmax (rest, 0));
    }

    if (helpOverlay != nullptr)
        helpOverlay->setBounds (0, 0, W, H);
    if (creditsOverlay != nullptr)
        creditsOverlay->setBounds (0, 0, W, H);

    updateHelpTarget();
    updatePageAnimation();
}

//==============================================================================
void KorvaneAudioProcessorEditor::paint (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const int pw = juce::jmax (juce::roundToInt ((float) W * scale), 1);
    const int ph = juce::jmax (juce::roundToInt ((float) H * scale), 1);

    // The dot grid is the costliest drawing of the window: drawn once per size and scale.
    if (backgroundCache.isNull() || backgroundCache.getWidth() != pw || backgroundCache.getHeight() != ph
        || backgroundScale != scale)
    {
        backgroundCache = juce::Image (juce::Image::ARGB, pw, ph, true, juce::NativeImageType());
        juce::Graphics bg (backgroundCache);
        bg.addTransform (juce::AffineTransform::scale (scale));
        drawDotGrid (bg, { 0, 0, W, H });
        drawWordmark (bg, logoBounds.toNearestInt());
        backgroundScale = scale;
    }

    g.drawImage (backgroundCache, juce::Rectangle<float> (0.0f, 0.0f, (float) W, (float) H), juce::RectanglePlacement::stretchToFit);

    drawPanel (g, panelBounds, 20.0f);

    auto paintPage = [this, &g] (float alpha, void (KorvaneAudioProcessorEditor::*section) (juce::Graphics&)) {
        if (alpha <= 0.001f)
            return;

        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (panelBounds.toNearestInt());
        const bool layer = alpha < 0.999f;
        if (layer)
            g.beginTransparencyLayer (alpha);
        (this->*section) (g);
        if (layer)
            g.endTransparencyLayer();
    };

    paintPage (mainPageAlpha, &KorvaneAudioProcessorEditor::paintPlatterSection);
    paintPage (settingsPageAlpha, &KorvaneAudioProcessorEditor::paintPerformanceSection);
    paintPage (recorderPageAlpha, &KorvaneAudioProcessorEditor::paintRecorderSection);
}

void KorvaneAudioProcessorEditor::paintSectionTitle (juce::Graphics& g, const juce::String& text, float dx)
{
    g.setColour (Palette::text);
    const juce::Rectangle<int> area (juce::roundToInt (panelBounds.getX()) + juce::roundToInt (dx) + 20,
                                     juce::roundToInt (panelBounds.getY() + 24.0f),
                                     juce::jmax (juce::roundToInt (panelBounds.getWidth()) - 40, 0), 24);
    drawTextWithEllipsis (g, text, area, makeFont (13.0f, 2, 0.13f), juce::Justification::centredLeft);
}

void KorvaneAudioProcessorEditor::paintPlatterSection (juce::Graphics& g)
{
    const float dx = mainSlideX;
    const int ox = juce::roundToInt (dx);
    paintSectionTitle (g, "PLATTER", dx);

    const auto font = makeFont (10.5f, 0, 0.02f);
    const auto hint = cutHintBounds.translated (ox, 0);
    const int u = hint.getHeight() / 2;
    drawTextWithEllipsis (g, "HOLD KEY OR RIGHT-CLICK", hint.withHeight (u), font, juce::Justification::centredLeft);
    drawTextWithEllipsis (g, "THE DISC TO CUT", { hint.getX(), hint.getY() + u, hint.getWidth(), hint.getHeight() - u }, font,
                          juce::Justification::centredLeft);

    g.setColour (juce::Colour (0x1AFFFFFF));
    g.drawLine ((float) platterPageBounds.getX() + dx, (float) cutDividerY, (float) platterPageBounds.getRight() + dx,
                (float) cutDividerY, 1.0f);
}

void KorvaneAudioProcessorEditor::paintPerformanceSection (juce::Graphics& g)
{
    const float dx = settingsSlideX;
    paintSectionTitle (g, "PERFORMANCE", dx);

    g.setColour (Palette::textMuted);
    static const char* const titles[] = { "FADER", "PLAYBACK", "MOUSE", "MIDI" };
    const auto font = makeFont (10.0f, 0, 0.18f);
    for (int i = 0; i < 4; ++i)
        drawTextWithEllipsis (g, titles[i], groupTitleBounds[(size_t) i].translated (juce::roundToInt (dx), 0), font,
                              juce::Justification::centredLeft);
}

void KorvaneAudioProcessorEditor::paintRecorderSection (juce::Graphics& g)
{
    paintSectionTitle (g, "RECORDER", recorderSlideX);
}

//==============================================================================
juce::Rectangle<float> KorvaneAudioProcessorEditor::toggleHelpBounds (juce::ToggleButton& toggle, float dx)
{
    const bool main = toggle.getComponentID() == ComponentIds::mainToggle;
    const float w0 = main ? 52.0f : 42.0f;
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (makeFont (10.0f, 0, main ? 0.08f : 0.14f), toggle.getButtonText(), 0.0f, 0.0f);
    const float tw = glyphs.getBoundingBox (0, -1, true).getWidth();
    const auto b = toggle.getBounds().toFloat();
    return { b.getX() + dx - 2.0f, b.getY() + b.getHeight() / 2.0f - 16.0f, tw + w0 + 4.0f, 32.0f };
}

juce::Rectangle<float> KorvaneAudioProcessorEditor::textButtonHelpBounds (juce::Label& label)
{
    const auto font = lookAndFeel.getLabelFont (label);
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, label.getText(), 0.0f, 0.0f);
    const float tw = glyphs.getBoundingBox (0, -1, true).getWidth();
    const float fh = font.getHeight();
    const auto b = label.getBounds().toFloat();
    const float mw = juce::jmin (b.getWidth(), tw + 4.0f);
    return { b.getX() + (b.getWidth() - mw) / 2.0f, b.getY() + (b.getHeight() - fh) / 2.0f, mw, fh };
}

juce::Rectangle<float> KorvaneAudioProcessorEditor::knobHelpBounds (juce::Slider& knob, juce::Label& caption)
{
    const auto b = knob.getBounds().toFloat();
    const float side = 0.88f * b.getWidth() + 4.0f;
    return juce::Rectangle<float> (b.getX() + (b.getWidth() - side) / 2.0f, b.getY() + (b.getHeight() - side) / 2.0f, side, side)
        .getUnion (textButtonHelpBounds (caption));
}
