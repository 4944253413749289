#include "editor_overlays/OverlayTestSupport.h"

#include "common/Parameters.h"
#include "common/ScratchFolder.h"
#include "editor/DragOutZone.h"
#include "engine/TakeExport.h"
#include "look/Palette.h"
#include "processor/KorvaneAudioProcessor.h"

#include <cstdlib>

#include <unistd.h>

using namespace overlays;
using Text = DragOutZone::Text;

namespace
{
// A zone on a real processor at 48 kHz whose recorder is driven block by block, with the
// documents folder inside a scratch HOME and a fake in place of the desktop's file drag.
struct DragOutZoneTest : GuiTest
{
    ScratchHome home;
    juce::File recordings = home.getFile().getChildFile ("Documents").getChildFile ("KorvaneLab").getChildFile ("Recordings");

    std::unique_ptr<KorvaneAudioProcessor> processor;
    std::unique_ptr<DragOutZone> zone;

    juce::StringArray statuses;
    juce::Array<juce::StringArray> drags;  // every external drag the zone asked for
    bool hostAcceptsDrag = true;

    void SetUp() override
    {
        processor = std::make_unique<KorvaneAudioProcessor>();
        processor->prepareToPlay (48000.0, 512);

        zone = std::make_unique<DragOutZone> (*processor, [this] (const juce::String& s) { statuses.add (s); });
        zone->setSize (160, 30);
        zone->startExternalDrag = [this] (const juce::StringArray& files)
        {
            drags.add (files);
            return hostAcceptsDrag;
        };
    }

    void TearDown() override
    {
        zone.reset();
        processor.reset();  // waits for any export still running
    }

    // One block through the recorder's steps, every sample `value`.
    void block (int frames, float value)
    {
        juce::AudioBuffer<float> output (2, frames);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (output.getWritePointer (ch), value, frames);
        processor->applyRecorderCommand (frames);
        processor->mixTakePreview (output, frames);
        processor->copyOutputToTake (output, frames);
    }

    void startRecording (int frames)
    {
        params::setPlain (processor->parameters, ParamIDs::recordStart, 0.0f);  // MANUAL
        processor->postRecorderCommand ((int) RecorderCommand::record);
        block (frames, 0.25f);
        ASSERT_TRUE (processor->isRecording.load());
    }

    void recordTake (int frames)
    {
        startRecording (frames);
        processor->postRecorderCommand ((int) RecorderCommand::stop);
        block (1, 0.0f);
        ASSERT_FALSE (processor->isRecording.load());
    }

    int lastTakeLength() const
    {
        const int t = processor->lastTake.load();
        return t < 0 ? -1 : processor->takeLengths[t].load();
    }

    bool exportIdle() const { return ! processor->exportBusy.load(); }

    void clickZone() { click (*zone, { 80.0f, 15.0f }); }

    // Presses at `from`, then drags to each point in turn (same press).
    void dragZone (juce::Point<float> from, std::initializer_list<juce::Point<float>> to)
    {
        zone->mouseDown (mouseAt (*zone, from, from));
        for (auto p : to)
            zone->mouseDrag (mouseAt (*zone, p, from, true));
    }

    // Records a take and prepares it through a click; the zone then shows DRAG WAV.
    void prepareReadyFile()
    {
        recordTake (4800);
        clickZone();
        ASSERT_TRUE (pumpUntil ([this] { return processor->dragFileReady.load(); })) << statuses.joinIntoString (" | ");
        ASSERT_TRUE (pumpUntil ([this] { return exportIdle(); }));
    }
};

int wavFrames (const juce::File& file, int& bits, bool& isFloat)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (file), true));
    if (reader == nullptr)
        return -1;
    bits = (int) reader->bitsPerSample;
    isFloat = reader->usesFloatingPointData;
    return (int) reader->lengthInSamples;
}
}

