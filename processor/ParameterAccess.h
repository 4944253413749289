// Reading and writing a parameter outside an attachment, the one way for the audio path, the
// editor and the sequencer alike.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>

// A parameter's plain value from the tree's atomic, without a lock or an allocation, so the audio
// thread may call it: `fallback` where there is no parameter or its value is not a number.
// Relaxed: each parameter is one value of its own; nothing else is published along with it.
inline float parameterValueOr (const std::atomic<float>* value, float fallback) noexcept
{
    if (value == nullptr)
        return fallback;

    const float v = value->load (std::memory_order_relaxed);
    return std::isfinite (v) ? v : fallback;
}

// Whether a switch parameter is on, from the tree's atomic like parameterValueOr (audio thread
// safe). The parameter must exist.
inline bool parameterIsOn (const std::atomic<float>* value) noexcept
{
    return value->load (std::memory_order_relaxed) > 0.5f;
}

// Sets a parameter to a plain value (snapped to its range) inside a change gesture of its own, as
// a host expects of one deliberate edit. No parameter, nothing done. Message thread only.
inline void setParameterAsGesture (juce::RangedAudioParameter* parameter, float plainValue)
{
    if (parameter == nullptr)
        return;

    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    parameter->endChangeGesture();
}
