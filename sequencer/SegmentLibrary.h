#pragma once

#include "patterns/PatternModel.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

// One entry of the segment library: a ready-made pattern the user takes over whole or places
// over a part of the edited pattern.
struct Segment
{
    KorvanePatternPreset preset;
    juce::String filePath; // the user segment's file; empty for a built-in segment
    bool isUser = false;   // read from the user's segment folder; only these can be deleted
};

// The segments the sequencer offers, in the order the strip shows them: the user's segment files
// (sorted by path, ignoring case), the 29 factory patterns, then the six basic patterns.
//
// User segment files come from outside. Only plain files directly inside the segment folder are
// read (no links, no sub-folders, nothing that could block a read), each through the bounded
// pattern text reader, at most maxUserSegments of them and maxUserSegmentBytes together; every
// file that is left out is named in problems() with the reason. Nothing outside the folder is
// ever written or deleted.
class SegmentLibrary
{
public:
    static constexpr int maxUserSegments = 256;
    static constexpr int numBasicPatterns = 6;  // the library's last entries
    static constexpr juce::int64 maxUserSegmentBytes = 8 * 1024 * 1024;
    // Directory entries looked at before giving up on an overfull folder.
    static constexpr int maxFolderEntries = 10000;

    static const char* const fileExtension; // ".korvanepreset"

    // Why saving wrote nothing, short enough for the drawer's status line. A folder that cannot
    // be made is folderStatus(), a file that cannot be written fileStatus ("NOT SAVED", ...).
    struct text
    {
        static constexpr const char* notSaved = "NOT SAVED  -  ";            // + one of the reasons
        static constexpr const char* noFolder = "NO SEGMENT FOLDER ON THIS SYSTEM";
        static constexpr const char* folderFull = "SEGMENT FOLDER FULL";
        static constexpr const char* nameUnusable = "NAME CANNOT BE A FILE NAME";
    };

    // "KorvaneSynth/Segments" in the user's application-data folder; a null File when the
    // system names no such folder (then there are no user segments at all).
    static juce::File defaultFolder();

    explicit SegmentLibrary (juce::File segmentFolder = defaultFolder());

    // Lists the folder again (creating it when missing) and rebuilds `segments`, then calls
    // onChanged.
    void rebuild();

    bool isValidIndex (int index) const noexcept { return index >= 0 && (size_t) index < segments.size(); }
    const Segment* find (int index) const noexcept { return isValidIndex (index) ? &segments[(size_t) index] : nullptr; }

    // Deletes a user segment's file (only a file inside the segment folder) and rebuilds. The
    // empty string when it is gone, else why not in a few words ("not a plain file").
    juce::String deleteUserSegment (int index);

    // Reads a pattern file (a user segment, or a file the user chose to load): only a plain
    // file, checked on the handle that is read, through the bounded pattern reader. With
    // `onlyInside`, the file must sit directly inside that folder and must not be a link. A
    // pattern read with a blank name takes the file's name without its extension. The empty
    // string on success, else the reason in a few words; `target` is untouched then.
    // Every read of a segment file goes through here.
    static juce::String readSegmentFile (const juce::File& file, KorvanePatternPreset& target,
                                         const juce::File& onlyInside = {});

    // Writes `pattern` into the segment folder as a new user segment named `name` (a file name
    // made legal and at most maxNameLength characters; an existing file is never replaced) and
    // rebuilds. Returns the empty string on success, otherwise why nothing was written, as a
    // status line with the reason in a few words.
    juce::String saveUserSegment (const KorvanePatternPreset& pattern, const juce::String& name);

    static constexpr int maxNameLength = KorvanePatternPreset::maxNameLength;

    const juce::File& getFolder() const noexcept { return folder; }

    // What the last rebuild left out: a file by its name (empty for the folder as a whole) and the
    // reason in a few words. A folder that could not be created is folderProblem().
    struct Problem
    {
        juce::String fileName, reason;
    };

    const std::vector<Problem>& problemList() const noexcept { return lastProblems; }
    const juce::String& folderProblem() const noexcept { return folderError; }

    // The same, one line each ("name: reason"; the folder's own as "segment folder: reason").
    juce::StringArray problems() const;

    // A status line for the drawer, empty when every user file was read: the folder's problem,
    // else the first file left out with its reason (and how many more there are).
    juce::String statusText() const;

    // A status line about one file: what happened and why, then the file's name, as in
    // "LEFT OUT  -  NOT VALID XML: loop.korvanepreset". The name comes last: when the status line
    // is too narrow, the end of a long name is what is cut, never the outcome or the reason.
    static juce::String fileStatus (const juce::String& outcome, const juce::String& fileName, const juce::String& reason);

    // The status line of a segment folder that could not be created.
    static juce::String folderStatus (const juce::String& reason);

    std::vector<Segment> segments;
    std::function<void()> onChanged;

private:
    bool isInsideFolder (const juce::File&) const;

    // Adds the folder's entries named like segment files (links and sub-folders too; the caller
    // sorts them out). False when the walk stopped after maxFolderEntries entries of any name.
    bool listSegmentFiles (juce::Array<juce::File>& files) const;

    // Creates the folder when missing: the empty string when it is there, else why not.
    juce::String makeFolder() const;

    juce::File folder;
    std::vector<Problem> lastProblems;
    juce::String folderError;
};