//==============================================================================
TEST_F (DragOutZoneTest, StartsAsPrepareDragWithItsTooltipCursorAnd100msRefresh)
{
    EXPECT_EQ (zone->labelText(), "PREPARE DRAG");
    EXPECT_EQ (zone->getTooltip(),
               "Click once to prepare a WAV in Documents/KorvaneLab/Recordings, then drag it into your DAW or file "
               "manager. The file is kept after closing the plugin.");
    EXPECT_EQ (zone->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::DraggingHandCursor));
    EXPECT_TRUE (zone->isTimerRunning());
    EXPECT_EQ (zone->getTimerInterval(), 100);
}

TEST_F (DragOutZoneTest, ClickWithNoTakeReportsNoTakeAndStaysPrepareDrag)
{
    clickZone();
    ASSERT_TRUE (pumpUntil ([this] { return statuses.size() > 0; }));
    EXPECT_EQ (statuses, juce::StringArray (takeExport::text::noTake));
    EXPECT_EQ (zone->labelText(), "PREPARE DRAG");
    EXPECT_FALSE (recordings.exists()) << "a failed preparation leaves no file";
}

TEST_F (DragOutZoneTest, ClickPreparesAFloatWavAndTheLabelTurnsToDragWavWithoutAStatus)
{
    recordTake (4800);
    clickZone();

    // Preparing: the label stays PREPARE DRAG until the processor reports the file.
    EXPECT_EQ (zone->labelText(), "PREPARE DRAG");
    EXPECT_EQ (processor->getDragOutFile(), juce::File());

    ASSERT_TRUE (pumpUntil ([this] { return processor->dragFileReady.load(); }));
    EXPECT_EQ (zone->labelText(), "DRAG WAV");
    EXPECT_TRUE (statuses.isEmpty()) << "success shows only through the label: " << statuses.joinIntoString (" | ");

    const auto file = processor->getDragOutFile();
    EXPECT_EQ (file.getParentDirectory(), recordings);
    EXPECT_TRUE (file.getFileName().matchesWildcard ("KorvaneLab_????????_??????_*.wav", false)) << file.getFileName();
    int bits = 0;
    bool isFloat = false;
    EXPECT_EQ (wavFrames (file, bits, isFloat), 4800);
    EXPECT_EQ (bits, 32);
    EXPECT_TRUE (isFloat);
}

TEST_F (DragOutZoneTest, ClickDuringARecordingStopsItAndPreparesTheJustFinishedTake)
{
    startRecording (3000);
    ASSERT_TRUE (processor->recorderHold.tryTake());  // as the audio thread inside a block
    clickZone();

    // Preparing (the job waits to close the take): still PREPARE DRAG, and a second click is
    // told that the first one is still at work.
    EXPECT_EQ (zone->labelText(), "PREPARE DRAG");
    clickZone();
    EXPECT_EQ (statuses, juce::StringArray ("Recorder export is already in progress."));
    statuses.clear();
    processor->recorderHold.release();

    // The audio thread's next block applies the STOP the export posted.
    block (512, 0.0f);
    ASSERT_FALSE (processor->isRecording.load());
    const int frames = lastTakeLength();
    ASSERT_GE (frames, 3000);

    ASSERT_TRUE (pumpUntil ([this] { return processor->dragFileReady.load(); })) << statuses.joinIntoString (" | ");
    int bits = 0;
    bool isFloat = false;
    EXPECT_EQ (wavFrames (processor->getDragOutFile(), bits, isFloat), frames);
    EXPECT_TRUE (statuses.isEmpty());
}

TEST_F (DragOutZoneTest, ClickWhileAnotherExportRunsReportsItAtOnce)
{
    // A file export accepted during a recording waits for the recording to close (the audio
    // thread is inside a block: the job cannot close it itself yet).
    startRecording (1000);
    ASSERT_TRUE (processor->recorderHold.tryTake());
    bool fileExportDone = false;
    ASSERT_TRUE (processor->exportToFile (home.getFile().getChildFile ("other.wav"), 16, false, false,
                                          [&] (juce::String) { fileExportDone = true; }));

    clickZone();
    EXPECT_EQ (statuses, juce::StringArray ("Recorder export is already in progress."));
    EXPECT_EQ (zone->labelText(), "PREPARE DRAG");
    processor->recorderHold.release();

    block (64, 0.0f);
    ASSERT_TRUE (pumpUntil ([&] { return fileExportDone; }));
    EXPECT_FALSE (processor->dragFileReady.load()) << "the file export does not make a drag file";
}

