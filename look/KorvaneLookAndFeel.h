#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

#include "look/Palette.h"
#include "look/PopIn.h"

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
    // Buttons and toggle switches (Buttons.cpp, Toggles.cpp)
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&,
                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    // Text editors (Labels.cpp)
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    // Popup menus (PopupMenus.cpp)
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuBackgroundWithOptions (juce::Graphics&, int width, int height,
                                             const juce::PopupMenu::Options&) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area,
                            bool isSeparator, bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                            const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;
    void drawPopupMenuItemWithOptions (juce::Graphics&, const juce::Rectangle<int>& area, bool isHighlighted,
                                       const juce::PopupMenu::Item&, const juce::PopupMenu::Options&) override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    int getMenuWindowFlags() override;
    void preparePopupMenuWindow (juce::Component& newWindow) override;
    int getPopupMenuBorderSize() override;

    // Combo boxes (Combos.cpp) and labels (Labels.cpp)
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;

    // Sliders (Sliders.cpp)
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;
    int getSliderThumbRadius (juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    // Window chrome (WindowChrome.cpp)
    void drawCornerResizer (juce::Graphics&, int w, int h, bool isMouseOver, bool isMouseDragging) override;
    void drawCallOutBoxBackground (juce::CallOutBox&, juce::Graphics&, const juce::Path&, juce::Image&) override;

    //==============================================================================
    // The toggle-switch springs: finds or makes a switch's entry, sets its targets and starts the
    // ticker when it must move; the ticker's step advances every spring.
    SwitchAnimation& switchAnimationFor (juce::Button&, bool on, bool pressed);
    void stepSwitchAnimations();

    // The popup menus' drop-in, one step (the popup ticker's callback).
    void stepPopupAnimations();

    // The clock of the animations and pulses (ms); the high-resolution counter unless a test
    // sets another.
    void setAnimationClock (AnimationClock clockToUse)  { animationClock = std::move (clockToUse); }
    double nowMs() const                                { return animationClock ? animationClock() : hiResClockMs(); }

    // Read-only views of the animation state, for tests and diagnostics.
    const std::vector<SwitchAnimation>& getSwitchAnimations() const                 { return switchAnimations; }
    const std::vector<PopupAnimation>& getPopupAnimations() const                   { return popupAnimations; }
    bool isSwitchTickerRunning() const                                              { return switchTicker.isTimerRunning(); }
    bool isPopupTickerRunning() const                                               { return popupTicker.isTimerRunning(); }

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
    const std::vector<std::unique_ptr<GlassEffect>>& getGlassEffects() const   { return glassEffects; }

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
    AnimationClock animationClock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KorvaneLookAndFeel)
};
