/*
 * Checks when a shared folder of presets is copied over the installed Factory folder, and which
 * folder counts as the shared one. The tests fill both folders, call syncFactoryBank, whose result
 * says whether it copied, and compare describeTree listings of the Factory folder. The stamp files
 * decide: bank.stamp on the shared side is compared with factory.stamp on the installed side. A
 * copy has to be complete or leave no trace, also when a file cannot be written or several
 * processes sync at once.
 */
#include "storage/FactoryBank.h"
#include "storage/PresetFolders.h"
#include "storage/PresetNames.h"
#include "tests/storage/ChildProcesses.h"
#include "tests/storage/StorageFixture.h"

#include <algorithm>

using namespace morvel;

namespace
{
class FactoryBank : public morvel::test::StorageFixture
{
protected:
    void SetUp() override
    {
        StorageFixture::SetUp();
        factory = presetRoot.getChildFile ("Factory");
    }

    // Holds both preset extensions and a hidden preset, which are all copied, and a readme that
    // must not appear in the installed folder.
    void writeSharedBank (const juce::String& stamp)
    {
        writeText (sharedFolder.getChildFile ("bank.stamp"), stamp);
        writeText (sharedFolder.getChildFile ("A.quirnpreset"), "A new");
        writeText (sharedFolder.getChildFile ("B.morvelpreset"), "B new");
        writeText (sharedFolder.getChildFile (".Hidden.quirnpreset"), "hidden new");
        writeText (sharedFolder.getChildFile ("readme.txt"), "not a preset");
    }

    // Each file meets a different fate in a sync: A is overwritten, Mine is removed because the
    // shared bank lacks it, and notes.txt stays because it is not a preset.
    void writeInstalledBank (const juce::String& stamp)
    {
        writeText (factory.getChildFile ("factory.stamp"), stamp);
        writeText (factory.getChildFile ("A.quirnpreset"), "A old");
        writeText (factory.getChildFile ("Mine.quirnpreset"), "put here by hand");
        writeText (factory.getChildFile ("notes.txt"), "the user's notes");
    }

    // The search does not ask to skip hidden entries, so folders with a leading dot are found.
    juce::Array<juce::File> leftoverSyncFolders() const
    {
        return presetRoot.findChildFiles (juce::File::findDirectories, false, ".Factory.*");
    }

    juce::File factory;
};

struct StampCase
{
    const char* what;
    // A String because the 1024 and 1025 byte stamps are built at run time.
    juce::String bankStamp;
    const char* installedStamp; // nullptr: no factory.stamp
    bool copies;
};
} // namespace

