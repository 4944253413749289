#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/HandSpeedEstimator.h"
#include "editor/HandTravelLedger.h"

#include <functional>
#include <memory>

class KorvaneAudioProcessor;

// The drawn turntable disc. A left press on the disc holds the platter: the pointer's travel
// becomes revolutions, a 6 ms filter turns them into a hand speed (1.0 = 33 1/3 rpm) written to
// `handSpeed` while `mouseTouch` is on; the right button held meanwhile writes `mouseCut`. A right
// press on the disc alone cuts too, for as long as it is held, without touching the platter.
// Every 16 ms the disc is redrawn at the rotation the engine published, whoever turns the
// platter. Message thread only.
class PlatterComponent : public juce::Component,
                         public juce::Timer
{
public:
    explicit PlatterComponent (KorvaneAudioProcessor&);
    ~PlatterComponent() override;

    // Lets go of the disc: hand speed, touch and cut back at 0, every gesture of the grab closed,
    // the pointer visible again where the press happened; a cut held by a right press alone ends
    // too. Nothing when neither is held.
    void releaseGrab();

    bool isGrabbing() const noexcept { return grabbing; }
    // A right press on the disc holds `mouseCut` on, without a grab.
    bool isCuttingWithoutGrab() const noexcept { return cutWithoutGrab; }

    //==============================================================================
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void timerCallback() override;

    //==============================================================================
    // The pointer that holds the disc. While held it moves without bounds and is hidden; on
    // release it reappears where the press happened. The real one drives JUCE's mouse source;
    // a view without a display (tests) swaps in its own, since asking the windowing system for
    // the pointer needs one.
    struct HeldPointer
    {
        virtual ~HeldPointer() = default;
        virtual juce::Point<float> getScreenPosition() = 0;
        virtual void hideAndUnbound() = 0;
        virtual void revealAt (juce::Point<float> screenPosition) = 0;
    };

    using PointerFactory = std::function<std::unique_ptr<HeldPointer> (const juce::MouseInputSource&)>;
    void setPointerFactory (PointerFactory factory);

    // Milliseconds on a steady clock; juce::Time::getMillisecondCounterHiRes unless replaced.
    void setClock (std::function<double()> clock);

    // Disc geometry as fractions of min(width, height).
    static constexpr float grabRadiusFactor = 0.475f;
    static constexpr float bodyRadiusFactor = 0.47f;
    static constexpr float artworkOfBody = 0.965f;
    static constexpr float centreOfArtwork = 0.19f;
    static constexpr float holeOfCentre = 0.68f;

    // Hand-speed changes smaller than this are not sent.
    static constexpr float minHandSpeedChange = 0.0005f;

    // Physical pixel scale the cached layers were last rendered at (0 before the first paint),
    // and how many times they have been rendered.
    float getCachedScale() const noexcept { return cachedScale; }
    int getLayerRenderCount() const noexcept { return layerRenderCount; }

private:
    void updateHandSpeed (double nowMs);
    void setHandSpeed (float speed);
    void followRightButton (bool down);
    void endCutWithoutGrab();
    void resyncSentHandSpeed();
    void renderLayers (float scale, int physicalWidth, int physicalHeight);
    double now() const;
    double publishedRotation() const;

    static void writeParameter (juce::RangedAudioParameter*, float plainValue);
    static void beginGesture (juce::RangedAudioParameter*);
    static void endGesture (juce::RangedAudioParameter*);

    KorvaneAudioProcessor& processor;

    juce::Image artworkImage;  // rotating layer: the artwork on its ring
    juce::Image bodyImage;     // static layer: the body with its gradient and rim lines
    float cachedScale = 0.0f;
    int layerRenderCount = 0;

    juce::RangedAudioParameter* handSpeedParameter = nullptr;
    juce::RangedAudioParameter* mouseTouchParameter = nullptr;
    juce::RangedAudioParameter* mouseCutParameter = nullptr;

    std::atomic<float>* dragModeValue = nullptr;
    std::atomic<float>* mouseSensitivityValue = nullptr;
    std::atomic<float>* mouseInvertValue = nullptr;
    std::atomic<float>* handSpeedValue = nullptr;
    std::atomic<float>* boundaryModeValue = nullptr;

    std::unique_ptr<HeldPointer> dragSource;
    PointerFactory pointerFactory;
    std::function<double()> clock;

    juce::Point<float> grabScreenPosition;
    juce::Point<float> lastMousePosition;
    juce::Point<float> lastDragScreenPosition;  // the pointer on the screen at the last handled press or drag
    double lastAngle = 0.0;
    bool angleKnown = false;  // false while the pointer has not yet left the centre since the press
    HandSpeedEstimator hand;
    HandTravelLedger travel;
    float lastSentHandSpeed = 0.0f;
    bool invertDrag = false;
    bool grabbing = false;
    bool cutHeld = false;         // the right button holds `mouseCut` on (its gesture is open)
    bool cutWithoutGrab = false;  // ... and it began with a right press alone, the disc not held
    bool handGestureOpen = false;
    bool touchGestureOpen = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlatterComponent)
};
