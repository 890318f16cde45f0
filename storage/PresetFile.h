#pragma once

#include <juce_data_structures/juce_data_structures.h>

// The preset file format: reading a file safely into its tree, the three one-time
// migrations of older files with their backup, and writing a tree back as XML.
namespace morvel
{
// Preset files come from outside (expansion banks): anything larger is not read.
inline constexpr size_t maxPresetFileBytes = 256 * 1024;
// The format nests four levels; a deeper document is refused before it is parsed.
inline constexpr int maxPresetXmlDepth = 32;

inline constexpr const char* presetBackupFolderName = "_pre_boost_backup";

// True when the text has no DOCTYPE or other "<!" declaration (comments and CDATA aside)
// and its elements nest at most maxDepth deep.
bool isAcceptablePresetXml (const juce::String& text, int maxDepth = maxPresetXmlDepth);

// The file's XML as a tree (any root type); invalid when the file is not a regular file of at
// most maxPresetFileBytes of UTF-8, fails the check above or is not well-formed.
juce::ValueTree parsePresetFile (const juce::File& file);

// Copies the file into "_pre_boost_backup" of the preset root unless a copy of that name is
// there. True when the backup exists afterwards.
bool backupPresetFile (const juce::File& file);

// Each migration runs when its marker ("boostV", "mixV", "echoV") reads below 1: it backs the
// file up (when it will change values), rescales its values in "PARAMS" and sets the marker.
// Returns true when it ran; clears rewriteAllowed when a needed backup failed.
bool migratePresetBoost (juce::ValueTree& tree, const juce::File& file, bool& rewriteAllowed);
bool migratePresetMix (juce::ValueTree& tree, const juce::File& file, bool& rewriteAllowed);
bool migratePresetEcho (juce::ValueTree& tree, const juce::File& file, bool& rewriteAllowed);

// Runs boost, mix and echo in that order and rewrites the file once when any ran, unless a
// backup failed (then the file stays as it was and migrates again at the next read).
void migratePresetTree (juce::ValueTree& tree, const juce::File& file);

// The tree as XML in the default text format (declaration, CR LF, wrapped attributes).
juce::String presetXmlText (const juce::ValueTree& tree);

// Writes the tree's XML through a temporary file that replaces the target.
bool writePresetFile (const juce::ValueTree& tree, const juce::File& file);

// The same, moving the file it replaces to the trash first; false (nothing changed) when the
// old file cannot be trashed.
bool overwritePresetFile (const juce::ValueTree& tree, const juce::File& file);
} // namespace morvel
