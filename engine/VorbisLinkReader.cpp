/*
 * Adapts libvorbisfile to a JUCE AudioFormatReader that decodes one Ogg Vorbis link strictly
 * forward. The callbacks in vorbisLink let libvorbisfile read, seek and tell through a
 * juce::InputStream. The constructor opens the stream and takes channels, rate and length from it,
 * keeping the decoder in State only when every step succeeds. readSamples accepts only a read that
 * starts at `delivered`, pulls frames through decodeNext, and, once the named length is reached,
 * decodes one more packet into `ahead` to learn whether audio goes on. ranOutAt keeps the frame
 * where decoding stopped.
 */
#include "engine/VorbisLinkReader.h"

#include <vorbis/vorbisfile.h>

#include <cstring>

namespace vorbisLink
{
// Returns whole elements, not bytes. It asks for size × count bytes, capped at int's largest
// value, and a negative stream result counts as 0. For example, with size 2 and count 5 it asks
// for 10 bytes; if 7 arrive, it returns 3.
size_t read (void* dest, size_t size, size_t count, void* source)
{
    if (size == 0)
        return 0;
    const auto bytes = size * count;
    const int asked = (int) std::min (bytes, (size_t) std::numeric_limits<int>::max());
    return (size_t) std::max (0, static_cast<juce::InputStream*> (source)->read (dest, asked)) / size;
}

// SEEK_SET offsets pass through unchanged; the other two become absolute positions. It returns 0
// when the stream accepts the position and -1 when it refuses.
int seek (void* source, ogg_int64_t offset, int whence)
{
    auto* in = static_cast<juce::InputStream*> (source);
    if (whence == SEEK_CUR)
        offset += in->getPosition();
    else if (whence == SEEK_END)
        offset += in->getTotalLength();
    return in->setPosition (offset) ? 0 : -1;
}

long tell (void* source)
{
    return (long) static_cast<juce::InputStream*> (source)->getPosition();
}

// Holes met one after another with no audio between them: the link is damaged past decoding.
constexpr int mostHolesInARow = 64;
}

struct VorbisLinkReader::State
{
    OggVorbis_File file {};
};

// sampleRate starts at 0, so a reader that fails to open reports no rate.
VorbisLinkReader::VorbisLinkReader (juce::InputStream* link) : juce::AudioFormatReader (link, "Ogg-Vorbis file")
{
    sampleRate = 0;
    usesFloatingPointData = true;
    bitsPerSample = 32;

    // The stream is seekable: the opening finds the link's last page, for the length its
    // position names (as JUCE's reader does). Nothing seeks after that.
    const ov_callbacks callbacks { vorbisLink::read, vorbisLink::seek, nullptr, vorbisLink::tell };
    // `opened` moves into `state` only after every check passes. On an early return it is
    // destroyed, `state` stays null and isOpen() is false.
    auto opened = std::make_unique<State>();
    if (link == nullptr || ov_open_callbacks (link, &opened->file, nullptr, 0, callbacks) != 0)
        return;
    const auto* info = ov_info (&opened->file, -1);
    if (info == nullptr || info->channels < 1 || info->rate <= 0)
    {
        ov_clear (&opened->file);
        return;
    }
    numChannels = (unsigned int) info->channels;
    sampleRate = (double) info->rate;
    // A negative total from ov_pcm_total becomes a length of 0.
    lengthInSamples = std::max ((ogg_int64_t) 0, ov_pcm_total (&opened->file, -1));
    state = std::move (opened);
}

VorbisLinkReader::~VorbisLinkReader()
{
    if (state != nullptr)
        ov_clear (&state->file);
}

// The `ahead` path returns the buffer's base pointers and advances aheadFrom, so the caller must
// read the offset before calling.
int VorbisLinkReader::decodeNext (int wanted, const float* const*& frames)
{
    if (aheadFrames > 0)
    {
        const int n = std::min (wanted, aheadFrames);
        frames = ahead.getArrayOfReadPointers();
        aheadFrom += n;
        aheadFrames -= n;
        return n;
    }
    // Each OV_HOLE is counted and skipped until 64 arrive in a row. The 64th breaks out, as the
    // end of the stream (0) or any other error does, and 0 is returned.
    for (int holesInARow = 0; ranOutAt < 0;)
    {
        float** pcm = nullptr;
        int stream = 0;
        const long got = ov_read_float (&state->file, &pcm, wanted, &stream);
        if (got == OV_HOLE && ++holesInARow < vorbisLink::mostHolesInARow)
        {
            ++holes;
            continue;
        }
        if (got <= 0)
            break;
        frames = pcm;
        return (int) std::min ((long) wanted, got);
    }
    return 0;
}

bool VorbisLinkReader::readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer,
                                    juce::int64 startSampleInFile, int numSamples)
{
    const auto clear = [&] (int from)
    {
        for (int ch = 0; ch < numDestChannels; ++ch)
            if (destSamples[ch] != nullptr)
                std::memset (reinterpret_cast<float*> (destSamples[ch]) + startOffsetInDestBuffer + from, 0,
                             (size_t) (numSamples - from) * sizeof (float));
    };
    // There is no seeking. A read from anywhere other than `delivered`, or on an unopened reader,
    // zeroes the whole request and fails.
    if (state == nullptr || startSampleInFile != delivered)
    {
        clear (0);
        return false;
    }

    int done = 0;
    while (done < numSamples && ranOutAt < 0)
    {
        // This is taken before decodeNext, which moves aheadFrom past the frames it hands out.
        const int offset = aheadFrames > 0 ? aheadFrom : 0;
        const float* const* frames = nullptr;
        const int n = decodeNext (numSamples - done, frames);
        if (n <= 0)
        {
            ranOutAt = delivered;
            break;
        }
        for (int ch = 0; ch < numDestChannels; ++ch)
            if (destSamples[ch] != nullptr)
            {
                auto* out = reinterpret_cast<float*> (destSamples[ch]) + startOffsetInDestBuffer + done;
                // Destination channels beyond the link's own are filled with silence.
                if (ch < (int) numChannels)
                    std::memcpy (out, frames[ch] + offset, (size_t) n * sizeof (float));
                else
                    std::memset (out, 0, (size_t) n * sizeof (float));
            }
        done += n;
        delivered += n;
    }

    // At the length the link names, one packet is decoded ahead to learn whether it ends there.
    if (ranOutAt < 0 && aheadFrames == 0 && delivered >= lengthInSamples)
    {
        const float* const* frames = nullptr;
        // Say the link names 1000 frames and the caller reads exactly 1000. `delivered` reaches
        // 1000, one packet of up to 4096 frames is tried, and an empty result sets ranOutAt to
        // 1000 right away.
        const int n = decodeNext (4096, frames);
        if (n <= 0)
        {
            ranOutAt = delivered;
        }
        else
        {
            ahead.setSize ((int) numChannels, n, false, false, true);
            for (int ch = 0; ch < (int) numChannels; ++ch)
                ahead.copyFrom (ch, 0, frames[ch], n);
            aheadFrom = 0;
            aheadFrames = n;
        }
    }

    // Frames past the end of the audio are zeroed, and the read still succeeds.
    if (done < numSamples)
        clear (done);
    return true;
}
