#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <array>
#include <atomic>
#include <functional>
#include <limits>
#include <memory>

#include "engine/ChunkControls.h"
#include "engine/Deck.h"
#include "engine/SampleHandoff.h"
#include "engine/SampleLoadWorker.h"
#include "patterns/LiveTake.h"
#include "patterns/PatternPlayer.h"
#include "patterns/PatternSlotBank.h"
#include "processor/ParameterIDs.h"

// Recorder requests from the editor, taken by the audio thread by exchanging them with `none`.
enum class RecorderCommand : int { none = 0, record = 1, stop = 2, play = 3, clear = 4, undo = 5 };

class KorvaneAudioProcessor : public juce::AudioProcessor,
                              public juce::ChangeBroadcaster,
                              public juce::AudioProcessorValueTreeState::Listener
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
    // Hosts list the one program by name, and validators report an empty one.
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    // Seconds per grid step at the plug-in's own tempo; the waveform view snaps markers to it.
    double getGridStepSeconds() const;

    // Listens to `keyFader` and `bpmSync` for the KEY = FADER rule (see keyFaderRuleTimer).
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    //==============================================================================
    // Sample loading. loadSampleAsync queues a background load (decode, resample to the host
    // rate) and returns at once; the callback, when given, runs on the message thread with the
    // empty string on success or the failure text, and never after the processor is gone.
    void loadSampleAsync (juce::File file, bool resetLoop, std::function<void (juce::String)> callback = {});

    // Message thread: hands a loaded sample to the audio thread. False when the hand-off queue
    // is full; nothing changes then. sameFileForNewRate marks the playing file loaded again for
    // the host's new rate: when it still is the file that plays, the deck goes on through the
    // same material without a restart.
    bool installSample (std::shared_ptr<SampleData> sample, const juce::String& path, bool resetLoop,
                        bool sameFileForNewRate = false);

    juce::String getCurrentSamplePath() const;

    // Fills a sequencer slot (0 .. 11, played by the notes 60 .. 71) with a copy of `preset`,
    // published to the audio thread like every install; another slot changes nothing. Message
    // thread.
    void setPattern (int slot, const KorvanePatternPreset& preset);

    //==============================================================================
    // Block processing helpers, audio thread only.
    // Renders output samples start .. start + count - 1 of the current block in chunks.
    void renderRange (int start, int count);
    // The deck may sound.
    bool isGateOpen() const;
    // Asks the deck to jump to the host's beat; false when the beat cannot be known. A lock
    // that succeeds keeps the loop on the beat from then on (followHostBeat).
    bool lockToHostBeat();

    // Told about every chunk's control record right before the deck renders it. Tests watch
    // chunking and control ramps through it; set it only while no block is processed.
    struct ChunkObserver
    {
        virtual ~ChunkObserver() = default;
        virtual void chunkRendered (int chunkStart, int numFrames, const DeckSettings& settings) = 0;
    };
    ChunkObserver* chunkObserver = nullptr;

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

    // The tempo and rate the patterns play at, for the sequencer's lanes and their conversions:
    // the host's tempo while the patterns follow it (0 while they play at `bpm`, which the views
    // read live), and the deck's rate factor. One atomic, so that a view never pairs one block's
    // tempo with another's rate; relaxed, as nothing else is read through it and a view a block
    // behind draws what that block played.
    struct PatternTempo
    {
        float hostBpm = 0.0f;
        float rateFactor = 1.0f;
    };
    std::atomic<PatternTempo> uiPatternTempo { PatternTempo {} };
    static_assert (std::atomic<PatternTempo>::is_always_lock_free, "the audio thread publishes it");

    // The turntable; audio thread only (and prepare).
    DeckVoice deck;

    // Live takes: the message thread arms, stops and collects through the capture's own calls;
    // the block applies its commands and records (LiveTakeSteps.cpp).
    LiveTakeCapture take;

    // MIDI and control state kept between blocks; audio thread only (and prepare, which the
    // host never runs concurrently with processing).
    std::array<bool, 128> heldNotes {};
    int heldNoteCount = 0;
    int lastNote = -1;
    bool prevTrigger = false;
    float prevPlay = 0.0f;
    float prevSpeed = 1.0f, prevCrossfader = 1.0f, prevHandSpeed = 0.0f;
    bool prevReverse = false, prevKeyFader = false, prevSyncActive = false, prevHostPlaying = false;
    FaderLagWindows lagWindows;  // cutEdgeFrames, faderSettleFrames, prevCutActive, prevMouseCutOpen
    bool rampsPrimed = false;
    float midiSpeed = 1.0f, midiCrossfader = 1.0f, pitchBendRatio = 1.0f;
    bool midiSpeedActive = false, pitchBendActive = false, midiCrossfaderActive = false;
    bool midiReverseActive = false, midiReverse = false, midiTouch = false;
    int activeCutBinding = 0;
    bool midiCutHeld = false;
    juce::Random random;

    // Beat sync between blocks: the host's transport as the blocks before read it; whether the
    // loop has joined the beat and is kept on it (and the markers it joined with); whether a
    // lock waits for the host's position to be known, or for a rate the deck can follow again;
    // the rate trim that keeps a locked loop on the beat; a new lock owed to a change the user
    // made (a new sample, the loop's own tempo turned, with how long the knob has rested since).
    // Audio thread only (and prepare).
    HostTransport hostTransport;
    bool beatLocked = false;
    float lockedLoopStart = 0.0f, lockedLoopEnd = 1.0f;
    bool lockWaiting = false;
    bool lockWaitsForRate = false;
    bool lockAskedThisBlock = false;
    BeatPhaseTrim beatTrim;
    bool relockForNewSample = false;
    bool hostWasSteady = false;  // the previous block's host played on steadily (HostPosition::steady)
    bool relockAfterBpm = false;
    // How long the `bpm` knob has been still, and was still before its last move.
    double bpmStillSeconds = std::numeric_limits<double>::infinity();
    double bpmStillBeforeSeconds = std::numeric_limits<double>::infinity();
    float lastBpm = 0.0f;  // the previous block's `bpm` (at least 1); 0 after prepare

    // The sequencer's twelve slots and the pattern that plays. The bank is written on the
    // message thread and read lock-free by the audio thread; the player is the audio thread's.
    PatternSlotBank patternBank;
    PatternPlayer patternPlayer;
    int patternNote = -1;
    float patternStartNeedle = 0.5f;
    // The deck's platter travel from which a backspin turns the platter back: the note, or the
    // repeat that last took the needle back to the start. The platter's, not the needle's: in
    // BOUNCE the needle's way through the sample turns at each edge while the platter turns on.
    double patternSpinBackFrom = 0.0;
    double patternStartTravel = 0.0;  // the deck's platter travel where the pattern's path starts
    bool patternPathHeld = false;     // the needle was held to the path in the chunk before
    // The platter as the pattern began with it (see patternPlatterAtStart). Each pass of a held
    // pattern that takes the needle back to its start begins from it again, so that every pass
    // plays as the first one, which is the pass the lanes draw.
    PatternPlatter patternStartPlatter;

    //==============================================================================
    // Output recorder (Recorder.cpp). The editor posts commands and reads the published
    // fields; everything else belongs to the audio thread and to prepare, which the host never
    // runs concurrently with processing.

    // Stores a REC/STOP/PLAY/CLEAR/UNDO request for the next block. While an export runs only
    // STOP is stored. Returns whether an export is running. Message thread.
    bool postRecorderCommand (int command);

    // The recorder's steps inside a block, in the order the block calls them: the command step
    // near its start, the take preview after rendering, the recording copy last.
    void applyRecorderCommand (int numSamples);
    void mixTakePreview (juce::AudioBuffer<float>& output, int numSamples);
    void copyOutputToTake (const juce::AudioBuffer<float>& output, int numSamples);

    void beginRecording();
    void finishRecording();
    // The latest take changed (a recording began, UNDO, CLEAR): a prepared drag-out file is no
    // longer ready. Audio thread, after the change is published.
    void forgetDragOutFile();

    double getRecorderPositionSeconds() const;
    double getLastTakeSeconds() const;

    // The take buffers are resized only by prepare, never while an export copies them:
    // `exportBusy`, `exportWaiting` and `rateChanging` form a sequentially consistent handshake
    // between the two.
    juce::AudioBuffer<float> recordBuffers[2];
    int recordCapacity = 0;

    // The longest take, at any rate.
    static constexpr double maxTakeSeconds = 60.0;

    // Published for the editor and the export job. The audio thread writes them with relaxed
    // stores and publishes a closed take by storing `isRecording` = false with release order;
    // the export job loads `isRecording` with acquire order before it reads a take.
    std::atomic<int> takeLengths[2] { { 0 }, { 0 } };
    std::atomic<double> takeSampleRates[2] { { 0.0 }, { 0.0 } };
    std::atomic<int> lastTake { -1 }, previousTake { -1 };
    std::atomic<int> recorderPosition { 0 };
    std::atomic<bool> isRecording { false }, isArmed { false }, isPreviewing { false };

    std::atomic<int> recorderCommand { (int) RecorderCommand::none };
    std::atomic<bool> exportBusy { false }, exportWaiting { false }, rateChanging { false };

    // Who may change the recording state below. The audio thread takes it for each recorder step
    // of a block and never waits for it: when it is taken, the step waits for the next block.
    // The export job takes it only to close a recording itself, between two blocks, because a
    // host that has stopped calling processBlock would never take the export's STOP; prepare,
    // which never runs beside a block, takes it to close a recording before it resizes the take
    // buffers. Acquire on taking and release on giving it back order the plain fields between
    // the three.
    struct RecorderHold
    {
        bool tryTake() noexcept { return ! held.exchange (true, std::memory_order_acquire); }
        void release() noexcept { held.store (false, std::memory_order_release); }

        // Tries once; gives the hold back at the end of the scope when it got it.
        struct Attempt
        {
            explicit Attempt (RecorderHold& h) noexcept : hold (h), taken (h.tryTake()) {}
            ~Attempt() { if (taken) hold.release(); }
            explicit operator bool() const noexcept { return taken; }
            RecorderHold& hold;
            const bool taken;
            JUCE_DECLARE_NON_COPYABLE (Attempt)
        };

    private:
        std::atomic<bool> held { false };
    };
    RecorderHold recorderHold;

    // Audio-thread recorder state (see recorderHold).
    int recordIndex = -1;
    int recordWritePos = 0, recordTargetLength = 0, countInRemaining = 0, recordStartOffset = 0;
    bool recordWriting = false, recordPending = false, prevRecordTouch = false;
    int previewIndex = -1, previewReadPos = 0;
    double previewFraction = 0.0;  // sub-frame read position of a take recorded at another rate
    float previewGain = 0.0f;
    bool previewActive = false;

    //==============================================================================
    // WAV export and drag-out files (Export.cpp).

    // Writes the latest take to `file` in the background. A refusal calls the callback at once
    // on the calling thread and returns false; otherwise the callback gets the outcome later
    // on the message thread (empty on success). Message thread.
    bool startExport (juce::File file, int bitsPerSample, bool trimSilence, bool normalize,
                      bool forDragOut, std::function<void (juce::String)> callback);
    bool exportToFile (const juce::File& file, int bitsPerSample, bool trimSilence, bool normalize,
                       std::function<void (juce::String)> callback);
    bool exportForDragOut (std::function<void (juce::String)> callback);

    // A new, time-stamped file in the recordings folder; creates nothing on disk.
    static juce::File makeDragOutFile();

    // The finished drag-out WAV of the latest take, or an empty File; also empty once the file
    // at its path is no longer the one the export wrote. Message thread.
    juce::File getDragOutFile() const;

    // A file as it stands: where it lives (device and inode), its size and its modification
    // time. A file emptied, rewritten or replaced shows another stamp; a path without a plain
    // file (nothing, a folder, a link) shows the empty stamp.
    struct FileStamp
    {
        juce::int64 device = 0, inode = 0, size = -1, modified = 0;

        bool isFile() const { return size >= 0; }
        bool operator== (const FileStamp& o) const
        {
            return device == o.device && inode == o.inode && size == o.size && modified == o.modified;
        }
    };
    static FileStamp stampOf (const juce::File&);

    // Cleared by the audio thread when a recording begins, so it is atomic; set only by the
    // export completion on the message thread, which alone writes `dragFilePath` and
    // `dragFileStamp` (the file as the export wrote it).
    std::atomic<bool> dragFileReady { false };
    juce::String dragFilePath;
    FileStamp dragFileStamp;

    // Counts changes of which take is the latest (a recording beginning, UNDO, CLEAR). A
    // drag-out file becomes ready only if no change happened since its job began to look at
    // the recorder.
    std::atomic<juce::uint32> takeSerial { 0 };

    //==============================================================================
    // Sample hand-off and loading. The queue carries samples to the audio thread; they are
    // freed on the message thread only.
    SampleHandoffQueue handoff;
    juce::AudioFormatManager formatManager;
    juce::AudioThumbnailCache thumbnailCache { 3 };
    juce::AudioThumbnail thumbnail { 512, formatManager, thumbnailCache };

    //==============================================================================
    std::atomic<bool> shuttingDown { false };

