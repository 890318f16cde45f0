/*
 * Keeps the in-memory preset list in step with the preset folders, and saves, overwrites and
 * trashes user presets. A scan rebuilds presets and presetBanks from disk and then sorts them.
 * Scans, sorts and erasures move indices, so selection and favourites cross such a change as keys:
 * collect the keys, change the list, then look the keys up again. presetLock covers the list and
 * is re-entrant, which lets one locking method call another; favouritesLock is taken inside it for
 * the favourite bits. presetFingerprint records the folder state the list stands for, so code that
 * writes preset files here refreshes it to avoid a needless rescan.
 */
#include "processor/MorvelAudioProcessor.h"

#include "platform/Platform.h"
#include "storage/FactoryBank.h"
#include "storage/Favourites.h"
#include "storage/PresetEntry.h"
#include "storage/PresetFile.h"
#include "storage/PresetFolders.h"
#include "storage/PresetNames.h"
#include "storage/SafeFiles.h"

#include <algorithm>

using namespace morvel;

namespace
{
constexpr const char* shippedBankLabel = "WEXMOOR";
// Also the author shown for a user preset saved without one; see saveUserPreset.
constexpr const char* userBankLabel = "USER";
// Clashing names are tried up to this suffix; a folder with more gives up rather than spin.
constexpr int maxNameSuffix = 10000;

// Dot folders and the resource folders of archives made on a Mac are no banks.
bool isSkippedBankFolder (const juce::String& name)
{
    // Only the first eight characters are compared, so "__macosx 2" is skipped as well.
    return name.startsWithChar ('.') || compareIgnoringCase (name.substring (0, 8), "__MACOSX") == 0;
}

// Sets the favourite bit of the first entry with each key; every other bit is cleared, also
// those beyond the list, so a later entry cannot inherit a stale bit. Holds lock meanwhile.
void setFavouritesByKey (juce::SpinLock& lock, juce::BigInteger& favourites, const std::vector<PresetEntry>& presets,
                         const juce::StringArray& keys)
{
    const juce::SpinLock::ScopedLockType favouritesGuard (lock);
    const auto indices = firstIndexByKey (presets);
    favourites.clear();
    // A key whose preset has left the list finds nothing and sets no bit.
    for (const auto& key : keys)
        if (const auto found = indices.find (key); found != indices.end())
            favourites.setBit (found->second);
}

// The keys of the favourite entries, skipIndex left out. Holds lock meanwhile.
juce::StringArray favouriteKeys (juce::SpinLock& lock, const juce::BigInteger& favourites,
                                 const std::vector<PresetEntry>& presets, int skipIndex = -1)
{
    const juce::SpinLock::ScopedLockType favouritesGuard (lock);
    juce::StringArray keys;
    // findNextSetBit gives -1 after the last bit. The upper bound keeps a bit beyond the list from
    // indexing past its end, and an entry without a key is left out because it could not be found
    // again.
    for (int i = favourites.findNextSetBit (0); i >= 0 && i < (int) presets.size(); i = favourites.findNextSetBit (i + 1))
        if (i != skipIndex && presets[(size_t) i].key.isNotEmpty())
            keys.add (presets[(size_t) i].key);
    return keys;
}
} // namespace

// Appends an entry only when the file loads, so right after a true result presets.back() is that
// file's entry. A file that fails to load is left out and does not stop the scan. Takes no lock
// itself; scanPresets holds presetLock around it.
bool MorvelAudioProcessor::readPresetFile (const juce::File& file, const juce::String& bankLabel, bool shipped,
                                           const juce::String& key, int bankIndex)
{
    PresetEntry entry;
    if (! loadPresetEntry (file, bankLabel, shipped, entry))
        return false;
    entry.key = key;
    entry.bankIndex = bankIndex;
    presets.push_back (std::move (entry));
    return true;
}

