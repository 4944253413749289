/*
 * Tests the processor's recorder by posting commands and driving blocks through the fixture, which
 * per block applies the pending command, mixes the take preview and copies the output into the
 * take. Results are read back from the processor's atomics: lastTake, previousTake, takeLengths,
 * takeSampleRates and the isRecording, isArmed and isPreviewing flags. The tests cover take
 * lengths from the length choice and tempo, count-in and on-touch starts, last-take and undo
 * bookkeeping, preview fades and playback of a take recorded at another rate, and prepare and
 * export interplay. The last test checks that the recorder steps neither allocate nor lock. Tests
 * that need an untouched recorder or several prepares build their own KorvaneAudioProcessor.
 */
#include "recorder/RecorderFixture.h"
#include "common/AllocationCounter.h"

#include <vector>

namespace
{
using Cmd = RecorderCommand;

// Runs blocks of `blockSize` constant frames until the recorder stops by itself.
int recordUntilItStops (RecorderFixture& f, int blockSize, int maxBlocks)
{
    // The b == 0 term lets the first block run even though isRecording is still false, because the
    // posted REC is only applied inside that block. After that, the loop runs while the take
    // grows, and maxBlocks bounds a recorder that never stops.
    for (int b = 0; b < maxBlocks && (b == 0 || f.p.isRecording.load()); ++b)
        f.blockOf (blockSize, 0.25f);
    // This is -1 when no take was completed.
    return f.lastTakeLength();
}
}

TEST_F (RecorderFixture, LengthsAt48kFollowTheLengthChoiceAndTempo)
{
    // 2880000 frames is 60 s at 48 kHz, the Free limit below.
    EXPECT_EQ (p.recordCapacity, 2880000);

    struct Case { const char* name; float lengthChoice; float bpm; int frames; };
    // The frame counts are bar lengths at 48 kHz. One bar at 120 bpm is 2 s, or 96000 frames.
    // Eight bars are 16 s (768000 frames) at 120 bpm and 48 s (2304000 frames) at 40 bpm.
    const Case cases[] = {
        { "Free", 0.0f, 120.0f, 2880000 },     // 60 s
        { "1 Bar", 1.0f, 120.0f, 96000 },
        { "8 Bars at 120", 4.0f, 120.0f, 768000 },
        { "8 Bars at 40", 4.0f, 40.0f, 2304000 },
    };
    // Every row reuses the fixture's processor. Each row's take ends by itself before the next REC
    // is posted.
    for (const auto& c : cases)
    {
        set (ParamIDs::recordLength, c.lengthChoice);
        set (ParamIDs::bpm, c.bpm);
        set (ParamIDs::recordStart, 0.0f);
        post (Cmd::record);
        // 8192 does not divide any target: the take ends inside a block, exactly on target.
        const int length = recordUntilItStops (*this, 8192, 400);
        EXPECT_EQ (length, c.frames) << c.name;
        EXPECT_FALSE (p.isRecording.load()) << c.name;
    }
}

// recordStart 2 arms a count-in, and the recording begins partway through a block rather than at
// its start.
TEST_F (RecorderFixture, CountInAt120BpmStartsAtOffset256OfBlock188)
{
    set (ParamIDs::recordStart, 2.0f);
    set (ParamIDs::bpm, 120.0f);
    post (Cmd::record);

    // Every output frame carries its own index, so the take's first frame tells where it began.
    constexpr int blockSize = 512;
    int startBlock = -1;
    juce::AudioBuffer<float> output (2, blockSize);
    for (int b = 0; b < 200; ++b)
    {
        for (int i = 0; i < blockSize; ++i)
            for (int ch = 0; ch < 2; ++ch)
                output.setSample (ch, i, (float) (b * blockSize + i));
        // The flag is sampled before the block, so the test can check that the switch from armed
        // to recording happens within one block.
        const bool armedBefore = p.isArmed.load();
        block (output);
        if (startBlock < 0 && p.isRecording.load())
        {
            // b counts from zero, so the block that started recording is reported counting from
            // one. Block 188 is index 187, which matches the 187 * 512 in the frame check below.
            startBlock = b + 1;
            EXPECT_TRUE (armedBefore);
            EXPECT_FALSE (p.isArmed.load());
        }
    }
    post (Cmd::stop);
    blockOf (1, 0.0f);

    ASSERT_EQ (startBlock, 188);
    const int t = p.lastTake.load();
    ASSERT_GE (t, 0);
    // Each output frame holds its absolute index, so the first stored frame gives the start point:
    // 187 * 512 + 256 = 95744.
    EXPECT_EQ (takeSample (t, 0, 0), 187.0f * 512.0f + 256.0f) << "first recorded frame";
    // The closing STOP block is applied before its single frame is copied, so it adds nothing to
    // the 6400 frames.
    EXPECT_EQ (p.takeLengths[t].load(), 256 + 12 * 512) << "the rest of block 188 and blocks 189 to 200";
}

