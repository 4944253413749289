#include "SequencerDrawer.h"

#include "look/Palette.h"
#include "look/StyleContract.h"
#include "patterns/LiveTakeFit.h"
#include "processor/KorvaneAudioProcessor.h"
#include "processor/ParameterIDs.h"
#include "sequencer/PlayingMaterial.h"

#include <cmath>

namespace
{
    constexpr int gridDivisionChoices[6] = { 1, 2, 4, 8, 16, 32 };

    juce::String titleFor (const juce::String& name, int note)
    {
        return name + juce::String (juce::CharPointer_UTF8 ("  \xc2\xb7  ")) + SequencerDrawer::noteName (note);
    }
}

//==============================================================================
SequencerDrawer::SequencerDrawer (KorvaneAudioProcessor& p, juce::File segmentFolder)
    : processor (p), keyboard (p), library (std::move (segmentFolder))
{
    auto& tree = processor.parameters;
    seqEnabledAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (tree, ParamIDs::seqEnabled, seqOnToggle);
    smoothAttachment   = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (tree, ParamIDs::seqMomentum, smoothKnob);
    humanizeAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (tree, ParamIDs::seqSpread, humanizeKnob);
    backspinAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (tree, ParamIDs::seqRelease, backspinKnob);

    addAndMakeVisible (keyboard);
    keyboard.onSelect = [this] (int slot) { selectSlot (slot); };

    addAndMakeVisible (canvas);
    canvas.processor = &processor;
    canvas.model.pattern = &pattern;
    canvas.onEdited = [this] { commitPattern(); };
    canvas.onHistoryChanged = [this] { commitPattern(); refreshFromSlot(); };
    canvas.onStatus = [this] (const juce::String& text) { setStatus (text); };

    auto setUpToggle = [this] (juce::ToggleButton& t, const char* tooltip)
    {
        t.setComponentID (ComponentIds::mainToggle);
        t.setTooltip (tooltip);
        addAndMakeVisible (t);
    };

    auto setUpButton = [this] (juce::TextButton& b, const char* tooltip, std::function<void()> action)
    {
        b.setTooltip (tooltip);
        b.onClick = std::move (action);
        addAndMakeVisible (b);
    };

    setUpToggle (seqOnToggle, "On: C5-B5 trigger the patterns (instead of the cue keys)");
    setUpButton (undoButton, "Undo  (Ctrl+Z)", [this] { canvas.model.undo(); });
    setUpButton (redoButton, "Redo  (Ctrl+Y)", [this] { canvas.model.redo(); });
    setUpButton (halveButton, "Pattern length in beats", [this] { setPatternLength (pattern.lengthBeats * 0.5f); });
    setUpButton (shorterButton, "Pattern length in beats", [this] { setPatternLength (std::ceil (pattern.lengthBeats) - 1.0f); });
    setUpButton (longerButton, "Pattern length in beats", [this] { setPatternLength (std::floor (pattern.lengthBeats) + 1.0f); });
    setUpButton (doubleButton, "Pattern length in beats", [this] { setPatternLength (pattern.lengthBeats * 2.0f); });

    setUpToggle (squareCutsToggle, "Fader points hold their value: hard, square cuts");
    setUpToggle (loopToggle, "On: the curve repeats while the key is held.  Off: it plays once, then the sample plays on normally.");
    setUpToggle (infinityToggle, "Only with Loop on.  On: the needle is not reset, every repeat carries on from where the previous one ended.  Off: every repeat starts from the same needle position as the first one.");
    squareCutsToggle.onClick = [this] { toggleChanged (squareCutsToggle); };
    loopToggle.onClick = [this] { toggleChanged (loopToggle); };
    infinityToggle.onClick = [this] { toggleChanged (infinityToggle); };

    const char* gridNames[6] = { "1/4", "1/8", "1/16", "1/32", "1/64", "1/128" };
    for (int i = 0; i < 6; ++i)
        gridBox.addItem (gridNames[i], i + 1);
    gridBox.setSelectedId (3, juce::dontSendNotification);
    gridBox.setTooltip ("Snap and grid lines for the speed curve and the crossfader. Hold Shift to place points freely.");
    gridBox.onChange = [this] { gridChanged(); };
    addAndMakeVisible (gridBox);

    setupKnob (smoothKnob, smoothCaption, "SMOOTH", "Smooths sequencer playback speed changes and rounds the crossfader curve");
    smoothKnob.setTextValueSuffix (" ms");
    setupKnob (humanizeKnob, humanizeCaption, "HUMANIZE", "Randomizes the start offset and length of each hit");
    humanizeKnob.setTextValueSuffix (" %");
    setupKnob (backspinKnob, backspinCaption, "BACKSPIN", "Sets how long the disc travels back toward the next pattern start after the key is released");
    backspinKnob.setTextValueSuffix (" ms");

    wirePlacement();
    rebuildSegmentLibrary();

    addAndMakeVisible (segmentBank);
    segmentBank.segments = &library.segments;
    segmentBank.material = playingMaterialOf (&processor);
    segmentBank.onUse = [this] (int index) { useSegment (index); };
    segmentBank.onMenu = [this] (int index) { showSegmentMenu (index); };
    setUpButton (saveSegmentButton, "Save the current pattern as a reusable segment", [this] { saveAsSegment(); });
    setUpButton (loadButton, "Load a pattern file into this slot", [this] { loadPattern(); });
    setUpButton (presetButton, "Choose a factory pattern or one of your segments for this slot", [this] { showPresetMenu(); });
    chooseFileToLoad = [this] (std::function<void (const juce::File&)> done) { openFileChooser (std::move (done)); };

    dropUncollectedTake();

    selectedSlot = 0;
    keyboard.selectedSlot = 0;
    keyboard.repaint();
    canvas.model.clearHistory();
    refreshFromSlot();

    // User segment files that could not be read are named here rather than left out silently.
    if (library.statusText().isNotEmpty())
        setStatus (library.statusText());

    startTimer (timerIntervalMs);
}

