// Replays a fuzz target's inputs without libFuzzer: its generated seeds, the committed
// regression cases, and any files or folders named on the command line.
//   fuzz_<name>                      run seeds and regressions
//   fuzz_<name> PATH...              also run these files / every file in these folders
//   fuzz_<name> --write-seeds DIR    write the generated seeds into DIR (a corpus to fuzz from)
#include "fuzz/FuzzTarget.h"

#include <iostream>

namespace
{
int runOne (const juce::MemoryBlock& block)
{
    return LLVMFuzzerTestOneInput (static_cast<const std::uint8_t*> (block.getData()), block.getSize());
}

int runPath (const juce::File& path, int& count)
{
    juce::Array<juce::File> files;
    if (path.isDirectory())
        files = path.findChildFiles (juce::File::findFiles, true);
    else if (path.existsAsFile())
        files.add (path);
    files.sort();
    for (const auto& f : files)
    {
        juce::MemoryBlock block;
        f.loadFileAsData (block);
        runOne (block);
        ++count;
    }
    return 0;
}
}

int main (int argc, char** argv)
{
    const auto seeds = makeFuzzSeeds();

    if (argc == 3 && juce::String (argv[1]) == "--write-seeds")
    {
        const juce::File dir (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
        dir.createDirectory();
        for (int i = 0; i < seeds.size(); ++i)
            dir.getChildFile ("seed-" + juce::String (i).paddedLeft ('0', 4)).replaceWithData (seeds[i].getData(), seeds[i].getSize());
        std::cout << "wrote " << seeds.size() << " seeds to " << dir.getFullPathName() << "\n";
        return 0;
    }

    int count = 0;
    for (const auto& s : seeds)
    {
        runOne (s);
        ++count;
    }
    const auto regressions = juce::File (KORVANE_FUZZ_REGRESSIONS);
    if (regressions.isDirectory())
        runPath (regressions, count);
    for (int i = 1; i < argc; ++i)
        runPath (juce::File::getCurrentWorkingDirectory().getChildFile (argv[i]), count);

    std::cout << "replayed " << count << " inputs\n";
    return 0;
}
