/*
 * Turns one JSON bank table into a folder of preset files; parsing and writing add to the same
 * errors list, so writing starts only after a faultless parse, and the exit code is 0 when
 * written, 1 for faults and 2 for wrong arguments.
 */
#include "tools/factory-bank/FactoryBankWriter.h"

#include <juce_events/juce_events.h>

#include <iostream>

// quirn_factory_bank <bank.json> <output folder>: checks the table and writes the bank.
int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: quirn_factory_bank <bank.json> <output folder>\n";
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    juce::StringArray errors;
    const auto table = morvel::factory::readBankTable (cwd.getChildFile (argv[1]), errors);
    if (errors.isEmpty())
        morvel::factory::writeFactoryBank (table, cwd.getChildFile (argv[2]), errors);

    for (const auto& error : errors)
        std::cerr << error << "\n";
    if (! errors.isEmpty())
        return 1;
    std::cout << table.presets.size() << " presets written\n";
    return 0;
}
