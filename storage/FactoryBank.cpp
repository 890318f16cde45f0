/*
 * Brings the user's factory folder up to date with the shared bank, using a stamp file on each
 * side to tell whether they differ. syncFactoryBank compares the stamps, takes a lock between
 * processes, compares again, and builds the new bank in a temporary sibling. Presets come from the
 * shared folder and other entries from the old one; the stamp is added last. swapFolders then
 * exchanges the two folders, and whatever is left under the temporary name is deleted.
 */
#include "storage/FactoryBank.h"

#include "storage/PresetFolders.h"
#include "storage/PresetNames.h"
#include "storage/SafeFiles.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace morvel
{
namespace
{
constexpr const char* bankStampName = "bank.stamp";
constexpr const char* factoryStampName = "factory.stamp";
constexpr juce::int64 staleSyncAgeMs = 3600000;

// Serialises synchronisations of one preset root between processes; released on destruction.
class SyncLock
{
public:
    // O_CLOEXEC keeps a program started by the host from inheriting the descriptor and holding the
    // lock on; O_NOFOLLOW makes the open fail when the name is a symbolic link.
    explicit SyncLock (const juce::File& file)
        : fd (::open (file.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666))
    {
        // A signal can end the wait early with EINTR, so the call is repeated until the lock is
        // held or another error occurs.
        if (fd >= 0)
            while (::flock (fd, LOCK_EX) != 0 && errno == EINTR) {}
    }

    ~SyncLock()
    {
        // Closing the descriptor drops the lock. The file itself stays, because deleting it could
        // leave two processes locking different files of the same name.
        if (fd >= 0)
            ::close (fd);
    }

private:
    int fd = -1;
    JUCE_DECLARE_NON_COPYABLE (SyncLock)
};

bool readStamp (const juce::File& file, juce::String& stamp)
{
    juce::String text;
    if (! file.existsAsFile() || ! readBoundedText (file, maxBankStampBytes, text, true))
        return false;
    stamp = normaliseStampText (text);
    return true;
}

bool isPresetFileName (const juce::File& file)
{
    const auto name = file.getFileName();
    return name.matchesWildcard ("*.quirnpreset", false) || name.matchesWildcard ("*.morvelpreset", false);
}

// Everything in the old Factory folder that is not a preset file or the stamp stays.
bool copyOtherEntries (const juce::File& from, const juce::File& to)
{
    for (const auto& entry : juce::RangedDirectoryIterator (from, false, "*", juce::File::findFilesAndDirectories,
                                                            juce::File::FollowSymlinks::no))
    {
        const auto file = entry.getFile();
        // The old stamp is left behind since it describes the old bank. A folder is kept even when
        // its name ends like a preset's.
        if (file.getFileName() == factoryStampName || (! entry.isDirectory() && isPresetFileName (file)))
            continue;
        const auto target = to.getChildFile (file.getFileName());
        // A link to a folder is handled as a single entry, so the copy does not walk into the
        // folder it points to.
        const bool copied = entry.isDirectory() && ! isSymbolicLinkPath (file) ? copyFolderTree (file, target)
                                                                                : copyFileSafely (file, target);
        if (! copied)
            return false;
    }
    return true;
}

// Swaps two folders in one step where the file system allows it.
bool swapFolders (const juce::File& a, const juce::File& b)
{
    const auto pathA = a.getFullPathName();
    const auto pathB = b.getFullPathName();
    // The exchange needs both paths to exist and leaves no moment at which either name is missing.
    if (::renameat2 (AT_FDCWD, pathA.toRawUTF8(), AT_FDCWD, pathB.toRawUTF8(), RENAME_EXCHANGE) == 0)
        return true;
    // These errors mean that the kernel or file system lacks the exchange; any other is a real
    // failure and the fallback is not tried.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return false;

    // Two renames, undone when the second fails.
    const auto aside = b.getSiblingFile ("." + b.getFileName() + ".old-" + randomHexSuffix());
    if (std::rename (pathB.toRawUTF8(), aside.getFullPathName().toRawUTF8()) != 0)
        return false;
    if (std::rename (pathA.toRawUTF8(), pathB.toRawUTF8()) != 0)
    {
        std::rename (aside.getFullPathName().toRawUTF8(), pathB.toRawUTF8());
        return false;
    }
    // Swapped: hand the old bank back under a's name for the caller to delete.
    if (std::rename (aside.getFullPathName().toRawUTF8(), pathA.toRawUTF8()) != 0)
        aside.deleteRecursively();
    // Still true when the old bank could not be moved to a's name, because b already holds the new
    // one.
    return true;
}
} // namespace

// The installed stamp is written with CR LF, so without this a shared stamp with LF line ends
// could differ from its own copy.
juce::String normaliseStampText (const juce::String& text)
{
    return trimText (normaliseLineEnds (text));
}

bool syncFactoryBank (const juce::File& sharedFolder, const juce::File& factoryFolder)
{
    if (sharedFolder.getFullPathName().isEmpty() || factoryFolder.getFullPathName().isEmpty())
        return false;

    const auto bankStampFile = sharedFolder.getChildFile (bankStampName);
    if (! bankStampFile.existsAsFile() || bankStampFile.getSize() > (juce::int64) maxBankStampBytes)
        return false;

    juce::String bankStamp;
    if (! readStamp (bankStampFile, bankStamp) || bankStamp.isEmpty())
        return false;

    // A missing or unreadable installed stamp counts as out of date, so a first run installs the
    // bank.
    const auto isCurrent = [&]
    {
        juce::String installed;
        return readStamp (factoryFolder.getChildFile (factoryStampName), installed) && installed == bankStamp;
    };
    if (isCurrent())
        return false;

    juce::Array<juce::File> shared;
    for (const auto& entry : juce::RangedDirectoryIterator (sharedFolder, false, presetWildcards, juce::File::findFiles))
        if (entry.getFile().existsAsFile())
            shared.add (entry.getFile());
    // Without this check a shared folder holding just a stamp would replace the user's presets
    // with none.
    if (shared.isEmpty())
        return false;

    if (! factoryFolder.isDirectory() && ! factoryFolder.createDirectory())
        return false;

    const auto parent = factoryFolder.getParentDirectory();
    // The lock file lives beside the factory folder, not in it, because a file inside would move
    // away with the swap.
    SyncLock lock (parent.getChildFile (".factory-sync.lock"));
    if (isCurrent())
        return false; // another process installed this bank while we waited

    const auto prefix = "." + factoryFolder.getFileName() + ".sync-";
    removeStaleFolders (parent, prefix, staleSyncAgeMs);

    const auto temp = parent.getChildFile (prefix + randomHexSuffix());
    if (! temp.createDirectory())
        return false;

    bool ok = true;
    // The copy stands before "&& ok", so the remaining files are still tried after one fails,
    // while the result stays false.
    for (const auto& file : shared)
        ok = copyFileSafely (file, temp.getChildFile (file.getFileName())) && ok;
    ok = ok && copyOtherEntries (factoryFolder, temp);

    if (ok)
    {
        // Written into the temporary folder, the stamp becomes visible in the same swap as the
        // presets it describes.
        replaceWithCrLfText (temp.getChildFile (factoryStampName), bankStamp);
        ok = swapFolders (temp, factoryFolder);
    }

    // After a swap temp holds the old bank; otherwise the incomplete new one.
    temp.deleteRecursively (false);
    return ok;
}
} // namespace morvel
