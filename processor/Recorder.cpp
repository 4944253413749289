#include "processor/KorvaneAudioProcessor.h"

#include <algorithm>
#include <cmath>

// The output recorder: two take buffers, the latest take and the one before it (the UNDO
// target). Everything below but postRecorderCommand and the getters runs on the audio thread,
// or in prepare while no block runs, and must not lock or allocate.
//
// Memory orders: the published fields are single values the editor polls, so relaxed stores
// suffice, except `isRecording`, whose release store publishes a closed take (its frames, length,
// rate and `lastTake`) to the export job's acquire load. `recorderCommand` and `exportBusy` take
// part in the export handshake and stay sequentially consistent.

namespace
{
enum class StartMode { manual, onTouch, countIn };

StartMode startModeFor (float choice)
{
    const int index = juce::roundToInt (choice);
    return index <= 0 ? StartMode::manual : index == 1 ? StartMode::onTouch : StartMode::countIn;
}

// Bars per take for the length choices Free, 1, 2, 4 and 8 bars (0 means up to the capacity).
int barsForLengthChoice (float choice)
{
    static constexpr int bars[] = { 0, 1, 2, 4, 8 };
    const int index = juce::roundToInt (choice);
    return index <= 0 ? 0 : bars[std::min (index, 4)];
}
}

//==============================================================================
bool KorvaneAudioProcessor::postRecorderCommand (int command)
{
    const bool busy = exportBusy.load();
    if (! busy || command == (int) RecorderCommand::stop)
        recorderCommand.store (command);
    return busy;
}

void KorvaneAudioProcessor::applyRecorderCommand (int numSamples)
{
    constexpr auto relaxed = std::memory_order_relaxed;

    recordStartOffset = 0;

    // The export job is closing the recording at this moment: the command and a waiting start
    // are served by the next block.
    const RecorderHold::Attempt hold { recorderHold };
    if (! hold)
        return;

    const int cmd = recorderCommand.exchange ((int) RecorderCommand::none);
    const bool busy = exportBusy.load();
    const auto mode = startModeFor (recordStartParam->load (relaxed));

    switch ((RecorderCommand) cmd)
    {
        case RecorderCommand::record:
            if (busy)
                break;
            finishRecording();
            previewActive = false;
            if (mode == StartMode::manual)
            {
                beginRecording();
            }
            else
            {
                if (mode == StartMode::countIn)
                {
                    // One bar is always four beats of the plug-in's own tempo.
                    const double barFrames = hostSampleRate.load (relaxed) * 240.0
                                             / std::max ((double) bpmParam->load (relaxed), 1.0);
                    countInRemaining = (int) std::max (1LL, std::llround (barFrames));
                }
                recordPending = true;
                isArmed.store (true, relaxed);
            }
            break;

        case RecorderCommand::stop:
            finishRecording();
            previewActive = false;
            break;

        case RecorderCommand::play:
        {
            if (busy)
                break;
            finishRecording();
            recordPending = previewActive = false;
            const int latest = lastTake.load (relaxed);
            if ((latest == 0 || latest == 1) && takeLengths[latest].load (relaxed) >= 1)
            {
                previewIndex = latest;
                previewReadPos = 0;
                previewFraction = 0.0;
                previewGain = 0.0f;
                recorderPosition.store (0, relaxed);
                previewActive = true;
                isPreviewing.store (true, relaxed);
            }
            break;
        }

        case RecorderCommand::clear:
        case RecorderCommand::undo:
            if (busy)
                break;
            finishRecording();
            previewActive = false;
            // UNDO brings the take before back; CLEAR leaves none.
            lastTake.store ((RecorderCommand) cmd == RecorderCommand::undo ? previousTake.load (relaxed) : -1, relaxed);
            previousTake.store (-1, relaxed);
            recorderPosition.store (0, relaxed);
            // A prepared drag-out file was a take that is no longer the latest.
            forgetDragOutFile();
            break;

        case RecorderCommand::none:
        default:
            break;
    }

    const bool touch = mouseTouchParam->load (relaxed) > 0.5f || midiTouch;

    if (recordPending)
    {
        // Holding the disc while pressing REC starts at once; otherwise the touch must be new.
        if (mode == StartMode::onTouch && touch && (! prevRecordTouch || cmd == (int) RecorderCommand::record))
        {
            beginRecording();
        }
        else if (countInRemaining >= 1)
        {
            // The count-in includes the block in which REC arrived.
            if (numSamples < countInRemaining)
            {
                countInRemaining -= numSamples;
            }
            else
            {
                recordStartOffset = countInRemaining;
                beginRecording();
            }
        }
        // A pending start whose mode was changed meanwhile waits for the next command.
    }

    prevRecordTouch = touch;
}