SequencerDrawer::~SequencerDrawer()
{
    stopTimer();
    library.onChanged = nullptr;
}

void SequencerDrawer::wirePlacement()
{
    // The canvas's drop, resize, cancel and drop-hint callbacks go to the placement, and its
    // undo stack, grid and placement box serve it; the bank is reached through this drawer only.
    placement.connectCanvas (canvas);
    placement.commitPattern = [this] { commitPattern(); };
    placement.refreshFromSlot = [this] { refreshFromSlot(); };
    placement.showStatus = [this] (const juce::String& text) { setStatus (text); };

    library.onChanged = [this]
    {
        segmentBank.repaint();
        if (library.statusText().isNotEmpty())
            setStatus (library.statusText());
    };
}

void SequencerDrawer::setupKnob (juce::Slider& slider, juce::Label& caption, const juce::String& text, const juce::String& tooltip)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setRotaryParameters (juce::MathConstants<float>::pi * 1.25f, juce::MathConstants<float>::pi * 2.75f, true);
    slider.setComponentID (ComponentIds::mainKnob);
    slider.setColour (juce::Slider::rotarySliderFillColourId, Palette::accent);
    slider.setTooltip (tooltip);
    addAndMakeVisible (slider);

    caption.setText (text, juce::dontSendNotification);
    caption.setJustificationType (juce::Justification::centred);
    caption.getProperties().set (StyleProperties::mainCaption, true);
    caption.setColour (juce::Label::textColourId, Palette::textMuted);
    addAndMakeVisible (caption);
}

