#include "engine/SampleLoader.h"
#include "engine/MpegAudioFrames.h"
#include "engine/OpenRegularFile.h"
#include "engine/SampleFileScreen.h"
#include "engine/Sinc.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <utility>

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

// A float file can hold NaN, infinity or values no audio holds (3e38), and resampling huge values
// can overflow: the deck must never meet them (a non-finite value costs a stretch of hard silence
// while its filters recover, a huge one becomes infinity at the first gain). NaN and infinity
// become silence, anything else is clipped to maxSampleMagnitude; real audio passes bit for bit.
// Looks at `stop` between blocks; false when it was seen.
bool boundSampleValues (juce::AudioBuffer<float>& buffer, int start, int numFrames, const std::atomic<bool>& stop)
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
            {
                const float v = data[i];
                if (! std::isfinite (v))
                    data[i] = 0.0f;
                else if (std::abs (v) > maxSampleMagnitude)
                    data[i] = std::copysign (maxSampleMagnitude, v);
            }
        }
    }
    return true;
}

// Everything a reader reads of the file passes through here, and here the file is honest about
// its end. The opened file says how long it was when it was opened; a file rewritten shorter
// meanwhile, or one on a device that fails (EIO), gives fewer bytes than that, and JUCE's FLAC
// and MP3 readers, asking "exhausted?" and getting "no", would ask again for ever. A network
// share or a FUSE file system may also hand over part of what was asked and the rest on the next
// read, so a read is made again until it has all it asked for; only a read that then gives
// nothing (or fails) is the end. That ends the stream until the reader moves elsewhere, a raised
// stop flag ends it at once (a reader's own long work, such as JUCE's FLAC reader decoding a
// streamed file whole for its length, then ends too), and the loader learns whether the file came
// up short and whether the decoder has met the end.
class LoaderStream final : public juce::InputStream
{
public:
    LoaderStream (std::unique_ptr<juce::InputStream> sourceIn, const std::atomic<bool>& stopIn)
        : source (std::move (sourceIn)), stop (stopIn), total (source->getTotalLength())
    {
    }

    juce::int64 getTotalLength() override { return total; }
    juce::int64 getPosition() override { return source->getPosition(); }

    bool setPosition (juce::int64 newPosition) override
    {
        const bool moved = source->setPosition (newPosition);
        if (moved)
            ended = false;
        return moved;
    }

    bool isExhausted() override
    {
        if (stop.load (std::memory_order_relaxed) || ended || source->isExhausted())
        {
            metEnd = true;
            return true;
        }
        return false;
    }

    int read (void* destBuffer, int maxBytesToRead) override
    {
        if (maxBytesToRead <= 0)
            return 0;
        if (stop.load (std::memory_order_relaxed))
            return nothingMore (true);
        if (ended)
            return nothingMore (cutAt >= 0);
        const auto before = source->getPosition();
        auto* dest = static_cast<char*> (destBuffer);
        int n = 0;
        while (n < maxBytesToRead && ! stop.load (std::memory_order_relaxed))
        {
            const int got = source->read (dest + n, maxBytesToRead - n);
            if (got <= 0)
                break;
            n += got;
        }
        if (n < maxBytesToRead)
        {
            ended = true;
            if (before + n < total && cutAt < 0)
                cutAt = before + n;
            if (n == 0)
                return nothingMore (cutAt >= 0);
        }
        return n;
    }

    // A reader's constructor may look at the file's end (for its length) and go back; only what
    // the decoder meets after it counts. Returns whether the constructor had met it.
    bool forgetEnd() noexcept { return std::exchange (metEnd, false); }

    // The decoder was told the file has ended: it holds no more than what it has decoded.
    bool decoderMetEnd() const noexcept { return metEnd; }

