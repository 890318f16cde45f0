// A second process for the storage tests: waits for a start signal, then runs one storage
// operation, so several processes race on the same folders.
#include "storage/DataFolder.h"
#include "storage/FactoryBank.h"

#include <juce_core/juce_core.h>

int main (int argc, char** argv)
{
    if (argc != 5)
        return 2;

    const juce::String command (argv[1]);
    const juce::File go (juce::String::fromUTF8 (argv[2]));
    const juce::File a (juce::String::fromUTF8 (argv[3]));
    const juce::File b (juce::String::fromUTF8 (argv[4]));

    for (int i = 0; i < 20000 && ! go.exists(); ++i)
        juce::Thread::sleep (1);

    if (command == "migrate")
        return morvel::migrateDataFolder (a, b) ? 0 : 1;
    if (command == "dataroot")
        return morvel::getDataRoot() == a && morvel::getDataRoot() == a ? 0 : 1;
    if (command == "sync")
        return morvel::syncFactoryBank (a, b) ? 0 : 1;
    return 2;
}
