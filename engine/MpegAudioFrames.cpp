#include "engine/MpegAudioFrames.h"
#include "engine/Id3v2Tag.h"

#include <cstring>

namespace mpegAudioFrames
{
// Bytes searched for the first frame after the tags at the front, and for the next frame after
// a damaged header (as far as JUCE's decoder searches).
constexpr int firstFrameSearchBytes = 64 * 1024;
constexpr int resyncSearchBytes = 32 * 1024;
constexpr int framesBetweenStopLooks = 256;
constexpr int searchedBytesBetweenStopLooks = 4096;

enum class Version { mpeg1, mpeg2, mpeg25 };

struct FrameHeader
{
    Version version = Version::mpeg1;
    int layer = 0;      // 1, 2 or 3
    int rateIndex = 0;  // 0..2 within the version's rates
    int bytes = 0;      // the whole frame, its header included
    int sampleFrames = 0;
    bool mono = false;

    // Frames one decoder plays on from one to the next: JUCE's decoder, like others, takes only
    // such a header as the next frame.
    bool sameKindAs (const FrameHeader& other) const noexcept
    {
        return version == other.version && layer == other.layer && rateIndex == other.rateIndex && mono == other.mono;
    }

    int sampleRate() const noexcept
    {
        static constexpr int rates[3][3] = { { 44100, 48000, 32000 }, { 22050, 24000, 16000 }, { 11025, 12000, 8000 } };
        return rates[(int) version][rateIndex];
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
    const int rate = out.sampleRate();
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
    Walk (juce::InputStream& file, const std::atomic<bool>& stopIn)
        : in (&file, 4096, false), end (file.getTotalLength()), stop (stopIn)
    {
    }

    bool stopRaised() const noexcept { return stop.load (std::memory_order_relaxed); }

    bool readAt (juce::int64 pos, void* dest, int bytes)
    {
        return pos >= 0 && pos + bytes <= end && in.setPosition (pos) && in.read (dest, bytes) == bytes;
    }

    bool headerAt (juce::int64 pos, FrameHeader& header)
    {
        std::uint8_t b[4];
        return readAt (pos, b, 4) && parseHeader (bigEndian32 (b), header);
    }

    // The size of the ID3v2 tag at `pos`; 0 when there is none.
    juce::int64 id3v2TagAt (juce::int64 pos)
    {
        std::uint8_t b[id3v2HeaderBytes];
        return readAt (pos, b, id3v2HeaderBytes) ? id3v2TagSize (b) : 0;
    }

    // Whether the tags that end an MP3 start at `pos`: ID3v1 (and its extended form), APE or
    // Lyrics3. Nothing after them is audio.
    bool endTagsAt (juce::int64 pos)
    {
        char b[11] = {};
        const int n = (int) std::min ((juce::int64) sizeof (b), end - pos);
        if (n < 3 || ! readAt (pos, b, n))
            return false;
        return std::memcmp (b, "TAG", 3) == 0 || (n >= 8 && std::memcmp (b, "APETAGEX", 8) == 0)
            || (n >= 11 && std::memcmp (b, "LYRICSBEGIN", 11) == 0);
    }

    // The audio of a run ends at `pos`: the end of the file, the tags that end it, or the ID3v2
    // tag that starts the next part of a joined file.
    bool audioEndsAt (juce::int64 pos) { return pos == end || endTagsAt (pos) || id3v2TagAt (pos) > 0; }

    // Whether the frame whose header is at `pos` starts audio: the frames after it follow it, as
    // many as mpegAudioConfirmingFrames, or at least one where they run to the end of the audio
    // (or of the file, the last of them cut by it).
    bool confirmed (juce::int64 pos, const FrameHeader& first)
    {
        int chain = 1;
        auto p = pos + first.bytes;
        for (;;)
        {
            if (p >= end || audioEndsAt (p))
                return chain >= 2;
            FrameHeader next;
            if (! headerAt (p, next) || ! next.sameKindAs (first))
                return false;
            if (++chain > mpegAudioConfirmingFrames)
                return true;
            p += next.bytes;
        }
    }

    // The first confirmed frame in [from, from + window), of the given kind when there is one;
    // -1 when none (or the stop flag was seen: see stopRaised). The window is read in one piece.
    juce::int64 findConfirmedFrame (juce::int64 from, int window, const FrameHeader* kind, FrameHeader& found)
    {
        const auto available = std::min ((juce::int64) window + 3, end - from);
        if (available < 4)
            return -1;
        juce::HeapBlock<std::uint8_t> bytes ((size_t) available);
        if (! readAt (from, bytes.get(), (int) available))
            return -1;

        for (juce::int64 i = 0; i + 4 <= available; ++i)
        {
            if (i % searchedBytesBetweenStopLooks == 0 && stopRaised())
                return -1;
            FrameHeader h;
            if (bytes[i] != 0xff || ! parseHeader (bigEndian32 (bytes + i), h) || (kind != nullptr && ! h.sameKindAs (*kind)))
                continue;
            if (confirmed (from + i, h))
            {
                found = h;
                return from + i;
            }
        }
        return -1;
    }

    // A Xing or Info frame sits where a Layer III frame's audio data would start, after its side
    // information. Its optional counts are of the stream's audio frames and of its bytes from
    // this frame on.
    bool isVbrTableFrame (juce::int64 pos, const FrameHeader& header, MpegAudioRun& run)
    {
        if (header.layer != 3)
            return false;
        const bool mpeg1 = header.version == Version::mpeg1;
        const int sideInfo = mpeg1 ? (header.mono ? 17 : 32) : (header.mono ? 9 : 17);
        std::uint8_t b[16];
        if (4 + sideInfo + 16 > header.bytes || ! readAt (pos + 4 + sideInfo, b, 16)
            || (std::memcmp (b, "Xing", 4) != 0 && std::memcmp (b, "Info", 4) != 0))
            return false;
        const auto flags = bigEndian32 (b + 4);
        int at = 8;
        if ((flags & 1) != 0)
        {
            run.taggedFrames = (juce::int64) bigEndian32 (b + at) * header.sampleFrames;
            at += 4;
        }
        if ((flags & 2) != 0)
            run.taggedBytes = (juce::int64) bigEndian32 (b + at);
        return true;
    }

    juce::BufferedInputStream in;
    const juce::int64 end;
    const std::atomic<bool>& stop;
};
}

MpegAudioExtent scanMpegAudio (juce::InputStream& file, const std::atomic<bool>& stop)
{
    using namespace mpegAudioFrames;
    MpegAudioExtent extent;
    Walk walk (file, stop);
    const auto stopped = []
    {
        MpegAudioExtent e;
        e.stopped = true;
        return e;
    };

    const auto skipId3v2Tags = [&] (juce::int64 pos)
    {
        for (int tags = 0; tags < 16; ++tags)
        {
            const auto tag = walk.id3v2TagAt (pos);
            if (tag == 0)
                break;
            pos += tag;
        }
        return pos;
    };

    FrameHeader kind;
    auto pos = walk.findConfirmedFrame (skipId3v2Tags (0), firstFrameSearchBytes, nullptr, kind);
    juce::int64 counted = 0;
    while (pos >= 0)
    {
        MpegAudioRun run;
        run.start = pos;
        run.sampleRate = kind.sampleRate();
        run.channels = kind.mono ? 1 : 2;
        if (walk.isVbrTableFrame (pos, kind, run))
            pos += kind.bytes;

        // The run's frames, across damaged stretches the decoder gets past as well.
        for (;;)
        {
            if (counted++ % framesBetweenStopLooks == 0 && walk.stopRaised())
                return stopped();
            if (pos >= walk.end || extent.frames + run.frames > mpegAudioMaxCountedFrames)
                break;
            FrameHeader header;
            if (walk.headerAt (pos, header) && header.sameKindAs (kind))
            {
                if (pos + header.bytes > walk.end)
                {
                    extent.endsInsideAFrame = true;
                    break;
                }
                run.frames += header.sampleFrames;
                pos += header.bytes;
                continue;
            }
            if (pos + 4 > walk.end)
            {
                // Less than a header is left: where it starts as one, the file was cut in it.
                std::uint8_t first = 0;
                extent.endsInsideAFrame = walk.readAt (pos, &first, 1) && first == 0xff;
                break;
            }
            if (walk.audioEndsAt (pos))
                break;
            const auto next = walk.findConfirmedFrame (pos + 1, resyncSearchBytes, &kind, header);
            if (next < 0)
                break;
            pos = next;
        }
        run.end = pos;
        extent.frames += run.frames;
        extent.runs.push_back (run);
        if (walk.stopRaised())
            return stopped();
        if (extent.endsInsideAFrame || pos >= walk.end || walk.endTagsAt (pos))
            break;

        // A part of another kind may follow, after its own tags (a joined file).
        const auto after = skipId3v2Tags (pos);
        pos = walk.findConfirmedFrame (after, firstFrameSearchBytes, nullptr, kind);
        if (pos < 0)
        {
            if (walk.stopRaised())
                return stopped();
            extent.strayBytesAtTheEnd = walk.end - after;
        }
    }
    if (walk.stopRaised())
        return stopped();
    return extent;
}
