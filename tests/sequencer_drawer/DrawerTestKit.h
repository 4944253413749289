#pragma once

#include "common/PatternTestSupport.h"
#include "common/ImageProbes.h"
#include "common/OwnProcessor.h"
#include "common/ReviewImage.h"
#include "common/ScratchFolder.h"
#include "look/KorvaneLookAndFeel.h"
#include "processor/ParameterIDs.h"
#include "sequencer/SequencerDrawer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

using patterntest::linear;
using patterntest::point;

// A prepared processor, a look and feel (fonts) and a drawer of 960 x 640 whose user segments
// come from a folder of the test's own.
struct DrawerFixture : ::testing::Test, OwnProcessor
{
    static constexpr double rate = 44100.0;

    std::unique_ptr<KorvaneLookAndFeel> lookAndFeel = std::make_unique<KorvaneLookAndFeel>();
    ScratchFolder scratch { "drawer-segments" };
    juce::File segmentFolder = scratch.getChildFile ("Segments");  // made by the drawer
    std::unique_ptr<SequencerDrawer> drawer;

    DrawerFixture()
    {
        processor->prepareToPlay (rate, 512);
        makeDrawer();
    }

    ~DrawerFixture() override
    {
        destroyDrawer();
    }

    void makeDrawer()
    {
        drawer = std::make_unique<SequencerDrawer> (*processor, segmentFolder);
        drawer->setLookAndFeel (lookAndFeel.get());
        drawer->setSize (960, 640);
        drawer->setVisible (true);
    }

    void destroyDrawer()
    {
        if (drawer != nullptr)
            drawer->setLookAndFeel (nullptr);
        drawer.reset();
    }

    PatternSlotBank& bank() { return processor->patternBank; }
    KorvanePatternPreset slot (int s) { return bank().getSlotPattern (s); }

    static juce::String title (const char* name, const char* note)
    {
        return juce::String (name) + juce::String (juce::CharPointer_UTF8 ("  \xc2\xb7  ")) + note;
    }

    // A pattern that differs from every default one.
    static KorvanePatternPreset customPattern (const char* name = "Mine")
    {
        KorvanePatternPreset p;
        p.name = name;
        p.lengthBeats = 3.0f;
        p.recordPosition = true;
        p.record = { point (0.0f, 0.1f), point (0.5f, 0.9f), point (1.0f, 0.3f) };
        p.fader = { point (0.0f, 1.0f), point (0.6f, 0.0f) };
        return p;
    }

    juce::Image render() { return renderComponent (*drawer, 1.0f, false); }

    //==============================================================================
    // Live takes, driven straight through the capture as the audio thread would: 512-frame
    // chunks at 120 BPM over a loop region of one second. position (t) gives the needle in loop
    // lengths, unwrapped, for t = 0 .. 1 of the take; it is handed over wrapped, as the deck
    // reports it.
    void recordTake (float beats, std::function<double (double)> position, std::function<float (double)> fader = {},
                     int stopAfterChunks = -1)
    {
        auto& take = processor->take;
        take.requestArm (beats);
        take.applyCommand (false);
        take.requestStart();

        const double beatsPerSecond = 2.0;
        const int chunk = 512;
        const double seconds = beats / beatsPerSecond;
        auto wrapped = [] (double p) { return (float) (p - std::floor (p)); };

        take.recordTakeBlock (chunk, beatsPerSecond, rate, 1.0, 4.0, wrapped (position (0.0)), fader ? fader (0.0) : 1.0f);

        for (int i = 1; take.getState() == TakeState::recording && i < 100000; ++i)
        {
            if (i == stopAfterChunks)
            {
                take.post (TakeCommand::stop);
                take.applyCommand (false);
                break;
            }
            const double t = std::min (1.0, i * chunk / rate / seconds);
            take.recordTakeBlock (chunk, beatsPerSecond, rate, 1.0, 4.0, wrapped (position (t)), fader ? fader (t) : 1.0f);
        }
    }
};

inline void saveReviewImage (const juce::Image& image, const juce::String& name)
{
    ::saveReviewImage (image, "review/sequencer_drawer", name);
}
