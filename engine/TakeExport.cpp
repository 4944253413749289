#include "engine/TakeExport.h"

#include <cmath>
#include <memory>
#include <optional>

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace takeExport
{
namespace
{
// JUCE's WAV writer deletes the stream it writes to. Handing it this forwarder instead keeps
// the file stream ours, so that after the writer has finished the header we can still flush
// the stream and read its status: a failure while closing is not lost.
class ForwardingStream final : public juce::OutputStream
{
public:
    explicit ForwardingStream (juce::OutputStream& s) : target (s) {}
    void flush() override { target.flush(); }
    bool setPosition (juce::int64 position) override { return target.setPosition (position); }
    juce::int64 getPosition() override { return target.getPosition(); }
    bool write (const void* data, size_t numBytes) override { return target.write (data, numBytes); }

private:
    juce::OutputStream& target;
};

bool isSupportedDepth (int bits) { return bits == 16 || bits == 24 || bits == 32; }

// The file at the destination that a new recording is to take the place of, as it stands now.
struct ReplacedFile
{
   #if JUCE_LINUX || JUCE_MAC || JUCE_BSD
    struct stat info {};
   #endif
};

std::optional<ReplacedFile> existingFile (const juce::File& destination)
{
   #if JUCE_LINUX || JUCE_MAC || JUCE_BSD
    ReplacedFile found;
    if (::stat (destination.getFullPathName().toRawUTF8(), &found.info) != 0 || ! S_ISREG (found.info.st_mode))
        return std::nullopt;
    return found;
   #else
    if (! destination.existsAsFile())
        return std::nullopt;
    return ReplacedFile {};
   #endif
}

// Whether the user may write the file, and so replace it. The system is asked for this user's
// rights (owner, group, access lists, a read-only disk, an immutable file). A file that grants
// no one the right to write is protected on purpose: an administrator's rights pass over the
// bits, so for that case the bits are read, whoever asks.
bool userMayWrite (const juce::File& destination, const ReplacedFile& file)
{
   #if JUCE_LINUX || JUCE_MAC || JUCE_BSD
    if ((file.info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return false;
    return ::faccessat (AT_FDCWD, destination.getFullPathName().toRawUTF8(), W_OK, AT_EACCESS) == 0;
   #else
    juce::ignoreUnused (file);
    return destination.hasWriteAccess();
   #endif
}

// The new file takes the place of the old one as the old one was: its permissions, and its
// owner and group where the user may give them (otherwise the new file stays the user's own).
void takeOverAccess (const juce::File& newFile, const ReplacedFile& old)
{
   #if JUCE_LINUX || JUCE_MAC || JUCE_BSD
    const juce::String path = newFile.getFullPathName();
    if (::chown (path.toRawUTF8(), old.info.st_uid, old.info.st_gid) != 0
        && ::chown (path.toRawUTF8(), (uid_t) -1, old.info.st_gid) != 0)
    {
        // Neither could be given: the new file stays the user's own.
    }
    ::chmod (path.toRawUTF8(), old.info.st_mode & 0777);  // after chown, which may clear bits
   #else
    juce::ignoreUnused (newFile, old);
   #endif
}

// A hidden, unused name beside the file for a file of our own. Its name does not grow with the
// file's: a name the folder can hold must not fail because the temporary one would be too long.
juce::File hiddenSibling (const juce::File& file, const char* purpose)
{
    return file.getParentDirectory().getNonexistentChildFile (
        ".KorvaneLab_" + juce::String (purpose) + "_" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()),
        ".tmp", false);
}

// Makes the temporary file, which only the user may read or write from the moment it exists:
// the take may replace a file that others may not read, and a reader who opened the file while
// it was open to them would keep reading what is written into it afterwards. O_EXCL: the file
// is one we made, not one put there under that name.
bool createPrivately (const juce::File& file)
{
   #if JUCE_LINUX || JUCE_MAC || JUCE_BSD
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return false;
    ::close (fd);
    return true;
   #else
    juce::ignoreUnused (file);
    return true;
   #endif
}

// A new recording, replacing nothing, gets the permissions any new file in its folder gets:
// 0666 less the user's umask, or what the folder's default access list says. They are learnt
// from an empty file made and removed at once, because the umask can be read only by changing
// it for a moment for every thread of the host. When that fails the file stays private.
void takeNewFileAccess (const juce::File& newFile)
{
   #if JUCE_LINUX || JUCE_MAC || JUCE_BSD
    const auto probe = hiddenSibling (newFile, "mode");
    const int fd = ::open (probe.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return;
    struct stat info {};
    const bool known = ::fstat (fd, &info) == 0;
    ::close (fd);
    ::unlink (probe.getFullPathName().toRawUTF8());
    if (known)
        ::chmod (newFile.getFullPathName().toRawUTF8(), info.st_mode & 0777);
   #else
    juce::ignoreUnused (newFile);
   #endif
}

// Why the export folder could not be made, in our words where we know them: something in the
// way of the folder, or of a folder above it, is not a folder.
juce::String folderFailureReason (const juce::File& folder, const juce::Result& made)
{
    for (auto f = folder; f.getFullPathName().isNotEmpty(); f = f.getParentDirectory())
    {
        if (f.exists() && ! f.isDirectory())
            return "\"" + f.getFileName() + "\" is a file, not a folder.";
        if (f.getParentDirectory() == f)
            break;
    }
    return made.getErrorMessage();
}

// Whether the folder can hold a file of this name: file systems limit a name's length in bytes
// (255 on most), and a longer name can never be opened there. A folder that does not say its
// limit is taken to have none.
bool folderHoldsName (const juce::File& folder, const juce::String& name)
{
   #if JUCE_LINUX || JUCE_MAC || JUCE_BSD
    const long limit = ::pathconf (folder.getFullPathName().toRawUTF8(), _PC_NAME_MAX);
    return limit <= 0 || name.getNumBytesAsUTF8() <= (size_t) limit;
   #else
    juce::ignoreUnused (folder, name);
    return true;
   #endif
}

// Reads back the header of a written file: a file cut short by a full disk is caught here.
bool fileHoldsTake (const juce::File& file, int frames, int bitsPerSample)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (new juce::FileInputStream (file), true));
    return reader != nullptr && reader->numChannels == 2 && reader->lengthInSamples == frames
           && (int) reader->bitsPerSample == bitsPerSample
           && file.getSize() >= (juce::int64) frames * 2 * (bitsPerSample / 8);
}
}

juce::Range<int> findAudibleRange (const juce::AudioBuffer<float>& take)
{
    const int frames = take.getNumSamples();
    const int channels = take.getNumChannels();

    auto audible = [&] (int frame)
    {
        for (int ch = 0; ch < channels; ++ch)
            if (std::abs (take.getSample (ch, frame)) >= silenceThreshold)
                return true;
        return false;
    };

    int start = 0;
    while (start < frames && ! audible (start))
        ++start;
    if (start == frames)
        return {};

    int end = frames;
    while (end > start && ! audible (end - 1))
        --end;
    return { start, end };
}

void trimSilence (juce::AudioBuffer<float>& take)
{
    const auto range = findAudibleRange (take);
    if (range.isEmpty() || (range.getStart() == 0 && range.getEnd() == take.getNumSamples()))
        return;

    juce::AudioBuffer<float> trimmed (take.getNumChannels(), range.getLength());
    for (int ch = 0; ch < take.getNumChannels(); ++ch)
        trimmed.copyFrom (ch, 0, take, ch, range.getStart(), range.getLength());
    take = std::move (trimmed);
}

float normalise (juce::AudioBuffer<float>& take)
{
    const float peak = take.getMagnitude (0, take.getNumSamples());
    if (! (peak > 0.0f))
        return 1.0f;
    // A subnormal peak is too small to scale: 0.99 / peak passes the largest float, and silence
    // times infinity would write NaN. Such a take is left as it is.
    const float gain = normalisedPeak / peak;
    if (! std::isfinite (gain))
        return 1.0f;
    take.applyGain (gain);
    return gain;
}

void applyEdgeFades (juce::AudioBuffer<float>& take, double sampleRate)
{
    const int frames = take.getNumSamples();
    const int n = (int) std::min ((long long) (frames / 2), std::max (1LL, std::llround (sampleRate * 0.002)));

    for (int ch = 0; ch < take.getNumChannels(); ++ch)
    {
        auto* data = take.getWritePointer (ch);
        for (int i = 0; i < n; ++i)
        {
            const float g = (float) (i + 1) / (float) n;
            data[i] *= g;
            data[frames - 1 - i] *= g;
        }
    }
}

juce::String writeWav (juce::FileOutputStream& stream, const juce::AudioBuffer<float>& take,
                       double sampleRate, int bitsPerSample)
{
    if (! isSupportedDepth (bitsPerSample))
        return text::noWriter;

    juce::WavAudioFormat wav;
    auto forwarder = std::make_unique<ForwardingStream> (stream);
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (forwarder.get(), sampleRate, 2, bitsPerSample, {}, 0));
    if (writer == nullptr)
        return text::noWriter;
    forwarder.release();  // the writer owns it now

    // The take buffers always have two channels; a mono buffer is written to both.
    const float* channels[] = { take.getReadPointer (0),
                                take.getReadPointer (take.getNumChannels() > 1 ? 1 : 0) };
    const bool written = writer->writeFromFloatArrays (channels, 2, take.getNumSamples());

    writer.reset();  // completes the header
    stream.flush();

    if (! written || stream.getStatus().failed())
        return text::writeFailed;
    return {};
}

