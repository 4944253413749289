#pragma once

#include <juce_core/juce_core.h>

// A file's name read from the bytes of its path. A Linux file name is any bytes, and one written
// on another system (an old archive, a Windows share) is often Latin-1, not UTF-8. JUCE keeps
// such a path's bytes, so the file opens, but its String functions step through the bytes as if
// they were UTF-8 and can skip past a dot or a slash: such a name loses its extension.

// The extension of the name, lower case, without its dot ("wav"); empty when it has none.
juce::String fileExtensionOf (const juce::File& file);

// Whether the extension is one of `extensions` ("wav;aif;aiff", with or without dots).
bool hasOneOfTheExtensions (const juce::File& file, const juce::String& extensions);

// The name as a person can read it: valid UTF-8 as it is, and each byte that is not part of
// valid UTF-8 as the Latin-1 character it is in such names ("caf\xe9.wav" reads "café.wav").
juce::String readableFileName (const juce::File& file);
