/*
 * Writes preset files into the fixture's factory, user and expansion folders, builds a processor
 * over them and checks what its scan has listed. The scan runs while the processor is built, so
 * each test lays out its starting files before it calls makeProcessor. Presets are then looked up
 * by key, because an index is valid only until the list is sorted or scanned again. The later
 * tests change files under a live processor and check that the selection and the favourites follow
 * their keys to the new indices.
 */
#include "storage/PresetEntry.h"
#include "tests/storage/PresetLibraryFixture.h"

using namespace morvel;
using PresetScan = morvel::test::PresetLibraryFixture;

namespace
{
// One row the scan must produce. The row is found by its key, so the order of the rows says
// nothing about the order of the list.
struct Listed
{
    const char* key;
    const char* bank; // "" for no bank
    const char* author;
    int cat0;
    bool isUser;
};
} // namespace

TEST_F (PresetScan, KeysBanksAndLabels)
{
    // The files all carry cat0="1", yet only the user presets are expected to keep it. Factory and
    // expansion presets must come out with -1.
    const auto markers = juce::String ("boostV=\"1\" mixV=\"1\" echoV=\"1\" cat0=\"1\"");
    writePreset (factory().getChildFile ("Factory One.quirnpreset"), "F1", markers);
    writePreset (user().getChildFile ("Mine.quirnpreset"), "U1", markers);
    // Both Twin files reduce to the key "Twin", so only one may be listed, and the .quirnpreset
    // wins. A .morvelpreset without such a partner is still listed, as Legacy shows.
    writePreset (user().getChildFile ("Twin.quirnpreset"), "Twin current", markers);
    writePreset (user().getChildFile ("Twin.morvelpreset"), "Twin legacy", markers);
    writePreset (user().getChildFile ("Legacy.morvelpreset"), "Legacy alone", markers);
    writePreset (expansions().getChildFile ("A.quirnpreset"), "Loose", markers);
    // Bank_One and Bank One are two folders that give one display name, so they share the bank
    // BANK ONE and its count of 2. The keys keep the folder names as they are on disk, which keeps
    // the two apart.
    writePreset (expansions().getChildFile ("Bank_One/Sub/A.quirnpreset"), "Deep", markers);
    writePreset (expansions().getChildFile ("Bank One/B.quirnpreset"), "Same bank", markers);
    writePreset (expansions().getChildFile ("tape-hours v2.1/T.quirnpreset"), "Built in", markers);
    writePreset (expansions().getChildFile ("___/U.quirnpreset"), "Underscores", markers);
    // This text is no readable preset, and as the folder holds nothing else, no bank may appear
    // for it.
    writePreset (expansions().getChildFile ("Empty/broken.quirnpreset"), "x", "><");
    writePreset (expansions().getChildFile ("Later/L.quirnpreset"), "Later", markers);
    writePreset (expansions().getChildFile (".hidden/H.quirnpreset"), "Hidden", markers);
    writePreset (expansions().getChildFile ("__MACOSX/M.quirnpreset"), "Mac", markers);
    writePreset (expansions().getChildFile ("__macosx stuff/N.quirnpreset"), "Mac too", markers);
    writePreset (expansions().getChildFile (".dotted/D.quirnpreset"), "Dotted", markers);

    const auto p = makeProcessor();

    // Six banks are three built-in ones, listed even with no presets, and three made from folders.
    // This is an ASSERT because the loop below indexes all six.
    ASSERT_EQ (p->presetBanks.size(), 6u);
    const char* bankNames[] = { "TAPE HOURS", "DUST AND BLOOM", "LOW ORBIT", "BANK ONE", "LATER", "BANK" };
    const int counts[] = { 1, 0, 0, 2, 1, 1 };
    for (size_t i = 0; i < 6; ++i)
    {
        SCOPED_TRACE (bankNames[i]);
        EXPECT_EQ (p->presetBanks[i].name, bankNames[i]);
        EXPECT_EQ (p->presetBanks[i].presetCount, counts[i]);
        EXPECT_EQ (p->presetBanks[i].builtIn, i < 3);
        EXPECT_EQ (p->presetBanks[i].link.isNotEmpty(), i < 3);
    }

    // Sixteen files were written and ten remain: the legacy twin, the broken file and the four in
    // dotted or __MACOSX-like folders drop out. The author is the bank's name for a bank made from
    // a folder, but stays WEXMOOR for loose files and for a built-in bank.
    const Listed expected[] = {
        { "Factory One", "", "WEXMOOR", -1, false },
        { "Mine", "", "USER", 1, true },
        { "Twin", "", "USER", 1, true },
        { "Legacy", "", "USER", 1, true },
        { "EXP/A", "", "WEXMOOR", -1, false },
        { "EXP/Bank_One/Sub/A", "BANK ONE", "BANK ONE", -1, false },
        { "EXP/Bank One/B", "BANK ONE", "BANK ONE", -1, false },
        { "EXP/tape-hours v2.1/T", "TAPE HOURS", "WEXMOOR", -1, false },
        { "EXP/___/U", "BANK", "BANK", -1, false },
        { "EXP/Later/L", "LATER", "LATER", -1, false },
    };
    EXPECT_EQ (p->presets.size(), std::size (expected));
    for (const auto& e : expected)
    {
        SCOPED_TRACE (e.key);
        const int index = p->findPresetByKey (e.key);
        ASSERT_GE (index, 0);
        const auto& entry = p->presets[(size_t) index];
        // A loose preset has a negative bankIndex, which must be tested before the cast, since -1
        // as size_t would index far outside the vector.
        EXPECT_EQ (entry.bankIndex < 0 ? juce::String() : p->presetBanks[(size_t) entry.bankIndex].name, e.bank);
        EXPECT_EQ (entry.author, e.author);
        EXPECT_EQ (entry.cat0, e.cat0);
        EXPECT_EQ (entry.isUser, e.isUser);
    }
    EXPECT_EQ (p->presets[(size_t) p->findPresetByKey ("Twin")].name, "Twin current");
    EXPECT_EQ (p->selectedPreset.load(), -1);
    EXPECT_TRUE (expansions().getChildFile ("! DROP PRESET FOLDERS HERE.txt").existsAsFile());
}

