#include "SegmentLibrary.h"

#include "engine/OpenRegularFile.h"
#include "patterns/FactoryPatterns.h"
#include "patterns/PatternText.h"
#include "patterns/PatternTextWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
 #include <sys/stat.h>
#endif

const char* const SegmentLibrary::fileExtension = ".korvanepreset";

namespace
{
    const char* const linkText = "a link, not followed";

    enum class EntryKind { plainFile, link, other };

    // The folder a path names, every link on the way resolved. The segment folder may itself be
    // a link (to a synced or backed-up place) and is read through it; the entries inside it are
    // still never followed.
    juce::File throughItsLinks (const juce::File& folder)
    {
       #if JUCE_LINUX || JUCE_MAC || JUCE_BSD
        if (char* resolved = ::realpath (folder.getFullPathName().toRawUTF8(), nullptr))
        {
            const juce::File real (juce::String::fromUTF8 (resolved));
            std::free (resolved);
            return real;
        }
       #endif
        return folder;
    }

    // What sits at a path, without following a link: opening a FIFO or a device for reading
    // could block the message thread for ever, and a link could lead out of the folder.
    EntryKind entryKindOf (const juce::File& file)
    {
       #if JUCE_LINUX || JUCE_MAC || JUCE_BSD
        struct stat info {};
        if (lstat (file.getFullPathName().toRawUTF8(), &info) != 0)
            return EntryKind::other;
        if (S_ISLNK (info.st_mode))
            return EntryKind::link;
        return S_ISREG (info.st_mode) ? EntryKind::plainFile : EntryKind::other;
       #else
        if (file.isSymbolicLink())
            return EntryKind::link;
        return file.existsAsFile() ? EntryKind::plainFile : EntryKind::other;
       #endif
    }
}

namespace
{
    // The drawer's status line is one short line: say why in a few words.
    juce::String notSaved (const juce::String& reason)
    {
        return juce::String (SegmentLibrary::text::notSaved) + reason;
    }
}

juce::File SegmentLibrary::defaultFolder()
{
    const auto appData = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);

    // Without a named application-data folder a relative child would land wherever the host
    // process happens to run: there is no segment folder then.
    if (appData.getFullPathName().isEmpty())
        return {};

    return appData.getChildFile ("KorvaneSynth").getChildFile ("Segments");
}

SegmentLibrary::SegmentLibrary (juce::File segmentFolder)
    : folder (std::move (segmentFolder))
{
}

bool SegmentLibrary::isInsideFolder (const juce::File& file) const
{
    return folder.getFullPathName().isNotEmpty() && file.getParentDirectory() == folder;
}

void SegmentLibrary::rebuild()
{
    segments.clear();
    lastProblems.clear();
    folderError.clear();

    if (folder.getFullPathName().isNotEmpty())
    {
        folderError = makeFolder();

        juce::Array<juce::File> files;
        const bool folderTooFull = ! listSegmentFiles (files);

        if (folderTooFull)
            lastProblems.push_back ({ {}, "over " + juce::String (maxFolderEntries) + " entries, rest skipped" });

        std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
        {
            return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0;
        });

        juce::int64 bytesRead = 0;
        int userSegments = 0;

        for (const auto& file : files)
        {
            const auto name = file.getFileName();
            const auto kind = entryKindOf (file);

            if (kind == EntryKind::link)
            {
                lastProblems.push_back ({ name, linkText });
                continue;
            }

            if (kind != EntryKind::plainFile)
            {
                // Sub-folders simply are not segments; anything else that is not a plain file
                // (a pipe, a device) is named so the user knows why it is missing.
                if (! file.isDirectory())
                    lastProblems.push_back ({ name, "not a plain file" });
                continue;
            }

            if (userSegments >= maxUserSegments)
            {
                lastProblems.push_back ({ name, "over " + juce::String (maxUserSegments) + " segment files" });
                continue;
            }

            const auto size = file.getSize();

            if (bytesRead + size > maxUserSegmentBytes)
            {
                lastProblems.push_back ({ name, "segment files over 8 MB in all" });
                continue;
            }

            bytesRead += size;

            Segment segment;
            const auto error = readSegmentFile (file, segment.preset, folder);

            if (error.isNotEmpty())
            {
                lastProblems.push_back ({ name, error });
                continue;
            }

            segment.filePath = file.getFullPathName();
            segment.isUser = true;
            segments.push_back (std::move (segment));
            ++userSegments;
        }
    }

    for (auto& preset : KorvaneFactory::createPatterns())
        segments.push_back ({ std::move (preset), {}, false });

    for (int type = 0; type < numBasicPatterns; ++type)
        segments.push_back ({ makeFactoryPattern (type, KorvanePatternPreset::firstNote, 1.0f), {}, false });

    if (onChanged != nullptr)
        onChanged();
}

juce::String SegmentLibrary::deleteUserSegment (int index)
{
    const auto* segment = find (index);

    if (segment == nullptr)
        return "no such segment";

    juce::String why;

    if (! segment->isUser || ! juce::File::isAbsolutePath (segment->filePath))
    {
        why = "not a user segment";
    }
    else
    {
        const juce::File file (segment->filePath);

        // The path was listed from the folder, but the folder may have changed since: delete only
        // a plain file or a link that still sits directly inside it, never what a link points to.
        if (! isInsideFolder (file) || ! file.hasFileExtension (fileExtension))
            why = "not in the segment folder";
        else if (entryKindOf (file) == EntryKind::other && file.exists())
            why = "not a plain file";
        else if (! file.deleteFile())
            why = juce::String (std::strerror (errno)).toLowerCase();  // remove()'s own reason
    }

    rebuild(); // the menu's choice always lists the folder again
    return why;
}

