// The real-time audit: every way a block can be processed, run on the processor itself (not
// through the VST3 wrapper, whose own locks are not ours), with the allocation and lock counter
// open around processBlock alone. Parameter changes and message-thread work (installs, recorder
// commands, arming MIDI learn) happen between the counted blocks, where a host and the editor do
// them.
#include "common/AllocationCounter.h"
#include "common/OwnProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iostream>
#include <memory>

namespace
{
std::shared_ptr<SampleData> makeTone (int frames, double rate = 44100.0, int channels = 2)
{
    auto s = std::make_shared<SampleData>();
    s->sampleRate = rate;
    s->buffer.setSize (channels, frames);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < frames; ++i)
            s->buffer.setSample (ch, i, 0.8f * (float) std::sin (0.03 * (ch + 1) * i));
    return s;
}

// What one audited run saw.
struct Seen
{
    int blocks = 0;
    std::int64_t allocations = 0, bytes = 0, locks = 0;
    int firstAllocatingBlock = -1, firstLockingBlock = -1;
    int midiEvents = 0;
    std::string path;  // what the path's own check saw, e.g. how many blocks a pattern played
};

struct Audit : OwnProcessor
{
    host::TestPlayHead playHead;
    double rate = 48000.0;
    static constexpr int blockSize = 256;
    juce::AudioBuffer<float> buffer { 2, blockSize };
    juce::MidiBuffer midi;
    Seen seen;

    Audit()
    {
        processor->setPlayHead (&playHead);
        processor->prepareToPlay (rate, blockSize);
        playHead.bpm = 124.0;
        playHead.ppq = 0.0;
        playHead.playing = true;
        midi.ensureSize (8192);
    }

    ~Audit() { processor->setPlayHead (nullptr); }

    bool install (int frames, double sampleRate = 44100.0, int channels = 2)
    {
        return processor->installSample (makeTone (frames, sampleRate, channels), "/tmp/audit-" + juce::String (frames) + ".wav", false);
    }

    // One block with the counter open around processBlock only.
    void block (std::function<void (juce::MidiBuffer&)> events = {})
    {
        midi.clear();
        if (events)
            events (midi);
        seen.midiEvents += midi.getNumEvents();
        playHead.ppq = *playHead.ppq + blockSize / rate * *playHead.bpm / 60.0;
        {
            allocation::ScopedCounter counter;
            processor->processBlock (buffer, midi);
            if (counter.allocations() > 0 && seen.firstAllocatingBlock < 0)
                seen.firstAllocatingBlock = seen.blocks;
            if (allocation::locksAreCounted() && counter.locks() > 0 && seen.firstLockingBlock < 0)
                seen.firstLockingBlock = seen.blocks;
            seen.allocations += counter.allocations();
            seen.bytes += counter.bytes();
            seen.locks += counter.locks();
        }
        ++seen.blocks;
    }

    void blocks (int count, std::function<void (juce::MidiBuffer&, int)> events = {})
    {
        for (int b = 0; b < count; ++b)
            block (events ? std::function<void (juce::MidiBuffer&)> ([&] (juce::MidiBuffer& m) { events (m, b); })
                          : std::function<void (juce::MidiBuffer&)> {});
    }

    // `count` blocks as blocks() runs them, with `between (b)` before each (what the host and the
    // message thread do between blocks); how many of them end with `ended()` true.
    int countBlocks (int count, const std::function<bool()>& ended,
                     std::function<void (juce::MidiBuffer&, int)> events = {},
                     const std::function<void (int)>& between = {})
    {
        int counted = 0;
        for (int b = 0; b < count; ++b)
        {
            if (between)
                between (b);
            block (events ? std::function<void (juce::MidiBuffer&)> ([&] (juce::MidiBuffer& m) { events (m, b); })
                          : std::function<void (juce::MidiBuffer&)> {});
            counted += ended() ? 1 : 0;
        }
        return counted;
    }
};

// For countBlocks: whether a block ended with the pattern player in `state`.
std::function<bool()> playerIs (Audit& a, PatternPlayerState state)
{
    return [&a, state] { return a.processor->patternPlayer.state == state; };
}