TEST_F (PresetScan, OddFileNamesAndLinks)
{
    const auto markers = juce::String ("boostV=\"1\" mixV=\"1\" echoV=\"1\"");
    // The same visible word in two spellings: one code point for the accented letter here, a plain
    // e with a combining accent below. The test needs a file system that keeps them as two files,
    // and the keys must not be normalised into one.
    const auto nfc = juce::String::fromUTF8 ("Caf\xc3\xa9");
    const auto nfd = juce::String::fromUTF8 ("Cafe\xcc\x81");
    // The extension .quirnpreset takes 12 bytes, so 243 letters make a file name of exactly 255
    // bytes, the usual limit.
    const auto longest = juce::String::repeatedString ("n", 255 - 12);
    for (const auto& name : { nfc, nfd, juce::String ("two\nlines"), longest })
        writePreset (expansions().getChildFile ("Bank/" + name + ".quirnpreset"), name, markers);

    const auto outside = root.getChildFile ("outside");
    writePreset (outside.getChildFile ("Out.quirnpreset"), "Outside", markers);
    // Four links are tried: a folder in place of a bank, a folder inside a bank, a single file,
    // and a folder that leads back to the expansions root. Following the last one would make the
    // scan descend into itself without end.
    ASSERT_TRUE (outside.createSymbolicLink (expansions().getChildFile ("Linked bank"), true));
    ASSERT_TRUE (outside.createSymbolicLink (expansions().getChildFile ("Bank/linked"), true));
    ASSERT_TRUE (outside.getChildFile ("Out.quirnpreset").createSymbolicLink (expansions().getChildFile ("Bank/Out.quirnpreset"), true));
    ASSERT_TRUE (expansions().createSymbolicLink (expansions().getChildFile ("Bank/loop"), true));

    const auto p = makeProcessor();
    EXPECT_EQ (keysInOrder (*p).size(), 4);
    for (const auto& name : { nfc, nfd, juce::String ("two\nlines"), longest })
        EXPECT_GE (p->findPresetByKey ("EXP/Bank/" + name), 0) << name;
    EXPECT_LT (p->findPresetByKey ("EXP/Bank/Out"), 0);
    EXPECT_EQ (p->presetBanks.size(), 4u); // the linked folder makes no bank
}