bool SegmentLibrary::listSegmentFiles (juce::Array<juce::File>& files) const
{
    // Every entry walked counts, whatever its name: a folder flooded with other files must not
    // keep the walk going for ever.
    const auto pattern = juce::String ("*") + fileExtension;
    const bool ignoreCase = ! juce::File::areFileNamesCaseSensitive();
    int entriesSeen = 0;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
    {
        if (++entriesSeen > maxFolderEntries)
            return false;

        if (entry.getFile().getFileName().matchesWildcard (pattern, ignoreCase))
            files.add (entry.getFile());
    }

    return true;
}

juce::String SegmentLibrary::readSegmentFile (const juce::File& file, KorvanePatternPreset& target,
                                              const juce::File& onlyInside)
{
    // The file is looked up in the folder a linked segment folder leads to.
    auto toOpen = file;
    juce::File folder;
    if (onlyInside != juce::File())
    {
        if (file.getParentDirectory() != onlyInside)
            return "not in the segment folder";
        folder = throughItsLinks (onlyInside);
        toOpen = folder.getChildFile (file.getFileName());
    }

    // Opening a pipe or a device for reading could block the message thread for ever; the
    // handle that is read is checked, not only the path.
    auto opened = openRegularFileForReading (toOpen, LinkPolicy::follow, folder);

    switch (opened.refusal)
    {
        case OpenedRegularFile::Refusal::none:
        {
            const auto error = readPatternStream (*opened.stream, target);

            if (error.isEmpty() && target.name.trim().isEmpty())
                target.name = file.getFileNameWithoutExtension().substring (0, maxNameLength);

            return error;
        }
        case OpenedRegularFile::Refusal::link:           return linkText;
        case OpenedRegularFile::Refusal::notRegularFile: return "not a plain file";
        case OpenedRegularFile::Refusal::outsideFolder:  return "not in the segment folder";
        case OpenedRegularFile::Refusal::missing:
        case OpenedRegularFile::Refusal::openFailed:     break;
    }
    return "could not be opened";
}

juce::String SegmentLibrary::makeFolder() const
{
    if (folder.isDirectory())
        return {};

    // A plain file where the folder or one of the folders above it belongs.
    for (auto f = folder; f.getFullPathName().isNotEmpty() && f != f.getParentDirectory(); f = f.getParentDirectory())
        if (f.existsAsFile())
            return "a file is in the way";

    const auto result = folder.createDirectory();
    return result.wasOk() ? juce::String() : result.getErrorMessage().toLowerCase();
}

juce::String SegmentLibrary::saveUserSegment (const KorvanePatternPreset& pattern, const juce::String& name)
{
    if (folder.getFullPathName().isEmpty())
        return notSaved (text::noFolder);

    if (const auto why = makeFolder(); why.isNotEmpty())
        return folderStatus (why);

    juce::Array<juce::File> existing;
    if (! listSegmentFiles (existing))
        return notSaved ("SEGMENT FOLDER OVER " + juce::String (maxFolderEntries) + " ENTRIES");
    if (existing.size() >= maxUserSegments)
        return notSaved (text::folderFull);

    auto displayName = name.trim().substring (0, maxNameLength).trim();
    if (displayName.isEmpty())
        displayName = "Segment";

    // A legal file name has no separators; leading dots would hide it or name a parent.
    auto stem = juce::File::createLegalFileName (displayName).trimCharactersAtStart (". ").trim();
    if (stem.isEmpty())
        stem = "Segment";

    const auto file = folder.getNonexistentChildFile (stem, fileExtension, false);

    if (! isInsideFolder (file))
        return notSaved (text::nameUnusable);

    auto preset = pattern;
    preset.name = displayName;
    preset.sanitise();

    if (! file.replaceWithText (writePatternText (preset), false, false, "\n"))
        return fileStatus ("NOT SAVED", file.getFileName(), "could not be written");

    rebuild();

    // Saved means listed: a file the library leaves out (past the byte budget, say) is taken
    // back and the reason given, never reported as saved.
    const auto path = file.getFullPathName();
    if (std::any_of (segments.begin(), segments.end(), [&path] (const Segment& s) { return s.filePath == path; }))
        return {};

    juce::String why = "not listed in the segment folder";
    for (const auto& problem : lastProblems)
    {
        if (problem.fileName == file.getFileName() || problem.fileName.isEmpty())
        {
            why = problem.reason;
            break;
        }
    }
    file.deleteFile();
    rebuild();
    return fileStatus ("NOT SAVED", file.getFileName(), why);
}

juce::StringArray SegmentLibrary::problems() const
{
    juce::StringArray lines;

    if (folderError.isNotEmpty())
        lines.add ("segment folder: could not be created, " + folderError);

    for (const auto& p : lastProblems)
        lines.add ((p.fileName.isEmpty() ? juce::String ("segment folder") : p.fileName) + ": " + p.reason);

    return lines;
}

juce::String SegmentLibrary::fileStatus (const juce::String& outcome, const juce::String& fileName, const juce::String& reason)
{
    return outcome + "  -  " + reason.toUpperCase() + ": " + fileName;
}

juce::String SegmentLibrary::folderStatus (const juce::String& reason)
{
    return "NO SEGMENT FOLDER  -  " + reason.toUpperCase();
}

juce::String SegmentLibrary::statusText() const
{
    if (folderError.isNotEmpty())
        return folderStatus (folderError);

    if (lastProblems.empty())
        return {};

    const auto& first = lastProblems.front();

    if (first.fileName.isEmpty())
        return "SEGMENT FOLDER  -  " + first.reason.toUpperCase();

    const auto more = (int) lastProblems.size() - 1;
    return fileStatus (more > 0 ? "LEFT OUT (+" + juce::String (more) + " MORE)" : juce::String ("LEFT OUT"), first.fileName, first.reason);
}
