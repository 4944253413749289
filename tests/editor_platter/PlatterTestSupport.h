#pragma once

#include <gtest/gtest.h>

#include "common/Parameters.h"
#include "common/PluginHost.h"
#include "editor/PlatterComponent.h"
#include "processor/KorvaneAudioProcessor.h"
#include "processor/ParameterIDs.h"

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

// Stands in for the mouse pointer: remembers whether it is hidden and where it was put back.
struct FakePointer final : PlatterComponent::HeldPointer
{
    struct Log
    {
        juce::Point<float> screenPosition { 640.0f, 480.0f };
        bool hidden = false;
        int revealCount = 0;
        juce::Point<float> revealedAt;
    };

    explicit FakePointer (Log& l) : log (l) {}
    juce::Point<float> getScreenPosition() override { return log.screenPosition; }
    void hideAndUnbound() override { log.hidden = true; }
    void revealAt (juce::Point<float> p) override
    {
        log.hidden = false;
        ++log.revealCount;
        log.revealedAt = p;
    }

    Log& log;
};

// Watches one parameter: gestures begun and ended, values written, and writes made while no
// gesture was open.
struct ParameterWatch final : juce::AudioProcessorParameter::Listener
{
    explicit ParameterWatch (juce::RangedAudioParameter& p) : parameter (p) { parameter.addListener (this); }
    ~ParameterWatch() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float normalised) override
    {
        const float plain = parameter.convertFrom0to1 (normalised);
        writes.push_back (plain);
        if (openGestures <= 0)
            writesOutsideGesture.push_back (plain);
    }

    void parameterGestureChanged (int, bool starting) override
    {
        openGestures += starting ? 1 : -1;
        (starting ? begun : ended) += 1;
    }

    float value() const { return parameter.convertFrom0to1 (parameter.getValue()); }

    juce::RangedAudioParameter& parameter;
    std::vector<float> writes;
    std::vector<float> writesOutsideGesture;
    int openGestures = 0, begun = 0, ended = 0;
};

// A real processor, a platter of 400 x 400 on a clock the test steps, the pointer and the three
// written parameters watched. The mouse buttons are JUCE's global modifier state, which the
// platter polls; every test leaves them up.
class PlatterTest : public ::testing::Test
{
protected:
    static constexpr float size = 400.0f;
    static constexpr float centre = size * 0.5f;

    PlatterTest()
    {
        host::initialiseJuce();
        processor = std::make_unique<KorvaneAudioProcessor>();
        handSpeed = std::make_unique<ParameterWatch> (ranged (ParamIDs::handSpeed));
        mouseTouch = std::make_unique<ParameterWatch> (ranged (ParamIDs::mouseTouch));
        mouseCut = std::make_unique<ParameterWatch> (ranged (ParamIDs::mouseCut));
        platter = makePlatter();
    }

    ~PlatterTest() override
    {
        juce::ModifierKeys::currentModifiers = {};
        platter.reset();
        handSpeed.reset();
        mouseTouch.reset();
        mouseCut.reset();
        processor.reset();
    }

    std::unique_ptr<PlatterComponent> makePlatter()
    {
        auto p = std::make_unique<PlatterComponent> (*processor);
        p->setClock ([this] { return nowMs; });
        p->setPointerFactory ([this] (const juce::MouseInputSource&) { return std::make_unique<FakePointer> (pointer); });
        p->setSize ((int) size, (int) size);
        return p;
    }

    juce::RangedAudioParameter& ranged (const char* id)
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (processor->parameters.getParameter (id));
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    void setPlain (const char* id, float value) { params::setPlain (processor->parameters, id, value); }
    float raw (const char* id) { return params::raw (processor->parameters, id); }

    static juce::ModifierKeys buttons (bool left, bool right)
    {
        return juce::ModifierKeys ((left ? juce::ModifierKeys::leftButtonModifier : 0)
                                   | (right ? juce::ModifierKeys::rightButtonModifier : 0));
    }

    // An event stamped at `atMs` on the test's clock (now when not given), as the windowing
    // system stamps the moment the pointer moved.
    juce::MouseEvent event (juce::Point<float> position, juce::ModifierKeys mods, std::optional<double> atMs = {})
    {
        const juce::Time t ((juce::int64) std::round (atMs.value_or (nowMs)));
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                 platter.get(), platter.get(), t, position, t, 1, false);
    }

    // A press with the given buttons; JUCE's global button state follows it, and so does the
    // pointer (the events' screen positions are their positions here).
    void press (juce::Point<float> position, bool left = true, bool right = false, std::optional<double> pressedAtMs = {})
    {
        juce::ModifierKeys::currentModifiers = buttons (left, right);
        pointer.screenPosition = pressedAt = position;
        platter->mouseDown (event (position, buttons (left, right), pressedAtMs));
        lastPosition = position;
    }

    void dragTo (juce::Point<float> position, std::optional<double> movedAtMs = {})
    {
        pointer.screenPosition = position;
        platter->mouseDrag (event (position, juce::ModifierKeys::currentModifiers, movedAtMs));
        lastPosition = position;
    }

    void letGo()
    {
        const auto mods = juce::ModifierKeys::currentModifiers;
        juce::ModifierKeys::currentModifiers = {};
        platter->mouseUp (event (lastPosition, mods));
    }

    void tick() { platter->timerCallback(); }

    // Moves along path(fraction 0..1) for durationMs, a drag event every stepMs, a timer tick
    // every 16 ms, as a real stroke arrives.
    void stroke (const std::function<juce::Point<float> (double)>& path, double durationMs,
                 double stepMs = 2.0, const std::function<void()>& afterStep = {})
    {
        double sinceTick = 0.0;
        const int steps = juce::roundToInt (durationMs / stepMs);

        for (int i = 1; i <= steps; ++i)
        {
            nowMs += stepMs;
            dragTo (path ((double) i / steps));
            sinceTick += stepMs;

            if (sinceTick >= 16.0)
            {
                sinceTick -= 16.0;
                tick();
            }

            if (afterStep)
                afterStep();
        }
    }

    // A vertical stroke of `pixels` (positive = down) from the current pointer position.
    void verticalStroke (float pixels, double durationMs, double stepMs = 2.0)
    {
        const auto start = lastPosition;
        stroke ([=] (double f) { return start + juce::Point<float> (0.0f, (float) (pixels * f)); }, durationMs, stepMs);
    }

    // A circular stroke of `turns` (positive = clockwise on screen) at `radius` from the centre,
    // starting at `startAngle`.
    void circularStroke (double turns, double durationMs, float radius = 120.0f, double startAngle = 0.0)
    {
        stroke ([=] (double f) { return pointOnCircle (radius, startAngle + f * turns * juce::MathConstants<double>::twoPi); },
                durationMs);
    }

    static juce::Point<float> pointOnCircle (float radius, double angle)
    {
        return { centre + radius * (float) std::cos (angle), centre + radius * (float) std::sin (angle) };
    }

    float handSpeedNow() { return raw (ParamIDs::handSpeed); }

    std::unique_ptr<KorvaneAudioProcessor> processor;
    std::unique_ptr<ParameterWatch> handSpeed, mouseTouch, mouseCut;
    FakePointer::Log pointer;
    double nowMs = 50000.0;
    juce::Point<float> lastPosition, pressedAt;
    std::unique_ptr<PlatterComponent> platter;
};