TEST_F (DragOutZoneTest, ClickOnDragWavDoesNotPrepareAgain)
{
    prepareReadyFile();
    const auto file = processor->getDragOutFile();

    clickZone();
    EXPECT_FALSE (processor->exportBusy.load()) << "no export started";
    EXPECT_EQ (processor->getDragOutFile(), file);
    EXPECT_EQ (zone->labelText(), "DRAG WAV");
    EXPECT_TRUE (statuses.isEmpty());
}

// A prepared file deleted, emptied or replaced behind the control's back (a folder, or another
// file of the same size, in its place): a drag would hand over something that is not the take,
// so the control offers to prepare it again, and a click writes a new one of the same take.
TEST_F (DragOutZoneTest, WhenThePreparedWavIsGoneItOffersToPrepareAgainAndAClickDoesSo)
{
    // Bytes of the file's size that are no WAV, and a modification time 2 s after the prepared one.
    const auto sameSizeOtherBytes = [] (const juce::File& f) { return juce::MemoryBlock ((size_t) f.getSize(), true); };
    const auto later = [] (const juce::File& f, juce::Time prepared)
    {
        return f.setLastModificationTime (prepared + juce::RelativeTime::seconds (2.0));
    };

    struct Case { const char* name; std::function<bool (const juce::File&)> takeAway; };
    const Case cases[] = {
        { "deleted", [] (const juce::File& f) { return f.deleteFile(); } },
        { "a folder in its place", [] (const juce::File& f) { return f.deleteFile() && f.createDirectory().wasOk(); } },
        { "emptied to 0 bytes", [] (const juce::File& f) { return ::truncate (f.getFullPathName().toRawUTF8(), 0) == 0; } },
        { "another file of the same size in its place, written later",
          [&] (const juce::File& f)
          {
              const auto prepared = f.getLastModificationTime();
              const auto other = sameSizeOtherBytes (f);
              return f.replaceWithData (other.getData(), other.getSize()) && later (f, prepared);
          } },
        { "rewritten in place to the same size, later",
          [&] (const juce::File& f)
          {
              const auto prepared = f.getLastModificationTime();
              const auto other = sameSizeOtherBytes (f);
              {
                  juce::FileOutputStream out (f);
                  if (out.failedToOpen() || ! out.setPosition (0) || ! out.write (other.getData(), other.getSize()))
                      return false;
              }
              return later (f, prepared);
          } },
    };

    for (const auto& c : cases)
    {
        TearDown();
        statuses.clear();
        drags.clear();
        SetUp();

        prepareReadyFile();
        const auto gone = processor->getDragOutFile();
        const int frames = lastTakeLength();
        ASSERT_TRUE (c.takeAway (gone)) << c.name;

        zone->timerCallback();
        EXPECT_EQ (zone->labelText(), "PREPARE DRAG") << c.name << ": the control still offers a drag";

        // A drag still says what happened.
        dragZone ({ 50.0f, 15.0f }, { { 70.0f, 15.0f } });
        zone->mouseUp (mouseAt (*zone, { 70.0f, 15.0f }, { 50.0f, 15.0f }, true));
        EXPECT_EQ (statuses, juce::StringArray (Text::fileMissing)) << c.name << ": " << statuses.joinIntoString (" | ");
        EXPECT_EQ (drags.size(), 0) << c.name;
        ASSERT_TRUE (pumpUntil ([this] { return exportIdle(); })) << c.name;
        statuses.clear();

        clickZone();
        ASSERT_TRUE (pumpUntil ([this] { return processor->dragFileReady.load() && exportIdle(); }))
            << c.name << ": the click prepared nothing; " << statuses.joinIntoString (" | ");
        const auto again = processor->getDragOutFile();
        EXPECT_NE (again, gone) << c.name;
        EXPECT_EQ (zone->labelText(), "DRAG WAV") << c.name;
        EXPECT_TRUE (statuses.isEmpty()) << c.name << ": " << statuses.joinIntoString (" | ");

        int bits = 0;
        bool isFloat = false;
        EXPECT_EQ (wavFrames (again, bits, isFloat), frames) << c.name << ": the same take, whole";
        EXPECT_EQ (bits, 32) << c.name;
        EXPECT_TRUE (isFloat) << c.name;

        dragZone ({ 50.0f, 15.0f }, { { 70.0f, 15.0f } });
        ASSERT_EQ (drags.size(), 1) << c.name;
        EXPECT_EQ (drags[0], juce::StringArray (again.getFullPathName())) << c.name;
    }
}

