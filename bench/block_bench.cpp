#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "common/Mp3Frames.h"
#include "common/Parameters.h"
#include "common/SignalKit.h"
#include "engine/HostSync.h"
#include "engine/MpegAudioFrames.h"
#include "engine/SampleLoader.h"
#include "processor/KorvaneAudioProcessor.h"

#include <chrono>
#include <algorithm>
#include <cmath>
#include <vector>

// Whole host blocks through processBlock, reported as the worst block's share of the block
// period (1 = the block took as long as it lasts); and the time to load a 60 s stereo file.

namespace
{
constexpr double benchRate = 44100.0;
constexpr int benchBlock = 512;

std::shared_ptr<SampleData> noiseSample (int frames, double rate)
{
    return std::make_shared<SampleData> (decktest::makeNoise (frames, rate, 2, 3, 1.0f));
}

// The MIDI of one host block; the same events arrive in every block.
using BlockMidi = juce::MidiBuffer (*)();

juce::MidiBuffer noMidi() { return {}; }

// A note on or off at every sample: every chunk is one sample long and starts with a cue jump
// (the default cue, the sample's first frame), so every chunk also starts a declick tail.
juce::MidiBuffer noteEverySample()
{
    juce::MidiBuffer midi;
    for (int i = 0; i < benchBlock; ++i)
        midi.addEvent (i % 2 == 0 ? juce::MidiMessage::noteOn (1, 72, (juce::uint8) 100)
                                  : juce::MidiMessage::noteOff (1, 72), i);
    return midi;
}

// A controller streaming the platter speed (CC1) every 4 samples, no notes: chunks of 4 samples
// under a speed that keeps moving, as a wheel or a host's automation sends it.
juce::MidiBuffer speedCcEvery4Samples()
{
    juce::MidiBuffer midi;
    for (int i = 0; i < benchBlock; i += 4)
    {
        const int sweep = (i / 4) % 16;
        const int value = 84 + (sweep < 8 ? sweep : 16 - sweep) * 2;  // about 0.7 to 1.3 times normal speed
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, value), i);
    }
    return midi;
}

// A note every 64 samples, played on four cue keys and released 40 samples later, as a take
// played live on a pad.
juce::MidiBuffer noteEvery64Samples()
{
    static const int cueNotes[] = { 72, 74, 76, 77 };
    juce::MidiBuffer midi;
    for (int i = 0; i < benchBlock; i += 64)
    {
        const int note = cueNotes[(i / 64) % 4];
        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), i);
        midi.addEvent (juce::MidiMessage::noteOff (1, note), i + 40);
    }
    return midi;
}

// speed: platter speed; blockMidi: the events of every block.
void blockTimes (benchmark::State& state, float speed, BlockMidi blockMidi)
{
    bench::initialiseJuceOnce();
    KorvaneAudioProcessor processor;
    processor.prepareToPlay (benchRate, benchBlock);
    processor.installSample (noiseSample ((int) benchRate * 20, 48000.0), "/bench/noise.wav", false);
    params::setPlain (processor.parameters, ParamIDs::speed, speed);
    params::setPlain (processor.parameters, ParamIDs::trigger, 1.0f);
    params::setPlain (processor.parameters, ParamIDs::triggerMode, 1.0f);
    params::setPlain (processor.parameters, ParamIDs::boundaryMode, 1.0f);

    juce::AudioBuffer<float> buffer (2, benchBlock);
    juce::MidiBuffer midi = blockMidi();

    for (int i = 0; i < 50; ++i)  // settle the platter at speed
        processor.processBlock (buffer, midi);

    const double period = benchBlock / benchRate;
    double worst = 0.0, total = 0.0;
    std::int64_t blocks = 0;
    std::vector<double> times;
    times.reserve ((size_t) state.max_iterations);
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        processor.processBlock (buffer, midi);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        worst = std::max (worst, took.count());
        total += took.count();
        times.push_back (took.count());
        ++blocks;
    }
    // The worst block on a shared machine is mostly the scheduler; the 99th percentile shows
    // the engine's own spread.
    std::sort (times.begin(), times.end());
    const double p99 = times.empty() ? 0.0 : times[(size_t) ((double) (times.size() - 1) * 0.99)];
    state.counters["p99_block_fraction"] = p99 / period;
    state.counters["worst_block_fraction"] = worst / period;
    state.counters["mean_block_fraction"] = blocks > 0 ? total / (double) blocks / period : 0.0;
    state.SetItemsProcessed (blocks * benchBlock);
}

void BM_BlockSpeed1 (benchmark::State& state) { blockTimes (state, 1.0f, noMidi); }
void BM_BlockSpeed4 (benchmark::State& state) { blockTimes (state, 4.0f, noMidi); }
void BM_BlockMidiEverySample (benchmark::State& state) { blockTimes (state, 1.0f, noteEverySample); }
void BM_BlockSpeedCcEvery4Samples (benchmark::State& state) { blockTimes (state, 1.0f, speedCcEvery4Samples); }
void BM_BlockNoteEvery64Samples (benchmark::State& state) { blockTimes (state, 1.0f, noteEvery64Samples); }

