#include "common/PluginHost.h"
#include "common/ReadableText.h"
#include "editor/MarkerMenu.h"
#include "look/KorvaneLookAndFeel.h"
#include "processor/KorvaneAudioProcessor.h"
#include "processor/ParameterIDs.h"

#include <gtest/gtest.h>

// The marker menu's texts sit in boxes the menu fixes (its sub-line has 100 px): each reads
// whole or ends in a visible ellipsis, with every cue on and with every cue off.
namespace
{
struct MarkerMenuText : ::testing::Test
{
    bool juceReady = (host::initialiseJuce(), true);
    KorvaneLookAndFeel lookAndFeel;   // the shared face, as inside the editor
    std::unique_ptr<KorvaneAudioProcessor> processor = std::make_unique<KorvaneAudioProcessor>();

    void setCuesOn (bool on)
    {
        for (const auto* id : { ParamIDs::cueG3On, ParamIDs::cueA3On, ParamIDs::cueB3On })
            processor->parameters.getParameter (id)->setValueNotifyingHost (on ? 1.0f : 0.0f);
    }
};
}

TEST_F (MarkerMenuText, everyTextReadsWithTheCuesOnAndOff)
{
    for (const bool on : { true, false })
    {
        setCuesOn (on);
        MarkerMenu menu (*processor, 0.5f);

        const auto drawn = readable::textsDrawnBy (menu);
        for (const auto& p : readable::problemsIn (drawn, on ? "cues on" : "cues off"))
            ADD_FAILURE() << p;

        const juce::String subLine = on ? "ACTIVE - CLICK TO MOVE" : "MIDI NOTE 79";
        const auto row = std::find_if (drawn.begin(), drawn.end(), [&] (const DrawnText& t) { return t.wanted == subLine; });
        ASSERT_NE (row, drawn.end()) << "the sub-line '" << subLine << "' was not drawn";
        EXPECT_EQ (row->shown, subLine) << readable::describe (*row);

    }
}
