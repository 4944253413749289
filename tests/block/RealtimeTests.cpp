/*
 * Checks that the processor's audio callback stays real-time: over ten seconds of blocks, a scoped
 * counter around each processBlock call tallies heap allocations and locks taken. Each block gets
 * fresh MIDI, a host position advancing at 128 BPM, and automation of eight parameters under a
 * separate counter that tallies allocations only. A mono sample installed half-way exercises the
 * hand-over of a new sample while blocks keep running.
 */
#include "common/AllocationCounter.h"
#include "common/BlockTestKit.h"

using blocktest::ProcessorTest;

// Ten seconds of 512-sample blocks with MIDI in every block, parameters automated from inside the
// counted stretch as a host's audio thread does, the transport moving, and a new sample installed
// half-way: the block itself allocates nothing and takes no lock.
TEST_F (ProcessorTest, ProcessBlockAllocatesNothingAndTakesNoLockOverTenSecondsWithMidiAutomationAndAnInstall)
{
    // Installed before any counting starts, so the load's own allocations are not charged to
    // processBlock.
    ASSERT_TRUE (processor->installSample (blocktest::makeTone (88200), "/tmp/first.wav", false));
    set (ParamIDs::trigger, 1.0f);
    set (ParamIDs::triggerMode, 1.0f);
    set (ParamIDs::boundaryMode, 1.0f);
    playHead.bpm = 128.0;
    playHead.playing = true;

    constexpr int blockSize = 512;
    // Truncated block count: at 44100 Hz this is 441000 / 512 = 861 blocks.
    const int blocks = (int) (10.0 * rate / blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);

    auto& speed = *processor->parameters.getParameter (ParamIDs::speed);
    auto& cross = *processor->parameters.getParameter (ParamIDs::crossfader);
    auto& hand = *processor->parameters.getParameter (ParamIDs::handSpeed);
    auto& touch = *processor->parameters.getParameter (ParamIDs::mouseTouch);
    auto& cut = *processor->parameters.getParameter (ParamIDs::mouseCut);
    auto& keyFader = *processor->parameters.getParameter (ParamIDs::keyFader);
    auto& sync = *processor->parameters.getParameter (ParamIDs::bpmSync);
    auto& play = *processor->parameters.getParameter (ParamIDs::play);

    std::int64_t allocations = 0, bytes = 0, locks = 0;
    int worstBlock = -1;
    for (int b = 0; b < blocks; ++b)
    {
        if (b == blocks / 2)
        {
            // A 1-channel tone at 48 kHz, unlike the stereo first one, so the check at the end can
            // tell which sample the deck holds.
            ASSERT_TRUE (processor->installSample (blocktest::makeTone (44100, 48000.0, 1), "/tmp/second.wav", false));
        }

        midi.clear();
        // Taking every offset modulo blockSize keeps each event inside the 512-sample block; the
        // pitch-wheel value modulo 16384 stays in the 14-bit range.
        midi.addEvent (juce::MidiMessage::noteOn (1, 60 + b % 24, (juce::uint8) 100), b % blockSize);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 1 + b % 4, b % 128), (b * 7) % blockSize);
        midi.addEvent (juce::MidiMessage::pitchWheel (1, (b * 97) % 16384), (b * 13) % blockSize);
        midi.addEvent (juce::MidiMessage::noteOff (1, 60 + (b + 12) % 24), (b * 31) % blockSize);
        // Beats elapsed at 128 BPM: block 100 at 44100 Hz gives 100 * 512 / 44100 * 128 / 60,
        // about 2.48.
        playHead.ppq = b * blockSize / rate * 128.0 / 60.0;

        {
            // Automation as a host applies it on its audio thread. JUCE notifies parameter
            // listeners under its own lock, so only allocations are counted here.
            allocation::ScopedCounter counter;
            speed.setValueNotifyingHost ((float) ((b % 100) / 100.0));
            cross.setValueNotifyingHost ((float) ((b % 37) / 37.0));
            hand.setValueNotifyingHost ((float) ((b % 11) / 11.0));
            // The switches flip every 50, 7, 200 and 90 blocks, so each one changes state several
            // times during the run.
            touch.setValueNotifyingHost ((b / 50) % 2 == 0 ? 0.0f : 1.0f);
            cut.setValueNotifyingHost ((b / 7) % 3 == 0 ? 1.0f : 0.0f);
            keyFader.setValueNotifyingHost ((b / 200) % 2 == 0 ? 0.0f : 1.0f);
            sync.setValueNotifyingHost ((b / 90) % 2 == 0 ? 0.0f : 1.0f);
            play.setValueNotifyingHost ((float) ((b % 300) / 300.0));
            allocations += counter.allocations();
            bytes += counter.bytes();
        }
        {
            allocation::ScopedCounter counter;
            processor->processBlock (buffer, midi);
            // Keeps only the first allocating block, which points to where allocation began.
            if (counter.allocations() > 0 && worstBlock < 0)
                worstBlock = b;
            allocations += counter.allocations();
            bytes += counter.bytes();
            locks += counter.locks();
        }
    }
    EXPECT_EQ (allocations, 0) << bytes << " bytes; first allocating block " << worstBlock;
    // Locks are asserted only when the counter can observe them on this platform.
    if (allocation::locksAreCounted())
    {
        EXPECT_EQ (locks, 0) << "locks taken by processBlock";
    }
    EXPECT_EQ (processor->deck.sample->buffer.getNumChannels(), 1) << "the second sample was taken";
}
