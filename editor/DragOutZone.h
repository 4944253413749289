#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class KorvaneAudioProcessor;

// The PREPARE DRAG / DRAG WAV pill of the recorder page. A click writes the latest take as a
// 32-bit float WAV into Documents/KorvaneLab/Recordings in the background; once the processor
// reports the file ready, dragging the pill hands that file to the operating system's external
// file drag. Problems go to `onStatus` as texts for the recorder status line.
class DragOutZone : public juce::Component,
                    public juce::SettableTooltipClient,
                    public juce::Timer
{
public:
    // The texts this control reports itself (export failures arrive with the export's own text).
    struct Text
    {
        static constexpr const char* notReadyLabel = "PREPARE DRAG";
        static constexpr const char* readyLabel = "DRAG WAV";
        static constexpr const char* notPrepared = "Click PREPARE DRAG first; wait for the WAV to finish.";
        static constexpr const char* fileMissing = "The prepared WAV is missing; prepare it again.";
        static constexpr const char* dragRefused = "The host did not start the external file drag.";
        static constexpr const char* tooltip =
            "Click once to prepare a WAV in Documents/KorvaneLab/Recordings, then drag it into your DAW or "
            "file manager. The file is kept after closing the plugin.";
    };

    // A drag shorter than this (in pixels, straight-line) is still a click.
    static constexpr float dragThreshold = 5.0f;

    // Alpha byte of the white outline while the control is disabled; its icon and label are
    // then drawn in Palette::disabled.
    static constexpr juce::uint8 disabledOutlineAlpha = 16;

    explicit DragOutZone (KorvaneAudioProcessor&, std::function<void (const juce::String&)> onStatus = {});
    ~DragOutZone() override;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void timerCallback() override;

    // The prepared file is ready to be dragged: the processor has one and it is still the file
    // that was prepared (read on every paint).
    bool isReady() const;
    // The label the pill shows now.
    juce::String labelText() const;

    // The pill inside a control of the given size: centred in the bounds inset by 2 px, at most
    // 124 x 26.
    static juce::Rectangle<float> pillArea (int width, int height);

    // Outcome of a preparation (message thread): failures are passed on to `onStatus`; success
    // shows only through the label.
    void wavPrepared (const juce::String& outcome);

    // Receives status texts for the editor; may be empty.
    std::function<void (const juce::String&)> onStatus;

    // Starts the operating system's external drag of the files and says whether it started.
    // JUCE's own call by default; tests put a fake here because the real one needs a desktop.
    std::function<bool (const juce::StringArray& files)> startExternalDrag;

private:
    void report (const juce::String& text);

    KorvaneAudioProcessor& processor;
    juce::Point<float> pressPosition;
    bool dragStarted = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DragOutZone)
};
