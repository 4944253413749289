#include "engine/SampleLoader.h"
#include "engine/OpenRegularFile.h"
#include "engine/SampleFileScreen.h"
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

// A float file can hold NaN or infinity, and resampling huge finite values can overflow into
// them; the deck must never meet them (each would cost a stretch of hard silence while its
// filters recover), so they become silence here. Looks at `stop` between blocks; false when it
// was seen.
bool zeroNonFiniteSamples (juce::AudioBuffer<float>& buffer, int start, int numFrames, const std::atomic<bool>& stop)
{
    for (int blockStart = start; blockStart < start + numFrames; blockStart += sampleDecodeBlockFrames)
    {
        if (stop.load (std::memory_order_relaxed))
            return false;
        const int n = std::min (sampleDecodeBlockFrames, start + numFrames - blockStart);
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            auto* data = buffer.getWritePointer (ch, blockStart);
            for (int i = 0; i < n; ++i)
                if (! std::isfinite (data[i]))
                    data[i] = 0.0f;
        }
    }
    return true;
}

// Passes a decoder's reads through and notes when it has run dry: when it asked for bytes and
// the file had none left. JUCE's compressed readers believe the length a header claims and give
// silence past the real end of the audio; once the decoder has run dry, only what it already
// holds can still come out.
class DryWatchingStream final : public juce::InputStream
{
public:
    explicit DryWatchingStream (std::unique_ptr<juce::InputStream> sourceIn) : source (std::move (sourceIn)) {}

    juce::int64 getTotalLength() override { return source->getTotalLength(); }
    juce::int64 getPosition() override { return source->getPosition(); }
    bool setPosition (juce::int64 newPosition) override { return source->setPosition (newPosition); }

    bool isExhausted() override
    {
        const bool exhausted = source->isExhausted();
        ranDry = ranDry || exhausted;
        return exhausted;
    }

    int read (void* destBuffer, int maxBytesToRead) override
    {
        const int n = source->read (destBuffer, maxBytesToRead);
        ranDry = ranDry || (maxBytesToRead > 0 && n <= 0);
        return n;
    }

    // A reader's constructor looks at the file's end (for its length) and goes back; only what
    // happens after it counts.
    void forget() noexcept { ranDry = false; }
    bool hasRunDry() const noexcept { return ranDry; }

private:
    const std::unique_ptr<juce::InputStream> source;
    bool ranDry = false;
};

// Frames a compressed decode asks for at a time, and the most a decoder can still hold when it
// runs dry: JUCE's Ogg Vorbis reader keeps 4096 frames, its FLAC reader none (a FLAC frame is
// decoded whole before the next is read), its MP3 reader one frame of 1152.
constexpr int compressedStepFrames = 8192;
constexpr int framesHeldWhenDry = 8192;

// The buffer of a compressed decode starts at this many frames per byte of file, and grows only
// as decoded audio arrives: a header's length is not allocated until the file proves it.
constexpr juce::int64 framesReservedPerFileByte = 32;

enum class Decode { done, stopped, readFailed };

// Decodes `claimed` frames, or fewer: once the decoder has run dry at least
// framesHeldWhenDry short of the claim, the length is cut to what can still come, and the
// silence decoded after it ran dry is the reader's padding, which is dropped.
Decode decodeCompressed (juce::AudioFormatReader& reader, DryWatchingStream& watch, juce::int64 claimed, juce::int64 fileBytes,
                         juce::AudioBuffer<float>& buffer, int channels, const std::atomic<bool>& stop)
{
    juce::int64 limit = claimed;
    int capacity = (int) std::min (limit, std::max ((juce::int64) compressedStepFrames, fileBytes * framesReservedPerFileByte));
    buffer.setSize (channels, capacity);
    juce::int64 dryFrom = -1;
    bool padded = false;

    int pos = 0;
    while (pos < limit)
    {
        if (stop.load (std::memory_order_relaxed))
            return Decode::stopped;
        const int n = (int) std::min ((juce::int64) compressedStepFrames, limit - pos);
        if (pos + n > capacity)
        {
            capacity = (int) std::min (limit, std::max ((juce::int64) capacity * 2, (juce::int64) pos + n));
            buffer.setSize (channels, capacity, true, false, false);
        }
        if (! reader.read (&buffer, pos, n, pos, true, channels > 1))
            return Decode::readFailed;
        if (! zeroNonFiniteSamples (buffer, pos, n, stop))
            return Decode::stopped;
        pos += n;

        if (dryFrom < 0 && watch.hasRunDry())
        {
            dryFrom = pos - n;
            if (limit > (juce::int64) pos + framesHeldWhenDry)
            {
                limit = (juce::int64) pos + framesHeldWhenDry;
                padded = true;
            }
        }
    }

    int length = (int) limit;
    if (padded)
    {
        while (length > dryFrom)
        {
            bool silent = true;
            for (int ch = 0; ch < channels && silent; ++ch)
                silent = buffer.getSample (ch, length - 1) == 0.0f;
            if (! silent)
                break;
            --length;
        }
    }
    if (length != buffer.getNumSamples())
        buffer.setSize (channels, length, true, false, false);
    return Decode::done;
}

