// The plug-in's editor opened in a real window and closed again, over and over, while the audio
// thread plays under the parameter and MIDI storms. Needs an X display with a window manager:
// bash scripts/with-display.sh build/tests/korvane_wm_check build/tests/tests_abuse_window
// Skips itself when there is no display.
#include "common/AbuseKit.h"
#include "common/RealWindow.h"

TEST (HostAbuseEditorWindow, OpeningAndClosingTheEditorWhileAudioRunsStaysFiniteAndBounded)
{
    KORVANE_REQUIRE_WINDOWS (false);

    ScratchFolder temp;
    const auto sample = abuse::writeFullScaleSample (temp.getFile());

    host::HostedPlugin hosted;
    ASSERT_TRUE (abuse::startSounding (hosted, abuse::hostState (sample, { { ParamIDs::trigger, 1.0f }, { ParamIDs::seqEnabled, 1.0f } }),
                                       120.0, 48000.0, 256));

    abuse::AudioThread audio (hosted, 48000.0, 256, 77);
    audio.start();

    const int openings = abuse::scaled (40);
    int shown = 0;
    for (int i = 0; i < openings; ++i)
    {
        // As a host does: the editor inside the host's own top-level window, the editor deleted
        // first when the window closes.
        juce::Component window;
        std::unique_ptr<juce::AudioProcessorEditor> editor (hosted.plugin().createEditorIfNeeded());
        ASSERT_NE (editor, nullptr) << "opening " << i;
        window.setBounds (40 + (i % 5) * 20, 40 + (i % 3) * 20, std::max (100, editor->getWidth()), std::max (100, editor->getHeight()));
        window.addAndMakeVisible (*editor);
        window.addToDesktop (juce::ComponentPeer::windowHasTitleBar | juce::ComponentPeer::windowHasCloseButton);
        window.setVisible (true);
        abuse::pump (30 + (i % 4) * 10);
        shown += editor->isShowing() ? 1 : 0;
        editor.reset();
        window.removeFromDesktop();
        abuse::pump (i % 3 == 0 ? 0 : 10);
    }
    audio.finish();

    std::cout << "[ counts ] editor opened and closed " << openings << " times (" << shown << " seen showing); audio blocks meanwhile "
              << audio.blocks.load() << ", parameter sets " << audio.sets << ", MIDI events " << audio.events << "; "
              << audio.audit.summary() << std::endl;
    EXPECT_EQ (shown, openings);
    EXPECT_TRUE (audio.audit.clean()) << audio.audit.summary();
}