// Leaves nothing selected and no favourites set. A caller that wants to keep them must collect
// their keys before this call, as rescanPresetsIfChanged does.
void MorvelAudioProcessor::scanPresets()
{
    const juce::ScopedLock lock (presetLock);
    // A demo instance reads the folders as they are and creates nothing.
    const auto locations = presetFolders (! isDemoInstance);
    // Taken before the files are read: a file that changes during the scan then gives a different
    // fingerprint at the next check and is picked up. Taken afterwards, such a change would go
    // unnoticed.
    presetFingerprint = presetFoldersFingerprint (locations);

    presets.clear();
    presetBanks.clear();
    // The old indices mean nothing in the new list; callers carry both over by key.
    {
        const juce::SpinLock::ScopedLockType favouritesGuard (favouritesLock);
        favourites.clear();
    }
    selectedPreset = -1;

    // The name search and the removal of empty banks below both start at index 3, so the first
    // three entries keep their places even without presets.
    for (const auto& bank : builtInPresetBanks())
        presetBanks.push_back (bank);

    if (! isDemoInstance)
        writeExpansionsReadme();

    // Bank index -1 ties the entry to no element of presetBanks; it has only the label.
    for (const auto& file : listPresetFiles (locations.factory, false))
        readPresetFile (file, shippedBankLabel, true, presetFileKey (file), -1);

    // isUser is what later permits overwriting and deleting, so it is set for files of this folder
    // alone.
    for (const auto& file : listPresetFiles (locations.user, false))
        if (readPresetFile (file, userBankLabel, false, presetFileKey (file), -1))
            presets.back().isUser = true;

    const auto& expansions = locations.expansions;
    for (const auto& file : listPresetFiles (expansions, false))
        readPresetFile (file, shippedBankLabel, true, expansionPresetKey (file, expansions), -1);

    auto folders = expansions.findChildFiles (juce::File::findDirectories | juce::File::ignoreHiddenFiles, false, "*",
                                              juce::File::FollowSymlinks::no);
    // The directory listing has no dependable order, and new banks are numbered in the order their
    // folders are met, so sorting keeps bank indices the same from scan to scan.
    sortIgnoringCase (folders.begin(), folders.end(), [] (const juce::File& f) { return f.getFullPathName(); });

    for (const auto& folder : folders)
    {
        // A linked folder could lead anywhere on disk.
        if (isSkippedBankFolder (folder.getFileName()) || isSymbolicLinkPath (folder))
            continue;

        // A negative result means no built-in bank matches, and the folder gets a bank by display
        // name.
        int bankIndex = matchBuiltInBank (folder.getFileName());
        if (bankIndex < 0)
        {
            const auto displayName = bankDisplayName (folder.getFileName());
            // Folders with the same display name share a bank: "Deep_Pads" and "deep pads" both
            // become "DEEP PADS", so the second one joins the bank of the first.
            for (int i = 3; i < (int) presetBanks.size() && bankIndex < 0; ++i)
                if (presetBanks[(size_t) i].name == displayName)
                    bankIndex = i;
            if (bankIndex < 0)
            {
                presetBanks.push_back ({ displayName, {}, false, 0 });
                bankIndex = (int) presetBanks.size() - 1;
            }
        }

        const auto label = presetBanks[(size_t) bankIndex].builtIn ? juce::String (shippedBankLabel)
                                                                   : presetBanks[(size_t) bankIndex].name;
        // Only files that load are counted, so a folder full of unreadable presets leaves its new
        // bank at 0 and the loop below removes it.
        for (const auto& file : listPresetFiles (folder, true))
            if (readPresetFile (file, label, true, expansionPresetKey (file, expansions), bankIndex))
                ++presetBanks[(size_t) bankIndex].presetCount;
    }

    // Runs from the end so that an erase does not shift banks still to be visited. Entries of
    // later banks move down with them: if bank 4 of 3, 4 and 5 is empty, entries with index 5 get
    // 4.
    for (int i = (int) presetBanks.size(); --i >= 3;)
    {
        if (presetBanks[(size_t) i].presetCount != 0)
            continue;
        presetBanks.erase (presetBanks.begin() + i);
        for (auto& entry : presets)
            if (entry.bankIndex > i)
                --entry.bankIndex;
    }

    // Selection and favourites are empty at this point, so this just orders the entries and raises
    // the list version.
    sortPresets();
}

void MorvelAudioProcessor::sortPresets()
{
    const juce::ScopedLock lock (presetLock);

    // Both must be read before the sort, while the indices still fit the list.
    const auto selectedKey = presetKeyAt (presets, selectedPreset.load());
    const auto keys = favouriteKeys (favouritesLock, favourites, presets);

    // The sort is stable: presets of equal name keep their order, which after a scan is factory,
    // user, expansions.
    sortIgnoringCase (presets.data(), presets.data() + presets.size(), [] (const PresetEntry& e) { return e.name; });

    setFavouritesByKey (favouritesLock, favourites, presets, keys);

    // Without a key there is nothing to look up, and selectedPreset keeps its value.
    if (selectedKey.isNotEmpty())
        selectedPreset = findPresetByKey (selectedKey);
    ++presetListVersion;
}

bool MorvelAudioProcessor::rescanPresetsIfChanged()
{
    // The folders are read before presetLock is taken, so the usual case of no change does not
    // hold up other users of the list.
    if (isDemoInstance || presetFoldersFingerprint() == presetFingerprint.load())
        return false;

    const juce::ScopedLock lock (presetLock);
    const auto selectedKey = presetKeyAt (presets, selectedPreset.load());
    const auto keys = favouriteKeys (favouritesLock, favourites, presets);

    // Clears selection and favourites, hence the keys gathered above.
    scanPresets();

    setFavouritesByKey (favouritesLock, favourites, presets, keys);
    loadFavourites();
    // A selected preset whose file has gone is not found, which gives -1, no selection.
    selectedPreset = selectedKey.isEmpty() ? -1 : findPresetByKey (selectedKey);
    return true;
}