// recordStart 1 selects on-touch start. A disc already held at REC starts the take in the first
// block, and otherwise the first new touch starts it.
TEST_F (RecorderFixture, OnTouchStartsOnHeldDiscOrTheFirstNewTouch)
{
    struct Case { const char* name; bool heldAtRec; bool cc4; int blocksUntilTouch; int expectedFirstBlock; };
    const Case cases[] = {
        { "disc already held by the mouse", true, false, 0, 0 },
        { "disc already held by CC4", true, true, 0, 0 },
        { "mouse touches three blocks later", false, false, 3, 3 },
        { "CC4 touches three blocks later", false, true, 3, 3 },
    };
    for (const auto& c : cases)
    {
        // Touch goes either through the processor's midiTouch field or through the mouseTouch
        // parameter, depending on the row.
        auto touch = [&] (bool on)
        {
            if (c.cc4)
                p.midiTouch = on;
            else
                set (ParamIDs::mouseTouch, on ? 1.0f : 0.0f);
        };

        set (ParamIDs::recordStart, 1.0f);
        touch (c.heldAtRec);
        // This block runs before REC, so the recorder has already seen the held or released state
        // when the command arrives.
        blockOf (16, -1.0f);  // the touch state is known before REC
        post (Cmd::record);

        int firstBlock = -1;
        for (int b = 0; b < 6; ++b)
        {
            // The touch is set before block b. Because each block is filled with its own index b,
            // the take's first sample names the block in which recording began.
            if (b == c.blocksUntilTouch)
                touch (true);
            blockOf (16, (float) b);
            if (firstBlock < 0 && p.isRecording.load())
                firstBlock = b;
            else if (firstBlock < 0)
            {
                // Until the touch comes, the recorder must stay armed rather than drop the
                // command.
                EXPECT_TRUE (p.isArmed.load()) << c.name << ", block " << b;
            }
        }
        post (Cmd::stop);
        blockOf (1, 0.0f);
        // The release is followed by a block so that the next row starts from an untouched disc.
        touch (false);
        blockOf (1, 0.0f);

        EXPECT_EQ (firstBlock, c.expectedFirstBlock) << c.name;
        ASSERT_GE (p.lastTake.load(), 0) << c.name;
        EXPECT_EQ (takeSample (p.lastTake.load(), 0, 0), (float) c.expectedFirstBlock) << c.name;
    }
}

// The recorder is armed in on-touch mode and then switched to Manual while touched. It neither
// starts nor disarms by itself; only the STOP below clears the armed state.
TEST_F (RecorderFixture, APendingStartWhoseModeChangedWaitsForTheNextCommand)
{
    set (ParamIDs::recordStart, 1.0f);
    post (Cmd::record);
    blockOf (16, 0.0f);
    ASSERT_TRUE (p.isArmed.load());

    set (ParamIDs::recordStart, 0.0f);
    set (ParamIDs::mouseTouch, 1.0f);
    for (int b = 0; b < 4; ++b)
        blockOf (16, 0.0f);
    EXPECT_TRUE (p.isArmed.load());
    EXPECT_FALSE (p.isRecording.load());

    post (Cmd::stop);
    blockOf (16, 0.0f);
    EXPECT_FALSE (p.isArmed.load());
    EXPECT_FALSE (p.isRecording.load());
}