    // Where the file gave out before its opened size (it failed or shrank); -1 when it has not.
    juce::int64 cutPosition() const noexcept { return cutAt; }

private:
    // No bytes for the reader. libvorbisfile tells a failed read from the end of the file by
    // errno alone, and without it searches a failing file for its last page for ever.
    int nothingMore (bool failed) noexcept
    {
        metEnd = true;
        if (failed)
            errno = EIO;
        return 0;
    }

    const std::unique_ptr<juce::InputStream> source;
    const std::atomic<bool>& stop;
    const juce::int64 total;
    bool ended = false;
    bool metEnd = false;
    juce::int64 cutAt = -1;
};

// Frames a compressed decode asks for at a time.
constexpr int compressedStepFrames = 8192;

// The silence JUCE's MP3 reader gives once its decoder has nothing more, before a read fails.
constexpr juce::int64 mp3ReaderPaddingFrames = 1152;

// A compressed decode whose header claims more than the file's size could pay for starts its
// buffer at this many frames per byte of file, and grows it only as decoded audio arrives.
constexpr juce::int64 framesReservedPerFileByte = 32;

// What a load spends on sample memory: every buffer of samples it allocates, added up (the
// decoded audio, each larger buffer a decode grows into, a shorter copy of it, the resampled
// sample). What the load holds at any moment is never more than that sum, and the sum never
// passes the budget the file's size allows. Each allocation is asked for with the resampling of
// the audio still to come, so a load is refused as soon as it could not end within the budget.
class SampleMemory
{
public:
    SampleMemory (juce::int64 budgetBytes, int channelsIn, double resampleRatio)
        : budget ((double) budgetBytes), channels (channelsIn), ratio (resampleRatio)
    {
    }

    // The frames `frames` decoded frames become at the host's rate; 0 when nothing is resampled.
    double resampled (juce::int64 frames) const { return ratio > 0.0 ? std::floor ((double) frames / ratio) : 0.0; }

    // Whether a buffer of `frames` frames can be allocated now, with the resampled copy of
    // `framesToResample` decoded frames still to come.
    bool affords (juce::int64 frames, juce::int64 framesToResample) const
    {
        return spent + bytes ((double) frames + resampled (framesToResample)) <= budget;
    }

    void spend (double frames) { spent += bytes (frames); }

private:
    double bytes (double frames) const { return frames * channels * (double) sizeof (float); }

    const double budget;
    const int channels;
    const double ratio;
    double spent = 0.0;
};

// Shortens a buffer to `frames`. A sample that is kept as it is gets a buffer of its own size
// where the budget affords that copy; one that is resampled next is left in place.
void shorten (juce::AudioBuffer<float>& buffer, int frames, SampleMemory& memory, bool resampledNext)
{
    if (frames == buffer.getNumSamples())
        return;
    const bool copy = ! resampledNext && memory.affords (frames, 0);
    if (copy)
        memory.spend (frames);
    buffer.setSize (buffer.getNumChannels(), frames, true, false, ! copy);
}

// The last frame in [from, to) that is not silent in every channel, plus one; `from` when none.
int endOfSound (const juce::AudioBuffer<float>& buffer, int from, int to)
{
    while (to > from)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            if (buffer.getSample (ch, to - 1) != 0.0f)
                return to;
        --to;
    }
    return from;
}

enum class Decode { done, stopped, tooLarge };

// How a compressed reader shows that its decoder has run out of audio.
enum class DecoderEnd
{
    // JUCE's MP3 reader: a read fails. The frames' headers tell how far the audio goes, and the
    // decode is taken that far (past it the reader gives a block of silence, then fails).
    failedRead,

    // JUCE's FLAC reader asks the file for bytes only to decode a frame that is due: meeting the
    // end of the file before the header's length means the file lacks frames (it was cut short),
    // and everything after the last decoded frame is the silence the reader fills in.
    endMetBeforeTheLength,

    // JUCE's Ogg Vorbis reader decodes ahead (4096 frames) and meets the end of a whole file
    // before its last frames are asked for: only a decode that goes on past the end for more than
    // that is running on silence.
    endMetAndPassed
};

