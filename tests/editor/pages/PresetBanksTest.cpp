/*
 * Drives the preset page's bank panel through clicks, wheel moves and ticks, and checks the bank
 * filter, the visible list and the targets the page asks to open. The fixture gives the page a
 * library with one installed expansion and a launcher that only records. Expected state is read
 * straight from the page and from the processor's bank list, whose indices can shift on a rescan.
 * Tests repaint after a change before they read the rectangles it should affect. The last test
 * needs no page and measures how bank names are cut.
 */
#include "tests/editor/pages/PresetPageFixture.h"

#include "editor/toolkit/ViewToolkit.h"
#include "processor/MorvelAudioProcessor.h"
#include "storage/PresetFolders.h"
#include "storage/UpdateChecker.h"

#include <unistd.h>

namespace
{
using namespace morvel::test;

class PresetBanks : public PresetPageFixture
{
protected:
    void SetUp() override
    {
        PresetPageFixture::SetUp();
        useLibrary (libraryWithExpansion());
        openPage();
        // Returning true reports a successful launch, while the target only goes into the list, in
        // call order.
        page().launcher = [this] (const juce::String& target)
        {
            launched.add (target);
            return true;
        };
    }

    // Matches the upper-case bank name, not the folder name: "Expansions/Alpha Bank" is found as
    // "ALPHA BANK". Returns -1 if absent, so check the result before using it as an index.
    int bankIndex (const juce::String& name) const
    {
        for (int i = 0; i < (int) processor->presetBanks.size(); ++i)
            if (processor->presetBanks[(size_t) i].name == name)
                return i;
        return -1;
    }

    // The fourth bank shows once the panel is scrolled: the wheel over it.
    void scrollBanksToTheEnd()
    {
        juce::MouseWheelDetails wheel {};
        wheel.deltaY = -1.0f;
        page().mouseWheelMove (makeMouseEvent (page(), { 150.0f, 260.0f }), wheel);
        EXPECT_FLOAT_EQ (page().banksScroll, page().maxBanksScroll());
        // The row rectangles are read after this call, so they have to reflect the new scroll
        // offset.
        paintPage();
    }

    juce::File expansions() const { return presetRoot.getChildFile ("Expansions"); }

