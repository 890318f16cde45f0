#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <unordered_map>
#include <vector>

// One preset of the processor's list: what the file says, where it lives, and its key,
// the identity that favourites, the selection and the saved state refer to.
struct PresetEntry
{
    juce::String name;
    juce::String author { "USER" };
    int cat0 = -1;
    int cat1 = -1;
    int cat2 = -1;
    int fxMask = 0;             // bit i: engine i enabled
    juce::ValueTree params;     // the file's "PARAMS" tree, what loading applies
    juce::File file;
    juce::String key;           // file name without extension; "EXP/<path>" in Expansions
    int bankIndex = -1;         // index into presetBanks for presets of expansion folders
    bool isUser = false;        // lives in "User": may be overwritten and deleted
};

// One expansion bank record: a built-in bank (installed or not) or a folder found on disk.
struct PresetBank
{
    juce::String name;          // upper-case display name
    juce::String link;          // shop page; built-in banks only
    bool builtIn = false;
    int presetCount = 0;        // presets read into this bank by the last scan
};

namespace morvel
{
// The three built-in bank records, in their fixed order.
const std::array<PresetBank, 3>& builtInPresetBanks();

// Key of a "Factory" or "User" file: its name without extension.
juce::String presetFileKey (const juce::File& file);

// Key of a file below "Expansions": "EXP/" + its relative path with "/", without extension.
juce::String expansionPresetKey (const juce::File& file, const juce::File& expansionsFolder);

// Index of the first built-in bank whose match key occurs in the folder's match key, or -1.
int matchBuiltInBank (const juce::String& folderName);

// Reads, migrates and converts a preset file. False (entry untouched) when the file is not
// a preset: unreadable, not XML, another root element, or no "PARAMS" child.
bool loadPresetEntry (const juce::File& file, const juce::String& bankLabel, bool shipped, PresetEntry& entry);

// The file tree the writer stores for an entry: "MORVEL_PRESET" with name, author (when
// writeAuthor), categories, fxMask and the three migration markers, and the "PARAMS" child.
juce::ValueTree makePresetFileTree (const PresetEntry& entry, bool writeAuthor);

// The key of presets[index]; empty when index is out of range.
juce::String presetKeyAt (const std::vector<PresetEntry>& presets, int index);

// Index of the first entry for every key (empty keys left out).
std::unordered_map<juce::String, int> firstIndexByKey (const std::vector<PresetEntry>& presets);
} // namespace morvel
