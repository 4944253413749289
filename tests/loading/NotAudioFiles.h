#pragma once

// Files that hold no audio of the kind their name says, as a user meets them: a picture, a video
// or a FLAC renamed .mp3, a half-written download of random bytes. An MP3's frame header is 4
// bytes with 11 bits of sync, so each of these holds things that look like one.
#include "common/DamagedSampleFiles.h"
#include "loading/LoadingTestKit.h"

#include <juce_graphics/juce_graphics.h>

namespace notaudio
{
using Bytes = juce::MemoryBlock;

inline Bytes randomBytes (size_t size, int seed)
{
    Bytes b (size);
    juce::Random (seed).fillBitsRandomly (b.getData(), b.getSize());
    return b;
}

// A photo-like PNG: a noisy gradient, which deflate leaves near random.
inline Bytes png()
{
    juce::Image image (juce::Image::RGB, 320, 240, false);
    juce::Random random (5);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            image.setPixelAt (x, y, juce::Colour ((juce::uint8) (x + random.nextInt (40)), (juce::uint8) (y + random.nextInt (40)),
                                                  (juce::uint8) random.nextInt (256)));
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

// An MP4 as a phone or an editor writes it: the file type box, the media data (coded audio and
// video, as good as random bytes to anything else), then the movie box that indexes it.
inline Bytes mp4()
{
    const auto box = [] (const char* type, const Bytes& body)
    {
        Bytes b;
        damaged::put32 (b, (juce::uint32) (8 + body.getSize()), true);
        b.append (type, 4);
        b.append (body.getData(), body.getSize());
        return b;
    };
    using damaged::operator+;
    const auto ftyp = box ("ftyp", damaged::text ("isom") + damaged::zeros (4) + damaged::text ("isomiso2avc1mp41"));
    const auto mdat = box ("mdat", randomBytes (60000, 17));
    const auto moov = box ("moov", box ("mvhd", damaged::zeros (100)) + box ("trak", box ("tkhd", damaged::zeros (84)) + randomBytes (1500, 18)));
    return ftyp + mdat + moov;
}

// A FLAC of three seconds of a noisy tone.
inline Bytes flac()
{
    return damaged::flacTone (44100 * 3, true);
}

struct File
{
    juce::String name;
    Bytes bytes;
};

// Every file here is refused as no audio of its kind.
inline std::vector<File> namedMp3()
{
    std::vector<File> files { { "picture.mp3", png() }, { "video.mp3", mp4() }, { "lossless.mp3", flac() } };
    for (int i = 0; i < 5; ++i)
        files.push_back ({ "download-" + juce::String (i + 1) + ".mp3", randomBytes (5 << 20, 101 + i) });
    return files;
}
}
