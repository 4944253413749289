#include "engine/OggPages.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace
{
constexpr int pageHeaderBytes = 27;
constexpr int largestPageBytes = pageHeaderBytes + 255 + 255 * 255;
constexpr int readChunkBytes = 256 * 1024;
constexpr int pagesBetweenStopLooks = 256;

enum PageFlags : std::uint8_t
{
    continued = 1,
    firstOfStream = 2,
    lastOfStream = 4
};

juce::uint32 littleEndian32 (const std::uint8_t* p) noexcept
{
    return (juce::uint32) p[0] | ((juce::uint32) p[1] << 8) | ((juce::uint32) p[2] << 16) | ((juce::uint32) p[3] << 24);
}

// Ogg's page checksum: CRC-32 with the polynomial 0x04c11db7, most significant bit first, no
// reflection, starting from 0, over the page with its checksum field read as zeros.
const std::array<juce::uint32, 256>& crcTable()
{
    static const auto table = []
    {
        std::array<juce::uint32, 256> t {};
        for (juce::uint32 i = 0; i < 256; ++i)
        {
            juce::uint32 r = i << 24;
            for (int k = 0; k < 8; ++k)
                r = (r & 0x80000000u) != 0 ? (r << 1) ^ 0x04c11db7u : r << 1;
            t[i] = r;
        }
        return t;
    }();
    return table;
}

juce::uint32 pageChecksum (const std::uint8_t* page, int bytes) noexcept
{
    const auto& table = crcTable();
    juce::uint32 crc = 0;
    for (int i = 0; i < bytes; ++i)
    {
        const std::uint8_t b = (i >= 22 && i < 26) ? 0 : page[i];
        crc = (crc << 8) ^ table[((crc >> 24) ^ b) & 0xff];
    }
    return crc;
}

// The file through a window of bytes held in memory, refilled in large pieces.
class Bytes
{
public:
    explicit Bytes (juce::InputStream& in) : end (in.getTotalLength()), file (in), held ((size_t) readChunkBytes + largestPageBytes) {}

    const juce::int64 end;

    // The bytes [pos, pos + n) when the file holds them all; else null, with `available` set to
    // how many it holds from pos.
    const std::uint8_t* at (juce::int64 pos, int n, int& available)
    {
        if (pos < heldStart || pos + n > heldStart + heldBytes)
            fill (pos);
        available = (int) std::max ((juce::int64) 0, std::min ((juce::int64) n, heldStart + heldBytes - pos));
        return available == n ? held.get() + (pos - heldStart) : nullptr;
    }

private:
    // Fills the whole window from `pos`, so that a chunk of readChunkBytes leaves room for a page
    // that starts in it.
    void fill (juce::int64 pos)
    {
        heldStart = pos;
        heldBytes = 0;
        const int n = (int) std::min ((juce::int64) readChunkBytes + largestPageBytes, end - pos);
        if (n > 0 && file.setPosition (pos))
            heldBytes = std::max (0, file.read (held.get(), n));
    }

    juce::InputStream& file;
    juce::HeapBlock<std::uint8_t> held;
    juce::int64 heldStart = 0;
    int heldBytes = 0;
};

struct Page
{
    juce::int64 bytes = 0;
    std::uint8_t flags = 0;
    juce::uint32 serial = 0;
    juce::uint32 sequence = 0;  // the page's number in its stream
    const std::uint8_t* body = nullptr;
    int bodyBytes = 0;
};

enum class PageAt { page, none, cutByTheEnd };

PageAt pageAt (Bytes& bytes, juce::int64 pos, Page& page)
{
    int available = 0;
    const auto* h = bytes.at (pos, pageHeaderBytes, available);
    if (h == nullptr)
    {
        // A capture pattern in the last bytes of the file: a page header cut by the end.
        const auto* rest = available >= 4 ? bytes.at (pos, available, available) : nullptr;
        return rest != nullptr && std::memcmp (rest, "OggS", 4) == 0 ? PageAt::cutByTheEnd : PageAt::none;
    }
    if (std::memcmp (h, "OggS", 4) != 0 || h[4] != 0 || (h[5] & ~7) != 0)
        return PageAt::none;
    const int segments = h[26];
    const auto* table = bytes.at (pos, pageHeaderBytes + segments, available);
    if (table == nullptr)
        return PageAt::cutByTheEnd;
    int body = 0;
    for (int i = 0; i < segments; ++i)
        body += table[pageHeaderBytes + i];
    const int size = pageHeaderBytes + segments + body;
    const auto* whole = bytes.at (pos, size, available);
    if (whole == nullptr)
        return PageAt::cutByTheEnd;
    if (pageChecksum (whole, size) != littleEndian32 (whole + 22))
        return PageAt::none;
    page.bytes = size;
    page.flags = whole[5];
    page.serial = littleEndian32 (whole + 14);
    page.sequence = littleEndian32 (whole + 18);
    page.body = whole + pageHeaderBytes + segments;
    page.bodyBytes = body;
    return PageAt::page;
}

// The next capture pattern at or after `from`; the file's end when there is none. -1 when the
// stop flag was seen.
juce::int64 nextCapture (Bytes& bytes, juce::int64 from, const std::atomic<bool>& stop)
{
    for (auto pos = from; pos < bytes.end;)
    {
        if (stop.load (std::memory_order_relaxed))
            return -1;
        const int n = (int) std::min ((juce::int64) readChunkBytes, bytes.end - pos);
        // Three bytes past the chunk as well: a pattern that starts in it is read whole.
        const auto held = (int) std::min ((juce::int64) n + 3, bytes.end - pos);
        int available = 0;
        const auto* chunk = bytes.at (pos, held, available);
        if (chunk == nullptr)
            return bytes.end;
        for (const auto* p = chunk; p < chunk + n;)
        {
            p = static_cast<const std::uint8_t*> (std::memchr (p, 'O', (size_t) (chunk + n - p)));
            if (p == nullptr)
                break;
            if (p + 4 <= chunk + held && std::memcmp (p, "OggS", 4) == 0)
                return pos + (p - chunk);
            ++p;
        }
        pos += n;
    }
    return bytes.end;
}

// A Vorbis identification header opens the first page of a Vorbis stream: packet type 1,
// "vorbis", the version, the channels, then the rate.
bool readVorbisIdentification (const Page& page, OggLink& link)
{
    if (page.bodyBytes < 16 || std::memcmp (page.body, "\x01vorbis", 7) != 0)
        return false;
    link.channels = page.body[11];
    link.sampleRate = (int) std::min (littleEndian32 (page.body + 12), (juce::uint32) 0x7fffffff);
    return true;
}
}