TEST_F (RecorderFixture, TakeSequencesKeepTheLatestAndTheUndoTarget)
{
    // Each step: a command (or none) followed by a block of `frames` frames holding `marker`.
    struct Step { Cmd cmd; int frames; float marker; };
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        // Markers are 1 to 3, so 0 can mean "no take".
        float lastMarker;       // marker of the take expected as the last take; 0 = none
        int lastLength;
        float previousMarker;   // 0 = none
    };
    const Case cases[] = {
        { "REC, REC: the first take is closed and kept as the undo target",
          { { Cmd::record, 1000, 1 }, { Cmd::record, 500, 2 }, { Cmd::stop, 0, 0 } }, 2, 500, 1 },
        { "two takes then UNDO: the first is the last take again",
          { { Cmd::record, 1000, 1 }, { Cmd::stop, 0, 0 }, { Cmd::record, 500, 2 }, { Cmd::stop, 0, 0 },
            { Cmd::undo, 0, 0 } }, 1, 1000, 0 },
        { "UNDO again leaves no take",
          { { Cmd::record, 1000, 1 }, { Cmd::stop, 0, 0 }, { Cmd::record, 500, 2 }, { Cmd::stop, 0, 0 },
            { Cmd::undo, 0, 0 }, { Cmd::undo, 0, 0 } }, 0, 0, 0 },
        { "STOP before any frame keeps the last take but forgets the one before",
          { { Cmd::record, 1000, 1 }, { Cmd::stop, 0, 0 }, { Cmd::record, 500, 2 }, { Cmd::stop, 0, 0 },
            { Cmd::record, 0, 3 }, { Cmd::stop, 0, 0 } }, 2, 500, 0 },
        { "CLEAR forgets both",
          { { Cmd::record, 1000, 1 }, { Cmd::stop, 0, 0 }, { Cmd::record, 500, 2 }, { Cmd::stop, 0, 0 },
            { Cmd::clear, 0, 0 } }, 0, 0, 0 },
    };

    for (const auto& c : cases)
    {
        // A fresh recorder per row; Manual start is the default.
        KorvaneAudioProcessor proc;
        proc.prepareToPlay (48000.0, 512);

        for (const auto& s : c.steps)
        {
            proc.postRecorderCommand ((int) s.cmd);
            // A zero-frame step still runs the command in a block of no frames.
            juce::AudioBuffer<float> output (2, s.frames);
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (output.getWritePointer (ch), s.marker, s.frames);
            // These calls use the same order as the fixture's block, applied to the local
            // processor.
            proc.applyRecorderCommand (s.frames);
            proc.mixTakePreview (output, s.frames);
            proc.copyOutputToTake (output, s.frames);
        }

        const int last = proc.lastTake.load(), previous = proc.previousTake.load();
        // Mapping a missing last take to -2 keeps the -1/-1 pair of an empty recorder from failing
        // the check. The two indices must differ only when a last take exists.
        EXPECT_NE (last >= 0 ? last : -2, previous) << c.name << ": the two never name the same buffer";
        if (c.lastMarker == 0)
        {
            EXPECT_EQ (last, -1) << c.name;
        }
        else
        {
            ASSERT_GE (last, 0) << c.name;
            EXPECT_EQ (proc.recordBuffers[last].getSample (0, 0), c.lastMarker) << c.name;
            EXPECT_EQ (proc.takeLengths[last].load(), c.lastLength) << c.name;
        }
        if (c.previousMarker == 0)
            EXPECT_EQ (previous, -1) << c.name;
        else
        {
            ASSERT_GE (previous, 0) << c.name;
            EXPECT_EQ (proc.recordBuffers[previous].getSample (0, 0), c.previousMarker) << c.name;
        }
    }
}

//==============================================================================
namespace
{
// Runs the preview of the last take into `frames` frames of constant live output `live`,
// in blocks of 512, and returns channel 0 of the output.
std::vector<float> renderPreview (RecorderFixture& f, int frames, float live)
{
    // Output is collected from channel 0 only. Both channels get the same live value, so one
    // channel is enough to check the mix.
    std::vector<float> out;
    juce::AudioBuffer<float> output (2, 512);
    while ((int) out.size() < frames)
    {
        const int n = std::min (512, frames - (int) out.size());
        // The final shorter block shrinks the buffer without reallocating. Its contents are
        // refilled with live just below, so nothing is kept.
        output.setSize (2, n, false, false, true);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (output.getWritePointer (ch), live, n);
        f.block (output);
        out.insert (out.end(), output.getReadPointer (0), output.getReadPointer (0) + n);
    }
    return out;
}
}

