#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The plug-in's parameters reached by their string IDs, as the tests and the benchmarks set and
// read them: a plain value goes through the parameter's own range, and the host is told, as
// automation from a host would do.
namespace params
{
inline juce::RangedAudioParameter& get (juce::AudioProcessorValueTreeState& state, const char* id)
{
    return *state.getParameter (id);
}

inline void setPlain (juce::AudioProcessorValueTreeState& state, const char* id, float plain)
{
    auto& p = get (state, id);
    p.setValueNotifyingHost (p.convertTo0to1 (plain));
}

// The plain value the audio thread reads.
inline float raw (juce::AudioProcessorValueTreeState& state, const char* id)
{
    return state.getRawParameterValue (id)->load();
}
}
