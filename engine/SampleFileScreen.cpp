#include "engine/SampleFileScreen.h"

#include <cstring>

namespace
{
// Bytes of a format chunk passed on: JUCE's readers look at the first 40 of a WAV's and the first
// 22 of an AIFF's; anything past that (an AIFC's name string, say) is not needed.
constexpr juce::uint32 maxFormatBytesKept = 64;
constexpr int chunksBetweenStopLooks = 256;
constexpr int walkBufferBytes = 4096;

enum class Kind { wav, rf64, aiff };

juce::uint32 read32 (const std::uint8_t* p, bool bigEndian)
{
    return bigEndian ? ((juce::uint32) p[0] << 24) | ((juce::uint32) p[1] << 16) | ((juce::uint32) p[2] << 8) | p[3]
                     : ((juce::uint32) p[3] << 24) | ((juce::uint32) p[2] << 16) | ((juce::uint32) p[1] << 8) | p[0];
}

juce::uint64 read64le (const std::uint8_t* p)
{
    return (juce::uint64) read32 (p, false) | ((juce::uint64) read32 (p + 4, false) << 32);
}

void put32 (juce::MemoryOutputStream& out, juce::uint32 v, bool bigEndian)
{
    if (bigEndian)
        out.writeIntBigEndian ((int) v);
    else
        out.writeInt ((int) v);
}

// The view JUCE's reader gets: a header built here (the container, the format chunk and the
// audio chunk's header), then a window of the file (the audio bytes), then a pad byte when the
// window's size is odd. Owns the file's stream.
class ScreenedView final : public juce::InputStream
{
public:
    ScreenedView (juce::MemoryBlock headerIn, std::unique_ptr<juce::InputStream> fileIn, juce::int64 audioStartIn,
                  juce::int64 audioBytesIn)
        : header (std::move (headerIn)), file (std::move (fileIn)), audioStart (audioStartIn), audioBytes (audioBytesIn),
          total ((juce::int64) header.getSize() + audioBytes + (audioBytes & 1))
    {
    }

    juce::int64 getTotalLength() override { return total; }
    bool isExhausted() override { return position >= total; }
    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        position = juce::jlimit ((juce::int64) 0, total, newPosition);
        return true;
    }

    int read (void* destBuffer, int maxBytesToRead) override
    {
        auto* dest = static_cast<char*> (destBuffer);
        int done = 0;
        const auto headerSize = (juce::int64) header.getSize();
        while (done < maxBytesToRead && position < total)
        {
            const int wanted = maxBytesToRead - done;
            int n = 0;
            if (position < headerSize)
            {
                n = (int) std::min ((juce::int64) wanted, headerSize - position);
                std::memcpy (dest + done, static_cast<const char*> (header.getData()) + position, (size_t) n);
            }
            else if (position < headerSize + audioBytes)
            {
                const auto offset = position - headerSize;
                const int asked = (int) std::min ((juce::int64) wanted, audioBytes - offset);
                if (! file->setPosition (audioStart + offset))
                    break;
                n = file->read (dest + done, asked);
                if (n <= 0)
                    break;
            }
            else
            {
                dest[done] = 0;  // the pad byte
                n = 1;
            }
            done += n;
            position += n;
        }
        return done;
    }

private:
    const juce::MemoryBlock header;
    const std::unique_ptr<juce::InputStream> file;
    const juce::int64 audioStart, audioBytes, total;
    juce::int64 position = 0;
};

// Whether the bytes from `pos` to the end of the file are chunks, one after another, each named
// by four printable characters, the last ending where the file ends: what follows an audio chunk
// that is really empty. Audio is almost never that (its first bytes would have to read as a name,
// and the next as a size landing on another such chunk, and so on to the exact end). Past
// maxSampleFileChunksWalked chunks they are taken as chunks: no sound is made of such a file.
bool chunksRunToTheEnd (juce::InputStream& in, juce::int64 pos, juce::int64 fileEnd, const std::atomic<bool>& stop)
{
    const auto printable = [] (std::uint8_t c) { return c >= 0x20 && c <= 0x7e; };
    for (int walked = 0; walked < maxSampleFileChunksWalked; ++walked)
    {
        if (pos == fileEnd)
            return true;
        if (walked % chunksBetweenStopLooks == 0 && stop.load (std::memory_order_relaxed))
            return true;
        std::uint8_t head[8];
        if (pos + 8 > fileEnd || ! in.setPosition (pos) || in.read (head, 8) != 8)
            return false;
        if (! (printable (head[0]) && printable (head[1]) && printable (head[2]) && printable (head[3])))
            return false;
        const auto end = pos + 8 + (juce::int64) read32 (head + 4, false);
        if (end > fileEnd)
            return false;
        pos = end == fileEnd ? end : end + (end & 1);
    }
    return true;
}

ScreenedSampleFile withOutcome (ScreenedSampleFile::Outcome outcome)
{
    ScreenedSampleFile r;
    r.outcome = outcome;
    return r;
}

juce::uint16 read16 (const std::uint8_t* p, bool bigEndian)
{
    return bigEndian ? (juce::uint16) ((p[0] << 8) | p[1]) : (juce::uint16) ((p[1] << 8) | p[0]);
}

