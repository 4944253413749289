#include "SequencerDrawer.h"

#include "look/DrawingKit.h"
#include "look/Fonts.h"
#include "look/Palette.h"
#include "look/StyleContract.h"
#include "patterns/LiveTakeFit.h"
#include "processor/KorvaneAudioProcessor.h"
#include "processor/ParameterIDs.h"
#include "sequencer/PlayingMaterial.h"

#include <cmath>

namespace
{
    int rounded (float n, float s) { return juce::roundToInt (n * s); }

    const char* const hintRows[6][2] = {
        { "DOUBLE-CLICK", "ADD / DELETE POINT" },
        { "DRAG EMPTY AREA", "BOX SELECT" },
        { "DRAG A HANDLE", "BEZIER CURVE" },
        { "RIGHT-CLICK", "POINT TYPE" },
        { "SHIFT", "NO SNAP" },
        { "DEL", "DELETE" }
    };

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

    // The version of our own publish: a reset from a host thread right after it still shows.
    seenVersion = processor.patternBank.installPattern (selectedSlot, pattern);
    keyboard.repaint();

    titleText = titleFor (pattern.name, pattern.note);
    statusText = {};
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

//==============================================================================
bool SequencerDrawer::hitTest (int x, int y)
{
    if (x < splitX)
        return y >= splitY;
    return y > 17;
}

void SequencerDrawer::resized()
{
    backgroundCache = {};

    const int width = getWidth(), height = getHeight();
    const float s = (float) width / 960.0f;
    auto r = [s] (float n) { return rounded (n, s); };

    const int P = juce::jmax (juce::roundToInt (0.3f * (float) width), 300);
    splitX = width - P;
    splitY = r (66);
    panelArea = juce::Rectangle<int> (width - P, 18, P, height - 18).toFloat();

    const int x0 = splitX + r (20);
    const int w = P - r (40);

    sectionTitleArea = { x0, 42, w, 24 };

    const int rowY = 66 + r (16), rowH = r (30);
    {
        const int rowX = x0 - 1, rowW = w + 1;
        const int redoW = juce::jmin (rowW, r (46));
        const int gap = r (2);
        const int rest = juce::jmax (0, rowW - redoW - gap);
        const int undoW = juce::jmin (rest, r (46));
        redoButton.setBounds (rowX + rowW - redoW, rowY, redoW, rowH);
        undoButton.setBounds (rowX + rowW - redoW - gap - undoW, rowY, undoW, rowH);
        seqOnToggle.setBounds (rowX, rowY, juce::jmax (0, rowW - redoW - gap - undoW), rowH);
    }

    const int yT = 66 + 2 * r (16) + r (30);
    titleArea = { x0, yT, w, r (22) };
    statusArea = { x0, yT + r (22), w, r (14) };

    const int yP = statusArea.getBottom() + r (18);
    patternCaptionArea = { x0, yP, w, r (14) };

    const int lengthY = yP + r (14) + r (8), lengthH = r (30);
    {
        int left = x0, right = x0 + w;
        auto take = [] (int want, int available) { return juce::jlimit (0, juce::jmax (0, available), want); };

        const int halveW = take (juce::jmin (w, r (34)), right - left);
        halveButton.setBounds (left, lengthY, halveW, lengthH);
        left += halveW + r (4);

        const int doubleW = take (r (34), right - left);
        doubleButton.setBounds (right - doubleW, lengthY, doubleW, lengthH);
        right -= doubleW + r (4);

        const int shorterW = take (r (28), right - left);
        shorterButton.setBounds (left, lengthY, shorterW, lengthH);
        left += shorterW + r (4);

        const int longerW = take (r (28), right - left);
        longerButton.setBounds (right - longerW, lengthY, longerW, lengthH);
        right -= longerW + r (4);

        lengthArea = { left, lengthY, juce::jmax (0, right - left), lengthH };
    }

    // LOAD and PRESET fill the band between the length row and the GRID section.
    {
        const int bandY = lengthY + lengthH + r (8), gap = r (4);
        const int loadW = juce::jmax (0, (w - gap) / 2);
        loadButton.setBounds (x0, bandY, loadW, r (30));
        presetButton.setBounds (x0 + loadW + gap, bandY, juce::jmax (0, w - loadW - gap), r (30));
    }

    const int yG = lengthY + lengthH + r (8) + r (30) + r (18);
    gridCaptionArea = { x0, yG, w, r (14) };
    gridBox.setBounds (x0, yG + r (14) + r (8), w, r (30));

    squareCutsToggle.setBounds (x0 - 1, gridBox.getBottom() + r (10), w + 1, r (30));
    const int half = (w + 1) / 2;
    const int loopY = squareCutsToggle.getBottom() + r (2);
    loopToggle.setBounds (x0 - 1, loopY, half, r (30));
    infinityToggle.setBounds (x0 - 1 + half, loopY, w + 1 - half, r (30));

    const int yF = loopToggle.getBottom() + r (18);
    feelCaptionArea = { x0, yF, w, r (14) };

    const int c = w / 3, k = r (58);
    const int yK = yF + r (14) + r (10);
    juce::Slider* knobs[3] = { &smoothKnob, &humanizeKnob, &backspinKnob };
    juce::Label* captions[3] = { &smoothCaption, &humanizeCaption, &backspinCaption };
    for (int i = 0; i < 3; ++i)
    {
        knobs[i]->setBounds (x0 + i * c + (c - k) / 2, yK, k, k);
        captions[i]->setBounds (x0 + i * c, yK + k + r (4), c, r (15));
    }

    const int yE = smoothCaption.getBottom() + r (18);
    editCaptionArea = { x0, yE, w, r (14) };
    hintArea = { x0, yE + r (14) + r (6), w, 6 * r (13) };

    const int halfGap = r (18) / 2;
    separatorY = { patternCaptionArea.getY() - halfGap, gridCaptionArea.getY() - halfGap,
                   feelCaptionArea.getY() - halfGap, editCaptionArea.getY() - halfGap };

    // Left: keyboard, canvas, segment caption and strip.
    const int lx = r (32);
    const int lw = juce::jmax (0, width - 2 * r (32) - P);
    const int a = juce::jmax (0, height - splitY - r (8) - r (24));

    int y = splitY + r (8);
    const int keyboardH = juce::jmin (a, r (46));
    keyboard.setBounds (lx, y, lw, keyboardH);
    int rest = a - keyboardH;
    y += keyboardH;

    const int gapAbove = juce::jmin (rest, r (14));
    rest -= gapAbove;
    y += gapAbove;

    const int stripH = juce::jmin (rest, r (54));
    rest -= stripH;
    const int captionH = juce::jmin (rest, r (16));
    rest -= captionH;
    const int gapBelow = juce::jmin (rest, r (12));
    rest -= gapBelow;

    canvas.setBounds (lx, y, lw, rest);
    segmentsCaptionArea = { lx, y + rest + gapBelow, lw, captionH };

    const int side = juce::jmin (lw, r (64));
    const int stripW = juce::jmax (0, lw - side - juce::jmin (side, r (8)));
    segmentBank.setBounds (lx, segmentsCaptionArea.getBottom(), stripW, stripH);
    saveSegmentButton.setBounds (lx + lw - side, segmentsCaptionArea.getBottom(), side, stripH);
}

juce::Rectangle<int> SequencerDrawer::helpTarget (int page) const
{
    juce::Rectangle<int> area;
    const auto add = [&area] (juce::Rectangle<int> r) { area = area.isEmpty() ? r : area.getUnion (r); };

    switch (page)
    {
        case 0: add (keyboard.getBounds()); break;
        case 1: add (canvas.getBounds()); break;
        case 2:
            add (lengthArea);
            for (auto* b : { &halveButton, &shorterButton, &longerButton, &doubleButton, &loadButton, &presetButton })
                add (b->getBounds());
            break;
        case 3:
            add (gridBox.getBounds());
            for (auto* t : { &squareCutsToggle, &loopToggle, &infinityToggle })
                add (t->getBounds());
            break;
        case 4:
            for (auto* c : std::initializer_list<const juce::Component*> { &smoothKnob, &humanizeKnob, &backspinKnob,
                                                                           &smoothCaption, &humanizeCaption, &backspinCaption })
                add (c->getBounds());
            break;
        default:
            add (segmentBank.getBounds());
            add (saveSegmentButton.getBounds());
            break;
    }

    return area;
}

//==============================================================================
void SequencerDrawer::paint (juce::Graphics& g)
{
    const int width = getWidth(), height = getHeight();
    const float s = (float) width / 960.0f;

    {
        const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        const int iw = juce::jmax (1, juce::roundToInt ((float) width * scale));
        const int ih = juce::jmax (1, juce::roundToInt ((float) height * scale));

        if (backgroundCache.isNull() || backgroundCache.getWidth() != iw || backgroundCache.getHeight() != ih
            || backgroundScale != scale)
        {
            backgroundCache = juce::Image (juce::Image::ARGB, iw, ih, true, juce::NativeImageType());
            juce::Graphics ig (backgroundCache);
            drawDotGrid (ig, backgroundCache.getBounds());
            backgroundScale = scale;
        }

        juce::Graphics::ScopedSaveState save (g);
        juce::RectangleList<int> own;
        own.add (0, splitY, splitX, height - splitY);
        own.add (splitX, 18, width - splitX, height - 18);
        g.reduceClipRegion (own);
        g.drawImage (backgroundCache, juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height));
    }