TEST_F (FactoryBank, StampRulesDecideWhetherTheBankIsCopied)
{
    // Stamps are compared after trimming and with line ends made equal, so "  v1 \r\n\t" equals
    // "v1" while "V1" does not. The size limit includes 1024 itself, and a stamp that is too long
    // or blank stops the copy even with nothing installed.
    const StampCase cases[] = {
        { "nothing installed yet", "v1", nullptr, true },
        { "same stamp", "v1", "v1", false },
        { "white space around it does not count", "  v1 \r\n\t", "v1", false },
        { "letter case counts", "v1", "V1", true },
        { "a prefix differs", "v1", "v1.1", true },
        { "inner line ends compare normalised", "line 1\nline 2", "line 1\r\nline 2", false },
        { "exactly 1024 bytes is used", juce::String::repeatedString ("s", 1024), nullptr, true },
        { "1025 bytes disables the sync", juce::String::repeatedString ("s", 1025), nullptr, false },
        { "white space only", " \n ", nullptr, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Both folders are cleared so that no row sees files or a stamp from the row before.
        presetRoot.deleteRecursively();
        sharedFolder.deleteRecursively();
        writeSharedBank (c.bankStamp);
        if (c.installedStamp != nullptr)
            writeInstalledBank (c.installedStamp);
        else
            ASSERT_TRUE (factory.createDirectory());
        const auto before = test::describeTree (factory);

        EXPECT_EQ (syncFactoryBank (sharedFolder, factory), c.copies);
        if (! c.copies)
        {
            EXPECT_EQ (test::describeTree (factory), before);
            continue;
        }

        // The order matters in this comparison. Mine.quirnpreset is absent on purpose, and
        // notes.txt is expected only where an installed bank was written first.
        juce::StringArray expected { ".Hidden.quirnpreset: hidden new", "A.quirnpreset: A new", "B.morvelpreset: B new" };
        if (c.installedStamp != nullptr)
            expected.add ("notes.txt: the user's notes");
        const auto stampFile = factory.getChildFile ("factory.stamp");
        auto files = test::describeTree (factory);
        // The listing shortens long contents, which would hide most of the 1024 byte stamp. Its
        // line is taken out here and the file is compared in full below.
        for (int i = files.size(); --i >= 0;)
            if (files[i].startsWith ("factory.stamp: "))
                files.remove (i);
        EXPECT_EQ (files, expected);
        EXPECT_EQ (stampFile.loadFileAsString(), trimText (c.bankStamp.replace ("\r\n", "\n")).replace ("\n", "\r\n"));
        EXPECT_TRUE (leftoverSyncFolders().isEmpty());

        // Installed now: the next construction copies nothing.
        EXPECT_FALSE (syncFactoryBank (sharedFolder, factory));
    }
}

TEST_F (FactoryBank, NoStampNoPresetsOrNoSharedFolderLeaveFactoryAlone)
{
    writeInstalledBank ("v0");
    const auto before = test::describeTree (factory);

    EXPECT_FALSE (syncFactoryBank (sharedFolder, factory)); // no shared folder
    writeText (sharedFolder.getChildFile ("A.quirnpreset"), "A new");
    EXPECT_FALSE (syncFactoryBank (sharedFolder, factory)); // no stamp
    // Removes A.quirnpreset as well, which leaves the third call with a stamp and no preset.
    ASSERT_TRUE (sharedFolder.deleteRecursively());
    writeText (sharedFolder.getChildFile ("bank.stamp"), "v1");
    writeText (sharedFolder.getChildFile ("notes.txt"), "no presets");
    EXPECT_FALSE (syncFactoryBank (sharedFolder, factory)); // stamp, but no preset files

    EXPECT_EQ (test::describeTree (factory), before);
}

TEST_F (FactoryBank, AFailedCopyLeavesTheOldBankWhole)
{
    writeInstalledBank ("v0");
    writeSharedBank ("v1");
    writeText (sharedFolder.getChildFile ("Big.quirnpreset"), juce::String::repeatedString ("x", 200000));
    // The listing still says "A old", so it would also reveal a sync that overwrote the small
    // files and then stopped at the big one.
    const auto before = test::describeTree (factory);
    {
        const test::ScopedFileSizeLimit limit (100000);
        EXPECT_FALSE (syncFactoryBank (sharedFolder, factory));
    }
    EXPECT_EQ (test::describeTree (factory), before);
    EXPECT_TRUE (leftoverSyncFolders().isEmpty());

    // The next construction tries again and succeeds.
    EXPECT_TRUE (syncFactoryBank (sharedFolder, factory));
    EXPECT_TRUE (factory.getChildFile ("Big.quirnpreset").existsAsFile());
}

TEST_F (FactoryBank, SharedFolderFromTheEnvironmentOnlyWhenAbsolute)
{
    EXPECT_EQ (getFactorySharedFolder(), sharedFolder);

    const test::ScopedEnv dataDirs ("XDG_DATA_DIRS", (root.getFullPathName() + "/none:" + root.getFullPathName() + "/a:"
                                                      + root.getFullPathName() + "/b").toRawUTF8());
    // With "a" created and "none" missing, the first data folder that exists supplies the fallback
    // path, even though no bank is there yet. Once "b" holds a bank, that one is chosen over "a".
    ASSERT_TRUE (root.getChildFile ("a").createDirectory());
    const auto installed = root.getChildFile ("b/Wexmoor/QUIRN/Factory Presets");
    {
        const test::ScopedEnv relative ("MORVEL_FACTORY_SHARED_DIR", "relative/shared");
        // Not in the first shared data folder, but found in a later one.
        EXPECT_EQ (getFactorySharedFolder(), root.getChildFile ("a/Wexmoor/QUIRN/Factory Presets"));
        ASSERT_TRUE (installed.createDirectory());
        EXPECT_EQ (getFactorySharedFolder(), installed);
    }
    const test::ScopedEnv empty ("MORVEL_FACTORY_SHARED_DIR", "");
    EXPECT_EQ (getFactorySharedFolder(), installed);
}

TEST_F (FactoryBank, ProcessesSyncingAtOnceEndWithTheFullSet)
{
    writeInstalledBank ("v0");
    writeText (sharedFolder.getChildFile ("bank.stamp"), "v2");
    juce::StringArray expected { "factory.stamp: v2", "notes.txt: the user's notes" };
    for (int i = 0; i < 40; ++i)
    {
        const auto name = "P" + juce::String (i).paddedLeft ('0', 2) + ".quirnpreset";
        writeText (sharedFolder.getChildFile (name), juce::String::repeatedString ("p", 2000 + i));
        // Follows describeTree's short form of long contents, so P03 reads as twenty letters,
        // "..." and "(2003)". Each file has its own length, which exposes a truncated or mixed up
        // copy.
        expected.add (name + ": " + juce::String::repeatedString ("p", 20) + "... (" + juce::String (2000 + i) + ")");
    }
    // Case counts in this sort, so the names starting with a capital P come before factory.stamp
    // and notes.txt.
    expected.sort (false);

    const auto codes = test::runTogether (4, "sync", sharedFolder, factory, root);
    ASSERT_EQ (codes.size(), 4u);
    // Here 0 means the process copied the bank and 1 that it had nothing to do. Two zeros would
    // mean the bank was installed twice.
    EXPECT_EQ (std::count (codes.begin(), codes.end(), 0), 1); // one installs, the others find it current
    EXPECT_EQ (std::count (codes.begin(), codes.end(), 1), 3);
    EXPECT_EQ (test::describeTree (factory), expected);
    EXPECT_TRUE (leftoverSyncFolders().isEmpty());
}
