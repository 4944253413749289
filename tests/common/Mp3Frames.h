#pragma once

// A small writer of MPEG-2 and MPEG-2.5 Layer III streams (the low rates: 8 to 24 kHz), for tests
// that need such files without an encoder. Every granule holds one spectral line per channel in
// its count1 region, so each frame decodes to 576 frames of a steady, never silent tone; frames
// chosen to be silent hold no spectral line at all and decode to digital silence, as an
// encoder's frames of silence do.
#include <juce_core/juce_core.h>

#include <cstring>
#include <functional>

namespace mpegaudio
{
enum class Version
{
    mpeg2,   // 16, 22.05 and 24 kHz
    mpeg25   // 8, 11.025 and 12 kHz
};

struct Stream
{
    Version version;
    int rate;
    int kbps;      // 8 .. 160
    int channels;  // 1 or 2
    int frames;    // 576 audio frames each
    std::function<bool (int frame)> silent = {};  // frames that hold silence; none when empty
};

constexpr int framesPerGranule = 576;

class BitWriter
{
public:
    explicit BitWriter (juce::MemoryBlock& out) : block (out) {}

    void put (juce::uint32 value, int bits)
    {
        for (int i = bits - 1; i >= 0; --i)
        {
            current = (std::uint8_t) ((current << 1) | ((value >> i) & 1));
            if (++used == 8)
                flush();
        }
    }

    void padToByte()
    {
        while (used != 0)
            put (0, 1);
    }

private:
    void flush()
    {
        block.append (&current, 1);
        current = 0;
        used = 0;
    }