// Decodes up to `limit` frames, or fewer: up to where the decoder runs out. JUCE's compressed
// readers give silence past the real end of the audio (or fail, the MP3 reader), and the length a
// header claims may be far beyond it. Once the decoder has met the end of the file it holds only
// what it has already decoded, so one more step is taken. The silence after the last sound of
// a decoder that ran out is the reader's padding, and is dropped. `length` gets the frames kept.
Decode decodeCompressed (juce::AudioFormatReader& reader, LoaderStream& stream, DecoderEnd end, bool endMetWhileOpening,
                         juce::int64 limit, juce::int64 firstCapacity, SampleMemory& memory, juce::AudioBuffer<float>& buffer,
                         int channels, const std::atomic<bool>& stop, int& length)
{
    int capacity = (int) std::min (limit, std::max ((juce::int64) 1, firstCapacity));
    if (! memory.affords (capacity, capacity))
        return Decode::tooLarge;
    memory.spend (capacity);
    buffer.setSize (channels, capacity);

    int pos = 0;
    // Start of the step in which the decoder met the end. A FLAC file that ends with its header
    // has met it before its first frame.
    juce::int64 metEndAt = endMetWhileOpening && end == DecoderEnd::endMetBeforeTheLength ? 0 : -1;
    bool ranOut = false;
    while (pos < limit)
    {
        if (stop.load (std::memory_order_relaxed))
            return Decode::stopped;
        const int n = (int) std::min ((juce::int64) compressedStepFrames, limit - pos);
        if (pos + n > capacity)
        {
            auto grown = std::min (limit, std::max ((juce::int64) capacity * 2, (juce::int64) pos + n));
            if (! memory.affords (grown, grown))
                grown = pos + n;
            if (! memory.affords (grown, grown))
                return Decode::tooLarge;
            memory.spend (grown);
            capacity = (int) grown;
            buffer.setSize (channels, capacity, true, false, false);
        }
        const bool read = reader.read (&buffer, pos, n, pos, true, channels > 1);
        if (! boundSampleValues (buffer, pos, n, stop))
            return Decode::stopped;
        if (metEndAt < 0 && (stream.decoderMetEnd() || ! read))
            metEndAt = pos;
        pos += n;
        const bool decoderDone = end == DecoderEnd::failedRead ? ! read
                                                               : (! read || (metEndAt >= 0 && pos >= metEndAt + 2 * (juce::int64) compressedStepFrames));
        if (decoderDone)
        {
            ranOut = true;
            break;
        }
    }

    // A FLAC file missing its end has met it before its length: what follows its last frame is
    // not its own.
    if (metEndAt >= 0 && end == DecoderEnd::endMetBeforeTheLength)
        ranOut = true;
    // The MP3 reader fails only after a block of silence of its own.
    if (ranOut && end == DecoderEnd::failedRead)
        metEndAt = std::max ((juce::int64) 0, metEndAt - mp3ReaderPaddingFrames);
    length = ranOut ? endOfSound (buffer, (int) metEndAt, pos) : pos;
    if (length < buffer.getNumSamples())
        buffer.setSize (channels, length, true, false, true);  // the caller shortens it for good
    return Decode::done;
}

bool isPlainFormat (const juce::AudioFormatReader& reader)
{
    return reader.getFormatName() == "WAV file" || reader.getFormatName() == "AIFF file";
}

DecoderEnd decoderEndOf (const juce::AudioFormatReader& reader)
{
    if (reader.getFormatName() == "MP3 file")
        return DecoderEnd::failedRead;
    if (reader.getFormatName() == "FLAC file")
        return DecoderEnd::endMetBeforeTheLength;
    return DecoderEnd::endMetAndPassed;
}

bool isMpegAudio (const juce::AudioFormatReader& reader)
{
    return reader.getFormatName() == "MP3 file";
}

// The unit both lengths of a cut-short text are given in, chosen by the longer one.
struct TimeUnit
{
    double seconds;
    const char* name;
};