void KorvaneAudioProcessor::beginRecording()
{
    constexpr auto relaxed = std::memory_order_relaxed;

    if (exportBusy.load())
        return;

    const int last = lastTake.load (relaxed);
    recordWritePos = 0;
    recordIndex = last >= 0 ? 1 - last : 0;
    previousTake.store (-1, relaxed);  // its buffer is about to be overwritten

    // A take lasts a minute at most at the rate it is recorded at. The buffers keep the size that
    // the highest rate since loading needed (a take from then must survive a drop of the rate),
    // so at a lower rate they alone would let it run on for longer.
    const int bars = barsForLengthChoice (recordLengthParam->load (relaxed));
    const double rate = hostSampleRate.load (relaxed);
    const auto minute = (long long) std::min ((double) recordCapacity, std::ceil (std::max (rate, 0.0) * maxTakeSeconds));
    if (bars == 0)
    {
        recordTargetLength = (int) minute;
    }
    else
    {
        const double barFrames = rate * 240.0 / std::max ((double) bpmParam->load (relaxed), 1.0);
        recordTargetLength = (int) std::min (minute, std::max (1LL, std::llround (bars * barFrames)));
    }

    takeLengths[recordIndex].store (0, relaxed);
    takeSampleRates[recordIndex].store (rate, relaxed);
    recorderPosition.store (0, relaxed);
    recordPending = false;
    countInRemaining = 0;
    isArmed.store (false, relaxed);

    // Before the first prepare the capacity is 0 and nothing is recorded.
    recordWriting = recordTargetLength > 0 && recordCapacity > 0;
    isRecording.store (recordWriting, std::memory_order_release);

    // The prepared drag-out file no longer shows the latest take.
    forgetDragOutFile();
}

void KorvaneAudioProcessor::forgetDragOutFile()
{
    // Called after the change of take is published (`isRecording`, `lastTake`). The serial moves
    // first, then the flag. An export job reads the serial before it looks at the recorder: if
    // it saw this step, the seq_cst increment carries the change before it, and the job waits for
    // the recording or copies the take that is latest now; if not, the serial differs when the
    // job completes. The completion sets the flag and then checks the serial, so in either
    // interleaving with this step a stale file ends up not ready.
    takeSerial.fetch_add (1);
    dragFileReady.store (false);
}

void KorvaneAudioProcessor::finishRecording()
{
    constexpr auto relaxed = std::memory_order_relaxed;

    if (recordWriting && recordIndex >= 0 && recordWritePos > 0)
    {
        takeLengths[recordIndex].store (recordWritePos, relaxed);
        takeSampleRates[recordIndex].store (hostSampleRate.load (relaxed), relaxed);
        const int old = lastTake.load (relaxed);
        previousTake.store (old == recordIndex ? -1 : old, relaxed);
        lastTake.store (recordIndex, relaxed);
    }
    // A take of 0 frames is dropped; the take before it stays forgotten.

    recordWriting = recordPending = false;
    recordIndex = -1;
    countInRemaining = 0;
    isArmed.store (false, relaxed);
    isRecording.store (false, std::memory_order_release);
}

