/*
 * Renders six MIDI-heavy scenes through processBlock on fresh processors and compares a hash of
 * every block's output and published deck state with a recorded value. The baseline sinc path
 * always runs, and the AVX2 path also runs when sincPathRuns allows it. Each DenseScene supplies a
 * parameter setup and a generator that builds one MidiBuffer per block index. renderDense loads a
 * noise sample, applies the setup, processes the blocks and folds them into a DenseResult. The
 * test also requires some signal energy, and at least eight blocks with a pattern note for the
 * pattern scene. For a scene with no recorded entry, it reports the computed hash in the map's own
 * format.
 */
#include "common/BlockTestKit.h"
#include "common/SignalKit.h"
#include "processor/ParameterIDs.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>

// Blocks that MIDI splits into many short chunks, through processBlock: every output sample and
// the published needle, region position, rotation and motor state after every block, hashed. The
// hashes were recorded before the per-chunk work was made cheaper; that work changes no sample.
// A deliberate change of the sound changes them: record them again then, and say why in the commit.
namespace
{
// Samples per block. Every generator places its events within this length.
constexpr int denseBlock = 512;

struct DenseScene
{
    const char* name;
    int outputChannels;
    double sampleRate;              // of the loaded sample; the host runs at 44.1 kHz
    int blocks;
    // The setter takes a parameter ID and a plain value.
    std::function<void (const std::function<void (const char*, float)>& set)> setUp;
    // Called with the block index, so the events can shift from block to block.
    std::function<juce::MidiBuffer (int block)> midi;
};

// Wraps decktest::makeNoise in SampleData. The scene's rate is passed so the sample can run at a
// rate other than the host's 44.1 kHz.
std::shared_ptr<SampleData> noise (int frames, double rate)
{
    return std::make_shared<SampleData> (decktest::makeNoise (frames, rate, 2, 11));
}

// Looping play with the trigger held, as the block benchmarks run it.
void loopWithTrigger (const std::function<void (const char*, float)>& set)
{
    set (ParamIDs::trigger, 1.0f);
    set (ParamIDs::triggerMode, 1.0f);
    set (ParamIDs::boundaryMode, 1.0f);
}

std::vector<DenseScene> denseScenes()
{
    std::vector<DenseScene> scenes;

    // 512 events per block alternate note on and note off for key 72, so every sample starts a
    // chunk of its own.
    scenes.push_back ({ "a cue note on or off at every sample, jumping to the sample's first frame", 2, 48000.0, 12,
                        loopWithTrigger,
                        [] (int)
                        {
                            juce::MidiBuffer m;
                            for (int i = 0; i < denseBlock; ++i)
                                m.addEvent (i % 2 == 0 ? juce::MidiMessage::noteOn (1, 72, (juce::uint8) 100)
                                                       : juce::MidiMessage::noteOff (1, 72), i);
                            return m;
                        } });

    scenes.push_back ({ "a speed controller every 4 samples, no notes", 2, 48000.0, 12, loopWithTrigger,
                        [] (int block)
                        {
                            juce::MidiBuffer m;
                            for (int i = 0; i < denseBlock; i += 4)
                                m.addEvent (juce::MidiMessage::controllerEvent (1, 1, 70 + (i / 4 + block * 5) % 40), i);
                            return m;
                        } });

    scenes.push_back ({ "a note every 64 samples on four cue keys, held 40 samples", 2, 48000.0, 12,
                        loopWithTrigger,
                        [] (int block)
                        {
                            const int notes[] = { 72, 74, 76, 77 };
                            juce::MidiBuffer m;
                            for (int i = 0; i < denseBlock; i += 64)
                            {
                                // The starting key rotates by block: block 1 at sample 0 plays
                                // notes[1], which is 74. The last note off falls at 448 + 40 =
                                // 488, so every note ends in the block it started in.
                                const int note = notes[(i / 64 + block) % 4];
                                m.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), i);
                                m.addEvent (juce::MidiMessage::noteOff (1, note), i + 40);
                            }
                            return m;
                        } });

    scenes.push_back ({ "pitch bend, crossfader and reverse controllers every 3 samples into a mono output, "
                        "from a sample at the output rate",
                        1, 44100.0, 12,
                        [] (const std::function<void (const char*, float)>& set)
                        {
                            loopWithTrigger (set);
                            set (ParamIDs::faderCurve, 0.0f);
                        },
                        [] (int block)
                        {
                            juce::MidiBuffer m;
                            for (int i = 0; i < denseBlock; i += 3)
                            {
                                // Samples 0, 3, … 510 give 171 events per block, so k runs on
                                // across blocks without repeating.
                                const int k = i / 3 + block * 171;
                                if (k % 3 == 0)
                                {
                                    // Bend values stay within 8192 - 2000 to 8192 + 1999 around
                                    // the wheel centre.
                                    m.addEvent (juce::MidiMessage::pitchWheel (1, 8192 + ((k * 97) % 4000) - 2000), i);
                                }
                                else if (k % 3 == 1)
                                {
                                    m.addEvent (juce::MidiMessage::controllerEvent (1, 2, (k * 13) % 128), i);
                                }
                                else if (k % 40 == 2)
                                {
                                    m.addEvent (juce::MidiMessage::controllerEvent (1, 3, (k / 40) % 2 == 0 ? 127 : 0), i);
                                }
                            }
                            return m;
                        } });

    scenes.push_back ({ "one-pass cue notes every 5 samples, the gate opening and closing", 2, 48000.0, 12,
                        [] (const std::function<void (const char*, float)>& set)
                        {
                            set (ParamIDs::triggerMode, 0.0f);
                            set (ParamIDs::cueD3, 0.999f);
                            set (ParamIDs::loopStart, 0.2f);
                            set (ParamIDs::loopEnd, 0.2015f);
                        },
                        [] (int block)
                        {
                            juce::MidiBuffer m;
                            for (int i = 0; i < denseBlock; i += 5)
                            {
                                // Samples 0, 5, … 510 give 103 events per block, hence the stride
                                // of 103. Key 72 plays when k % 7 == 0, and every fourth event is
                                // a note off.
                                const int k = i / 5 + block * 103;
                                const int note = k % 7 == 0 ? 72 : 74;
                                m.addEvent (k % 4 == 3 ? juce::MidiMessage::noteOff (1, note)
                                                       : juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), i);
                            }
                            return m;
                        } });

    scenes.push_back ({ "a pattern playing under a crossfader controller every 4 samples", 2, 48000.0, 12,
                        [] (const std::function<void (const char*, float)>& set)
                        {
                            set (ParamIDs::seqEnabled, 1.0f);
                            set (ParamIDs::seqSpread, 0.0f);
                            set (ParamIDs::bpm, 120.0f);
                        },
                        [] (int block)
                        {
                            juce::MidiBuffer m;
                            // Note 60 goes on at sample 3 of block 0 and off at sample 101 of
                            // block 9, which is what lets the pattern check expect at least 8
                            // blocks.
                            if (block == 0)
                                m.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 3);
                            for (int i = 0; i < denseBlock; i += 4)
                                m.addEvent (juce::MidiMessage::controllerEvent (1, 2, (i / 4 * 9 + block) % 128), i);
                            if (block == 9)
                                m.addEvent (juce::MidiMessage::noteOff (1, 60), 101);
                            return m;
                        } });

    return scenes;
}

