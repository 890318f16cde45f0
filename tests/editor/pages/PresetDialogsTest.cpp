/*
 * Drives the save dialog and the delete question of the preset page by clicking the rectangles of
 * its last paint and typing into its fields. The outcome is read from three places that have to
 * agree: the page's own state, the preset list and selection shared with the processor, and the
 * files on disk. Each test starts with the small library written and the page open. The
 * parameterised delete suite builds on the same fixture, and replaced or deleted files are looked
 * up in a trash folder private to the test.
 */
#include "tests/editor/pages/PresetPageFixture.h"

#include "platform/Platform.h"
#include "processor/MorvelAudioProcessor.h"
#include "storage/PresetFile.h"
#include "tests/support/FileSizeLimit.h"

namespace
{
using namespace morvel::test;

class PresetDialogs : public PresetPageFixture
{
protected:
    void SetUp() override
    {
        // The base goes first because it points the trash into this test's temporary folder. The
        // library is written before the page opens, so the first paint already has its presets.
        PresetPageFixture::SetUp();
        useLibrary (smallLibrary());
        openPage();
    }

    // Types into a field as the keyboard does: through its input filter, over its selection;
    // the field's change callback follows from the message loop.
    static void typeInto (juce::TextEditor& field, const juce::String& text)
    {
        field.insertTextAtCaret (text);
        pumpMessages (10);
    }

    // Replaces the whole text without passing the input filter, so lower case and outer spaces
    // reach the page as given. The change callback is still sent and arrives while messages are
    // pumped.
    static void setFieldText (juce::TextEditor& field, const juce::String& text)
    {
        field.setText (text, true);
        pumpMessages (10);
    }

    void openDialog()
    {
        click (page().saveButtonBounds);
        // A failed ASSERT leaves only this helper; the calling test runs on.
        ASSERT_TRUE (page().saveDialogOpen);
        paintPage();
    }

    // The trash keeps the files themselves in its "files" folder. The plain name is enough to find
    // one because the trash starts out new for each test.
    juce::File trashed (const juce::String& fileName) const
    {
        return morvel::platform::trashFolder().getChildFile ("files").getChildFile (fileName);
    }

