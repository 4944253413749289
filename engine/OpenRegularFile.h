#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

// Opening a file that came from outside (a dropped or restored sample path, a user's segment
// file) for reading, safely: a path may name a named pipe, a device, a directory or a socket, and
// opening a pipe or some devices blocks, or has side effects, before a single byte is read. So
// the path is checked before it is opened, it is opened without blocking, and the handle that
// was opened is checked again, which catches a file swapped in between the two. Everything is
// then read through that same handle.

// Whether a link at the path itself is followed. A sample may well be a link into the user's
// library; a file inside a folder of our own must not lead out of it.
enum class LinkPolicy
{
    follow,
    refuse
};

struct OpenedRegularFile
{
    enum class Refusal
    {
        none,            // opened: `stream` reads the file
        missing,         // nothing there, or the path is not absolute
        link,            // a link, and links are refused
        notRegularFile,  // a directory, pipe, device or socket, at the check or on the handle
        outsideFolder,   // not directly inside the folder it had to be in
        openFailed       // the open itself failed (permissions, too many open files, ...)
    };

    std::unique_ptr<juce::InputStream> stream;  // null unless the open handle is a regular file
    Refusal refusal = Refusal::missing;
    juce::int64 size = 0;                       // bytes, from the open handle

    // Identifies what was opened: its device, inode, size and change times. A file rewritten or
    // replaced at the same path gets another identity; 0 when nothing was opened.
    juce::uint64 identity = 0;

    explicit operator bool() const noexcept { return stream != nullptr; }
};

// Opens `file` for reading if, and only if, it is a regular file, at the check and on the open
// handle. Never blocks on a pipe or device. The stream can be positioned anywhere in the file.
//
// With a `folder`, the file must sit directly inside it, and links are refused whatever `links`
// says: the folder is opened first (not through a link at its own name) and the file is checked
// and opened relative to that open folder, so a file moved away or a folder swapped for another
// between the listing and the read is never read from elsewhere.
OpenedRegularFile openRegularFileForReading (const juce::File& file, LinkPolicy links = LinkPolicy::follow,
                                             const juce::File& folder = {});

namespace openRegularFileTesting
{
    // Tests only: called between the check of the path and its open, so a test can swap the
    // file for something else at exactly that moment. Null in normal use.
    using Hook = void (*) (const juce::File&);
    inline std::atomic<Hook> betweenCheckAndOpen { nullptr };

    // Tests only: given each stream that was opened, returns the stream to hand out in its place
    // (one that fails or shrinks the file at a chosen read, say). Null in normal use.
    using Wrap = std::unique_ptr<juce::InputStream> (*) (std::unique_ptr<juce::InputStream>, const juce::File&);
    inline std::atomic<Wrap> wrapOpened { nullptr };
}
