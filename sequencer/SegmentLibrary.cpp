#include "SegmentLibrary.h"

#include "patterns/FactoryPatterns.h"
#include "patterns/PatternText.h"
#include "patterns/PatternTextWriter.h"

#include <algorithm>

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
 #include <sys/stat.h>
#endif

const char* const SegmentLibrary::fileExtension = ".korvanepreset";

namespace
{
    enum class EntryKind { plainFile, link, other };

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

    if (folder.getFullPathName().isNotEmpty())
    {
        if (! folder.isDirectory() && ! folder.createDirectory())
            lastProblems.add (text::folderNotCreated);

        juce::Array<juce::File> files;
        int entriesSeen = 0;
        bool folderTooFull = false;

        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, juce::String ("*") + fileExtension,
                                                                 juce::File::findFilesAndDirectories))
        {
            if (++entriesSeen > maxFolderEntries)
            {
                folderTooFull = true;
                break;
            }

            files.add (entry.getFile());
        }

        if (folderTooFull)
            lastProblems.add ("The segment folder holds more than " + juce::String (maxFolderEntries)
                              + " entries; only the first ones found were looked at.");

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
                lastProblems.add (name + ": Left out: a link, and only files inside the segment folder are read.");
                continue;
            }

            if (kind != EntryKind::plainFile)
            {
                // Sub-folders simply are not segments; anything else that is not a plain file
                // (a pipe, a device) is named so the user knows why it is missing.
                if (! file.isDirectory())
                    lastProblems.add (name + ": Left out: not a plain file.");
                continue;
            }

            if (userSegments >= maxUserSegments)
            {
                lastProblems.add (name + ": Left out: only the first " + juce::String (maxUserSegments) + " segment files are listed.");
                continue;
            }

            const auto size = file.getSize();

            if (bytesRead + size > maxUserSegmentBytes)
            {
                lastProblems.add (name + ": Left out: the segment files together are larger than 8 MB.");
                continue;
            }

            bytesRead += size;

            Segment segment;
            const auto error = readPatternFile (file, segment.preset);

            if (error.isNotEmpty())
            {
                lastProblems.add (error);
                continue;
            }

            if (segment.preset.name.trim().isEmpty())
                segment.preset.name = file.getFileNameWithoutExtension();

            segment.filePath = file.getFullPathName();
            segment.isUser = true;
            segments.push_back (std::move (segment));
            ++userSegments;
        }
    }

    for (auto& preset : KorvaneFactory::createPatterns())
        segments.push_back ({ std::move (preset), {}, false });

    for (int type = 0; type < 6; ++type)
        segments.push_back ({ makeFactoryPattern (type, 60, 1.0f), {}, false });

    if (onChanged != nullptr)
        onChanged();
}

bool SegmentLibrary::deleteUserSegment (int index)
{
    const auto* segment = find (index);

    if (segment == nullptr)
        return false;

    if (! segment->isUser || ! juce::File::isAbsolutePath (segment->filePath))
    {
        rebuild(); // the menu's choice always lists the folder again
        return false;
    }

    const juce::File file (segment->filePath);

    // The path was listed from the folder, but the folder may have changed since: delete only a
    // plain file or a link that still sits directly inside it, never what a link points to.
    bool deleted = false;

    if (isInsideFolder (file) && file.hasFileExtension (fileExtension) && entryKindOf (file) != EntryKind::other)
        deleted = file.deleteFile();

    rebuild();
    return deleted;
}

juce::String SegmentLibrary::saveUserSegment (const KorvanePatternPreset& pattern, const juce::String& name)
{
    if (folder.getFullPathName().isEmpty())
        return notSaved (text::noFolder);

    if (! folder.isDirectory() && ! folder.createDirectory())
        return notSaved (text::folderNotCreated);

    if (folder.getNumberOfChildFiles (juce::File::findFiles, juce::String ("*") + fileExtension) >= maxUserSegments)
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
        return notSaved (text::cannotWrite + file.getFileName());

    rebuild();
    return {};
}

juce::String SegmentLibrary::statusText() const
{
    if (lastProblems.isEmpty())
        return {};

    return lastProblems.size() == 1 ? juce::String ("1 SEGMENT FILE COULD NOT BE READ")
                                    : juce::String (lastProblems.size()) + " SEGMENT FILES COULD NOT BE READ";
}
