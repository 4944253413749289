#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

// The opened sample file as every step of a load reads it: the screens that walk its structure
// first, then the readers that decode its parts.
//
// Here the file is honest about its end. The opened file says how long it was when it was
// opened; a file rewritten shorter meanwhile, or one on a device that fails (EIO), gives fewer
// bytes than that, and JUCE's FLAC and MP3 readers, asking "exhausted?" and getting "no", would
// ask again for ever. A network share or a FUSE file system may also hand over part of what was
// asked and the rest on the next read, so a read is made again until it has all it asked for;
// only a read that then gives nothing (or fails) is where the file gave out. A raised stop flag
// gives nothing at once, so a reader's own long work (JUCE's FLAC reader decoding a streamed file
// whole for its length) ends too.
class LoaderFile
{
public:
    LoaderFile (std::unique_ptr<juce::InputStream> opened, const std::atomic<bool>& stop);

    juce::int64 size() const noexcept { return total; }

    // Up to `bytes` bytes from `pos`: fewer only past the opened size, where the file gave out,
    // or once the stop flag is raised.
    int readAt (juce::int64 pos, void* dest, int bytes);

    // Where the file gave out before its opened size (it failed or shrank); -1 while it has not.
    juce::int64 cutPosition() const noexcept { return cutAt; }

    bool stopRaised() const noexcept { return stop.load (std::memory_order_relaxed); }

private:
    const std::unique_ptr<juce::InputStream> source;
    const std::atomic<bool>& stop;
    const juce::int64 total;
    juce::int64 cutAt = -1;
};

// The bytes [start, end) of a LoaderFile as a stream of their own, positions counted from
// `start`: what one reader, or one walk, sees. A reader that meets the end of its bytes is
// told so once and for all until it moves elsewhere, and the loader learns whether it did.
class FileWindow final : public juce::InputStream
{
public:
    FileWindow (LoaderFile& file, juce::int64 start, juce::int64 end);

    juce::int64 getTotalLength() override { return length; }
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64 newPosition) override;
    bool isExhausted() override;
    int read (void* destBuffer, int maxBytesToRead) override;

    // A reader's constructor may look at the end (for its length) and go back; only what the
    // decoder meets after it counts. Returns whether the constructor had met it.
    bool forgetEnd() noexcept;

    // The reader was told its bytes have ended: it holds no more than it has decoded.
    bool decoderMetEnd() const noexcept { return metEnd; }

private:
    // No bytes for the reader. libvorbisfile tells a failed read from the end of the file by
    // errno alone, and without it searches a failing file for its last page for ever.
    int nothingMore (bool failed) noexcept;

    LoaderFile& file;
    const juce::int64 start, length;
    juce::int64 position = 0;
    bool ended = false;
    bool metEnd = false;
};
