#pragma once

#include <juce_core/juce_core.h>

// The per-user data folder (Wexmoor/QUIRN in the user's application data), with the
// one-time copy of the earlier release's Wexmoor/MORVEL folder.
namespace morvel
{
inline constexpr const char* migrationMarkerName = "migrated_from_MORVEL.txt";
inline constexpr juce::int64 staleMigrationAgeMs = 3600000;

// The data root, resolved once per process (thread-safe) and never re-resolved.
// Not created here: callers create what they write.
juce::File getDataRoot();

// Chooses the data root below appData: the new folder, or the old one when migration
// is not allowed or failed.
juce::File resolveDataRoot (const juce::File& appData, bool allowMigration);

// Copies oldFolder into a temporary sibling of newFolder, verifies it, writes the marker
// and renames it into place. The old folder is never changed. True when newFolder can be used.
bool migrateDataFolder (const juce::File& oldFolder, const juce::File& newFolder);

// True when copy holds every file of source at the same relative path with the same size,
// and no other files.
bool foldersMatch (const juce::File& source, const juce::File& copy);

// True when the folder holds an entry named "Presets" or the migration marker.
bool folderHasContent (const juce::File& folder);
} // namespace morvel
