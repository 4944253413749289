#include "engine/MpegAudioFrames.h"

#include <cstring>

namespace mpegAudioFrames
{
// Bytes searched for the first frame after the tags at the front, and for the next frame after
// a damaged header (as far as JUCE's decoder searches).
constexpr int firstFrameSearchBytes = 64 * 1024;
constexpr int resyncSearchBytes = 32 * 1024;
constexpr int framesBetweenStopLooks = 256;

enum class Version { mpeg1, mpeg2, mpeg25 };

struct FrameHeader
{
    Version version = Version::mpeg1;
    int layer = 0;      // 1, 2 or 3
    int rateIndex = 0;  // 0..2 within the version's rates
    int bytes = 0;      // the whole frame, its header included
    int sampleFrames = 0;
    bool mono = false;

    bool sameKindAs (const FrameHeader& other) const noexcept
    {
        return version == other.version && layer == other.layer && rateIndex == other.rateIndex;
    }
};

// A frame header as the standard defines it: sync, version, layer, bit rate, rate, padding. Free
// format (bit rate index 0) is refused: its frames have no size of their own, and JUCE's
// decoder does not read it either.
bool parseHeader (juce::uint32 h, FrameHeader& out) noexcept
{
    if ((h & 0xffe00000u) != 0xffe00000u)
        return false;
    const int versionBits = (int) ((h >> 19) & 3);
    const int layerBits = (int) ((h >> 17) & 3);
    const int bitrateIndex = (int) ((h >> 12) & 15);
    const int rateIndex = (int) ((h >> 10) & 3);
    const int padding = (int) ((h >> 9) & 1);
    if (versionBits == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3 || (h & 3) == 2)
        return false;

    static constexpr int rates[3][3] = { { 44100, 48000, 32000 }, { 22050, 24000, 16000 }, { 11025, 12000, 8000 } };
    static constexpr int kbps[2][3][15] = {
        { { 0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448 },
          { 0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384 },
          { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320 } },
        { { 0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256 },
          { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160 },
          { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160 } }
    };

    out.version = versionBits == 3 ? Version::mpeg1 : versionBits == 2 ? Version::mpeg2 : Version::mpeg25;
    out.layer = 4 - layerBits;
    out.rateIndex = rateIndex;
    out.mono = ((h >> 6) & 3) == 3;
    const bool mpeg1 = out.version == Version::mpeg1;
    const int rate = rates[(int) out.version][rateIndex];
    const int bitsPerSecond = kbps[mpeg1 ? 0 : 1][out.layer - 1][bitrateIndex] * 1000;

    switch (out.layer)
    {
        case 1:
            out.bytes = (12 * bitsPerSecond / rate + padding) * 4;
            out.sampleFrames = 384;
            break;
        case 2:
            out.bytes = 144 * bitsPerSecond / rate + padding;
            out.sampleFrames = 1152;
            break;
        default:
            out.bytes = (mpeg1 ? 144 : 72) * bitsPerSecond / rate + padding;
            out.sampleFrames = mpeg1 ? 1152 : 576;
            break;
    }
    return true;
}

juce::uint32 bigEndian32 (const std::uint8_t* p) noexcept
{
    return ((juce::uint32) p[0] << 24) | ((juce::uint32) p[1] << 16) | ((juce::uint32) p[2] << 8) | p[3];
}

class Walk
{
public:
    explicit Walk (juce::InputStream& file) : in (&file, 4096, false), end (file.getTotalLength()) {}

    bool readAt (juce::int64 pos, void* dest, int bytes)
    {
        return pos >= 0 && pos + bytes <= end && in.setPosition (pos) && in.read (dest, bytes) == bytes;
    }

    bool headerAt (juce::int64 pos, FrameHeader& header)
    {
        std::uint8_t b[4];
        return readAt (pos, b, 4) && parseHeader (bigEndian32 (b), header);
    }

    // A header whose frame ends the file or is followed by another header of its kind.
    bool frameStartsAt (juce::int64 pos, FrameHeader& header)
    {
        FrameHeader next;
        if (! headerAt (pos, header))
            return false;
        const auto nextPos = pos + header.bytes;
        return nextPos == end || (headerAt (nextPos, next) && next.sameKindAs (header));
    }

