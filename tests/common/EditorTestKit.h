/*
 * Gives editor tests reach into the editor's private controls, handlers and animation state, plus
 * a gtest fixture that owns a processor and the editor it creates. EditorFixture builds the
 * processor through its OwnProcessor base, makes the editor with createEditor, then binds a
 * KorvaneEditorTestAccess to it. Tests drive the editor through that access: tick stands in for
 * the timer, click and pump turn the message loop, and setClock with a ManualClock lets a test
 * choose when time passes, with settle running the page animation to rest. The fixture's
 * destructor deletes the editor before the processor.
 */
#pragma once

#include "common/OwnProcessor.h"
#include "editor/KorvaneAudioProcessorEditor.h"
#include "processor/KorvaneAudioProcessor.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

// Reaches the editor's controls and state the way its own code does.
class KorvaneEditorTestAccess
{
public:
    using Editor = KorvaneAudioProcessorEditor;
    // Holds a reference only, so it is usable only while the editor lives; the fixture's
    // destructor resets the editor, after which this access must not be used.
    explicit KorvaneEditorTestAccess (Editor& e) : editor (e) {}

    // Public, so a test can reach any editor member that no accessor below wraps.
    Editor& editor;

    // Controls.
    juce::Slider& speedKnob()          { return editor.speedKnob; }
    juce::Slider& inertiaKnob()        { return editor.inertiaKnob; }
    juce::Slider& spinUpKnob()         { return editor.spinUpKnob; }
    juce::Slider& brakeKnob()          { return editor.brakeKnob; }
    juce::Slider& sampleGainKnob()     { return editor.sampleGainKnob; }
    juce::Slider& crossfaderSlider()   { return editor.crossfaderSlider; }
    juce::Slider& faderLagKnob()       { return editor.faderLagKnob; }
    juce::Slider& sensitivitySlider()  { return editor.sensitivitySlider; }
    juce::Slider& handSmoothingSlider(){ return editor.handSmoothingSlider; }

    juce::ToggleButton& triggerToggle()     { return editor.triggerToggle; }
    juce::ToggleButton& triggerModeToggle() { return editor.triggerModeToggle; }
    juce::ToggleButton& motorToggle()       { return editor.motorToggle; }
    juce::ToggleButton& reverseToggle()     { return editor.reverseToggle; }
    juce::ToggleButton& keyFaderToggle()    { return editor.keyFaderToggle; }
    juce::ToggleButton& bpmSyncToggle()     { return editor.bpmSyncToggle; }
    juce::ToggleButton& snapToggle()        { return editor.snapToggle; }
    juce::ToggleButton& invertToggle()      { return editor.invertToggle; }
    juce::ToggleButton& cutOpensToggle()    { return editor.cutOpensToggle; }
    juce::ToggleButton& trimToggle()        { return editor.trimToggle; }
    juce::ToggleButton& normalizeToggle()   { return editor.normalizeToggle; }

    juce::ComboBox& gridCombo()         { return editor.gridCombo; }
    juce::ComboBox& boundaryCombo()     { return editor.boundaryCombo; }
    juce::ComboBox& faderCurveCombo()   { return editor.faderCurveCombo; }
    juce::ComboBox& dragModeCombo()     { return editor.dragModeCombo; }
    juce::ComboBox& recordLengthCombo() { return editor.recordLengthCombo; }
    juce::ComboBox& recordStartCombo()  { return editor.recordStartCombo; }
    juce::ComboBox& bitDepthCombo()     { return editor.bitDepthCombo; }

    juce::TextButton& cutKeyButton()        { return editor.cutKeyButton; }
    // The index goes straight into extraCutKeyButtons with no range check here; performancePage
    // lists entries 0 and 1.
    juce::TextButton& extraCutKeyButton (int i) { return editor.extraCutKeyButtons[(size_t) i]; }
    juce::TextButton& learnMidiCutButton()  { return editor.learnMidiCutButton; }
    juce::TextButton& helpButton()          { return editor.helpButton; }
    juce::TextButton& creditsButton()       { return editor.creditsButton; }
    juce::TextButton& settingsButton()      { return editor.settingsButton; }
    juce::TextButton& headerRecButton()     { return editor.headerRecButton; }
    juce::TextButton& seqButton()           { return editor.seqButton; }
    juce::TextButton& curveRecButton()      { return editor.curveRecButton; }
    juce::TextButton& recButton()           { return editor.recButton; }
    juce::TextButton& stopButton()          { return editor.stopButton; }
    juce::TextButton& playButton()          { return editor.playButton; }
    juce::TextButton& clearButton()         { return editor.clearButton; }
    juce::TextButton& undoButton()          { return editor.undoButton; }
    juce::TextButton& exportButton()        { return editor.exportButton; }

