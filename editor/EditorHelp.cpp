// The usage guide and the credits over the window: opening them, and the area each guide page
// lights, found from the controls it explains wherever the open page has slid them.
#include "editor/KorvaneAudioProcessorEditor.h"

#include "look/Fonts.h"
#include "look/StyleContract.h"

void KorvaneAudioProcessorEditor::openHelp()
{
    // The target is set before showing, so the overlay opens already lighting the area of the
    // current page.
    updateHelpTarget();

    // Without an overlay, nothing is shown; updateHelpTarget has already returned early in that
    // case.
    if (helpOverlay != nullptr)
    {
        helpOverlay->setVisible (true);
        helpOverlay->toFront (false);
    }
}

void KorvaneAudioProcessorEditor::openCredits()
{
    if (creditsOverlay != nullptr)
    {
        creditsOverlay->setVisible (true);
        creditsOverlay->toFront (false);
    }
}

void KorvaneAudioProcessorEditor::updateHelpTarget()
{
    if (helpOverlay == nullptr)
        return;

    // The order decides which page wins when several flags are set: the sequencer first, then the
    // recorder, then settings; the platter page is the default.
    const int section = sequencerOpen ? HelpOverlay::sequencer
                        : recorderOpen ? HelpOverlay::recorder
                        : settingsOpen ? HelpOverlay::performance
                                       : HelpOverlay::platter;
    helpOverlay->setSection (section);
    // This must come after setSection, because currentEntry is read from the section just chosen.
    helpOverlay->setTarget (helpTargetOf (helpOverlay->currentEntry().topic));
}

// The area a guide page lights, one row per topic: the controls it explains where their page has
// slid them (the PLATTER page by mainSlideX, PERFORMANCE by settingsSlideX, RECORDER by
// recorderSlideX, the left column by leftColumnShift). The drawer does not slide.
juce::Rectangle<float> KorvaneAudioProcessorEditor::helpTargetOf (HelpTopic topic)
{
    auto bounds = [] (juce::Component& c) { return c.getBounds().toFloat(); };
    auto shifted = [] (juce::Rectangle<float> r, float dx) { return r.translated (dx, 0.0f); };
    // Combo targets shrink by 1 px on every side, so the lit area sits just within the box.
    auto inside = [] (juce::Rectangle<float> r) { return r.reduced (1.0f); };  // never below zero
    // The offsets are copied once, and each case adds the one belonging to the page its control
    // slides with.
    const float main = mainSlideX, performance = settingsSlideX, recorder = recorderSlideX, left = leftColumnShift;
    using Part = SequencerDrawer::HelpPart;

    switch (topic)
    {
        case HelpTopic::speed:           return shifted (knobHelpBounds (speedKnob, speedCaption), main);
        case HelpTopic::sampleGain:      return shifted (knobHelpBounds (sampleGainKnob, sampleGainCaption), main);
        case HelpTopic::inertia:         return shifted (knobHelpBounds (inertiaKnob, inertiaCaption), main);
        case HelpTopic::spinUp:          return shifted (knobHelpBounds (spinUpKnob, spinUpCaption), main);
        case HelpTopic::brake:           return shifted (knobHelpBounds (brakeKnob, brakeCaption), main);
        case HelpTopic::crossfader:      return shifted (bounds (crossfaderSlider).getUnion (textButtonHelpBounds (crossfaderCaption)), main);
        // Toggle cases pass their page's offset as dx to toggleHelpBounds instead of going through
        // shifted.
        case HelpTopic::motorReverse:    return toggleHelpBounds (motorToggle, main);
        case HelpTopic::waveform:        return shifted (bounds (waveform), left);
        // The BPM value, its caption and both combos are united into one lit area.
        case HelpTopic::bpmGrid:         return shifted (bounds (bpmValueLabel).getUnion (bounds (bpmCaption)).getUnion (bounds (gridCombo))
                                                             .getUnion (bounds (boundaryCombo)),
                                                         left);

        case HelpTopic::faderLag:        return shifted (knobHelpBounds (faderLagKnob, faderLagCaption), performance);
        case HelpTopic::faderCurve:      return shifted (bounds (faderCurveCombo), performance);
        case HelpTopic::trigger:         return toggleHelpBounds (triggerToggle, performance);
        case HelpTopic::triggerMode:     return toggleHelpBounds (triggerModeToggle, performance);
        case HelpTopic::bpmSync:         return toggleHelpBounds (bpmSyncToggle, performance);
        case HelpTopic::keyFader:        return toggleHelpBounds (keyFaderToggle, performance);
        case HelpTopic::dragMode:        return shifted (bounds (dragModeCombo), performance);
        case HelpTopic::invert:          return toggleHelpBounds (invertToggle, performance);
        case HelpTopic::sensitivity:     return shifted (bounds (sensitivitySlider), performance);
        case HelpTopic::extraCutKeys:    return shifted (bounds (extraCutKeyButtons[0]).getUnion (bounds (extraCutKeyButtons[1])), performance);
        case HelpTopic::handSmoothing:   return shifted (bounds (handSmoothingSlider), performance);

        case HelpTopic::record:          return shifted (bounds (recButton), recorder);
        case HelpTopic::recordLength:    return shifted (inside (bounds (recordLengthCombo)), recorder);
        case HelpTopic::recordStart:     return shifted (inside (bounds (recordStartCombo)), recorder);
        case HelpTopic::takeControls:    return shifted (bounds (playButton), recorder);
        case HelpTopic::exportFormat:    return shifted (bounds (bitDepthCombo), recorder);
        case HelpTopic::trimNormalize:   return shifted (bounds (normalizeToggle), recorder);
        // Without a drag zone the target is an empty rectangle, moved only by the recorder offset.
        case HelpTopic::prepareDrag:     return shifted (dragOutZone != nullptr ? bounds (*dragOutZone) : juce::Rectangle<float>(), recorder);

        // Drawer parts get no slide offset; drawerHelpTarget converts them from the drawer's
        // coordinates instead.
        case HelpTopic::noteSlots:       return drawerHelpTarget (Part::noteSlots);
        case HelpTopic::curves:          return drawerHelpTarget (Part::curves);
        case HelpTopic::patternLength:   return drawerHelpTarget (Part::patternLength);
        case HelpTopic::gridAndPlayback: return drawerHelpTarget (Part::gridAndPlayback);
        case HelpTopic::smoothing:       return drawerHelpTarget (Part::smoothing);
        case HelpTopic::segmentLibrary:  return drawerHelpTarget (Part::segmentLibrary);
    }

    // This is reached only for a value outside the listed topics, which lights nothing.
    return {};
}

