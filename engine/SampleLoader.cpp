#include "engine/SampleLoader.h"
#include "engine/OpenRegularFile.h"
#include "engine/Sinc.h"

#include <cmath>
#include <cstring>

namespace
{
SampleLoadResult failed (const char* text)
{
    SampleLoadResult r;
    r.error = text;
    return r;
}

// Whether a reader claims more frames than its file can hold. WAV and AIFF store plain frames,
// so their data must fit in the file. The compressed formats cannot pack more than a few
// thousand frames into a byte: a FLAC frame of at most 65535 samples takes at least 8 bytes, a
// Vorbis packet of at most 4096 samples at least 1 byte plus its lacing, an MP3 frame of 1152
// samples dozens of bytes. JUCE's readers believe the header and deliver zeros past the real
// end, so without this a file of a few bytes could make the loader allocate and decode hundreds
// of megabytes of silence.
bool claimsMoreThanFileHolds (const juce::AudioFormatReader& reader, juce::int64 fileBytes)
{
    constexpr juce::int64 maxCompressedFramesPerByte = 8192;
    const auto& format = reader.getFormatName();
    // In floating point: a header may claim any length, and the product must not overflow.
    if (format == "WAV file" || format == "AIFF file")
        return (double) reader.lengthInSamples * (double) (reader.numChannels * reader.bitsPerSample / 8) > (double) fileBytes;
    return reader.lengthInSamples > fileBytes * maxCompressedFramesPerByte;
}

// JUCE's AIFF reader believes a marker or comment chunk's count and reads that many entries,
// past the chunk and past the end of the file, into its metadata at a cost that grows with the
// square of the count: a file of a few hundred bytes claiming 65535 markers held the loader for
// seconds before it could look at its stop flag. Every entry takes at least 8 bytes, so a count
// that its chunk, or what is left of the file, cannot hold is a lie (a chunk may claim gigabytes
// in a file of a hundred bytes). The chunks are walked the way JUCE's reader walks them.
bool aiffClaimsMoreEntriesThanItHolds (juce::InputStream& in)
{
    char form[4], kind[4];
    if (in.read (form, 4) != 4 || std::memcmp (form, "FORM", 4) != 0)
        return false;
    in.readIntBigEndian();
    if (in.read (kind, 4) != 4 || (std::memcmp (kind, "AIFF", 4) != 0 && std::memcmp (kind, "AIFC", 4) != 0))
        return false;

    while (! in.isExhausted())
    {
        char type[4];
        if (in.read (type, 4) != 4)
            return false;
        const auto length = (juce::uint32) in.readIntBigEndian();
        const auto chunkEnd = in.getPosition() + (juce::int64) length;
        if (std::memcmp (type, "MARK", 4) == 0 || std::memcmp (type, "COMT", 4) == 0)
        {
            const auto count = (juce::int64) (juce::uint16) in.readShortBigEndian();
            const auto held = std::min ((juce::int64) length - 2, in.getTotalLength() - in.getPosition());
            if (count * 8 > held)
                return true;
        }
        in.setPosition (chunkEnd + (chunkEnd & 1));
    }
    return false;
}

SampleLoadResult stoppedEarly()
{
    SampleLoadResult r;
    r.stopped = true;
    return r;
}

// A reader over the opened file, from the formats that take the file's extension, in the order
// they were registered (as juce::AudioFormatManager::createReaderFor (File) chooses them). The
// stream goes back to its start between attempts; the reader that accepts it owns it.
std::unique_ptr<juce::AudioFormatReader> createReaderForOpenedFile (juce::AudioFormatManager& formats, const juce::File& file,
                                                                    std::unique_ptr<juce::InputStream> stream)
{
    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
    {
        auto* format = formats.getKnownFormat (i);
        if (! format->canHandleFile (file) || ! stream->setPosition (0))
            continue;
        if (auto* reader = format->createReaderFor (stream.get(), false))
        {
            stream.release();
            return std::unique_ptr<juce::AudioFormatReader> (reader);
        }
    }
    return nullptr;
}

// A float file can hold NaN or infinity; the deck must never meet them (each would cost a
// stretch of hard silence while its filters recover), so they become silence here.
void zeroNonFiniteSamples (juce::AudioBuffer<float>& buffer, int start, int numFrames)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        auto* data = buffer.getWritePointer (ch, start);
        for (int i = 0; i < numFrames; ++i)
            if (! std::isfinite (data[i]))
                data[i] = 0.0f;
    }
}
}

