// Sample files from outside: WAV, AIFF, FLAC, Ogg Vorbis and MP3, headers and bodies. The first
// input byte picks the format (the file's extension) and whether the load resamples; the rest
// is the file.
#include "common/DamagedSampleFiles.h"
#include "common/Mp3Frames.h"
#include "common/ScratchFolder.h"
#include "fuzz/FuzzTarget.h"
#include "engine/SampleLoader.h"
#include "engine/Sinc.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <condition_variable>
#include <cstring>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace
{
void require (bool condition)
{
    if (! condition)
        std::abort();
}

const char* const extensions[] = { ".wav", ".aiff", ".flac", ".ogg", ".mp3" };
constexpr int numFormats = 5;

juce::AudioFormatManager& formats()
{
    static auto* manager = []
    {
        auto* m = new juce::AudioFormatManager();
        m->registerBasicFormats();
        return m;
    }();
    return *manager;
}

// One folder per process and one file per extension, rewritten for every input.
juce::File inputFile (int format)
{
    return programScratchFolder().getChildFile (juce::String ("input") + extensions[format]);
}

// A few honest bytes can ask for minutes of work: a FLAC header claiming 100,000 frames at
// 172 Hz upsamples to 28 million frames at 48 kHz. In the plug-in such a load runs on its own
// thread until it ends or the plug-in closes; here a watchdog plays the closing plug-in after
// `stopAfter`, so a long load ends through the stop flag and is checked like any other. A load
// that has not ended `failAfter` later ignores its stop flag: that is a hang (a closing plug-in
// would have to leave it running), and the input fails.
class StopWatchdog
{
public:
    static constexpr auto stopAfter = std::chrono::seconds (2);
    static constexpr auto failAfter = std::chrono::seconds (1);

    explicit StopWatchdog (std::atomic<bool>& flagToSet)
        : flag (flagToSet), thread ([this]
          {
              std::unique_lock<std::mutex> lock (mutex);
              if (wake.wait_for (lock, stopAfter, [this] { return finished; }))
                  return;
              flag.store (true);
              if (wake.wait_for (lock, failAfter, [this] { return finished; }))
                  return;
              std::fprintf (stderr, "==samplefile== the load did not end within %d s of its stop flag\n",
                            (int) failAfter.count());
              std::abort();
          })
    {
    }

    ~StopWatchdog()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            finished = true;
        }
        wake.notify_one();
        thread.join();
    }

private:
    std::atomic<bool>& flag;
    std::mutex mutex;
    std::condition_variable wake;
    bool finished = false;
    std::thread thread;
};

bool isLoadText (const juce::String& s)
{
    return s == sampleLoadText::unreadable || s == sampleLoadText::invalidFormat || s == sampleLoadText::tooLong
        || s == sampleLoadText::readFailed || s == sampleLoadText::resampleFailed;
}
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;

    const int format = data[0] % numFormats;
    const double hostRate = (data[0] / numFormats) % 2 == 0 ? 0.0 : 48000.0;
    const auto file = inputFile (format);
    require (file.replaceWithData (data + 1, size - 1));

    std::atomic<bool> stop { false };
    SampleLoadResult result;
    {
        const StopWatchdog watchdog (stop);
        result = decodeSampleFile (formats(), file, hostRate, stop);
    }

    // A stop may end a load that took too long, and then nothing is handed over.
    require (! result.stopped || (stop.load() && result.sample == nullptr && result.error.isEmpty()));
    if (result.stopped)
        return 0;
    if (result.error.isNotEmpty())
    {
        require (isLoadText (result.error) && result.sample == nullptr);
        return 0;
    }

    require (result.sample != nullptr);
    const auto& buffer = result.sample->buffer;
    require (buffer.getNumChannels() >= 1 && buffer.getNumChannels() <= 2);
    require (buffer.getNumSamples() >= 1 && buffer.getNumSamples() <= maxSampleFrames);
    require (std::isfinite (result.sample->sampleRate) && result.sample->sampleRate > 0.0);
    // What a file of this size may cost, and what a loaded sample may hold.
    require ((juce::int64) buffer.getNumSamples() * buffer.getNumChannels() * (juce::int64) sizeof (float)
             <= sampleMemoryAllowance + sampleMemoryPerFileByte * (juce::int64) (size - 1));
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        const auto range = juce::FloatVectorOperations::findMinAndMax (buffer.getReadPointer (ch), buffer.getNumSamples());
        require (range.getStart() >= -maxSampleMagnitude && range.getEnd() <= maxSampleMagnitude);
    }
    require (! result.cutShort || (result.loadedSeconds >= 0.0 && std::isfinite (result.claimedSeconds)));
    return 0;
}

