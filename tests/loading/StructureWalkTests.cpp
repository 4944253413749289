// The walks through a file's structure before anything is decoded (an MP3's frames, an Ogg file's
// pages, a WAV's chunks) look at the stop flag as they go: a closing plug-in ends them within a
// few pieces of the file, even where the file itself keeps giving bytes.
#include "common/DamagedSampleFiles.h"
#include "common/Mp3Frames.h"
#include "engine/MpegAudioFrames.h"
#include "engine/OggPages.h"
#include "engine/SampleFileScreen.h"
#include "loading/LoadingTestKit.h"

using namespace loadtest;

namespace
{
// A stream over bytes in memory that raises `stop` once a read reaches `mark`, and remembers
// the furthest byte it gave.
class StopRaisingStream final : public juce::InputStream
{
public:
    StopRaisingStream (const juce::MemoryBlock& bytesIn, juce::int64 markIn, std::atomic<bool>& stopIn)
        : bytes (bytesIn, false), mark (markIn), stop (stopIn)
    {
    }

    juce::int64 getTotalLength() override { return bytes.getTotalLength(); }
    juce::int64 getPosition() override { return bytes.getPosition(); }
    bool setPosition (juce::int64 p) override { return bytes.setPosition (p); }
    bool isExhausted() override { return bytes.isExhausted(); }

    int read (void* dest, int maxBytes) override
    {
        const int n = bytes.read (dest, maxBytes);
        furthest = std::max (furthest, bytes.getPosition());
        if (bytes.getPosition() >= mark)
            stop.store (true);
        return n;
    }

    juce::int64 furthest = 0;

private:
    juce::MemoryInputStream bytes;
    const juce::int64 mark;
    std::atomic<bool>& stop;
};

juce::MemoryBlock manyOggPages()
{
    juce::MemoryBlock ogg;
    {
        juce::OggVorbisAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::MemoryOutputStream (ogg, false), 44100.0, 2, 16, {}, 8));
        writer->writeFromAudioSampleBuffer (tones (2, 44100 * 5, 44100.0), 0, 44100 * 5);
    }
    return damaged::repeated (ogg, (int) ((24 << 20) / ogg.getSize()));
}
}

TEST (SampleStructureWalk, AStopRaisedWhileAWalkGoesEndsItWithinAFewPiecesOfTheFile)
{
    const auto mp3 = damaged::repeated (mpegaudio::layer3Tone ({ mpegaudio::Version::mpeg2, 22050, 64, 2, 1000 }), 120);  // 24 MB
    const auto ogg = manyOggPages();
    const auto wav = damaged::wavWith (100, { damaged::repeated (damaged::wavChunk ("JUNK", damaged::zeros (1500)), 16000) }, {});  // 24 MB of chunks

    struct Case
    {
        const char* name;
        const juce::MemoryBlock& bytes;
        std::function<bool (juce::InputStream&, const std::atomic<bool>&)> walk;  // true when it says it stopped
    };
    const Case cases[] = {
        { "MP3 frames", mp3, [] (juce::InputStream& in, const std::atomic<bool>& stop) { return scanMpegAudio (in, stop).stopped; } },
        { "Ogg pages", ogg, [] (juce::InputStream& in, const std::atomic<bool>& stop) { return scanOggPages (in, stop).stopped; } },
        { "WAV chunks", wav, [] (juce::InputStream& in, const std::atomic<bool>& stop)
          {
              // The screen takes the stream it walks; here it borrows it.
              struct Borrowed final : juce::InputStream
              {
                  explicit Borrowed (juce::InputStream& s) : source (s) {}
                  juce::int64 getTotalLength() override { return source.getTotalLength(); }
                  juce::int64 getPosition() override { return source.getPosition(); }
                  bool setPosition (juce::int64 p) override { return source.setPosition (p); }
                  bool isExhausted() override { return source.isExhausted(); }
                  int read (void* d, int n) override { return source.read (d, n); }
                  juce::InputStream& source;
              };
              return screenSampleFile (std::make_unique<Borrowed> (in), stop).outcome == ScreenedSampleFile::Outcome::stopped;
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::atomic<bool> stop { false };
        const auto mark = (juce::int64) c.bytes.getSize() / 8;
        StopRaisingStream stream (c.bytes, mark, stop);
        const bool stopped = c.walk (stream, stop);
        EXPECT_TRUE (stop.load()) << "the walk ended before the stop";
        EXPECT_TRUE (stopped) << "the walk went on to the end and did not say it stopped";
        EXPECT_LT (stream.furthest - mark, (juce::int64) 1 << 20) << "bytes read after the stop, of " << c.bytes.getSize();
    }
}