TEST_F (RecorderFixture, PreviewFadesIn96SamplesPlaysTheTakeExactlyAndFadesOutAtItsEnd)
{
    constexpr int length = 4800;
    constexpr float live = 0.25f;
    // The take is 4800 frames, or 0.1 s at 48 kHz, so its start and end fades both fall inside the
    // rendered span.
    const auto take = signals::tone (length, 0.5f);
    recordTake (take);
    ASSERT_EQ (lastTakeLength(), length);

    post (Cmd::play);
    const auto out = renderPreview (*this, length + 300, live);

    // The preview gain and the take's own edge both ramp over 96 frames (2 ms at 48 kHz).
    auto expectedWeight = [&] (int i)
    {
        // The gain ramps up from the moment PLAY is applied.
        const double gain = std::min (1.0, (i + 1) / 96.0);
        // The take's own edge ramps in from its first frame and out toward its last. For example,
        // at i = 0 the weight is (1/96) * (1/96), about 1.09e-4, so the output is almost entirely
        // live.
        const double edge = std::min ({ (length - i) / 96.0, (i + 1) / 96.0, 1.0 });
        return gain * edge;
    };

    for (int i = 0; i < length; ++i)
    {
        const float t = take.getSample (0, i);
        // Frames well clear of both ramps must equal the take exactly, with no residue of the live
        // signal.
        if (i >= 97 && i < length - 96)
        {
            ASSERT_EQ (out[(size_t) i], t) << "middle frame " << i;
        }
        else
        {
            const double w = expectedWeight (i);
            // At the edges the output is a crossfade: live weighted by 1 - w plus the take
            // weighted by w.
            ASSERT_NEAR (out[(size_t) i], (1.0 - w) * live + w * t, 1e-5) << "edge frame " << i << ", weight " << w;
        }
    }
    // Once the take has ended, the preview leaves the live output untouched and turns itself off.
    for (int i = length; i < length + 300; ++i)
        ASSERT_EQ (out[(size_t) i], live) << "after the take, frame " << i;
    EXPECT_FALSE (p.isPreviewing.load());
}

TEST_F (RecorderFixture, StopFadesThePreviewOutOver96SamplesFromWhereItIs)
{
    constexpr float live = 0.0f;
    juce::AudioBuffer<float> take (2, 48000);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (take.getWritePointer (ch), 0.5f, take.getNumSamples());
    recordTake (take);

    post (Cmd::play);
    renderPreview (*this, 2048, live);
    EXPECT_TRUE (p.isPreviewing.load());
    // The position counts take frames. At the same rate, 2048 rendered frames advance it by 2048.
    EXPECT_EQ (p.recorderPosition.load(), 2048);

    post (Cmd::stop);
    const auto out = renderPreview (*this, 512, live);
    // The fade starts from the current level of 0.5. Frame 0 gives 0.5 * 95/96, about 0.4948, and
    // frame 94 gives 0.5/96. Frames 95 and 96 are not checked.
    for (int i = 0; i < 95; ++i)
        ASSERT_NEAR (out[(size_t) i], 0.5 * (1.0 - (i + 1) / 96.0), 1e-5) << "fade-out frame " << i;
    for (int i = 97; i < 512; ++i)
        ASSERT_EQ (out[(size_t) i], live) << "after the fade, frame " << i;
    EXPECT_FALSE (p.isPreviewing.load());
    // During the fade the position may move on by at most 97 frames.
    EXPECT_LE (p.recorderPosition.load(), 2048 + 97);
}

TEST_F (RecorderFixture, ATakeFromAnotherRatePreviewsAtItsOwnPitch)
{
    // Recorded at 48 kHz, auditioned at 96 kHz: each take frame lasts two output frames.
    constexpr int length = 4800;
    // With scale equal to the length, take frame j on channel 0 holds j/4800.
    const auto take = signals::ramp (length, (float) length);
    recordTake (take);
    // Preparing again at 96 kHz keeps the take, together with the rate it was recorded at.
    p.prepareToPlay (96000.0, 512);
    const int t = p.lastTake.load();
    ASSERT_GE (t, 0);
    EXPECT_EQ (p.takeSampleRates[t].load(), 48000.0);

    post (Cmd::play);
    // 2 * 4800 + 400 = 10000 frames lets the doubled-length preview finish inside the render.
    const auto out = renderPreview (*this, 2 * length + 400, 0.0f);
    // Output frame k plays take frame k/2, so it is expected to hold (k/2)/4800. The first and
    // last 400 frames are skipped to stay clear of the fades.
    for (int k = 400; k < 2 * length - 400; k += 7)
        ASSERT_NEAR (out[(size_t) k], (k / 2.0) / length, 1e-5) << "output frame " << k;
    // 4800 take frames at 48 kHz make 0.1 s. The 9600 output frames are not what is counted.
    EXPECT_NEAR (p.getRecorderPositionSeconds(), 0.1, 1e-3) << "position in the take's own seconds";
    EXPECT_FALSE (p.isPreviewing.load());
    EXPECT_NEAR (p.getLastTakeSeconds(), 0.1, 1e-9);
}