// A part of the drawer: united in the drawer's own coordinates, then its corners brought into the
// editor's.
juce::Rectangle<float> KorvaneAudioProcessorEditor::drawerHelpTarget (SequencerDrawer::HelpPart part)
{
    if (sequencerDrawer == nullptr)
        return {};

    auto& d = *sequencerDrawer;
    const auto area = d.helpTarget (part);
    const auto topLeft = getLocalPoint (&d, area.getTopLeft());
    const auto bottomRight = getLocalPoint (&d, area.getBottomRight());
    // The drawer reports an integer area, so the corners stay whole pixels until the final
    // conversion to float.
    return juce::Rectangle<int> (topLeft, bottomRight).toFloat();
}

//==============================================================================
juce::Rectangle<float> KorvaneAudioProcessorEditor::toggleHelpBounds (juce::ToggleButton& toggle, float dx)
{
    // Toggles tagged mainToggle get a wider fixed part (52 px against 42) and tighter letter
    // spacing. Example: a main toggle with 30 px of text gives an area 86 px wide, starting 2 px
    // left of the toggle, 32 px high and centred on it vertically.
    const bool main = toggle.getComponentID() == ComponentIds::mainToggle;
    const float w0 = main ? 52.0f : 42.0f;
    const float tw = textWidth (makeFont (10.0f, 0, main ? 0.08f : 0.14f), toggle.getButtonText());
    const auto b = toggle.getBounds().toFloat();
    return { b.getX() + dx - 2.0f, b.getY() + b.getHeight() / 2.0f - 16.0f, tw + w0 + 4.0f, 32.0f };
}

juce::Rectangle<float> KorvaneAudioProcessorEditor::textButtonHelpBounds (juce::Label& label)
{
    const auto font = lookAndFeel.getLabelFont (label);
    const float tw = textWidth (font, label.getText());
    const float fh = font.getHeight();
    const auto b = label.getBounds().toFloat();
    // The area is the text's width plus 4, capped at the label's width, and centred. Example: an
    // 80 x 20 label with 40 px text in a 12 px font gives 44 x 12 at an offset of (18, 4).
    const float mw = juce::jmin (b.getWidth(), tw + 4.0f);
    return { b.getX() + (b.getWidth() - mw) / 2.0f, b.getY() + (b.getHeight() - fh) / 2.0f, mw, fh };
}

juce::Rectangle<float> KorvaneAudioProcessorEditor::knobHelpBounds (juce::Slider& knob, juce::Label& caption)
{
    const auto b = knob.getBounds().toFloat();
    // The knob's square is 88% of its width plus 4, centred on the knob. A 60 px knob gives a side
    // of 56.8 px, inset 1.6 px, which is then united with the caption's text area.
    const float side = 0.88f * b.getWidth() + 4.0f;
    return juce::Rectangle<float> (b.getX() + (b.getWidth() - side) / 2.0f, b.getY() + (b.getHeight() - side) / 2.0f, side, side)
        .getUnion (textButtonHelpBounds (caption));
}