TimeUnit unitFor (double seconds)
{
    if (seconds < 3600.0)
        return { 1.0, "s" };
    if (seconds < 36000.0)
        return { 60.0, "min" };
    return { 3600.0, "h" };
}

// A length rounded down, or up, to `places` decimal places. A length in seconds comes from a
// count of frames and is seldom exact in binary: a hair's breadth is forgiven before rounding.
double roundedTo (double value, int places, bool up)
{
    const double scale = std::pow (10.0, places);
    constexpr double hair = 1.0e-7;
    return (up ? std::ceil (value * scale - hair) : std::floor (value * scale + hair)) / scale;
}
}

juce::String cutShortText (double loadedSeconds, double claimedSeconds)
{
    // Both lengths in one unit. What loaded is rounded down and what was claimed up, so that the
    // two never look alike (59.99 s of 60.00 s) and neither looks better than it is. What loaded
    // gets more places where two would show nothing (0.005 s); a sliver under the last place it
    // may have is said to be under it.
    constexpr int places = 2, mostPlaces = 4;
    const bool claimed = claimedSeconds > loadedSeconds;
    const auto unit = unitFor (claimed ? claimedSeconds : loadedSeconds);

    const double loaded = loadedSeconds / unit.seconds;
    int loadedPlaces = places;
    while (loadedPlaces < mostPlaces && loaded > 0.0 && roundedTo (loaded, loadedPlaces, false) == 0.0)
        ++loadedPlaces;

    juce::String detail;
    if (loaded > 0.0 && roundedTo (loaded, loadedPlaces, false) == 0.0)
        detail << "<" << juce::String (std::pow (10.0, -mostPlaces), mostPlaces);
    else
        detail << juce::String (roundedTo (loaded, loadedPlaces, false), loadedPlaces);
    detail << " " << unit.name;
    if (claimed)
        detail << " of " << juce::String (roundedTo (claimedSeconds / unit.seconds, places, true), places) << " " << unit.name;
    return juce::String (sampleLoadText::cutShort) + " (" + detail + ").";
}

juce::String cutShortDetail (const juce::String& outcome)
{
    const juce::String lead = juce::String (sampleLoadText::cutShort) + " (";
    if (! outcome.startsWith (lead) || ! outcome.endsWith (")."))
        return {};
    return outcome.substring (lead.length(), outcome.length() - 2);
}

