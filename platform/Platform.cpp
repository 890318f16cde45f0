/*
 * Resolves the user's and the shared data folders from the environment, hands folders and https
 * links to the desktop's opener, and moves files to the trash. Folder lookups treat unset, empty
 * and relative variables alike and fall back to defaults, so a bad setting cannot yield a path
 * that depends on the working directory. Trashing builds on those lookups: it picks a free name,
 * claims it by creating the info file, and only then moves the file. Failures come back as false
 * or an empty value.
 */
#include "platform/Platform.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Passed to the spawned opener so that it inherits this process's environment, including its
// display and session settings.
extern char** environ;

namespace morvel::platform
{
namespace
{
juce::File homeFolder()
{
    const auto home = getEnvironmentVariable ("HOME");
    if (home.isNotEmpty() && juce::File::isAbsolutePath (home))
        return juce::File (home);
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

// Percent-encodes a path for the trash info file; '/' and unreserved characters stay.
juce::String encodeTrashPath (const juce::String& path)
{
    // Encoding works on UTF-8 bytes, not characters: a space becomes %20 and é, two bytes long,
    // becomes %C3%A9. The loop variable is unsigned so that bytes above 127 stay positive in the
    // comparisons and the hex conversion.
    const auto utf8 = path.toStdString();
    juce::String out;
    for (unsigned char c : utf8)
    {
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
                          || c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
        if (keep)
            out << juce::String::charToString ((juce::juce_wchar) c);
        else
            out << "%" << juce::String::toHexString ((int) c).paddedLeft ('0', 2).toUpperCase();
    }
    return out;
}

juce::String deletionDateNow()
{
    // Local time with no zone suffix, for example 2024-03-09T17:05:00.
    const auto now = std::time (nullptr);
    std::tm local {};
    localtime_r (&now, &local);
    char text[32] {};
    std::strftime (text, sizeof (text), "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

// Writes the info file with an exclusive create, so two trashings never pick one name.
bool createInfoFileExclusively (const juce::File& info, const juce::String& contents)
{
    // With O_EXCL an existing name fails with EEXIST, which moveToTrash reads from errno to tell a
    // taken name from a real error.
    const int fd = ::open (info.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;

    const auto utf8 = contents.toStdString();
    const auto written = ::write (fd, utf8.data(), utf8.size());
    // A short write counts as failure, and the data must reach the disk before the caller moves
    // anything.
    const bool ok = written == (ssize_t) utf8.size() && ::fsync (fd) == 0;
    ::close (fd);
    if (! ok)
        info.deleteFile();
    return ok;
}
} // namespace

juce::File userApplicationDataFolder()
{
    const auto xdg = getEnvironmentVariable ("XDG_DATA_HOME");
    if (xdg.isNotEmpty() && juce::File::isAbsolutePath (xdg))
        return juce::File (xdg);
    return homeFolder().getChildFile (".local").getChildFile ("share");
}

juce::Array<juce::File> commonApplicationDataFolders()
{
    auto dirs = getEnvironmentVariable ("XDG_DATA_DIRS");
    if (dirs.trim().isEmpty())
        dirs = "/usr/local/share:/usr/share";

    juce::Array<juce::File> folders;
    // Order is kept, so earlier entries take precedence; relative or missing folders are dropped,
    // and the result can be empty.
    for (const auto& dir : juce::StringArray::fromTokens (dirs, ":", {}))
        if (juce::File::isAbsolutePath (dir) && juce::File (dir).isDirectory())
            folders.add (juce::File (dir));
    return folders;
}

juce::File commonApplicationDataFolder()
{
    const auto folders = commonApplicationDataFolders();
    return folders.isEmpty() ? juce::File() : folders.getFirst();
}

juce::File userMusicFolder()
{
    return juce::File::getSpecialLocation (juce::File::userMusicDirectory);
}

juce::File temporaryFolder()
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory);
}

juce::String getEnvironmentVariable (const char* name)
{
    // std::getenv must not be given a null pointer.
    if (name == nullptr)
        return {};
    const char* value = std::getenv (name);
    return value != nullptr ? juce::String::fromUTF8 (value) : juce::String();
}

bool openInDesktop (const juce::String& folderOrUrl)
{
    // Only https links with a domain and no whitespace, or absolute paths of existing folders, get
    // through; plain files and other schemes are refused.
    const bool isHttpsUrl = folderOrUrl.startsWithIgnoreCase ("https://")
                            && ! folderOrUrl.containsAnyOf (" \t\r\n")
                            && juce::URL (folderOrUrl).getDomain().isNotEmpty();
    const bool isFolder = ! isHttpsUrl && juce::File::isAbsolutePath (folderOrUrl)
                          && juce::File (folderOrUrl).isDirectory();
    if (! isHttpsUrl && ! isFolder)
        return false;

    // Owns the characters argv points to, so it has to outlive the spawn call. No shell is
    // involved, so the text arrives as one argument whatever it contains.
    const auto target = folderOrUrl.toStdString();
    char program[] = "xdg-open";
    char* argv[] = { program, const_cast<char*> (target.c_str()), nullptr };

    pid_t pid = 0;
    // Success means the opener was started, not that it managed to show the target.
    if (posix_spawnp (&pid, program, nullptr, nullptr, argv, environ) != 0)
        return false;

    // Reap the handler so it leaves no zombie behind.
    std::thread ([pid] { int status = 0; while (::waitpid (pid, &status, 0) < 0 && errno == EINTR) {} }).detach();
    return true;
}

juce::File trashFolder()
{
    return userApplicationDataFolder().getChildFile ("Trash");
}

bool moveToTrash (const juce::File& file)
{
    // lstat looks at a symbolic link itself, so a link whose target is gone can still be trashed.
    struct stat st {};
    if (::lstat (file.getFullPathName().toRawUTF8(), &st) != 0)
        return false;

    const auto trash = trashFolder();
    const auto filesDir = trash.getChildFile ("files");
    const auto infoDir = trash.getChildFile ("info");
    if (! filesDir.createDirectory() || ! infoDir.createDirectory())
        return false;

    const auto contents = "[Trash Info]\nPath=" + encodeTrashPath (file.getFullPathName())
                          + "\nDeletionDate=" + deletionDateNow() + "\n";

    const auto baseName = file.getFileName();
    // Candidates for a.txt run a.txt, a.txt.2, a.txt.3 and so on up to a.txt.9999.
    for (int attempt = 1; attempt < 10000; ++attempt)
    {
        const auto name = attempt == 1 ? baseName : baseName + "." + juce::String (attempt);
        const auto info = infoDir.getChildFile (name + ".trashinfo");
        const auto target = filesDir.getChildFile (name);
        // rename would silently replace an existing file, so a name already present in the files
        // folder is passed over even when it has no info file.
        if (target.exists() || ::access (target.getFullPathName().toRawUTF8(), F_OK) == 0)
            continue;
        if (! createInfoFileExclusively (info, contents))
        {
            if (errno == EEXIST)
                continue;
            return false;
        }

        // Within one file system this moves a file or a whole folder in a single step, without
        // copying.
        if (::rename (file.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
            return true;

        // Another file system: copy, then remove the original only after a full copy.
        bool moved = false;
        if (errno == EXDEV)
        {
            const bool copied = file.isDirectory() ? file.copyDirectoryTo (target) : file.copyFileTo (target);
            moved = copied && (file.isDirectory() ? file.deleteRecursively() : file.deleteFile());
            if (! moved)
                target.isDirectory() ? target.deleteRecursively() : target.deleteFile();
        }
        // Gives the claimed name back, so no info entry is left for a move that failed.
        if (! moved)
            info.deleteFile();
        return moved;
    }
    return false;
}
} // namespace morvel::platform