TEST_F (RecorderFixture, PlayWithoutATakeOnlyStops)
{
    // With no take, PLAY has nothing to play: preview stays off and no take appears.
    post (Cmd::play);
    blockOf (64, 0.5f);
    EXPECT_FALSE (p.isPreviewing.load());
    EXPECT_EQ (p.lastTake.load(), -1);
}

// A single-channel output block is stored as the same samples in both take channels.
TEST_F (RecorderFixture, MonoOutputIsStoredInBothChannels)
{
    set (ParamIDs::recordStart, 0.0f);
    post (Cmd::record);
    juce::AudioBuffer<float> mono (1, 256);
    for (int i = 0; i < 256; ++i)
        mono.setSample (0, i, (float) i);
    block (mono);
    post (Cmd::stop);
    blockOf (1, 0.0f);
    const int t = p.lastTake.load();
    ASSERT_GE (t, 0);
    for (int i = 0; i < 256; i += 17)
    {
        EXPECT_EQ (takeSample (t, 0, i), (float) i);
        EXPECT_EQ (takeSample (t, 1, i), (float) i);
    }
}

TEST_F (RecorderFixture, GettersReportSecondsOfTheRecordingAndTheLastTake)
{
    set (ParamIDs::recordStart, 0.0f);
    post (Cmd::record);
    // 24 blocks of 1000 frames make 24000 frames, which is 0.5 s at 48 kHz.
    for (int b = 0; b < 24; ++b)
        blockOf (1000, 0.1f);
    EXPECT_NEAR (p.getRecorderPositionSeconds(), 0.5, 1e-9);
    // The last-take length reads 0 while the only take is still open.
    EXPECT_EQ (p.getLastTakeSeconds(), 0.0) << "nothing completed yet";
    post (Cmd::stop);
    blockOf (1, 0.0f);
    EXPECT_NEAR (p.getLastTakeSeconds(), 0.5, 1e-9);
}

TEST_F (RecorderFixture, PrepareClosesARunningRecordingAsATakeAtItsOwnRate)
{
    set (ParamIDs::recordStart, 0.0f);
    post (Cmd::record);
    blockOf (1000, 0.3f);
    ASSERT_TRUE (p.isRecording.load());
    // Preparing at a new rate ends the recording. The 1000 frames become a take tagged with the 48
    // kHz they were recorded at.
    p.prepareToPlay (44100.0, 512);
    EXPECT_FALSE (p.isRecording.load());
    EXPECT_EQ (lastTakeLength(), 1000);
    EXPECT_EQ (p.takeSampleRates[p.lastTake.load()].load(), 48000.0);
}

// The buffers keep the size the highest rate needed, so that its take survives; a take at a
// lower rate still ends after a minute (FREE) and a bar length is never longer.
TEST_F (RecorderFixture, FreeStopsAfterOneMinuteAtEveryRateAfterAHigherOne)
{
    // In each row the last rate is the one the take is recorded at, after a higher one has sized
    // the buffers.
    struct Case { const char* name; std::vector<double> rates; };
    const Case cases[] = {
        { "96 kHz, then 44.1 kHz", { 96000.0, 44100.0 } },
        { "44.1 kHz, 96 kHz, then 48 kHz", { 44100.0, 96000.0, 48000.0 } },
        { "88.2 kHz, then 22.05 kHz", { 88200.0, 22050.0 } },
    };
    for (const auto& c : cases)
    {
        KorvaneAudioProcessor fresh;
        for (const double rate : c.rates)
            fresh.prepareToPlay (rate, 512);
        const double rate = c.rates.back();
        params::setPlain (fresh.parameters, ParamIDs::recordStart, 0.0f);
        params::setPlain (fresh.parameters, ParamIDs::recordLength, 0.0f);

        fresh.postRecorderCommand ((int) Cmd::record);
        // Only the command and copy steps are run. The preview plays no part in recording length.
        juce::AudioBuffer<float> output (2, 8192);
        output.clear();
        int blocks = 0;
        // 2000 blocks of 8192 frames make 16384000 frames, far more than 60 s at any rate listed.
        for (; blocks < 2000 && (blocks == 0 || fresh.isRecording.load()); ++blocks)
        {
            fresh.applyRecorderCommand (8192);
            fresh.copyOutputToTake (output, 8192);
        }
        ASSERT_FALSE (fresh.isRecording.load()) << c.name << ": still recording after " << blocks << " blocks";
        const int take = fresh.lastTake.load();
        ASSERT_GE (take, 0) << c.name;
        // Here 60 s comes to 2646000 frames at 44.1 kHz, 2880000 at 48 kHz and 1323000 at 22.05
        // kHz.
        EXPECT_EQ (fresh.takeLengths[take].load(), (int) std::ceil (rate * 60.0))
            << c.name << ": " << fresh.takeLengths[take].load() / rate << " s recorded";
        // The duration may differ from 60 s by at most one frame at that rate.
        EXPECT_NEAR (fresh.getLastTakeSeconds(), 60.0, 1.0 / rate) << c.name;
    }
}

