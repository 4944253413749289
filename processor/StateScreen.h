#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstddef>

// A host hands back whatever bytes its project holds: a damaged project, a hand-edited one or
// another plug-in's data arrive here like our own. JUCE's XML parser calls itself once per nested
// element (40,000 levels overflow the host's stack) and slows with the square of the depth, and
// JUCE's trees keep every attribute they are given and copy them one by one on every later save.
// So the bytes are walked by our own bounded reader before any JUCE parser or tree sees them, and
// only what a state of ours holds is kept: the root's sample path and one entry per parameter.

namespace StateScreen
{
    // A state of ours is two levels deep, 52 elements and about 100 attributes in a few kilobytes
    // (a long sample path included). The bounds leave room for hand-edited states and comments;
    // beyond them a state is damaged, not merely unusual, and nothing of it is restored.
    inline constexpr std::size_t maxTextBytes = 1 << 20;
    inline constexpr int maxDepth = 16;
    inline constexpr int maxElements = 1024;
    inline constexpr int maxAttributesPerElement = 32;
    inline constexpr int maxAttributes = 4096;

    struct TextScan
    {
        std::size_t documentBytes = 0;  // the text up to the end of its root element
        juce::String refusal;           // empty when the text passed
    };

    // Walks XML text (up to its first NUL, where JUCE's strings end) once, without recursion:
    // one root element after an optional declaration, comments and white space, in the part of
    // XML that JUCE's parser reads the same way (quoted attributes, end tags that name the element
    // they close, no document type), within the bounds above. What follows the root element is
    // not looked at, as JUCE's parser does not look at it either.
    TextScan scanText (const char* text, std::size_t numBytes);

    struct Result
    {
        juce::ValueTree tree;   // invalid when the state was refused
        juce::String refusal;   // why, in a few words; empty when the state was read
    };

    // Reads the block a host stores ("VC2!", the little-endian 32-bit length of the text, the
    // text). The length is trusted only as far as the bytes really go. A state that passes gives a
    // new tree of type `rootType` holding only:
    // - the root's `samplePath`, taken from its bytes (`samplePathBytes`, written beside it for a
    //   path that is not UTF-8) where they give the path it names;
    // - one PARAM entry for each parameter of `parameters` that a PARAM element names, with its
    //   id and, when it has one, its value.
    // Where the bytes repeat something, the first counts, whether an element repeats an attribute
    // or several elements name one parameter (JUCE's tree played one and saved another), so the
    // next save says what plays. Everything else (other attributes, elements, text) is dropped.
    Result read (const void* data, int sizeInBytes, const juce::Identifier& rootType,
                 const juce::AudioProcessorValueTreeState& parameters);
}
