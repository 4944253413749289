#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/MarkerMenu.h"
#include "look/PopIn.h"

#include <array>
#include <functional>
#include <memory>

class KorvaneAudioProcessor;

// The strip that shows the loaded sample and edits where the engine plays from: the loop edges,
// the seven cue markers and (with Shift) the needle. Audio files dropped on it are loaded as the
// new sample. It writes parameters only, each edit inside a change gesture.
class WaveformComponent : public juce::Component,
                          public juce::FileDragAndDropTarget,
                          public juce::ChangeListener,
                          public juce::Timer
{
public:
    explicit WaveformComponent (KorvaneAudioProcessor&);
    ~WaveformComponent() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override;

    // The extensions a drop is accepted for.
    static constexpr const char* acceptedExtensions = "wav;aif;aiff;mp3;flac;ogg";

    // Why the last dropped file could not be loaded, or that it loaded cut short, shown over the
    // view for a few seconds: a short reason and the file's name ("Not found: kick.wav"). Also passed to onStatus (when
    // set) so the editor can show it in its own status line.
    std::function<void (const juce::String&)> onStatus;
    juce::String getLoadFailureText() const;
    static constexpr double failureShowMs = 4000.0;

    // What a drop of `file` would fail on before any loading: a missing file, a folder or a file
    // of another kind, one that may not be read. Empty when the loader may try it.
    static juce::String checkDroppedFile (const juce::File& file);
    // The loader's outcome for `file` in the window's words: why it failed, or that it loaded cut
    // short ("Cut short: take.wav (0.005 s of 2.00 s)"); empty when the whole file loaded.
    static juce::String describeLoadOutcome (const juce::File& file, const juce::String& loaderOutcome);

    // Where the failure text is drawn: over the top of the waveform, or, while no sample is
    // loaded, in the place of the invitation's second line, clear of the drop icon and title.
    juce::Rectangle<int> getFailureBandBounds() const;
    // The ink of the drop icon of the empty view, its strokes included.
    juce::Rectangle<float> getDropIconBounds() const;

    // The open marker menu (a child of the top-level component), or null.
    MarkerMenu* getMarkerMenu() const noexcept { return markerMenu.get(); }

    bool isFileDragHovering() const noexcept { return fileDragHover; }

    // Time source of the empty-state pulse and of the failure text; tests step it by hand.
    void setClock (AnimationClock clockToUse);

    // Grid snap of a loop edge position p (0..1 of a sample of `lengthSeconds`) to steps of
    // `stepSeconds`; the ends of the sample never snap.
    static double snapToGrid (double p, double lengthSeconds, double stepSeconds);

private:
    KorvaneAudioProcessor& processor;
    juce::RangedAudioParameter* loopStartParameter = nullptr;
    juce::RangedAudioParameter* loopEndParameter = nullptr;
    juce::RangedAudioParameter* playParameter = nullptr;
    std::array<juce::RangedAudioParameter*, 7> cueParameters {};
    std::array<juce::RangedAudioParameter*, 3> cueOnParameters {};

    std::unique_ptr<MarkerMenu> markerMenu;
    int markerMenuSerial = 0;  // tells a late close message of a replaced menu from the current one

    juce::RangedAudioParameter* draggedParameter = nullptr;
    int draggedCue = -1;
    bool needleDragging = false;
    bool fileDragHover = false;

    juce::String failureText;
    double failureShownAtMs = 0.0;
    int dropSerial = 0;          // counts drops
    int shownOutcomeSerial = 0;  // the drop whose outcome is on show: an older one never replaces it
    AnimationClock clock;

    float loopStartValue() const;
    float loopEndValue() const;
    float cueValue (int index) const;
    bool isCueOn (int index) const;
    double sampleLengthSeconds() const;
    float positionOf (float x) const;

    void setNeedleFrom (float x);
    void endOpenGesture();
    void openMarkerMenu (const juce::MouseEvent&);
    void loadDroppedFile (const juce::File&);
    void showLoadOutcome (int serial, const juce::String& outcome);
    juce::Point<float> emptyViewCentre() const;

    void paintWithSample (juce::Graphics&, double lengthSeconds);
    void paintEmpty (juce::Graphics&);
    void paintDragHoverMarks (juce::Graphics&);
    void paintFailure (juce::Graphics&);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformComponent)
};