struct DenseResult
{
    // FNV-1a's 64-bit offset basis, and the multiplier below is its 64-bit prime.
    std::uint64_t hash = 14695981039346656037ull;
    // Counts blocks after which uiPatternNote is 0 or more. energy sums squared samples over all
    // channels and blocks.
    int blocksWithPattern = 0;
    double energy = 0.0;
};

// FNV-1a over the bits of every output sample and the published values after each block.
void addBits (std::uint64_t& h, const void* data, size_t size)
{
    for (size_t i = 0; i < size; ++i)
    {
        h ^= static_cast<const unsigned char*> (data)[i];
        h *= 1099511628211ull;
    }
}

DenseResult renderDense (const DenseScene& scene, SincPath path)
{
    // A new processor for each scene and path keeps state from one render out of the next.
    auto processor = std::make_unique<KorvaneAudioProcessor>();
    // The sinc path is chosen before prepareToPlay and before any block runs.
    processor->deck.sincPath = path;
    processor->prepareToPlay (44100.0, denseBlock);
    // The sample has 44100 * 4 frames at the scene's rate, while the host runs at 44.1 kHz.
    EXPECT_TRUE (processor->installSample (noise (44100 * 4, scene.sampleRate), "/tmp/dense-midi.wav", false));
    const auto set = [&] (const char* id, float plain) { params::setPlain (processor->parameters, id, plain); };
    scene.setUp (set);

    DenseResult result;
    juce::AudioBuffer<float> buffer (scene.outputChannels, denseBlock);
    for (int b = 0; b < scene.blocks; ++b)
    {
        // Clearing before each block makes the hash depend only on what this block writes.
        buffer.clear();
        juce::MidiBuffer midi = scene.midi (b);
        processor->processBlock (buffer, midi);

        for (int ch = 0; ch < scene.outputChannels; ++ch)
        {
            // The raw float bits are hashed, so even a change in the lowest bit of one sample
            // changes the result.
            addBits (result.hash, buffer.getReadPointer (ch), sizeof (float) * denseBlock);
            for (int i = 0; i < denseBlock; ++i)
                result.energy += (double) buffer.getSample (ch, i) * buffer.getSample (ch, i);
        }
        // These values are hashed in this fixed order after the samples, and the recorded hashes
        // depend on that order.
        const float published[] = { processor->deck.uiNeedle.load(), processor->deck.uiRegionPosition.load(),
                                    processor->deck.uiRotation.load() };
        const int motor = processor->deck.uiMotorState.load();
        addBits (result.hash, published, sizeof (published));
        addBits (result.hash, &motor, sizeof (motor));
        if (processor->uiPatternNote.load() >= 0)
            ++result.blocksWithPattern;
    }
    return result;
}
} // namespace