TEST_F (RecorderFixture, NothingIsRecordedBeforeTheFirstPrepare)
{
    KorvaneAudioProcessor fresh;
    // Without a prepare, REC is applied but does not start a recording, and copying output creates
    // no take.
    fresh.postRecorderCommand ((int) Cmd::record);
    fresh.applyRecorderCommand (512);
    EXPECT_FALSE (fresh.isRecording.load());
    juce::AudioBuffer<float> output (2, 512);
    output.clear();
    fresh.copyOutputToTake (output, 512);
    EXPECT_EQ (fresh.lastTake.load(), -1);
}

// While exportBusy is set, a posted command other than STOP is accepted by the call but not
// stored.
TEST_F (RecorderFixture, CommandsOtherThanStopAreDroppedWhileAnExportRuns)
{
    recordTake (signals::tone (1000, 0.5f));
    p.exportBusy.store (true);

    struct Case { Cmd cmd; bool stored; };
    const Case cases[] = { { Cmd::record, false }, { Cmd::play, false }, { Cmd::clear, false },
                           { Cmd::undo, false }, { Cmd::stop, true } };
    for (const auto& c : cases)
    {
        // Clearing the slot first means each row checks what its own post stored.
        p.recorderCommand.store (0);
        EXPECT_TRUE (p.postRecorderCommand ((int) c.cmd)) << "command " << (int) c.cmd;
        EXPECT_EQ (p.recorderCommand.load(), c.stored ? (int) c.cmd : 0) << "command " << (int) c.cmd;
    }

    // Even a command that slipped in before the export claimed the recorder is ignored.
    for (auto cmd : { Cmd::record, Cmd::play, Cmd::clear, Cmd::undo })
    {
        // Writing the slot directly bypasses the post filter and stands for a command already
        // pending when the export began. The block must still ignore it.
        p.recorderCommand.store ((int) cmd);
        blockOf (64, 0.5f);
        EXPECT_FALSE (p.isRecording.load()) << "command " << (int) cmd;
        EXPECT_FALSE (p.isPreviewing.load()) << "command " << (int) cmd;
        EXPECT_EQ (lastTakeLength(), 1000) << "command " << (int) cmd;
    }
    // exportBusy is cleared again before the test ends.
    p.exportBusy.store (false);
}

TEST_F (RecorderFixture, RecorderStepsAllocateAndLockNothingWhileRecordingPreviewingOrArmed)
{
    recordTake (signals::tone (4800, 0.5f));
    juce::AudioBuffer<float> output (2, 512);
    output.clear();

    struct Case { const char* name; std::function<void()> setUp; std::function<bool()> inState; };
    const Case cases[] = {
        { "recording", [&] { set (ParamIDs::recordStart, 0.0f); post (Cmd::record); },
          [&] { return p.isRecording.load(); } },
        { "previewing", [&] { post (Cmd::play); }, [&] { return p.isPreviewing.load(); } },
        { "armed for a count-in", [&] { set (ParamIDs::recordStart, 2.0f); post (Cmd::record); },
          [&] { return p.isArmed.load(); } },
    };
    for (const auto& c : cases)
    {
        // The first block inside the counted scope is the one that applies this command.
        c.setUp();
        std::int64_t allocations = 0, locks = 0;
        bool stayed = true;
        {
            // Only the blocks run inside this scope are counted.
            allocation::ScopedCounter counter;
            for (int b = 0; b < 8; ++b)
            {
                block (output);
                // The state must hold after every one of the eight blocks, so zero counts come
                // from that state's path and not from an idle recorder.
                stayed = stayed && c.inState();
            }
            allocations = counter.allocations();
            locks = counter.locks();
        }
        EXPECT_TRUE (stayed) << c.name;
        EXPECT_EQ (allocations, 0) << c.name;
        EXPECT_EQ (locks, 0) << c.name;
        // STOP plus one block ends the state before the next row sets up its own.
        post (Cmd::stop);
        block (output);
    }
}
