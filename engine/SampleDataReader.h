#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

#include "engine/SampleData.h"

// Reads a loaded sample from memory for the waveform thumbnail. JUCE 7 keeps its buffer reader
// private and lets it point at a buffer it does not own; this one shares ownership of the sample,
// so the thumbnail's background thread can never read a sample that has been freed. The sample
// is released when the thumbnail drops the reader, on the message thread.
class SampleDataReader : public juce::AudioFormatReader
{
public:
    explicit SampleDataReader (std::shared_ptr<const SampleData> sampleIn)
        : juce::AudioFormatReader (nullptr, "SampleData"), sample (std::move (sampleIn))
    {
        sampleRate = sample->sampleRate;
        bitsPerSample = 32;
        lengthInSamples = sample->buffer.getNumSamples();
        numChannels = (unsigned int) sample->buffer.getNumChannels();
        usesFloatingPointData = true;
    }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        clearSamplesBeyondAvailableLength (destChannels, numDestChannels, startOffsetInDestBuffer,
                                           startSampleInFile, numSamples, lengthInSamples);
        const auto available = (juce::int64) sample->buffer.getNumSamples() - startSampleInFile;
        const int toCopy = (int) juce::jlimit ((juce::int64) 0, (juce::int64) numSamples, available);
        if (toCopy == 0 || startSampleInFile < 0)
            return true;

        for (int ch = 0; ch < numDestChannels; ++ch)
        {
            auto* dest = reinterpret_cast<float*> (destChannels[ch]);
            if (dest == nullptr)
                continue;
            dest += startOffsetInDestBuffer;
            if (ch < sample->buffer.getNumChannels())
                juce::FloatVectorOperations::copy (dest, sample->buffer.getReadPointer (ch, (int) startSampleInFile), toCopy);
            else
                juce::FloatVectorOperations::clear (dest, numSamples);
        }
        return true;
    }

    const SampleData* source() const noexcept { return sample.get(); }

private:
    std::shared_ptr<const SampleData> sample;
};
