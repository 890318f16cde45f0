/*
 * Runs saving, overwriting and deleting of user presets through a real processor and checks both
 * sides: the list in memory and the files on disk. SetUp puts one factory preset in place and then
 * builds the processor, so each test starts with the key "Shared Name" taken. saveUserPreset
 * returns the entry's index in the sorted list, or -1 on failure. Since saves and deletes can move
 * entries, the tests look them up again by index or key after each change. Failure tests then
 * compare the list, files and favourites with copies taken before.
 */
#include "platform/Platform.h"
#include "storage/PresetFile.h"
#include "tests/storage/PresetLibraryFixture.h"

using namespace morvel;

namespace
{
class PresetSave : public morvel::test::PresetLibraryFixture
{
protected:
    // The base SetUp comes first because the folders are needed for the factory file, and the
    // processor comes last so that its first scan finds that file.
    void SetUp() override
    {
        PresetLibraryFixture::SetUp();
        writePreset (factory().getChildFile ("Shared Name.quirnpreset"), "Shared Name");
        processor = makeProcessor();
    }

    // Lists every file, not just presets, so a temporary file left behind shows up too. Sorting is
    // needed because a directory search promises no order.
    juce::StringArray userFileNames() const
    {
        juce::StringArray names;
        for (const auto& f : user().findChildFiles (juce::File::findFiles, false, "*"))
            names.add (f.getFileName());
        names.sort (false);
        return names;
    }

    std::unique_ptr<MorvelAudioProcessor> processor;
};

struct Saved
{
    const char* what;
    juce::String name;
    juce::String fileName;
};
} // namespace