    drawPanel (g, panelArea, 20.0f);

    const auto left = juce::Justification::centredLeft;

    g.setColour (Palette::text);
    drawTextWithEllipsis (g, "SEQUENCER", sectionTitleArea, makeFont (13.0f, 2, 0.13f), left);
    drawTextWithEllipsis (g, titleText, titleArea, makeFont (juce::jmax (12.0f * juce::jmax (s, 0.9f), 9.5f), 2, 0.06f), left);

    g.setColour (Palette::textMuted);
    drawTextWithEllipsis (g, statusText, statusArea, makeFont (juce::jmax (9.0f * juce::jmax (s, 0.9f), 9.5f), 0, 0.08f), left);

    const float sepLeft = panelArea.getX() + 20.0f * s, sepRight = panelArea.getRight() - 20.0f * s;
    if (sepRight > sepLeft)
    {
        g.setColour (Palette::hairline);
        for (auto y : separatorY)
            g.fillRect (juce::Rectangle<float> (sepLeft, (float) y, sepRight - sepLeft, 1.0f));
    }

    g.setColour (Palette::textMuted);
    const auto captionFont = makeFont (10.0f, 0, 0.18f);
    drawTextWithEllipsis (g, "PATTERN", patternCaptionArea, captionFont, left);
    drawTextWithEllipsis (g, "GRID", gridCaptionArea, captionFont, left);
    drawTextWithEllipsis (g, "FEEL", feelCaptionArea, captionFont, left);
    drawTextWithEllipsis (g, "EDIT", editCaptionArea, captionFont, left);

