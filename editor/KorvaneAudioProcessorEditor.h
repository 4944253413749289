#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class KorvaneAudioProcessor;

class KorvaneAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit KorvaneAudioProcessorEditor (KorvaneAudioProcessor&);
    ~KorvaneAudioProcessorEditor() override = default;

    void paint (juce::Graphics&) override;

private:
    KorvaneAudioProcessor& processor;
};
