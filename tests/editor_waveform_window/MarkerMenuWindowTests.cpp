// The waveform view and its marker menu in a real window, clicked with the X server's own mouse:
// the press that opens the menu must not close it, a press on a row chooses, and a press
// elsewhere in the window closes it. Needs an X display with a window manager:
// bash scripts/with-display.sh build/tests/korvane_wm_check build/tests/tests_editor_waveform_window
// Skips itself when there is no display or no xdotool.
#include "common/Parameters.h"
#include "common/PluginHost.h"
#include "common/RealWindow.h"
#include "common/ScratchFolder.h"
#include "editor/WaveformComponent.h"
#include "processor/KorvaneAudioProcessor.h"
#include "processor/ParameterIDs.h"

#include <gtest/gtest.h>

namespace
{
using namespace realwindow;

struct WaveformWindow : ::testing::Test
{
    void SetUp() override
    {
        KORVANE_REQUIRE_WINDOWS (true);

        host::initialiseJuce();
        processor = std::make_unique<KorvaneAudioProcessor>();
        view = std::make_unique<WaveformComponent> (*processor);

        auto sample = std::make_shared<SampleData>();
        sample->buffer.setSize (1, 44100);
        sample->buffer.clear();
        ASSERT_TRUE (processor->installSample (sample, "/tmp/window-test.wav", false));
        auto& start = *processor->parameters.getParameter (ParamIDs::loopStart);
        auto& end = *processor->parameters.getParameter (ParamIDs::loopEnd);
        start.setValueNotifyingHost (0.1f);
        end.setValueNotifyingHost (0.9f);

        window.setBounds (60, 60, 700, 500);
        window.addAndMakeVisible (*view);
        view->setBounds (20, 380, 400, 96);   // loop edges at x = 60 and 340 of the window
        showAsHostWindow (window);
        const auto input = takeInput (window, { 650, 30 });
        ASSERT_TRUE (input.empty()) << input;
    }

    void TearDown() override
    {
        view.reset();
        window.removeFromDesktop();
        processor.reset();
        pump (20);
    }

    // Clicks a point of `c` with the real mouse.
    void clickAt (juce::Component& c, juce::Point<int> local, int button)
    {
        clickAtScreen (c.localPointToGlobal (local), button);
        pump (100);
    }

    float raw (const char* id) { return params::raw (processor->parameters, id); }

    juce::Component window;
    std::unique_ptr<KorvaneAudioProcessor> processor;
    std::unique_ptr<WaveformComponent> view;
};
}

TEST_F (WaveformWindow, OpeningPressKeepsTheMenuAndARowChoosesAndCloses)
{
    clickAt (*view, { 180, 48 }, 3);   // between D6 (at 130) and E6 (at 200), p = 0.45
    ASSERT_TRUE (pumpUntil ([this] { return view->getMarkerMenu() != nullptr; })) << "no menu opened";
    pump (500);   // the pop-in ends; the outside listener is registered by now
    auto* menu = view->getMarkerMenu();
    ASSERT_NE (menu, nullptr) << "the opening press closed the menu";
    EXPECT_NEAR (menu->clickPosition, (0.45f - 0.1f) / 0.8f, 1.0e-5f);

    clickAt (*menu, { 120, 110 }, 1);   // row A6
    EXPECT_TRUE (pumpUntil ([this] { return view->getMarkerMenu() == nullptr; })) << "choosing did not close the menu";
    EXPECT_NEAR (raw (ParamIDs::cueA3), 0.4375f, 0.0001f);
    EXPECT_FLOAT_EQ (raw (ParamIDs::cueA3On), 1.0f);
}

TEST_F (WaveformWindow, PressElsewhereInTheWindowClosesTheMenuAndChoosesNothing)
{
    clickAt (*view, { 180, 48 }, 3);
    ASSERT_TRUE (pumpUntil ([this] { return view->getMarkerMenu() != nullptr; }));
    pump (500);
    ASSERT_NE (view->getMarkerMenu(), nullptr);

    clickAt (window, { 650, 30 }, 1);
    EXPECT_TRUE (pumpUntil ([this] { return view->getMarkerMenu() == nullptr; })) << "an outside press left the menu open";
    for (auto* id : ParamIDs::cueEnabled)
        EXPECT_FLOAT_EQ (raw (id), 0.0f) << id;
}

namespace
{
juce::File writeTone (const juce::String& name)
{
    auto file = programScratchFolder().getChildFile (name);
    file.deleteFile();
    juce::AudioBuffer<float> b (1, 4410);
    for (int i = 0; i < b.getNumSamples(); ++i)
        b.setSample (0, i, 0.5f * (float) std::sin (0.06 * i));
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), 44100.0, 1, 16, {}, 0));
    if (writer != nullptr)
        writer->writeFromAudioSampleBuffer (b, 0, b.getNumSamples());
    return file;
}
}

TEST_F (WaveformWindow, DropsThroughTheWindowReachTheViewOnlyForAudioFiles)
{
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);
    const auto tone = writeTone ("korvane-window-drop.wav");
    const auto notes = tone.getSiblingFile ("korvane-window-drop.txt");
    notes.replaceWithText ("notes");

    juce::ComponentPeer::DragInfo info;
    info.position = window.getLocalPoint (view.get(), juce::Point<int> (200, 48));

    info.files = { notes.getFullPathName() };
    EXPECT_FALSE (peer->handleDragMove (info)) << "a text file was offered to the view";
    EXPECT_FALSE (view->isFileDragHovering());
    peer->handleDragExit (info);

    info.files = { notes.getFullPathName(), tone.getFullPathName() };
    EXPECT_TRUE (peer->handleDragMove (info));
    EXPECT_TRUE (view->isFileDragHovering());
    EXPECT_TRUE (peer->handleDragDrop (info));
    // JUCE hands the files to the view from a message of its own.
    EXPECT_TRUE (pumpUntil ([&] { return processor->getCurrentSamplePath() == tone.getFullPathName(); }))
        << "loaded: " << processor->getCurrentSamplePath();
    EXPECT_FALSE (view->isFileDragHovering());
    EXPECT_TRUE (view->getLoadFailureText().isEmpty()) << view->getLoadFailureText();

    tone.deleteFile();
    notes.deleteFile();
}
