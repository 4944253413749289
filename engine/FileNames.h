#pragma once

#include <juce_core/juce_core.h>

#include <optional>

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

// The same for a whole path, or any text that holds a path's bytes.
juce::String readablePath (const juce::String& path);

// Whether the text's bytes are valid UTF-8: a path from the file system may hold any bytes, and
// only valid UTF-8 passes through XML and back unchanged.
bool isValidUtf8 (const juce::String& text);

// A path's bytes as printable ASCII, which any text format carries unchanged: each byte outside
// ' '..'~', and '%' itself, as '%' and two hex digits ("caf\xe9.wav" is "caf%E9.wav").
juce::String escapedPathBytes (const juce::String& path);

// The path whose bytes `escaped` gives, as escapedPathBytes wrote them. Nothing when the text is
// no such escape, or gives a path that is empty, holds a zero byte, or holds bytes that JUCE's
// strings would step through in a way other than byte by byte to their end (they take any bytes
// for UTF-8 without checking it, and may read past the end of an unfinished sequence).
std::optional<juce::String> pathFromEscapedBytes (const juce::String& escaped);