// Reading the prepared file (the host importing a drag, a file manager's preview) leaves it the
// file that was prepared: it stays DRAG WAV and a later drag hands over the same file.
TEST_F (DragOutZoneTest, APreparedWavThatWasOnlyReadStaysReady)
{
    prepareReadyFile();
    const auto file = processor->getDragOutFile();
    dragZone ({ 50.0f, 15.0f }, { { 70.0f, 15.0f } });
    zone->mouseUp (mouseAt (*zone, { 70.0f, 15.0f }, { 50.0f, 15.0f }, true));

    juce::MemoryBlock read;
    ASSERT_TRUE (file.loadFileAsData (read));
    ASSERT_GT (read.getSize(), 4800u * 8u);
    juce::Thread::sleep (20);

    zone->timerCallback();
    EXPECT_EQ (zone->labelText(), "DRAG WAV");
    EXPECT_EQ (processor->getDragOutFile(), file);
    clickZone();
    EXPECT_FALSE (processor->exportBusy.load()) << "no export started";

    dragZone ({ 50.0f, 15.0f }, { { 70.0f, 15.0f } });
    ASSERT_EQ (drags.size(), 2);
    EXPECT_EQ (drags[1], juce::StringArray (file.getFullPathName()));
    EXPECT_TRUE (statuses.isEmpty()) << statuses.joinIntoString (" | ");
}

TEST_F (DragOutZoneTest, ANewRecordingTurnsTheLabelBackToPrepareDrag)
{
    prepareReadyFile();
    ASSERT_EQ (zone->labelText(), "DRAG WAV");
    startRecording (256);
    EXPECT_EQ (zone->labelText(), "PREPARE DRAG");
    EXPECT_EQ (processor->getDragOutFile(), juce::File());
}

TEST_F (DragOutZoneTest, UndoAndClearTakeBackAPreparedFile)
{
    struct Case { const char* name; int takesBefore; RecorderCommand command; int lastTakeAfter; };
    const Case cases[] = {
        { "UNDO of the second take", 1, RecorderCommand::undo, 0 },
        { "UNDO of the only take", 0, RecorderCommand::undo, -1 },
        { "CLEAR", 1, RecorderCommand::clear, -1 },
    };

    for (const auto& c : cases)
    {
        TearDown();
        statuses.clear();
        drags.clear();
        SetUp();

        for (int i = 0; i < c.takesBefore; ++i)
            recordTake (2400);
        prepareReadyFile();
        ASSERT_EQ (zone->labelText(), "DRAG WAV") << c.name;
        const auto prepared = processor->getDragOutFile();

        processor->postRecorderCommand ((int) c.command);
        block (64, 0.0f);
        ASSERT_EQ (processor->lastTake.load(), c.lastTakeAfter) << c.name;

        EXPECT_EQ (zone->labelText(), "PREPARE DRAG") << c.name;
        EXPECT_EQ (processor->getDragOutFile(), juce::File()) << c.name << ": still offers " << prepared.getFullPathName();

        // A drag offers nothing and says why.
        dragZone ({ 50.0f, 15.0f }, { { 70.0f, 15.0f } });
        zone->mouseUp (mouseAt (*zone, { 70.0f, 15.0f }, { 50.0f, 15.0f }, true));
        EXPECT_EQ (drags.size(), 0) << c.name << ": the undone take's file was dragged";
        EXPECT_EQ (statuses, juce::StringArray (Text::notPrepared)) << c.name << ": " << statuses.joinIntoString (" | ");

        // The file of the take that was taken back stays on disk; only the offer goes.
        EXPECT_TRUE (prepared.existsAsFile()) << c.name;
    }
}

