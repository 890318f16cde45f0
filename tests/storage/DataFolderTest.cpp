/*
 * Checks which of two application data folders is chosen and how the old one's content is copied
 * into the new one. Each test lays out the trees it needs below the fixture's root, calls
 * resolveDataRoot or migrateDataFolder, and then compares describeTree listings, the marker file
 * and the leftover temporary folders. The last two tests start child processes instead, so that
 * migrations can overlap and the environment can decide the root. Listings of the old folder have
 * to be taken before the call under test, or they could not show that it was left alone.
 */
#include "storage/DataFolder.h"
#include "tests/storage/ChildProcesses.h"
#include "tests/storage/StorageFixture.h"

#include <regex>

using namespace morvel;

namespace
{
class DataFolder : public morvel::test::StorageFixture
{
protected:
    void SetUp() override
    {
        StorageFixture::SetUp();
        appData = root.getChildFile ("appdata");
        oldFolder = appData.getChildFile ("Wexmoor").getChildFile ("MORVEL");
        newFolder = appData.getChildFile ("Wexmoor").getChildFile ("QUIRN");
    }

    // The four files cover a nested folder, a file directly in the root and a hidden folder, so a
    // copy that skipped one of these would fail the tree comparison.
    void makeOldFolder()
    {
        writeText (oldFolder.getChildFile ("Presets/User/Warm.morvelpreset"), "<MORVEL_PRESET name=\"Warm\"/>");
        writeText (oldFolder.getChildFile ("Presets/favorites.txt"), "Warm");
        writeText (oldFolder.getChildFile (".hidden/state"), "h");
        writeText (oldFolder.getChildFile ("update.txt"), "1700000000");
    }

    // Looks only at the direct neighbours of the new folder, where unfinished copies would stand.
    juce::Array<juce::File> leftoverTemporaryFolders() const
    {
        return newFolder.getParentDirectory().findChildFiles (juce::File::findDirectories, false, "QUIRN.migrating-*");
    }

    // Paths only: SetUp creates none of them, so a test can start with either folder missing.
    juce::File appData, oldFolder, newFolder;
};
} // namespace

TEST_F (DataFolder, NoOldFolderChoosesTheNewOneAndCopiesNothing)
{
    EXPECT_EQ (resolveDataRoot (appData, true), newFolder);
    EXPECT_FALSE (newFolder.exists());
}

TEST_F (DataFolder, NewFolderWithPresetsIsUsedAndTheOldOneLeftAlone)
{
    makeOldFolder();
    // This file below Presets is enough for the new folder to count as in use; a new folder with
    // just a tour.txt does not, as a later test shows.
    writeText (newFolder.getChildFile ("Presets/favorites.txt"), "");
    const auto before = test::describeTree (oldFolder);

    EXPECT_EQ (resolveDataRoot (appData, true), newFolder);
    EXPECT_EQ (test::describeTree (oldFolder), before);
    EXPECT_FALSE (newFolder.getChildFile (migrationMarkerName).exists());
}

TEST_F (DataFolder, RedirectedPresetsKeepTheOldFolder)
{
    makeOldFolder();
    // False stands for redirected presets: the old folder is returned and nothing is copied,
    // although the new one does not exist.
    EXPECT_EQ (resolveDataRoot (appData, false), oldFolder);
    EXPECT_FALSE (newFolder.exists());
}

TEST_F (DataFolder, MigrationCopiesEverythingMarksItAndLeavesTheOldTree)
{
    makeOldFolder();
    const auto before = test::describeTree (oldFolder);

    EXPECT_EQ (resolveDataRoot (appData, true), newFolder);

    auto copied = test::describeTree (newFolder);
    // The marker is the one addition to the copy. Its line is dropped, walking backwards because
    // remove shifts the later entries, so the rest can be compared exactly.
    for (int i = copied.size(); --i >= 0;)
        if (copied[i].startsWith (migrationMarkerName))
            copied.remove (i);
    EXPECT_EQ (copied, before);
    EXPECT_EQ (test::describeTree (oldFolder), before);

    const auto marker = newFolder.getChildFile (migrationMarkerName).loadFileAsString().toStdString();
    // The folder's path is put into the pattern with a backslash before each special character, so
    // "a.b" becomes "a\.b" and its dot matches only a dot. regex_match has to cover the whole
    // text, so anything after the second line end fails too.
    const std::regex expected ("Copied once from " + std::regex_replace (oldFolder.getFullPathName().toStdString(),
                                                                         std::regex (R"([.^$|()\[\]{}*+?\\])"), R"(\$&)")
                               + R"( on \d{1,2} [A-Z][a-z]{2} \d{4} \d{1,2}:\d{2}:\d{2}(am|pm)\.\r\n)"
                               + R"(The old folder was left as it was\.\r\n)");
    EXPECT_TRUE (std::regex_match (marker, expected)) << marker;
    EXPECT_TRUE (leftoverTemporaryFolders().isEmpty());

    // Later processes choose the new folder at once.
    EXPECT_EQ (resolveDataRoot (appData, false), newFolder);
}

