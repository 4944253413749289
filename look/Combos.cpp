#include "look/KorvaneLookAndFeel.h"

#include "look/Palette.h"

void KorvaneLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown,
                                       int, int, int, int, juce::ComboBox& box)
{
    // A pressed box keeps its plate even when the mouse has left it.
    const float plateAlpha = isButtonDown ? 0.07f : (box.isMouseOver (false) ? 0.04f : 0.0f);

    if (plateAlpha > 0.0f)
    {
        g.setColour (juce::Colours::white.withAlpha (plateAlpha));
        g.fillRoundedRectangle (0.0f, 2.0f, (float) juce::jmax (width, 0), (float) juce::jmax (height - 4, 0), 8.0f);
    }

    const float ax = (float) width - 10.0f;
    const float my = (float) height / 2.0f;

    g.setColour (Palette::textMuted);
    g.drawLine (ax - 3.5f, my - 1.5f, ax, my + 2.0f, 1.2f);
    g.drawLine (ax, my + 2.0f, ax + 3.5f, my - 1.5f, 1.2f);
}

void KorvaneLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The text is drawn by drawLabel as the label of a combo box; the font is the label's business.
    label.setBounds (0, 0, juce::jmax (box.getWidth() - 24, 1), box.getHeight());
    label.setBorderSize (juce::BorderSize<int> (0));
    label.setJustificationType (juce::Justification::centredLeft);
}
