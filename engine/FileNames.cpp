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

namespace
{
// The text's bytes up to its terminating zero. (JUCE's own count of them stops early at bytes
// that it reads as a character 0.)
std::string bytesOf (const juce::String& text)
{
    return text.toRawUTF8();
}

// Whether JUCE's UTF-8 strings step through `bytes` character by character exactly to their
// end, each way they step (moving on, and reading a character while moving on), meeting no
// character 0 before it, and count no fewer bytes for its characters than it holds (a copy is
// allocated by that count). Checked on a copy with zeros after it, so the check itself never
// reads past the bytes.
bool juceStepsThroughWhole (const std::string& bytes)
{
    const std::string padded = bytes + std::string (8, '\0');
    const auto* const end = padded.data() + bytes.size();

    juce::CharPointer_UTF8 moving (padded.data());
    while (moving.getAddress() < end)
    {
        if (*moving == 0)
            return false;
        ++moving;
    }
    if (moving.getAddress() != end)
        return false;

    juce::CharPointer_UTF8 reading (padded.data());
    size_t counted = 0;
    while (reading.getAddress() < end)
    {
        const auto c = reading.getAndAdvance();
        if (c == 0)
            return false;
        counted += juce::CharPointer_UTF8::getBytesRequiredFor (c);
    }
    return reading.getAddress() == end && counted >= bytes.size();
}

int hexDigit (char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}
}

juce::String readablePath (const juce::String& path)
{
    return readable (bytesOf (path));
}

bool isValidUtf8 (const juce::String& text)
{
    const auto bytes = bytesOf (text);
    const auto* p = reinterpret_cast<const unsigned char*> (bytes.data());
    for (size_t i = 0; i < bytes.size();)
    {
        const int n = validSequenceAt (p + i, bytes.size() - i);
        if (n == 0)
            return false;
        i += (size_t) n;
    }
    return true;
}

juce::String escapedPathBytes (const juce::String& path)
{
    static const char* const digits = "0123456789ABCDEF";
    std::string out;
    for (const char ch : bytesOf (path))
    {
        const auto b = (unsigned char) ch;
        if (b >= ' ' && b <= '~' && b != '%')
        {
            out += ch;
            continue;
        }
        out += '%';
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return juce::String (out);
}

std::optional<juce::String> pathFromEscapedBytes (const juce::String& escaped)
{
    const auto text = bytesOf (escaped);
    std::string bytes;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const auto b = (unsigned char) text[i];
        if (b < ' ' || b > '~')
            return std::nullopt;
        if (b != '%')
        {
            bytes += text[i];
            continue;
        }
        const int high = i + 2 < text.size() ? hexDigit (text[i + 1]) : -1;
        const int low = high >= 0 ? hexDigit (text[i + 2]) : -1;
        if (low < 0)
            return std::nullopt;
        bytes += (char) (high * 16 + low);
        i += 2;
    }
    if (bytes.empty() || ! juceStepsThroughWhole (bytes))
        return std::nullopt;
    // Taken byte for byte: JUCE copies a string between two pointers of its own kind as bytes.
    return juce::String (juce::CharPointer_UTF8 (bytes.data()), juce::CharPointer_UTF8 (bytes.data() + bytes.size()));
}
