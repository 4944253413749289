#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <vector>

// Where an Ogg file holds Vorbis audio, told by its own pages.
//
// An Ogg file is a run of pages, each with a capture pattern, a checksum and flags that mark the
// first and the last page of a logical stream. libvorbisfile, under JUCE's reader, looks for the
// last page from the end of the file backwards, and rescans all it has passed every time it steps
// back: the bytes after the last page (a preallocated file's zeros, a partial download's garbage)
// cost time that grows with the square of their size. It also decodes chained streams (links:
// streams played one after the other) as one, at the first link's rate and channels.
//
// So the pages are walked once, from the start, and each reader is handed one link's pages and
// nothing else.

struct OggLink
{
    // The link's bytes: its first page to the end of its last valid page.
    juce::int64 start = 0, end = 0;

    // Of its Vorbis stream (the first one, when several streams are multiplexed): 0 when it
    // holds none.
    int sampleRate = 0;
    int channels = 0;

    // Its Vorbis stream's last page is there (it is marked as the last).
    bool complete = false;
};

struct OggExtent
{
    std::vector<OggLink> links;  // in file order; those without Vorbis included

    // Pages the file promised are not all there: one is cut by the end of the file, or a page of
    // a Vorbis stream is missing (its pages' numbers skip one), or the start of a stream is.
    bool damaged = false;

    // Bytes after the last page that are no page.
    juce::int64 strayBytesAtTheEnd = 0;

    bool stopped = false;  // the stop flag was seen; nothing else is set
};

// Walks every page of `file` once, checking each page's checksum; bytes that are no page are
// searched through for the next capture pattern. Reads through a buffer, and looks at `stop`
// every few hundred pages and every few hundred kilobytes searched.
OggExtent scanOggPages (juce::InputStream& file, const std::atomic<bool>& stop);
