// The waveform view as a drop target: which dropped file is loaded, what the file system and the
// loader say of it, and the band that shows a failed or short load for a few seconds.
#include "editor/WaveformComponent.h"

#include "engine/FileNames.h"
#include "engine/SampleLoader.h"
#include "look/DrawingKit.h"
#include "look/Fonts.h"
#include "look/Palette.h"
#include "processor/KorvaneAudioProcessor.h"

namespace
{
    // From the bytes of the name: JUCE reads a name that is not valid UTF-8 (Latin-1, as older
    // systems and shares write it) as if it were, and can lose its extension.
    bool hasAcceptedExtension (const juce::File& file)
    {
        return hasOneOfTheExtensions (file, WaveformComponent::acceptedExtensions);
    }

    // Why a dropped file was not loaded: a short reason first, then the file's name, so that a
    // name too long for the band loses its end and never the reason.
    namespace dropReason
    {
        const char* const notFound = "Not found";
        const char* const notAudio = "Not an audio file";
        const char* const noPermission = "No permission to read";
        const char* const unreadable = "Unreadable audio file";
        const char* const damaged = "Damaged audio file";
        const char* const tooLong = "Too long to load";
        const char* const resampleFailed = "Could not resample";
        const char* const busy = "Busy, drop it again";
        const char* const cutShort = "Cut short";
    }

    juce::String dropFailure (const juce::String& reason, const juce::File& file)
    {
        return reason + ": " + readableFileName (file);
    }

    constexpr int failureBandHeight = 16;
}

bool WaveformComponent::isInterestedInFileDrag (const juce::StringArray& files)
{
    for (const auto& path : files)
        if (hasAcceptedExtension (juce::File::createFileWithoutCheckingPath (path)))
            return true;
    return false;
}

void WaveformComponent::fileDragEnter (const juce::StringArray&, int, int)
{
    fileDragHover = true;
    repaint();
}

void WaveformComponent::fileDragExit (const juce::StringArray&)
{
    fileDragHover = false;
    repaint();
}

void WaveformComponent::filesDropped (const juce::StringArray& files, int, int)
{
    fileDragHover = false;
    if (! files.isEmpty())
    {
        // The first file of a kind we read: a stray text file dragged along with a sample must
        // not be the one loaded. With none of them accepted, the loader reports the first.
        juce::String chosen = files[0];
        for (const auto& path : files)
            if (hasAcceptedExtension (juce::File::createFileWithoutCheckingPath (path)))
            {
                chosen = path;
                break;
            }
        loadDroppedFile (juce::File::createFileWithoutCheckingPath (chosen));
    }
    repaint();
}

void WaveformComponent::loadDroppedFile (const juce::File& file)
{
    const int serial = ++dropSerial;

    // What can be told from the file system is told at once, and the loader never sees it.
    if (const auto refusal = checkDroppedFile (file); refusal.isNotEmpty())
    {
        showLoadOutcome (serial, refusal);
        return;
    }

    processor.loadSampleAsync (file, true, [safeThis = juce::Component::SafePointer<WaveformComponent> (this), serial, file] (juce::String outcome)
    {
        if (safeThis != nullptr)
            safeThis->showLoadOutcome (serial, describeLoadOutcome (file, outcome));
    });
}

juce::String WaveformComponent::checkDroppedFile (const juce::File& file)
{
    if (! file.exists())
        return dropFailure (dropReason::notFound, file);
    if (file.isDirectory() || ! hasAcceptedExtension (file))
        return dropFailure (dropReason::notAudio, file);
    if (! file.hasReadAccess())
        return dropFailure (dropReason::noPermission, file);
    return {};
}

juce::String WaveformComponent::describeLoadOutcome (const juce::File& file, const juce::String& loaderOutcome)
{
    if (loaderOutcome.isEmpty())
        return {};

    // Loaded, but less than the file claimed: "Cut short: take.wav (0.005 s of 2.00 s)".
    if (const auto detail = cutShortDetail (loaderOutcome); detail.isNotEmpty())
        return dropFailure (dropReason::cutShort, file) + " (" + detail + ")";

    // The file may have gone, or changed, while it was being loaded.
    if (const auto refusal = checkDroppedFile (file); refusal.isNotEmpty())
        return refusal;

    struct Reason { const char* loaderText; const char* reason; };
    static const Reason reasons[] = {
        { sampleLoadText::unreadable,     dropReason::unreadable },
        { sampleLoadText::invalidFormat,  dropReason::damaged },
        { sampleLoadText::readFailed,     dropReason::damaged },
        { sampleLoadText::tooLong,        dropReason::tooLong },
        { sampleLoadText::resampleFailed, dropReason::resampleFailed },
        { sampleLoadText::queueFull,      dropReason::busy },
    };

    for (const auto& r : reasons)
        if (loaderOutcome == r.loaderText)
            return dropFailure (r.reason, file);

    // A reason this view does not know yet: the loader's own words, still with the name.
    return dropFailure (loaderOutcome.trimEnd().trimCharactersAtEnd ("."), file);
}

void WaveformComponent::showLoadOutcome (int serial, const juce::String& outcome)
{
    // Drops that fail at once can overtake one still loading: the newest drop's outcome stays.
    if (serial < shownOutcomeSerial)
        return;
    shownOutcomeSerial = serial;

    // A later success clears an old failure; the sample on screen is then the new one.
    failureText = outcome;
    failureShownAtMs = clock();
    if (outcome.isNotEmpty() && onStatus)
        onStatus (outcome);
    repaint();
}

juce::Rectangle<int> WaveformComponent::getFailureBandBounds() const
{
    const int width = juce::jmax (getWidth() - 12, 0);

    if (sampleLengthSeconds() > 0.0)
        return { 6, 3, width, failureBandHeight };

    // The empty view fills its middle with the invitation, and at the smallest window the icon
    // reaches up to y 12: the band takes the place of the invitation's second line instead,
    // below the title and inside the dashed outline (a little lower than 16 px where the view
    // is short).
    const int y = juce::roundToInt (emptyViewCentre().y + 27.0f);
    return { 6, y, width, juce::jlimit (0, failureBandHeight, getHeight() - 4 - y) };
}

juce::String WaveformComponent::getLoadFailureText() const
{
    if (failureText.isEmpty() || clock() - failureShownAtMs >= failureShowMs)
        return {};
    return failureText;
}

void WaveformComponent::paintDragHoverMarks (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    constexpr int arm = 18;
    g.setColour (Palette::accent);
    g.fillRect (0, 0, arm, 1);
    g.fillRect (0, 0, 1, arm);
    g.fillRect (w - arm, 0, arm, 1);
    g.fillRect (w - 1, 0, 1, arm);
    g.fillRect (0, h - 1, arm, 1);
    g.fillRect (0, h - arm, 1, arm);
    g.fillRect (w - arm, h - 1, arm, 1);
    g.fillRect (w - 1, h - arm, 1, arm);
}

void WaveformComponent::paintFailure (juce::Graphics& g)
{
    const auto text = getLoadFailureText();
    if (text.isEmpty())
        return;
    const auto band = getFailureBandBounds();
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 210));
    g.fillRoundedRectangle (band.toFloat(), 4.0f);
    g.setColour (Palette::record);
    drawTextWithEllipsis (g, text, band.reduced (6, 0), makeFont (10.0f, 2, 0.02f), juce::Justification::centred);
}