//==============================================================================
juce::String SequencerDrawer::noteName (int note)
{
    static const char* const names[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    const int pitch = ((note % 12) + 12) % 12;
    const int octave = (note - pitch) / 12; // 60 is C5
    return juce::String (names[pitch]) + juce::String (octave);
}

juce::String SequencerDrawer::lengthText (float beats)
{
    const bool whole = std::abs (beats - std::round (beats)) < 1.0e-6f;
    return (whole ? juce::String (juce::roundToInt (beats)) : juce::String (beats, 1)) + " BTS";
}

//==============================================================================
void SequencerDrawer::selectSlot (int slot)
{
    selectedSlot = juce::jlimit (0, PatternSlotBank::numSlots - 1, slot);
    keyboard.selectedSlot = selectedSlot;
    keyboard.repaint();
    canvas.model.clearHistory();
    refreshFromSlot();
}

void SequencerDrawer::refreshFromSlot()
{
    placement.endPlacementForRefresh();
    canvas.placementEditing = false;
    canvas.repaint();
    canvas.placementVisible = false;
    canvas.repaint();
    canvas.model.clearSelection();

    // The version is read before the copy: a publish that lands in between is seen again by the
    // timer and refreshes once more, never missed.
    seenVersion = processor.patternBank.getVersion();
    pattern = processor.patternBank.getSlotPattern (selectedSlot);

    // Only a test of the pointer: it is never followed from here.
    const bool filled = processor.patternBank.getAudioSlot (selectedSlot) != nullptr;
    titleText = titleFor (filled ? pattern.name : juce::String ("EMPTY"), KorvanePatternPreset::firstNote + selectedSlot);
    statusText = filled ? juce::String() : juce::String ("DRAW A CURVE OR DROP A SEGMENT");

    const auto wasUpdating = updatingControls;
    updatingControls = true;
    repaint (lengthArea);
    squareCutsToggle.setToggleState (pattern.faderStepped, juce::dontSendNotification);
    loopToggle.setToggleState (pattern.loop, juce::dontSendNotification);
    infinityToggle.setToggleState (pattern.loopSample, juce::dontSendNotification);
    updateInfinityToggle();
    canvas.repaint();
    repaintTitleAndStatus();
    updatingControls = wasUpdating;
}

void SequencerDrawer::commitPattern()
{
    // Points a press made of a speed pattern's path and no edit used are not published: the
    // slot keeps the speed pattern it plays.
    canvas.model.settlePendingConversion();

    pattern.note = KorvanePatternPreset::firstNote + selectedSlot;
    pattern.sanitise();

    // Whatever brought the pattern here (a file, a preset, a take, an undo), the needle starts
    // where the lane draws the path's start.
    pattern.startPos = startPositionOf (pattern);

    if (pattern.name.isEmpty() || pattern.name == "Empty")
        pattern.name = "Custom";

    // Points the needle could reach before, weighed over what the slot plays over now.
    const auto behindBefore = canvas.model.pointsOutOfReach (processor.patternBank.getSlotPattern (selectedSlot)).size();

    // The version of our own publish: a reset from a host thread right after it still shows.
    seenVersion = processor.patternBank.installPattern (selectedSlot, pattern);
    keyboard.repaint();

    titleText = titleFor (pattern.name, pattern.note);

    // A change that leaves the needle unable to reach a point says so, and keeps saying so while
    // the drag that made it goes on; the lanes show the points' own curve where the needle
    // parts from it.
    const auto behind = canvas.model.pointsOutOfReach().size();
    const bool stillSaying = statusText == topSpeedText && behind > 0 && canvas.gesture().dragGesture != CanvasDragMode::None;
    statusText = behind > behindBefore || stillSaying ? juce::String (topSpeedText) : juce::String();
    repaintTitleAndStatus();
}

void SequencerDrawer::setStatus (const juce::String& text)
{
    statusText = text;
    repaint (statusArea.isEmpty() ? titleArea : statusArea.getUnion (titleArea));
}

void SequencerDrawer::repaintTitleAndStatus()
{
    repaint (titleArea);
    repaint (statusArea);
}

void SequencerDrawer::setPatternLength (float beats)
{
    canvas.endPlacementForEdit();
    canvas.model.pushUndo (pattern);
    pattern.lengthBeats = juce::jlimit (0.5f, 64.0f, std::isfinite (beats) ? beats : pattern.lengthBeats);
    commitPattern();
    canvas.repaint();
    repaint (lengthArea);
}

void SequencerDrawer::updateInfinityToggle()
{
    infinityToggle.setEnabled (pattern.loop);
    infinityToggle.setAlpha (pattern.loop ? 1.0f : 0.35f);
}

void SequencerDrawer::toggleChanged (juce::ToggleButton& toggle)
{
    if (updatingControls)
        return;

    // Another edit ends an open placement first: its box would splice again from the pattern
    // as it was before the drop and drop this edit.
    canvas.endPlacementForEdit();
    canvas.model.pushUndo (pattern);
    const bool on = toggle.getToggleState();

    if (&toggle == &squareCutsToggle)
        pattern.faderStepped = on;
    else if (&toggle == &loopToggle)
        pattern.loop = on;
    else
        pattern.loopSample = on;

    commitPattern();

    if (&toggle == &squareCutsToggle)
        canvas.repaint();
    else if (&toggle == &loopToggle)
        updateInfinityToggle();
}

void SequencerDrawer::gridChanged()
{
    const int index = juce::jlimit (0, 5, gridBox.getSelectedId() - 1);
    canvas.gridDivisions = juce::jlimit (1, 32, gridDivisionChoices[index]);
    canvas.repaint();
}

//==============================================================================
void SequencerDrawer::dropUncollectedTake()
{
    // A take that finished while no drawer was there to collect it is let go, so that arming
    // works again; only a finished take is touched (one compare-exchange).
    auto status = processor.take.status.load (std::memory_order_acquire);

    if (status.state == TakeState::finished)
    {
        auto idle = status;
        idle.state = TakeState::idle;
        processor.take.status.compare_exchange_strong (status, idle, std::memory_order_acq_rel, std::memory_order_acquire);
    }
}

void SequencerDrawer::applyLiveTake()
{
    if (processor.take.getState() != TakeState::finished)
        return;

    // Copied out first and handed back in one step: the fit never reads points the audio thread
    // may be overwriting for a newer take.
    LiveTakeSnapshot snapshot;
    if (! processor.take.collectFinishedTake (snapshot))
        return;

    const auto fit = fitLiveTake (snapshot);

    if (! fit.valid)
    {
        setStatus (takeTooShortText);
        return;
    }

    // The undo step must hold what the bank holds now, even if it changed while the drawer was
    // not looking (its timer sleeps while it is hidden).
    if (takeSlot != selectedSlot || processor.patternBank.getVersion() != seenVersion)
        selectSlot (takeSlot);

    canvas.model.pushUndo (pattern);

    pattern.recordPosition = true;
    pattern.record = toCurvePoints (fit.record);
    pattern.fader = toCurvePoints (fit.fader);
    pattern.faderStepped = fit.faderStepped;
    pattern.faderStandalone = true;
    pattern.startPos = fit.startPos;
    pattern.lengthBeats = snapshot.lengthBeats;
    pattern.loopSample = false;
    pattern.name = "Live Take";

    commitPattern();
    refreshFromSlot();

    if (fit.compressed)
        setStatus ("TAKE SAVED  -  MOVEMENT WIDER THAN THE LOOP, COMPRESSED");
    else if (fit.movedInside)
        setStatus ("TAKE SAVED  -  MOVED BACK INSIDE THE LOOP");
    else if (fit.simplified)
        setStatus (takeSimplifiedText);
    else if (fit.jumpCount > 0)
        setStatus ("TAKE SAVED  -  NEEDLE JUMPS IGNORED");
    else
        setStatus ("TAKE SAVED  -  UNDO TO GO BACK");
}

//==============================================================================
void SequencerDrawer::rebuildSegmentLibrary()
{
    library.rebuild();
    segmentBank.repaint();
}

void SequencerDrawer::saveAsSegment()
{
    // What the slot plays: points a press made and no edit used are not part of it.
    canvas.model.settlePendingConversion();
    const auto problem = library.saveUserSegment (pattern, pattern.name);
    setStatus (problem.isEmpty() ? juce::String ("SAVED AS SEGMENT  -  " + pattern.name.toUpperCase()) : problem);
}

void SequencerDrawer::loadPattern()
{
    juce::Component::SafePointer<SequencerDrawer> safe (this);

    if (chooseFileToLoad != nullptr)
        chooseFileToLoad ([safe] (const juce::File& file)
        {
            if (safe != nullptr)
                safe->loadPatternFile (file);
        });
}

void SequencerDrawer::openFileChooser (std::function<void (const juce::File&)> done)
{
    const auto folder = library.getFolder();
    const auto start = folder.isDirectory() ? folder : juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);

    const auto filter = juce::String ("*") + SegmentLibrary::fileExtension + ";*.xml";
    fileChooser = std::make_unique<juce::FileChooser> ("Load a pattern", start, filter, true);
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [done = std::move (done)] (const juce::FileChooser& chooser) { done (chooser.getResult()); });
}