    juce::Label& platterCaption()       { return editor.platterCaption; }
    juce::Label& bpmValueLabel()        { return editor.bpmValueLabel; }
    juce::Label& learnedBindingLabel()  { return editor.learnedBindingLabel; }
    juce::Label& recorderStatusLabel()  { return editor.recorderStatusLabel; }
    juce::Label& speedCaption()         { return editor.speedCaption; }
    juce::Label& crossfaderCaption()    { return editor.crossfaderCaption; }
    juce::Label& cutKeyCaption()        { return editor.cutKeyCaption; }
    juce::Label& bpmCaption()           { return editor.bpmCaption; }
    juce::Label& gridCaption()          { return editor.gridCaption; }
    juce::Label& snapCaption()          { return editor.snapCaption; }
    juce::Label& boundaryCaption()      { return editor.boundaryCaption; }

    juce::Component& waveform()         { return editor.waveform; }
    PlatterComponent& platter()         { return editor.platter; }
    // These return the raw pointers of the editor's owning pointers: null whenever the editor
    // holds none, and still owned by the editor.
    DragOutZone* dragOutZone()          { return editor.dragOutZone.get(); }
    SequencerDrawer* sequencerDrawer()  { return editor.sequencerDrawer.get(); }
    HelpOverlay* helpOverlay()          { return editor.helpOverlay.get(); }
    CreditsOverlay* creditsOverlay()    { return editor.creditsOverlay.get(); }

    // Handlers and steps.
    void tick()                                       { editor.timerCallback(); }
    // sendNotificationSync makes the label's listeners run before this returns, so the editor
    // handles the text at once, as it handles an edited label.
    void commitBpmText (const juce::String& text)     { editor.bpmValueLabel.setText (text, juce::sendNotificationSync); }
    // The editor itself is passed as the component the key came from.
    bool press (const juce::KeyPress& key)            { return editor.keyPressed (key, &editor); }
    // These call the editor's export steps directly, skipping the button and any file chooser.
    void exportFinished (const juce::String& error, const juce::String& path) { editor.exportFinished (error, path); }
    void exportToFile (const juce::File& file)        { editor.exportToFile (file); }
    void exportChosenFile (const juce::File& chosen)  { editor.exportChosenFile (chosen); }
    // Answers the question about replacing a file in place of the alert window.
    void setAskToReplace (std::function<void (const juce::File&, std::function<void (bool)>)> ask) { editor.askToReplace = std::move (ask); }
    // The window's own question, as the editor asks it when no test answers in its place.
    void askWithAlertWindow (const juce::File& target, std::function<void (bool)> answer) { editor.askWithAlertWindow (target, std::move (answer)); }
    // Null while the editor holds no replace question.
    juce::AlertWindow* replaceQuestion() const        { return editor.replaceQuestion.get(); }
    // Static, so a test can check the target name without an editor.
    static juce::File wavTarget (const juce::File& f) { return KorvaneAudioProcessorEditor::wavTarget (f); }
    // A test on the manual clock drives every tick itself: the real 16 ms timer would also tick
    // whenever a click pumps the message loop, at a time the test did not choose.
    void setClock (std::function<double()> c)         { editor.clock = std::move (c); editor.stopTimer(); }
    // Reports the focus loss as focusChangedDirectly, which is the cause the editor's focusLost
    // receives.
    void loseFocus()                                  { editor.focusLost (juce::Component::focusChangedDirectly); }

    // State.
    bool settingsOpen() const   { return editor.settingsOpen; }
    bool recorderOpen() const   { return editor.recorderOpen; }
    bool sequencerOpen() const  { return editor.sequencerOpen; }
    int currentPage() const     { return editor.currentPage; }
    // Read as the editor holds them at the moment of the call; after settle they are the resting
    // values.
    float mainPageAlpha() const     { return editor.mainPageAlpha; }
    float settingsPageAlpha() const { return editor.settingsPageAlpha; }
    float recorderPageAlpha() const { return editor.recorderPageAlpha; }
    float settingsPosition() const  { return editor.settingsPosition; }
    float settingsSlideX() const    { return editor.settingsSlideX; }
    float mainSlideX() const        { return editor.mainSlideX; }
    float recorderSlideX() const    { return editor.recorderSlideX; }
    int captureSlot() const     { return editor.captureSlot; }
    int heldCutKeys() const     { return editor.heldCutKeys; }
    juce::Rectangle<float> panelBounds() const { return editor.panelBounds; }
    juce::Rectangle<int> cutHintBounds() const { return editor.cutHintBounds; }
    // Like extraCutKeyButton, the index is used unchecked.
    juce::Rectangle<int> groupTitle (int i) const { return editor.groupTitleBounds[(size_t) i]; }
    // A reference into the editor, valid only while the editor lives.
    const juce::Image& backgroundCache() const { return editor.backgroundCache; }

