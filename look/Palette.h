#pragma once

#include <juce_graphics/juce_graphics.h>

// The named colours of the whole interface (ARGB). Where a drawing speaks of a colour "at
// alpha a" it means Colour::withAlpha(a): the alpha byte is replaced, never multiplied.
namespace Palette
{
    inline const juce::Colour accent        { 0xFF0A7FD0 };
    inline const juce::Colour accentMagenta { 0xFFA31E8C };
    inline const juce::Colour accentOrange  { 0xFFE2540D };
    inline const juce::Colour accentLight   { 0xFF4AA3E6 };
    inline const juce::Colour background    { 0xFF090A0B };
    inline const juce::Colour surface       { 0xFF171819 };
    inline const juce::Colour surfaceDark   { 0xFF111214 };
    inline const juce::Colour panel         { 0xFF161718 };
    inline const juce::Colour panelBorder   { 0x14FFFFFF };
    inline const juce::Colour hairline      { 0x1AFFFFFF };
    inline const juce::Colour gridLine      { 0x24FFFFFF };
    inline const juce::Colour text          { 0xFFF4F4F2 };
    inline const juce::Colour textSoft      { 0xFFEEEEEC };
    inline const juce::Colour textMuted     { 0xFFD0D0CE };
    inline const juce::Colour disabled      { 0x4DE5E5E3 };
    inline const juce::Colour ink           { 0xFF0D0E0F };
    inline const juce::Colour record        { 0xFFE8365D };
    inline const juce::Colour waveformShade { 0xFFB7B7B5 };
    inline const juce::Colour cueC6         { 0xFFF5F5F4 };
    inline const juce::Colour cueD6         { 0xFFE8E8E6 };
    inline const juce::Colour cueE6         { 0xFFDEDEDC };
    inline const juce::Colour cueF6         { 0xFFFAFAF9 };
    inline const juce::Colour cueG6         { 0xFFF4F4F2 }; // same value as text, separate role
    inline const juce::Colour cueA6         { 0xFFE5E5E3 };
    inline const juce::Colour cueB6         { 0xFFF8F8F7 };
}