    juce::StringArray launched;
};

TEST_F (PresetBanks, AnInstalledBankFiltersTheListAndTheCategoryFilterAppliesOnTop)
{
    const int alpha = bankIndex ("ALPHA BANK");
    ASSERT_EQ (alpha, 3); // after the three built-in banks
    scrollBanksToTheEnd();
    ASSERT_FALSE (page().bankRowRects[(size_t) alpha].isEmpty());
    EXPECT_TRUE (page().activateRects[(size_t) alpha].isEmpty()); // installed: ACTIVE, no ACTIVATE

    // A non-zero offset, so that the reset to 0 by the click can be seen.
    page().listScroll = 50.0f;
    click (page().bankRowRects[(size_t) alpha]);
    EXPECT_EQ (page().bankFilter, alpha);
    EXPECT_EQ (page().listScroll, 0.0f);
    EXPECT_EQ (visibleNames(), juce::StringArray ("ALPHA ONE", "ALPHA TWO"));
    clickChip (cat::glitch);
    EXPECT_EQ (visibleNames(), juce::StringArray ("ALPHA TWO"));
    // A second click on the selected row clears the bank filter. The category stays on, so the
    // list becomes the glitch presets of all banks.
    click (page().bankRowRects[(size_t) alpha]);
    EXPECT_EQ (page().bankFilter, -1);
    EXPECT_EQ (visibleNames(), juce::StringArray ("ALPHA TWO", "CLOCKWORK", "SUBDUB"));
    EXPECT_TRUE (launched.isEmpty());
}

TEST_F (PresetBanks, ANewFolderAppearsWithinNinetyTicksAndTheFilterFollowsItsBankByName)
{
    const int alpha = bankIndex ("ALPHA BANK");
    scrollBanksToTheEnd();
    click (page().bankRowRects[(size_t) alpha]);
    ASSERT_EQ (page().bankFilter, alpha);

    // Sorts before ALPHA, so ALPHA's index moves.
    writePresetFile ({ "Expansions/Aardvark Sounds", "AARDVARK", cat::dark, -1, drive, "" });
    page().stopTimer(); // only the ticks below count
    page().tickCount = 0;
    ticks (89);
    // Gives a rescan started too early time to deliver its result; without this the check for -1
    // could pass merely because nothing had arrived yet.
    pumpMessages (100);
    EXPECT_EQ (bankIndex ("AARDVARK SOUNDS"), -1);
    ticks (1);
    ASSERT_TRUE (pumpUntil ([this] { return bankIndex ("AARDVARK SOUNDS") >= 0; }));
    EXPECT_EQ (bankIndex ("AARDVARK SOUNDS"), 3);
    EXPECT_EQ (bankIndex ("ALPHA BANK"), 4);
    // The filter is an index, so it has to move from 3 to 4 to stay on ALPHA BANK.
    EXPECT_EQ (page().bankFilter, 4);
    EXPECT_EQ (visibleNames(), juce::StringArray ("ALPHA ONE", "ALPHA TWO"));

    // Four banks and more scroll; the filter goes with a bank that has gone.
    paintPage();
    EXPECT_FALSE (page().banksScrollbarBounds.isEmpty());
    ASSERT_TRUE (expansions().getChildFile ("Alpha Bank").deleteRecursively());
    ticks (90);
    ASSERT_TRUE (pumpUntil ([this] { return bankIndex ("ALPHA BANK") < 0; }));
    EXPECT_EQ (page().bankFilter, -1);
}

TEST_F (PresetBanks, ThreeBanksOrFewerNeitherScrollNorTakeTheWheel)
{
    ASSERT_TRUE (expansions().getChildFile ("Alpha Bank").deleteRecursively());
    page().rescanIfChanged();
    paintPage();
    ASSERT_EQ (processor->presetBanks.size(), 3u);
    EXPECT_TRUE (page().banksScrollbarBounds.isEmpty());
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = -1.0f;
    // The same wheel move scrolls the panel when there are four banks, so an offset of 0 here
    // comes from the bank count.
    page().mouseWheelMove (makeMouseEvent (page(), { 150.0f, 260.0f }), wheel);
    EXPECT_EQ (page().banksScroll, 0.0f);
}

TEST_F (PresetBanks, ActivateOpensTheExpansionsFolderAndNothingElse)
{
    const int bank = bankIndex ("TAPE HOURS");
    ASSERT_FALSE (page().activateRects[(size_t) bank].isEmpty());
    click (page().activateRects[(size_t) bank]);
    EXPECT_EQ (launched, juce::StringArray (expansions().getFullPathName()));
    EXPECT_TRUE (expansions().getChildFile (morvel::expansionsReadmeName).existsAsFile());
    EXPECT_EQ (visibleNames().size(), 12); // the list is not changed

    // Expansions replaced by a file, then by a link to a program: nothing is started.
    const auto program = root.getChildFile ("program.sh");
    ASSERT_TRUE (program.replaceWithText ("#!/bin/sh\ntouch \"$0.ran\"\n"));
    ASSERT_TRUE (program.setExecutePermission (true));
    for (const bool link : { false, true })
    {
        SCOPED_TRACE (link ? "link to a program" : "a file");
        // Each pass starts from an empty record and removes what stood at the path before: first
        // the folder, then the plain file.
        launched.clear();
        ASSERT_TRUE (expansions().deleteRecursively());
        if (link)
            ASSERT_EQ (::symlink (program.getFullPathName().toRawUTF8(), expansions().getFullPathName().toRawUTF8()), 0);
        else
            ASSERT_TRUE (expansions().replaceWithText ("not a folder"));
        page().activateBank (bank);
        EXPECT_TRUE (launched.isEmpty());
        EXPECT_FALSE (root.getChildFile ("program.sh.ran").exists());
    }
}

TEST_F (PresetBanks, ANotInstalledBankOpensOnlyItsBuiltInShopLink)
{
    const int bank = bankIndex ("DUST AND BLOOM");
    click (page().bankRowRects[(size_t) bank]);
    EXPECT_EQ (launched, juce::StringArray (morvel::builtInPresetBanks()[1].link));
    // The row of a bank that is not installed opens its link instead of becoming the filter.
    EXPECT_EQ (page().bankFilter, -1);

    launched.clear();
    // Neither a file link nor an empty one may reach the launcher. The record is not cleared
    // between the two clicks, so the final check covers both.
    processor->presetBanks[(size_t) bank].link = "file:///bin/sh";
    click (page().bankRowRects[(size_t) bank]);
    processor->presetBanks[(size_t) bank].link = {};
    click (page().bankRowRects[(size_t) bank]);
    EXPECT_TRUE (launched.isEmpty());
}

TEST_F (PresetBanks, TheUpdateBadgeOpensTheDownloadPageOnThePress)
{
    paintPage();
    EXPECT_TRUE (page().badgeBounds.isEmpty());

    // This result is shared beyond the test, so the version is swapped under its lock and the
    // previous one is put back at the end.
    auto& result = morvel::update::sharedUpdateResult();
    juce::String previous;
    {
        const juce::ScopedLock lock (result.lock);
        result.loaded = true;
        previous = std::exchange (result.latestVersion, "9.0.0");
    }
    paintPage();
    ASSERT_FALSE (page().badgeBounds.isEmpty());
    move (page().badgeBounds.getCentre());
    EXPECT_TRUE (page().badgeHover);
    press (page().badgeBounds.getCentre());
    EXPECT_EQ (launched, juce::StringArray (morvel::update::downloadPageUrl()));
    release (page().badgeBounds.getCentre());
    // The press has already launched the page; the release must not add a second entry.
    EXPECT_EQ (launched.size(), 1);

    const juce::ScopedLock lock (result.lock);
    result.latestVersion = previous;
}

TEST (PresetBankNames, ALongNameIsCutAtTheLastCharacterThatFitsWithoutATrailingSpace)
{
    // Dividing by the design scale puts the width in the same units as the room below.
    const auto widthOf = [] (const juce::String& text)
    { return morvel::textWidth (morvel::getDisplayFont (7.96f, 0.0860f), text) / morvel::kDesignScale; };
    const juce::String name ("THE VERY LONG NAME OF A BANK THAT GOES ON");
    for (const bool installed : { false, true })
    {
        SCOPED_TRACE (installed ? "installed" : "not installed");
        const float room = installed ? 424.0f : 360.0f;
        const auto cut = morvel::fitBankName (name, installed);
        EXPECT_TRUE (name.startsWith (cut));
        EXPECT_LE (widthOf (cut), room);
        // Finds the next longer prefix that differs once trimmed. If the cut were "THE VERY",
        // length 8, then 9 characters would only add a space and trim back to it, so 10 would be
        // measured. The name must be too wide for both rooms, or this loop would not end.
        int next = cut.length() + 1;
        while (name.substring (0, next).trimEnd() == cut)
            ++next;
        EXPECT_GT (widthOf (name.substring (0, next).trimEnd()), room); // one more character would not fit
        EXPECT_FALSE (cut.endsWithChar (' '));
        EXPECT_FALSE (cut.isEmpty());
    }
    // The installed row has 64 units more room, enough for at least one more character of this
    // name.
    EXPECT_GT (morvel::fitBankName (name, true).length(), morvel::fitBankName (name, false).length());
    EXPECT_EQ (morvel::fitBankName ("low orbit", false), "LOW ORBIT");
}

} // namespace
