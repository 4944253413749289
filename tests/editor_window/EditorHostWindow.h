#pragma once

#include "common/EditorTestKit.h"
#include "common/Parameters.h"
#include "common/RealWindow.h"
#include "engine/SampleData.h"

#include <cmath>
#include <memory>

// The editor as a host shows it, in a real window on an X display: inside the host's own
// top-level window, deleted by the host before that window goes, and opened again in the same
// window. Every test starts from a window that has taken the input (realwindow::takeInput: on
// top, holding the keyboard focus, the real pointer resting inside it on no control; twm gives the
// focus to the window under the pointer, and the tests of a run share one display), and leaves no
// modal window behind for the next test.
struct EditorHostWindow : ::testing::Test
{
    void SetUp() override
    {
        KORVANE_REQUIRE_WINDOWS (true);

        host::initialiseJuce();
        processor = std::make_unique<KorvaneAudioProcessor>();
        window.setBounds (60, 60, KorvaneAudioProcessorEditor::defaultWidth, KorvaneAudioProcessorEditor::defaultHeight);
        realwindow::showAsHostWindow (window);
        openEditor();
    }

    void TearDown() override
    {
        closeEditor();
        auto* modal = juce::ModalComponentManager::getInstance();
        for (int i = modal->getNumModalComponents(); --i >= 0;)
            if (auto* c = modal->getModalComponent (i))
                c->exitModalState (0);
        realwindow::pump (30);
        window.removeFromDesktop();
        processor.reset();
        realwindow::pump (20);
    }

    void openEditor()
    {
        editor.reset (dynamic_cast<KorvaneAudioProcessorEditor*> (processor->createEditor()));
        ASSERT_NE (editor, nullptr);
        access = std::make_unique<KorvaneEditorTestAccess> (*editor);
        window.setSize (editor->getWidth(), editor->getHeight());
        window.addAndMakeVisible (*editor);
        const auto input = realwindow::takeInput (window, restingPoint);
        ASSERT_TRUE (input.empty()) << input;
    }

    // As a host closes its plug-in window: the editor is deleted, the window stays for the next.
    void closeEditor()
    {
        access.reset();
        editor.reset();
        realwindow::pump (30);
    }

    // Where the pointer rests between the tests' own moves, in the window: over the editor, on no
    // control. Not near the top-left corner: a pointer left there cost the BPM field its focus and
    // the disc a press.
    static constexpr juce::Point<int> restingPoint { 340, 240 };

    juce::Component window;
    std::unique_ptr<KorvaneAudioProcessor> processor;
    std::unique_ptr<KorvaneAudioProcessorEditor> editor;
    std::unique_ptr<KorvaneEditorTestAccess> access;
};

// The same over a deck that sounds: a steady tone at the host's rate, played by the internal gate
// and looped, so it sounds for as long as the test runs. The test renders the blocks itself, as the
// host's audio thread would, between turns of the message loop.
struct SoundingEditorHostWindow : EditorHostWindow
{
    static constexpr double rate = 48000.0;
    static constexpr int blockSize = 256;
    juce::AudioBuffer<float> buffer { 2, blockSize };
    juce::MidiBuffer midi;

    void SetUp() override
    {
        EditorHostWindow::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;

        processor->prepareToPlay (rate, blockSize);
        auto sample = std::make_shared<SampleData>();
        sample->sampleRate = rate;
        sample->buffer.setSize (1, (int) (4.0 * rate));
        for (int i = 0; i < sample->buffer.getNumSamples(); ++i)
            sample->buffer.setSample (0, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 220.0 * i / rate));
        ASSERT_TRUE (processor->installSample (sample, "/tone.wav", true));
        set (ParamIDs::boundaryMode, 1.0f);  // LOOP
        set (ParamIDs::trigger, 1.0f);
        blocks (40);
    }

    void set (const char* id, float plain) { params::setPlain (processor->parameters, id, plain); }
    float raw (const char* id) { return params::raw (processor->parameters, id); }

    // Renders `count` blocks and returns their peak.
    float blocks (int count)
    {
        float peak = 0.0f;
        for (int i = 0; i < count; ++i)
        {
            buffer.clear();
            processor->processBlock (buffer, midi);
            peak = juce::jmax (peak, buffer.getMagnitude (0, blockSize));
        }
        return peak;
    }
};
