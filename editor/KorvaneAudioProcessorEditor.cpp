#include "editor/KorvaneAudioProcessorEditor.h"
#include "processor/KorvaneAudioProcessor.h"

KorvaneAudioProcessorEditor::KorvaneAudioProcessorEditor (KorvaneAudioProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p)
{
    setSize (1040, 760);
}

void KorvaneAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}