    // The first frame in [from, from + window): a confirmed one where there is one; else the first
    // header that could start a frame, which JUCE's decoder would take too. -1 when none. The
    // window is read in one piece.
    juce::int64 findFrame (juce::int64 from, int window, const FrameHeader* kind, FrameHeader& found)
    {
        const auto available = std::min ((juce::int64) window + 3, end - from);
        if (available < 4)
            return -1;
        juce::HeapBlock<std::uint8_t> bytes ((size_t) available);
        if (! readAt (from, bytes.get(), (int) available))
            return -1;

        juce::int64 firstCandidate = -1;
        FrameHeader candidate;
        for (juce::int64 i = 0; i + 4 <= available; ++i)
        {
            FrameHeader h;
            if (! parseHeader (bigEndian32 (bytes + i), h) || (kind != nullptr && ! h.sameKindAs (*kind)))
                continue;
            if (frameStartsAt (from + i, h))
            {
                found = h;
                return from + i;
            }
            if (firstCandidate < 0)
            {
                firstCandidate = from + i;
                candidate = h;
            }
        }
        if (kind == nullptr && firstCandidate >= 0)
        {
            found = candidate;
            return firstCandidate;
        }
        return -1;
    }

    // The size of the ID3v2 tag at `pos` (its header and footer included); 0 when there is none.
    juce::int64 id3v2TagAt (juce::int64 pos)
    {
        std::uint8_t b[10];
        if (! readAt (pos, b, 10) || std::memcmp (b, "ID3", 3) != 0 || b[3] == 0xff || b[4] == 0xff
            || ((b[6] | b[7] | b[8] | b[9]) & 0x80) != 0)
            return 0;
        const juce::int64 size = ((juce::int64) b[6] << 21) | ((juce::int64) b[7] << 14) | ((juce::int64) b[8] << 7) | b[9];
        return 10 + size + ((b[5] & 0x10) != 0 ? 10 : 0);
    }

    // A Xing or Info frame sits where a Layer III frame's audio data would start, after its side
    // information; its optional frame count is the file's own count of audio frames.
    bool isVbrTableFrame (juce::int64 pos, const FrameHeader& header, juce::int64& taggedFrames)
    {
        if (header.layer != 3)
            return false;
        const bool mpeg1 = header.version == Version::mpeg1;
        const int sideInfo = mpeg1 ? (header.mono ? 17 : 32) : (header.mono ? 9 : 17);
        std::uint8_t b[12];
        if (4 + sideInfo + 12 > header.bytes || ! readAt (pos + 4 + sideInfo, b, 12)
            || (std::memcmp (b, "Xing", 4) != 0 && std::memcmp (b, "Info", 4) != 0))
            return false;
        if ((bigEndian32 (b + 4) & 1) != 0)
            taggedFrames = (juce::int64) bigEndian32 (b + 8) * header.sampleFrames;
        return true;
    }

    juce::BufferedInputStream in;
    const juce::int64 end;
};
}

MpegAudioExtent scanMpegAudio (juce::InputStream& file, const std::atomic<bool>& stop)
{
    using namespace mpegAudioFrames;
    MpegAudioExtent extent;
    Walk walk (file);

    juce::int64 pos = 0;
    for (int tags = 0; tags < 16; ++tags)
    {
        const auto tag = walk.id3v2TagAt (pos);
        if (tag == 0)
            break;
        pos += tag;
    }

    FrameHeader kind;
    pos = walk.findFrame (pos, firstFrameSearchBytes, nullptr, kind);
    if (pos < 0)
        return extent;
    if (walk.isVbrTableFrame (pos, kind, extent.taggedFrames))
        pos += kind.bytes;

    const auto stopped = []
    {
        MpegAudioExtent e;
        e.stopped = true;
        return e;
    };
    for (juce::int64 counted = 0;; ++counted)
    {
        if (counted % framesBetweenStopLooks == 0 && stop.load (std::memory_order_relaxed))
            return stopped();
        if (pos + 4 > walk.end || extent.frames > mpegAudioMaxCountedFrames)
            break;

        FrameHeader header;
        if (! walk.headerAt (pos, header) || ! header.sameKindAs (kind))
        {
            // A damaged header: the audio may go on a little further.
            if (stop.load (std::memory_order_relaxed))
                return stopped();
            pos = walk.findFrame (pos + 1, resyncSearchBytes, &kind, header);
            if (pos < 0)
                break;
        }
        if (pos + header.bytes > walk.end)
        {
            extent.endsInsideAFrame = true;
            break;
        }
        extent.frames += header.sampleFrames;
        pos += header.bytes;
    }
    return extent;
}
