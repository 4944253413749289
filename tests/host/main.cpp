// korvane_host: prints what a VST3 host sees of the plug-in.
//   korvane_host [path/to/Korvane Synth Demo.vst3]
#include "common/PluginHost.h"

#include <iostream>

namespace
{
// Every report line goes to standard output, so only the two load failures below write to standard
// error.
void print (const juce::String& line) { std::cout << line << "\n"; }

// The set's description is followed by its channel count in parentheses, so a stereo set ends in
// "(2 ch)".
juce::String layoutName (const juce::AudioChannelSet& set)
{
    return set.getDescription() + " (" + juce::String (set.size()) + " ch)";
}
}

int main (int argc, char** argv)
{
    // With no argument the bundle from host::builtBundle is used; an argument is taken relative to
    // the current working directory.
    const juce::File bundle = argc > 1 ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[1])
                                       : host::builtBundle();
    // The factory is read before anything is loaded: if it reports an error, the run exits with 1
    // and prints nothing to standard output.
    const auto factory = host::readFactory (bundle);
    if (factory.error.isNotEmpty())
    {
        std::cerr << factory.error << "\n";
        return 1;
    }
    print ("factory vendor: " + factory.vendor);
    print ("factory url: " + factory.url);
    print ("factory email: " + factory.email);
    print ("factory flags: " + juce::String (factory.flags));
    for (const auto& c : factory.classes)
    {
        print ("class: " + c.name + " | " + c.category + " | " + c.subCategories + " | vendor " + c.vendor
               + " | version " + c.version + " | sdk " + c.sdkVersion + " | flags " + juce::String (c.classFlags)
               + " | cardinality " + juce::String (c.cardinality) + " | cid " + c.cid);
    }

    host::HostedPlugin hosted (bundle);
    // A bundle whose factory reads but whose plug-in will not load still exits with 1, after the
    // factory lines have been printed.
    if (! hosted.isLoaded())
    {
        std::cerr << "cannot load: " << hosted.error() << "\n";
        return 1;
    }
    auto& p = hosted.plugin();
    const auto& d = hosted.description();
    print ("name: " + d.name);
    print ("vendor: " + d.manufacturerName);
    print ("version: " + d.version);
    print ("category: " + d.category);
    print ("is instrument: " + juce::String (d.isInstrument ? "yes" : "no"));
    print ("processor name: " + p.getName());
    print ("audio inputs: " + juce::String (p.getTotalNumInputChannels()));
    print ("audio outputs: " + juce::String (p.getTotalNumOutputChannels()));
    print ("midi input: " + juce::String (p.acceptsMidi() ? "yes" : "no"));
    print ("midi output: " + juce::String (p.producesMidi() ? "yes" : "no"));
    // The false argument selects output buses, and getBus may return null, so only buses that
    // exist are printed.
    for (int i = 0; i < p.getBusCount (false); ++i)
        if (auto* bus = p.getBus (false, i))
            print ("output bus " + juce::String (i) + ": " + bus->getName() + ", " + layoutName (bus->getCurrentLayout()));

    for (const auto& set : { juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo(),
                             juce::AudioChannelSet::create5point1() })
    {
        // Each candidate replaces only output bus 0 in a copy of the current layout, so the check
        // assumes at least one output bus. The query runs through a const method, so the
        // candidates are judged one at a time against the same starting layout.
        auto layout = p.getBusesLayout();
        layout.outputBuses.getReference (0) = set;
        print ("layout " + layoutName (set) + ": " + (p.checkBusesLayoutSupported (layout) ? "accepted" : "refused"));
    }

    const auto params = hosted.ownParameters();
    print ("parameters: " + juce::String (params.size()));
    for (auto* param : params)
    {
        // Names are cut to 100 characters and default texts to 32.
        print ("  " + host::ownParameterId (*param) + " \"" + param->getName (100)
               + "\" default " + param->getText (param->getDefaultValue(), 32));
    }
    return 0;
}