    juce::MemoryBlock& block;
    std::uint8_t current = 0;
    int used = 0;
};

inline int rateIndex (const Stream& s)
{
    static const int mpeg2[] = { 22050, 24000, 16000 };
    static const int mpeg25[] = { 11025, 12000, 8000 };
    const auto* rates = s.version == Version::mpeg2 ? mpeg2 : mpeg25;
    for (int i = 0; i < 3; ++i)
        if (rates[i] == s.rate)
            return i;
    return -1;
}

inline int bitrateIndex (int kbps)
{
    static const int rates[] = { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160 };
    for (int i = 1; i < 15; ++i)
        if (rates[i] == kbps)
            return i;
    return -1;
}

// The whole stream; an empty block when the rate or bit rate has no code.
inline juce::uint32 frameHeader (const Stream& s, int rateCode, int bitrateCode)
{
    const juce::uint32 versionBits = s.version == Version::mpeg2 ? 2u : 0u;
    const juce::uint32 mode = s.channels == 1 ? 3u : 0u;  // mono, or plain stereo
    return 0xffe00000u | (versionBits << 19) | (1u << 17) | (1u << 16) | ((juce::uint32) bitrateCode << 12)
         | ((juce::uint32) rateCode << 10) | (mode << 6);
}

inline juce::MemoryBlock layer3Tone (const Stream& s)
{
    juce::MemoryBlock out;
    const int fs = rateIndex (s), br = bitrateIndex (s.kbps);
    if (fs < 0 || br < 0 || (s.channels != 1 && s.channels != 2))
        return out;

    const int frameBytes = 72000 * s.kbps / s.rate;
    const juce::uint32 header = frameHeader (s, fs, br);

    // The line each channel sounds at, and the bits its count1 region takes: one quadruple code
    // of table B (4 bits) per quadruple up to the line's, and the line's sign bit.
    const int lines[2] = { 12, 21 };
    const auto regionBits = [] (int line) { return (line / 4 + 1) * 4 + 1; };

    for (int f = 0; f < s.frames; ++f)
    {
        const bool silent = s.silent && s.silent (f);
        juce::MemoryBlock frame;
        BitWriter bits (frame);
        bits.put (header, 32);
        bits.put (0, 8);                        // main data begins in this frame
        bits.put (0, s.channels == 1 ? 1 : 2);  // private bits
        for (int ch = 0; ch < s.channels; ++ch)
        {
            bits.put (silent ? 0u : (juce::uint32) regionBits (lines[ch]), 12);  // part2_3_length
            bits.put (0, 9);                                                    // no big values
            bits.put (silent ? 0u : 200u, 8);                                   // global gain
            bits.put (0, 9);                                      // no scale factor bits
            bits.put (0, 1);                                      // long blocks
            bits.put (0, 15);                                     // table selects
            bits.put (0, 4 + 3);                                  // region counts
            bits.put (0, 1);                                      // scale factor scale
            bits.put (1, 1);                                      // count1 table B
        }
        for (int ch = 0; ch < s.channels && ! silent; ++ch)
        {
            const int line = lines[ch];
            for (int quad = 0; quad <= line / 4; ++quad)
            {
                const juce::uint32 value = quad == line / 4 ? (8u >> (line % 4)) : 0u;
                bits.put (15u - value, 4);  // table B codes a quadruple as its bits inverted
            }
            bits.put (0, 1);  // positive
        }
        bits.padToByte();
        if ((int) frame.getSize() > frameBytes)
            return {};
        frame.setSize ((size_t) frameBytes, true);
        out.append (frame.getData(), frame.getSize());
    }
    return out;
}

// A Xing-style "Info" frame of the stream's kind, as an encoder puts before the audio: it decodes
// to nothing and says how many audio frames follow and, as encoders write it, how many bytes the
// stream takes from this frame on (`streamBytes`, when not 0).
inline juce::MemoryBlock infoFrame (const Stream& s, juce::uint32 audioFrames, juce::uint32 streamBytes = 0)
{
    const int fs = rateIndex (s), br = bitrateIndex (s.kbps);
    if (fs < 0 || br < 0)
        return {};
    juce::MemoryBlock frame ((size_t) (72000 * s.kbps / s.rate), true);
    auto* p = static_cast<std::uint8_t*> (frame.getData());
    const auto header = frameHeader (s, fs, br);
    for (int i = 0; i < 4; ++i)
        p[i] = (std::uint8_t) (header >> (24 - 8 * i));
    const int at = 4 + (s.channels == 1 ? 9 : 17);  // after the side information
    std::memcpy (p + at, "Info", 4);
    p[at + 7] = streamBytes != 0 ? 3 : 1;  // flags: the frame count is there, and the byte count
    for (int i = 0; i < 4; ++i)
        p[at + 8 + i] = (std::uint8_t) (audioFrames >> (24 - 8 * i));
    for (int i = 0; i < 4 && streamBytes != 0; ++i)
        p[at + 12 + i] = (std::uint8_t) (streamBytes >> (24 - 8 * i));
    return frame;
}

// An ID3v2.3 tag holding `bodyBytes` bytes of padding, and an ID3v1 tag (128 bytes, at a file's end).
inline juce::MemoryBlock id3v2Tag (int bodyBytes)
{
    juce::MemoryBlock tag ((size_t) (10 + bodyBytes), true);
    auto* p = static_cast<std::uint8_t*> (tag.getData());
    std::memcpy (p, "ID3\3\0\0", 6);
    for (int i = 0; i < 4; ++i)
        p[6 + i] = (std::uint8_t) ((bodyBytes >> (21 - 7 * i)) & 0x7f);
    return tag;
}

inline juce::MemoryBlock id3v1Tag()
{
    juce::MemoryBlock tag (128, true);
    std::memcpy (tag.getData(), "TAGA title", 10);
    return tag;
}

// A file as an encoder writes it: an ID3v2 tag, an Info frame counting the audio frames and the
// stream's bytes, then the audio.
inline juce::MemoryBlock encodedFile (const Stream& s)
{
    const auto audio = layer3Tone (s);
    const auto frameBytes = (juce::uint32) (72000 * s.kbps / s.rate);
    auto file = id3v2Tag (40);
    const auto info = infoFrame (s, (juce::uint32) s.frames, frameBytes + (juce::uint32) audio.getSize());
    file.append (info.getData(), info.getSize());
    file.append (audio.getData(), audio.getSize());
    return file;
}
}
