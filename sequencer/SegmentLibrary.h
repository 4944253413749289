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
// ever read, written or deleted.
class SegmentLibrary
{
public:
    static constexpr int maxUserSegments = 256;
    static constexpr juce::int64 maxUserSegmentBytes = 8 * 1024 * 1024;
    // Directory entries looked at before giving up on an overfull folder.
    static constexpr int maxFolderEntries = 10000;

    static const char* const fileExtension; // ".korvanepreset"

    // What saving and listing report, short enough for the drawer's status line. A file is named
    // by its name, never by the folder it sits in.
    struct text
    {
        static constexpr const char* notSaved = "NOT SAVED  -  ";            // + one of the reasons
        static constexpr const char* noFolder = "NO SEGMENT FOLDER ON THIS SYSTEM";
        static constexpr const char* folderNotCreated = "SEGMENT FOLDER CANNOT BE CREATED";
        static constexpr const char* folderFull = "SEGMENT FOLDER FULL";
        static constexpr const char* nameUnusable = "NAME CANNOT BE A FILE NAME";
        static constexpr const char* cannotWrite = "CANNOT WRITE ";          // + file name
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

    // Deletes a user segment's file (only a file inside the segment folder) and rebuilds. False
    // when the index names no user segment or the file was not deleted.
    bool deleteUserSegment (int index);

    // Writes `pattern` into the segment folder as a new user segment named `name` (a file name
    // made legal and at most maxNameLength characters; an existing file is never replaced) and
    // rebuilds. Returns the empty string on success, otherwise why nothing was written
    // ("NOT SAVED  -  " and the reason in a few words).
    juce::String saveUserSegment (const KorvanePatternPreset& pattern, const juce::String& name);

    static constexpr int maxNameLength = 64;

    const juce::File& getFolder() const noexcept { return folder; }

    // Why user files were left out by the last rebuild, one line each ("name: reason").
    const juce::StringArray& problems() const noexcept { return lastProblems; }

    // A status line for the drawer, empty when every user file was read.
    juce::String statusText() const;

    std::vector<Segment> segments;
    std::function<void()> onChanged;

private:
    bool isInsideFolder (const juce::File&) const;

    juce::File folder;
    juce::StringArray lastProblems;
};