bool isPlainFormat (const juce::AudioFormatReader& reader)
{
    return reader.getFormatName() == "WAV file" || reader.getFormatName() == "AIFF file";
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

    // A WAV or AIFF reaches JUCE's reader as a view of its format and audio chunks alone.
    auto screened = screenSampleFile (std::move (opened.stream), stop);
    if (screened.outcome == ScreenedSampleFile::Outcome::stopped)
        return stoppedEarly();
    if (screened.outcome == ScreenedSampleFile::Outcome::refused)
        return failed (sampleLoadText::unreadable);

    auto watched = std::make_unique<DryWatchingStream> (std::move (screened.stream));
    auto& watch = *watched;
    std::unique_ptr<juce::AudioFormatReader> reader (createReaderForOpenedFile (formats, file, std::move (watched)));
    if (reader == nullptr)
        return failed (sampleLoadText::unreadable);
    watch.forget();

    // A WAV's or AIFF's audio is plain frames, and the view holds exactly the bytes the file
    // has: the length is what those bytes make. (An AIFF's sound chunk size counts 8 bytes of
    // its own header, which JUCE's reader takes for audio.)
    const bool plain = screened.outcome == ScreenedSampleFile::Outcome::screened && isPlainFormat (*reader);
    juce::int64 length = reader->lengthInSamples;
    if (plain)
    {
        const auto bytesPerFrame = (juce::int64) (reader->numChannels * reader->bitsPerSample / 8);
        length = bytesPerFrame > 0 ? std::min (length, screened.audioBytes / bytesPerFrame) : 0;
    }

    const double fileRate = reader->sampleRate;
    if (length < 1 || reader->numChannels < 1 || ! std::isfinite (fileRate) || fileRate <= 0.0)
        return failed (sampleLoadText::invalidFormat);

    // Too long is a file that really holds more than a sample may. A compressed file's header
    // may claim any length: its claim counts as the file's own only when its bytes could hold it.
    if (length > maxSampleFrames)
    {
        constexpr juce::int64 maxCompressedFramesPerByte = 8192;
        const bool couldHold = plain || length / maxCompressedFramesPerByte <= opened.size;
        return failed (couldHold ? sampleLoadText::tooLong : sampleLoadText::invalidFormat);
    }

    const bool resample = hostSampleRate > 0.0 && std::abs (fileRate - hostSampleRate) > sampleRateTolerance;
    const double ratio = resample ? fileRate / hostSampleRate : 1.0;
    const auto resampledTooLong = [&] (juce::int64 frames)
    {
        return resample && std::floor ((double) frames / ratio) > (double) maxSampleFrames;
    };

    // Refused before allocating for it, rather than after decoding gigabytes.
    if (plain && resampledTooLong (length))
        return failed (sampleLoadText::tooLong);

    auto sample = std::make_shared<SampleData>();
    sample->sampleRate = fileRate;
    sample->sourceIdentity = opened.identity;
    const int channels = reader->numChannels > 1 ? 2 : 1;

    if (plain)
    {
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
            if (! zeroNonFiniteSamples (sample->buffer, pos, n, stop))
                return stoppedEarly();
        }
    }
    else
    {
        switch (decodeCompressed (*reader, watch, length, opened.size, sample->buffer, channels, stop))
        {
            case Decode::stopped: return stoppedEarly();
            case Decode::readFailed: return failed (sampleLoadText::readFailed);
            case Decode::done: break;
        }
        // A file whose decoder gave nothing but padding holds no audio.
        if (sample->buffer.getNumSamples() < 1)
            return failed (sampleLoadText::invalidFormat);
        if (resampledTooLong (sample->buffer.getNumSamples()))
            return failed (sampleLoadText::tooLong);
    }
    reader.reset();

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

    // Huge finite values (a float file may hold 3e38) can overflow in the resampler's sums.
    if (! zeroNonFiniteSamples (converted->buffer, 0, converted->buffer.getNumSamples(), stop))
        return stoppedEarly();
    return { converted, {}, false };
}