TEST_F (DragOutZoneTest, DragStartsOnlyFromFivePixelsAndOnlyOncePerPress)
{
    prepareReadyFile();
    const auto path = processor->getDragOutFile().getFullPathName();

    struct Case { const char* name; juce::Point<float> to; bool starts; };
    const Case cases[] = {
        { "4 px right", { 54.0f, 15.0f }, false },
        { "3-4-5 diagonal of 4.9 px", { 52.9f, 18.9f }, false },
        { "5 px up", { 50.0f, 10.0f }, true },
        { "3-4-5 diagonal of exactly 5 px", { 53.0f, 19.0f }, true },
    };
    for (const auto& c : cases)
    {
        drags.clear();
        dragZone ({ 50.0f, 15.0f }, { c.to });
        EXPECT_EQ (drags.size(), c.starts ? 1 : 0) << c.name;

        // Further moves of the same press: a drag that started is not started again, one that
        // did not start yet starts now.
        zone->mouseDrag (mouseAt (*zone, c.to + juce::Point<float> (20.0f, 0.0f), { 50.0f, 15.0f }, true));
        zone->mouseDrag (mouseAt (*zone, c.to + juce::Point<float> (40.0f, 0.0f), { 50.0f, 15.0f }, true));
        ASSERT_EQ (drags.size(), 1) << c.name;
        EXPECT_EQ (drags[0], juce::StringArray (path)) << c.name;
        zone->mouseUp (mouseAt (*zone, c.to, { 50.0f, 15.0f }, true));
    }

    // A press that only wobbles by 4 px never drags.
    drags.clear();
    dragZone ({ 50.0f, 15.0f }, { { 54.0f, 15.0f }, { 50.0f, 11.0f }, { 47.0f, 12.0f } });
    EXPECT_EQ (drags.size(), 0);
    EXPECT_TRUE (statuses.isEmpty()) << statuses.joinIntoString (" | ");
}

TEST_F (DragOutZoneTest, ADragThatStartedDoesNotPrepareOnRelease)
{
    prepareReadyFile();
    const auto file = processor->getDragOutFile();
    dragZone ({ 50.0f, 15.0f }, { { 70.0f, 15.0f } });
    ASSERT_EQ (drags.size(), 1);

    // Meanwhile a new recording clears the ready flag; the release of the drag's press still
    // prepares nothing.
    startRecording (64);
    processor->postRecorderCommand ((int) RecorderCommand::stop);
    block (1, 0.0f);
    zone->mouseUp (mouseAt (*zone, { 70.0f, 15.0f }, { 50.0f, 15.0f }, true));
    EXPECT_FALSE (processor->exportBusy.load());
}

TEST_F (DragOutZoneTest, DragFailuresReportTheirTextOnEveryTry)
{
    struct Case
    {
        const char* name;
        std::function<void (DragOutZoneTest&)> arrange;
        const char* text;
        int dragCalls;  // external drags attempted over the two events
    };
    const Case cases[] = {
        { "nothing prepared", [] (DragOutZoneTest&) {}, Text::notPrepared, 0 },
        { "prepared file deleted",
          [] (DragOutZoneTest& t)
          {
              t.prepareReadyFile();
              ASSERT_TRUE (t.processor->getDragOutFile().deleteFile());
          },
          Text::fileMissing, 0 },
        { "prepared path is a folder now",
          [] (DragOutZoneTest& t)
          {
              t.prepareReadyFile();
              const auto f = t.processor->getDragOutFile();
              ASSERT_TRUE (f.deleteFile());
              ASSERT_TRUE (f.createDirectory());
          },
          Text::fileMissing, 0 },
        { "host refuses the drag",
          [] (DragOutZoneTest& t)
          {
              t.prepareReadyFile();
              t.hostAcceptsDrag = false;
          },
          Text::dragRefused, 2 },
    };

    for (const auto& c : cases)
    {
        TearDown();
        statuses.clear();
        drags.clear();
        hostAcceptsDrag = true;
        SetUp();
        c.arrange (*this);
        ASSERT_FALSE (HasFatalFailure()) << c.name;

        dragZone ({ 50.0f, 15.0f }, { { 60.0f, 15.0f }, { 70.0f, 15.0f } });
        EXPECT_EQ (statuses, juce::StringArray (c.text, c.text)) << c.name << ": " << statuses.joinIntoString (" | ");
        EXPECT_EQ (drags.size(), c.dragCalls) << c.name;
    }
}