void SequencerDrawer::loadPatternFile (const juce::File& file)
{
    if (file == juce::File())
        return;  // the chooser was cancelled

    KorvanePatternPreset loaded;

    if (const auto why = SegmentLibrary::readSegmentFile (file, loaded); why.isNotEmpty())
    {
        setStatus (SegmentLibrary::fileStatus ("NOT LOADED", file.getFileName(), why));
        return;
    }

    placement.usePattern (loaded);
    setStatus ("LOADED: " + file.getFileName());
}

juce::PopupMenu SequencerDrawer::createPresetMenu()
{
    juce::PopupMenu menu;
    presetChoices.clear();

    const auto& all = library.segments;
    const auto firstBasic = all.size() - std::min (all.size(), (size_t) SegmentLibrary::numBasicPatterns);

    auto addSection = [&] (const char* title, auto belongs)
    {
        bool headed = false;

        for (size_t i = 0; i < all.size(); ++i)
        {
            if (! belongs (i))
                continue;

            if (! headed)
                menu.addSectionHeader (title);
            headed = true;

            presetChoices.push_back (all[i].preset);
            menu.addItem ((int) presetChoices.size(), all[i].preset.name);
        }
    };

    addSection ("YOUR SEGMENTS", [&] (size_t i) { return all[i].isUser; });
    addSection ("FACTORY PATTERNS", [&] (size_t i) { return ! all[i].isUser && i < firstBasic; });
    addSection ("BASIC PATTERNS", [&] (size_t i) { return ! all[i].isUser && i >= firstBasic; });
    return menu;
}

