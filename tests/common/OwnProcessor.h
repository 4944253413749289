#pragma once

#include "common/Parameters.h"
#include "common/PluginHost.h"
#include "processor/KorvaneAudioProcessor.h"

#include <memory>

// The plug-in's processor as a test fixture holds it, beside ::testing::Test: made once JUCE's
// message machinery exists (the processor starts a timer), its parameters reached by their IDs.
struct OwnProcessor
{
    bool juceReady = (host::initialiseJuce(), true);
    std::unique_ptr<KorvaneAudioProcessor> processor = std::make_unique<KorvaneAudioProcessor>();

    juce::RangedAudioParameter& param (const char* id) { return params::get (processor->parameters, id); }
    float raw (const char* id) { return params::raw (processor->parameters, id); }
    void set (const char* id, float plain) { params::setPlain (processor->parameters, id, plain); }
};