SampleLoadResult decodeSampleFile (juce::AudioFormatManager& formats, const juce::File& file,
                                   double hostSampleRate, const std::atomic<bool>& stop)
{
    // Only a regular file is opened, and everything below reads through that one handle: a path
    // naming a pipe or a device, or swapped for one, is refused without blocking the loader.
    auto opened = openRegularFileForReading (file);
    if (! opened)
        return failed (sampleLoadText::unreadable);

    // An empty file is there, and holds no audio.
    if (opened.size == 0)
        return failed (sampleLoadText::invalidFormat);

    const juce::int64 memoryBudget = sampleMemoryAllowance + sampleMemoryPerFileByte * opened.size;

    // A WAV or AIFF reaches JUCE's reader as a view of its format and audio chunks alone.
    auto screened = screenSampleFile (std::move (opened.stream), stop);
    if (screened.outcome == ScreenedSampleFile::Outcome::stopped)
        return stoppedEarly();
    if (screened.outcome == ScreenedSampleFile::Outcome::refused)
        return failed (sampleLoadText::unreadable);

    auto loaderStream = std::make_unique<LoaderStream> (std::move (screened.stream), stop);
    auto& stream = *loaderStream;
    std::unique_ptr<juce::AudioFormatReader> reader (createReaderForOpenedFile (formats, file, std::move (loaderStream)));
    if (stop.load (std::memory_order_relaxed))
        return stoppedEarly();
    if (reader == nullptr)
        return failed (sampleLoadText::unreadable);

    // JUCE's MP3 reader guesses its length from the file's size (twice the truth for MPEG-2 and
    // 2.5): the frames themselves are counted instead. The reader reads on from where it was.
    const bool mpeg = screened.outcome == ScreenedSampleFile::Outcome::notChunked && isMpegAudio (*reader);
    MpegAudioExtent mpegExtent;
    if (mpeg)
    {
        const auto readerPosition = stream.getPosition();
        mpegExtent = scanMpegAudio (stream, stop);
        if (mpegExtent.stopped || stop.load (std::memory_order_relaxed))
            return stoppedEarly();
        if (! stream.setPosition (readerPosition))
            return failed (sampleLoadText::readFailed);
    }
    const bool endMetWhileOpening = stream.forgetEnd();

    // A WAV's or AIFF's audio is plain frames, and the view holds exactly the bytes the file
    // has: the length is what those bytes make. (An AIFF's sound chunk size counts 8 bytes of
    // its own header, which JUCE's reader takes for audio.)
    const bool plain = screened.outcome == ScreenedSampleFile::Outcome::screened && isPlainFormat (*reader);

    // JUCE's WAV and AIFF readers decode whole-byte depths only; given another they write nothing,
    // and the buffer would keep whatever memory held. The screen names the whole bytes a
    // left-justified depth sits in; a depth still odd after that is no audio we can read.
    if (plain && ! (reader->bitsPerSample == 8 || reader->bitsPerSample == 16 || reader->bitsPerSample == 24 || reader->bitsPerSample == 32))
        return failed (sampleLoadText::unreadable);
    const auto bytesPerFrame = (juce::int64) (reader->numChannels * reader->bitsPerSample / 8);
    juce::int64 length = reader->lengthInSamples;
    juce::int64 claimed = length;
    bool cameUpShort = false;
    if (plain)
    {
        length = bytesPerFrame > 0 ? std::min (length, screened.audioBytes / bytesPerFrame) : 0;
        claimed = bytesPerFrame > 0 && screened.claimedAudioBytes >= 0 ? screened.claimedAudioBytes / bytesPerFrame : length;
    }
    else if (mpeg)
    {
        // A file cut inside a frame has lost that frame. A Xing or Info frame counts the audio
        // frames the file was written with; a count more than a frame above ours is a claim.
        length = mpegExtent.frames;
        claimed = mpegExtent.taggedFrames > length + mp3ReaderPaddingFrames ? mpegExtent.taggedFrames : length;
        cameUpShort = mpegExtent.endsInsideAFrame;
    }

    const double fileRate = reader->sampleRate;
    if (length < 1 || reader->numChannels < 1 || ! std::isfinite (fileRate) || fileRate <= 0.0)
        return failed (stream.cutPosition() >= 0 ? sampleLoadText::readFailed : sampleLoadText::invalidFormat);

    // Too long is a file that really holds more than a sample may. A compressed file's header
    // may claim any length: its claim counts as the file's own only when its bytes could hold it.
    if (length > maxSampleFrames)
    {
        constexpr juce::int64 maxCompressedFramesPerByte = 8192;
        const bool couldHold = plain || mpeg || length / maxCompressedFramesPerByte <= opened.size;
        return failed (couldHold ? sampleLoadText::tooLong : sampleLoadText::invalidFormat);
    }

    const bool resample = hostSampleRate > 0.0 && std::abs (fileRate - hostSampleRate) > sampleRateTolerance;
    const double ratio = resample ? fileRate / hostSampleRate : 1.0;
    const int channels = reader->numChannels > 1 ? 2 : 1;
    SampleMemory memory (memoryBudget, channels, resample ? ratio : 0.0);
    const auto resampledTooLong = [&] (juce::int64 frames) { return memory.resampled (frames) > (double) maxSampleFrames; };

    // A length the file holds for certain (a WAV's or AIFF's bytes, an MP3's frames), or one its
    // header claims that the file's size could pay for, is believed: a sample it would make too
    // long or too large, once resampled, is refused before anything is decoded or allocated (a
    // few kilobytes of FLAC whose header says 1 Hz). A claim beyond what the size pays for is
    // not believed: the decode finds out what the file holds, within the budget.
    const bool believed = plain || mpeg || memory.affords (length, 0);
    if (believed && resampledTooLong (length))
        return failed (sampleLoadText::tooLong);
    if (believed && ! memory.affords (length, length))
        return failed (sampleLoadText::tooLong);

    auto sample = std::make_shared<SampleData>();
    sample->sampleRate = fileRate;
    sample->sourceIdentity = opened.identity;

    if (plain)
    {
        int frames = (int) length;
        memory.spend (frames);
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
            if (! boundSampleValues (sample->buffer, pos, n, stop))
                return stoppedEarly();

            // The file gave out under the reader (it shrank, or its device failed): JUCE's reader
            // filled the rest with silence the file never held. Only whole frames read stay.
            if (const auto cut = stream.cutPosition(); cut >= 0)
            {
                const auto held = std::max ((juce::int64) 0, (cut - screened.audioOffset) / bytesPerFrame);
                if (held < pos + n)
                {
                    frames = (int) held;
                    cameUpShort = true;
                    break;
                }
            }
        }
        if (frames < 1)
            return failed (sampleLoadText::readFailed);
        shorten (sample->buffer, frames, memory, resample);
    }
    else
    {
        // A believed length is allocated at once; otherwise the buffer grows with the audio.
        const auto firstCapacity = believed ? length : std::max ((juce::int64) compressedStepFrames, opened.size * framesReservedPerFileByte);
        int frames = 0;
        switch (decodeCompressed (*reader, stream, decoderEndOf (*reader), endMetWhileOpening, length, firstCapacity, memory,
                                  sample->buffer, channels, stop, frames))
        {
            case Decode::stopped: return stoppedEarly();
            case Decode::tooLarge: return failed (sampleLoadText::tooLong);
            case Decode::done: break;
        }
        if (stop.load (std::memory_order_relaxed))
            return stoppedEarly();
        // A file whose decoder gave nothing but padding holds no audio.
        if (frames < 1)
            return failed (stream.cutPosition() >= 0 ? sampleLoadText::readFailed : sampleLoadText::invalidFormat);
        if (resampledTooLong (frames))
            return failed (sampleLoadText::tooLong);
        if (! memory.affords (0, frames))
            return failed (sampleLoadText::tooLong);
        shorten (sample->buffer, frames, memory, resample);
        cameUpShort = cameUpShort || stream.cutPosition() >= 0;
    }
    reader.reset();

    const auto loaded = (juce::int64) sample->buffer.getNumSamples();
    const auto finish = [&] (std::shared_ptr<SampleData> made)
    {
        SampleLoadResult r;
        r.sample = std::move (made);
        r.cutShort = cameUpShort || loaded < claimed;
        if (r.cutShort)
        {
            r.loadedSeconds = (double) loaded / fileRate;
            r.claimedSeconds = (double) std::max (claimed, length) / fileRate;
        }
        return r;
    };

    if (! resample)
        return finish (sample);

    auto converted = std::make_shared<SampleData>();
    converted->sampleRate = hostSampleRate;
    converted->sourceIdentity = sample->sourceIdentity;
    memory.spend (memory.resampled (loaded));
    converted->buffer = resampleBuffer (sample->buffer, ratio, &stop);
    sample.reset();  // the decoded original is no longer needed; free it before handing over

    if (stop.load (std::memory_order_relaxed))
        return stoppedEarly();
    if (converted->buffer.getNumSamples() < 8 || converted->buffer.getNumChannels() < 1)
        return failed (sampleLoadText::resampleFailed);

    // Huge values overshoot in the resampler's sums, and may overflow in them.
    if (! boundSampleValues (converted->buffer, 0, converted->buffer.getNumSamples(), stop))
        return stoppedEarly();
    return finish (converted);
}
