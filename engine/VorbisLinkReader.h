#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

// One link of an Ogg Vorbis file, decoded from its first packet to its last, in order.
//
// JUCE's Ogg Vorbis reader compares each block it decodes with where the stream's page positions
// say it is, and seeks whenever the two differ. Where they differ for good (a hole where pages
// were lost, bytes inserted between pages, positions that jump ahead or back) it seeks back again
// and again: a file with pages missing in its middle played ten seconds of a fraction of a second
// repeated in their place, and one whose positions went back lost the audio past them. This
// reader never seeks while it decodes: it plays what the pages hold, one packet after another,
// over a hole as over nothing, and says where its audio ends.
class VorbisLinkReader final : public juce::AudioFormatReader
{
public:
    // Takes the stream (one link's bytes, as the Ogg walk found them); check isOpen().
    explicit VorbisLinkReader (juce::InputStream* link);
    ~VorbisLinkReader() override;

    bool isOpen() const noexcept { return state != nullptr; }

    // The frame at which the decoder ran out of audio (the end of the link, a failed read, or
    // damage it cannot decode past); -1 while it has not. Frames asked for past it read as 0.
    // Known as soon as the frames the link's length names have been read, so that a caller
    // holding exactly that many need not make room for more to find out.
    juce::int64 endOfAudio() const noexcept { return ranOutAt; }

    // Whether the decoder met a hole in the link (a page missing) and played on after it.
    bool metAHole() const noexcept { return holes > 0; }

    // Reads on from where the last read ended; a read from anywhere else fails, giving zeros.
    bool readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

private:
    struct State;
    std::unique_ptr<State> state;
    juce::int64 delivered = 0;
    juce::int64 ranOutAt = -1;
    int holes = 0;

    // Decoded frames not yet read: the packet decoded to look past the named length.
    juce::AudioBuffer<float> ahead;
    int aheadFrom = 0, aheadFrames = 0;

    // The next frames of the link (at most `wanted`), from what was decoded ahead first; 0 once
    // the decoder has run out.
    int decodeNext (int wanted, const float* const*& frames);
};
