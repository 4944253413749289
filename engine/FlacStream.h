#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

// What a FLAC stream says of itself: its stream header, and the headers of its frames.
//
// An encoder writing to a pipe cannot go back to the stream header when it is done, so the
// length there stays 0, and only the frames say what the stream holds. Each frame header carries
// a checksum and where the frame's audio starts in the stream: a header that starts where the
// decoded audio ended is a frame the decoder never finished, so the file was cut inside it.

struct FlacStreamInfo
{
    // The total length in sample frames: 0 where the encoder could not tell (a pipe).
    juce::int64 totalFrames = 0;
    int maxBlockSize = 0;  // 0 where the header leaves it out
    int channels = 0;
    int bitsPerSample = 0;
};

// The stream header at the start of `in` (past any ID3v2 tags, as libFLAC skips them), or
// nothing when there is none. Leaves the position anywhere.
bool readFlacStreamInfo (juce::InputStream& in, FlacStreamInfo& info);

// Whether the stream `in` (its header at its start) ends inside a frame whose audio would start
// at `decodedFrames`: that frame's header, checksum and all, lies among the last bytes of `in`,
// as many as the stream's largest frame can take. Junk or zeros after a whole last frame hold
// no such header. Reads at most those bytes once; looks at `stop` before it does.
bool flacEndsInsideAFrame (juce::InputStream& in, const FlacStreamInfo& info, juce::int64 decodedFrames,
                           const std::atomic<bool>& stop);
