#pragma once

#include "common/ImageProbes.h"
#include "common/MessagePump.h"
#include "common/PluginHost.h"
#include "common/ReviewImage.h"
#include "look/KorvaneLookAndFeel.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>

namespace overlays
{
// A mouse event on `component` at `position`, pressed at `downPosition`, as JUCE delivers it.
inline juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position,
                                 juce::Point<float> downPosition, bool wasDragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position,
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &component, &component, now, downPosition, now, 1, wasDragged);
}

// Press and release at the same spot: what a click on a component delivers.
inline void click (juce::Component& component, juce::Point<float> at)
{
    component.mouseDown (mouseAt (component, at, at));
    component.mouseUp (mouseAt (component, at, at));
}

// A full click on a button through its own mouse handlers.
inline void clickButton (juce::Button& button)
{
    // Button's handlers are protected; the Component ones dispatch to them.
    juce::Component& asComponent = button;
    const auto centre = button.getLocalBounds().getCentre().toFloat();
    asComponent.mouseDown (mouseAt (button, centre, centre));
    asComponent.mouseUp (mouseAt (button, centre, centre));
}

using messagepump::pumpUntil;

// The component painted (with its children) over an opaque background.
inline juce::Image render (juce::Component& component, juce::Colour background)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()),
                       true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (background);
    component.paintEntireComponent (g, false);
    return image;
}

inline int channelDistance (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()));
}

// JUCE started once, and one look and feel alive so the embedded font and textures exist.
struct GuiTest : ::testing::Test
{
    bool juceReady = (host::initialiseJuce(), true);
    std::unique_ptr<KorvaneLookAndFeel> lookAndFeel = std::make_unique<KorvaneLookAndFeel>();
};
}