    // The controls of each page group, as the page animation moves them.
    std::vector<juce::Component*> platterPage()
    {
        // Each call builds a fresh list of pointers into the editor; they stay valid only while
        // the editor lives.
        auto& e = editor;
        return { &e.speedKnob, &e.sampleGainKnob, &e.inertiaKnob, &e.spinUpKnob, &e.brakeKnob, &e.crossfaderSlider,
                 &e.motorToggle, &e.reverseToggle, &e.cutKeyButton, &e.cutKeyCaption, &e.cutOpensToggle, &e.speedCaption,
                 &e.sampleGainCaption, &e.inertiaCaption, &e.spinUpCaption, &e.brakeCaption, &e.crossfaderCaption };
    }
    std::vector<juce::Component*> performancePage()
    {
        auto& e = editor;
        return { &e.faderLagKnob, &e.faderCurveCombo, &e.keyFaderToggle, &e.triggerToggle, &e.triggerModeToggle,
                 &e.bpmSyncToggle, &e.dragModeCombo, &e.invertToggle, &e.sensitivityCaption, &e.sensitivitySlider,
                 &e.handSmoothingCaption, &e.handSmoothingSlider, &e.learnMidiCutButton, &e.learnedBindingLabel,
                 &e.curveCaption, &e.faderLagCaption, &e.extraCutKeyLabels[0], &e.extraCutKeyLabels[1],
                 &e.extraCutKeyButtons[0], &e.extraCutKeyButtons[1] };
    }
    std::vector<juce::Component*> recorderPage()
    {
        auto& e = editor;
        return { &e.recButton, &e.stopButton, &e.playButton, &e.clearButton, &e.undoButton, &e.exportButton,
                 &e.recorderStatusLabel, &e.recordLengthCombo, &e.recordStartCombo, &e.bitDepthCombo,
                 &e.trimToggle, &e.normalizeToggle, e.dragOutZone.get() };
    }
    std::vector<juce::Component*> leftColumn()
    {
        auto& e = editor;
        return { &e.waveform, &e.platter, &e.platterCaption, &e.bpmCaption, &e.bpmValueLabel, &e.gridCaption, &e.gridCombo,
                 &e.snapCaption, &e.snapToggle, &e.boundaryCaption, &e.boundaryCombo };
    }
    std::vector<juce::Component*> headerButtons()
    {
        auto& e = editor;
        return { &e.curveRecButton, &e.settingsButton, &e.seqButton, &e.headerRecButton, &e.helpButton };
    }
};

namespace editortest
{
// The window sizes the editor is checked at: its smallest, its default and its largest.
struct Size { int w, h; };
// All three share the same width-to-height ratio: 880 / 643, 1040 / 760 and 1560 / 1140 each come
// to about 1.37, and the largest is 1.5 times the default.
inline constexpr Size sizes[] = { { 880, 643 }, { 1040, 760 }, { 1560, 1140 } };

// Formats a rectangle for a failure message, e.g. x 10, y 20, 300 by 40 prints as "(10, 20, 300 x
// 40)".
inline std::string str (juce::Rectangle<int> r)
{
    std::ostringstream s;
    s << "(" << r.getX() << ", " << r.getY() << ", " << r.getWidth() << " x " << r.getHeight() << ")";
    return s.str();
}

// A button click as the user makes it; JUCE delivers it through the message loop.
inline void click (juce::Button& button)
{
    // The 5 ms turn of the loop that follows is what lets the click reach the button's handlers
    // before this returns.
    button.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}

// A clock the test steps by hand, for the status line and the animations.
struct ManualClock
{
    // Read afresh on every call of the clock function, so a test's later change to it is seen by
    // the next tick.
    double nowMs = 100000.0;
    // The lambda captures this, so the ManualClock must outlive every editor that holds the
    // function.
    std::function<double()> function() { return [this] { return nowMs; }; }
};

// Bases are built before members, so OwnProcessor has readied JUCE and made the processor before
// the editor member below is created from it.
struct EditorFixture : ::testing::Test, OwnProcessor
{
    // Declared before access, so access binds to an editor that already exists.
    std::unique_ptr<KorvaneAudioProcessorEditor> editor = makeEditor (*processor);
    KorvaneEditorTestAccess access { *editor };

    // Runs the page animation to rest: 2 s of 16 ms ticks on the access's clock.
    void settle (double& clockMs)
    {
        // 125 ticks of 16 ms make 2000 ms; clockMs must be the value the editor's clock reads,
        // such as ManualClock::nowMs, or the ticks see no time pass.
        for (int i = 0; i < 125; ++i)
        {
            clockMs += 16.0;
            access.tick();
        }
    }

    static std::unique_ptr<KorvaneAudioProcessorEditor> makeEditor (KorvaneAudioProcessor& p)
    {
        // dynamic_cast gives null if createEditor returns some other editor type; the unique_ptr
        // then takes ownership of whatever pointer results.
        auto* created = dynamic_cast<KorvaneAudioProcessorEditor*> (p.createEditor());
        return std::unique_ptr<KorvaneAudioProcessorEditor> (created);
    }

    // Deletes the editor first, then the processor it was created from, before any member or base
    // is destroyed.
    ~EditorFixture() override
    {
        editor.reset();
        processor.reset();
    }

    // Turns the message loop for `ms` milliseconds, 30 by default, so that work posted to the
    // message thread runs.
    void pump (int ms = 30) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }
};
}
