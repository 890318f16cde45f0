/*
 * Replaces, reads and copies files with raw POSIX calls. New contents go to a temporary file in
 * the target's folder and are then renamed over the target, so a reader finds the old contents or
 * the new, not a mixture. The bounded readers accept regular files up to a given size, and the
 * text variant also checks the encoding. The path and folder helpers examine links themselves
 * instead of what they point to, which keeps copying and cleaning up inside the given folder.
 */
#include "storage/SafeFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvel
{
namespace
{
// write may accept fewer bytes than asked, so the loop goes on from where it stopped. A call
// interrupted by a signal is repeated.
bool writeAll (int fd, const void* data, size_t numBytes)
{
    auto* bytes = static_cast<const char*> (data);
    while (numBytes > 0)
    {
        const auto written = ::write (fd, bytes, numBytes);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes += written;
        numBytes -= (size_t) written;
    }
    return true;
}
} // namespace

juce::String randomHexSuffix()
{
    return juce::String::toHexString ((juce::int64) juce::Random::getSystemRandom().nextInt64());
}

namespace
{
// Writes the bytes to a new hidden file beside target (a short name, so a target near the
// 255-byte name limit still works); an empty File on failure, leaving nothing behind.
juce::File writeTemporaryBeside (const juce::File& target, const void* data, size_t numBytes, bool durable)
{
    // The temporary must share the target's folder, because rename cannot move a file between file
    // systems.
    const auto folder = target.getParentDirectory();
    if (! folder.isDirectory())
        return {};

    // Only a name collision leads to another try; any other error would most likely repeat.
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        const auto temp = folder.getChildFile (".quirn-" + randomHexSuffix() + ".tmp");
        const auto tempPath = temp.getFullPathName();
        // O_EXCL makes the open fail if the name exists, even as a link. The process umask still
        // narrows the 0666 permissions.
        const int fd = ::open (tempPath.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0)
        {
            if (errno == EEXIST)
                continue;
            return {};
        }

        // Flushed before the caller renames, so that after a power loss the target's name does not
        // lead to data that never reached the disk.
        bool ok = writeAll (fd, data, numBytes) && (! durable || ::fsync (fd) == 0);
        // close stands first so that it runs even after a failed write; the other way round, the
        // descriptor would leak.
        ok = (::close (fd) == 0) && ok;
        if (ok)
            return temp;
        ::unlink (tempPath.toRawUTF8());
        return {};
    }
    return {};
}

bool renameOver (const juce::File& temp, const juce::File& target)
{
    if (::rename (temp.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
        return true;
    ::unlink (temp.getFullPathName().toRawUTF8());
    return false;
}
} // namespace

// The target becomes a new file: the old one's permissions are not carried over, and if target is
// a link, the link itself is replaced.
bool replaceFileContents (const juce::File& target, const void* data, size_t numBytes, bool durable)
{
    const auto temp = writeTemporaryBeside (target, data, numBytes, durable);
    return temp != juce::File() && renameOver (temp, target);
}

bool replaceFileRetiringOld (const juce::File& target, const void* data, size_t numBytes,
                             const std::function<bool (const juce::File&)>& retire)
{
    // Written in full and flushed before the old file is touched, so a full disk leaves the old
    // file in place.
    const auto temp = writeTemporaryBeside (target, data, numBytes, true);
    if (temp == juce::File())
        return false;
    // retire runs only when there is something to retire, and it must both report success and
    // really clear the path. With an existing target and no retire function the replacement is
    // refused.
    if (pathExists (target) && ! (retire && retire (target) && ! pathExists (target)))
    {
        ::unlink (temp.getFullPathName().toRawUTF8());
        return false;
    }
    return renameOver (temp, target);
}

bool copyFileSafely (const juce::File& source, const juce::File& target, bool durable)
{
    // O_NONBLOCK keeps the open from waiting on a FIFO, which the regular-file test then rejects.
    const int in = ::open (source.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0)
        return false;

    struct stat st {};
    juce::MemoryBlock contents;
    bool ok = ::fstat (in, &st) == 0 && S_ISREG (st.st_mode);
    if (ok)
    {
        contents.setSize ((size_t) st.st_size);
        size_t total = 0;
        while (ok && total < contents.getSize())
        {
            const auto got = ::read (in, static_cast<char*> (contents.getData()) + total, contents.getSize() - total);
            if (got < 0 && errno == EINTR)
                continue;
            // A read of 0 before the expected size means the file shrank, so the copy fails
            // instead of storing a shortened file. Bytes appended after fstat are not copied.
            ok = got > 0;
            total += ok ? (size_t) got : 0;
        }
    }
    ::close (in);
    return ok && replaceFileContents (target, contents.getData(), contents.getSize(), durable);
}

bool replaceWithCrLfText (const juce::File& target, const juce::String& text)
{
    // Existing CRLF pairs are reduced to LF first; otherwise each would become CR CR LF.
    const auto crlf = normaliseLineEnds (text).replace ("\n", "\r\n");
    const auto utf8 = crlf.toStdString();
    return replaceFileContents (target, utf8.data(), utf8.size());
}

// Leaves an empty file that reserves the name. alreadyExists is kept apart from failed so that the
// caller can try another name.
ExclusiveCreate createFileExclusively (const juce::File& file)
{
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno == EEXIST ? ExclusiveCreate::alreadyExists : ExclusiveCreate::failed;
    ::close (fd);
    return ExclusiveCreate::created;
}

// Allocates maxBytes + 1 whatever the file's size, so the limit should be modest. On failure
// contents is left empty.
bool readBoundedFile (const juce::File& file, size_t maxBytes, juce::MemoryBlock& contents, bool followLinks)
{
    contents.reset();
    // O_NONBLOCK keeps a FIFO from blocking the open; O_NOFOLLOW refuses a link.
    const int fd = ::open (file.getFullPathName().toRawUTF8(),
                           O_RDONLY | O_CLOEXEC | O_NONBLOCK | (followLinks ? 0 : O_NOFOLLOW));
    if (fd < 0)
        return false;

    struct stat st {};
    bool ok = ::fstat (fd, &st) == 0 && S_ISREG (st.st_mode) && (size_t) st.st_size <= maxBytes;
    if (ok)
    {
        // The size may change while reading: never take more than maxBytes + 1.
        contents.setSize (maxBytes + 1);
        size_t total = 0;
        // The extra byte reveals growth: with a limit of 100, a total of 101 means too large,
        // while exactly 100 is followed by a read of 0 and accepted.
        while (total <= maxBytes)
        {
            const auto got = ::read (fd, static_cast<char*> (contents.getData()) + total, maxBytes + 1 - total);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
            {
                ok = got == 0;
                break;
            }
            total += (size_t) got;
        }
        ok = ok && total <= maxBytes;
        contents.setSize (ok ? total : 0);
    }
    ::close (fd);
    return ok;
}

bool readBoundedText (const juce::File& file, size_t maxBytes, juce::String& text, bool followLinks)
{
    text = {};
    juce::MemoryBlock data;
    if (! readBoundedFile (file, maxBytes, data, followLinks))
        return false;

    auto* bytes = static_cast<const char*> (data.getData());
    auto size = data.getSize();
    // Skips a UTF-8 byte order mark, which would otherwise become the first character of the text.
    if (size >= 3 && (juce::uint8) bytes[0] == 0xef && (juce::uint8) bytes[1] == 0xbb && (juce::uint8) bytes[2] == 0xbf)
    {
        bytes += 3;
        size -= 3;
    }
    // An empty file, or one with nothing but the mark, is a success with empty text.
    if (size == 0)
        return true;
    if (! juce::CharPointer_UTF8::isValidString (bytes, (int) size))
        return false;
    text = juce::String::fromUTF8 (bytes, (int) size);
    return true;
}

juce::String normaliseLineEnds (const juce::String& text)
{
    // Pairs go first; replacing single CRs first would turn each CRLF into two line ends.
    return text.replace ("\r\n", "\n").replaceCharacter ('\r', '\n');
}

// For example "a\n\nb\r" gives "a", "" and "b", so positions in the list still match line numbers.
juce::StringArray splitLinesKeepingEmpty (const juce::String& text)
{
    juce::StringArray lines;
    lines.addTokens (text, "\n", {});
    for (auto& line : lines)
        while (line.endsWithChar ('\r'))
            line = line.dropLastCharacters (1);
    return lines;
}

bool isSymbolicLinkPath (const juce::File& file)
{
    struct stat st {};
    // lstat reports on the link; stat would follow it and so not show one.
    return ::lstat (file.getFullPathName().toRawUTF8(), &st) == 0 && S_ISLNK (st.st_mode);
}

// True for a dangling link too, since its name is taken all the same.
bool pathExists (const juce::File& file)
{
    struct stat st {};
    return ::lstat (file.getFullPathName().toRawUTF8(), &st) == 0;
}

// Stops at the first failure and leaves what it has copied so far. Entries that are neither links,
// folders nor regular files, such as sockets, are passed over without failing the copy.
bool copyFolderTree (const juce::File& source, const juce::File& target)
{
    if (! target.createDirectory())
        return false;

    for (const auto& entry : juce::RangedDirectoryIterator (source, false, "*", juce::File::findFilesAndDirectories,
                                                            juce::File::FollowSymlinks::no))
    {
        const auto from = entry.getFile();
        const auto to = target.getChildFile (from.getFileName());
        struct stat st {};
        if (::lstat (from.getFullPathName().toRawUTF8(), &st) != 0)
            return false;

        if (S_ISLNK (st.st_mode))
        {
            char link[4096];
            // readlink adds no terminator, so one byte is kept free for it. The link text is
            // copied unchanged, so a relative link resolves from its new place.
            const auto length = ::readlink (from.getFullPathName().toRawUTF8(), link, sizeof (link) - 1);
            if (length < 0)
                return false;
            link[length] = 0;
            if (::symlink (link, to.getFullPathName().toRawUTF8()) != 0)
                return false;
        }
        else if (S_ISDIR (st.st_mode))
        {
            if (! copyFolderTree (from, to))
                return false;
        }
        else if (S_ISREG (st.st_mode) && ! copyFileSafely (from, to))
        {
            return false;
        }
    }
    return true;
}

void removeStaleFolders (const juce::File& parent, const juce::String& prefix, juce::int64 maxAgeMs)
{
    const auto now = juce::Time::getCurrentTime().toMilliseconds();
    for (const auto& entry : juce::RangedDirectoryIterator (parent, false, "*", juce::File::findDirectories,
                                                            juce::File::FollowSymlinks::no))
    {
        const auto folder = entry.getFile();
        // A link with the right prefix is left alone, since what it points to may lie outside
        // parent.
        if (! folder.getFileName().startsWith (prefix) || isSymbolicLinkPath (folder))
            continue;
        const auto modified = folder.getLastModificationTime().toMilliseconds();
        // A time of 0 or less counts as stale. With a limit of 60000, a folder changed 61000 ms
        // ago goes, while one dated in the future has a negative age and stays.
        if (modified <= 0 || now - modified > maxAgeMs)
            folder.deleteRecursively (false);
    }
}
} // namespace morvel
