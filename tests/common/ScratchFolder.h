#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

// A new folder under the system's temporary folder, removed with everything in it when the
// object goes. Its name is unique to the object: ctest runs the tests of one binary in parallel
// processes, and a shared name would let one test delete another's files.
class ScratchFolder
{
public:
    explicit ScratchFolder (const juce::String& prefix = "korvane-scratch")
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile (prefix + "-" + juce::Uuid().toString()))
    {
        folder.createDirectory();
    }

    ~ScratchFolder() { folder.deleteRecursively(); }

    const juce::File& getFile() const noexcept { return folder; }
    juce::File getChildFile (const juce::String& relativePath) const { return folder.getChildFile (relativePath); }

private:
    const juce::File folder;

    JUCE_DECLARE_NON_COPYABLE (ScratchFolder)
};

// One scratch folder for the whole test program, for the helpers that write generated files
// outside any one test; removed when the program ends.
inline const juce::File& programScratchFolder()
{
    static const ScratchFolder folder ("korvane-test");
    return folder.getFile();
}

// HOME pointed at a scratch folder for the object's lifetime, so that the documents and
// application-data folders JUCE finds lie inside it; the old HOME comes back at the end.
class ScratchHome
{
public:
    explicit ScratchHome (const juce::String& prefix = "korvane-home") : folder (prefix)
    {
        setenv ("HOME", folder.getFile().getFullPathName().toRawUTF8(), 1);
    }

    ~ScratchHome() { setenv ("HOME", oldHome.toRawUTF8(), 1); }

    const juce::File& getFile() const noexcept { return folder.getFile(); }

private:
    const juce::String oldHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    ScratchFolder folder;

    JUCE_DECLARE_NON_COPYABLE (ScratchHome)
};
