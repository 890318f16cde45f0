/*
 * Picks the folder that holds the user's data and, while only the old folder has content, copies
 * it once to the new name. getDataRoot asks resolveDataRoot a single time per process, which calls
 * migrateDataFolder if copying is allowed. The copy is built and checked in a temporary sibling
 * and then renamed, so it appears under the new name only when whole.
 */
#include "storage/DataFolder.h"

#include "platform/Platform.h"
#include "storage/SafeFiles.h"

#include <cstdio>

namespace morvel
{
namespace
{
juce::String markerText (const juce::File& oldFolder)
{
    return "Copied once from " + oldFolder.getFullPathName() + " on "
           + juce::Time::getCurrentTime().toString (true, true, true, false) + ".\n"
           + "The old folder was left as it was.\n";
}

juce::Array<juce::File> filesBelow (const juce::File& folder)
{
    return folder.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no);
}
} // namespace

// The marker counts as content by itself, so an old folder without Presets is not copied again at
// each start.
bool folderHasContent (const juce::File& folder)
{
    return pathExists (folder.getChildFile ("Presets")) || pathExists (folder.getChildFile (migrationMarkerName));
}

bool foldersMatch (const juce::File& source, const juce::File& copy)
{
    const auto sourceFiles = filesBelow (source);
    const auto copyFiles = filesBelow (copy);
    // With equal counts, a twin for each source file rules out extra files in the copy; 3 against
    // 4 fails here.
    if (sourceFiles.size() != copyFiles.size())
        return false;

    for (const auto& file : sourceFiles)
    {
        const auto twin = copy.getChildFile (file.getRelativePathFrom (source));
        if (! twin.existsAsFile() || twin.getSize() != file.getSize())
            return false;
    }
    return true;
}

bool migrateDataFolder (const juce::File& oldFolder, const juce::File& newFolder)
{
    if (! oldFolder.isDirectory() || folderHasContent (newFolder))
        return true;
    if (newFolder.existsAsFile())
        return false;

    const auto parent = newFolder.getParentDirectory();
    if (! parent.createDirectory())
        return false;

    const auto prefix = newFolder.getFileName() + ".migrating-";
    removeStaleFolders (parent, prefix, staleMigrationAgeMs);

    const auto temp = parent.getChildFile (prefix + randomHexSuffix());
    // The marker goes in after the comparison: written earlier, it would be one file too many and
    // foldersMatch would fail.
    if (! copyFolderTree (oldFolder, temp) || ! foldersMatch (oldFolder, temp)
        || ! replaceWithCrLfText (temp.getChildFile (migrationMarkerName), markerText (oldFolder)))
    {
        temp.deleteRecursively (false);
        return false;
    }

    // rename(2) replaces an empty folder and refuses a non-empty one: the single step
    // that publishes the copy.
    if (std::rename (temp.getFullPathName().toRawUTF8(), newFolder.getFullPathName().toRawUTF8()) == 0)
        return true;

    temp.deleteRecursively (false);
    // The rename may have been refused because another process published its copy first; its
    // marker shows that the new folder is usable.
    return newFolder.getChildFile (migrationMarkerName).existsAsFile();
}

juce::File resolveDataRoot (const juce::File& appData, bool allowMigration)
{
    const auto maker = appData.getChildFile ("Wexmoor");
    const auto newFolder = maker.getChildFile ("QUIRN");
    const auto oldFolder = maker.getChildFile ("MORVEL");

    if (! oldFolder.isDirectory() || folderHasContent (newFolder))
        return newFolder;
    if (allowMigration && migrateDataFolder (oldFolder, newFolder))
        return newFolder;
    // After a failed copy the old data stays in use, and a later process can try again.
    return oldFolder;
}

juce::File getDataRoot()
{
    static const juce::File root = []
    {
        const bool allowMigration = platform::getEnvironmentVariable ("MORVEL_PRESET_DIR").isEmpty();
        return resolveDataRoot (platform::userApplicationDataFolder(), allowMigration);
    }();
    return root;
}
} // namespace morvel