    // Lists everything in the folder, not just presets, so a leftover partial file would break a
    // comparison. Sorted because the file system gives no fixed order.
    juce::StringArray userFiles() const
    {
        juce::StringArray names;
        for (const auto& f : presetRoot.getChildFile ("User").findChildFiles (juce::File::findFiles, false, "*"))
            names.add (f.getFileName());
        names.sort (false);
        return names;
    }
};

TEST_F (PresetDialogs, FieldsUpperCaseTheirInputAndKeepTheirLength)
{
    openDialog();
    struct Case
    {
        const char* what;
        juce::TextEditor* field;
        const char* before;
        // Empty puts the caret at the end of the text; { 0, 3 } selects the first three
        // characters.
        juce::Range<int> selection;
        const char* typed;
        const char* after;
    };
    auto& name = page().nameField;
    auto& author = page().authorField;
    // In the selection case 17 characters less the 3 selected leave 14, so there is room for 3 of
    // the 4 typed: "xyz" goes in and "w" is dropped.
    const Case cases[] = {
        { "lower case becomes upper case", &name, "", {}, "dub room", "DUB ROOM" },
        { "accented letters too", &name, "", {}, "caf\xc3\xa9", "CAF\xc3\x89" },
        { "a name stops at 17", &name, "", {}, "abcdefghijklmnopqrstuvwxyz", "ABCDEFGHIJKLMNOPQ" },
        { "pasting into a full name adds nothing", &name, "ABCDEFGHIJKLMNOPQ", {}, "xyz", "ABCDEFGHIJKLMNOPQ" },
        { "typing over a selection uses its room", &name, "ABCDEFGHIJKLMNOPQ", { 0, 3 }, "xyzw", "XYZDEFGHIJKLMNOPQ" },
        { "an author stops at 16", &author, "", {}, "abcdefghijklmnopqrstuvwxyz", "ABCDEFGHIJKLMNOP" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The start text is set silently, so only the typing triggers the page's change handling.
        // It has to come before the selection, which is measured against its length.
        c.field->setText (juce::CharPointer_UTF8 (c.before), juce::dontSendNotification);
        c.field->setHighlightedRegion (c.selection.isEmpty() ? juce::Range<int> (c.field->getTotalNumChars(), c.field->getTotalNumChars())
                                                             : c.selection);
        typeInto (*c.field, juce::CharPointer_UTF8 (c.typed));
        EXPECT_EQ (c.field->getText(), juce::String (juce::CharPointer_UTF8 (c.after)));
    }
}

TEST_F (PresetDialogs, TheDialogOpensCleanAndTakesThePageKeys)
{
    // Starts in the middle of a search, when the page takes letters for itself. The "d" further
    // down shows that an open dialog stops this and leaves the key to others.
    page().searchTyping = true;
    openDialog();
    EXPECT_TRUE (page().nameField.isVisible());
    EXPECT_TRUE (page().authorField.isVisible());
    EXPECT_TRUE (page().nameField.getText().isEmpty());
    EXPECT_EQ (page().authorField.getText(), "USER");
    // -1 stands for an empty pick.
    EXPECT_EQ (page().firstPick, -1);
    EXPECT_FALSE (page().keyPressed (juce::KeyPress ('d', {}, 'd')));
    EXPECT_TRUE (page().searchBounds.isEmpty()); // the list section is not drawn
    // With no row rectangles left, a click on the dialog cannot land on a preset behind it.
    EXPECT_TRUE (std::all_of (page().rowRects.begin(), page().rowRects.end(), [] (auto r) { return r.isEmpty(); }));

    click (page().dialogCancelBounds);
    EXPECT_FALSE (page().saveDialogOpen);
    EXPECT_FALSE (page().nameField.isVisible());
}

TEST_F (PresetDialogs, PicksTakeTwoCategoriesAndAClickOnAPickClearsIt)
{
    openDialog();
    // Looks the rectangle up at each call, since every click ends with a repaint that may lay the
    // chips out again.
    const auto chip = [this] (int category) { return page().dialogChipRects[(size_t) category]; };
    // The first two category indices get no chip, so they cannot be picked here.
    EXPECT_TRUE (page().dialogChipRects[0].isEmpty());
    EXPECT_TRUE (page().dialogChipRects[1].isEmpty());

    click (chip (cat::delay));
    click (chip (cat::glitch));
    click (chip (cat::dark)); // a third does nothing
    EXPECT_EQ (page().firstPick, cat::delay);
    EXPECT_EQ (page().secondPick, cat::glitch);
    // Picks keep their slots: clearing delay leaves glitch in second place, and dark then fills
    // the empty first one.
    click (chip (cat::delay));
    EXPECT_EQ (page().firstPick, -1);
    click (chip (cat::dark));
    EXPECT_EQ (page().firstPick, cat::dark);
    EXPECT_EQ (page().secondPick, cat::glitch);
}

TEST_F (PresetDialogs, AnExistingUserNameSwitchesToOverwriteWithItsCategoriesAndLeavingItRestoresThePicks)
{
    openDialog();
    // The user's own pick. The matching name below replaces it with that preset's distortion and
    // dark, and it has to come back once the name no longer matches.
    click (page().dialogChipRects[cat::vintage]);

    setFieldText (page().nameField, " night drive  "); // any case, spaces around
    EXPECT_EQ (page().overwriteKey, "NIGHT DRIVE");
    EXPECT_EQ (page().firstPick, cat::distortion);
    EXPECT_EQ (page().secondPick, cat::dark);

    // One letter more is a different name, so the match has to cover the whole name and not just
    // its beginning.
    setFieldText (page().nameField, "NIGHT DRIVER");
    EXPECT_TRUE (page().overwriteKey.isEmpty());
    EXPECT_EQ (page().firstPick, cat::vintage);
    EXPECT_EQ (page().secondPick, -1);

    // A factory preset's name is no user preset: saved as a new one.
    setFieldText (page().nameField, "DUB ROOM");
    EXPECT_TRUE (page().overwriteKey.isEmpty());
}

TEST_F (PresetDialogs, SavingSelectsTheNewPresetWithoutLoadingIt)
{
    int loads = 0;
    // Counts load requests in place of the real loader, so a save that also loaded its preset
    // would show.
    editor->context.loadPreset = [&loads] (int) { ++loads; };
    openDialog();
    typeInto (page().nameField, "warm tape");
    page().authorField.setText ({}, juce::dontSendNotification); // an empty author is USER, not written
    click (page().dialogChipRects[cat::vintage]);
    click (page().dialogSaveBounds);

    EXPECT_FALSE (page().saveDialogOpen);
    EXPECT_FALSE (page().saveFailed);
    const int index = indexOf ("WARM TAPE");
    // Stops here when the preset is missing, as -1 would index outside the list below.
    ASSERT_GE (index, 0);
    // The selection is held by both the editor and the processor; a save has to move the two
    // together.
    EXPECT_EQ (editor->context.currentPresetIndex, index);
    EXPECT_EQ (processor->selectedPreset.load(), index);
    EXPECT_EQ (loads, 0);
    const auto& entry = processor->presets[(size_t) index];
    EXPECT_TRUE (entry.isUser);
    EXPECT_EQ (entry.cat1, cat::vintage);
    EXPECT_FALSE (morvel::parsePresetFile (entry.file).hasProperty ("author"));
    EXPECT_EQ (userFiles(), juce::StringArray ("MY DUB.quirnpreset", "NIGHT DRIVE.quirnpreset", "WARM TAPE.quirnpreset"));

    // Return in a field saves too.
    openDialog();
    // The text goes in at the caret, so this relies on the reopened dialog having cleared the
    // previous name.
    typeInto (page().nameField, "second");
    page().nameField.onReturnKey();
    EXPECT_GE (indexOf ("SECOND"), 0);
    EXPECT_FALSE (page().saveDialogOpen);
}

TEST_F (PresetDialogs, TheSavedPresetShowsInTheListThoughASearchOrFilterWouldHideIt)
{
    // The new preset matches neither: its name has no DUB in it and it is saved without a
    // category. Saving has to drop both the search and the filter for its row to appear.
    page().setSearchText ("DUB");
    clickChip (cat::delay);
    openDialog();
    typeInto (page().nameField, "glass bells");
    click (page().dialogSaveBounds);
    const int index = indexOf ("GLASS BELLS");
    ASSERT_GE (index, 0);
    EXPECT_TRUE (page().searchText.isEmpty());
    EXPECT_EQ (page().categoryFilter, -1);
    EXPECT_GE (page().rowOfPreset (index), 0);
    paintPage();
    // The rectangles are indexed by preset, not by row; a filled one means the row was really
    // drawn and not merely listed.
    EXPECT_FALSE (page().rowRects[(size_t) index].isEmpty());
}

TEST_F (PresetDialogs, TheLibraryMakesAnyTypedNameASafeFileNameInTheUserFolder)
{
    // The field's limit is layout only: a name put into it by other means is saved as safely.
    juce::String wide;
    // Each of these characters takes three bytes in UTF-8, so the name has 900 bytes against the
    // 255 allowed for the file name below.
    for (int i = 0; i < 300; ++i)
        wide += juce::String::charToString (0x20ac);
    for (const auto& name : { juce::String ("../../ETC"), juce::String ("A/B\\C"), wide })
    {
        SCOPED_TRACE (name.substring (0, 20));
        openDialog();
        // No filter and no change callback run here, so saving has to cope with the raw text by
        // itself.
        page().nameField.setText (name, false);
        page().saveFromDialog();
        ASSERT_FALSE (page().saveDialogOpen);
        // Saving selects the new preset, which makes the current index the way to find it whatever
        // name it was given.
        const auto& entry = processor->presets[(size_t) editor->context.currentPresetIndex];
        EXPECT_EQ (entry.file.getParentDirectory(), presetRoot.getChildFile ("User"));
        EXPECT_LE (entry.file.getFileName().getNumBytesAsUTF8(), 255u);
        EXPECT_TRUE (entry.file.existsAsFile());
    }
    // One step up from the User folder is the preset root, and the test's own folder is checked
    // too; neither may receive the file.
    EXPECT_FALSE (root.getChildFile ("ETC.quirnpreset").exists());
    EXPECT_FALSE (presetRoot.getChildFile ("ETC.quirnpreset").exists());
}

TEST_F (PresetDialogs, ABlankNameSavesNothing)
{
    openDialog();
    // Spaces alone count as no name. That is refused without being a failed save: the dialog stays
    // open, no failure is shown and the library's two user files remain.
    typeInto (page().nameField, "   ");
    click (page().dialogSaveBounds);
    EXPECT_TRUE (page().saveDialogOpen);
    EXPECT_FALSE (page().saveFailed);
    EXPECT_EQ (userFiles().size(), 2);
}

TEST_F (PresetDialogs, OverwritingMovesTheOldVersionToTheTrash)
{
    const auto file = presetRoot.getChildFile ("User/NIGHT DRIVE.quirnpreset");
    const auto before = file.loadFileAsString();
    // A missing file reads as an empty string, so without this check an absent original and an
    // absent trash copy would compare as equal.
    ASSERT_TRUE (before.contains ("NIGHT DRIVE"));

    page().selectPreset (indexOf ("NIGHT DRIVE"));
    openDialog();
    typeInto (page().nameField, "night drive");
    // The matching name turns the dialog to overwriting, so it is painted again before its button
    // is looked up.
    paintPage();
    EXPECT_EQ (page().overwriteKey, "NIGHT DRIVE");
    click (page().dialogSaveBounds);

    EXPECT_FALSE (page().saveDialogOpen);
    EXPECT_EQ (editor->context.currentPresetIndex, indexOf ("NIGHT DRIVE"));
    EXPECT_EQ (trashed ("NIGHT DRIVE.quirnpreset").loadFileAsString(), before);
    EXPECT_TRUE (file.existsAsFile());
    // The fixture wrote the old file by hand, so a change in its text shows that the save really
    // replaced it.
    EXPECT_NE (file.loadFileAsString(), before);
    // Eight factory and two user presets: overwriting replaces an entry and adds none.
    EXPECT_EQ (processor->presets.size(), 10u);
}

TEST_F (PresetDialogs, AFailedSaveKeepsTheDialogOpenAndLosesNothing)
{
    const auto file = presetRoot.getChildFile ("User/NIGHT DRIVE.quirnpreset");
    const auto before = file.loadFileAsString();
    openDialog();
    typeInto (page().nameField, "night drive");
    // The letter lands behind the preset USER. That makes USERX, which shows further down that the
    // failed save kept the typed author.
    typeInto (page().authorField, "x");
    {
        // Writes of the User folder fail; the old file must not have gone to the trash.
        const ScopedFileSizeLimit limit (32);
        // The limit covers this click alone. It ends with the block, before the checks and before
        // the second attempt, which has to succeed.
        click (page().dialogSaveBounds);
    }
    EXPECT_TRUE (page().saveDialogOpen);
    EXPECT_TRUE (page().saveFailed);
    EXPECT_EQ (page().nameField.getText(), "NIGHT DRIVE");
    EXPECT_EQ (page().authorField.getText(), "USERX");
    EXPECT_EQ (file.loadFileAsString(), before);
    EXPECT_FALSE (trashed ("NIGHT DRIVE.quirnpreset").exists());
    // The full listing also shows that the failed write left no partial file behind.
    EXPECT_EQ (userFiles(), juce::StringArray ("MY DUB.quirnpreset", "NIGHT DRIVE.quirnpreset"));

    // The next attempt that works closes it.
    click (page().dialogSaveBounds);
    EXPECT_FALSE (page().saveDialogOpen);
    EXPECT_FALSE (page().saveFailed);
}

TEST_F (PresetDialogs, GoBackClosesTheDialogAndThePage)
{
    openDialog();
    // Names the page that Back leads to. One click has to close the dialog and leave the page, not
    // just the first of the two.
    editor->presetReturnPage = EditorPage::Main;
    click (page().backBounds);
    EXPECT_FALSE (page().saveDialogOpen);
    EXPECT_EQ (editor->page, EditorPage::Main);
}

// ---------------------------------------------------------------------------------------
// Delete

struct DeleteCase
{
    const char* what;
    bool yes;                 // answer YES; otherwise click at `other`
    // Read only when `yes` is false.
    int other;                // 0 NO, 1 the row elsewhere, 2 elsewhere on the page (a chip)
    bool deleted;
};

// GoogleTest finds this through the argument's namespace, so it has to stay beside DeleteCase.
// Without it a failing case would be printed as raw bytes.
void PrintTo (const DeleteCase& c, std::ostream* os) { *os << c.what; }

// Takes the parameter through the interface class because the fixture already derives from
// testing::Test; TestWithParam would bring in that base a second time.
class PresetDelete : public PresetDialogs, public testing::WithParamInterface<DeleteCase>
{
};

TEST_P (PresetDelete, DeleteAsksAndOnlyYesDeletes)
{
    const auto& c = GetParam();
    const int index = indexOf ("MY DUB");
    page().selectPreset (index);
    paintPage();
    ASSERT_FALSE (page().deleteBounds.isEmpty());
    // This click only asks. The key it sets names the preset in question, and the YES and NO
    // rectangles come with the repaint that ends the click.
    click (page().deleteBounds);
    EXPECT_EQ (page().pendingDeleteKey, "MY DUB");
    ASSERT_FALSE (page().yesBounds.isEmpty());
    ASSERT_FALSE (page().noBounds.isEmpty());

    if (c.yes)
        click (page().yesBounds);
    else if (c.other == 0)
        click (page().noBounds);
    else if (c.other == 1)
        click (juce::Point<float> { 700.0f, page().confirmRowBounds.getCentreY() });
    else
        clickChip (cat::glitch);

    // All four answers end the question, whether or not the file goes.
    EXPECT_TRUE (page().pendingDeleteKey.isEmpty());
    const auto file = presetRoot.getChildFile ("User/MY DUB.quirnpreset");
    if (c.deleted)
    {
        // After a deletion nothing is selected, neither a neighbour nor the preset that moved into
        // the freed index.
        EXPECT_EQ (indexOf ("MY DUB"), -1);
        EXPECT_EQ (editor->context.currentPresetIndex, -1);
        EXPECT_EQ (processor->selectedPreset.load(), -1);
        EXPECT_FALSE (file.exists());
        EXPECT_TRUE (trashed ("MY DUB.quirnpreset").existsAsFile());
    }
    else
    {
        EXPECT_EQ (indexOf ("MY DUB"), index);
        EXPECT_EQ (editor->context.currentPresetIndex, index);
        EXPECT_TRUE (file.existsAsFile());
        // Only a click elsewhere goes on to what lies there.
        EXPECT_EQ (page().categoryFilter, c.other == 2 ? cat::glitch : -1);
    }
}

// No name generator is given, so the cases are numbered 0 to 3 in this order, and the label
// appears through PrintTo.
INSTANTIATE_TEST_SUITE_P (Answers, PresetDelete,
                          testing::Values (DeleteCase { "YES deletes into the trash", true, 0, true },
                                           DeleteCase { "NO cancels", false, 0, false },
                                           DeleteCase { "elsewhere on the row cancels", false, 1, false },
                                           DeleteCase { "elsewhere on the page cancels and goes on", false, 2, false }));

TEST_F (PresetDialogs, DeleteIsOfferedOnlyOnTheCurrentUserPreset)
{
    // A factory preset gets no DELETE even when it is the current one. The rectangle is set while
    // painting, so each selection is painted before it is checked.
    page().selectPreset (indexOf ("DUB ROOM"));
    paintPage();
    EXPECT_TRUE (page().deleteBounds.isEmpty());
    page().selectPreset (indexOf ("NIGHT DRIVE"));
    paintPage();
    EXPECT_FALSE (page().deleteBounds.isEmpty());

    // Selecting another preset drops a pending confirmation.
    click (page().deleteBounds);
    EXPECT_FALSE (page().pendingDeleteKey.isEmpty());
    page().selectPreset (indexOf ("MY DUB"));
    // Runs the page's timer callback once by hand, so the check does not depend on real time
    // passing.
    ticks (1);
    EXPECT_TRUE (page().pendingDeleteKey.isEmpty());
}

TEST_F (PresetDialogs, DeletingInAShuffledListKeepsTheOrderOfTheOthers)
{
    // A fixed seed gives the same shuffle on every run.
    page().shuffleSeed = 99;
    page().shufflePresets();
    const auto before = editor->context.presetOrderCache;
    const int victim = indexOf ("MY DUB");
    page().selectPreset (victim);

    page().deletePresetByKey ("MY DUB");
    ASSERT_EQ (indexOf ("MY DUB"), -1);
    ASSERT_TRUE (editor->context.isPresetOrderCacheValid());
    // The order holds preset indices, and removing one moves all higher ones down. With victim 3,
    // an order of 5, 3, 0, 4 becomes 4, 0, 3.
    std::vector<int> expected;
    for (const int p : before)
        if (p != victim)
            expected.push_back (p > victim ? p - 1 : p);
    EXPECT_EQ (editor->context.presetOrderCache, expected);
    paintPage();
    EXPECT_EQ (page().visibleOrder, expected);
}

TEST_F (PresetDialogs, AFailedDeleteShowsItsNoticeUntilTheNextClick)
{
    page().selectPreset (indexOf ("MY DUB"));
    // A trash that cannot be made: the file stays and the deletion fails.
    ASSERT_TRUE (morvel::platform::trashFolder().getParentDirectory().createDirectory());
    // The folder has to go before a plain file can take its path, and its parent has to exist for
    // that file to be written.
    morvel::platform::trashFolder().deleteRecursively();
    ASSERT_TRUE (morvel::platform::trashFolder().replaceWithText ("not a folder"));

    // Sets the question directly instead of clicking DELETE; the paint then provides the YES
    // rectangle.
    page().pendingDeleteKey = "MY DUB";
    paintPage();
    click (page().yesBounds);
    EXPECT_EQ (page().failedDeleteKey, "MY DUB");
    EXPECT_GE (indexOf ("MY DUB"), 0);
    EXPECT_EQ (editor->context.currentPresetIndex, indexOf ("MY DUB"));
    paintPage();
    EXPECT_TRUE (page().deleteBounds.isEmpty()); // the notice takes the DELETE's place

    click (juce::Point<float> { 600.0f, 330.0f });
    EXPECT_TRUE (page().failedDeleteKey.isEmpty());
    morvel::platform::trashFolder().deleteFile();
}
} // namespace
