#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <array>
#include <functional>
#include <memory>

#include "editor/CreditsOverlay.h"
#include "editor/DragOutZone.h"
#include "editor/HelpOverlay.h"
#include "editor/PlatterComponent.h"
#include "editor/WaveformComponent.h"
#include "look/KorvaneLookAndFeel.h"
#include "sequencer/SequencerDrawer.h"

class KorvaneAudioProcessor;

// The plug-in's window: a left column (wordmark, header buttons, disc, waveform and a bottom row
// of small controls) and a right-hand panel showing the PLATTER, PERFORMANCE or RECORDER page,
// with the sequencer drawer and the overlays over everything. It lives only while the host shows
// it: whatever must last sits in the processor's parameters and published fields, and a 16 ms
// timer is the one place that polls the engine. Its code is spread over files by concern; each
// group of private declarations below names the file that holds it.
class KorvaneAudioProcessorEditor : public juce::AudioProcessorEditor,
                                    public juce::KeyListener,
                                    public juce::Timer
{
public:
    explicit KorvaneAudioProcessorEditor (KorvaneAudioProcessor&);
    ~KorvaneAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void focusLost (FocusChangeType) override;
    void focusOfChildComponentChanged (FocusChangeType) override;
    void resized() override;

    // The key-listener forms below take the cut keys; the component's own forms stay as they are.
    using juce::AudioProcessorEditor::keyPressed;
    using juce::AudioProcessorEditor::keyStateChanged;
    bool keyPressed (const juce::KeyPress&, juce::Component* originatingComponent) override;
    bool keyStateChanged (bool isKeyDown, juce::Component* originatingComponent) override;

    void timerCallback() override;

    // Shows a transient message in the recorder status line for 4 seconds.
    void setStatus (const juce::String& text);

    // Window size rules.
    static constexpr int defaultWidth = 1040, defaultHeight = 760;
    static constexpr int minWidth = 880, minHeight = 643;
    static constexpr int maxWidth = 1560, maxHeight = 1140;

    // Pages of the right-hand panel, and the drawer.
    enum Page { platterPage = 0, performancePage = 1, recorderPage = 2, sequencerPage = 3 };

private:
    friend class KorvaneEditorTestAccess;

    // What the recorder is doing, read once a tick for the status line and the buttons.
    struct RecorderActivity
    {
        bool recording = false, armed = false, previewing = false, hasTake = false, exportBusy = false;
    };

    // KorvaneAudioProcessorEditor.cpp: construction and the controls' set-up.
    void setUpCaption (juce::Label&, const juce::String& text);
    void setUpKnob (juce::Slider&);
    static juce::String formatSpeedValue (double value);
    void onKeyFaderClicked();
    void toggleLiveTake();
    // The clock of the status line, the cut-key texts and the animations (ms).
    double nowMs() const;

    // EditorBpmField.cpp: the BPM value, typed in place.
    void setUpBpmField();
    void showBpmValue (float value);
    void onBpmEditorShown();
    void commitBpmText();
    void animateBpmFocusUnderline (double dt);

    // EditorPages.cpp: which page the right-hand panel shows, and the slide and fade between them.
    void toggleSettingsPage();
    void toggleRecorderPage();
    void toggleSequencerPage();
    void togglePanelPage (bool& open, juce::Component* const* controls, size_t count);
    // The controls of each group, one list each: the page toggles show them, the page animation
    // slides and fades them.
    std::array<juce::Component*, 20> performancePageControls();
    std::array<juce::Component*, 13> recorderPageControls();
    std::array<juce::Component*, 17> platterPageControls();
    std::array<juce::Component*, 11> leftColumnControls();
    void updatePageAnimation();
    void applyGroup (juce::Component* const* controls, size_t count, float offset, float& applied, float alpha);

    // EditorRefresh.cpp: the 16 ms tick; the live take, the platter's state chip and the header.
    void refreshLiveTake();
    void refreshPlatterStateChip();
    RecorderActivity readRecorderActivity() const;
    void animateRecordingHighlight (double now, bool recording);
    void animateHeaderButtons (double now, const RecorderActivity&);
    void animateHeaderButton (double nowMs, juce::Button&, bool active);

    // EditorCutKeys.cpp: the cut keys, their capture, and the learned MIDI cut.
    void onLearnMidiCutClicked();
    void adoptLearnedCutBinding();
    void beginCutKeyCapture();
    void beginExtraCutKeyCapture (int slot);
    int storedCutKey (int slot) const;
    int effectiveCutKey (int slot) const;
    int cutKeySlotFor (int code, int exceptSlot) const;
    static bool isReservedCutKey (int code);
    void setCutKeyCode (int slot, int code);
    void markCutKeyInUse (int slot);
    juce::String cutKeyText (int slot) const;
    void refreshCutKeyButtons();
    void pollCutKeys();
    bool isCutKeyDown (int code) const;
    // The keyboard focus left the editor and all its children: the disc, the held cut keys and a
    // key capture are let go.
    void keyboardFocusLeftEditor();

    // EditorRecorder.cpp: the RECORDER page and export.
    void sendRecorderCommand (int command);
    void chooseExportFile();
    // The file named in the dialog: exported as the ".wav" rule names it, after asking when
    // that rule would replace an existing file the dialog never showed.
    void exportChosenFile (const juce::File& chosen);
    void exportToFile (const juce::File&);
    void askWithAlertWindow (const juce::File& target, std::function<void (bool)> answer);
    // The chosen file with the extension ".wav" (any case) kept, or put in place of another.
    static juce::File wavTarget (const juce::File& chosen);
    void exportFinished (const juce::String& error, const juce::String& path);
    void refreshRecorderStatusLine (double now, const RecorderActivity&);
    void refreshRecorderButtons (const RecorderActivity&);

    // EditorHelp.cpp: the usage guide and the credits, and what each guide page lights.
    void openHelp();
    void openCredits();
    void updateHelpTarget();
    juce::Rectangle<float> helpTargetOf (HelpTopic);
    juce::Rectangle<float> drawerHelpTarget (SequencerDrawer::HelpPart);
    juce::Rectangle<float> toggleHelpBounds (juce::ToggleButton&, float dx);
    juce::Rectangle<float> knobHelpBounds (juce::Slider&, juce::Label&);
    juce::Rectangle<float> textButtonHelpBounds (juce::Label&);

    // EditorLayout.cpp: layout and painting.
    void paintSectionTitle (juce::Graphics&, const juce::String& text, float dx);
    void paintPlatterSection (juce::Graphics&);
    void paintPerformanceSection (juce::Graphics&);
    void paintRecorderSection (juce::Graphics&);

    //==============================================================================
    KorvaneAudioProcessor& processorRef;
    KorvaneLookAndFeel lookAndFeel;
    juce::Image backgroundCache;
    float backgroundScale = 0.0f;

    WaveformComponent waveform;
    PlatterComponent platter;

    juce::Label platterCaption, speedCaption, inertiaCaption, spinUpCaption, brakeCaption, crossfaderCaption,
        sampleGainCaption, boundaryCaption, bpmCaption, gridCaption, snapCaption, curveCaption, faderLagCaption;
    juce::Label bpmValueLabel;

    juce::Slider speedKnob { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow };
    juce::Slider inertiaKnob { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow };
    juce::Slider spinUpKnob { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow };
    juce::Slider brakeKnob { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow };
    juce::Slider sampleGainKnob { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow };
    juce::Slider crossfaderSlider { juce::Slider::LinearHorizontal, juce::Slider::TextBoxBelow };
    juce::Slider faderLagKnob { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow };

    juce::ToggleButton triggerToggle { "TRIGGER" }, triggerModeToggle, motorToggle, reverseToggle { "REVERSE" },
        keyFaderToggle { "KEY = FADER" }, bpmSyncToggle { "BPM SYNC" }, snapToggle /* named by snapCaption */,
        invertToggle { "INVERT" }, cutOpensToggle { "CUT OPENS" };

    juce::TextButton cutKeyButton { "CUT KEY: X" }, learnMidiCutButton { "LEARN MIDI CUT" };
    std::array<juce::TextButton, 2> extraCutKeyButtons;
    std::array<juce::Label, 2> extraCutKeyLabels;
    juce::Label cutKeyCaption, learnedBindingLabel;

    juce::TextButton helpButton { "?" }, creditsButton, settingsButton { "SETTINGS" }, headerRecButton { "REC" },
        seqButton { "SEQ" }, curveRecButton;
    juce::TextButton recButton { "REC" }, stopButton { "STOP" }, playButton { "PLAY" }, clearButton { "CLEAR" },
        undoButton { "UNDO" }, exportButton { "EXPORT" };

    juce::ComboBox boundaryCombo, gridCombo, faderCurveCombo, dragModeCombo, recordLengthCombo, recordStartCombo,
        bitDepthCombo;

    juce::Slider sensitivitySlider { juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight };
    juce::Slider handSmoothingSlider { juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight };

    juce::ToggleButton trimToggle { "TRIM" }, normalizeToggle { "NORMALIZE" };
    juce::Label sensitivityCaption, handSmoothingCaption, recorderStatusLabel;

    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;

    std::unique_ptr<SliderAttachment> speedAttachment, inertiaAttachment, spinUpAttachment, brakeAttachment,
        sampleGainAttachment, crossfaderAttachment, faderLagAttachment;
    std::unique_ptr<ButtonAttachment> triggerAttachment;
    std::unique_ptr<juce::ParameterAttachment> bpmAttachment;
    std::unique_ptr<ButtonAttachment> triggerModeAttachment, snapAttachment, motorAttachment, keyFaderAttachment,
        bpmSyncAttachment, reverseAttachment, invertAttachment, cutOpensAttachment;
    std::unique_ptr<SliderAttachment> sensitivityAttachment, handSmoothingAttachment;
    std::unique_ptr<ButtonAttachment> trimAttachment, normalizeAttachment;
    std::unique_ptr<ComboBoxAttachment> gridAttachment, boundaryAttachment, faderCurveAttachment, dragModeAttachment,
        recordLengthAttachment, recordStartAttachment;

    std::unique_ptr<DragOutZone> dragOutZone;
    std::unique_ptr<SequencerDrawer> sequencerDrawer;
    std::unique_ptr<HelpOverlay> helpOverlay;
    std::unique_ptr<CreditsOverlay> creditsOverlay;
    std::unique_ptr<juce::FileChooser> exportChooser;
    // The "Replace existing file?" question while it is open. It belongs to this window as the
    // save dialog does: it is a desktop window of its own and modal, so left behind it would
    // stay on screen and block every click on the next editor of this plug-in.
    std::unique_ptr<juce::AlertWindow> replaceQuestion;
    int replaceQuestionSerial = 0;  // tells a late answer of a replaced question from the open one

    juce::String statusText;
    double statusExpiryMs = 0.0;

    int captureSlot = -1, inUseSlot = -1;
    double inUseUntilMs = 0.0;
    int heldCutKeys = 0;

    juce::Rectangle<float> logoBounds, panelBounds;
    juce::Rectangle<int> platterPageBounds, cutHintBounds;
    int cutDividerY = 0;
    std::array<juce::Rectangle<int>, 4> groupTitleBounds;

    bool settingsOpen = false, recorderOpen = false, sequencerOpen = false;

    float sequencerPosition = 0.0f, settingsPosition = 0.0f, recorderPosition = 0.0f;
    float sequencerVelocity = 0.0f, settingsVelocity = 0.0f, recorderVelocity = 0.0f;
    float mainOffsetApplied = -1.0f, settingsOffsetApplied = -1.0f, recorderOffsetApplied = -1.0f,
          leftColumnOffsetApplied = -1.0f, drawerOffsetApplied = -1.0f;
    bool pagesWereAnimating = false;
    float mainPageAlpha = 1.0f, settingsPageAlpha = 0.0f, recorderPageAlpha = 0.0f;
    float mainSlideX = 0.0f, settingsSlideX = 0.0f, recorderSlideX = 0.0f, leftColumnShift = 0.0f;
    int currentPage = platterPage, previousPage = platterPage;
    double lastAnimationMs = 0.0;

    int lastCurveState = 0;
    double lastTickMs = 0.0;

    // Tests step time by hand through this; empty means the high-resolution counter.
    std::function<double()> clock;

    // Asks, without blocking, whether the export may replace `target`; `answer` runs later with
    // the reply. An alert window; tests answer in its place.
    std::function<void (const juce::File& target, std::function<void (bool replace)> answer)> askToReplace;

    // Hosts rarely provide one, and without it no control's tooltip would ever show. A child of
    // the window, so it lives and goes with it.
    juce::TooltipWindow tooltipWindow { this, 700 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KorvaneAudioProcessorEditor)
};
