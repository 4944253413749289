#pragma once

#include <juce_core/juce_core.h>

// How a view asks the look and feel for a particular drawing: by an exact component ID, and by
// properties in the component's property set (a missing property reads as false or 0).
namespace ComponentIds
{
    inline const juce::String mainKnob          { "mainKnob" };
    inline const juce::String mainCrossfader    { "mainCrossfader" };
    inline const juce::String mainToggle        { "mainToggle" };
    inline const juce::String mainSnapToggle    { "mainSnapToggle" };
    inline const juce::String mainGridValue     { "mainGridValue" };
    inline const juce::String mainBoundaryValue { "mainBoundaryValue" };
    inline const juce::String creditsLogo       { "creditsLogo" };
    inline const juce::String headerSettings    { "headerSettings" };
    inline const juce::String headerSeq         { "headerSeq" };
    inline const juce::String headerRec         { "headerRec" };
    inline const juce::String headerCurveRec    { "headerCurveRec" };
    inline const juce::String helpIcon          { "helpIcon" };
    inline const juce::String helpNav           { "helpNav" };
    inline const juce::String helpClose         { "helpClose" };
    inline const juce::String flatButton        { "flatButton" };
    inline const juce::String cutKeycap         { "cutKeycap" };
}

namespace StyleProperties
{
    inline const juce::Identifier status         { "status" };          // bool: status dot
    inline const juce::Identifier statusChip     { "statusChip" };      // bool: drawn as a state chip
    inline const juce::Identifier stateIdx       { "stateIdx" };        // int: 0 DRIVEN, 1 SPIN-UP, 2 BRAKE
    inline const juce::Identifier fade           { "fade" };            // 0..1 cross-fade after a state change
    inline const juce::Identifier mainCaption    { "mainCaption" };     // bool: control caption
    inline const juce::Identifier compactValue   { "compactValue" };    // bool: compact value label
    inline const juce::Identifier focusProgress  { "focusProgress" };   // 0..1 focus highlight
    inline const juce::Identifier brandProgress  { "brandProgress" };   // 0..1 header highlight
    inline const juce::Identifier recordingFlow  { "recordingFlow" };   // 0..1 recording highlight
    inline const juce::Identifier recordingPhase { "recordingPhase" };  // pulse phase
    inline const juce::Identifier curveState     { "curveState" };      // int: 0 idle, 1 armed, 2 recording
    inline const juce::Identifier curveProgress  { "curveProgress" };   // take progress
}
