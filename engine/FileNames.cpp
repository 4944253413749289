#include "engine/FileNames.h"

#include <string>

namespace
{
// The name's bytes: those after the last slash of the path.
std::string nameBytes (const juce::File& file)
{
    const std::string path (file.getFullPathName().toRawUTF8());
    const auto slash = path.find_last_of ('/');
    return slash == std::string::npos ? path : path.substr (slash + 1);
}

// The length of the valid UTF-8 sequence at `p` (at most `left` bytes), 0 when there is none:
// no overlong forms, no surrogates, nothing above U+10FFFF.
int validSequenceAt (const unsigned char* p, size_t left)
{
    const unsigned char b = p[0];
    int n = 0;
    juce::uint32 c = 0, least = 0;
    if (b < 0x80)
        return 1;
    if ((b & 0xe0) == 0xc0) { n = 2; c = b & 0x1fu; least = 0x80; }
    else if ((b & 0xf0) == 0xe0) { n = 3; c = b & 0x0fu; least = 0x800; }
    else if ((b & 0xf8) == 0xf0) { n = 4; c = b & 0x07u; least = 0x10000; }
    else
        return 0;
    if ((size_t) n > left)
        return 0;
    for (int i = 1; i < n; ++i)
    {
        if ((p[i] & 0xc0) != 0x80)
            return 0;
        c = (c << 6) | (p[i] & 0x3fu);
    }
    if (c < least || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff))
        return 0;
    return n;
}

// Bytes as text: valid UTF-8 as it is, any other byte as its Latin-1 character (the first 256
// code points are Latin-1's).
juce::String readable (const std::string& bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*> (bytes.data());
    juce::String text;
    for (size_t i = 0; i < bytes.size();)
    {
        const int n = validSequenceAt (p + i, bytes.size() - i);
        if (n == 0)
        {
            text += juce::String::charToString ((juce::juce_wchar) p[i]);
            ++i;
            continue;
        }
        text += juce::String::fromUTF8 (bytes.data() + i, n);
        i += (size_t) n;
    }
    return text;
}
}

juce::String fileExtensionOf (const juce::File& file)
{
    const auto name = nameBytes (file);
    const auto dot = name.find_last_of ('.');
    if (dot == std::string::npos || dot + 1 == name.size())
        return {};
    std::string extension = name.substr (dot + 1);
    for (auto& ch : extension)
        if (ch >= 'A' && ch <= 'Z')
            ch = (char) (ch - 'A' + 'a');
    return readable (extension);
}

bool hasOneOfTheExtensions (const juce::File& file, const juce::String& extensions)
{
    const auto extension = fileExtensionOf (file);
    if (extension.isEmpty())
        return false;
    for (auto wanted : juce::StringArray::fromTokens (extensions, ";,", ""))
    {
        wanted = wanted.trim().trimCharactersAtStart ("*").trimCharactersAtStart (".");
        if (wanted.equalsIgnoreCase (extension))
            return true;
    }
    return false;
}

juce::String readableFileName (const juce::File& file)
{
    return readable (nameBytes (file));
}