TEST_F (DataFolder, LeftoversOfAnInterruptedMigrationGoOnceAnHourOld)
{
    makeOldFolder();
    const auto parent = newFolder.getParentDirectory();
    const auto stale = parent.getChildFile ("QUIRN.migrating-1f");
    const auto fresh = parent.getChildFile ("QUIRN.migrating-2e");
    ASSERT_TRUE (stale.createDirectory() && fresh.createDirectory());
    // Two hours and ten minutes lie on either side of the one hour limit. The times are set after
    // both folders exist, as creating a folder stamps it with the current time.
    stale.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (2));
    fresh.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::minutes (10));

    EXPECT_TRUE (migrateDataFolder (oldFolder, newFolder));
    EXPECT_FALSE (stale.exists());
    EXPECT_TRUE (fresh.exists());
}

TEST_F (DataFolder, AFailedCopyIsDiscardedAndTheOldFolderUsed)
{
    makeOldFolder();
    writeText (oldFolder.getChildFile ("big.bin"), juce::String::repeatedString ("x", 200000));
    {
        // The 200000 byte file is written before the limit of 100000 starts, so it is the copy
        // that fails and not the test's own preparation.
        const test::ScopedFileSizeLimit limit (100000);
        EXPECT_EQ (resolveDataRoot (appData, true), oldFolder);
    }
    EXPECT_FALSE (newFolder.exists());
    EXPECT_TRUE (leftoverTemporaryFolders().isEmpty());
}

TEST_F (DataFolder, AnEmptyNewFolderIsReplacedAForeignOneIsNot)
{
    makeOldFolder();
    ASSERT_TRUE (newFolder.createDirectory());
    EXPECT_EQ (resolveDataRoot (appData, true), newFolder);
    EXPECT_TRUE (newFolder.getChildFile (migrationMarkerName).existsAsFile());

    // The first half left a complete migrated folder; it has to go so that the second half starts
    // from one holding only tour.txt.
    ASSERT_TRUE (newFolder.deleteRecursively());
    writeText (newFolder.getChildFile ("tour.txt"), "done");
    EXPECT_EQ (resolveDataRoot (appData, true), oldFolder);
    EXPECT_EQ (test::describeTree (newFolder), juce::StringArray ("tour.txt: done"));
    EXPECT_TRUE (leftoverTemporaryFolders().isEmpty());
}

TEST_F (DataFolder, ANewFolderThatIsAFileRefusesMigration)
{
    makeOldFolder();
    writeText (newFolder, "not a folder");
    EXPECT_FALSE (migrateDataFolder (oldFolder, newFolder));
    EXPECT_EQ (resolveDataRoot (appData, true), oldFolder);
}

TEST_F (DataFolder, ProcessesMigratingAtOnceAllSucceedWithOneCompleteCopy)
{
    makeOldFolder();
    // Fifty more files make each copy take longer, so the four processes are likelier to overlap.
    for (int i = 0; i < 50; ++i)
        writeText (oldFolder.getChildFile ("Presets/User/p" + juce::String (i) + ".quirnpreset"), juce::String (i));
    const auto before = test::describeTree (oldFolder);

    const auto codes = test::runTogether (4, "migrate", oldFolder, newFolder, root);
    // runTogether leaves out a child that did not start, so the count is checked before the codes.
    ASSERT_EQ (codes.size(), 4u);
    for (const auto code : codes)
        EXPECT_EQ (code, 0);

    auto copied = test::describeTree (newFolder);
    // One more entry than before, for the marker. Together with the loop below, this rules out
    // both missing and surplus files.
    EXPECT_EQ (copied.size(), before.size() + 1);
    EXPECT_TRUE (newFolder.getChildFile (migrationMarkerName).existsAsFile());
    for (const auto& line : before)
        EXPECT_TRUE (copied.contains (line)) << line;
    EXPECT_TRUE (leftoverTemporaryFolders().isEmpty());
}

TEST_F (DataFolder, TheProcessDataRootFollowsTheEnvironment)
{
    // The child processes inherit this environment: application data below XDG_DATA_HOME.
    const test::ScopedEnv dataHomeEnv ("XDG_DATA_HOME", appData.getFullPathName().toRawUTF8());
    makeOldFolder();
    {
        // Redirected presets: no migration, the old folder stays the data root.
        const auto codes = test::runTogether (1, "dataroot", oldFolder, root, root);
        ASSERT_EQ (codes.size(), 1u);
        EXPECT_EQ (codes[0], 0);
        EXPECT_FALSE (newFolder.exists());
    }
    // Lifts the redirection for the rest of the test, so the children started next do migrate and
    // must both report the new folder.
    const test::ScopedEnv noPresetDir ("MORVEL_PRESET_DIR", "");
    const auto codes = test::runTogether (2, "dataroot", newFolder, root, root);
    ASSERT_EQ (codes.size(), 2u);
    EXPECT_EQ (codes[0], 0);
    EXPECT_EQ (codes[1], 0);
    EXPECT_TRUE (newFolder.getChildFile (migrationMarkerName).existsAsFile());
}