TEST (DenseMidi, BlocksSplitIntoShortChunksSoundAsRecorded)
{
    host::initialiseJuce();
    // Keys must match the scene names exactly, because results are looked up by name.
    const std::map<std::string, std::uint64_t> recorded = {
        { "a cue note on or off at every sample, jumping to the sample's first frame", 0xe4bebe9b02e82934ull },
        { "a speed controller every 4 samples, no notes", 0x04c86bb84fc4999bull },
        { "a note every 64 samples on four cue keys, held 40 samples", 0x744ffab17485f9b9ull },
        { "pitch bend, crossfader and reverse controllers every 3 samples into a mono output, from a sample at the "
          "output rate", 0x653dd616017801d8ull },
        { "one-pass cue notes every 5 samples, the gate opening and closing", 0x67977a0d58534d10ull },
        { "a pattern playing under a crossfader controller every 4 samples", 0x5d9164bc926798c4ull },
    };

    // Both paths are checked against the same recorded hash, so the AVX2 output must match the
    // baseline bit for bit.
    std::vector<SincPath> paths { SincPath::baseline };
    if (sincPathRuns (SincPath::avx2))
        paths.push_back (SincPath::avx2);

    for (const auto path : paths)
    {
        const char* pathName = path == SincPath::avx2 ? "AVX2" : "baseline";
        for (const auto& scene : denseScenes())
        {
            const auto result = renderDense (scene, path);
            EXPECT_GT (result.energy, 0.01) << scene.name << " is silent";
            // Only the last scene's name starts this way.
            if (juce::String (scene.name).startsWith ("a pattern"))
            {
                EXPECT_GE (result.blocksWithPattern, 8) << scene.name << ": the pattern did not play";
            }

            // For a scene missing from the map, the test fails and prints an entry ready to paste,
            // then skips the hash comparison.
            if (recorded.count (scene.name) != 1)
            {
                ADD_FAILURE() << "nothing recorded for { \"" << scene.name << "\", 0x"
                              << juce::String::toHexString ((juce::int64) result.hash) << "ull } (" << pathName << ")";
                continue;
            }
            EXPECT_EQ (result.hash, recorded.at (scene.name))
                << scene.name << " hashes to 0x" << juce::String::toHexString ((juce::int64) result.hash) << " ("
                << pathName << "), energy " << juce::String (result.energy, 6) << ", " << result.blocksWithPattern
                << " blocks with a pattern playing";
        }
    }
}
