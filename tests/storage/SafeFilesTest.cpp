/*
 * Checks the file helpers on real files under the fixture's root folder: replacing a text,
 * claiming a name, bounded reading, copying a tree and clearing out old folders. Each test builds
 * a small layout, calls one helper and then looks at both its result and what is left on disk.
 * Symbolic links and a named pipe stand in for entries that a plain open or copy would follow or
 * wait on.
 */
#include "storage/SafeFiles.h"
#include "tests/storage/StorageFixture.h"

#include <sys/stat.h>
#include <unistd.h>

using namespace morvel;
using SafeFiles = morvel::test::StorageFixture;

TEST_F (SafeFiles, CrLfTextReplacesTheTargetWholeAndLeavesNoTemporaryFile)
{
    const auto file = root.getChildFile ("notes.txt");
    writeText (file, "old content that is longer");
    ASSERT_TRUE (replaceWithCrLfText (file, "A\nB\r\nC"));

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    // The lone line feed gains a carriage return, the existing pair is not doubled, and no line
    // end is added after C.
    EXPECT_EQ (bytes.toString(), "A\r\nB\r\nC");
    // A temporary file left beside the target would make this count 2.
    EXPECT_EQ (root.getNumberOfChildFiles (juce::File::findFiles), 1);
}

TEST_F (SafeFiles, ReplacingFailsCleanlyWhenTheFolderIsMissing)
{
    const auto file = root.getChildFile ("missing").getChildFile ("x.txt");
    EXPECT_FALSE (replaceWithCrLfText (file, "x"));
    EXPECT_FALSE (file.exists());
}

TEST_F (SafeFiles, ExclusiveCreateClaimsANameOnce)
{
    const auto file = root.getChildFile ("claim");
    EXPECT_EQ (createFileExclusively (file), ExclusiveCreate::created);
    EXPECT_EQ (createFileExclusively (file), ExclusiveCreate::alreadyExists);
    // A missing parent folder is reported as failed, so a caller can tell it from a name that is
    // already taken.
    EXPECT_EQ (createFileExclusively (root.getChildFile ("no").getChildFile ("x")), ExclusiveCreate::failed);
}

TEST_F (SafeFiles, BoundedReadsRefuseWhatIsNotASmallRegularFile)
{
    const auto small = root.getChildFile ("small.txt");
    writeText (small, "12345");
    const auto link = root.getChildFile ("link.txt");
    ASSERT_TRUE (small.createSymbolicLink (link, true));
    // Opening a named pipe for reading normally waits for a writer, and none ever comes here.
    const auto fifo = root.getChildFile ("fifo.txt");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    juce::MemoryBlock data;
    EXPECT_TRUE (readBoundedFile (small, 5, data));
    EXPECT_EQ (data.getSize(), 5u);
    // The limit is inclusive: five bytes pass with 5 and fail with 4. A refusal also empties the
    // block, so the bytes of the earlier read do not remain.
    EXPECT_FALSE (readBoundedFile (small, 4, data));
    EXPECT_EQ (data.getSize(), 0u);
    EXPECT_FALSE (readBoundedFile (link, 100, data));
    EXPECT_TRUE (readBoundedFile (link, 100, data, true));
    EXPECT_FALSE (readBoundedFile (fifo, 100, data, true)); // returns at once instead of blocking
    EXPECT_FALSE (readBoundedFile (root, 100, data));

    juce::String text;
    // Three bytes of UTF-8 byte order mark and two letters make five. The mark must not reach the
    // text.
    ASSERT_TRUE (small.replaceWithData ("\xef\xbb\xbfok", 5));
    EXPECT_TRUE (readBoundedText (small, 100, text));
    EXPECT_EQ (text, "ok");
    // The bytes ff and fe never occur in valid UTF-8, so the whole text is refused.
    ASSERT_TRUE (small.replaceWithData ("a\xff\xfe", 3));
    EXPECT_FALSE (readBoundedText (small, 100, text));
}

TEST_F (SafeFiles, FolderCopyRecreatesLinksInsteadOfFollowingThem)
{
    const auto source = root.getChildFile ("source");
    writeText (source.getChildFile ("sub").getChildFile ("a.txt"), "abc");
    // The link leads back to the source folder, so a copy that followed it would nest without end.
    ASSERT_TRUE (source.createSymbolicLink (source.getChildFile ("sub").getChildFile ("loop"), true));

    const auto copy = root.getChildFile ("copy");
    ASSERT_TRUE (copyFolderTree (source, copy));
    EXPECT_EQ (copy.getChildFile ("sub/a.txt").loadFileAsString(), "abc");
    EXPECT_TRUE (copy.getChildFile ("sub/loop").isSymbolicLink());
}

TEST_F (SafeFiles, StaleFoldersGoAfterTheirAgeOnly)
{
    const auto old = root.getChildFile ("x.tmp-old");
    const auto young = root.getChildFile ("x.tmp-young");
    const auto other = root.getChildFile ("other-old");
    for (const auto& f : { old, young, other })
        ASSERT_TRUE (f.createDirectory());
    const auto twoHoursAgo = juce::Time::getCurrentTime() - juce::RelativeTime::hours (2);
    old.setLastModificationTime (twoHoursAgo);
    other.setLastModificationTime (twoHoursAgo);
    young.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::minutes (10));

    // The limit is one hour in milliseconds. The two-hour-old folder with the prefix goes, the
    // ten-minute-old one is too young, and the third is old enough but lacks the prefix.
    removeStaleFolders (root, "x.tmp-", 3600000);
    EXPECT_FALSE (old.exists());
    EXPECT_TRUE (young.exists());
    EXPECT_TRUE (other.exists());
}
