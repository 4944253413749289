#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

#include "look/Palette.h"

// A popup menu window still running its pop-in.
struct PopupAnimation
{
    juce::WeakReference<juce::Component> window;
    double startMs = 0.0;
    bool started = false;
    juce::Point<int> origin;
};

// One toggle switch's spring state.
struct SwitchAnimation
{
    juce::WeakReference<juce::Component> button;
    float position = 0.0f;
    float velocity = 0.0f;
    float target = 0.0f;
    float highlight = 0.0f;
    float highlightTarget = 0.0f;
};

// The one look and feel of the interface. The editor owns it and installs it on itself, so every
// view and every popup menu opened from them draws through it.
class KorvaneLookAndFeel : public juce::LookAndFeel_V4
{
public:
    KorvaneLookAndFeel();
    ~KorvaneLookAndFeel() override;

    //==============================================================================
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    juce::Font getPopupMenuFont() override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Font getLabelFont (juce::Label&) override;

    //==============================================================================
    // The frosted-glass decoration of a popup menu window. The look and feel owns it; the
    // window only points at it through Component::setComponentEffect.
    class GlassEffect : public juce::ImageEffectFilter
    {
    public:
        explicit GlassEffect (juce::Component& windowToDecorate) : window (&windowToDecorate) {}

        void applyEffect (juce::Image& image, juce::Graphics& g, float scaleFactor, float alpha) override;

        juce::WeakReference<juce::Component> window;
        juce::Image backdrop;
    };

    // Drops the effects of windows that are gone, then gives the window a new effect that this
    // look and feel owns.
    GlassEffect& attachGlassEffect (juce::Component& window);

    // A timer that only forwards to a callback, so the look and feel can own its tickers as
    // plain members.
    class PopupTicker : public juce::Timer
    {
    public:
        void timerCallback() override { if (callback) callback(); }
        std::function<void()> callback;
    };

    class SwitchTicker : public juce::Timer
    {
    public:
        void timerCallback() override { if (callback) callback(); }
        std::function<void()> callback;
    };

private:
    void stepPopupAnimations();
    void detachLiveGlassEffects();

    // Declared in this order so that member destruction after the destructor body stops and
    // drops the switch ticker and its springs, then the popup ticker and its animations, and
    // deletes the glass effects last.
    std::vector<std::unique_ptr<GlassEffect>> glassEffects;
    std::vector<PopupAnimation> popupAnimations;
    bool popupStepInProgress = false;
    PopupTicker popupTicker;
    std::vector<SwitchAnimation> switchAnimations;
    double lastSwitchTickMs = 0.0;
    SwitchTicker switchTicker;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KorvaneLookAndFeel)
};
