#include "processor/KorvaneAudioProcessor.h"
#include "editor/KorvaneAudioProcessorEditor.h"

#include <cmath>

KorvaneAudioProcessor::KorvaneAudioProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "STATE", createParameterLayout())
{
    // JUCE creates the weak-reference master lazily and without synchronisation; background
    // jobs take references from their own threads, so create it while only we can see it.
    masterReference.getSharedPointer (this);

    cacheRawParameters();
    patternBank.resetPatternSlots();

    // The tree's raw default of `speed` is its default pushed through the mapping unsnapped
    // (0.99999988); seat it through the parameter so that normal speed is exactly 1.
    if (auto* p = parameters.getParameter (ParamIDs::speed))
        p->setValueNotifyingHost (p->getDefaultValue());

    parameters.addParameterListener (ParamIDs::keyFader, this);
    parameters.addParameterListener (ParamIDs::bpmSync, this);
    keyFaderRuleTimer.startTimer (keyFaderRuleIntervalMs);

    formatManager.registerBasicFormats();
}

KorvaneAudioProcessor::~KorvaneAudioProcessor()
{
    keyFaderRuleTimer.stopTimer();
    parameters.removeParameterListener (ParamIDs::keyFader, this);
    parameters.removeParameterListener (ParamIDs::bpmSync, this);
    shuttingDown.store (true);
    // The thumbnail cache's thread is JUCE's: destroying the cache waits up to 2 s for it and then
    // kills it. It is told to end now, so that it has ended long before (it only ever works on a
    // slice of a sample held in memory), whatever the machine is doing meanwhile.
    thumbnailCache.getTimeSliceThread().signalThreadShouldExit();
    loaderPool.close (SampleLoadWorker::closeGraceMs);
    exportPool.removeAllJobs (true, -1);
    masterReference.clear();
}

void KorvaneAudioProcessor::cacheRawParameters()
{
    namespace P = ParamIDs;
    auto raw = [this] (const char* id)
    {
        auto* value = parameters.getRawParameterValue (id);
        jassert (value != nullptr);
        return value;
    };

    speedParam = raw (P::speed);
    reverseParam = raw (P::reverse);
    crossfaderParam = raw (P::crossfader);
    sampleGainParam = raw (P::sampleGain);
    boundaryModeParam = raw (P::boundaryMode);
    inertiaParam = raw (P::inertia);
    playParam = raw (P::play);
    triggerParam = raw (P::trigger);
    loopStartParam = raw (P::loopStart);
    loopEndParam = raw (P::loopEnd);
    bpmParam = raw (P::bpm);
    triggerModeParam = raw (P::triggerMode);
    gridDivParam = raw (P::gridDiv);
    snapParam = raw (P::snap);
    motorParam = raw (P::motor);
    spinUpParam = raw (P::spinUp);
    brakeParam = raw (P::brake);
    faderCurveParam = raw (P::faderCurve);
    faderLagParam = raw (P::faderLag);
    keyFaderParam = raw (P::keyFader);
    bpmSyncParam = raw (P::bpmSync);
    handSpeedParam = raw (P::handSpeed);
    mouseTouchParam = raw (P::mouseTouch);
    dragModeParam = raw (P::dragMode);
    mouseInvertParam = raw (P::mouseInvert);
    mouseSensitivityParam = raw (P::mouseSensitivity);
    handSmoothingParam = raw (P::handSmoothing);
    mouseCutParam = raw (P::mouseCut);
    mouseCutOpenParam = raw (P::mouseCutOpen);
    cutMidiBindingParam = raw (P::cutMidiBinding);
    recordLengthParam = raw (P::recordLength);
    recordStartParam = raw (P::recordStart);
    recordTrimParam = raw (P::recordTrim);
    recordNormalizeParam = raw (P::recordNormalize);
    for (size_t i = 0; i < cueParams.size(); ++i)
        cueParams[i] = raw (P::cues[i]);
    for (size_t i = 0; i < cueEnabledParams.size(); ++i)
        cueEnabledParams[i] = raw (P::cueEnabled[i]);
    seqEnabledParam = raw (P::seqEnabled);
    seqMomentumParam = raw (P::seqMomentum);
    seqSpreadParam = raw (P::seqSpread);
    seqReleaseParam = raw (P::seqRelease);
}

