#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

// Screening a WAV or AIFF file before JUCE's reader sees it.
//
// JUCE's WAV and AIFF readers walk every chunk of a file and believe the sizes and counts the
// chunks claim: a metadata chunk cut short can spin the WAV reader's constructor for ever, a cue
// or loop count it cannot hold costs gigabytes, a run of empty chunks costs seconds, and none of
// it looks at a stop flag. We play audio only, so the reader never needs a file's metadata: our
// own bounded walk finds the format chunk and the audio chunk, and JUCE is handed a view that
// holds those two chunks and nothing else, with the audio chunk's size cut to the bytes the file
// really holds (a file cut short loads what it has).

struct ScreenedSampleFile
{
    enum class Outcome
    {
        notChunked,  // neither RIFF/RF64 WAVE nor FORM AIFF/AIFC: `stream` is the file, untouched
        screened,    // `stream` is the view of the format and audio chunks
        refused,     // no usable format and audio chunk could be found within the walk's bounds
        stopped      // the stop flag was seen
    };

    Outcome outcome = Outcome::notChunked;
    std::unique_ptr<juce::InputStream> stream;  // set for notChunked and screened
    juce::int64 audioBytes = 0;                 // screened: the audio bytes the view holds
    juce::int64 audioOffset = 0;                // screened: where they start in the view
    juce::int64 audioFileOffset = 0;            // screened: where they start in the file
    juce::int64 claimedAudioBytes = -1;         // screened: what the audio chunk's size claims; -1
                                                // when it claims nothing (0 or ~0, as streams leave it)
};

// Chunks walked before the format and audio chunks must both have been found. Real files carry
// a handful; a file that needs more is refused rather than walked for seconds.
constexpr int maxSampleFileChunksWalked = 1 << 14;

// Takes the opened file (positioned anywhere); reads its chunk headers through a small buffer,
// looks at `stop` every few hundred chunks, and never reads a chunk's body but the format
// chunk's first bytes. A chunk whose size passes the end of the file ends the walk: if the
// format or audio chunk has not been found by then, the file is refused.
ScreenedSampleFile screenSampleFile (std::unique_ptr<juce::InputStream> file, const std::atomic<bool>& stop);
