#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <array>
#include <atomic>

#include "processor/ParameterIDs.h"

// Recorder requests from the editor, taken by the audio thread by exchanging them with `none`.
enum class RecorderCommand : int { none = 0, record = 1, stop = 2, play = 3, clear = 4, undo = 5 };

class KorvaneAudioProcessor : public juce::AudioProcessor,
                              public juce::ChangeBroadcaster,
                              public juce::AudioProcessorValueTreeState::Listener,
                              public juce::AsyncUpdater
{
public:
    KorvaneAudioProcessor();
    ~KorvaneAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override { return "Korvane Plugin"; }
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    // Seconds per grid step at the plug-in's own tempo; the waveform view snaps markers to it.
    double getGridStepSeconds() const;

    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void handleAsyncUpdate() override;

    //==============================================================================
    juce::AudioProcessorValueTreeState parameters;

    // Plain parameter values, read lock-free by the audio thread and the views.
    std::atomic<float>* speedParam = nullptr;
    std::atomic<float>* reverseParam = nullptr;
    std::atomic<float>* crossfaderParam = nullptr;
    std::atomic<float>* sampleGainParam = nullptr;
    std::atomic<float>* boundaryModeParam = nullptr;
    std::atomic<float>* inertiaParam = nullptr;
    std::atomic<float>* playParam = nullptr;
    std::atomic<float>* triggerParam = nullptr;
    std::atomic<float>* loopStartParam = nullptr;
    std::atomic<float>* loopEndParam = nullptr;
    std::atomic<float>* bpmParam = nullptr;
    std::atomic<float>* triggerModeParam = nullptr;
    std::atomic<float>* gridDivParam = nullptr;
    std::atomic<float>* snapParam = nullptr;
    std::atomic<float>* motorParam = nullptr;
    std::atomic<float>* spinUpParam = nullptr;
    std::atomic<float>* brakeParam = nullptr;
    std::atomic<float>* faderCurveParam = nullptr;
    std::atomic<float>* faderLagParam = nullptr;
    std::atomic<float>* keyFaderParam = nullptr;
    std::atomic<float>* bpmSyncParam = nullptr;
    std::atomic<float>* handSpeedParam = nullptr;
    std::atomic<float>* mouseTouchParam = nullptr;
    std::atomic<float>* dragModeParam = nullptr;
    std::atomic<float>* mouseInvertParam = nullptr;
    std::atomic<float>* mouseSensitivityParam = nullptr;
    std::atomic<float>* handSmoothingParam = nullptr;
    std::atomic<float>* mouseCutParam = nullptr;
    std::atomic<float>* mouseCutOpenParam = nullptr;
    std::atomic<float>* cutMidiBindingParam = nullptr;
    std::atomic<float>* recordLengthParam = nullptr;
    std::atomic<float>* recordStartParam = nullptr;
    std::atomic<float>* recordTrimParam = nullptr;
    std::atomic<float>* recordNormalizeParam = nullptr;
    std::array<std::atomic<float>*, 7> cueParams {};
    std::array<std::atomic<float>*, 3> cueEnabledParams {};
    std::atomic<float>* seqEnabledParam = nullptr;
    std::atomic<float>* seqMomentumParam = nullptr;
    std::atomic<float>* seqSpreadParam = nullptr;
    std::atomic<float>* seqReleaseParam = nullptr;

    //==============================================================================
    // Engine state shared with the views. Display-only values are relaxed atomics: a view
    // that reads one a frame late draws the same picture.
    std::atomic<double> hostSampleRate { 44100.0 };
    std::atomic<bool> resyncPlayParam { true };
    std::atomic<bool> keyCutHeld { false };        // written by the editor's key poll
    std::atomic<bool> midiLearnArmed { false };
    std::atomic<int> learnedCutBinding { 0 };
    std::atomic<bool> uiDeckActive { false };
    std::atomic<int> uiPatternNote { -1 };
    std::atomic<float> uiPatternProgress { 0.0f };

    // MIDI and control state kept between blocks; audio thread only (and prepare, which the
    // host never runs concurrently with processing).
    std::array<bool, 128> heldNotes {};
    int heldNoteCount = 0;
    int lastNote = -1;
    bool prevTrigger = false;
    float prevPlay = 0.0f;
    float prevSpeed = 1.0f, prevCrossfader = 1.0f, prevHandSpeed = 0.0f;
    bool prevReverse = false, prevKeyFader = false, prevSyncActive = false, prevHostPlaying = false;
    int cutEdgeFrames = 0, faderSettleFrames = 0;
    bool prevCutActive = false, prevMouseCutOpen = false, rampsPrimed = false;
    float midiSpeed = 1.0f, midiCrossfader = 1.0f, pitchBendRatio = 1.0f;
    bool midiSpeedActive = false, pitchBendActive = false, midiCrossfaderActive = false;
    bool midiReverseActive = false, midiReverse = false, midiTouch = false;
    int activeCutBinding = 0;
    bool midiCutHeld = false;
    juce::Random random;
    int patternNote = -1;
    float patternStartNeedle = 0.5f;
    double patternStartClock = 0.0;

    //==============================================================================
    // Output recorder. The take buffers are resized only by prepare, never while an export
    // copies them: `exportBusy`, `exportWaiting` and `rateChanging` form a sequentially
    // consistent handshake between the two.
    juce::AudioBuffer<float> recordBuffers[2];
    int takeLengths[2] { 0, 0 };
    double takeSampleRates[2] { 0.0, 0.0 };
    int lastTake = -1, previousTake = -1;
    std::atomic<int> recorderCommand { (int) RecorderCommand::none };
    std::atomic<bool> isRecording { false }, isArmed { false }, isPreviewing { false };
    std::atomic<bool> exportBusy { false }, exportWaiting { false }, rateChanging { false };
    int recordCapacity = 0;

    //==============================================================================
    std::atomic<bool> shuttingDown { false };
    std::atomic<bool> keyFaderRulePending { false };

private:
    // Carries out a Key = Fader request noted by parameterChanged, on the message thread.
    struct KeyFaderPoll : juce::Timer
    {
        explicit KeyFaderPoll (KorvaneAudioProcessor& p) : owner (p) {}
        void timerCallback() override;
        KorvaneAudioProcessor& owner;
    };

    void cacheRawParameters();
    void resetControlStateForPrepare();

    juce::ThreadPool loaderPool { 1 };
    juce::ThreadPool exportPool { 1 };
    KeyFaderPoll keyFaderPoll { *this };

    JUCE_DECLARE_WEAK_REFERENCEABLE (KorvaneAudioProcessor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KorvaneAudioProcessor)
};