//==============================================================================
void KorvaneAudioProcessor::mixTakePreview (juce::AudioBuffer<float>& output, int numSamples)
{
    constexpr auto relaxed = std::memory_order_relaxed;

    if (previewIndex < 0 && ! previewActive)
    {
        previewGain = 0.0f;
        isPreviewing.store (false, relaxed);
        return;
    }

    const double hostRate = hostSampleRate.load (relaxed);
    const int fade = (int) std::max (1LL, std::llround (hostRate * 0.002));
    const float step = 1.0f / (float) fade;

    const int index = previewIndex;
    const bool validIndex = index == 0 || index == 1;
    const int length = validIndex ? std::min (takeLengths[index].load (relaxed),
                                              recordBuffers[index].getNumSamples())
                                  : 0;

    // A take recorded at another output rate is stepped through at its own rate, so it keeps
    // its pitch; its edge fades last 2 ms of its own frames.
    const double takeRate = validIndex ? takeSampleRates[index].load (relaxed) : 0.0;
    const bool sameRate = ! (takeRate > 0.0 && hostRate > 0.0) || takeRate == hostRate;
    const double increment = sameRate ? 1.0 : takeRate / hostRate;
    const double edgeFade = sameRate ? (double) fade
                                     : (double) std::max (1LL, std::llround (takeRate * 0.002));

    const int outChannels = output.getNumChannels();
    float* out0 = outChannels > 0 ? output.getWritePointer (0) : nullptr;
    float* out1 = outChannels > 1 ? output.getWritePointer (1) : nullptr;
    const float* take0 = length > 0 ? recordBuffers[index].getReadPointer (0) : nullptr;
    const float* take1 = length > 0 ? recordBuffers[index].getReadPointer (1) : nullptr;

    for (int i = 0; i < numSamples; ++i)
    {
        previewGain = previewActive ? std::min (1.0f, previewGain + step)
                                    : std::max (0.0f, previewGain - step);

        if (previewIndex >= 0 && previewReadPos < length && previewGain > 0.0f && out0 != nullptr)
        {
            const int pos = previewReadPos;
            const float edge = (float) std::min ({ (double) (length - pos) / edgeFade,
                                                   (double) (pos + 1) / edgeFade, 1.0 });
            const float w = edge * previewGain;

            float s0 = take0[pos], s1 = take1[pos];
            if (previewFraction > 0.0)
            {
                const int next = std::min (pos + 1, length - 1);
                const float frac = (float) previewFraction;
                s0 += frac * (take0[next] - s0);
                s1 += frac * (take1[next] - s1);
            }

            out0[i] = (1.0f - w) * out0[i] + w * s0;
            if (out1 != nullptr)
                out1[i] = (1.0f - w) * out1[i] + w * s1;

            if (sameRate)
            {
                ++previewReadPos;
            }
            else
            {
                previewFraction += increment;
                const double whole = std::floor (previewFraction);
                previewReadPos += (int) whole;
                previewFraction -= whole;
            }
            recorderPosition.store (previewReadPos, relaxed);

            if (previewActive && previewReadPos >= length)
                previewActive = false;  // the end fades out
        }

        if (previewGain <= 0.0f && ! previewActive)
            previewIndex = -1;
    }

    if (! previewActive && previewGain <= 0.0f)
        isPreviewing.store (false, relaxed);
}

void KorvaneAudioProcessor::copyOutputToTake (const juce::AudioBuffer<float>& output, int numSamples)
{
    constexpr auto relaxed = std::memory_order_relaxed;

    // Not taken: the export job is closing the recording, which ends with the previous block.
    const RecorderHold::Attempt hold { recorderHold };
    if (! hold)
        return;

    if (! recordWriting || recordIndex < 0)
        return;

    // The target never exceeds the capacity; the buffer's own size is the last safeguard.
    auto& target = recordBuffers[recordIndex];
    const int end = std::min (recordTargetLength, target.getNumSamples());
    const int start = juce::jlimit (0, std::max (0, numSamples), recordStartOffset);
    const int n = std::min (numSamples - start, end - recordWritePos);

    if (n > 0 && output.getNumChannels() > 0)
    {
        // A mono output is stored in both channels. An output flagged as clear copies silence.
        target.copyFrom (0, recordWritePos, output, 0, start, n);
        target.copyFrom (1, recordWritePos, output, output.getNumChannels() > 1 ? 1 : 0, start, n);
        recordWritePos += n;
        recorderPosition.store (recordWritePos, relaxed);
        takeLengths[recordIndex].store (recordWritePos, relaxed);
    }

    if (recordWritePos >= end)
        finishRecording();
}

//==============================================================================
double KorvaneAudioProcessor::getRecorderPositionSeconds() const
{
    constexpr auto relaxed = std::memory_order_relaxed;
    const double position = (double) recorderPosition.load (relaxed);

    if (isRecording.load (relaxed))
    {
        const double rate = hostSampleRate.load (relaxed);
        return rate > 0.0 ? position / rate : 0.0;
    }

    const int latest = lastTake.load (relaxed);
    if (latest != 0 && latest != 1)
        return 0.0;
    const double rate = takeSampleRates[latest].load (relaxed);
    return rate > 0.0 ? position / rate : 0.0;
}

double KorvaneAudioProcessor::getLastTakeSeconds() const
{
    constexpr auto relaxed = std::memory_order_relaxed;
    const int latest = lastTake.load (relaxed);
    if (latest != 0 && latest != 1)
        return 0.0;
    const double rate = takeSampleRates[latest].load (relaxed);
    return rate > 0.0 ? (double) takeLengths[latest].load (relaxed) / rate : 0.0;
}
