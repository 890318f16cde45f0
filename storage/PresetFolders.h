#pragma once

#include <juce_core/juce_core.h>

// Where the preset library keeps its files, what counts as a preset file there, and
// the cheap fingerprint of all of them that tells whether a rescan is needed.
namespace morvel
{
inline constexpr const char* presetWildcards = "*.quirnpreset;*.morvelpreset";
inline constexpr const char* presetExtension = ".quirnpreset";
inline constexpr const char* legacyPresetExtension = ".morvelpreset";
inline constexpr const char* expansionsReadmeName = "! DROP PRESET FOLDERS HERE.txt";

// $MORVEL_PRESET_DIR when set and not empty, else the data root's "Presets"; created when missing.
juce::File getPresetRoot();
// The same folder, not created.
juce::File presetRootLocation();

// The preset root's "User", "Factory" and "Expansions"; each created when missing.
juce::File getUserPresetFolder();
juce::File getFactoryPresetFolder();
juce::File getExpansionsFolder();

// $MORVEL_FACTORY_SHARED_DIR when it is an absolute path, else "Wexmoor/QUIRN/Factory Presets"
// in the first shared data folder that has it, else the bank shipped with the running module
// when it exists, else that path in the first shared data folder. Never created.
juce::File getFactorySharedFolder();

// Where a module's own bank lies: "Contents/Resources/Factory Presets" of the VST3 bundle that
// holds it ("<bundle>/Contents/<architecture>/<name>.so"), else "Factory Presets" beside it.
juce::File shippedFactoryFolder (const juce::File& module);

// The running module's shippedFactoryFolder. $MORVEL_FACTORY_SHIPPED_DIR overrides it: an
// absolute path names the folder, any other non-empty value (such as "off") means none.
juce::File getShippedFactoryFolder();

// Preset files of a folder: hidden files, hidden folders and symbolic links left out, legacy
// twins dropped, sorted by full path ignoring case. Sub-folders searched when recursive.
juce::Array<juce::File> listPresetFiles (const juce::File& folder, bool recursive);

// Removes each ".morvelpreset" file whose ".quirnpreset" twin exists; returns how many.
int dropLegacyTwins (juce::Array<juce::File>& files);

// Appends "path|size|modified-ms\n" for every file (0 and 0 when unreadable).
void appendFileFingerprint (juce::String& text, const juce::Array<juce::File>& files);

// The preset root's "Factory", "User" and "Expansions", created when missing unless create is
// false (an instance that must not write, such as the tour's demo).
struct PresetFolderSet
{
    juce::File factory, user, expansions;
};
PresetFolderSet presetFolders (bool create);

// 64-bit hash of the listings of "Factory", "User" and "Expansions" (recursive).
juce::uint64 presetFoldersFingerprint();
juce::uint64 presetFoldersFingerprint (const PresetFolderSet& folders);

// The text of the Expansions readme, with LF line ends.
juce::String expansionsReadmeText();

// Writes the readme into "Expansions" unless it already holds exactly that text.
void writeExpansionsReadme();
} // namespace morvel