    {
        const int h = hintArea.getHeight() / 6;
        const int keyW = juce::jmax (juce::roundToInt (0.46f * (float) hintArea.getWidth()), 0);
        const auto hintFont = makeFont (9.5f, 0, 0.06f);
        for (int i = 0; i < 6; ++i)
        {
            const juce::Rectangle<int> row (hintArea.getX(), hintArea.getY() + i * h, hintArea.getWidth(), h);
            g.setColour (Palette::text.withAlpha ((juce::uint8) 224));
            drawTextWithEllipsis (g, hintRows[i][0], row.withWidth (keyW), hintFont, left);
            g.setColour (Palette::textMuted.withAlpha ((juce::uint8) 184));
            drawTextWithEllipsis (g, hintRows[i][1], row.withTrimmedLeft (keyW), hintFont, left);
        }
    }

    g.setColour (Palette::text);
    drawTextWithEllipsis (g, lengthText (pattern.lengthBeats), lengthArea, makeFont (10.5f, 2, 0.08f), juce::Justification::centred);

    {
        auto area = segmentsCaptionArea;
        const auto caption = area.removeFromLeft (area.getWidth() / 4);
        g.setColour (Palette::textMuted);
        drawTextWithEllipsis (g, "SEGMENTS", caption, captionFont, left);
        g.setColour (Palette::textMuted.withAlpha ((juce::uint8) 153));
        drawTextWithEllipsis (g, juce::String (juce::CharPointer_UTF8 ("CLICK = USE  \xc2\xb7  DRAG ONTO GRID = PLACE / RESIZE  \xc2\xb7  ESC / CLICK GRID = DESELECT")),
                              area, makeFont (9.5f, 0, 0.1f), juce::Justification::centredRight);
    }
}
