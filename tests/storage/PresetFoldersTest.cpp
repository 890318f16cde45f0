/*
 * Checks the preset folders on the fixture's own tree: where they are created, which files a
 * listing returns, the fingerprint that shows whether preset files changed, and the readme for
 * expansions. The tests write small files with writeText, call the storage functions and compare
 * exact names or text. Listing and fingerprint follow related rules: a hidden file or a text file
 * is left out of the one and does not alter the other. Asking for the preset root also creates it,
 * even when the environment gives a relative path.
 */
#include "storage/PresetFolders.h"
#include "tests/storage/StorageFixture.h"

#include <unistd.h>

using namespace morvel;
using PresetFolders = morvel::test::StorageFixture;

namespace
{
// Paths are made relative to base, so expected lists can show subfolders, as in
// "sub/D.quirnpreset", and do not depend on where the fixture put its root.
juce::StringArray namesOf (const juce::Array<juce::File>& files, const juce::File& base)
{
    juce::StringArray names;
    for (const auto& f : files)
        names.add (f.getRelativePathFrom (base));
    return names;
}
} // namespace

TEST_F (PresetFolders, FoldersAreCreatedBelowTheRootFromTheEnvironment)
{
    EXPECT_EQ (getPresetRoot(), presetRoot);
    EXPECT_EQ (getUserPresetFolder(), presetRoot.getChildFile ("User"));
    EXPECT_EQ (getFactoryPresetFolder(), presetRoot.getChildFile ("Factory"));
    EXPECT_EQ (getExpansionsFolder(), presetRoot.getChildFile ("Expansions"));
    for (const auto* name : { "User", "Factory", "Expansions" })
        EXPECT_TRUE (presetRoot.getChildFile (name).isDirectory()) << name;

    // A relative value resolves against the current directory.
    const auto previous = juce::File::getCurrentWorkingDirectory();
    // This has to hold before the relative lookup below, because that lookup creates folders and
    // would otherwise put them in whatever directory the test was started from.
    ASSERT_TRUE (root.setAsCurrentWorkingDirectory());
    {
        const test::ScopedEnv relative ("MORVEL_PRESET_DIR", "rel/presets");
        EXPECT_EQ (getPresetRoot(), root.getChildFile ("rel/presets"));
        EXPECT_TRUE (root.getChildFile ("rel/presets").isDirectory());
    }
    previous.setAsCurrentWorkingDirectory();
}

TEST_F (PresetFolders, ListingKeepsRealVisiblePresetFilesOnly)
{
    const auto folder = presetRoot.getChildFile ("User");
    // The A pair shares one stem in both formats, C exists in the legacy format only, and the last
    // two names test hidden files and hidden folders.
    for (const auto* name : { "b.quirnpreset", "A.quirnpreset", "A.morvelpreset", "C.morvelpreset",
                              ".hidden.quirnpreset", "notes.txt", "sub/D.quirnpreset", ".hiddendir/E.quirnpreset" })
        writeText (folder.getChildFile (name), "x");
    const auto outside = root.getChildFile ("outside");
    writeText (outside.getChildFile ("F.quirnpreset"), "x");
    ASSERT_TRUE (outside.getChildFile ("F.quirnpreset").createSymbolicLink (folder.getChildFile ("link.quirnpreset"), true));
    ASSERT_TRUE (outside.createSymbolicLink (folder.getChildFile ("linkdir"), true));
    // This link points back to a folder above it, so a recursive listing that followed links would
    // go round through sub/loop/sub/loop.
    ASSERT_TRUE (folder.createSymbolicLink (folder.getChildFile ("sub/loop"), true));

    // The order ignores case: plain byte order would put "C" before "b". A.morvelpreset is missing
    // because A.quirnpreset stands beside it, while C.morvelpreset has no such twin and stays.
    EXPECT_EQ (namesOf (listPresetFiles (folder, false), folder),
               juce::StringArray ("A.quirnpreset", "b.quirnpreset", "C.morvelpreset"));
    EXPECT_EQ (namesOf (listPresetFiles (folder, true), folder),
               juce::StringArray ("A.quirnpreset", "b.quirnpreset", "C.morvelpreset", "sub/D.quirnpreset"));

    // The array holds legacy files only, so A.morvelpreset can be dropped only if its twin is
    // looked up on disk. The result is the number of entries removed, here 1 of 2.
    juce::Array<juce::File> twins { folder.getChildFile ("A.morvelpreset"), folder.getChildFile ("C.morvelpreset") };
    EXPECT_EQ (dropLegacyTwins (twins), 1);
    EXPECT_EQ (twins.size(), 1);
}