void SequencerDrawer::showPresetMenu()
{
    auto menu = createPresetMenu();
    menu.setLookAndFeel (&getLookAndFeel());

    juce::Component::SafePointer<SequencerDrawer> safe (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&presetButton), [safe] (int result)
    {
        if (safe != nullptr)
            safe->applyPresetChoice (result);
    });
}

void SequencerDrawer::applyPresetChoice (int result)
{
    // The menu offers copies: the library may have been listed again while it was open.
    if (result >= 1 && (size_t) result <= presetChoices.size())
        placement.usePattern (presetChoices[(size_t) result - 1]);
}

void SequencerDrawer::showSegmentMenu (int index)
{
    placement.showSegmentMenu (index, &segmentBank, &getLookAndFeel());
}

//==============================================================================
void SequencerDrawer::timerCallback()
{
    if (! isVisible())
        return;

    const int playingNote = processor.uiPatternNote.load (std::memory_order_relaxed);
    if (playingNote != keyboard.playingNote)
    {
        keyboard.playingNote = playingNote;
        keyboard.repaint();
    }

    float playhead = playingNote == KorvanePatternPreset::firstNote + selectedSlot ? processor.uiPatternProgress.load (std::memory_order_relaxed) : -1.0f;
    if (takeSlot == selectedSlot && processor.take.getState() == TakeState::recording)
        playhead = processor.take.getProgress();

    if (playhead != canvas.playhead)
        canvas.playhead = playhead;
    canvas.repaint();

    // The slot previews and the tiles draw the needle over the sample, the tempo and the
    // boundary mode as they are now.
    if (const auto material = playingMaterialOf (&processor); material != segmentBank.material)
    {
        segmentBank.material = material;
        segmentBank.repaint();
        keyboard.repaint();
    }

    undoButton.setEnabled (! canvas.model.undoStack.empty());
    redoButton.setEnabled (! canvas.model.redoStack.empty());

    if (processor.patternBank.getVersion() != seenVersion)
    {
        canvas.model.clearHistory();
        refreshFromSlot();
        keyboard.repaint();
    }

    processor.patternBank.purgeRetiredPatterns();
}
