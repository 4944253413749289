#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "patterns/PatternModel.h"
#include "sequencer/EnvelopeCanvas.h"
#include "sequencer/SegmentBank.h"
#include "sequencer/SegmentLibrary.h"
#include "sequencer/SegmentPlacement.h"
#include "sequencer/SequencerKeyboard.h"

#include <array>
#include <memory>

class KorvaneAudioProcessor;

// The full-window pattern editor shown over the editor's pages while the sequencer page is open:
// the slot keyboard, the curve canvas, the segment strip and a column of controls on the right.
// It edits a private copy of the selected slot's pattern and commits every change at once into
// the processor's pattern bank, which publishes it to the audio thread. It also turns a finished
// live take into the pattern of a slot.
//
// Message thread only. The bank is reached only through its own API (copies in, copies out); no
// pointer into the bank is kept across calls, because a host may restore the state, and with it
// the bank, from another thread.
class SequencerDrawer : public juce::Component,
                        public juce::DragAndDropContainer,
                        private juce::Timer
{
public:
    // segmentFolder: where user segments are read from (tests pass a folder of their own).
    explicit SequencerDrawer (KorvaneAudioProcessor&, juce::File segmentFolder = SegmentLibrary::defaultFolder());
    ~SequencerDrawer() override;

    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    //==============================================================================
    void selectSlot (int slot);
    void refreshFromSlot();
    void commitPattern();
    void setStatus (const juce::String& text);
    void applyLiveTake();
    void setPatternLength (float beats);
    void updateInfinityToggle();

    // Segment operations, handed to the placement helper.
    void useSegment (int index)                  { placement.useSegment (index); }
    void dropSegment (int index, float x)        { placement.dropSegment (index, x); }
    void resizePlacement (float widthBeats, float scale) { placement.resizePlacement (widthBeats, scale); }
    void rebuildSegmentLibrary();
    void showSegmentMenu (int index);

    // "+ SEG": the edited pattern becomes a new user segment, named after it. The status line
    // says whether it was saved, or why not.
    void saveAsSegment();

    // LOAD: a pattern file from any folder becomes the slot's pattern the way a click on a
    // segment makes it (one undo step). A file it cannot use leaves the slot as it is, and the
    // status line says why; a cancelled chooser changes nothing.
    void loadPattern();
    void loadPatternFile (const juce::File& file);

    // How LOAD asks for a file: it calls `done` with the chosen file, or with no file (a null
    // juce::File) when the user cancels. A file chooser by default; tests answer themselves.
    std::function<void (std::function<void (const juce::File&)> done)> chooseFileToLoad;

    // PRESET: a menu of the user segments, the factory patterns and the basic patterns by name;
    // the chosen one becomes the slot's pattern as LOAD makes a file's.
    juce::PopupMenu createPresetMenu();
    void showPresetMenu();
    void applyPresetChoice (int result);

    // The parts of the drawer the SEQUENCER help explains, one per page of it, and the area of
    // each in the drawer's coordinates.
    enum class HelpPart { noteSlots, curves, patternLength, gridAndPlayback, smoothing, segmentLibrary };
    juce::Rectangle<int> helpTarget (HelpPart part) const;

    // The timer's work; public so that tests can drive it without waiting.
    void timerCallback() override;

    // What the status line says after a change that leaves a point out of the needle's reach.
    static constexpr const char* topSpeedText = "TOP SPEED  -  THE NEEDLE CANNOT REACH THIS POINT";

    // "C5" .. "B5" for 60 .. 71: middle C is octave 5.
    static juce::String noteName (int note);

    // "2 BTS", "1.5 BTS".
    static juce::String lengthText (float beats);

    //==============================================================================
    KorvaneAudioProcessor& processor;

    SequencerKeyboard keyboard;
    EnvelopeCanvas canvas;
    SegmentLibrary library;
    SegmentPlacement placement { library };
    SegmentBank segmentBank;

    KorvanePatternPreset pattern;   // the working copy; the canvas edits it in place
    int selectedSlot = 0;           // read by the editor
    int takeSlot = 0;               // written by the editor when it arms a take
    int seenVersion = 0;
    bool updatingControls = false;

    juce::String titleText, statusText;

    juce::ToggleButton seqOnToggle { "SEQ ON" }, squareCutsToggle { "SQUARE CUTS" },
                       loopToggle { "LOOP" }, infinityToggle { "INFINITY" };
    juce::TextButton undoButton { "UNDO" }, redoButton { "REDO" }, halveButton { "/2" },
                     shorterButton { "-" }, longerButton { "+" }, doubleButton { "x2" };
    juce::TextButton saveSegmentButton { "+ SEG" };   // beside the segment strip
    juce::TextButton loadButton { "LOAD" }, presetButton { "PRESET" };  // under the length row
    juce::ComboBox gridBox;
    juce::Slider smoothKnob, humanizeKnob, backspinKnob;
    juce::Label smoothCaption, humanizeCaption, backspinCaption;

    // Declared after the controls: destroyed before them.
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> seqEnabledAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> smoothAttachment, humanizeAttachment,
                                                                           backspinAttachment;

    juce::Rectangle<int> sectionTitleArea, titleArea, statusArea, lengthArea, patternCaptionArea, gridCaptionArea,
                         feelCaptionArea, editCaptionArea, hintArea, segmentsCaptionArea;
    std::array<int, 4> separatorY {};
    juce::Rectangle<float> panelArea;
    int splitX = 0, splitY = 0;

    juce::Image backgroundCache;
    float backgroundScale = 0.0f;

    static constexpr int timerIntervalMs = 33;

private:
    void setupKnob (juce::Slider&, juce::Label&, const juce::String& caption, const juce::String& tooltip);
    void toggleChanged (juce::ToggleButton&);
    void gridChanged();
    void repaintTitleAndStatus();
    void dropUncollectedTake();
    void wirePlacement();
    void openFileChooser (std::function<void (const juce::File&)> done);

    std::unique_ptr<juce::FileChooser> fileChooser;
    std::vector<KorvanePatternPreset> presetChoices;  // what the open PRESET menu offers, by item ID - 1

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SequencerDrawer)
};