TEST_F (DragOutZoneTest, TheExactTextsReported)
{
    EXPECT_STREQ (Text::notPrepared, "Click PREPARE DRAG first; wait for the WAV to finish.");
    EXPECT_STREQ (Text::fileMissing, "The prepared WAV is missing; prepare it again.");
    EXPECT_STREQ (Text::dragRefused, "The host did not start the external file drag.");
}

TEST_F (DragOutZoneTest, MissingStatusHandlerIsNotCalled)
{
    zone->onStatus = nullptr;
    dragZone ({ 50.0f, 15.0f }, { { 70.0f, 15.0f } });
    clickZone();
    ASSERT_TRUE (pumpUntil ([this] { return exportIdle(); }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_TRUE (statuses.isEmpty());
}

TEST_F (DragOutZoneTest, APreparationOutlivesItsControlAndDropsOnlyTheReport)
{
    // Failure report dropped.
    clickZone();
    zone.reset();
    ASSERT_TRUE (pumpUntil ([this] { return exportIdle(); }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_TRUE (statuses.isEmpty());

    // Success still reaches the processor.
    zone = std::make_unique<DragOutZone> (*processor, [this] (const juce::String& s) { statuses.add (s); });
    recordTake (2000);
    clickZone();
    zone.reset();
    ASSERT_TRUE (pumpUntil ([this] { return processor->dragFileReady.load(); }));
    EXPECT_TRUE (processor->getDragOutFile().existsAsFile());
    EXPECT_TRUE (statuses.isEmpty());
}

//==============================================================================
// Painting.

TEST_F (DragOutZoneTest, PillIsCentredInTheInsetBoundsAndNeverNegative)
{
    struct Case { int w, h; juce::Rectangle<float> pill; };
    const Case cases[] = {
        { 160, 30, { 18.0f, 2.0f, 124.0f, 26.0f } },
        { 161, 40, { 18.5f, 7.0f, 124.0f, 26.0f } },
        { 60, 20, { 2.0f, 2.0f, 56.0f, 16.0f } },
        { 3, 2, { 2.0f, 2.0f, 0.0f, 0.0f } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (DragOutZone::pillArea (c.w, c.h), c.pill) << c.w << " x " << c.h << ": " << DragOutZone::pillArea (c.w, c.h).toString();
}

TEST_F (DragOutZoneTest, PaintShowsTheStateInIconOutlineAndLabel)
{
    zone->setSize (161, 30);  // pill at x 18.5: the icon's stem covers pixel column 33 whole
    const auto pill = DragOutZone::pillArea (161, 30);
    const int stemX = 33, stemY = juce::roundToInt (pill.getCentreY()) - 2;
    const juce::Rectangle<int> labelArea (juce::roundToInt (pill.getX()) + 31, 4, juce::roundToInt (pill.getWidth()) - 35, 22);

    // Ready is a prepared file that is still as it was prepared.
    const auto prepared = recordings.getChildFile ("prepared.wav");
    ASSERT_TRUE (prepared.create().wasOk());
    processor->dragFilePath = prepared.getFullPathName();
    processor->dragFileStamp = KorvaneAudioProcessor::stampOf (prepared);

    int outlineRed[2] = {};
    for (bool ready : { false, true })
    {
        processor->dragFileReady.store (ready);
        const auto image = render (*zone, juce::Colours::black);
        const auto expected = ready ? Palette::text : Palette::textMuted;
        const auto stem = image.getPixelAt (stemX, stemY);
        EXPECT_LE (channelDistance (stem, expected), 6) << (ready ? "ready" : "not ready") << ": stem " << hex (stem);

        // Only the ready label is drawn in the bright text colour.
        const int bright = countPixels (image, labelArea, [] (juce::Colour c) { return c.getBrightness() > 0.9f; });
        const int inked = countPixels (image, labelArea, [] (juce::Colour c) { return c.getBrightness() > 0.3f; });
        EXPECT_GT (inked, 30) << (ready ? "ready" : "not ready");
        if (ready)
        {
            EXPECT_GT (bright, 20);
        }
        else
        {
            EXPECT_EQ (bright, 0);
        }

        // Outline along the top of the pill, just above its fill: white at 51 when ready, 28
        // otherwise, times the same antialiasing share.
        outlineRed[ready ? 1 : 0] = image.getPixelAt (80, 1).getRed();

        // Outside the pill nothing is drawn.
        EXPECT_EQ (image.getPixelAt (5, 15), juce::Colours::black) << hex (image.getPixelAt (5, 15));
    }
    EXPECT_GT (outlineRed[0], 2) << "outline drawn when not ready";
    EXPECT_GT (outlineRed[1], outlineRed[0] + 4) << "ready " << outlineRed[1] << ", not ready " << outlineRed[0];
}

TEST_F (DragOutZoneTest, PaintOfATinyControlDrawsNothing)
{
    for (auto size : { juce::Point<int> (3, 3), juce::Point<int> (4, 30), juce::Point<int> (100, 4) })
    {
        zone->setSize (size.x, size.y);
        const auto image = render (*zone, juce::Colours::black);
        EXPECT_EQ (countPixels (image, image.getBounds(), [] (juce::Colour c) { return c != juce::Colours::black; }), 0)
            << size.toString();
    }
}

TEST_F (DragOutZoneTest, DisabledPillIsDrawnDimInEitherState)
{
    zone->setSize (161, 30);
    const auto pill = DragOutZone::pillArea (161, 30);
    const int stemX = 33, stemY = juce::roundToInt (pill.getCentreY()) - 2;
    const juce::Rectangle<int> labelArea (juce::roundToInt (pill.getX()) + 31, 4, juce::roundToInt (pill.getWidth()) - 35, 22);
    // Palette::disabled over black.
    const auto dim = juce::Colours::black.overlaidWith (Palette::disabled);

    processor->dragFileReady.store (false);
    const int enabledOutlineRed = render (*zone, juce::Colours::black).getPixelAt (80, 1).getRed();

    zone->setEnabled (false);
    for (bool ready : { false, true })
    {
        processor->dragFileReady.store (ready);
        const auto image = render (*zone, juce::Colours::black);
        const auto stem = image.getPixelAt (stemX, stemY);
        EXPECT_LE (channelDistance (stem, dim), 6) << (ready ? "ready" : "not ready") << ": stem " << hex (stem);

        // Nothing of the label is brighter than the dim colour (plus antialiasing noise).
        const int bright = countPixels (image, labelArea, [&] (juce::Colour c) { return c.getBrightness() > dim.getBrightness() + 0.03f; });
        const int inked = countPixels (image, labelArea, [] (juce::Colour c) { return c.getBrightness() > 0.1f; });
        EXPECT_EQ (bright, 0) << (ready ? "ready" : "not ready");
        EXPECT_GT (inked, 30) << (ready ? "ready" : "not ready") << ": the label still reads";

        // The outline is fainter than the enabled one of a pill not ready.
        const int outlineRed = image.getPixelAt (80, 1).getRed();
        EXPECT_LT (outlineRed, enabledOutlineRed) << (ready ? "ready" : "not ready");
        EXPECT_GT (outlineRed, 0) << (ready ? "ready" : "not ready");
    }
}
