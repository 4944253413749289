/*
 * Sets up the look and feel's default colours and fonts and manages the glass effects of popup
 * menu windows. The constructor wires the popup ticker to stepPopupAnimations and sets every
 * default colour. attachGlassEffect prunes effects whose windows are gone and gives the window a
 * fresh effect owned here. Windows and effects are linked only by the effect's weak window
 * reference and the window's component-effect pointer. For that reason the destructor detaches
 * effects from still-living windows before the effect vector is destroyed.
 */
#include "look/KorvaneLookAndFeel.h"

#include "look/Fonts.h"
#include "look/SharedUiResources.h"
#include "look/StyleContract.h"

namespace
{
    // Fully transparent: used for outlines and backgrounds that should paint nothing.
    const juce::Colour transparent { 0x00000000 };
}

KorvaneLookAndFeel::KorvaneLookAndFeel()
{
    // The lambda captures this; the ticker is a member and is stopped in the destructor, so it
    // cannot call into a dead object.
    popupTicker.callback = [this] { stepPopupAnimations(); };

    // Paired with releaseSharedUiResources in the destructor.
    acquireSharedUiResources();

    // Rows in the order of JUCE's widgets; every drawing override reads these defaults.
    const std::pair<int, juce::Colour> defaults[] =
    {
        { juce::ResizableWindow::backgroundColourId,     Palette::background },
        { juce::Label::textColourId,                     Palette::text },
        { juce::Label::outlineColourId,                  transparent },
        { juce::Label::textWhenEditingColourId,          Palette::text },
        { juce::Label::backgroundWhenEditingColourId,    Palette::surfaceDark },
        { juce::Slider::rotarySliderFillColourId,        Palette::accent },
        { juce::Slider::rotarySliderOutlineColourId,     Palette::hairline },
        { juce::Slider::trackColourId,                   Palette::accent },
        { juce::Slider::backgroundColourId,              Palette::hairline },
        { juce::Slider::thumbColourId,                   Palette::text },
        { juce::Slider::textBoxTextColourId,             Palette::text },
        { juce::Slider::textBoxBackgroundColourId,       transparent },
        { juce::Slider::textBoxOutlineColourId,          transparent },
        { juce::Slider::textBoxHighlightColourId,        Palette::accent.withAlpha ((juce::uint8) 0x4C) },
        { juce::ToggleButton::textColourId,              Palette::text },
        { juce::ToggleButton::tickColourId,              Palette::accent },
        { juce::ToggleButton::tickDisabledColourId,      Palette::disabled },
        { juce::ComboBox::backgroundColourId,            transparent },
        { juce::ComboBox::textColourId,                  Palette::text },
        { juce::ComboBox::outlineColourId,               transparent },
        { juce::ComboBox::arrowColourId,                 Palette::textMuted },
        { juce::TextEditor::backgroundColourId,          Palette::surfaceDark },
        { juce::TextEditor::textColourId,                Palette::text },
        { juce::TextEditor::highlightColourId,           Palette::textSoft.withAlpha ((juce::uint8) 0x59) },
        { juce::TextEditor::highlightedTextColourId,     Palette::text },
        { juce::TextEditor::outlineColourId,             transparent },
        { juce::TextEditor::focusedOutlineColourId,      transparent },
        { juce::CaretComponent::caretColourId,           Palette::text },
        // Not opaque, so JUCE makes menu windows non-opaque and the glass corners show through.
        { juce::PopupMenu::backgroundColourId,           Palette::surfaceDark.withAlpha ((juce::uint8) 0xEB) },
        { juce::PopupMenu::textColourId,                 Palette::text },
        { juce::PopupMenu::highlightedBackgroundColourId, Palette::text.withAlpha ((juce::uint8) 0x0F) },
        { juce::PopupMenu::highlightedTextColourId,      Palette::text },
    };

    // Applied in table order, so if an id appeared twice its last row would win.
    for (const auto& [id, colour] : defaults)
        setColour (id, colour);
}

KorvaneLookAndFeel::~KorvaneLookAndFeel()
{
    releaseSharedUiResources();

    // A window that outlives its look and feel (a menu JUCE has not deleted yet) would otherwise
    // keep a pointer to an effect deleted below and paint through it.
    detachLiveGlassEffects();

    // Both tickers are stopped explicitly so no callback fires while the members are being torn
    // down.
    switchTicker.stopTimer();
    popupTicker.stopTimer();
    // The members then go in reverse order of declaration: switch ticker and springs, popup
    // ticker and animations, glass effects.
}

void KorvaneLookAndFeel::detachLiveGlassEffects()
{
    // An effect is cleared only from a window still pointing at that exact effect; a window given
    // a newer effect keeps it.
    for (auto& effect : glassEffects)
        if (auto* window = effect->window.get())
            if (window->getComponentEffect() == effect.get())
                window->setComponentEffect (nullptr);
}

KorvaneLookAndFeel::GlassEffect& KorvaneLookAndFeel::attachGlassEffect (juce::Component& window)
{
    // Effects whose weak window reference has turned null are dropped, so the vector does not grow
    // with every menu opened.
    glassEffects.erase (std::remove_if (glassEffects.begin(), glassEffects.end(),
                                        [] (const auto& e) { return e->window == nullptr; }),
                        glassEffects.end());

    // Each call appends a new effect even if the window already has one; the older entry stays
    // until its window is gone.
    glassEffects.push_back (std::make_unique<GlassEffect> (window));
    window.setComponentEffect (glassEffects.back().get());
    return *glassEffects.back();
}

//==============================================================================
juce::Font KorvaneLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return makeFont (10.0f, 2, 0.06f);
}

juce::Font KorvaneLookAndFeel::getPopupMenuFont()
{
    return makeFont (12.0f, 1, 0.0f);
}

juce::Font KorvaneLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    const auto& id = box.getComponentID();
    // The two main value boxes, matched by component ID, get size 14; every other combo box gets
    // 11.
    const bool large = id == ComponentIds::mainGridValue || id == ComponentIds::mainBoundaryValue;
    return makeFont (large ? 14.0f : 11.0f, 0, 0.02f);
}

juce::Font KorvaneLookAndFeel::getLabelFont (juce::Label&)
{
    return makeFont (10.0f, 2, 0.1f);
}