namespace
{
enum Format { wav, aiff, flac, ogg, mp3 };

juce::MemoryBlock withSelector (int selector, const juce::MemoryBlock& file)
{
    juce::MemoryBlock block;
    block.append (&selector, 1);  // little-endian: the low byte
    block.append (file.getData(), file.getSize());
    return block;
}

juce::MemoryBlock encode (juce::AudioFormat& format, int channels, int bits, double rate, int frames)
{
    juce::AudioBuffer<float> signal (channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            signal.setSample (c, i, 0.5f * std::sin (0.05f * (float) (i * (c + 1))));

    juce::MemoryBlock block;
    {
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (new juce::MemoryOutputStream (block, false), rate, (unsigned int) channels, bits, {}, 0));
        require (writer != nullptr);
        require (writer->writeFromAudioSampleBuffer (signal, 0, frames));
    }
    return block;
}

juce::MemoryBlock truncated (const juce::MemoryBlock& b, size_t size)
{
    return juce::MemoryBlock (b.getData(), std::min (size, b.getSize()));
}

juce::MemoryBlock patched (juce::MemoryBlock b, size_t offset, std::initializer_list<std::uint8_t> bytes)
{
    for (const auto v : bytes)
        if (offset < b.getSize())
            b[offset++] = (char) v;
    return b;
}

// Offset of a chunk's size field in a RIFF (little-endian) or IFF (big-endian) file, or -1.
int chunkOffset (const juce::MemoryBlock& b, const char* id)
{
    const auto* p = static_cast<const char*> (b.getData());
    for (size_t i = 12; i + 8 <= b.getSize(); ++i)
        if (std::memcmp (p + i, id, 4) == 0)
            return (int) i + 4;
    return -1;
}
}