TEST_F (PresetSave, NamesBecomeLegalFileNamesInTheUserFolder)
{
    // At three bytes each, these characters come to 900 bytes, far above the limit for a file
    // name.
    juce::String wide;
    for (int i = 0; i < 300; ++i)
        wide += juce::String::charToString (0x20ac);

    const Saved cases[] = {
        { "path climbing", "../../x", "x.quirnpreset" },
        { "separators", "a/b\\c", "abc.quirnpreset" },
        { "hidden", ".hidden", "hidden.quirnpreset" },
        { "device name", "CON", "CON_.quirnpreset" },
        { "forbidden only", "???", "preset.quirnpreset" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The empty last argument asks for a new file. A key in that place asks to overwrite that
        // preset.
        const int index = processor->saveUserPreset (c.name, 0, 0, {}, {});
        ASSERT_GE (index, 0);
        const auto& entry = processor->presets[(size_t) index];
        EXPECT_EQ (entry.file, user().getChildFile (c.fileName));
        EXPECT_EQ (entry.key, entry.file.getFileNameWithoutExtension());
        EXPECT_EQ (entry.name, juce::String (c.name).trim());
        EXPECT_TRUE (entry.isUser);
        EXPECT_TRUE (entry.file.existsAsFile());
    }

    const int index = processor->saveUserPreset (wide, 0, 0, {}, {});
    ASSERT_GE (index, 0);
    const auto fileName = processor->presets[(size_t) index].file.getFileName();
    EXPECT_LE (fileName.getNumBytesAsUTF8(), 255u);
    EXPECT_TRUE (fileName.endsWith (".quirnpreset"));
    EXPECT_EQ (processor->saveUserPreset (wide, 0, 0, {}, {}) >= 0, true); // " 2" still fits
    for (const auto& name : userFileNames())
        EXPECT_LE (name.getNumBytesAsUTF8(), 255u);

    // A name of blanks is refused before anything is written. The count of 7 below is five table
    // rows plus the two wide names.
    EXPECT_EQ (processor->saveUserPreset ("   ", 0, 0, {}, {}), -1);
    EXPECT_EQ (userFileNames().size(), 7);
}

TEST_F (PresetSave, ClashingNamesGetNumberSuffixes)
{
    // Written after SetUp built the processor, so this file is not in the list from the first
    // scan.
    writePreset (user().getChildFile ("Old.morvelpreset"), "Old");
    const auto keyOf = [this] (int index) { return processor->presets[(size_t) index].key; };

    // Numbering starts at 2 and takes the first free number. Blanks are trimmed before the
    // comparison, so " Pad " clashes as well and becomes "Pad 3".
    EXPECT_EQ (keyOf (processor->saveUserPreset ("Pad", 0, 0, {}, {})), "Pad");
    EXPECT_EQ (keyOf (processor->saveUserPreset ("Pad", 0, 0, {}, {})), "Pad 2");
    EXPECT_EQ (keyOf (processor->saveUserPreset (" Pad ", 0, 0, {}, {})), "Pad 3");
    EXPECT_EQ (keyOf (processor->saveUserPreset ("Old", 0, 0, {}, {})), "Old 2"); // a legacy file of that name
    EXPECT_EQ (keyOf (processor->saveUserPreset ("Shared Name", 0, 0, {}, {})), "Shared Name 2"); // a factory key
}

TEST_F (PresetSave, TheFileHoldsTheEntryAsWritten)
{
    // The same category is given twice to show that a repeat is dropped: 5 lands in cat1 and cat2
    // stays -1. In each saved entry cat0 is set by the save itself, here to 1.
    const int index = processor->saveUserPreset ("  Night Drive ", 5, 5, "  wexmoor team ", {});
    ASSERT_GE (index, 0);
    const auto& entry = processor->presets[(size_t) index];
    EXPECT_EQ (entry.author, "WEXMOOR TEAM");
    EXPECT_EQ (entry.cat0, 1);
    EXPECT_EQ (entry.cat1, 5);
    EXPECT_EQ (entry.cat2, -1);

    const auto tree = parsePresetFile (entry.file);
    ASSERT_TRUE (tree.hasType ("MORVEL_PRESET"));
    juce::StringArray attributes;
    // The comparison is exact in both names and order. cat2 is in the file even though its value
    // is -1.
    for (int i = 0; i < tree.getNumProperties(); ++i)
        attributes.add (tree.getPropertyName (i).toString());
    EXPECT_EQ (attributes, juce::StringArray ("name", "author", "cat0", "cat1", "cat2", "fxMask", "boostV", "mixV", "echoV"));
    EXPECT_EQ (tree.getProperty ("name").toString(), "Night Drive");
    EXPECT_EQ (tree.getNumChildren(), 1);
    const auto params = tree.getChildWithName ("PARAMS");
    // The count is exact, so adding or removing a stored parameter means changing this number too.
    EXPECT_EQ (params.getNumProperties(), 82);
    EXPECT_TRUE (params.getChildWithName ("FX_ORDER").isValid());
    EXPECT_EQ (params.getChildWithName ("LFO_ROUTING").getNumChildren(), 3);
    EXPECT_TRUE (presetXmlText (tree).startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));

    struct Author { const char* typed; const char* listed; bool written; };
    // An empty author and "user" in any case both mean the default, which is listed as USER but
    // not written to the file. Another name is trimmed, upper-cased and stored.
    const Author authors[] = { { "", "USER", false }, { "user", "USER", false }, { " Ana ", "ANA", true } };
    for (const auto& a : authors)
    {
        SCOPED_TRACE (a.typed);
        const int i = processor->saveUserPreset ("Author test", 0, 1, a.typed, {});
        ASSERT_GE (i, 0);
        EXPECT_EQ (processor->presets[(size_t) i].author, a.listed);
        // With 0 and 1 as the categories, cat1 stays empty: the 1 is not moved up into it.
        EXPECT_EQ (processor->presets[(size_t) i].cat1, -1);
        EXPECT_EQ (parsePresetFile (processor->presets[(size_t) i].file).hasProperty ("author"), a.written);
    }
    const int twoAndFive = processor->saveUserPreset ("Cats", 2, 5, {}, {});
    EXPECT_EQ (processor->presets[(size_t) twoAndFive].cat1, 2);
    EXPECT_EQ (processor->presets[(size_t) twoAndFive].cat2, 5);
}

TEST_F (PresetSave, OverwriteKeepsFileAndKeyAndOnlyForUserPresets)
{
    const int first = processor->saveUserPreset ("Zeta", 0, 0, {}, {});
    ASSERT_GE (first, 0);
    const auto file = processor->presets[(size_t) first].file;

    // The preset gets a new name but keeps its file and key, so whatever refers to it by key, such
    // as a favourite, still finds it. The new name sorts before "Shared Name", which moves the
    // entry from index 1 to 0, so callers must go on with the returned index.
    const int index = processor->saveUserPreset ("Aardvark", 3, 0, {}, "Zeta");
    ASSERT_GE (index, 0);
    EXPECT_EQ (index, 0); // re-sorted under its new name
    EXPECT_EQ (processor->presets[(size_t) index].key, "Zeta");
    EXPECT_EQ (processor->presets[(size_t) index].file, file);
    EXPECT_EQ (processor->presets[(size_t) index].name, "Aardvark");
    EXPECT_EQ (parsePresetFile (file).getProperty ("name").toString(), "Aardvark");
    EXPECT_FALSE (user().getChildFile ("Aardvark.quirnpreset").exists());

    // An overwrite of a factory key or an unknown key fails outright. It does not fall back to
    // creating a new file, as the last check shows.
    EXPECT_EQ (processor->saveUserPreset ("X", 0, 0, {}, "Shared Name"), -1); // a factory key
    EXPECT_EQ (processor->saveUserPreset ("X", 0, 0, {}, "nothing"), -1);
    EXPECT_FALSE (user().getChildFile ("X.quirnpreset").exists());
}

