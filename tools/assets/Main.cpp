#include "tools/assets/AssetTable.h"

#include <juce_events/juce_events.h>

#include <iostream>

// quirn_assets <output folder> [generator...]: draws the editor's artwork and writes every file
// (or only those of the named generators) into the folder, under the names used in resources/.
int main (int argc, char* argv[])
{
    if (argc < 2)
    {
        std::cerr << "usage: quirn_assets <output folder> [generator...]\n";
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
    if (! folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    juce::StringArray only;
    for (int i = 2; i < argc; ++i)
        only.add (juce::String::fromUTF8 (argv[i]));

    morvel::art::AssetWriter writer (folder);
    for (const auto& generator : morvel::art::assetGenerators())
        if (only.isEmpty() || only.contains (generator.name))
            generator.generate (writer);

    for (const auto& name : writer.getWrittenFiles())
        std::cout << name << "\n";
    for (const auto& name : writer.getFailures())
        std::cerr << "failed: " << name << "\n";
    return writer.getFailures().isEmpty() && ! writer.getWrittenFiles().isEmpty() ? 0 : 1;
}