//==============================================================================
bool KorvaneAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    return out == juce::AudioChannelSet::stereo() || out == juce::AudioChannelSet::mono();
}

juce::AudioProcessorEditor* KorvaneAudioProcessor::createEditor()
{
    return new KorvaneAudioProcessorEditor (*this);
}

//==============================================================================
void KorvaneAudioProcessor::prepareToPlay (double sampleRate, int)
{
    rateChanging.store (true);
    {
        // An export job may be closing the recording at this very moment; it holds the recorder
        // for no longer than that.
        while (! recorderHold.tryTake())
            juce::Thread::yield();
        finishRecording();
        recorderHold.release();
    }

    while (exportWaiting.load())
        juce::Thread::sleep (1);

    previewActive = false;
    isPreviewing.store (false);
    previewGain = 0.0f;
    hostSampleRate.store (sampleRate);

    // The take buffers only grow: a take recorded at a higher rate must survive a later
    // prepare at a lower one.
    recordCapacity = std::max (recordCapacity, (int) std::ceil (sampleRate * maxTakeSeconds));
    for (int i = 0; i < 2; ++i)
    {
        recordCapacity = std::max (recordCapacity, takeLengths[i].load());
        if (recordBuffers[i].getNumChannels() != 2 || recordBuffers[i].getNumSamples() < recordCapacity)
            recordBuffers[i].setSize (2, recordCapacity, true, false, true);
    }

    rateChanging.store (false);

    resetControlStateForPrepare();
    take.prepare (sampleRate);
    prepareDeck (deck, sampleRate);
    patternSpinBackFrom = deck.platterTravel;
    patternStartTravel = deck.platterTravel;
    reloadSampleForRate (sampleRate);
}

void KorvaneAudioProcessor::resetControlStateForPrepare()
{
    heldNotes.fill (false);
    heldNoteCount = 0;
    lastNote = -1;
    prevTrigger = false;
    resyncPlayParam.store (true);
    rampsPrimed = false;
    prevKeyFader = prevSyncActive = prevHostPlaying = false;
    lagWindows = {};
    prevHandSpeed = handSpeedParam->load();
    midiSpeed = midiCrossfader = pitchBendRatio = 1.0f;
    midiSpeedActive = pitchBendActive = midiCrossfaderActive = midiReverseActive = false;
    midiReverse = midiTouch = false;
    patternPlayer.reset();
    patternBank.setHeldByAudio (nullptr);
    patternNote = -1;
    hostTransport.reset();
    beatLocked = lockWaiting = lockWaitsForRate = false;
    beatTrim.reset();
    relockForNewSample = relockAfterBpm = hostWasSteady = false;
    bpmStillSeconds = bpmStillBeforeSeconds = std::numeric_limits<double>::infinity();
    lastBpm = 0.0f;
}

//==============================================================================
double KorvaneAudioProcessor::getGridStepSeconds() const
{
    static constexpr double fractionOfBeat[] = { 1.0, 0.5, 0.25 };
    const int division = juce::jlimit (0, 2, (int) (gridDivParam->load() + 0.5f));
    return 60.0 / std::max ((double) bpmParam->load(), 1.0) * fractionOfBeat[division];
}

void KorvaneAudioProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    // May run on the audio thread: only note the request, without a lock or a message; the
    // message thread's KEY = FADER timer carries it out.
    const bool keyFaderTurnedOn = parameterID == ParamIDs::keyFader && newValue > 0.5f;
    const bool syncTurnedOffUnderKeyFader = parameterID == ParamIDs::bpmSync && newValue < 0.5f
                                            && keyFaderParam->load() > 0.5f;
    if (keyFaderTurnedOn || syncTurnedOffUnderKeyFader)
        keyFaderRuleRequested.store (true, std::memory_order_release);
}

void KorvaneAudioProcessor::KeyFaderRuleTimer::timerCallback()
{
    if (owner.keyFaderRuleRequested.exchange (false, std::memory_order_acquire))
        owner.keepBpmSyncOnUnderKeyFader();
}

void KorvaneAudioProcessor::keepBpmSyncOnUnderKeyFader()
{
    if (keyFaderParam->load() > 0.5f && bpmSyncParam->load() < 0.5f)
        if (auto* sync = parameters.getParameter (ParamIDs::bpmSync))
            sync->setValueNotifyingHost (sync->convertTo0to1 (1.0f));
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new KorvaneAudioProcessor();
}