TEST_F (PresetSave, OverwriteMovesTheReplacedVersionToTheTrash)
{
    const int first = processor->saveUserPreset ("Keep Me", 3, 0, "ANNA", {});
    ASSERT_GE (first, 0);
    const auto file = processor->presets[(size_t) first].file;
    const auto before = file.loadFileAsString();

    // The first round sends ANNA's version to the trash and the second sends BEN's first one. Both
    // have the same file name, so the second gets the ending ".2" and the earlier copy survives.
    for (int round = 1; round <= 2; ++round)
    {
        SCOPED_TRACE (round);
        const int index = processor->saveUserPreset ("Keep Me", 5, 0, "BEN", "Keep Me");
        ASSERT_GE (index, 0);
        EXPECT_EQ (processor->presets[(size_t) index].file, file);
        EXPECT_EQ (parsePresetFile (file).getProperty ("author").toString(), "BEN");
    }

    const auto trashed = platform::trashFolder().getChildFile ("files");
    EXPECT_EQ (trashed.getChildFile ("Keep Me.quirnpreset").loadFileAsString(), before);
    EXPECT_TRUE (trashed.getChildFile ("Keep Me.quirnpreset.2").existsAsFile()); // the second overwrite's old file
    // The desktop trash layout keeps the data in "files" and a matching record in "info", under
    // the same name plus ".trashinfo".
    EXPECT_TRUE (platform::trashFolder().getChildFile ("info/Keep Me.quirnpreset.trashinfo").existsAsFile());
    EXPECT_EQ (userFileNames(), juce::StringArray ("Keep Me.quirnpreset"));
}

TEST_F (PresetSave, AnOverwriteThatCannotWriteOrTrashKeepsTheOldFile)
{
    const int first = processor->saveUserPreset ("Keep Me", 3, 0, {}, {});
    ASSERT_GE (first, 0);
    const auto file = processor->presets[(size_t) first].file;
    const auto before = file.loadFileAsString();
    const auto keys = keysInOrder (*processor);

    {
        // A preset is larger than 64 bytes, so writing the new version fails. The old file must
        // still be complete afterwards, which means it may not be moved or truncated before the
        // new text is fully written.
        const test::ScopedFileSizeLimit limit (64);
        EXPECT_EQ (processor->saveUserPreset ("Keep Me", 5, 0, {}, "Keep Me"), -1);
    }
    EXPECT_EQ (file.loadFileAsString(), before);

    // A trash that cannot be made: the old file is not given up.
    ASSERT_TRUE (dataHome.createDirectory());
    // A plain file sits where the trash folder belongs, so no folders can be created below it.
    writeText (platform::trashFolder(), "not a folder");
    EXPECT_EQ (processor->saveUserPreset ("Keep Me", 5, 0, {}, "Keep Me"), -1);
    EXPECT_EQ (file.loadFileAsString(), before);

    EXPECT_EQ (keysInOrder (*processor), keys);
    // The category is still 3, not the 5 that was asked for: the entry in memory may change only
    // once the file has been replaced.
    EXPECT_EQ (processor->presets[(size_t) processor->findPresetByKey ("Keep Me")].cat1, 3);
    EXPECT_EQ (userFileNames(), juce::StringArray ("Keep Me.quirnpreset")); // no temporary file left behind
}

TEST_F (PresetSave, AFailedWriteChangesNothing)
{
    // Sets a favourite first, so that the comparison below has something to lose.
    processor->toggleFavourite (processor->findPresetByKey ("Shared Name"), true);
    const auto keys = keysInOrder (*processor);
    const auto fingerprint = processor->presetFingerprint.load();
    const auto favourites = favouriteKeys (*processor);
    {
        const test::ScopedFileSizeLimit limit (64);
        EXPECT_EQ (processor->saveUserPreset ("Too big", 0, 0, {}, {}), -1);
    }
    EXPECT_EQ (keysInOrder (*processor), keys);
    EXPECT_EQ (processor->presetFingerprint.load(), fingerprint);
    EXPECT_EQ (favouriteKeys (*processor), favourites);
    EXPECT_TRUE (userFileNames().isEmpty());
    // A false result means that the list and the folders still agree, so the failed save leaves no
    // reason for a later rescan.
    EXPECT_FALSE (processor->rescanPresetsIfChanged());
}

