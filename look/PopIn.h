#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Milliseconds on a steady clock. Animations take one so tests can step time.
using AnimationClock = std::function<double()>;
double hiResClockMs();

// The springy zoom-and-fade of a freshly shown component. It owns itself: it deletes itself when
// it ends (450 ms) or at the first step after its component is gone.
class PopInAnim : public juce::Timer
{
public:
    explicit PopInAnim (AnimationClock clockToUse = {});

    void timerCallback() override;

    juce::WeakReference<juce::Component> component;
    juce::Point<float> pivot;
    double startMs = 0.0;

private:
    AnimationClock clock;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PopInAnim)
    JUCE_DECLARE_NON_COPYABLE (PopInAnim)
};

// Starts the pop-in of a component the caller has just shown: from 80 % of its size about the
// pivot (from minus the component's position; from is in its parent's coordinates) and fully
// transparent, back to full size on a damped spring while fading in over 140 ms. The returned
// reference turns null when the animation has deleted itself.
juce::WeakReference<PopInAnim> popIn (juce::Component& component, juce::Point<int> from, AnimationClock clock = {});
