#include "engine/FlacStream.h"
#include "engine/Id3v2Tag.h"

#include <cstring>

namespace flacStream
{
// A frame header, as the format gives it: sync, block size, rate, channels and sample size codes,
// the frame's or first sample's number (in UTF-8's way of coding numbers), the block size and
// rate where their codes say they follow, then a CRC-8 of all of it.
struct FrameHeader
{
    bool variableBlocks = false;
    juce::int64 number = 0;  // frame number (fixed block sizes) or first sample (variable)
    int blockSize = 0;
};

std::uint8_t crc8 (const std::uint8_t* p, int n) noexcept
{
    std::uint8_t crc = 0;
    for (int i = 0; i < n; ++i)
    {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k)
            crc = (std::uint8_t) ((crc & 0x80) != 0 ? (crc << 1) ^ 0x07 : crc << 1);
    }
    return crc;
}

bool parseFrameHeader (const std::uint8_t* p, juce::int64 available, FrameHeader& out) noexcept
{
    constexpr int largestHeader = 16;
    const int n = (int) std::min (available, (juce::int64) largestHeader);
    if (n < 6 || p[0] != 0xff || (p[1] & 0xfe) != 0xf8)
        return false;
    const int blockCode = p[2] >> 4, rateCode = p[2] & 15;
    const int channelCode = p[3] >> 4, sizeCode = (p[3] >> 1) & 7;
    if (blockCode == 0 || rateCode == 15 || channelCode > 10 || sizeCode == 3 || (p[3] & 1) != 0)
        return false;
    out.variableBlocks = (p[1] & 1) != 0;

    int at = 4;
    const int lead = p[at++];
    int extra = 0;
    juce::int64 number = 0;
    if (lead < 0x80)                  { number = lead; }
    else if ((lead & 0xe0) == 0xc0)   { number = lead & 0x1f; extra = 1; }
    else if ((lead & 0xf0) == 0xe0)   { number = lead & 0x0f; extra = 2; }
    else if ((lead & 0xf8) == 0xf0)   { number = lead & 0x07; extra = 3; }
    else if ((lead & 0xfc) == 0xf8)   { number = lead & 0x03; extra = 4; }
    else if ((lead & 0xfe) == 0xfc)   { number = lead & 0x01; extra = 5; }
    else if (lead == 0xfe)            { extra = 6; }
    else
        return false;
    if (extra > (out.variableBlocks ? 6 : 5) || at + extra > n)
        return false;
    for (int i = 0; i < extra; ++i)
    {
        const int b = p[at++];
        if ((b & 0xc0) != 0x80)
            return false;
        number = (number << 6) | (b & 0x3f);
    }
    out.number = number;

    if (blockCode == 1)
        out.blockSize = 192;
    else if (blockCode <= 5)
        out.blockSize = 576 << (blockCode - 2);
    else if (blockCode >= 8)
        out.blockSize = 256 << (blockCode - 8);
    else
    {
        const int bytes = blockCode == 6 ? 1 : 2;
        if (at + bytes > n)
            return false;
        out.blockSize = (bytes == 1 ? p[at] : (p[at] << 8) | p[at + 1]) + 1;
        at += bytes;
    }
    at += rateCode == 12 ? 1 : (rateCode == 13 || rateCode == 14) ? 2 : 0;
    return at < n && crc8 (p, at) == p[at];
}
}

bool readFlacStreamInfo (juce::InputStream& in, FlacStreamInfo& info)
{
    juce::int64 pos = 0;
    std::uint8_t head[id3v2HeaderBytes];
    for (int tags = 0; tags < 16; ++tags)
    {
        if (! in.setPosition (pos) || in.read (head, id3v2HeaderBytes) != id3v2HeaderBytes)
            return false;
        const auto tag = id3v2TagSize (head);
        if (tag == 0)
            break;
        pos += tag;
    }
    // "fLaC", the first block's header (its type 0: the stream information, 34 bytes), then the
    // block: block sizes (16 bits each), frame sizes (24 bits each), then rate, channels, sample
    // size and the total of 36 bits, packed from its 10th byte.
    std::uint8_t b[4 + 4 + 18];
    if (! in.setPosition (pos) || in.read (b, (int) sizeof (b)) != (int) sizeof (b) || std::memcmp (b, "fLaC", 4) != 0
        || (b[4] & 0x7f) != 0)
        return false;
    const auto* s = b + 8;
    info.maxBlockSize = (s[2] << 8) | s[3];
    info.channels = ((s[12] >> 1) & 7) + 1;
    info.bitsPerSample = (((s[12] & 1) << 4) | (s[13] >> 4)) + 1;
    info.totalFrames = ((juce::int64) (s[13] & 0x0f) << 32) | ((juce::int64) s[14] << 24) | ((juce::int64) s[15] << 16)
                     | ((juce::int64) s[16] << 8) | s[17];
    return true;
}

bool flacEndsInsideAFrame (juce::InputStream& in, const FlacStreamInfo& info, juce::int64 decodedFrames,
                           const std::atomic<bool>& stop)
{
    using namespace flacStream;
    if (stop.load (std::memory_order_relaxed) || decodedFrames < 0)
        return false;

    // The largest frame the stream can hold: its block stored verbatim in every channel (a side
    // channel takes a bit more a sample), with the frame's and each subframe's headers.
    const int blockSize = info.maxBlockSize > 0 ? info.maxBlockSize : 65535;
    const juce::int64 largestFrame = 64 + (juce::int64) info.channels * (((juce::int64) blockSize * (info.bitsPerSample + 1) + 7) / 8 + 8);
    const auto length = in.getTotalLength();
    const auto tailBytes = std::min (length, largestFrame);
    juce::HeapBlock<std::uint8_t> tail ((size_t) tailBytes);
    if (tailBytes <= 0 || ! in.setPosition (length - tailBytes) || in.read (tail.get(), (int) tailBytes) != (int) tailBytes)
        return false;

    for (juce::int64 i = 0; i + 1 < tailBytes; ++i)
    {
        const auto* p = static_cast<const std::uint8_t*> (std::memchr (tail.get() + i, 0xff, (size_t) (tailBytes - i)));
        if (p == nullptr)
            break;
        i = p - tail.get();
        FrameHeader header;
        if (! parseFrameHeader (p, tailBytes - i, header))
            continue;
        // A stream of one block size numbers its frames; the last frame may be shorter, so its
        // start is counted in the stream's block size, not its own.
        const auto firstFrame = header.variableBlocks ? header.number
                                                      : header.number * (info.maxBlockSize > 0 ? info.maxBlockSize : header.blockSize);
        if (firstFrame == decodedFrames)
            return true;
    }
    return false;
}
