#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

// Turning a recorded take into a WAV file: the processing applied to the copy of a take and the
// writing itself. Pure functions of their arguments, so they run on any thread and can be tested
// without a processor. Every function that can fail returns the outcome as a text for the user,
// the empty string meaning success.
namespace takeExport
{
    // The outcome texts the user sees, in the editor's one-line status: the reason in a few words.
    namespace text
    {
        inline constexpr const char* rateChanging = "Sample rate is changing; export again shortly.";
        inline constexpr const char* alreadyRunning = "Recorder export is already in progress.";
        inline constexpr const char* closing = "Export cancelled: the plugin is closing.";
        inline constexpr const char* noTake = "No finished take to export.";
        inline constexpr const char* emptyTake = "The take is empty or has no valid rate.";
        inline constexpr const char* folderFailed = "Export folder not created: ";  // + reason
        inline constexpr const char* openFailed = "Cannot open the WAV file for writing.";
        inline constexpr const char* noWriter = "No WAV writer for this bit depth.";
        inline constexpr const char* writeFailed = "Writing the WAV data failed.";
        inline constexpr const char* replaceFailed = "Cannot replace the chosen file.";
        inline constexpr const char* unexpected = "Export failed: ";  // + reason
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
    // a silent take is left alone. Returns the gain applied.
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
