#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// What a guide page explains: the part of the window it lights. Each page names its own topic
// beside its text, and the editor finds each topic's area, so no page can light another's.
enum class HelpTopic
{
    // PLATTER
    speed, sampleGain, inertia, spinUp, brake, crossfader, motorReverse, waveform, bpmGrid,
    // PERFORMANCE
    faderLag, faderCurve, trigger, triggerMode, bpmSync, keyFader, dragMode, invert, sensitivity, extraCutKeys,
    handSmoothing,
    // RECORDER
    record, recordLength, recordStart, takeControls, exportFormat, trimNormalize, prepareDrag,
    // SEQUENCER
    noteSlots, curves, patternLength, gridAndPlayback, smoothing, segmentLibrary
};

// The usage guide over the whole editor: one page at a time on a card, everything dimmed but
// the controls the page explains. The editor owns it, tells it which section it shows and where
// the explained controls are, and is told when the user turns a page or closes the guide. It
// knows nothing else of the editor.
class HelpOverlay : public juce::Component
{
public:
    enum Section { platter = 0, performance = 1, recorder = 2, sequencer = 3 };
    static constexpr int numSections = 4;

    struct Entry
    {
        HelpTopic topic;
        const char* title;
        const char* text;
    };

    explicit HelpOverlay (std::function<void()> onClose = {}, std::function<void()> onPageChanged = {});
    ~HelpOverlay() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Steps through the pages of the current section, wrapping at both ends; then tells
    // `onPageChanged`.
    void turnPage (int delta);

    // The page shown now. A section or page set out of range is read as the nearest section and
    // the page wrapped into that section.
    Entry currentEntry() const;
    int currentSection() const;
    int currentPage() const;
    // The area the guide leaves lit, in overlay coordinates (the editor's).
    juce::Rectangle<float> currentTarget() const { return target; }
    // "PERFORMANCE  /  3 OF 11"
    juce::String headerText() const;

    // The pages of every section, for the editor's own lookup of what a page explains.
    static int pageCount (int section);
    static Entry entry (int section, int page);
    static juce::String sectionName (int section);

    // Where the card goes: the corner position that covers least of the target (grown by
    // 18 px), and among equals the one farthest from it. The editor uses the same placement.
    static juce::Rectangle<float> placeCard (juce::Rectangle<float> bounds, juce::Rectangle<float> target);

    // Set by the editor: a new section starts at its first page; a page is 0-based and shown
    // without telling `onPageChanged`; a target moved by more than half a pixel repaints and
    // moves the buttons with the card. Each repaints only when something changed.
    void setSection (int newSection);
    void setPage (int newPage);
    void setTarget (juce::Rectangle<float> newTarget);

    juce::TextButton prevButton { "PREV" };
    juce::TextButton nextButton { "NEXT" };
    juce::TextButton closeButton { "X" };

    // Declared after the buttons so they are destroyed first.
    std::function<void()> onClose;
    std::function<void()> onPageChanged;

private:
    // Section 0 PLATTER, 1 PERFORMANCE, 2 RECORDER, 3 SEQUENCER; both kept as set, and read
    // through currentSection() and currentPage().
    int section = 0;
    int page = 0;
    juce::Rectangle<float> target;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HelpOverlay)
};