OggExtent scanOggPages (juce::InputStream& file, const std::atomic<bool>& stop)
{
    OggExtent extent;
    Bytes bytes (file);

    // The link being walked: the serials of its streams, whether pages of its streams past their
    // first have come (after them, a first page starts the next link), and its Vorbis stream.
    OggLink link;
    bool inLink = false, pastFirstPages = false, hasVorbis = false;
    juce::uint32 vorbisSerial = 0, vorbisSequence = 0;
    std::vector<juce::uint32> serials;
    juce::int64 strayFrom = -1;  // where bytes that are no page began, -1 when none are pending

    const auto closeLink = [&]
    {
        if (inLink)
            extent.links.push_back (link);
        inLink = pastFirstPages = hasVorbis = false;
        serials.clear();
    };

    juce::int64 pos = 0;
    for (int pages = 0; pos < bytes.end; ++pages)
    {
        if (pages % pagesBetweenStopLooks == 0 && stop.load (std::memory_order_relaxed))
            return { {}, false, 0, true };

        Page page;
        const auto found = pageAt (bytes, pos, page);
        if (found == PageAt::cutByTheEnd)
        {
            extent.damaged = extent.damaged || inLink;
            strayFrom = -1;
            break;
        }
        if (found == PageAt::none)
        {
            if (strayFrom < 0)
                strayFrom = pos;
            pos = nextCapture (bytes, pos + 1, stop);
            if (pos < 0)
                return { {}, false, 0, true };
            continue;
        }

        // Bytes between pages are no loss by themselves (junk put between them loses nothing): a
        // page of the Vorbis stream is lost where its pages' numbers skip one.
        strayFrom = -1;

        const bool known = std::find (serials.begin(), serials.end(), page.serial) != serials.end();
        if ((page.flags & firstOfStream) != 0 && (pastFirstPages || ! known))
        {
            if (pastFirstPages)
                closeLink();
            if (! inLink)
            {
                link = {};
                link.start = pos;
                inLink = true;
            }
            serials.push_back (page.serial);
            if (! hasVorbis && readVorbisIdentification (page, link))
            {
                hasVorbis = true;
                vorbisSerial = page.serial;
                vorbisSequence = page.sequence;
                link.complete = (page.flags & lastOfStream) != 0;
            }
            link.end = pos + page.bytes;
        }
        else if (inLink && known)
        {
            pastFirstPages = true;
            if (hasVorbis && page.serial == vorbisSerial)
            {
                extent.damaged = extent.damaged || page.sequence != vorbisSequence + 1;
                vorbisSequence = page.sequence;
                if ((page.flags & lastOfStream) != 0)
                    link.complete = true;
            }
            link.end = pos + page.bytes;
        }
        else
        {
            // A page of a stream whose first page is not there: the start of its link is lost.
            extent.damaged = true;
        }
        pos += page.bytes;
    }
    closeLink();
    if (strayFrom >= 0)
        extent.strayBytesAtTheEnd = bytes.end - strayFrom;
    return extent;
}
