#pragma once

#include "common/ImageProbes.h"
#include "common/MessagePump.h"
#include "common/OwnProcessor.h"
#include "common/ScratchFolder.h"
#include "editor/WaveformComponent.h"
#include "processor/ParameterIDs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace wavetest
{
constexpr int viewWidth = 400;
constexpr int viewHeight = 96;

inline juce::ModifierKeys left()  { return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier); }
inline juce::ModifierKeys right() { return juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier); }
inline juce::ModifierKeys shift() { return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier); }
inline juce::ModifierKeys alt()   { return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier); }

// A mouse event on `c` at (x, y) in its own coordinates, as JUCE would deliver it.
inline juce::MouseEvent mouseAt (juce::Component& c, int x, int y, juce::ModifierKeys mods)
{
    const juce::Point<float> pos ((float) x, (float) y);
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, now, pos, now, 1, false);
}

using messagepump::pumpFor;
using messagepump::pumpUntil;

// Counts the change gestures a parameter sees.
struct GestureWatch : juce::AudioProcessorParameter::Listener
{
    explicit GestureWatch (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~GestureWatch() override { parameter.removeListener (this); }
    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends)++; }

    juce::AudioProcessorParameter& parameter;
    int begins = 0, ends = 0, changes = 0;
};

inline juce::File writeToneWav (const juce::String& name, double seconds, double rate = 44100.0)
{
    auto file = programScratchFolder().getChildFile (name);
    file.deleteFile();
    juce::AudioBuffer<float> b (1, (int) (seconds * rate));
    for (int i = 0; i < b.getNumSamples(); ++i)
        b.setSample (0, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * i / rate));
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), rate, 1, 16, {}, 0));
    if (writer == nullptr)
        return {};
    writer->writeFromAudioSampleBuffer (b, 0, b.getNumSamples());
    return file;
}

inline juce::File writeBytes (const juce::String& name, const juce::String& content)
{
    auto file = programScratchFolder().getChildFile (name);
    file.replaceWithText (content);
    return file;
}

struct WaveformTest : ::testing::Test, OwnProcessor
{
    double nowMs = 100000.0;
    std::unique_ptr<WaveformComponent> view = makeView();

    std::unique_ptr<WaveformComponent> makeView()
    {
        auto v = std::make_unique<WaveformComponent> (*processor);
        v->setSize (viewWidth, viewHeight);
        v->setClock ([this] { return nowMs; });
        return v;
    }

    // A marker menu's pop-in animation deletes itself on its first 16 ms tick after the menu has
    // gone: the message loop must turn that long before the test ends, or the animation is left
    // behind for good (a leak to the sanitizer).
    static constexpr int popInEndsMs = 60;

    void TearDown() override
    {
        view.reset();
        pumpFor (popInEndsMs);  // also lets posted closes and registrations run against a live processor
    }

    // Installs a mono sample of `seconds` at 44.1 kHz: silent before `loudFrom` (a fraction of
    // its length), a loud tone after it; waits until the thumbnail has read all of it.
    void installSample (double seconds, double loudFrom = 0.5)
    {
        auto sample = std::make_shared<SampleData>();
        const int frames = (int) (seconds * 44100.0);
        sample->buffer.setSize (1, frames);
        sample->buffer.clear();
        for (int i = (int) (loudFrom * frames); i < frames; ++i)
            sample->buffer.setSample (0, i, 0.9f * (float) std::sin (0.05 * i));
        ASSERT_TRUE (processor->installSample (sample, programScratchFolder().getChildFile ("installed.wav").getFullPathName(), false));
        ASSERT_TRUE (pumpUntil ([this] { return processor->thumbnail.isFullyLoaded(); }));
    }

    void press (int x, int y, juce::ModifierKeys mods = left()) { view->mouseDown (mouseAt (*view, x, y, mods)); }
    void drag (int x, int y, juce::ModifierKeys mods = left()) { view->mouseDrag (mouseAt (*view, x, y, mods)); }
    void release (int x, int y, juce::ModifierKeys mods = left()) { view->mouseUp (mouseAt (*view, x, y, mods)); }
    void click (int x, int y, juce::ModifierKeys mods = left())
    {
        press (x, y, mods);
        release (x, y, mods);
    }

    juce::Image render() { return renderComponent (*view); }
};

// Review images go into the build folder, never into the sources.
inline void saveReviewImage (const juce::Image& image, const juce::String& name)
{
    auto folder = juce::File (KORVANE_BUILD_DIR).getChildFile ("gallery/editor_waveform");
    folder.createDirectory();
    auto file = folder.getChildFile (name + ".png");
    file.deleteFile();
    // Over the window's background, scaled up, as a person would look at it.
    juce::Image shown (juce::Image::RGB, image.getWidth() * 2, image.getHeight() * 2, true, juce::SoftwareImageType());
    {
        juce::Graphics g (shown);
        g.fillAll (juce::Colour (0xFF090A0B));
        g.drawImageTransformed (image, juce::AffineTransform::scale (2.0f));
    }
    juce::PNGImageFormat png;
    if (auto out = file.createOutputStream())
        png.writeImageToStream (shown, *out);
}

// A test name GoogleTest accepts, made from a case's description.
inline std::string caseName (const char* description)
{
    std::string out;
    for (const char* c = description; *c != 0; ++c)
        out += juce::CharacterFunctions::isLetterOrDigit (*c) ? *c : '_';
    return out;
}

inline std::string describe (juce::Colour c)
{
    return c.toDisplayString (true).toStdString();
}
}
