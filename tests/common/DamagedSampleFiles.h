#pragma once

// Builders for damaged WAV, AIFF and FLAC files: chunks whose sizes pass the end of the file,
// counts their chunk cannot hold, long runs of empty chunks, audio cut short. The loading tests
// and the sample-file fuzz target's seeds both build from these, so what the tests prove and
// where the fuzzer starts stay the same files.
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <optional>

namespace damaged
{
using Bytes = juce::MemoryBlock;

inline void put32 (Bytes& b, juce::uint32 v, bool bigEndian)
{
    const std::uint8_t le[] = { (std::uint8_t) v, (std::uint8_t) (v >> 8), (std::uint8_t) (v >> 16), (std::uint8_t) (v >> 24) };
    const std::uint8_t be[] = { le[3], le[2], le[1], le[0] };
    b.append (bigEndian ? be : le, 4);
}

inline void put16 (Bytes& b, juce::uint16 v, bool bigEndian)
{
    const std::uint8_t le[] = { (std::uint8_t) v, (std::uint8_t) (v >> 8) };
    const std::uint8_t be[] = { le[1], le[0] };
    b.append (bigEndian ? be : le, 2);
}

inline Bytes operator+ (Bytes a, const Bytes& b)
{
    a.append (b.getData(), b.getSize());
    return a;
}

inline Bytes text (const char* s) { return Bytes (s, std::strlen (s)); }

inline Bytes zeros (size_t n) { return Bytes (n, true); }

inline Bytes repeated (const Bytes& unit, int times)
{
    juce::MemoryOutputStream out (unit.getSize() * (size_t) times);
    for (int i = 0; i < times; ++i)
        out.write (unit.getData(), unit.getSize());
    return out.getMemoryBlock();
}

// 16-bit PCM of a tone (channel c at its own pitch), interleaved; no frame is silent, so the
// frames a load keeps can be counted from the outside.
inline Bytes pcm16 (int channels, int frames, bool bigEndian)
{
    juce::MemoryOutputStream out ((size_t) (channels * frames * 2));
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
        {
            const double v = 0.5 * std::sin (0.03 * (c + 1) * i) + 0.25;
            const auto sample = (short) std::lround (v * 32767.0);
            if (bigEndian)
                out.writeShortBigEndian (sample);
            else
                out.writeShort (sample);
        }
    return out.getMemoryBlock();
}

// A chunk: its id, a size field that says `claimed` (the body's size when not given), the body,
// and the pad byte after an odd body.
inline Bytes chunk (const char* id, const Bytes& body, bool bigEndian, std::optional<juce::uint32> claimed = {})
{
    Bytes b (id, 4);
    put32 (b, claimed.value_or ((juce::uint32) body.getSize()), bigEndian);
    b.append (body.getData(), body.getSize());
    if ((body.getSize() & 1) != 0)
        b.append ("", 1);
    return b;
}

//==============================================================================
// WAV
inline Bytes wavFmtChunk (int channels, int rate, int bits)
{
    Bytes body;
    put16 (body, 1, false);
    put16 (body, (juce::uint16) channels, false);
    put32 (body, (juce::uint32) rate, false);
    put32 (body, (juce::uint32) (rate * channels * bits / 8), false);
    put16 (body, (juce::uint16) (channels * bits / 8), false);
    put16 (body, (juce::uint16) bits, false);
    return chunk ("fmt ", body, false);
}

inline Bytes wavChunk (const char* id, const Bytes& body, std::optional<juce::uint32> claimed = {})
{
    return chunk (id, body, false, claimed);
}

inline Bytes riffWave (std::initializer_list<Bytes> chunks)
{
    Bytes inner = text ("WAVE");
    for (const auto& c : chunks)
        inner.append (c.getData(), c.getSize());
    Bytes b = text ("RIFF");
    put32 (b, (juce::uint32) inner.getSize(), false);
    return b + inner;
}

// A 16-bit stereo WAV at 44.1 kHz with its data chunk and then `after`.
inline Bytes wavWith (int frames, std::initializer_list<Bytes> before, std::initializer_list<Bytes> after)
{
    Bytes chunks = wavFmtChunk (2, 44100, 16);
    for (const auto& c : before)
        chunks = chunks + c;
    chunks = chunks + wavChunk ("data", pcm16 (2, frames, false));
    for (const auto& c : after)
        chunks = chunks + c;
    Bytes b = text ("RIFF");
    put32 (b, (juce::uint32) chunks.getSize() + 4, false);
    return b + text ("WAVE") + chunks;
}

//==============================================================================
// AIFF
inline Bytes aiffCommChunk (int channels, int frames, int bits, int rate)
{
    Bytes body;
    put16 (body, (juce::uint16) channels, true);
    put32 (body, (juce::uint32) frames, true);
    put16 (body, (juce::uint16) bits, true);
    // The rate as an 80-bit extended float.
    int exponent = 0;
    while ((rate >> (exponent + 1)) != 0)
        ++exponent;
    put16 (body, (juce::uint16) (16383 + exponent), true);
    const auto mantissa = (juce::uint64) rate << (63 - exponent);
    put32 (body, (juce::uint32) (mantissa >> 32), true);
    put32 (body, (juce::uint32) mantissa, true);
    return chunk ("COMM", body, true);
}

inline Bytes aiffChunk (const char* id, const Bytes& body, std::optional<juce::uint32> claimed = {})
{
    return chunk (id, body, true, claimed);
}

inline Bytes aiffSsndChunk (const Bytes& pcm, std::optional<juce::uint32> claimed = {})
{
    Bytes body;
    put32 (body, 0, true);  // offset
    put32 (body, 0, true);  // block size
    return aiffChunk ("SSND", body + pcm, claimed);
}

inline Bytes formAiff (std::initializer_list<Bytes> chunks)
{
    Bytes inner = text ("AIFF");
    for (const auto& c : chunks)
        inner.append (c.getData(), c.getSize());
    Bytes b = text ("FORM");
    put32 (b, (juce::uint32) inner.getSize(), true);
    return b + inner;
}

// A 16-bit stereo AIFF at 44.1 kHz with `before`, its sound chunk, then `after`.
inline Bytes aiffWith (int frames, std::initializer_list<Bytes> before, std::initializer_list<Bytes> after)
{
    Bytes chunks = aiffCommChunk (2, frames, 16, 44100);
    for (const auto& c : before)
        chunks = chunks + c;
    chunks = chunks + aiffSsndChunk (pcm16 (2, frames, true));
    for (const auto& c : after)
        chunks = chunks + c;
    Bytes b = text ("FORM");
    put32 (b, (juce::uint32) chunks.getSize() + 4, true);
    return b + text ("AIFF") + chunks;
}

//==============================================================================
// FLAC: 16-bit at 44.1 kHz through JUCE's writer.
inline Bytes flacOf (const juce::AudioBuffer<float>& signal)
{
    Bytes block;
    {
        juce::FlacAudioFormat flac;
        std::unique_ptr<juce::AudioFormatWriter> writer (flac.createWriterFor (
            new juce::MemoryOutputStream (block, false), 44100.0, (unsigned int) signal.getNumChannels(), 16, {}, 0));
        if (writer != nullptr)
            writer->writeFromAudioSampleBuffer (signal, 0, signal.getNumSamples());
    }
    return block;
}

// A stereo tone; with `noise`, a noisy one that compresses little (a long file of it takes the
// decoder a while).
inline Bytes flacTone (int frames, bool noise = false)
{
    juce::AudioBuffer<float> signal (2, frames);
    juce::Random random (11);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
            signal.setSample (c, i, (float) (0.5 * std::sin (0.03 * (c + 1) * i) + 0.25)
                                        + (noise ? 0.2f * (random.nextFloat() - 0.5f) : 0.0f));
    return flacOf (signal);
}

// Stereo digital silence: a few bytes a block, so 90 s take 15 kB.
inline Bytes flacSilence (int frames)
{
    juce::AudioBuffer<float> silence (2, frames);
    silence.clear();
    return flacOf (silence);
}

// The stream header's sample rate (20 bits from byte 18).
inline Bytes withFlacRate (Bytes flac, juce::uint32 rate)
{
    auto* p = static_cast<std::uint8_t*> (flac.getData());
    if (flac.getSize() < 21)
        return flac;
    p[18] = (std::uint8_t) (rate >> 12);
    p[19] = (std::uint8_t) (rate >> 4);
    p[20] = (std::uint8_t) ((p[20] & 0x0f) | ((rate & 0x0f) << 4));
    return flac;
}

// The stream header's total sample count (36 bits from the low nibble of byte 21).
inline Bytes withFlacTotalSamples (Bytes flac, juce::uint64 total)
{
    auto* p = static_cast<std::uint8_t*> (flac.getData());
    if (flac.getSize() < 26)
        return flac;
    p[21] = (std::uint8_t) ((p[21] & 0xf0) | ((total >> 32) & 0x0f));
    for (int i = 0; i < 4; ++i)
        p[22 + i] = (std::uint8_t) (total >> (24 - 8 * i));
    return flac;
}

// Where a FLAC's audio frames start: after "fLaC" and its metadata blocks. 0 when not found.
inline size_t flacFramesStart (const Bytes& flac)
{
    const auto* p = static_cast<const std::uint8_t*> (flac.getData());
    size_t pos = 4;
    while (pos + 4 <= flac.getSize())
    {
        const bool last = (p[pos] & 0x80) != 0;
        pos += 4 + (((size_t) p[pos + 1] << 16) | ((size_t) p[pos + 2] << 8) | p[pos + 3]);
        if (last)
            return pos <= flac.getSize() ? pos : 0;
    }
    return 0;
}

// A long FLAC made cheaply: the audio frames of `flac` (holding `frames` frames) `times` over,
// with the header's total set to match. A decoder reads the copies as one stream.
inline Bytes flacRepeated (const Bytes& flac, juce::uint64 frames, int times)
{
    const auto start = flacFramesStart (flac);
    if (start == 0)
        return flac;
    juce::MemoryOutputStream out (start + (flac.getSize() - start) * (size_t) times);
    out.write (flac.getData(), start);
    for (int i = 0; i < times; ++i)
        out.write (static_cast<const char*> (flac.getData()) + start, flac.getSize() - start);
    return withFlacTotalSamples (out.getMemoryBlock(), frames * (juce::uint64) times);
}

inline Bytes cut (const Bytes& b, size_t size) { return Bytes (b.getData(), std::min (size, b.getSize())); }
}