TEST_F (PresetSave, DeleteMovesToTheTrashAndRebuildsByKey)
{
    writePreset (user().getChildFile ("Shared Name.quirnpreset"), "Shared Name");
    writePreset (user().getChildFile ("Shared Name.morvelpreset"), "legacy twin");
    writePreset (user().getChildFile ("Other.quirnpreset"), "Other");
    // A new processor is needed to scan the files just written. It lists three entries: "Other",
    // then the factory and the user "Shared Name". The legacy twin gets no entry of its own.
    processor = makeProcessor();
    ASSERT_EQ (keysInOrder (*processor), juce::StringArray ("Other", "Shared Name", "Shared Name"));

    // The key belongs to two presets, so the lookup has to be limited to user presets. It finds
    // index 2, after the factory entry at 1.
    const int userShared = processor->findUserPresetByKey ("Shared Name");
    ASSERT_EQ (userShared, 2);
    processor->toggleFavourite (userShared, true);
    processor->toggleFavourite (0, true);
    processor->selectedPreset = 0;
    EXPECT_FALSE (processor->deleteUserPreset (1)); // the factory preset
    const int version = processor->presetListVersion.load();

    ASSERT_TRUE (processor->deleteUserPreset (userShared));
    EXPECT_EQ (keysInOrder (*processor), juce::StringArray ("Other", "Shared Name"));
    EXPECT_EQ (processor->selectedPreset.load(), 0);
    EXPECT_EQ (favouriteKeys (*processor), juce::StringArray ("Other"));
    // The favourites file holds keys in the order they were marked. The list loses the deleted
    // entry's mark and does not pass it to the factory preset, while the key itself stays in the
    // file.
    EXPECT_EQ (favouritesFileText(), "Shared Name\r\nOther"); // the factory preset still has the key
    EXPECT_EQ (processor->presetListVersion.load(), version + 1);
    EXPECT_FALSE (user().getChildFile ("Shared Name.quirnpreset").exists());
    // The legacy twin has to go in the same step, or the next scan would list it and the deleted
    // preset would seem to return.
    EXPECT_FALSE (user().getChildFile ("Shared Name.morvelpreset").exists());
    // The delete brings the stored fingerprint up to date itself, so its own change does not set
    // off a rescan.
    EXPECT_FALSE (processor->rescanPresetsIfChanged());

    const auto trash = platform::trashFolder();
    EXPECT_TRUE (trash.getChildFile ("files/Shared Name.quirnpreset").existsAsFile());
    EXPECT_TRUE (trash.getChildFile ("files/Shared Name.morvelpreset").existsAsFile());
    const auto info = trash.getChildFile ("info/Shared Name.quirnpreset.trashinfo").loadFileAsString();
    EXPECT_TRUE (info.startsWith ("[Trash Info]\nPath=")) << info;
    // The path in a trash record is percent-encoded, so the space appears as %20.
    EXPECT_TRUE (info.contains ("Shared%20Name.quirnpreset")) << info;

    // Deleting the selected favourite: selection gone, key leaves the file.
    ASSERT_TRUE (processor->deleteUserPreset (0));
    EXPECT_EQ (processor->selectedPreset.load(), -1);
    EXPECT_EQ (favouritesFileText(), "Shared Name");
}

TEST_F (PresetSave, DeletingAFileThatIsAlreadyGoneSucceeds)
{
    const int index = processor->saveUserPreset ("Gone", 0, 0, {}, {});
    ASSERT_GE (index, 0);
    // Removes the file without telling the processor. The delete then still has to drop the entry,
    // and it reports success because the file is gone, as requested.
    ASSERT_TRUE (processor->presets[(size_t) index].file.deleteFile());
    EXPECT_TRUE (processor->deleteUserPreset (index));
    EXPECT_LT (processor->findPresetByKey ("Gone"), 0);
}

TEST_F (PresetSave, UserKeyByNamePrefersTheGivenIndex)
{
    const int a = processor->saveUserPreset ("Twin", 0, 0, {}, {});
    // Keys keep their case, so "twin" gets no number after "Twin". The second save may move the
    // first entry, which is why both indexes are looked up again below.
    const int b = processor->saveUserPreset ("twin", 0, 0, {}, {});
    ASSERT_GE (a, 0);
    ASSERT_GE (b, 0);
    const int first = processor->findUserPresetByKey ("Twin");
    const int second = processor->findUserPresetByKey ("twin");
    // Names are compared without case or outer blanks, so both twins match and the given index
    // decides. With -1 there is no preference, and the match with the lower index wins.
    EXPECT_EQ (processor->findUserPresetKeyByName (" TWIN ", second), "twin");
    EXPECT_EQ (processor->findUserPresetKeyByName ("TWIN", -1), processor->presets[(size_t) std::min (first, second)].key);
    EXPECT_EQ (processor->findUserPresetKeyByName ("Shared Name", -1), ""); // factory presets never match
    EXPECT_EQ (processor->findUserPresetKeyByName ("  ", -1), "");
    // Indexes just outside the list, on either side, are answered with false, so callers may pass
    // -1 for no selection.
    EXPECT_FALSE (processor->isUserPreset (-1));
    EXPECT_FALSE (processor->isUserPreset ((int) processor->presets.size()));
}