private:
    // The KEY = FADER rule: KEY = FADER always comes with BPM sync. Turning KEY = FADER on, or
    // BPM sync off while KEY = FADER is on, turns BPM sync (back) on shortly after, on the message
    // thread. parameterChanged may run on the audio thread, and JUCE 7's AsyncUpdater posts its
    // message under a lock, so parameterChanged only raises `keyFaderRuleRequested` and this
    // 10 ms message-thread timer carries the rule out. Do not hand it back to an AsyncUpdater.
    struct KeyFaderRuleTimer : juce::Timer
    {
        explicit KeyFaderRuleTimer (KorvaneAudioProcessor& p) : owner (p) {}
        void timerCallback() override;
        KorvaneAudioProcessor& owner;
    };

    static constexpr int keyFaderRuleIntervalMs = 10;

    // Message thread: BPM sync goes on when KEY = FADER is on and BPM sync is off at this moment;
    // a change undone before the timer came round therefore does nothing.
    void keepBpmSyncOnUnderKeyFader();

    void cacheRawParameters();
    void alignParametersWithTheirValues();
    void resetControlStateForPrepare();
    void reloadSampleForRate (double sampleRate);

    // Queues a load; sameFileForNewRate marks the playing file loaded again for a new host rate.
    void queueSampleLoad (juce::File file, bool resetLoop, std::function<void (juce::String)> callback,
                          bool sameFileForNewRate);
    static void runSampleLoad (juce::AudioFormatManager& formats, const std::atomic<bool>& stop,
                               juce::WeakReference<KorvaneAudioProcessor> weak, juce::File file, double hostRate,
                               bool resetLoop, bool sameFileForNewRate, std::function<void (juce::String)> callback,
                               juce::uint64 request);
    static void postLoadError (std::function<void (juce::String)> callback,
                               juce::WeakReference<KorvaneAudioProcessor> weak, juce::String text, juce::uint64 request,
                               juce::String path);
    // Message thread, once a load request has been installed or has failed (naming the file).
    void settleLoadRequest (juce::uint64 request, const juce::String& failedPath = {});
    bool isLatestLoadRequest (juce::uint64 request) const;

    // Block steps.
    void takeNewestSample();
    void followCutMidiBinding();
    void followPlayParameter();
    void followHostBeat (bool loopPlaying, bool needleIsTheUsers);
    bool loopStaysAsLocked (bool loopPlaying) const;
    bool deckFollowsHostRate() const;
    void keepLockedLoopOnBeat (bool needleIsTheUsers);
    // Seconds of material the platter has still to move beyond one turning steadily at the
    // motor's speed for this block: what a spin-up or the inertia still owes a lock.
    double platterTravelStillToCome() const;
    // The loop leaves the beat on purpose (a cue, the needle moved, a new sample, a pattern): no
    // lock waits to take hold again, and none asked for earlier in the block lands.
    void takeLoopOffBeat();
    MidiControls midiControls() const;
    void renderChunkWithDeck (int chunkStart, int numFrames);

    // Steps each called where the block order puts it.
    // MIDI input (MidiInput.cpp): one event, after the audio up to its position has been rendered.
    void handleMidiEvent (const juce::uint8* data, int numBytes);
    void handleController (int number, int value);
    void handleNoteOn (int note);
    void handleNoteOff (int note);
    void startPattern (int note, const KorvanePatternPreset& preset);
    void releasePattern();
    // Live takes: the command and the start by hand at the block start, the capture per chunk.
    void applyLiveTakeStepsAtBlockStart();
    void feedLiveTake (int numFrames);
    bool isLiveTakeRecording() const { return take.isRecording(); }
    // Pattern playback (PatternMode.cpp): release when the sequencer is switched off, the
    // per-chunk pattern mode, and the published pattern state.
    bool isPatternPlaying() const;
    void releasePatternWhenSequencerOff();
    void renderPatternChunk (int chunkStart, int numFrames, const ChunkReadings& now);
    void renderPatternPart (int chunkStart, int numFrames, const ChunkReadings& now);
    void followSlotAtWrap();
    // Where the sample that crossed a pass's end leaves a pattern that takes the needle back:
    // how far into the new pass it took the needle, in loop lengths, and the platter, as that
    // share of the pass's first sample moves them from the platter the pass starts with.
    struct PassStart
    {
        double needle = 0.0;
        PatternPlatter platter;
    };
    PassStart newPassStart() const;
    // How the platter follows a pattern (the poles of its smoothing while driven and spinning
    // up); the platter a pattern starts with, as the lanes draw it; the note that starts it
    // there; and the platter set so.
    PlatterPoles platterPolesFor (const KorvanePatternPreset& preset) const;
    PatternPlatter platterToStart (const KorvanePatternPreset& preset) const;
    void startPatternPlatter (const KorvanePatternPreset& preset);
    void turnPlatterAs (const PatternPlatter& platter);
    void publishPatternState();
    // Shared by patterns and takes: the tempo in effect (the host's whenever it gives one) over
    // 60, and the loop region's length in seconds of material (0 without a sample).
    double beatsPerSecondInEffect() const;
    double loopRegionSeconds() const;

    // Block-local values shared by the steps and the chunks; audio thread only.
    BlockControls block;
    juce::AudioBuffer<float>* blockBuffer = nullptr;
    float handStart = 0.0f;  // hand speed at the start of the next chunk

    // Guards the two paths, the installed rate and the tree's sample path against prepare and
    // state saving and restoring, which may run on other threads than the message thread.
    juce::CriticalSection samplePathLock;
    static inline const juce::Identifier samplePathProperty { "samplePath" };  // in the state tree
    // In a saved state only, beside `samplePath`, for a path that is not valid UTF-8 (see State.cpp).
    static inline const juce::Identifier samplePathBytesProperty { "samplePathBytes" };
    juce::String currentSamplePath;    // the installed sample's file
    double currentSampleRate = 0.0;    // the installed sample's rate
    juce::uint64 latestLoadRequest = 0;  // counts load requests; names the latest one
    bool latestLoadSettled = true;       // the latest request has been installed or has failed

    struct ExportJob;
    void runExport (ExportJob&);
    static void finishExport (juce::WeakReference<KorvaneAudioProcessor> processor, const juce::String& path,
                              const FileStamp& written, bool forDragOut,
                              const std::function<void (juce::String)>& callback, const juce::String& outcome,
                              juce::uint32 serialAtCopy);

    // Never killed: closing leaves a load that ignores its stop flag to end on its own.
    SampleLoadWorker loaderPool;
    juce::ThreadPool exportPool { 1 };
    // Raised by parameterChanged on any thread, taken by keyFaderRuleTimer. Release on raising,
    // acquire on taking: the timer then reads at least the parameter change that raised it.
    std::atomic<bool> keyFaderRuleRequested { false };
    KeyFaderRuleTimer keyFaderRuleTimer { *this };

    JUCE_DECLARE_WEAK_REFERENCEABLE (KorvaneAudioProcessor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KorvaneAudioProcessor)
};
