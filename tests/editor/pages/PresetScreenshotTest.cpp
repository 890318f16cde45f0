/*
 * Takes the preset page through a series of states and writes each as a pair of screenshots. One
 * fixture uses the small library with an expansion bank, the other the factory bank from the
 * source tree. Within a test each state builds on the one before, so moving or dropping a step
 * changes the pictures after it.
 */
#include "tests/editor/pages/PresetPageFixture.h"

#include "processor/MorvelAudioProcessor.h"
#include "storage/FactoryBank.h"

namespace
{
using namespace morvel::test;

// The preset page in each of its states, at scale 1 and 1.5, into the build folder's screenshots.
class PresetScreenshots : public PresetPageFixture
{
protected:
    void SetUp() override
    {
        PresetPageFixture::SetUp();
        useLibrary (libraryWithExpansion());
        openPage();
        processor->toggleFavourite (indexOf ("SNOW GLOBE"), true);
    }

    void shoot (const juce::String& name)
    {
        paintPage();
        const auto files = writeEditorScreenshots (*editor, name);
        EXPECT_EQ (files.size(), 2) << name;
    }
};

TEST_F (PresetScreenshots, ListSearchDialogsAndBanks)
{
    page().selectPreset (indexOf ("MY DUB"));
    move (page().rowRects[(size_t) indexOf ("LO-FI KEYS")].getCentre());
    shoot ("presets-list");

    // Moves the pointer off the row so that its hover does not show in the next pictures.
    move ({ 600.0f, 330.0f });
    clickSearchTitle();
    typeText ("du");
    shoot ("presets-search-completion");

    page().setSearchText ("DUBB");
    page().endSearchTyping();
    shoot ("presets-search-close-matches");

    page().setSearchText ("ZZZZ");
    shoot ("presets-search-empty");

    page().setSearchText ({});
    click (page().deleteBounds);
    shoot ("presets-delete-confirm");
    click (page().noBounds);

    click (page().saveButtonBounds);
    // Set without a callback, and the picks are written directly, so the picture does not depend
    // on message timing.
    page().nameField.setText ("WARM TAPE", false);
    page().firstPick = cat::vintage;
    page().secondPick = cat::lofi;
    shoot ("presets-save-dialog");

    page().nameField.setText ("NIGHT DRIVE", false);
    // The name above was set silently, so the switch to overwriting has to be asked for.
    page().updateOverwriteState (true);
    shoot ("presets-save-overwrite");
    page().closeSaveDialog();

    clickChip (cat::glitch);
    // Scrolls the lower panel so that the bank row clicked next has been painted and has a
    // rectangle.
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = -1.0f;
    page().mouseWheelMove (makeMouseEvent (page(), { 150.0f, 260.0f }), wheel);
    paintPage();
    click (page().bankRowRects[3]);
    move (page().activateRects[1].getCentre());
    shoot ("presets-banks");
}
} // namespace

namespace
{
using namespace morvel::test;

// The page over the shipped factory bank, as a new user first sees it.
class FactoryBankScreenshots : public PresetPageFixture
{
protected:
    void SetUp() override
    {
        PresetPageFixture::SetUp();
        const auto bank = juce::File (QUIRN_SOURCE_DIR).getChildFile ("resources/factory-presets");
        // The bank has to be copied before the rescan can find it. A failed ASSERT in SetUp also
        // skips the test body.
        ASSERT_TRUE (morvel::syncFactoryBank (bank, presetRoot.getChildFile ("Factory")));
        processor->rescanPresetsIfChanged();
        // Guards against pictures of an almost empty list.
        ASSERT_GT (processor->presets.size(), 20u);
        openPage();
    }
};

TEST_F (FactoryBankScreenshots, ListSearchAndCategory)
{
    page().selectPreset (indexOf ("DUB SIREN"));
    processor->toggleFavourite (indexOf ("SNOW GLOBE"), true);
    page().showCurrentPreset();
    paintPage();
    EXPECT_EQ (writeEditorScreenshots (*editor, "presets-factory-list").size(), 2);

    clickSearchTitle();
    typeText ("slow");
    paintPage();
    EXPECT_EQ (visibleNames(), juce::StringArray ("SLOW BLOOM", "SLOW MOTION", "SLOW TIDE"));
    // The completion offered is the first of the listed matches.
    EXPECT_EQ (page().completionForSearch(), "SLOW BLOOM");
    EXPECT_EQ (writeEditorScreenshots (*editor, "presets-factory-search").size(), 2);

    // The search is cleared first, so the category alone decides what is listed.
    page().setSearchText ({});
    page().endSearchTyping();
    clickChip (cat::shimmer);
    EXPECT_FALSE (visibleNames().isEmpty());
    EXPECT_EQ (writeEditorScreenshots (*editor, "presets-factory-category").size(), 2);
}
} // namespace