TEST_F (PresetScan, SortIgnoresCaseAndKeepsScanOrderForEqualNames)
{
    const auto markers = juce::String ("boostV=\"1\" mixV=\"1\" echoV=\"1\"");
    writePreset (factory().getChildFile ("f-beta.quirnpreset"), "beta", markers);
    writePreset (factory().getChildFile ("f-alpha.quirnpreset"), "alpha", markers);
    writePreset (user().getChildFile ("u-beta.quirnpreset"), "BETA", markers);
    writePreset (user().getChildFile ("u-charlie.quirnpreset"), "Charlie", markers);
    writePreset (expansions().getChildFile ("x-beta.quirnpreset"), "Beta", markers);
    writePreset (expansions().getChildFile ("Bank/x-bravo.quirnpreset"), "bravo", markers);
    writePreset (expansions().getChildFile ("Bank/x-Alpha.quirnpreset"), "Alpha", markers);

    const auto p = makeProcessor();
    // Equal names stay in scan order: factory, then user, then expansions. The three spellings of
    // beta therefore come out as f-beta, u-beta, x-beta, and alpha from the factory precedes Alpha
    // from the bank.
    EXPECT_EQ (keysInOrder (*p), juce::StringArray ("f-alpha", "EXP/Bank/x-Alpha", "f-beta", "u-beta", "EXP/x-beta",
                                                    "EXP/Bank/x-bravo", "u-charlie"));
    const int version = p->presetListVersion.load();
    p->sortPresets();
    // Sorting a list already in order still raises the version by one.
    EXPECT_EQ (p->presetListVersion.load(), version + 1);
}

TEST_F (PresetScan, RescanOnlyOnChangeKeepingSelectionAndFavouritesByKey)
{
    const auto markers = juce::String ("boostV=\"1\" mixV=\"1\" echoV=\"1\"");
    writePreset (user().getChildFile ("B.quirnpreset"), "B", markers);
    writePreset (user().getChildFile ("C.quirnpreset"), "C", markers);
    const auto p = makeProcessor();
    const int version = p->presetListVersion.load();

    // The first scan was made at construction, so nothing has changed yet. The second call shows
    // that a check does not itself count as a change.
    EXPECT_FALSE (p->rescanPresetsIfChanged());
    EXPECT_FALSE (p->rescanPresetsIfChanged());
    EXPECT_EQ (p->presetListVersion.load(), version);

    p->selectedPreset = p->findPresetByKey ("C");
    p->toggleFavourite (p->findPresetByKey ("C"), true);

    // A new preset that sorts first moves both by one.
    writePreset (user().getChildFile ("A.quirnpreset"), "A", markers);
    EXPECT_TRUE (p->rescanPresetsIfChanged());
    EXPECT_EQ (keysInOrder (*p), juce::StringArray ("A", "B", "C"));
    // C was at index 1 behind B and is now at 2 behind A and B. An index carried over unchanged
    // would select B.
    EXPECT_EQ (p->selectedPreset.load(), 2);
    EXPECT_EQ (favouriteKeys (*p), juce::StringArray ("C"));
    EXPECT_FALSE (p->rescanPresetsIfChanged());

    // Touching a file is a change too.
    const auto b = user().getChildFile ("B.quirnpreset");
    // The content stays the same, so only the modification time can reveal this change.
    ASSERT_TRUE (b.setLastModificationTime (b.getLastModificationTime() + juce::RelativeTime::seconds (3)));
    EXPECT_TRUE (p->rescanPresetsIfChanged());

    // The selected preset's file disappears.
    ASSERT_TRUE (user().getChildFile ("C.quirnpreset").deleteFile());
    EXPECT_TRUE (p->rescanPresetsIfChanged());
    // The list now holds two presets, so the old index 2 would point past its end.
    EXPECT_EQ (p->selectedPreset.load(), -1);
    EXPECT_TRUE (favouriteKeys (*p).isEmpty());
}

TEST_F (PresetScan, AReadmeEditedByTheUserIsRewrittenAtTheNextScan)
{
    const auto readme = expansions().getChildFile ("! DROP PRESET FOLDERS HERE.txt");
    // The edit exists before the processor does, so the scan at construction has to replace it.
    writeText (readme, "edited");
    const auto p = makeProcessor();
    EXPECT_TRUE (readme.loadFileAsString().startsWith ("QUIRN - EXPANSION BANKS\r\n"));
    EXPECT_TRUE (readme.loadFileAsString().endsWith ("\r\n"));
}