BENCHMARK (BM_BlockSpeed1)->Iterations (4000)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_BlockSpeed4)->Iterations (4000)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_BlockMidiEverySample)->Iterations (4000)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_BlockSpeedCcEvery4Samples)->Iterations (4000)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_BlockNoteEvery64Samples)->Iterations (4000)->Unit (benchmark::kMicrosecond);

// Reading the host's transport for one block, what every block costs before it renders: a host
// that reports a steady tempo, and one that reports a ramp's first tempo while its positions ramp
// (the positions' tempo is fitted anew every block), in blocks of 64 samples at 48 kHz.
void followHost (benchmark::State& state, bool positionsRunOff)
{
    constexpr double rate = 48000.0;
    constexpr int n = 64;
    HostTransport transport;
    double seconds = 0.0;
    for (auto _ : state)
    {
        // 140 BPM falling by 12 BPM a second, reported as 140 all along when the positions run off.
        const double ramp = positionsRunOff ? -12.0 : 0.0;
        HostPosition reported;
        reported.bpm = 140.0;
        reported.playing = true;
        reported.ppq = (140.0 * seconds + 0.5 * ramp * seconds * seconds) / 60.0;
        const auto host = transport.follow (reported, n, rate);
        benchmark::DoNotOptimize (host.bpm);
        seconds += n / rate;
        if (seconds > 4.0)  // the ramp starts again from the top, as a host's loop would
        {
            seconds = 0.0;
            transport.reset();
        }
    }
}

void BM_FollowHostSteady (benchmark::State& state) { followHost (state, false); }
void BM_FollowHostPositionsRunOffItsTempo (benchmark::State& state) { followHost (state, true); }

BENCHMARK (BM_FollowHostSteady)->Unit (benchmark::kNanosecond);
BENCHMARK (BM_FollowHostPositionsRunOffItsTempo)->Unit (benchmark::kNanosecond);

// What a lock allows for while the platter spins up, weighed once a block as long as the loop is
// on the beat: a platter let go at rest with a spin-up of 80 ms and of 3000 ms (the longest), and
// one let go turning backwards at full speed towards full speed forwards with the longest, at
// 96 kHz.
void travelToCome (benchmark::State& state, double fromSpeed, double toSpeed, float spinUpMs)
{
    DeckVoice deck;
    prepareDeck (deck, 96000.0);
    deck.speedPrimed = true;
    deck.speed = deck.speedStage1 = fromSpeed;
    for (auto _ : state)
        benchmark::DoNotOptimize (platterTravelToCome (deck, toSpeed, true, spinUpMs, 5.0f));
}

void BM_TravelToComeSpinUp80ms (benchmark::State& state) { travelToCome (state, 0.0, 1.0, 80.0f); }
void BM_TravelToComeSpinUp3000ms (benchmark::State& state) { travelToCome (state, 0.0, 1.0, 3000.0f); }
void BM_TravelToComeSpinUp3000msFromFullBackwards (benchmark::State& state) { travelToCome (state, -4.0, 4.0, 3000.0f); }

BENCHMARK (BM_TravelToComeSpinUp80ms)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_TravelToComeSpinUp3000ms)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_TravelToComeSpinUp3000msFromFullBackwards)->Unit (benchmark::kMicrosecond);

//==============================================================================
const juce::File& benchFolder()
{
    static const juce::File folder = []
    {
        auto f = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("korvane-load-bench");
        f.createDirectory();
        return f;
    }();
    return folder;
}

// 60 s of stereo noise at 44.1 kHz in one format, written once.
juce::File sixtySeconds (int formatIndex)
{
    struct Kind { const char* name; int bits; int quality; };
    static const Kind kinds[] = { { "wav16.wav", 16, 0 }, { "wav24.wav", 24, 0 }, { "wav32f.wav", 32, 0 },
                                  { "aiff16.aiff", 16, 0 }, { "flac24.flac", 24, 5 }, { "ogg.ogg", 16, 4 } };
    const auto& kind = kinds[formatIndex];
    auto file = benchFolder().getChildFile (kind.name);
    if (file.existsAsFile())
        return file;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto* format = formats.findFormatForFileExtension (file.getFileExtension());
    const auto content = noiseSample ((int) benchRate * 60, benchRate);
    for (int ch = 0; ch < 2; ++ch)
        content->buffer.applyGain (ch, 0, content->buffer.getNumSamples(), 0.5f);
    auto stream = file.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), benchRate, 2, kind.bits, {}, kind.quality));
    stream.release();
    writer->writeFromAudioSampleBuffer (content->buffer, 0, content->buffer.getNumSamples());
    return file;
}

void loadTimes (benchmark::State& state, const juce::File& file, double hostRate, double secondsInFile)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const std::atomic<bool> stop { false };
    for (auto _ : state)
    {
        auto r = decodeSampleFile (formats, file, hostRate, stop);
        if (r.sample == nullptr)
            state.SkipWithError (r.error.toRawUTF8());
        benchmark::DoNotOptimize (r.sample);
    }
    state.counters["file_seconds"] = secondsInFile;
}

