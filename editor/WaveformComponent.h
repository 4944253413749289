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

    // Why the last dropped file could not be loaded, shown over the view for a few seconds.
    // Also passed to onStatus (when set) so the editor can show it in its own status line.
    std::function<void (const juce::String&)> onStatus;
    juce::String getLoadFailureText() const;
    static constexpr double failureShowMs = 4000.0;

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
    void showLoadOutcome (const juce::String& outcome);

    void paintWithSample (juce::Graphics&, double lengthSeconds);
    void paintEmpty (juce::Graphics&);
    void paintDragHoverMarks (juce::Graphics&);
    void paintFailure (juce::Graphics&);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformComponent)
};
