/*
 * Turns a preset file into a list entry and an entry back into a file tree, and derives the keys
 * by which entries are found again. Loading parses, then migrates, and only then copies the
 * fields, so an entry holds values on the current scale. The tree built for writing carries the
 * migration markers, which keeps those values from being rescaled at the next load. Loading
 * replaces the whole entry and leaves key, bankIndex and isUser at their defaults, so a caller
 * sets them afterwards.
 */
#include "storage/PresetEntry.h"

#include "storage/PresetFile.h"
#include "storage/PresetNames.h"

namespace morvel
{
namespace
{
// A missing attribute yields the fallback, but text that is not a number becomes 0 once the caller
// applies getIntValue.
juce::String integerOr (const juce::ValueTree& tree, const char* name, int fallback)
{
    return tree.hasProperty (name) ? tree.getProperty (name).toString() : juce::String (fallback);
}
} // namespace

const std::array<PresetBank, 3>& builtInPresetBanks()
{
    static const std::array<PresetBank, 3> banks {{
        { "TAPE HOURS", "https://wexmoor.com/quirn/banks/tape-hours", true, 0 },
        { "DUST AND BLOOM", "https://wexmoor.com/quirn/banks/dust-and-bloom", true, 0 },
        { "LOW ORBIT", "https://wexmoor.com/quirn/banks/low-orbit", true, 0 },
    }};
    return banks;
}

juce::String presetFileKey (const juce::File& file)
{
    return file.getFileNameWithoutExtension();
}

juce::String expansionPresetKey (const juce::File& file, const juce::File& expansionsFolder)
{
    auto relative = file.getRelativePathFrom (expansionsFolder).replaceCharacter ('\\', '/');
    // Only the last extension goes: "TAPE HOURS/Slow Bloom.quirnpreset" gives "EXP/TAPE HOURS/Slow
    // Bloom".
    const auto dot = relative.lastIndexOfChar ('.');
    if (dot >= 0)
        relative = relative.substring (0, dot);
    return "EXP/" + relative;
}

int matchBuiltInBank (const juce::String& folderName)
{
    const auto folderKey = bankMatchKey (folderName);
    const auto& banks = builtInPresetBanks();
    for (int i = 0; i < (int) banks.size(); ++i)
    {
        const auto bankKey = bankMatchKey (banks[(size_t) i].name);
        // An empty key would be contained in every folder key, so it must not match.
        if (bankKey.isNotEmpty() && folderKey.contains (bankKey))
            return i;
    }
    return -1;
}

bool loadPresetEntry (const juce::File& file, const juce::String& bankLabel, bool shipped, PresetEntry& entry)
{
    auto tree = parsePresetFile (file);
    if (! tree.hasType ("MORVEL_PRESET"))
        return false;

    migratePresetTree (tree, file);

    const auto params = tree.getChildWithName ("PARAMS");
    if (! params.isValid())
        return false;

    PresetEntry read;
    read.name = tree.hasProperty ("name") ? tree.getProperty ("name").toString() : juce::String ("PRESET");
    read.author = tree.getProperty ("author").toString();
    if (read.author.isEmpty())
        read.author = bankLabel;
    read.cat0 = integerOr (tree, "cat0", 1).getIntValue();
    // Index 1 is the USER filter, which a shipped preset must not fall under: a missing cat0 reads
    // as 1 above and ends as -1 here.
    if (shipped && read.cat0 == 1)
        read.cat0 = -1;
    read.cat1 = integerOr (tree, "cat1", -1).getIntValue();
    read.cat2 = integerOr (tree, "cat2", -1).getIntValue();
    read.fxMask = integerOr (tree, "fxMask", 0).getIntValue();
    read.params = params.createCopy();
    read.file = file;
    entry = std::move (read);
    return true;
}

juce::ValueTree makePresetFileTree (const PresetEntry& entry, bool writeAuthor)
{
    juce::ValueTree tree ("MORVEL_PRESET");
    tree.setProperty ("name", entry.name, nullptr);
    if (writeAuthor)
        tree.setProperty ("author", entry.author, nullptr);
    tree.setProperty ("cat0", entry.cat0, nullptr);
    tree.setProperty ("cat1", entry.cat1, nullptr);
    tree.setProperty ("cat2", entry.cat2, nullptr);
    tree.setProperty ("fxMask", entry.fxMask, nullptr);
    tree.setProperty ("boostV", 1, nullptr);
    tree.setProperty ("mixV", 1, nullptr);
    tree.setProperty ("echoV", 1, nullptr);
    // A node has a single parent, so the new tree gets a copy and the entry keeps its own.
    tree.appendChild (entry.params.createCopy(), nullptr);
    return tree;
}

juce::String presetKeyAt (const std::vector<PresetEntry>& presets, int index)
{
    return index >= 0 && index < (int) presets.size() ? presets[(size_t) index].key : juce::String();
}

std::unordered_map<juce::String, int> firstIndexByKey (const std::vector<PresetEntry>& presets)
{
    std::unordered_map<juce::String, int> indices;
    indices.reserve (presets.size());
    // emplace keeps an existing entry, so keys A, B, A give A = 0 and B = 1.
    for (int i = 0; i < (int) presets.size(); ++i)
        if (presets[(size_t) i].key.isNotEmpty())
            indices.emplace (presets[(size_t) i].key, i);
    return indices;
}
} // namespace morvel

