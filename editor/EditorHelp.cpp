// The usage guide and the credits over the window: opening them, and the area each guide page
// lights, found from the controls it explains wherever the open page has slid them.
#include "editor/KorvaneAudioProcessorEditor.h"

#include "look/Fonts.h"
#include "look/StyleContract.h"

void KorvaneAudioProcessorEditor::openHelp()
{
    updateHelpTarget();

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

    const int section = sequencerOpen ? HelpOverlay::sequencer
                        : recorderOpen ? HelpOverlay::recorder
                        : settingsOpen ? HelpOverlay::performance
                                       : HelpOverlay::platter;
    helpOverlay->setSection (section);

    auto bounds = [] (juce::Component& c) { return c.getBounds().toFloat(); };
    auto shifted = [] (juce::Rectangle<float> r, float dx) { return r.translated (dx, 0.0f); };
    auto inside = [] (juce::Rectangle<float> r) { return r.reduced (1.0f); };  // never below zero
    const int page = helpOverlay->currentPage();
    juce::Rectangle<float> target;

    switch (helpOverlay->currentSection())
    {
        case HelpOverlay::platter:
        {
            const float dx = mainSlideX;
            switch (page)
            {
                case 0: target = shifted (knobHelpBounds (speedKnob, speedCaption), dx); break;
                case 1: target = shifted (knobHelpBounds (sampleGainKnob, sampleGainCaption), dx); break;
                case 2: target = shifted (knobHelpBounds (inertiaKnob, inertiaCaption), dx); break;
                case 3: target = shifted (knobHelpBounds (spinUpKnob, spinUpCaption), dx); break;
                case 4: target = shifted (knobHelpBounds (brakeKnob, brakeCaption), dx); break;
                case 5: target = shifted (bounds (crossfaderSlider).getUnion (textButtonHelpBounds (crossfaderCaption)), dx); break;
                case 6: target = toggleHelpBounds (motorToggle, dx); break;
                case 7: target = shifted (bounds (waveform), leftColumnShift); break;
                default:
                    target = shifted (bounds (bpmValueLabel).getUnion (bounds (bpmCaption)).getUnion (bounds (gridCombo))
                                          .getUnion (bounds (boundaryCombo)),
                                      leftColumnShift);
                    break;
            }
            break;
        }

        case HelpOverlay::performance:
        {
            const float dx = settingsSlideX;
            switch (page)
            {
                case 0: target = shifted (knobHelpBounds (faderLagKnob, faderLagCaption), dx); break;
                case 1: target = shifted (bounds (faderCurveCombo), dx); break;
                case 2: target = toggleHelpBounds (triggerToggle, dx); break;
                case 3: target = toggleHelpBounds (triggerModeToggle, dx); break;
                case 4: target = toggleHelpBounds (bpmSyncToggle, dx); break;
                case 5: target = toggleHelpBounds (keyFaderToggle, dx); break;
                case 6: target = shifted (bounds (dragModeCombo), dx); break;
                case 7: target = toggleHelpBounds (invertToggle, dx); break;
                case 8: target = shifted (bounds (sensitivitySlider), dx); break;
                case 9: target = shifted (bounds (extraCutKeyButtons[0]).getUnion (bounds (extraCutKeyButtons[1])), dx); break;
                default: target = shifted (bounds (handSmoothingSlider), dx); break;
            }
            break;
        }

        case HelpOverlay::recorder:
        {
            const float dx = recorderSlideX;
            switch (page)
            {
                case 0: target = bounds (recButton); break;
                case 1: target = inside (bounds (recordLengthCombo)); break;
                case 2: target = inside (bounds (recordStartCombo)); break;
                case 3: target = bounds (playButton); break;
                case 4: target = bounds (bitDepthCombo); break;
                case 5: target = bounds (normalizeToggle); break;
                default: target = dragOutZone != nullptr ? bounds (*dragOutZone) : juce::Rectangle<float>(); break;
            }
            target = shifted (target, dx);
            break;
        }

        default:
        {
            if (sequencerDrawer == nullptr)
                break;

            // The drawer does not slide: its parts are united in its own coordinates, then the
            // corners are brought into the editor's.
            auto& d = *sequencerDrawer;
            const auto area = d.helpTarget (page);
            const auto topLeft = getLocalPoint (&d, area.getTopLeft());
            const auto bottomRight = getLocalPoint (&d, area.getBottomRight());
            target = juce::Rectangle<int> (topLeft, bottomRight).toFloat();
            break;
        }
    }

    helpOverlay->setTarget (target);
}

//==============================================================================
juce::Rectangle<float> KorvaneAudioProcessorEditor::toggleHelpBounds (juce::ToggleButton& toggle, float dx)
{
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
    const float mw = juce::jmin (b.getWidth(), tw + 4.0f);
    return { b.getX() + (b.getWidth() - mw) / 2.0f, b.getY() + (b.getHeight() - fh) / 2.0f, mw, fh };
}

juce::Rectangle<float> KorvaneAudioProcessorEditor::knobHelpBounds (juce::Slider& knob, juce::Label& caption)
{
    const auto b = knob.getBounds().toFloat();
    const float side = 0.88f * b.getWidth() + 4.0f;
    return juce::Rectangle<float> (b.getX() + (b.getWidth() - side) / 2.0f, b.getY() + (b.getHeight() - side) / 2.0f, side, side)
        .getUnion (textButtonHelpBounds (caption));
}