juce::Array<juce::MemoryBlock> makeFuzzSeeds()
{
    juce::Array<juce::MemoryBlock> seeds;
    const auto add = [&] (Format f, const juce::MemoryBlock& file, bool resample = false)
    {
        seeds.add (withSelector ((int) f + (resample ? numFormats : 0), file));
    };

    // Valid files, a few hundred frames each.
    juce::WavAudioFormat wavFormat;
    juce::AiffAudioFormat aiffFormat;
    juce::FlacAudioFormat flacFormat;
    juce::OggVorbisAudioFormat oggFormat;

    const auto wav16 = encode (wavFormat, 2, 16, 44100.0, 300);
    add (wav, wav16);
    add (wav, wav16, true);
    add (wav, encode (wavFormat, 1, 8, 8000.0, 200));
    add (wav, encode (wavFormat, 2, 24, 96000.0, 400), true);
    add (wav, encode (wavFormat, 1, 32, 48000.0, 300));
    const auto aiff16 = encode (aiffFormat, 2, 16, 44100.0, 300);
    add (aiff, aiff16);
    add (aiff, encode (aiffFormat, 1, 24, 22050.0, 200), true);
    const auto flac16 = encode (flacFormat, 2, 16, 44100.0, 300);
    add (flac, flac16);
    add (flac, encode (flacFormat, 1, 24, 32000.0, 300), true);
    const auto ogg2 = encode (oggFormat, 2, 16, 44100.0, 400);
    add (ogg, ogg2);
    add (ogg, encode (oggFormat, 1, 16, 22050.0, 400), true);

    juce::MemoryBlock mp3File;
    require (juce::File (KORVANE_SOURCE_DIR "/tests/fixtures/tone-stereo-44k1.mp3").loadFileAsData (mp3File));
    add (mp3, mp3File);
    add (mp3, truncated (mp3File, 2000), true);
    {
        // Low-rate MPEG-2 with tags before and after, an Info frame and a silent stretch: what
        // the frame count walks.
        const mpegaudio::Stream low { mpegaudio::Version::mpeg2, 22050, 32, 2, 40, [] (int f) { return f >= 20 && f < 30; } };
        juce::MemoryBlock tagged = mpegaudio::id3v2Tag (64);
        for (const auto& part : { mpegaudio::infoFrame (low, 40), mpegaudio::layer3Tone (low), mpegaudio::id3v1Tag() })
            tagged.append (part.getData(), part.getSize());
        add (mp3, tagged);
        add (mp3, mpegaudio::layer3Tone ({ mpegaudio::Version::mpeg25, 8000, 8, 1, 60 }), true);
    }

    // Near misses: cut short, absurd claims, no channels, odd chunk sizes, the wrong extension.
    using Sample = std::pair<Format, juce::MemoryBlock>;
    for (const auto& [f, file] : std::initializer_list<Sample> { { wav, wav16 }, { aiff, aiff16 },
                                                               { flac, flac16 }, { ogg, ogg2 }, { mp3, mp3File } })
    {
        add (f, truncated (file, 12));
        add (f, truncated (file, 44));
        add (f, truncated (file, file.getSize() / 2));
    }

    const int wavData = chunkOffset (wav16, "data");
    const int wavFmt = chunkOffset (wav16, "fmt ");
    add (wav, patched (wav16, (size_t) wavData, { 0x00, 0xe1, 0xf5, 0x05 }));          // 10^8 bytes of data claimed
    add (wav, patched (wav16, (size_t) wavData, { 0xff, 0xff, 0xff, 0x7f }));
    add (wav, patched (wav16, (size_t) wavFmt + 6, { 0, 0 }));                          // 0 channels
    add (wav, patched (wav16, (size_t) wavFmt + 8, { 0, 0, 0, 0 }));                    // 0 Hz
    add (wav, patched (wav16, (size_t) wavFmt + 18, { 64, 0 }));                        // 64 bits a sample
    add (wav, patched (wav16, (size_t) wavFmt, { 17, 0, 0, 0 }));                       // odd fmt size
    add (wav, patched (wav16, (size_t) wavFmt, { 0xff, 0xff, 0xff, 0xff }));
    add (wav, patched (wav16, 4, { 0, 0, 0, 0 }));                                      // RIFF size 0
    add (wav, patched (patched (wav16, 4, { 0, 0, 0, 0 }), (size_t) wavData, { 0, 0, 0, 0 }));  // sizes never filled in
    add (wav, patched (wav16, 0, { 'R', 'F', '6', '4' }));
    {
        // A chunk of odd size before the data, without its pad byte.
        juce::MemoryBlock odd (wav16.getData(), (size_t) wavData - 4);
        odd.append ("junk\x03\0\0\0abc", 11);
        odd.append (static_cast<const char*> (wav16.getData()) + wavData - 4, wav16.getSize() - (size_t) wavData + 4);
        add (wav, odd);
    }

    const int comm = chunkOffset (aiff16, "COMM");
    add (aiff, patched (aiff16, (size_t) comm + 4, { 0, 0 }));                          // 0 channels
    add (aiff, patched (aiff16, (size_t) comm + 6, { 0x05, 0xf5, 0xe1, 0x00 }));        // 10^8 frames claimed
    add (aiff, patched (aiff16, (size_t) comm + 10, { 0, 0 }));                         // 0 bits a sample
    add (aiff, patched (aiff16, (size_t) comm + 12, { 0x7f, 0xff }));                   // huge rate exponent
    add (aiff, patched (aiff16, (size_t) chunkOffset (aiff16, "SSND"), { 0x7f, 0xff, 0xff, 0xff }));

    // STREAMINFO: the low 32 bits of the total sample count sit at bytes 22..25.
    add (flac, patched (flac16, 22, { 0x05, 0xf5, 0xe1, 0x00 }));
    add (flac, patched (flac16, 18, { 0, 0, 0 }));                                      // 0 Hz
    add (ogg, patched (ogg2, ogg2.getSize() / 2, { 0xde, 0xad, 0xbe, 0xef }));
    add (mp3, patched (mp3File, mp3File.getSize() / 2, { 0xff, 0xfb, 0xff, 0xff }));

    // Metadata chunks, whole and damaged: the chunks JUCE's readers parse, with sizes and counts
    // that pass the end of the file or cannot fit their chunk, and long runs of chunks.
    {
        using namespace damaged;
        const auto le32 = [] (juce::uint32 v) { Bytes b; put32 (b, v, false); return b; };
        const auto be16 = [] (juce::uint16 v) { Bytes b; put16 (b, v, true); return b; };
        const auto labl = wavChunk ("labl", le32 (1) + text ("intro"));
        const auto note = wavChunk ("note", le32 (1) + text ("a note"));
        const auto ltxt = wavChunk ("ltxt", le32 (1) + le32 (100) + text ("rgn ") + zeros (8) + text ("region"));
        const auto adtl = wavChunk ("LIST", text ("adtl") + labl + note + ltxt);
        const auto info = wavChunk ("LIST", text ("INFO") + wavChunk ("INAM", text ("name")) + wavChunk ("ICMT", text ("comment")));
        const auto cue = wavChunk ("cue ", le32 (2) + le32 (1) + le32 (0) + text ("data") + le32 (0) + le32 (0) + le32 (10)
                                            + le32 (2) + le32 (0) + text ("data") + le32 (0) + le32 (0) + le32 (20));
        auto smplBody = zeros (36);
        smplBody[28] = 1;  // one loop
        const auto smpl = wavChunk ("smpl", smplBody + le32 (0) + le32 (0) + le32 (10) + le32 (200) + le32 (0) + le32 (0));
        const auto inst = wavChunk ("inst", zeros (7));
        const auto bext = wavChunk ("bext", zeros (602));
        const auto ixml = wavChunk ("iXML", text ("<BWFXML><PROJECT>p</PROJECT></BWFXML>"));
        const auto acid = wavChunk ("acid", zeros (24));
        const int frames = 200;

        const auto whole = wavWith (frames, { bext, ixml, acid }, { adtl, info, cue, smpl, inst });
        add (wav, whole);
        add (wav, whole, true);
        add (wav, cut (whole, whole.getSize() - 12));                                   // the last chunk cut short
        add (wav, wavWith (frames, {}, { wavChunk ("LIST", text ("adtl") + wavChunk ("labl", le32 (1), 64), 0x10000) }));
        add (wav, wavWith (frames, {}, { wavChunk ("cue ", le32 (1000000) + zeros (24), 4 + 24000000) }));
        add (wav, wavWith (0, {}, { wavChunk ("LIST", text ("INFOISFT") + le32 (3) + text ("abc")) }));  // empty audio chunk
        add (wav, wavWith (frames, { wavChunk ("cue ", le32 (1000000) + zeros (24)) }, {}));
        add (wav, wavWith (frames, {}, { wavChunk ("smpl", smplBody, 36 + 24000000) }));
        add (wav, wavWith (frames, { wavChunk ("bext", zeros (16), 0x7fffffff) }, {}));
        add (wav, wavWith (frames, { repeated (wavChunk ("JUNK", {}), 2000) }, {}));
        add (wav, wavWith (frames, {}, { repeated (wavChunk ("smpl", {}), 200000) }));   // 1.6 MB of empty chunks
        add (wav, cut (wavWith (4000, { adtl }, {}), 8000));                             // audio cut short

        const auto mark = aiffChunk ("MARK", be16 (2) + be16 (1) + le32 (0) + text ("\x04intro") + be16 (2) + le32 (0) + text ("\x03end"));
        const auto comt = aiffChunk ("COMT", be16 (1) + le32 (0) + be16 (1) + be16 (4) + text ("note"));
        const auto aiffWhole = aiffWith (frames, { mark, comt }, { aiffChunk ("INST", zeros (20)), aiffChunk ("ANNO", text ("annotation")) });
        add (aiff, aiffWhole);
        add (aiff, aiffWhole, true);
        add (aiff, aiffWith (frames, {}, { aiffChunk ("MARK", be16 (0xffff)) }));
        add (aiff, aiffWith (frames, { aiffChunk ("COMT", be16 (47104) + zeros (8), 0xa1000004u) }, {}));
        add (aiff, aiffWith (frames, { repeated (aiffChunk ("JUNK", {}), 2000) }, {}));
        add (aiff, cut (aiffWith (4000, {}, {}), 9000));

        const auto flacTone4k = flacTone (4000);
        add (flac, withFlacTotalSamples (flacTone4k, 100000000));
        add (flac, withFlacTotalSamples (flacTone4k, 0));
        add (flac, cut (flacTone4k, flacTone4k.getSize() / 2));
        // Streamed (length 0) and cut inside its last frame.
        add (flac, cut (withFlacTotalSamples (flacTone4k, 0), flacTone4k.getSize() - 9));
    }

    // Low-rate MP3s (576 frames a granule), whole and cut; a streamed FLAC (length 0); float WAVs
    // with values no audio holds, and one whose header says float at 16 bits.
    {
        using namespace damaged;
        const auto mp3Low = mpegaudio::layer3Tone ({ mpegaudio::Version::mpeg2, 22050, 64, 2, 40 });
        add (mp3, mp3Low);
        add (mp3, mpegaudio::layer3Tone ({ mpegaudio::Version::mpeg25, 8000, 16, 1, 40 }), true);
        add (mp3, truncated (mp3Low, mp3Low.getSize() / 2 + 7));
        add (flac, withFlacTotalSamples (flacTone (4000), 0));
        add (flac, withFlacTotalSamples (flacTone (4000), 0), true);

        juce::AudioBuffer<float> huge (2, 300);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 300; ++i)
                huge.setSample (c, i, 3.0e38f * std::sin (0.05f * (float) i + (float) c));
        juce::MemoryBlock hugeWav;
        {
            std::unique_ptr<juce::AudioFormatWriter> writer (
                wavFormat.createWriterFor (new juce::MemoryOutputStream (hugeWav, false), 44100.0, 2, 32, {}, 0));
            require (writer != nullptr && writer->writeFromAudioSampleBuffer (huge, 0, 300));
        }
        add (wav, hugeWav);
        add (wav, hugeWav, true);
        auto float16 = patched (hugeWav, (size_t) chunkOffset (hugeWav, "fmt ") + 18, { 16, 0 });
        add (wav, float16);
    }

    // Parts and tails: a chained Ogg file whose second link has another rate and fewer
    // channels, MP3 parts of other rates put end to end (each with its tag and Info frame), tags
    // stacked before the audio, Ogg pages with bytes that are no page between and after them,
    // and random bytes named .mp3 with a lone frame inside.
    {
        const auto oggMono = encode (oggFormat, 1, 16, 22050.0, 300);
        juce::MemoryBlock chained (ogg2);
        chained.append (oggMono.getData(), oggMono.getSize());
        add (ogg, chained);
        add (ogg, chained, true);
        juce::MemoryBlock withJunk (ogg2.getData(), ogg2.getSize() / 2);
        withJunk.append (juce::MemoryBlock (300, true).getData(), 300);
        withJunk.append (static_cast<const char*> (ogg2.getData()) + ogg2.getSize() / 2, ogg2.getSize() - ogg2.getSize() / 2);
        withJunk.append (juce::MemoryBlock (2000, true).getData(), 2000);
        add (ogg, withJunk);
        // Pages lost in the middle of a link, as a download with a hole leaves them.
        auto holed = encode (oggFormat, 2, 16, 44100.0, 40000);
        std::memset (static_cast<char*> (holed.getData()) + holed.getSize() / 3, 0, holed.getSize() / 3);
        add (ogg, holed);

        const mpegaudio::Stream first { mpegaudio::Version::mpeg2, 24000, 48, 2, 20 }, second { mpegaudio::Version::mpeg25, 12000, 32, 1, 10 };
        juce::MemoryBlock joined = mpegaudio::encodedFile (first);
        joined.append (mpegaudio::encodedFile (second).getData(), mpegaudio::encodedFile (second).getSize());
        add (mp3, joined);
        add (mp3, joined, true);
        juce::MemoryBlock stacked = mpegaudio::id3v2Tag (20);
        stacked.append (mpegaudio::encodedFile (first).getData(), mpegaudio::encodedFile (first).getSize());
        add (mp3, stacked);

        juce::MemoryBlock lone (3000);
        juce::Random (9).fillBitsRandomly (lone.getData(), lone.getSize());
        const auto frame = mpegaudio::layer3Tone ({ mpegaudio::Version::mpeg2, 24000, 32, 1, 1 });
        lone.append (frame.getData(), frame.getSize());
        lone.append (juce::MemoryBlock (1000, true).getData(), 1000);
        add (mp3, lone);
    }

    add (wav, ogg2);                                                                    // the wrong extension
    add (mp3, wav16);
    add (flac, juce::MemoryBlock ("fLaC", 4));
    add (wav, juce::MemoryBlock());
    return seeds;
}