using Path = std::function<void (Audit&)>;

struct PathCase
{
    const char* name;
    Path run;
};

void noteOn (juce::MidiBuffer& m, int note, int pos = 0) { m.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), pos); }
void noteOff (juce::MidiBuffer& m, int note, int pos = 0) { m.addEvent (juce::MidiMessage::noteOff (1, note), pos); }
void cc (juce::MidiBuffer& m, int number, int value, int pos = 0) { m.addEvent (juce::MidiMessage::controllerEvent (1, number, value), pos); }

//==============================================================================
// One row per block-processing path, in the order a block meets them.
const PathCase pathCases[] = {
    { "DirectMode", [] (Audit& a)
      {
          // Notes on the cues, the four mapped controllers, the pitch bend, the hand on the
          // platter, the cut, KEY = FADER with host sync, the three boundary modes; parameters
          // moved between blocks.
          ASSERT_TRUE (a.install (44100));
          a.set (ParamIDs::trigger, 1.0f);
          for (int b = 0; b < 600; ++b)
          {
              a.set (ParamIDs::speed, (float) std::sin (b * 0.05) * 4.0f);
              a.set (ParamIDs::crossfader, (float) ((b % 37) / 37.0));
              a.set (ParamIDs::mouseTouch, (b / 40) % 2 == 0 ? 0.0f : 1.0f);
              a.set (ParamIDs::handSpeed, (float) std::cos (b * 0.2) * 3.0f);
              a.set (ParamIDs::mouseCut, (b / 9) % 4 == 0 ? 1.0f : 0.0f);
              a.set (ParamIDs::keyFader, (b / 150) % 2 == 0 ? 0.0f : 1.0f);
              a.set (ParamIDs::boundaryMode, (float) ((b / 50) % 3));
              a.set (ParamIDs::triggerMode, (float) ((b / 75) % 2));
              a.block ([b] (juce::MidiBuffer& m)
              {
                  noteOn (m, 60 + b % 12, b % 200);
                  noteOff (m, 60 + (b + 5) % 12, (b * 7) % 256);
                  cc (m, 1 + b % 4, (b * 13) % 128, (b * 3) % 256);
                  m.addEvent (juce::MidiMessage::pitchWheel (1, (b * 331) % 16384), (b * 11) % 256);
              });
          }
          a.seen.path = "deck active at the end: " + std::to_string (a.processor->uiDeckActive.load());
      } },

    { "PatternMode", [] (Audit& a)
      {
          ASSERT_TRUE (a.install (44100));
          a.set (ParamIDs::seqEnabled, 1.0f);
          // The factory's two slots, held in turn with the live crossfader moving.
          const int playing = a.countBlocks (400, playerIs (a, PatternPlayerState::playing), [] (juce::MidiBuffer& m, int b)
              {
                  if (b % 100 == 0)
                      noteOn (m, b % 200 == 0 ? 60 : 62, 17);
                  if (b % 100 == 99)
                      noteOff (m, b % 200 == 99 ? 60 : 62, 100);
              },
              [&a] (int b) { a.set (ParamIDs::crossfader, (float) ((b % 50) / 50.0)); });
          a.seen.path = "blocks ending with a pattern playing: " + std::to_string (playing);
          EXPECT_GT (playing, 300);
      } },

    { "Backspin", [] (Audit& a)
      {
          ASSERT_TRUE (a.install (44100));
          a.set (ParamIDs::seqEnabled, 1.0f);
          a.set (ParamIDs::seqRelease, 400.0f);
          const int spinning = a.countBlocks (500, playerIs (a, PatternPlayerState::backspin), [] (juce::MidiBuffer& m, int b)
              {
                  if (b % 125 == 0)
                      noteOn (m, 60, 3);
                  if (b % 125 == 40)
                      noteOff (m, 60, 200);  // about 0.2 s of play, then 0.4 s spinning back
              });
          a.seen.path = "blocks ending in a backspin: " + std::to_string (spinning);
          EXPECT_GT (spinning, 100);
      } },

    { "LiveTake", [] (Audit& a)
      {
          ASSERT_TRUE (a.install (88200));
          a.set (ParamIDs::triggerMode, 1.0f);
          a.set (ParamIDs::boundaryMode, 1.0f);
          a.set (ParamIDs::loopEnd, 0.25f);
          a.set (ParamIDs::seqEnabled, 1.0f);
          auto& take = a.processor->take;
          int recording = 0, collected = 0;
          // Takes started by a touch of the disc, a held cut key and a MIDI note, the hand and
          // the crossfader moving while they record; one stopped early, one cancelled; each
          // finished take collected on the message thread between blocks.
          for (int round = 0; round < 6; ++round)
          {
              take.requestArm (round % 2 == 0 ? 1.0f : 2.0f);
              take.post (TakeCommand::arm);
              a.blocks (3);
              const int how = round % 3;
              if (how == 0)
                  a.set (ParamIDs::mouseTouch, 1.0f);
              else if (how == 1)
                  a.processor->keyCutHeld.store (true);
              for (int b = 0; b < 220; ++b)
              {
                  a.set (ParamIDs::handSpeed, (float) std::sin (b * 0.1) * 2.0f);
                  a.set (ParamIDs::crossfader, (b / 6) % 2 == 0 ? 1.0f : 0.0f);
                  if (round == 4 && b == 40)
                      take.post (TakeCommand::stop);
                  if (round == 5 && b == 40)
                      take.post (TakeCommand::cancel);
                  a.block ([&] (juce::MidiBuffer& m)
                  {
                      if (how == 2 && b == 0)
                          noteOn (m, 60, 50);
                      if (how == 2 && b == 200)
                          noteOff (m, 60, 50);
                  });
                  recording += take.isRecording() ? 1 : 0;
                  LiveTakeSnapshot snapshot;
                  if (take.getState() == TakeState::finished && take.collectFinishedTake (snapshot))
                      ++collected;
              }
              a.set (ParamIDs::mouseTouch, 0.0f);
              a.processor->keyCutHeld.store (false);
              a.blocks (5);
          }
          a.seen.path = "blocks ending while a take records: " + std::to_string (recording) + ", takes collected "
                        + std::to_string (collected);
          EXPECT_GT (recording, 300);
          EXPECT_GE (collected, 4);
      } },

    { "Recording", [] (Audit& a)
      {
          ASSERT_TRUE (a.install (44100));
          a.set (ParamIDs::trigger, 1.0f);
          a.set (ParamIDs::boundaryMode, 1.0f);
          int recording = 0;
          // Manual start, then on touch, then after a count-in, each stopped and started again.
          for (float startMode : { 0.0f, 1.0f, 2.0f })
          {
              a.set (ParamIDs::recordStart, startMode);
              a.set (ParamIDs::recordLength, startMode);  // free, one bar, two bars
              a.set (ParamIDs::mouseTouch, 0.0f);
              a.processor->postRecorderCommand ((int) RecorderCommand::record);
              recording += a.countBlocks (300, [&a] { return a.processor->isRecording.load(); }, {},
                                          [&a] (int b)
                                          {
                                              if (b == 20)
                                                  a.set (ParamIDs::mouseTouch, 1.0f);
                                          });
              a.processor->postRecorderCommand ((int) RecorderCommand::stop);
              a.block();
          }
          a.seen.path = "blocks ending while recording: " + std::to_string (recording)
                        + ", last take " + std::to_string (a.processor->getLastTakeSeconds()) + " s";
          EXPECT_GT (recording, 400);
      } },

    { "Preview", [] (Audit& a)
      {
          ASSERT_TRUE (a.install (44100));
          a.set (ParamIDs::trigger, 1.0f);
          a.processor->postRecorderCommand ((int) RecorderCommand::record);
          a.blocks (200);
          a.processor->postRecorderCommand ((int) RecorderCommand::stop);
          a.block();
          int previewing = 0;
          for (int round = 0; round < 3; ++round)
          {
              a.processor->postRecorderCommand ((int) RecorderCommand::play);
              previewing += a.countBlocks (250, [&a] { return a.processor->isPreviewing.load(); });
              // A take recorded at another rate is previewed at its own.
              if (round == 1)
                  a.processor->prepareToPlay (44100.0, Audit::blockSize);
          }
          a.processor->postRecorderCommand ((int) RecorderCommand::undo);
          a.block();
          a.processor->postRecorderCommand ((int) RecorderCommand::clear);
          a.block();
          a.seen.path = "blocks ending while previewing: " + std::to_string (previewing);
          EXPECT_GT (previewing, 500);
      } },

    { "SampleInstall", [] (Audit& a)
      {
          a.set (ParamIDs::trigger, 1.0f);
          int installs = 0;
          for (int b = 0; b < 300; ++b)
          {
              // A new sample every few blocks, sometimes two waiting at once, mono and stereo,
              // at another rate; the block takes the newest.
              if (b % 5 == 0)
                  installs += a.install (20000 + b, b % 2 == 0 ? 44100.0 : 48000.0, 1 + b % 2) ? 1 : 0;
              if (b % 15 == 0)
                  installs += a.install (30000 + b) ? 1 : 0;
              a.block();
              if (b % 10 == 9)
                  a.processor->handoff.pruneRetained();  // the message thread frees what is done with
          }
          a.seen.path = "samples installed: " + std::to_string (installs);
          EXPECT_EQ (installs, 80);
      } },

    { "MidiLearn", [] (Audit& a)
      {
          ASSERT_TRUE (a.install (44100));
          a.set (ParamIDs::trigger, 1.0f);
          int learned = 0;
          for (int round = 0; round < 40; ++round)
          {
              a.processor->midiLearnArmed.store (true);
              const bool byNote = round % 2 == 0;
              const int number = 20 + round;
              a.block ([&] (juce::MidiBuffer& m)
              {
                  if (byNote)
                      noteOn (m, number, 5);
                  else
                      cc (m, number, 100, 5);
                  cc (m, 1, 64, 6);  // arrives after the learned event in the same block
              });
              const int binding = a.processor->learnedCutBinding.load();
              learned += binding == (byNote ? number + 1 : number + 129) ? 1 : 0;
              a.set (ParamIDs::cutMidiBinding, (float) binding);  // the editor stores what was learned
              // The learned control now holds and lets go of the cut.
              a.blocks (5, [&] (juce::MidiBuffer& m, int b)
              {
                  if (byNote)
                      (b % 2 == 0 ? noteOff : noteOn) (m, number, 9);
                  else
                      cc (m, number, b % 2 == 0 ? 0 : 127, 9);
              });
          }
          a.seen.path = "bindings learned: " + std::to_string (learned);
          EXPECT_EQ (learned, 40);
      } },
};

class BlockPathAudit : public ::testing::TestWithParam<PathCase> {};
}

TEST_P (BlockPathAudit, TakesNoAllocationAndNoLock)
{
    Audit audit;
    GetParam().run (audit);
    const auto& s = audit.seen;
    std::cout << "[ audit ] " << GetParam().name << ": " << s.blocks << " blocks of " << Audit::blockSize << ", "
              << s.midiEvents << " MIDI events; allocations " << s.allocations << " (" << s.bytes << " bytes), locks "
              << (allocation::locksAreCounted() ? std::to_string (s.locks) : std::string ("not counted in this build"))
              << "; " << s.path << std::endl;
    EXPECT_GT (s.blocks, 0);
    EXPECT_EQ (s.allocations, 0) << s.bytes << " bytes; first allocating block " << s.firstAllocatingBlock;
    if (allocation::locksAreCounted())
    {
        EXPECT_EQ (s.locks, 0) << "first locking block " << s.firstLockingBlock;
    }
}

INSTANTIATE_TEST_SUITE_P (EveryPath, BlockPathAudit, ::testing::ValuesIn (pathCases),
                          [] (const ::testing::TestParamInfo<PathCase>& param) { return std::string (param.param.name); });