TEST_F (PresetFolders, OddFileNamesAreListedAsTheyAre)
{
    const auto folder = presetRoot.getChildFile ("Expansions");
    // Both names look the same on screen, but one has a single code point for the accented letter
    // and the other a plain e plus a combining accent. Normalising either one would lose a file.
    const auto nfc = juce::String::fromUTF8 ("Caf\xc3\xa9.quirnpreset");
    const auto nfd = juce::String::fromUTF8 ("Cafe\xcc\x81.quirnpreset");
    const auto newline = juce::String ("two\nlines.quirnpreset");
    // The extension takes 12 bytes, so 243 letters make a name of exactly 255 bytes, the usual
    // limit on Linux file systems.
    const auto longest = juce::String::repeatedString ("n", 255 - 12) + ".quirnpreset";
    for (const auto& name : { nfc, nfd, newline, longest })
        writeText (folder.getChildFile (name), "x");

    const auto names = namesOf (listPresetFiles (folder, false), folder);
    EXPECT_EQ (names.size(), 4);
    for (const auto& name : { nfc, nfd, newline, longest })
        EXPECT_TRUE (names.contains (name)) << name;
}

TEST_F (PresetFolders, FingerprintChangesWithPresetFilesOnly)
{
    const auto user = getUserPresetFolder();
    writeText (user.getChildFile ("A.quirnpreset"), "a");
    writeText (getExpansionsFolder().getChildFile ("Bank/Sub/B.quirnpreset"), "b");
    const auto first = presetFoldersFingerprint();
    EXPECT_EQ (presetFoldersFingerprint(), first);

    writeText (user.getChildFile ("notes.txt"), "not a preset");
    writeText (user.getChildFile (".hidden.quirnpreset"), "hidden");
    EXPECT_EQ (presetFoldersFingerprint(), first);

    const auto touched = getExpansionsFolder().getChildFile ("Bank/Sub/B.quirnpreset");
    // The size stays the same here, so the time alone has to change the fingerprint.
    ASSERT_TRUE (touched.setLastModificationTime (touched.getLastModificationTime() + juce::RelativeTime::seconds (5)));
    const auto second = presetFoldersFingerprint();
    EXPECT_NE (second, first);

    // The text grows from 1 to 6 bytes, so the size gives a difference even if both writes fall
    // within the same second.
    writeText (user.getChildFile ("A.quirnpreset"), "longer");
    const auto third = presetFoldersFingerprint();
    EXPECT_NE (third, second);

    writeText (getFactoryPresetFolder().getChildFile ("F.quirnpreset"), "f");
    EXPECT_NE (presetFoldersFingerprint(), third);
}

TEST_F (PresetFolders, FingerprintTextIsPathSizeAndTime)
{
    const auto file = getUserPresetFolder().getChildFile ("A.quirnpreset");
    writeText (file, "12345");
    // The month counts from zero, so this is 2 January.
    const auto time = juce::Time (2024, 0, 2, 3, 4, 5, 0); // whole seconds: JUCE sets file times in seconds
    ASSERT_TRUE (file.setLastModificationTime (time));

    juce::String text;
    // A missing file still gets a line, with size and time 0, so its disappearance changes the
    // text instead of failing.
    appendFileFingerprint (text, { file, getUserPresetFolder().getChildFile ("missing.quirnpreset") });
    EXPECT_EQ (text, file.getFullPathName() + "|5|" + juce::String (time.toMilliseconds()) + "\n"
                         + getUserPresetFolder().getChildFile ("missing.quirnpreset").getFullPathName() + "|0|0\n");
}

TEST_F (PresetFolders, ReadmeIsWrittenWithCrLfAndKeptWhenOnlyLineEndsDiffer)
{
    writeExpansionsReadme();
    const auto readme = getExpansionsFolder().getChildFile (expansionsReadmeName);
    const auto written = readme.loadFileAsString();
    EXPECT_EQ (written, expansionsReadmeText().replace ("\n", "\r\n"));
    EXPECT_TRUE (written.startsWith ("QUIRN - EXPANSION BANKS\r\n=======================\r\n\r\n"));

    writeText (readme, expansionsReadmeText()); // LF only: the same text
    writeExpansionsReadme();
    EXPECT_EQ (readme.loadFileAsString(), expansionsReadmeText());

    // Any real difference in the text, unlike a difference in line ends, makes the next call put
    // the standard text back.
    writeText (readme, "my own notes");
    writeExpansionsReadme();
    EXPECT_EQ (readme.loadFileAsString(), written);
}