void write16 (std::uint8_t* p, juce::uint16 v, bool bigEndian)
{
    p[bigEndian ? 0 : 1] = (std::uint8_t) (v >> 8);
    p[bigEndian ? 1 : 0] = (std::uint8_t) (v & 0xff);
}

// Integer samples of 12 or 20 bits (any depth that is no whole number of bytes) sit left-justified
// in whole bytes, the bits below them zero, in WAV and AIFF alike: read at the depth of those
// bytes, they are the same values. JUCE's readers decode only whole-byte depths and, given any
// other, leave the audio unwritten, so the format chunk JUCE sees names the depth of the bytes.
void nameTheDepthOfTheBytes (Kind kind, juce::MemoryBlock& format)
{
    auto* f = static_cast<std::uint8_t*> (format.getData());
    const bool aiff = kind == Kind::aiff;
    const int bitsAt = aiff ? 6 : 14;
    const int bits = read16 (f + bitsAt, aiff);
    if (bits <= 0 || bits >= 32 || bits % 8 == 0)
        return;

    int bytes = (bits + 7) / 8;
    if (! aiff)
    {
        // A WAV says how many bytes a frame takes; only integer samples (PCM, or the extensible
        // form) are left-justified that way.
        const int tag = read16 (f, false), channels = read16 (f + 2, false), blockAlign = read16 (f + 12, false);
        if ((tag != 1 && tag != 0xfffe) || channels <= 0 || blockAlign != channels * bytes)
            return;
    }
    write16 (f + bitsAt, (juce::uint16) (bytes * 8), aiff);
}

// The container, the format chunk as found and the audio chunk's header, for JUCE's reader.
juce::MemoryBlock buildHeader (Kind kind, const char* formType, const juce::MemoryBlock& format, juce::int64& audioBytes)
{
    const auto formatSize = (juce::uint32) format.getSize();
    const auto formatPadded = formatSize + (formatSize & 1);
    juce::MemoryOutputStream out;

    if (kind == Kind::aiff)
    {
        // A sound chunk starts with an offset and a block size (both 0 here) before the audio. An
        // AIFF cannot be larger than its 32-bit size field says.
        const juce::int64 fixed = 12 + 8 + formatPadded + 16;
        audioBytes = std::min (audioBytes, (juce::int64) 0xfffffff0 - fixed);
        out.write ("FORM", 4);
        put32 (out, (juce::uint32) (fixed - 8 + audioBytes + (audioBytes & 1)), true);
        out.write (formType, 4);
        out.write ("COMM", 4);
        put32 (out, formatSize, true);
        out.write (format.getData(), format.getSize());
        if ((formatSize & 1) != 0)
            out.writeByte (0);
        out.write ("SSND", 4);
        put32 (out, (juce::uint32) (8 + audioBytes), true);
        put32 (out, 0, true);
        put32 (out, 0, true);
        return out.getMemoryBlock();
    }

    // WAV. RIFF sizes are 32 bits; larger audio goes into the 64-bit form that JUCE also reads.
    const juce::int64 riffFixed = 12 + 8 + formatPadded + 8;
    const bool large = riffFixed + audioBytes + 1 > (juce::int64) 0xfffffff0;
    if (! large)
    {
        out.write ("RIFF", 4);
        put32 (out, (juce::uint32) (riffFixed - 8 + audioBytes + (audioBytes & 1)), false);
        out.write ("WAVE", 4);
    }
    else
    {
        const juce::int64 total = riffFixed + 36 + audioBytes + (audioBytes & 1);
        out.write ("RF64", 4);
        put32 (out, 0xffffffff, false);
        out.write ("WAVE", 4);
        out.write ("ds64", 4);
        put32 (out, 28, false);
        out.writeInt64 (total - 8);
        out.writeInt64 (audioBytes);
        out.writeInt64 (0);
        put32 (out, 0, false);
    }
    out.write ("fmt ", 4);
    put32 (out, formatSize, false);
    out.write (format.getData(), format.getSize());
    if ((formatSize & 1) != 0)
        out.writeByte (0);
    out.write ("data", 4);
    put32 (out, large ? 0xffffffff : (juce::uint32) audioBytes, false);
    return out.getMemoryBlock();
}
}