void BM_Load60s (benchmark::State& state)
{
    const int format = (int) state.range (0);
    const double hostRate = state.range (1) == 0 ? benchRate : 48000.0;
    loadTimes (state, sixtySeconds (format), hostRate, 60.0);
    static const char* names[] = { "WAV 16", "WAV 24", "WAV 32f", "AIFF 16", "FLAC 24", "Ogg Vorbis" };
    state.SetLabel ((juce::String (names[format]) + (state.range (1) == 0 ? " at the file rate" : " to 48 kHz")).toStdString());
}

// The only MP3 the project has is its small committed fixture; loading cost scales with length.
void BM_LoadMp3Fixture (benchmark::State& state)
{
    const auto file = juce::File (KORVANE_SOURCE_DIR).getChildFile ("tests/fixtures/tone-stereo-44k1.mp3");
    loadTimes (state, file, state.range (0) == 0 ? benchRate : 48000.0, 0.5);
    state.SetLabel (state.range (0) == 0 ? "MP3 0.5 s at the file rate" : "MP3 0.5 s to 48 kHz");
}

// Ten minutes of MPEG-2 Layer III (22.05 kHz stereo at 64 kbit/s, 4.8 MB): the frames are
// counted before they are decoded.
juce::File mp3TenMinutes()
{
    const auto file = benchFolder().getChildFile ("mpeg2-10min.mp3");
    if (! file.existsAsFile())
    {
        const auto bytes = mpegaudio::layer3Tone ({ mpegaudio::Version::mpeg2, 22050, 64, 2, 22050 * 600 / 576 });
        file.replaceWithData (bytes.getData(), bytes.getSize());
    }
    return file;
}

// The count alone: its share of the load.
void BM_CountMp3FramesTenMinutes (benchmark::State& state)
{
    const std::atomic<bool> stop { false };
    for (auto _ : state)
    {
        juce::FileInputStream in (mp3TenMinutes());
        benchmark::DoNotOptimize (scanMpegAudio (in, stop).frames);
    }
}

// Three seconds of Ogg Vorbis followed by a tail that is no audio: zeros (a preallocated file
// whose download stopped; a hole, no disk used) or garbage, of 16, 64 or 256 MB. The load walks
// the pages once, so its time grows with the file, not with the square of the tail.
juce::File oggWithTail (int tailMegabytes, bool garbage)
{
    const auto file = benchFolder().getChildFile ("ogg-tail-" + juce::String (tailMegabytes) + (garbage ? "-garbage" : "-zeros") + ".ogg");
    const auto tailBytes = (juce::int64) tailMegabytes << 20;
    if (file.existsAsFile() && file.getSize() > tailBytes)
        return file;
    file.deleteFile();
    {
        juce::OggVorbisAudioFormat ogg;
        juce::AudioBuffer<float> tone (2, (int) benchRate * 3);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < tone.getNumSamples(); ++i)
                tone.setSample (ch, i, 0.5f * (float) std::sin (0.05 * i * (ch + 1)));
        auto stream = file.createOutputStream();
        std::unique_ptr<juce::AudioFormatWriter> writer (ogg.createWriterFor (stream.get(), benchRate, 2, 16, {}, 4));
        stream.release();
        writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples());
    }
    if (garbage)
    {
        juce::MemoryBlock noise (1 << 20);
        juce::Random random (41);
        juce::FileOutputStream out (file);
        for (int i = 0; i < tailMegabytes; ++i)
        {
            random.fillBitsRandomly (noise.getData(), noise.getSize());
            out.write (noise.getData(), noise.getSize());
        }
    }
    else
    {
        juce::FileOutputStream out (file);
        out.setPosition (file.getSize() + tailBytes - 1);
        out.writeByte (0);
    }
    return file;
}

void BM_LoadOggWithTail (benchmark::State& state)
{
    const bool garbage = state.range (1) != 0;
    loadTimes (state, oggWithTail ((int) state.range (0), garbage), benchRate, 3.0);
    state.SetLabel ((juce::String ("3 s Ogg + ") + juce::String (state.range (0)) + " MB of " + (garbage ? "garbage" : "zeros")).toStdString());
}

void BM_LoadMp3TenMinutes (benchmark::State& state)
{
    loadTimes (state, mp3TenMinutes(), state.range (0) == 0 ? 22050.0 : 48000.0, 600.0);
    state.SetLabel (state.range (0) == 0 ? "MP3 10 min at the file rate" : "MP3 10 min to 48 kHz");
}
}

BENCHMARK (BM_Load60s)->ArgsProduct ({ { 0, 1, 2, 3, 4, 5 }, { 0, 1 } })->Iterations (3)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_LoadMp3Fixture)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_LoadMp3TenMinutes)->Arg (0)->Arg (1)->Iterations (3)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_CountMp3FramesTenMinutes)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_LoadOggWithTail)->ArgsProduct ({ { 16, 64, 256 }, { 0, 1 } })->Iterations (1)->Unit (benchmark::kMillisecond);
