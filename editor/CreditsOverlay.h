#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

// The credits card the logo button opens over the whole editor: a darkened backdrop, a centred
// card with a brand-gradient border, the wordmark, a CREDITS caption beside three contributor
// lines, and a closing line. A close button in the top-right corner hides it again.
class CreditsOverlay : public juce::Component
{
public:
    explicit CreditsOverlay (std::function<void()> onClose = {});
    ~CreditsOverlay() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // The card inside an overlay of the given size: at most 480 x 440, centred.
    static juce::Rectangle<float> cardArea (int width, int height);

    // Three short upper-case lines; the first is drawn brighter than the others.
    static constexpr std::array<const char*, 3> contributorLines {
        "KORVANE BY NUVEL",
        "BUILT WITH JUCE",
        "NUNITO TYPEFACE, SIL OFL 1.1",
    };
    static constexpr const char* closingLine = "THANK YOU FOR BEING PART OF THE SOUND";

    std::function<void()> onClose;

    juce::TextButton closeButton { "X" };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CreditsOverlay)
};
