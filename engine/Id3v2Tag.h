#pragma once

#include <juce_core/juce_core.h>

#include <cstring>

// An ID3v2 tag: the metadata block that taggers put before an MP3's audio, and some before a
// FLAC's stream header too. Its size is given in 7-bit bytes, and a footer may follow it.

constexpr int id3v2HeaderBytes = 10;

// The whole tag's size (header, body and footer) when `head` (its first 10 bytes) starts one;
// 0 when it does not.
inline juce::int64 id3v2TagSize (const std::uint8_t* head) noexcept
{
    if (std::memcmp (head, "ID3", 3) != 0 || head[3] == 0xff || head[4] == 0xff
        || ((head[6] | head[7] | head[8] | head[9]) & 0x80) != 0)
        return 0;
    const juce::int64 body = ((juce::int64) head[6] << 21) | ((juce::int64) head[7] << 14) | ((juce::int64) head[8] << 7) | head[9];
    return id3v2HeaderBytes + body + ((head[5] & 0x10) != 0 ? id3v2HeaderBytes : 0);
}