// With an overwriteKey, replaces that user preset's file and entry; without one, stores a new file
// under the first free name. Returns the entry's index after sorting, or -1 when the save is
// refused or fails.
int MorvelAudioProcessor::saveUserPreset (const juce::String& name, int category1, int category2,
                                          const juce::String& author, const juce::String& overwriteKey)
{
    const auto trimmedName = trimText (name);
    if (trimmedName.isEmpty() || isDemoInstance)
        return -1;

    // The author "USER" counts as no author: the entry shows it, but makePresetFileTree is told
    // not to write it.
    const auto upperAuthor = toPresetUpperCase (trimText (author));
    const bool writeAuthor = upperAuthor.isNotEmpty() && upperAuthor != userBankLabel;

    PresetEntry entry;
    entry.name = trimmedName;
    entry.author = writeAuthor ? upperAuthor : juce::String (userBankLabel);
    entry.cat0 = 1;
    // Categories below 2 and a repeated one become -1. For example 5 and 5 give 5 and -1, while 0
    // and 7 give -1 and 7.
    entry.cat1 = category1 >= 2 ? category1 : -1;
    entry.cat2 = category2 >= 2 && category2 != category1 ? category2 : -1;
    entry.fxMask = fxEnableMask();
    // Captured once, so the file and the list entry describe the same state even if parameters
    // move during the save.
    entry.params = buildPresetTree();
    entry.isUser = true;
    const auto fileTree = makePresetFileTree (entry, writeAuthor);

    if (overwriteKey.isNotEmpty())
    {
        juce::File target;
        {
            // The lock is held for the lookup only, not during the file work that follows, so this
            // index must not be used after the block.
            const juce::ScopedLock lock (presetLock);
            const int index = findUserPresetByKey (overwriteKey);
            if (index < 0)
                return -1;
            target = presets[(size_t) index].file;
        }
        // The replaced version goes to the trash, so an overwrite can be undone by hand.
        if (! overwritePresetFile (fileTree, target))
            return -1;

        const juce::ScopedLock lock (presetLock);
        // Looked up again because the list may have been rescanned or sorted while the file was
        // being written.
        const int index = findUserPresetByKey (overwriteKey);
        if (index < 0)
            return -1;
        entry.file = target;
        // The key and file name stay as they were even when the display name changes, so
        // favourites and selection still find the preset.
        entry.key = overwriteKey;
        presets[(size_t) index] = std::move (entry);
        // Takes in the write just made, so that it does not cause a rescan.
        presetFingerprint = presetFoldersFingerprint();
        sortPresets();
        return findUserPresetByKey (overwriteKey);
    }

    const auto base = presetBaseFileName (trimmedName);
    const auto folder = getUserPresetFolder();
    juce::File candidate;
    {
        const juce::ScopedLock lock (presetLock);
        // The first try has no suffix and the next ones count from 2: with "Pad" and "Pad 2"
        // taken, the file becomes "Pad 3.quirnpreset".
        for (int counter = 1; counter <= maxNameSuffix && candidate == juce::File(); ++counter)
        {
            const auto suffix = counter == 1 ? juce::String() : " " + juce::String (counter);
            const auto file = folder.getChildFile (fitFileName (base, suffix, presetExtension));
            // A name is also taken when its legacy twin exists, since the new file would hide that
            // one from listings, or when a listed preset has the same key, since a key lookup
            // stops at its first match.
            if (pathExists (file) || file.withFileExtension (legacyPresetExtension).existsAsFile()
                || findPresetByKey (file.getFileNameWithoutExtension()) >= 0)
                continue;

            // The exclusive create claims the name, so another process cannot take it meanwhile.
            const auto claim = createFileExclusively (file);
            // Another name would not help against a general failure, such as a folder without
            // write permission. A name that was just taken leads on to the next suffix.
            if (claim == ExclusiveCreate::failed)
                return -1;
            if (claim == ExclusiveCreate::created)
                candidate = file;
        }
    }
    if (candidate == juce::File())
        return -1;

    if (! writePresetFile (fileTree, candidate))
    {
        // Removes the claimed file, which would otherwise stay behind and block the name.
        candidate.deleteFile();
        return -1;
    }

    entry.file = candidate;
    entry.key = candidate.getFileNameWithoutExtension();

    const juce::ScopedLock lock (presetLock);
    presetFingerprint = presetFoldersFingerprint();
    presets.push_back (std::move (entry));
    sortPresets();
    // The sort has moved the new entry, so its index is found again by path.
    for (int i = 0; i < (int) presets.size(); ++i)
        if (compareIgnoringCase (presets[(size_t) i].file.getFullPathName(), candidate.getFullPathName()) == 0)
            return i;
    return -1;
}

