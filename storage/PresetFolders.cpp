/*
 * Works out where presets live, lists the files there, condenses the listing into a fingerprint
 * and keeps the readme in the expansions folder up to date. The folder getters build on each other
 * and create what is missing, while presetRootLocation and presetFolders (false) only compute
 * paths. A listing drops old-format twins and is then sorted, and the fingerprint relies on that
 * order, since it hashes the lines as they come. Environment variables take precedence over the
 * usual locations, but each one treats a relative path differently.
 */
#include "storage/PresetFolders.h"

#include "platform/Platform.h"
#include "storage/DataFolder.h"
#include "storage/PresetNames.h"
#include "storage/SafeFiles.h"

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace morvel
{
namespace
{
// The path comes back whether or not the folder could be created, so a caller that needs it on
// disk has to check.
juce::File existingOrCreated (const juce::File& folder)
{
    if (! folder.isDirectory())
        folder.createDirectory();
    return folder;
}

// A relative path is resolved against the working directory first, because juce::File expects an
// absolute one.
juce::File folderFromEnvironment (const juce::String& text)
{
    return juce::File::isAbsolutePath (text) ? juce::File (text)
                                             : juce::File::getCurrentWorkingDirectory().getChildFile (text);
}

// Deeper folders than this are not searched: no bank nests anywhere near it.
constexpr int maxFolderDepth = 32;

bool endsWith (const char* name, const char* suffix)
{
    const auto length = std::strlen (name), suffixLength = std::strlen (suffix);
    // The length test comes first: for a name shorter than the suffix the pointer would land
    // before its start.
    return length >= suffixLength && std::strcmp (name + length - suffixLength, suffix) == 0;
}

// The same test as the wildcards "*.quirnpreset;*.morvelpreset" (case-sensitive, as on Linux).
bool hasPresetExtension (const char* name)
{
    return endsWith (name, presetExtension) || endsWith (name, legacyPresetExtension);
}

bool hasLegacyExtension (const juce::File& file)
{
    return compareIgnoringCase (file.getFileExtension(), legacyPresetExtension) == 0;
}
} // namespace

juce::File presetRootLocation()
{
    const auto fromEnvironment = platform::getEnvironmentVariable ("MORVEL_PRESET_DIR");
    if (fromEnvironment.isNotEmpty())
        return folderFromEnvironment (fromEnvironment);
    return getDataRoot().getChildFile ("Presets");
}

juce::File getPresetRoot() { return existingOrCreated (presetRootLocation()); }

juce::File getUserPresetFolder() { return existingOrCreated (getPresetRoot().getChildFile ("User")); }
juce::File getFactoryPresetFolder() { return existingOrCreated (getPresetRoot().getChildFile ("Factory")); }
juce::File getExpansionsFolder() { return existingOrCreated (getPresetRoot().getChildFile ("Expansions")); }

PresetFolderSet presetFolders (bool create)
{
    if (create)
        return { getFactoryPresetFolder(), getUserPresetFolder(), getExpansionsFolder() };
    // Nothing is created on this path, so the returned folders may not exist.
    const auto root = presetRootLocation();
    return { root.getChildFile ("Factory"), root.getChildFile ("User"), root.getChildFile ("Expansions") };
}

juce::File getFactorySharedFolder()
{
    const auto fromEnvironment = platform::getEnvironmentVariable ("MORVEL_FACTORY_SHARED_DIR");
    // A relative path is ignored here and the search below goes on as if the variable were not
    // set.
    if (fromEnvironment.isNotEmpty() && juce::File::isAbsolutePath (fromEnvironment))
        return juce::File (fromEnvironment);

    const auto below = [] (const juce::File& base)
    {
        return base.getChildFile ("Wexmoor").getChildFile ("QUIRN").getChildFile ("Factory Presets");
    };
    // A package installs into one of the shared data folders, not always the first one.
    const auto bases = platform::commonApplicationDataFolders();
    for (const auto& base : bases)
        if (below (base).isDirectory())
            return below (base);

    // A build that was never installed brings its bank along.
    if (const auto shipped = getShippedFactoryFolder(); shipped != juce::File() && shipped.isDirectory())
        return shipped;
    // The last resort is where a package would install; it need not exist, and without any shared
    // folder the result is an empty File.
    return bases.isEmpty() ? juce::File() : below (bases.getFirst());
}

// Tells a plug-in bundle from a plain folder by its layout: "X.vst3/Contents/x86_64-linux/X.so"
// gives "X.vst3/Contents/Resources/Factory Presets", while "/opt/quirn/app" gives
// "/opt/quirn/Factory Presets".
juce::File shippedFactoryFolder (const juce::File& module)
{
    const auto folder = module.getParentDirectory();
    const auto contents = folder.getParentDirectory();
    if (contents.getFileName() == "Contents" && contents.getParentDirectory().getFileName().endsWith (".vst3"))
        return contents.getChildFile ("Resources").getChildFile ("Factory Presets");
    return folder.getChildFile ("Factory Presets");
}

juce::File getShippedFactoryFolder()
{
    const auto fromEnvironment = platform::getEnvironmentVariable ("MORVEL_FACTORY_SHIPPED_DIR");
    // Once the variable is set it decides alone: a relative path gives an empty File, not the
    // folder next to the module.
    if (fromEnvironment.isNotEmpty())
        return juce::File::isAbsolutePath (fromEnvironment) ? juce::File (fromEnvironment) : juce::File();
    // In a plug-in this location is the plug-in's own binary, not the host's.
    return shippedFactoryFolder (juce::File::getSpecialLocation (juce::File::currentExecutableFile));
}

int dropLegacyTwins (juce::Array<juce::File>& files)
{
    int removed = 0;
    // Walks backwards, so a removal shifts only entries that were already visited.
    for (int i = files.size(); --i >= 0;)
    {
        const auto& file = files.getReference (i);
        // The twin is looked up on disk, not in the list. Both files would get the same key, since
        // a key has no extension, so only the current format stays.
        if (hasLegacyExtension (file) && file.withFileExtension (presetExtension).existsAsFile())
        {
            files.remove (i);
            ++removed;
        }
    }
    return removed;
}

juce::Array<juce::File> listPresetFiles (const juce::File& folder, bool recursive)
{
    juce::Array<juce::File> files;

    // One readdir per folder and no stat per file: the entry type says what it is. Links
    // are never followed, hidden entries (a leading dot) never listed or entered.
    std::vector<std::pair<juce::File, int>> pending { { folder, 0 } };
    while (! pending.empty())
    {
        // Copied, not bound by reference: pop_back destroys the element on the next line.
        const auto [current, depth] = pending.back();
        pending.pop_back();

        DIR* dir = ::opendir (current.getFullPathName().toRawUTF8());
        // A folder that is missing or cannot be opened adds nothing, so listing an absent root
        // gives an empty array.
        if (dir == nullptr)
            continue;

        while (const auto* entry = ::readdir (dir))
        {
            const char* name = entry->d_name;
            if (name[0] == '.')
                continue;

            auto type = entry->d_type;
            // Some file systems do not fill in the entry type, so it is asked for here. Links are
            // not followed in this case either: they stay DT_UNKNOWN and match neither branch
            // below.
            if (type == DT_UNKNOWN)
            {
                struct stat st {};
                if (::fstatat (::dirfd (dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                type = S_ISDIR (st.st_mode) ? DT_DIR : S_ISREG (st.st_mode) ? DT_REG : DT_UNKNOWN;
            }

            // The start folder has depth 0, so folders at depth 32 are still read but their
            // subfolders are not.
            if (type == DT_DIR && recursive && depth < maxFolderDepth)
                pending.emplace_back (current.getChildFile (juce::String::fromUTF8 (name)), depth + 1);
            else if (type == DT_REG && hasPresetExtension (name))
                files.add (current.getChildFile (juce::String::fromUTF8 (name)));
        }
        ::closedir (dir);
    }

    dropLegacyTwins (files);
    // readdir promises no order; without the sort the same files could give a different
    // fingerprint on the next scan.
    sortIgnoringCase (files.begin(), files.end(), [] (const juce::File& f) { return f.getFullPathName(); });
    return files;
}

namespace
{
// Lines go into a stream: appending to one growing String would copy it for every file.
void writeFingerprintLines (juce::MemoryOutputStream& out, const juce::Array<juce::File>& files)
{
    for (const auto& file : files)
    {
        // A file that disappears between listing and stat keeps its line with 0 for both values,
        // so the text still differs from that of the intact file.
        juce::int64 size = 0, modifiedMs = 0;
        struct stat st {};
        if (::stat (file.getFullPathName().toRawUTF8(), &st) == 0)
        {
            size = (juce::int64) st.st_size;
            // Seconds are widened before the multiplication; 12 s and 345678901 ns give 12345 ms.
            modifiedMs = (juce::int64) st.st_mtim.tv_sec * 1000 + (juce::int64) (st.st_mtim.tv_nsec / 1000000);
        }
        out << file.getFullPathName() << "|" << juce::String (size) << "|" << juce::String (modifiedMs) << "\n";
    }
}
} // namespace

void appendFileFingerprint (juce::String& text, const juce::Array<juce::File>& files)
{
    juce::MemoryOutputStream out;
    writeFingerprintLines (out, files);
    text += out.toUTF8();
}

// This overload creates missing folders before listing; the one taking a folder set leaves the
// disk as it is.
juce::uint64 presetFoldersFingerprint()
{
    return presetFoldersFingerprint (presetFolders (true));
}

juce::uint64 presetFoldersFingerprint (const PresetFolderSet& folders)
{
    juce::MemoryOutputStream out;
    writeFingerprintLines (out, listPresetFiles (folders.factory, false));
    writeFingerprintLines (out, listPresetFiles (folders.user, false));
    writeFingerprintLines (out, listPresetFiles (folders.expansions, true));
    // Adding, removing or renaming a preset, or a new size or time, changes the hashed text. The
    // number has no order and serves only to be compared for equality.
    return (juce::uint64) out.toUTF8().hashCode64();
}

juce::String expansionsReadmeText()
{
    return "QUIRN - EXPANSION BANKS\n"
           "=======================\n"
           "\n"
           "Drop preset bank FOLDERS into this folder.\n"
           "\n"
           "  1. Unzip the bank you downloaded.\n"
           "  2. Drag the whole bank folder in here (the folder, not the single preset files).\n"
           "  3. Open the PRESETS page in QUIRN - the bank appears under EXPANSION BANKS\n"
           "     within a few seconds. No restart needed.\n"
           "\n"
           "Click a bank's name in QUIRN to see only its presets.\n"
           "To remove a bank, delete its folder here.\n"
           "\n"
           "Example:\n"
           "  Expansions/\n"
           "    TAPE HOURS/\n"
           "      Slow Bloom.quirnpreset\n"
           "      ...\n"
           "\n"
           "More banks: https://wexmoor.com/quirn/banks\n";
}

void writeExpansionsReadme()
{
    const auto readme = getExpansionsFolder().getChildFile (expansionsReadmeName);
    juce::String existing;
    // The file is stored with CR LF, so line ends are evened out before comparing; otherwise it
    // would be rewritten every time. A readme that is edited, unreadable or over 64 KiB is
    // replaced.
    if (readme.existsAsFile() && readBoundedText (readme, 64 * 1024, existing)
        && existing.replace ("\r\n", "\n") == expansionsReadmeText())
        return;
    replaceWithCrLfText (readme, expansionsReadmeText());
}
} // namespace morvel