SampleLoadResult decodeSampleFile (juce::AudioFormatManager& formats, const juce::File& file,
                                   double hostSampleRate, const std::atomic<bool>& stop)
{
    // Only a regular file is opened, and everything below reads through that one handle: a path
    // naming a pipe or a device, or swapped for one, is refused without blocking the loader.
    auto opened = openRegularFileForReading (file);
    if (! opened)
        return failed (sampleLoadText::unreadable);

    if (aiffClaimsMoreEntriesThanItHolds (*opened.stream))
        return failed (sampleLoadText::unreadable);

    std::unique_ptr<juce::AudioFormatReader> reader (createReaderForOpenedFile (formats, file, std::move (opened.stream)));
    if (reader == nullptr)
        return failed (sampleLoadText::unreadable);

    const juce::int64 length = reader->lengthInSamples;
    const double fileRate = reader->sampleRate;
    if (length < 1 || reader->numChannels < 1 || ! std::isfinite (fileRate) || fileRate <= 0.0)
        return failed (sampleLoadText::invalidFormat);

    // A header claiming more than its file holds is damaged, however long it claims to be; only
    // a file that really holds more than a sample may is too long.
    if (claimsMoreThanFileHolds (*reader, opened.size))
        return failed (sampleLoadText::invalidFormat);

    if (length > maxSampleFrames)
        return failed (sampleLoadText::tooLong);

    const bool resample = hostSampleRate > 0.0 && std::abs (fileRate - hostSampleRate) > sampleRateTolerance;
    const double ratio = resample ? fileRate / hostSampleRate : 1.0;

    // A header can claim any length (JUCE's WAV reader believes it): refuse a result the engine
    // would never accept before allocating for it, rather than after decoding gigabytes.
    if (resample && std::floor ((double) length / ratio) > (double) maxSampleFrames)
        return failed (sampleLoadText::tooLong);

    auto sample = std::make_shared<SampleData>();
    sample->sampleRate = fileRate;
    const int channels = reader->numChannels > 1 ? 2 : 1;
    const int frames = (int) length;
    sample->buffer.setSize (channels, frames);

    // Decoded in blocks so that a closing plug-in is noticed within one block, never by a
    // forced end of the loader thread.
    for (int pos = 0; pos < frames; pos += sampleDecodeBlockFrames)
    {
        if (stop.load (std::memory_order_relaxed))
            return stoppedEarly();
        const int n = std::min (sampleDecodeBlockFrames, frames - pos);
        if (! reader->read (&sample->buffer, pos, n, pos, true, channels > 1))
            return failed (sampleLoadText::readFailed);
        zeroNonFiniteSamples (sample->buffer, pos, n);
    }
    sample->sourceIdentity = opened.identity;

    if (! resample)
        return { sample, {}, false };

    auto converted = std::make_shared<SampleData>();
    converted->sampleRate = hostSampleRate;
    converted->sourceIdentity = sample->sourceIdentity;
    converted->buffer = resampleBuffer (sample->buffer, ratio, &stop);
    sample.reset();  // the decoded original is no longer needed; free it before handing over

    if (stop.load (std::memory_order_relaxed))
        return stoppedEarly();
    if (converted->buffer.getNumSamples() < 8 || converted->buffer.getNumChannels() < 1)
        return failed (sampleLoadText::resampleFailed);
    return { converted, {}, false };
}