// The file goes first and the list follows: if the file cannot be moved to the trash, the entry
// stays.
bool MorvelAudioProcessor::deleteUserPreset (int index)
{
    const juce::ScopedLock lock (presetLock);
    if (isDemoInstance || ! isUserPreset (index))
        return false;

    const auto file = presets[(size_t) index].file;
    const auto key = presets[(size_t) index].key;

    // An entry whose file has already been removed by other means counts as gone and can still be
    // taken off the list. pathExists also sees a dangling link.
    const auto isGone = [] (const juce::File& f) { return f.getFullPathName().isEmpty() || ! pathExists (f); };
    if (! isGone (file) && ! (platform::moveToTrash (file) && isGone (file)))
        return false;

    // Scans hide a legacy file while its twin exists, so deleting just "Pad.quirnpreset" would
    // bring "Pad.morvelpreset" back into the list. The comparison leaves out the file already
    // dealt with.
    for (const auto* extension : { presetExtension, legacyPresetExtension })
    {
        const auto twin = file.withFileExtension (extension);
        if (compareIgnoringCase (twin.getFullPathName(), file.getFullPathName()) != 0 && twin.existsAsFile())
            platform::moveToTrash (twin);
    }

    const auto selectedKey = presetKeyAt (presets, selectedPreset.load());
    // The deleted entry's key is left out, so that another preset with the same key does not
    // inherit its favourite mark.
    const auto keys = favouriteKeys (favouritesLock, favourites, presets, index);

    presets.erase (presets.begin() + index);

    setFavouritesByKey (favouritesLock, favourites, presets, keys);

    selectedPreset = selectedKey.isEmpty() || selectedKey == key ? -1 : findPresetByKey (selectedKey);

    // The key is handed over only when no remaining preset uses it.
    if (findPresetByKey (key) < 0)
        saveFavourites ({}, { key });

    // If a twin could not be moved, the old fingerprint stays, so the next check sees a difference
    // and lists the remaining file.
    if (! file.withFileExtension (presetExtension).existsAsFile() && ! file.withFileExtension (legacyPresetExtension).existsAsFile())
        presetFingerprint = presetFoldersFingerprint();

    ++presetListVersion;
    return true;
}

// Exact, case-sensitive match; the first entry wins when keys repeat. Takes no lock, so the caller
// must hold presetLock for as long as it uses the index.
int MorvelAudioProcessor::findPresetByKey (const juce::String& key) const
{
    if (key.isEmpty())
        return -1;
    for (int i = 0; i < (int) presets.size(); ++i)
        if (presets[(size_t) i].key == key)
            return i;
    return -1;
}

bool MorvelAudioProcessor::isUserPreset (int index) const
{
    const juce::ScopedLock lock (presetLock);
    return index >= 0 && index < (int) presets.size() && presets[(size_t) index].isUser;
}

// Passes over shipped presets, which may come earlier with the same key. Needs presetLock held, as
// findPresetByKey does.
int MorvelAudioProcessor::findUserPresetByKey (const juce::String& key) const
{
    if (key.isEmpty())
        return -1;
    for (int i = 0; i < (int) presets.size(); ++i)
        if (presets[(size_t) i].isUser && presets[(size_t) i].key == key)
            return i;
    return -1;
}

// Names match without regard to case or outer white space, and several user presets may share one.
// The entry at preferredIndex wins if it matches, else the first match in list order.
juce::String MorvelAudioProcessor::findUserPresetKeyByName (const juce::String& name, int preferredIndex) const
{
    const auto wanted = toPresetUpperCase (trimText (name));
    if (wanted.isEmpty())
        return {};

    const juce::ScopedLock lock (presetLock);
    juce::String remembered;
    for (int i = 0; i < (int) presets.size(); ++i)
    {
        const auto& entry = presets[(size_t) i];
        if (! entry.isUser || toPresetUpperCase (trimText (entry.name)) != wanted)
            continue;
        if (i == preferredIndex)
            return entry.key;
        // The search goes on after the first match because preferredIndex may still lie ahead.
        if (remembered.isEmpty())
            remembered = entry.key;
    }
    return remembered;
}

void MorvelAudioProcessor::initialisePresetLibrary()
{
    // Comes before the scan so that files it brings in are listed at once. loadFavourites must
    // follow the scan, which clears the favourite bits.
    if (! isDemoInstance)
        syncFactoryBank (getFactorySharedFolder(), getFactoryPresetFolder());
    scanPresets();
    loadFavourites();
}
