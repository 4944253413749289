/*
 * LoaderFile reads chosen byte ranges from one opened stream, repeating short reads until it has
 * all it asked for, and keeps the lowest position where the stream gave out in cutAt. Every
 * FileWindow over that LoaderFile sees the same cutAt. A window adds its start to its own
 * positions and clamps reads to its length. After a short read or a cut, it reports the end until
 * setPosition is called. metEnd records that a reader was given nothing more, and forgetEnd clears
 * it.
 */
#include "engine/LoaderFile.h"

#include <cerrno>
#include <utility>

LoaderFile::LoaderFile (std::unique_ptr<juce::InputStream> opened, const std::atomic<bool>& stopIn)
    : source (std::move (opened)), stop (stopIn), total (source->getTotalLength())
{
}

int LoaderFile::readAt (juce::int64 pos, void* dest, int bytes)
{
    if (bytes <= 0 || pos < 0 || pos >= total || stopRaised())
        return 0;
    // Clamped to the opened size: with total 100, pos 90 and bytes 20, wanted is 10.
    const int wanted = (int) std::min ((juce::int64) bytes, total - pos);
    if (! source->setPosition (pos))
    {
        // Only the first, and so the lowest, cut is kept.
        if (cutAt < 0)
            cutAt = pos;
        return 0;
    }
    auto* out = static_cast<char*> (dest);
    int n = 0;
    while (n < wanted && ! stopRaised())
    {
        const int got = source->read (out + n, wanted - n);
        if (got <= 0)
            break;
        n += got;
    }
    // A read cut short by the stop flag is not a cut in the file.
    if (n < wanted && ! stopRaised() && (cutAt < 0 || pos + n < cutAt))
        cutAt = pos + n;
    return n;
}

FileWindow::FileWindow (LoaderFile& fileIn, juce::int64 startIn, juce::int64 endIn)
    : file (fileIn), start (startIn), length (std::max ((juce::int64) 0, endIn - startIn))
{
}

bool FileWindow::setPosition (juce::int64 newPosition)
{
    // Clearing ended lets a reader that went back read again; moving never fails.
    position = juce::jlimit ((juce::int64) 0, length, newPosition);
    ended = false;
    return true;
}

bool FileWindow::isExhausted()
{
    if (file.stopRaised() || ended || position >= length)
    {
        metEnd = true;
        return true;
    }
    return false;
}

int FileWindow::read (void* destBuffer, int maxBytesToRead)
{
    if (maxBytesToRead <= 0)
        return 0;
    if (file.stopRaised())
        return nothingMore (true);
    // Any window past the cut sees the end, even one that never read there itself.
    const bool gaveOut = file.cutPosition() >= 0 && start + position >= file.cutPosition();
    if (ended || position >= length || gaveOut)
    {
        ended = true;
        return nothingMore (gaveOut);
    }
    const int wanted = (int) std::min ((juce::int64) maxBytesToRead, length - position);
    const int n = file.readAt (start + position, destBuffer, wanted);
    position += n;
    // When only 5 bytes are left and 10 are asked for, 5 are returned and the next call gives 0
    // without failure. A first read giving 0 means the stop flag or the file gave out, so it
    // counts as failed.
    if (n < maxBytesToRead)
    {
        ended = true;
        if (n == 0)
            return nothingMore (n < wanted);
    }
    return n;
}

bool FileWindow::forgetEnd() noexcept
{
    return std::exchange (metEnd, false);
}

int FileWindow::nothingMore (bool failed) noexcept
{
    metEnd = true;
    if (failed)
        errno = EIO;
    return 0;
}
