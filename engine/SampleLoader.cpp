#include "engine/SampleLoader.h"
#include "engine/FileNames.h"
#include "engine/FlacStream.h"
#include "engine/Id3v2Tag.h"
#include "engine/LoaderFile.h"
#include "engine/MpegAudioFrames.h"
#include "engine/OggPages.h"
#include "engine/OpenRegularFile.h"
#include "engine/SampleFileScreen.h"
#include "engine/Sinc.h"
#include "engine/VorbisLinkReader.h"

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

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

// The format that reads the file: the first registered one that takes its extension, as
// juce::AudioFormatManager::createReaderFor (File) chooses. The extension is read from the name's
// bytes, so a name that is not UTF-8 keeps it.
juce::AudioFormat* formatFor (juce::AudioFormatManager& formats, const juce::File& file)
{
    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
        if (auto* format = formats.getKnownFormat (i); hasOneOfTheExtensions (file, format->getFileExtensions().joinIntoString (";")))
            return format;
    return nullptr;
}

// A reader of `format` over `stream`, which it owns once it accepts it.
std::unique_ptr<juce::AudioFormatReader> readerOver (juce::AudioFormat& format, std::unique_ptr<juce::InputStream> stream)
{
    if (auto* reader = format.createReaderFor (stream.get(), false))
    {
        stream.release();
        return std::unique_ptr<juce::AudioFormatReader> (reader);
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

// Frames a compressed decode asks for at a time.
constexpr int compressedStepFrames = 8192;

// The silence JUCE's MP3 reader gives once its decoder has nothing more, before a read fails.
constexpr juce::int64 mp3ReaderPaddingFrames = 1152;

// A compressed decode whose header claims more than the file's size could pay for starts its
// buffer at this many frames per byte of file, and grows it only as decoded audio arrives.
constexpr juce::int64 framesReservedPerFileByte = 32;

// Bytes after the audio of a compressed file that are neither audio nor a tag, beyond which the
// file is taken as one whose end never arrived (a download written into a file of its final
// size, say): more than the tags and padding a whole file carries.
constexpr juce::int64 strayBytesOfAWholeFile = 64 * 1024;

// Bytes of `frames` frames of `channels` channels of samples.
double sampleBytes (double frames, int channels) { return frames * channels * (double) sizeof (float); }

// What a load spends on sample memory: every buffer of samples it allocates, added up (the
// decoded audio, each larger buffer a decode grows into, a shorter copy of it, a resampled copy,
// the sample its parts are joined into). What the load holds at any moment is never more than
// that sum, and the sum never passes the budget the file's size allows. Each allocation is asked
// for with what its audio will still cost (its resampled copy, its place in the joined sample),
// so a load is refused as soon as it could not end within the budget.
class SampleMemory
{
public:
    explicit SampleMemory (juce::int64 budgetBytes) : budget ((double) budgetBytes) {}

    bool affords (double bytes) const { return spent + promised + bytes <= budget; }
    void spend (double bytes) { spent += bytes; }

    // What audio already decoded will still cost (a part's place in the joined sample, and its
    // resampling): held back from what later parts may spend until it is spent.
    void promise (double bytes) { promised += bytes; }
    void keepPromises() { promised = 0.0; }

private:
    const double budget;
    double spent = 0.0, promised = 0.0;
};

// What one part of a file costs: its decoded frames, and what each of them will still cost once
// decoded (copies at other rates and in the joined sample).
struct PartCost
{
    int channels = 1;
    double laterBytesPerFrame = 0.0;

    double decoded (juce::int64 frames) const { return sampleBytes ((double) frames, channels); }
    double later (juce::int64 frames) const { return (double) frames * laterBytesPerFrame; }
    double whole (juce::int64 frames) const { return decoded (frames) + later (frames); }
};

// Shortens a buffer to `frames`. A sample that is kept as it is gets a buffer of its own size
// where the budget affords that copy; one that is copied again next is left in place.
void shorten (juce::AudioBuffer<float>& buffer, int frames, SampleMemory& memory, bool copiedNext)
{
    if (frames == buffer.getNumSamples())
        return;
    const double bytes = sampleBytes (frames, buffer.getNumChannels());
    const bool copy = ! copiedNext && memory.affords (bytes);
    if (copy)
        memory.spend (bytes);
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

    // Our Ogg Vorbis reader says where its audio ends, to the frame.
    toldByTheReader
};

// Decodes up to `limit` frames, or fewer: up to where the decoder runs out. JUCE's compressed
// readers give silence past the real end of the audio (or fail, the MP3 reader), and the length a
// header claims may be far beyond it. Once the decoder has met the end of its bytes it holds only
// what it has already decoded, so one more step is taken. The silence after the last sound of
// a decoder that ran out is the reader's padding, and is dropped. `length` gets the frames kept.
Decode decodeCompressed (juce::AudioFormatReader& reader, FileWindow& stream, DecoderEnd end, bool endMetWhileOpening,
                         juce::int64 limit, juce::int64 firstCapacity, SampleMemory& memory, const PartCost& cost,
                         juce::AudioBuffer<float>& buffer, const std::atomic<bool>& stop, int& length)
{
    // A reader that says where its audio ends (-1 while it has more).
    const auto* toldEnd = end == DecoderEnd::toldByTheReader ? dynamic_cast<const VorbisLinkReader*> (&reader) : nullptr;

    const int channels = cost.channels;
    int capacity = (int) std::min (limit, std::max ((juce::int64) 1, firstCapacity));
    if (! memory.affords (cost.whole (capacity)))
        return Decode::tooLarge;
    memory.spend (cost.decoded (capacity));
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
        int n = (int) std::min ((juce::int64) compressedStepFrames, limit - pos);
        // A reader that says where its audio ends fills the buffer up to its end first, and only
        // a reader with audio past it makes the buffer grow.
        if (toldEnd != nullptr && pos < capacity)
            n = std::min (n, capacity - pos);
        if (pos + n > capacity)
        {
            auto grown = std::min (limit, std::max ((juce::int64) capacity * 2, (juce::int64) pos + n));
            if (! memory.affords (cost.whole (grown)))
                grown = pos + n;
            if (! memory.affords (cost.whole (grown)))
                return Decode::tooLarge;
            memory.spend (cost.decoded (grown));
            capacity = (int) grown;
            buffer.setSize (channels, capacity, true, false, false);
        }
        const bool read = reader.read (&buffer, pos, n, pos, true, channels > 1);
        if (! boundSampleValues (buffer, pos, n, stop))
            return Decode::stopped;
        if (toldEnd != nullptr)
        {
            const auto audioEnd = toldEnd->endOfAudio();
            if (! read || audioEnd >= 0)
            {
                length = (int) juce::jlimit ((juce::int64) 0, (juce::int64) pos + n, read ? audioEnd : (juce::int64) pos);
                if (length < buffer.getNumSamples())
                    buffer.setSize (channels, length, true, false, true);  // the caller shortens it for good
                return Decode::done;
            }
            pos += n;
            continue;
        }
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

bool isPlainFormat (const juce::AudioFormat& format)
{
    return format.getFormatName() == "WAV file" || format.getFormatName() == "AIFF file";
}

DecoderEnd decoderEndOf (const juce::AudioFormat& format)
{
    if (format.getFormatName() == "MP3 file")
        return DecoderEnd::failedRead;
    if (format.getFormatName() == "FLAC file")
        return DecoderEnd::endMetBeforeTheLength;
    return DecoderEnd::toldByTheReader;
}

// The reader of one part: our own for an Ogg Vorbis link, JUCE's for the others.
std::unique_ptr<juce::AudioFormatReader> partReaderOver (juce::AudioFormat& format, std::unique_ptr<juce::InputStream> stream)
{
    if (decoderEndOf (format) != DecoderEnd::toldByTheReader)
        return readerOver (format, std::move (stream));
    auto reader = std::make_unique<VorbisLinkReader> (stream.release());
    return reader->isOpen() ? std::move (reader) : nullptr;
}

// A length a file's header or tag claims is a promise only where a whole file could hold it as a
// sample: a claim of 2^40 frames, or of an MP3 tag's 0xffffffff frames, promises nothing.
bool isCredibleClaim (juce::int64 frames) { return frames > 0 && frames <= maxSampleFrames; }

// One stretch of the file that one reader decodes: the whole file, a run of an MP3's frames, or
// one link of a chained Ogg file.
struct Part
{
    juce::int64 start = 0, end = 0;  // bytes of the file
    double sampleRate = 0.0;         // as the file's structure gives it; 0 when the reader tells
    int channels = 0;                // likewise
    juce::int64 frames = -1;         // counted by the file's structure (an MP3's frames); -1: the reader tells
    juce::int64 claimed = -1;        // a credible length its tags promise; -1: none
    bool cameUpShort = false;        // a piece of it is missing (a frame cut by the end, a claim not met)
};

struct DecodedPart
{
    juce::AudioBuffer<float> buffer;
    double sampleRate = 0.0;
    juce::int64 claimed = -1;
    double laterBytes = 0.0;  // what it will still cost before the sample is made
};

// How the decoded parts become one sample at the host's rate.
struct JoinPlan
{
    bool joined = false;      // more than one part: each is copied into the sample
    double rate = 0.0;        // the rate the parts are brought to before they are joined
    int channels = 1;         // of the sample
    double hostRate = 0.0;    // the sample's rate at the end; 0 when there is no host rate yet

    bool resamplesAtTheEnd() const { return hostRate > 0.0 && std::abs (rate - hostRate) > sampleRateTolerance; }

    // What each decoded frame of a part at `partRate` will still cost after its decode.
    double laterBytesPerFrame (double partRate, int partChannels) const
    {
        double cost = 0.0;
        double framesPerFrame = 1.0;
        if (joined)
        {
            if (std::abs (partRate - rate) > sampleRateTolerance)
            {
                framesPerFrame = rate / partRate;
                cost += sampleBytes (framesPerFrame, partChannels);
            }
            cost += sampleBytes (framesPerFrame, channels);
        }
        if (resamplesAtTheEnd())
            cost += sampleBytes (framesPerFrame * hostRate / rate, channels);
        return cost;
    }
};

// The parts of a compressed file, as its structure tells them. `cameUpShort` gets whether the
// file's end is missing (bytes that are no audio where it should go on, an Ogg stream without its
// last page); `stopped` whether the stop flag was seen.
std::vector<Part> compressedParts (const juce::AudioFormat& format, LoaderFile& source, bool& cameUpShort, bool& stopped,
                                   const std::atomic<bool>& stop)
{
    std::vector<Part> parts;
    const auto size = source.size();
    if (format.getFormatName() == "MP3 file")
    {
        FileWindow whole (source, 0, size);
        const auto extent = scanMpegAudio (whole, stop);
        stopped = extent.stopped;
        for (size_t i = 0; i < extent.runs.size(); ++i)
        {
            const auto& run = extent.runs[i];
            Part part { run.start, run.end, (double) run.sampleRate, run.channels, run.frames };
            // What the file holds of the bytes a run's tag counts: from the tags before it (some
            // encoders count them too) to the next part or the end of the file.
            const auto heldFrom = i == 0 ? (juce::int64) 0 : extent.runs[i - 1].end;
            const auto held = (i + 1 < extent.runs.size() ? extent.runs[i + 1].start : size) - heldFrom;
            const bool bytesMissing = run.taggedBytes > held;
            const bool framesMissing = run.taggedBytes < 0 && run.taggedFrames > run.frames + mp3ReaderPaddingFrames;
            if ((bytesMissing || framesMissing) && isCredibleClaim (run.taggedFrames))
                part.claimed = run.taggedFrames;
            part.cameUpShort = bytesMissing || (framesMissing && part.claimed > 0);
            parts.push_back (part);
        }
        if (! parts.empty())
            parts.back().cameUpShort = parts.back().cameUpShort || extent.endsInsideAFrame;
        cameUpShort = extent.strayBytesAtTheEnd > strayBytesOfAWholeFile;
        return parts;
    }
    if (format.getFormatName() == "Ogg-Vorbis file")
    {
        FileWindow whole (source, 0, size);
        const auto extent = scanOggPages (whole, stop);
        stopped = extent.stopped;
        for (const auto& link : extent.links)
            if (link.sampleRate > 0 && link.channels > 0)
                parts.push_back ({ link.start, link.end, (double) link.sampleRate, link.channels });
        const bool lastComplete = ! extent.links.empty() && extent.links.back().complete;
        cameUpShort = extent.damaged || ! lastComplete || extent.strayBytesAtTheEnd > strayBytesOfAWholeFile;
        return parts;
    }
    parts.push_back ({ 0, size });
    return parts;
}

// The unit both lengths of a cut-short text are given in, chosen by the longer one.
struct TimeUnit
{
    double seconds;
    const char* name;
};

// Seconds below `minutesFrom` seconds, minutes below `hoursFrom`, hours above.
TimeUnit unitFor (double seconds, double minutesFrom, double hoursFrom)
{
    if (seconds < minutesFrom)
        return { 1.0, "s" };
    if (seconds < hoursFrom)
        return { 60.0, "min" };
    return { 3600.0, "h" };
}

// The unit two lengths share, chosen by the longer: seconds up to an hour, minutes up to ten.
TimeUnit sharedUnitFor (double seconds) { return unitFor (seconds, 3600.0, 36000.0); }

// The unit a length reads best in on its own: seconds up to a minute, minutes up to an hour.
TimeUnit ownUnitFor (double seconds) { return unitFor (seconds, 60.0, 3600.0); }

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
    // Both lengths in one unit where they are alike. What loaded is rounded down and what was
    // claimed up, so that the two never look alike (59.99 s of 60.00 s) and neither looks better
    // than it is. What loaded gets more places where two would show nothing (0.005 s); a sliver
    // under the last place it may have is said to be under it.
    // What loaded reads in the claim's unit when it is at least one of it; a sliver of a long
    // claim reads in its own ("0.50 s of 120.00 min", not "0.008 min").
    constexpr int places = 2, mostPlaces = 4;
    const bool claimed = claimedSeconds > loadedSeconds;
    const auto unit = sharedUnitFor (claimed ? claimedSeconds : loadedSeconds);
    const auto loadedUnit = loadedSeconds >= unit.seconds ? unit : ownUnitFor (loadedSeconds);

    const double loaded = loadedSeconds / loadedUnit.seconds;
    int loadedPlaces = places;
    while (loadedPlaces < mostPlaces && loaded > 0.0 && roundedTo (loaded, loadedPlaces, false) == 0.0)
        ++loadedPlaces;

    juce::String detail;
    if (loaded > 0.0 && roundedTo (loaded, loadedPlaces, false) == 0.0)
        detail << "<" << juce::String (std::pow (10.0, -mostPlaces), mostPlaces);
    else
        detail << juce::String (roundedTo (loaded, loadedPlaces, false), loadedPlaces);
    detail << " " << loadedUnit.name;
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

namespace
{
// What a load made, and what it says: whether it came up short of what the file promises, with
// the lengths (in seconds, at the file's own rates) of what loaded and of a credible claim.
SampleLoadResult loaded (std::shared_ptr<SampleData> sample, bool cameUpShort, double loadedSeconds, double claimedSeconds)
{
    SampleLoadResult r;
    r.sample = std::move (sample);
    r.cutShort = cameUpShort || claimedSeconds > loadedSeconds;
    if (r.cutShort)
    {
        r.loadedSeconds = loadedSeconds;
        r.claimedSeconds = std::max (claimedSeconds, loadedSeconds);
    }
    return r;
}

// Brings the sample to the host's rate when it is at another, within the budget.
SampleLoadResult atTheHostRate (std::shared_ptr<SampleData> sample, double hostSampleRate, SampleMemory& memory,
                                const std::atomic<bool>& stop, bool cameUpShort, double loadedSeconds, double claimedSeconds)
{
    const double fileRate = sample->sampleRate;
    if (! (hostSampleRate > 0.0 && std::abs (fileRate - hostSampleRate) > sampleRateTolerance))
        return loaded (std::move (sample), cameUpShort, loadedSeconds, claimedSeconds);

    auto converted = std::make_shared<SampleData>();
    converted->sampleRate = hostSampleRate;
    converted->sourceIdentity = sample->sourceIdentity;
    const auto frames = sample->buffer.getNumSamples();
    memory.spend (sampleBytes (std::floor (frames / (fileRate / hostSampleRate)), sample->buffer.getNumChannels()));
    converted->buffer = resampleBuffer (sample->buffer, fileRate / hostSampleRate, &stop);
    sample.reset();  // the decoded original is no longer needed; free it before handing over

    if (stop.load (std::memory_order_relaxed))
        return stoppedEarly();
    if (converted->buffer.getNumSamples() < 8 || converted->buffer.getNumChannels() < 1)
        return failed (sampleLoadText::resampleFailed);

    // Huge values overshoot in the resampler's sums, and may overflow in them.
    if (! boundSampleValues (converted->buffer, 0, converted->buffer.getNumSamples(), stop))
        return stoppedEarly();
    return loaded (std::move (converted), cameUpShort, loadedSeconds, claimedSeconds);
}

// A WAV or AIFF: plain frames, which reach JUCE's reader as a view of the format and audio
// chunks alone. The view holds exactly the bytes the file has: the length is what those bytes
// make. (An AIFF's sound chunk size counts 8 bytes of its own header, which JUCE's reader takes
// for audio.)
SampleLoadResult loadPlain (juce::AudioFormat& format, LoaderFile& source, juce::uint64 identity, double hostSampleRate,
                            SampleMemory& memory, const std::atomic<bool>& stop)
{
    auto screened = screenSampleFile (std::make_unique<FileWindow> (source, 0, source.size()), stop);
    if (screened.outcome == ScreenedSampleFile::Outcome::stopped)
        return stoppedEarly();
    if (screened.outcome == ScreenedSampleFile::Outcome::refused)
        return failed (sampleLoadText::unreadable);
    const bool chunked = screened.outcome == ScreenedSampleFile::Outcome::screened;

    std::unique_ptr<juce::AudioFormatReader> reader (readerOver (format, std::move (screened.stream)));
    if (stop.load (std::memory_order_relaxed))
        return stoppedEarly();
    if (reader == nullptr || ! chunked)
        return failed (sampleLoadText::unreadable);

    // JUCE's WAV and AIFF readers decode whole-byte depths only; given another they write nothing,
    // and the buffer would keep whatever memory held. The screen names the whole bytes a
    // left-justified depth sits in; a depth still odd after that is no audio we can read.
    if (! (reader->bitsPerSample == 8 || reader->bitsPerSample == 16 || reader->bitsPerSample == 24 || reader->bitsPerSample == 32))
        return failed (sampleLoadText::unreadable);
    const auto bytesPerFrame = (juce::int64) (reader->numChannels * reader->bitsPerSample / 8);
    const juce::int64 length = bytesPerFrame > 0 ? std::min (reader->lengthInSamples, screened.audioBytes / bytesPerFrame) : 0;
    juce::int64 claimed = bytesPerFrame > 0 && screened.claimedAudioBytes >= 0 ? screened.claimedAudioBytes / bytesPerFrame : length;
    if (! isCredibleClaim (claimed))
        claimed = length;

    const double fileRate = reader->sampleRate;
    if (length < 1 || reader->numChannels < 1 || ! std::isfinite (fileRate) || fileRate <= 0.0)
        return failed (source.cutPosition() >= 0 ? sampleLoadText::readFailed : sampleLoadText::invalidFormat);
    if (length > maxSampleFrames)
        return failed (sampleLoadText::tooLong);

    // The length is the file's own: a sample it would make too long or too large, once
    // resampled, is refused before anything is decoded or allocated.
    const int channels = reader->numChannels > 1 ? 2 : 1;
    const JoinPlan plan { false, fileRate, channels, hostSampleRate };
    const PartCost cost { channels, plan.laterBytesPerFrame (fileRate, channels) };
    if (plan.resamplesAtTheEnd() && std::floor ((double) length / (fileRate / hostSampleRate)) > (double) maxSampleFrames)
        return failed (sampleLoadText::tooLong);
    if (! memory.affords (cost.whole (length)))
        return failed (sampleLoadText::tooLong);

    auto sample = std::make_shared<SampleData>();
    sample->sampleRate = fileRate;
    sample->sourceIdentity = identity;
    int frames = (int) length;
    memory.spend (cost.decoded (frames));
    sample->buffer.setSize (channels, frames);

    // Decoded in blocks so that a closing plug-in is noticed within one block, never by a
    // forced end of the loader thread.
    bool cameUpShort = false;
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
        if (const auto cut = source.cutPosition(); cut >= 0)
        {
            const auto held = std::max ((juce::int64) 0, (cut - screened.audioFileOffset) / bytesPerFrame);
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
    reader.reset();
    shorten (sample->buffer, frames, memory, plan.resamplesAtTheEnd());
    return atTheHostRate (std::move (sample), hostSampleRate, memory, stop, cameUpShort || frames < claimed,
                          frames / fileRate, (double) claimed / fileRate);
}

// Decodes one part of a compressed file into `decoded`.
SampleLoadResult decodePart (juce::AudioFormat& format, LoaderFile& source, const Part& part, const JoinPlan& joining,
                             SampleMemory& memory, const std::atomic<bool>& stop, DecodedPart& decoded, bool& cameUpShort)
{
    // JUCE's FLAC reader decodes a stream whose header gives no length (0) whole while it opens,
    // to count its frames: its end is met then, and says nothing of the frames.
    FlacStreamInfo flacInfo;
    bool flacCountedWhileOpening = false;
    if (decoderEndOf (format) == DecoderEnd::endMetBeforeTheLength)
    {
        FileWindow head (source, part.start, part.end);
        flacCountedWhileOpening = readFlacStreamInfo (head, flacInfo) && flacInfo.totalFrames == 0;
    }

    auto window = std::make_unique<FileWindow> (source, part.start, part.end);
    auto& stream = *window;
    auto reader = partReaderOver (format, std::move (window));
    if (stop.load (std::memory_order_relaxed))
        return stoppedEarly();
    if (reader == nullptr)
        return failed (source.cutPosition() >= 0 ? sampleLoadText::readFailed : sampleLoadText::unreadable);
    const bool endMetWhileOpening = stream.forgetEnd() && ! flacCountedWhileOpening;

    // A length the file's structure counts (an MP3's frames) is the file's own; a reader's length
    // (a FLAC's header, an Ogg link's last page) is what the file claims. A reader that says where
    // its audio ends is decoded to there, whatever the claim: an Ogg link's pages may name
    // positions that jump ahead or back, and one whose claim is past belief claims nothing.
    const bool toldEnd = decoderEndOf (format) == DecoderEnd::toldByTheReader;
    juce::int64 length = part.frames >= 0 ? part.frames : reader->lengthInSamples;
    if (toldEnd && ! isCredibleClaim (length))
        length = 0;
    const double fileRate = reader->sampleRate;
    if ((length < 1 && ! toldEnd) || reader->numChannels < 1 || ! std::isfinite (fileRate) || fileRate <= 0.0)
        return failed (source.cutPosition() >= 0 ? sampleLoadText::readFailed : sampleLoadText::invalidFormat);

    // Too long is a file that really holds more than a sample may. A compressed file's header
    // may claim any length: its claim counts as the file's own only when its bytes could hold it.
    const auto partBytes = part.end - part.start;
    if (length > maxSampleFrames)
    {
        constexpr juce::int64 maxCompressedFramesPerByte = 8192;
        const bool couldHold = part.frames >= 0 || length / maxCompressedFramesPerByte <= partBytes;
        return failed (couldHold ? sampleLoadText::tooLong : sampleLoadText::invalidFormat);
    }

    const int channels = reader->numChannels > 1 ? 2 : 1;
    auto plan = joining;
    if (! plan.joined)
    {
        plan.rate = fileRate;
        plan.channels = channels;
    }
    const PartCost cost { channels, plan.laterBytesPerFrame (fileRate, channels) };
    const auto framesAtTheEnd = [&] (juce::int64 frames)
    {
        return (double) frames * (plan.joined ? plan.rate / fileRate : 1.0) * (plan.resamplesAtTheEnd() ? plan.hostRate / plan.rate : 1.0);
    };

    // A length the file holds for certain, or one its header claims that the file's size could pay
    // for, is believed: a sample it would make too long or too large is refused before anything
    // is decoded or allocated (a few kilobytes of FLAC whose header says 1 Hz). A claim beyond
    // what the size pays for is not believed: the decode finds out what the file holds, within
    // the budget.
    const bool believed = part.frames >= 0 || (length > 0 && memory.affords (cost.decoded (length)));
    if (believed && framesAtTheEnd (length) > (double) maxSampleFrames)
        return failed (sampleLoadText::tooLong);
    if (believed && ! memory.affords (cost.whole (length)))
        return failed (sampleLoadText::tooLong);

    const auto firstCapacity = believed ? length : std::max ((juce::int64) compressedStepFrames, partBytes * framesReservedPerFileByte);
    const auto limit = toldEnd ? maxSampleFrames + 1 : length;
    int frames = 0;
    switch (decodeCompressed (*reader, stream, decoderEndOf (format), endMetWhileOpening, limit, firstCapacity, memory, cost,
                              decoded.buffer, stop, frames))
    {
        case Decode::stopped: return stoppedEarly();
        case Decode::tooLarge: return failed (sampleLoadText::tooLong);
        case Decode::done: break;
    }
    if (stop.load (std::memory_order_relaxed))
        return stoppedEarly();
    if (framesAtTheEnd (frames) > (double) maxSampleFrames || ! memory.affords (cost.later (frames)))
        return failed (sampleLoadText::tooLong);

    // What the reader was told the part holds (a FLAC's header, an Ogg link's last page) is a
    // promise; an MP3's frames were counted, and only its Info frame may promise more.
    auto claimed = part.frames >= 0 ? part.claimed : length;
    if (! isCredibleClaim (claimed))
        claimed = -1;
    decoded.sampleRate = fileRate;
    decoded.claimed = claimed;
    decoded.laterBytes = cost.later (frames);
    cameUpShort = part.cameUpShort || frames < claimed;
    if (const auto* link = dynamic_cast<const VorbisLinkReader*> (reader.get()); link != nullptr && link->metAHole())
        cameUpShort = true;

    // A FLAC that names no length promises the frames it starts: one cut inside its last frame
    // lost the rest of it (what follows a whole last frame is not the stream's).
    if (flacCountedWhileOpening && ! cameUpShort)
    {
        FileWindow whole (source, part.start, part.end);
        cameUpShort = flacEndsInsideAFrame (whole, flacInfo, frames, stop);
    }
    return {};
}

// A compressed file (FLAC, Ogg Vorbis, MP3): each part its structure shows is decoded by a reader
// of its own over its bytes alone; parts at other rates are each brought to one rate, then
// joined, so that each plays at its own pitch.
SampleLoadResult loadCompressed (juce::AudioFormat& format, LoaderFile& source, juce::uint64 identity, double hostSampleRate,
                                 SampleMemory& memory, const std::atomic<bool>& stop)
{
    bool endMissing = false, stopped = false;
    const auto parts = compressedParts (format, source, endMissing, stopped, stop);
    if (stopped || stop.load (std::memory_order_relaxed))
        return stoppedEarly();
    if (parts.empty())
        return failed (source.cutPosition() >= 0 ? sampleLoadText::readFailed : sampleLoadText::unreadable);

    JoinPlan plan;
    plan.joined = parts.size() > 1;
    plan.hostRate = hostSampleRate;
    if (plan.joined)
    {
        // One rate for all the parts: theirs when they share it, else the host's (each part is
        // then resampled once), else the first part's.
        plan.rate = parts.front().sampleRate;
        for (const auto& part : parts)
        {
            if (part.sampleRate != parts.front().sampleRate && hostSampleRate > 0.0)
                plan.rate = hostSampleRate;
            plan.channels = std::max (plan.channels, std::min (part.channels, 2));
        }
    }

    std::vector<DecodedPart> decoded (parts.size());
    bool cameUpShort = endMissing;
    double loadedSeconds = 0.0, claimedSeconds = 0.0;
    for (size_t i = 0; i < parts.size(); ++i)
    {
        bool partShort = false;
        auto outcome = decodePart (format, source, parts[i], plan, memory, stop, decoded[i], partShort);
        if (outcome.stopped || outcome.error.isNotEmpty())
        {
            // A part that holds nothing (an Info frame alone, a link whose audio is lost) is left
            // out of a joined file; a file whose every part holds nothing is refused.
            if (outcome.stopped || ! plan.joined || outcome.error == sampleLoadText::tooLong)
                return outcome;
            decoded[i] = {};
            cameUpShort = true;
            continue;
        }
        cameUpShort = cameUpShort || partShort;
        if (plan.joined)
            memory.promise (decoded[i].laterBytes);
        const auto frames = decoded[i].buffer.getNumSamples();
        loadedSeconds += frames / decoded[i].sampleRate;
        claimedSeconds += (double) std::max ((juce::int64) frames, decoded[i].claimed) / decoded[i].sampleRate;
    }
    cameUpShort = cameUpShort || source.cutPosition() >= 0;

    // From here on the promises are spent, each as its buffer is made.
    memory.keepPromises();
    auto sample = std::make_shared<SampleData>();
    sample->sourceIdentity = identity;
    if (! plan.joined)
    {
        sample->sampleRate = decoded.front().sampleRate;
        sample->buffer = std::move (decoded.front().buffer);
        const auto resampled = JoinPlan { false, sample->sampleRate, sample->buffer.getNumChannels(), hostSampleRate }.resamplesAtTheEnd();
        shorten (sample->buffer, sample->buffer.getNumSamples(), memory, resampled);
    }
    else
    {
        // Each part at the one rate, then all of them one after the other; a mono part sounds in
        // both channels of a stereo sample.
        juce::int64 total = 0;
        for (auto& part : decoded)
        {
            if (part.buffer.getNumSamples() < 1)
                continue;
            if (std::abs (part.sampleRate - plan.rate) > sampleRateTolerance)
            {
                const double ratio = part.sampleRate / plan.rate;
                memory.spend (sampleBytes (std::floor (part.buffer.getNumSamples() / ratio), part.buffer.getNumChannels()));
                auto converted = resampleBuffer (part.buffer, ratio, &stop);
                if (stop.load (std::memory_order_relaxed))
                    return stoppedEarly();
                if (! boundSampleValues (converted, 0, converted.getNumSamples(), stop))
                    return stoppedEarly();
                part.buffer = std::move (converted);
                part.sampleRate = plan.rate;
            }
            total += part.buffer.getNumSamples();
        }
        if (total < 1)
            return failed (source.cutPosition() >= 0 ? sampleLoadText::readFailed : sampleLoadText::invalidFormat);
        if (total > maxSampleFrames)
            return failed (sampleLoadText::tooLong);
        memory.spend (sampleBytes ((double) total, plan.channels));
        sample->sampleRate = plan.rate;
        sample->buffer.setSize (plan.channels, (int) total);
        // Copied in blocks, so that a closing plug-in is noticed within one.
        int at = 0;
        for (auto& part : decoded)
        {
            const int n = part.buffer.getNumSamples();
            for (int from = 0; from < n; from += sampleDecodeBlockFrames)
            {
                if (stop.load (std::memory_order_relaxed))
                    return stoppedEarly();
                const int block = std::min (sampleDecodeBlockFrames, n - from);
                for (int ch = 0; ch < plan.channels; ++ch)
                    sample->buffer.copyFrom (ch, at + from, part.buffer, std::min (ch, part.buffer.getNumChannels() - 1), from, block);
            }
            at += n;
            part.buffer.setSize (0, 0);  // freed as soon as it is copied
        }
    }
    if (sample->buffer.getNumSamples() < 1)
        return failed (source.cutPosition() >= 0 ? sampleLoadText::readFailed : sampleLoadText::invalidFormat);
    return atTheHostRate (std::move (sample), hostSampleRate, memory, stop, cameUpShort, loadedSeconds, claimedSeconds);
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

    // An empty file is there, and holds no audio.
    if (opened.size == 0)
        return failed (sampleLoadText::invalidFormat);

    auto* format = formatFor (formats, file);
    if (format == nullptr)
        return failed (sampleLoadText::unreadable);

    SampleMemory memory (sampleMemoryAllowance + sampleMemoryPerFileByte * opened.size);
    LoaderFile source (std::move (opened.stream), stop);
    return isPlainFormat (*format) ? loadPlain (*format, source, opened.identity, hostSampleRate, memory, stop)
                                   : loadCompressed (*format, source, opened.identity, hostSampleRate, memory, stop);
}
