#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>

// Turning a recorded take into a WAV file: the processing applied to the copy of a take and the
// writing itself. Pure functions of their arguments, so they run on any thread and can be tested
// without a processor. Every function that can fail returns the outcome as a text for the user,
// the empty string meaning success.
namespace takeExport
{
    // The outcome texts the user sees.
    namespace text
    {
        inline constexpr const char* rateChanging = "The audio engine is changing sample rate; retry the export shortly.";
        inline constexpr const char* alreadyRunning = "Recorder export is already in progress.";
        inline constexpr const char* closing = "Export cancelled while the plugin is closing.";
        inline constexpr const char* noTake = "There is no completed recording to export.";
        inline constexpr const char* emptyTake = "The recording is empty or has an invalid sample rate.";
        inline constexpr const char* folderFailed = "Could not create the export folder: ";  // + reason
        inline constexpr const char* openFailed = "Could not open the destination WAV file for writing.";
        inline constexpr const char* noWriter = "JUCE could not create a WAV writer for the selected bit depth.";
        inline constexpr const char* writeFailed = "An error occurred while writing the WAV data.";
        inline constexpr const char* replaceFailed = "Could not replace the destination file with the new recording.";
        inline constexpr const char* unexpected = "The export failed unexpectedly: ";  // + reason
    }

    // Frames at or above this magnitude on either channel count as sound when trimming.
    inline constexpr float silenceThreshold = 0.001f;
    inline constexpr float normalisedPeak = 0.99f;

    // The frames from the first to one past the last frame that reaches the threshold on any
    // channel; empty when no frame does.
    juce::Range<int> findAudibleRange (const juce::AudioBuffer<float>& take);

    // Cuts quiet frames from both ends. A take with no audible frame is kept whole.
    void trimSilence (juce::AudioBuffer<float>& take);

    // Scales the take so that its largest magnitude becomes 0.99 (also when that raises it);
    // a silent take, or one too quiet to scale by a finite gain, is left alone. Returns the gain
    // applied.
    float normalise (juce::AudioBuffer<float>& take);

    // 2 ms linear fades at both ends (at most half the take each), so a take cut out of a
    // running signal neither starts nor ends with a click.
    void applyEdgeFades (juce::AudioBuffer<float>& take, double sampleRate);

    // Writes a WAV (16- or 24-bit integer, or 32-bit float) of the take to an open stream,
    // including its header, and flushes it to the device. A failure anywhere, the final flush
    // included, is reported.
    juce::String writeWav (juce::FileOutputStream& stream, const juce::AudioBuffer<float>& take,
                           double sampleRate, int bitsPerSample);

    // Writes the WAV next to `destination` under a temporary name, checks it, then moves it into
    // place. An existing destination is replaced only by a complete file; on failure it is left
    // as it was and no temporary file stays behind. Creates the destination's folder if needed.
    // Only the user may read the take while it is written; the file in place then has the mode,
    // owner and group of the file it replaced, or the mode any new file in the folder gets.
    juce::String writeWavFile (const juce::File& destination, const juce::AudioBuffer<float>& take,
                               double sampleRate, int bitsPerSample);

    struct Options
    {
        int bitsPerSample = 32;
        bool trimSilence = false;
        bool normalize = false;
    };

    // The whole export of a copied take: trim, normalise, edge fades, write.
    juce::String exportTake (juce::AudioBuffer<float>& take, double sampleRate, const Options& options,
                             const juce::File& destination);
}

namespace takeExportTesting
{
    // Tests only: called with the temporary file of `takeExport::writeWavFile` once it is open and
    // just before the take is written into it, so a test can see who may read it while it fills.
    // Null in normal use.
    using Hook = void (*) (const juce::File& temporary);
    inline std::atomic<Hook> beforeWriting { nullptr };
}