juce::String writeWavFile (const juce::File& destination, const juce::AudioBuffer<float>& take,
                           double sampleRate, int bitsPerSample)
{
    const auto folder = destination.getParentDirectory();
    if (! folder.isDirectory())
    {
        const auto made = folder.createDirectory();
        if (made.failed())
            return juce::String (text::folderFailed) + folderFailureReason (folder, made);
    }

    if (! isSupportedDepth (bitsPerSample))
        return text::noWriter;

    // Refused at once: the temporary file would be written, and then fail to move to a name
    // the folder cannot hold.
    if (! folderHoldsName (folder, destination.getFileName()))
        return text::openFailed;

    // The new file is moved over the old one, which asks only the folder's leave: a file the
    // user may not write must be refused here, or it would be replaced all the same.
    const auto replaced = existingFile (destination);
    if (replaced.has_value() && ! userMayWrite (destination, *replaced))
        return text::openFailed;

    // FileOutputStream appends to an existing file, and a failed write must not damage the file
    // the user chose: write a hidden sibling and move it over the destination at the end. Once
    // made, the temporary file deletes itself on every path that does not move it.
    const auto temporaryName = hiddenSibling (destination, "export");
    if (! createPrivately (temporaryName))
        return text::openFailed;
    juce::TemporaryFile temporary (destination, temporaryName);
    {
        juce::FileOutputStream stream (temporary.getFile(), 16384);
        if (stream.failedToOpen())
            return text::openFailed;

        if (auto hook = takeExportTesting::beforeWriting.load (std::memory_order_acquire))
            hook (temporary.getFile());

        const auto outcome = writeWav (stream, take, sampleRate, bitsPerSample);
        if (outcome.isNotEmpty())
            return outcome;
    }

    if (! fileHoldsTake (temporary.getFile(), take.getNumSamples(), bitsPerSample))
        return text::writeFailed;

    // Only the whole take is given the permissions it keeps.
    if (replaced.has_value())
        takeOverAccess (temporary.getFile(), *replaced);
    else
        takeNewFileAccess (temporary.getFile());

    if (! temporary.overwriteTargetFileWithTemporary())
        return text::replaceFailed;
    return {};
}

juce::String exportTake (juce::AudioBuffer<float>& take, double sampleRate, const Options& options,
                         const juce::File& destination)
{
    if (options.trimSilence)
        trimSilence (take);
    if (options.normalize)
        normalise (take);
    applyEdgeFades (take, sampleRate);
    return writeWavFile (destination, take, sampleRate, options.bitsPerSample);
}
}