ScreenedSampleFile screenSampleFile (std::unique_ptr<juce::InputStream> file, const std::atomic<bool>& stop)
{
    using Outcome = ScreenedSampleFile::Outcome;
    const auto fileEnd = file->getTotalLength();

    Kind kind = Kind::wav;
    char formType[4] = {};
    juce::MemoryBlock format;
    juce::int64 audioStart = -1, audioBytes = 0, claimedAudioBytes = -1;
    juce::uint64 rf64AudioBytes = 0;
    {
        // Chunk headers are read through a small buffer; a chunk's body is skipped by moving the
        // position, which costs no read.
        juce::BufferedInputStream in (file.get(), walkBufferBytes, false);
        std::uint8_t head[12];
        if (! in.setPosition (0) || in.read (head, 12) != 12)
            return { Outcome::notChunked, std::move (file), 0 };

        if (std::memcmp (head, "RIFF", 4) == 0 && std::memcmp (head + 8, "WAVE", 4) == 0)
            kind = Kind::wav;
        else if (std::memcmp (head, "RF64", 4) == 0 && std::memcmp (head + 8, "WAVE", 4) == 0)
            kind = Kind::rf64;
        else if (std::memcmp (head, "FORM", 4) == 0 && (std::memcmp (head + 8, "AIFF", 4) == 0 || std::memcmp (head + 8, "AIFC", 4) == 0))
            kind = Kind::aiff;
        else
            return { Outcome::notChunked, std::move (file), 0 };
        std::memcpy (formType, head + 8, 4);

        const bool bigEndian = kind == Kind::aiff;
        const char* const formatId = kind == Kind::aiff ? "COMM" : "fmt ";
        const char* const audioId = kind == Kind::aiff ? "SSND" : "data";
        // JUCE's readers need this much of a format chunk: a WAV's fields up to the bits per
        // sample, an AIFF's up to the rate.
        const juce::uint32 minFormatBytes = kind == Kind::aiff ? 18 : 16;

        // The container's own size is not trusted either way: streamed files often leave it
        // wrong. The walk is bounded by the file's end and by the number of chunks.
        juce::int64 pos = 12;
        for (int walked = 0; format.isEmpty() || audioStart < 0; ++walked)
        {
            if (walked >= maxSampleFileChunksWalked)
                return withOutcome (Outcome::refused);
            if (walked % chunksBetweenStopLooks == 0 && stop.load (std::memory_order_relaxed))
                return withOutcome (Outcome::stopped);
            if (pos + 8 > fileEnd || ! in.setPosition (pos) || in.read (head, 8) != 8)
                break;

            juce::int64 size = read32 (head + 4, bigEndian);
            const auto bodyStart = pos + 8;
            const bool isFormat = std::memcmp (head, formatId, 4) == 0;
            const bool isAudio = std::memcmp (head, audioId, 4) == 0;

            if (kind == Kind::rf64 && std::memcmp (head, "ds64", 4) == 0 && size >= 28 && bodyStart + 28 <= fileEnd)
            {
                std::uint8_t ds64[16];
                if (in.read (ds64, 16) != 16)
                    break;
                rf64AudioBytes = read64le (ds64 + 8);
            }

            // A writer that streams leaves the audio chunk's size at 0 or ~0: that claims nothing.
            // A WAV's audio then runs to the end of the file (a recorder that crashed before it
            // could fill in the size leaves 0 too), unless what follows is chunks: then the
            // audio chunk is empty.
            const bool sized = size != 0 && size != 0xffffffff;
            if (isAudio && kind == Kind::rf64 && size == 0xffffffff)
                size = (juce::int64) std::min (rf64AudioBytes, (juce::uint64) 1 << 62);
            if (isAudio && kind != Kind::aiff && audioStart < 0 && size == 0 && ! chunksRunToTheEnd (in, bodyStart, fileEnd, stop))
                size = fileEnd - bodyStart;

            const auto chunkEnd = bodyStart + size;

            if (isFormat && format.isEmpty())
            {
                // A format chunk that passes the end of the file is damaged where it matters.
                if (size < minFormatBytes || chunkEnd > fileEnd)
                    return withOutcome (Outcome::refused);
                const auto kept = (int) std::min ((juce::int64) maxFormatBytesKept, size);
                format.setSize ((size_t) kept);
                if (in.read (format.getData(), kept) != kept)
                    return withOutcome (Outcome::refused);
            }
            else if (isAudio && audioStart < 0)
            {
                auto start = bodyStart;
                auto end = std::min (chunkEnd, fileEnd);
                if (kind == Kind::aiff)
                {
                    // An offset and a block size come first; the offset skips unused bytes.
                    std::uint8_t lead[8];
                    if (size < 8 || bodyStart + 8 > fileEnd || in.read (lead, 8) != 8)
                        return withOutcome (Outcome::refused);
                    start = bodyStart + 8 + (juce::int64) read32 (lead, true);
                }
                if (sized || (kind == Kind::rf64 && rf64AudioBytes > 0))
                    claimedAudioBytes = std::max ((juce::int64) 0, chunkEnd - start);
                audioStart = start;
                audioBytes = std::max ((juce::int64) 0, end - start);
            }

            // Nothing after a chunk that passes the end of the file can be read.
            if (chunkEnd >= fileEnd)
                break;
            pos = chunkEnd + (size & 1);
        }
    }

    if (format.isEmpty() || audioStart < 0)
        return withOutcome (Outcome::refused);

    nameTheDepthOfTheBytes (kind, format);
    auto header = buildHeader (kind, formType, format, audioBytes);
    ScreenedSampleFile r;
    r.outcome = Outcome::screened;
    r.audioBytes = audioBytes;
    r.audioOffset = (juce::int64) header.getSize();
    r.audioFileOffset = audioStart;
    r.claimedAudioBytes = claimedAudioBytes;
    r.stream = std::make_unique<ScreenedView> (std::move (header), std::move (file), audioStart, audioBytes);
    return r;
}
