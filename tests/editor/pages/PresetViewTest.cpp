/*
 * Drives the preset page inside a real editor and processor, with simulated keys, clicks, drags
 * and timer ticks, and checks the page's state, the presets loaded and the parameter gestures
 * sent. Most tests open the page on a library of ten presets, act on it and paint before reading
 * rectangles, because painting is what brings the clickable row and CLEAR areas up to date. Row
 * and star rectangles are indexed by preset, not by position in the list. The search, the category
 * chips and the shuffle all shape the same visible order, so several tests check how one leaves or
 * lifts the other.
 */
#include "tests/editor/pages/PresetPageFixture.h"

#include "editor/pages/PresetViewGeometry.h"
#include "editor/toolkit/ViewToolkit.h"
#include "processor/MorvelAudioProcessor.h"
#include "storage/Favourites.h"

#include <clocale>

namespace
{
using namespace morvel::test;
namespace geo = morvel::geometry::presets;

// Turns a geometry box into the point that the mouse helpers aim at.
juce::Point<float> centre (const geo::Box& b)
{
    return { b.x + b.w / 2.0f, b.y + b.h / 2.0f };
}

class PresetPage : public PresetPageFixture
{
protected:
    void SetUp() override
    {
        // The base fixture has to be set up first; the library is then put into what it created.
        PresetPageFixture::SetUp();
        useLibrary (smallLibrary());
    }

    // Records what the page asks the editor to load, then loads it as the editor does.
    void recordLoads()
    {
        // The old callback is copied into the new one before it is replaced, so loading still
        // takes place. Call this once per test and after any selection that should not be counted:
        // a second call would wrap the recorder again and note each load twice.
        auto load = editor->context.loadPreset;
        editor->context.loadPreset = [this, load] (int i)
        {
            loads.push_back (i);
            if (load)
                load (i);
        };
    }

    juce::String currentName() const
    {
        const int i = editor->context.currentPresetIndex;
        // Gives an empty string when nothing is selected or the index has no entry, which is how
        // the key table writes "no preset".
        return i >= 0 && i < (int) processor->presets.size() ? processor->presets[(size_t) i].name : juce::String();
    }

    std::vector<int> loads;
};

// ---------------------------------------------------------------------------------------
// Keys

juce::KeyPress ch (juce::juce_wchar c, juce::ModifierKeys mods = {})
{
    // The character is passed both as key code and as text, as for a key that types something.
    return juce::KeyPress ((int) c, mods, c);
}
juce::KeyPress special (int code, juce::ModifierKeys mods = {})
{
    // Text character 0: such a key is recognised by its code alone and can add nothing to the
    // search.
    return juce::KeyPress (code, mods, 0);
}

// One row of the key table: text typed first, then the keys under test, then the state expected
// after the last of them.
struct KeyCase
{
    const char* what;
    const char* typedFirst;     // typed after the click on the title
    std::vector<juce::KeyPress> keys;
    // The return value for the last key only. False means the page leaves the key to the host.
    bool lastUsed;
    const char* text;           // search text afterwards (UTF-8)
    int highlight;              // highlightedRow afterwards
    const char* selected;       // current preset afterwards, "" none
    // Defaults to true because the title was clicked first; only Escape in this table ends typing.
    bool typing = true;
};

void PrintTo (const KeyCase& c, std::ostream* os) { *os << c.what; }

class PresetKeys : public PresetPage, public testing::WithParamInterface<KeyCase>
{
};

// The text typed first goes through the same key handling as the keys under test. Highlight and
// text are read after a paint, so a value that painting would disturb shows up too.
TEST_P (PresetKeys, EditTheSearchAndMoveTheHighlight)
{
    const auto& c = GetParam();
    openPage();
    recordLoads();
    clickSearchTitle();
    typeText (juce::CharPointer_UTF8 (c.typedFirst));

    bool used = false;
    for (const auto& k : c.keys)
        used = key (k);
    paintPage();

    EXPECT_EQ (used, c.lastUsed);
    EXPECT_EQ (page().searchText, juce::String (juce::CharPointer_UTF8 (c.text)));
    EXPECT_EQ (page().highlightedRow, c.highlight);
    EXPECT_EQ (currentName(), juce::String (c.selected));
    EXPECT_EQ (page().searchTyping, c.typing);
    if (juce::String (c.selected).isNotEmpty())
    {
        // Exactly one load is expected, and the processor has to agree with the editor on the
        // selected index. A preset loaded twice would fail here.
        EXPECT_EQ (loads, std::vector<int> { indexOf (c.selected) });
        EXPECT_EQ (processor->selectedPreset.load(), indexOf (c.selected));
    }
    else
    {
        EXPECT_TRUE (loads.empty());
    }
}

const auto backspace = juce::KeyPress::backspaceKey;
const juce::ModifierKeys ctrl (juce::ModifierKeys::ctrlModifier), alt (juce::ModifierKeys::altModifier);

// A refused key can still count as used: a second space or a 21st character changes nothing but
// must not reach the host. Tab is kept even without a completion, while Right is passed on. Typing
// sets the highlight to row 0, even when no row matches as with ZZZ, and an emptied text sets it
// back to -1. For "dub" four rows match, so five presses of Down go 1, 2, 3, 3, 3. Up from no
// highlight lands on 9, the last of ten rows.
INSTANTIATE_TEST_SUITE_P (
    Table, PresetKeys,
    testing::Values (
        KeyCase { "letters are upper-cased", "", { ch ('d'), ch ('u'), ch ('b') }, true, "DUB", 0, "" },
        KeyCase { "a first space is refused", "", { ch (' ') }, true, "", -1, "" },
        KeyCase { "a space after a space is refused", "dub", { ch (' '), ch (' ') }, true, "DUB ", 0, "" },
        KeyCase { "the 21st character is ignored", "aaaaaaaaaaaaaaaaaaaa", { ch ('b') }, true, "AAAAAAAAAAAAAAAAAAAA", 0, "" },
        KeyCase { "Backspace removes the last character", "dub", { special (backspace) }, true, "DU", 0, "" },
        KeyCase { "Ctrl+Backspace empties the text", "dub room", { special (backspace, ctrl) }, true, "", -1, "" },
        KeyCase { "Alt+Backspace removes the last word", "dub room", { special (backspace, alt) }, true, "DUB ", 0, "" },
        KeyCase { "Alt+Backspace after a trailing space", "dub room ", { special (backspace, alt) }, true, "DUB ", 0, "" },
        KeyCase { "Alt+Backspace on one word", "dub", { special (backspace, alt) }, true, "", -1, "" },
        KeyCase { "Tab completes", "du", { special (juce::KeyPress::tabKey) }, true, "DUB ROOM", 0, "" },
        KeyCase { "Right completes", "sn", { special (juce::KeyPress::rightKey) }, true, "SNOW GLOBE", 0, "" },
        KeyCase { "Tab without a completion changes nothing", "dub ", { special (juce::KeyPress::tabKey) }, true, "DUB ", 0, "" },
        KeyCase { "Right without a completion is passed on", "dub room", { special (juce::KeyPress::rightKey) }, false,
                  "DUB ROOM", 0, "" },
        KeyCase { "Up without a highlight takes the last row", "", { special (juce::KeyPress::upKey) }, true, "", 9, "" },
        KeyCase { "Down without a highlight takes the first row", "", { special (juce::KeyPress::downKey) }, true, "", 0, "" },
        KeyCase { "Down stops at the last row", "dub",
                  { special (juce::KeyPress::downKey), special (juce::KeyPress::downKey), special (juce::KeyPress::downKey),
                    special (juce::KeyPress::downKey), special (juce::KeyPress::downKey) },
                  true, "DUB", 3, "" },
        KeyCase { "Return without a highlight loads the first row", "", { special (juce::KeyPress::returnKey) }, true, "",
                  -1, "CLOCKWORK" },
        KeyCase { "Return loads the highlighted row", "dub",
                  { special (juce::KeyPress::downKey), special (juce::KeyPress::returnKey) }, true, "DUB", 1, "MY DUB" },
        KeyCase { "Return with no rows loads nothing", "zzz", { special (juce::KeyPress::returnKey) }, true, "ZZZ", 0, "" },
        KeyCase { "Escape clears the text and ends typing", "dub", { special (juce::KeyPress::escapeKey) }, true, "", -1,
                  "", false },
        KeyCase { "Ctrl with a letter is the host's", "", { ch ('s', ctrl) }, false, "", -1, "" },
        KeyCase { "a letter beyond ASCII", "", { ch (0xe9) }, true, "\xc3\x89", 0, "" },
        KeyCase { "search punctuation", "lo", { ch ('-') }, true, "LO-", 0, "" },
        KeyCase { "other symbols are not used", "", { ch (0x20ac) }, false, "", -1, "" }));

TEST_F (PresetPage, LettersAreAcceptedWhateverTheProcessLocale)
{
    // The C locale knows no letters beyond ASCII; the page does not ask it.
    const std::string previous = std::setlocale (LC_ALL, nullptr);
    // The locale belongs to the whole process. The checks until it is restored are non-fatal ones,
    // so a failure there does not leave the C locale to later tests.
    std::setlocale (LC_ALL, "C");
    openPage();
    clickSearchTitle();
    EXPECT_TRUE (type (0xe9));
    EXPECT_TRUE (type (0x0141)); // L with stroke
    std::setlocale (LC_ALL, previous.c_str());
    EXPECT_EQ (page().searchText, juce::String (juce::CharPointer_UTF8 ("\xc3\x89\xc5\x81")));
}

// Letters start a search only while the pointer is over the title; elsewhere they are returned
// unused so that the host can have them.
TEST_F (PresetPage, KeysStartTypingOnlyOverTheTitleAndNeverWhileTheDialogIsOpen)
{
    openPage();
    EXPECT_FALSE (type ('d'));
    EXPECT_TRUE (page().searchText.isEmpty());

    move (page().searchBounds.getCentre());
    ASSERT_TRUE (page().searchHover);
    EXPECT_FALSE (type (' ')); // a refused space starts nothing
    EXPECT_FALSE (page().searchTyping);
    EXPECT_TRUE (type ('d'));
    EXPECT_TRUE (page().searchTyping);
    EXPECT_EQ (page().searchText, "D");

    // The search is still in typing mode and the pointer still over the title, yet the open dialog
    // has priority and the text stays at D.
    page().openSaveDialog();
    EXPECT_FALSE (type ('u'));
    EXPECT_EQ (page().searchText, "D");
}

// Hovering must be enough for typing without moving the keyboard focus, since taking it would cut
// off the host's own shortcuts. Only a click takes the focus.
TEST_F (PresetPage, HoveringTheTitleLeavesTheKeyboardWithTheHostAndAClickTakesIt)
{
    // Keyboard focus needs a component that is really showing, so this test uses a window and not
    // just the open page.
    showInWindow();
    editor->setPage (EditorPage::Presets);
    paintPage();
    // The editor holds the keyboard, as a host's window gives it to a plug-in.
    editor->setWantsKeyboardFocus (true);
    editor->grabKeyboardFocus();
    auto* before = juce::Component::getCurrentlyFocusedComponent();
    // Without the focus on the editor at this point, the checks below would pass without proving
    // that hovering left it alone.
    ASSERT_EQ (before, editor.get());

    move (page().searchBounds.getCentre());
    ASSERT_TRUE (page().searchHover);
    // Lets the timer run a few times, in case a tick rather than the mouse move would take the
    // focus.
    ticks (5);
    // The argument true also counts child components; the checks after the click use false because
    // the page itself must hold the focus.
    EXPECT_FALSE (page().hasKeyboardFocus (true));
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), before);

    click (page().searchBounds);
    EXPECT_TRUE (page().searchTyping);
    EXPECT_TRUE (page().hasKeyboardFocus (false));

    // Typing ends; the focus goes once the pointer leaves the title.
    key (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_FALSE (page().searchTyping);
    EXPECT_TRUE (page().hasKeyboardFocus (false));
    // A point away from the title. Ending the typing alone was not enough to give the focus up.
    move ({ 600.0f, 330.0f });
    EXPECT_FALSE (page().hasKeyboardFocus (true));
}

TEST_F (PresetPage, TheSaveDialogTakesTheKeyboardForItsNameAndGivesItBackWhenClosed)
{
    showInWindow();
    editor->setPage (EditorPage::Presets);
    paintPage();
    click (page().saveButtonBounds);
    // The name field gets the focus as soon as the dialog opens, with no click into it.
    EXPECT_TRUE (page().nameField.hasKeyboardFocus (false));
    paintPage();
    click (page().dialogCancelBounds);
    EXPECT_FALSE (page().saveDialogOpen);
    // Counts the children too, so a closed name field that still held the keyboard would be
    // noticed.
    EXPECT_FALSE (page().hasKeyboardFocus (true));
}

// Clicking a row lets the user try several results in turn without clicking the title again. A
// click anywhere else, such as on a chip, ends typing but keeps the text as a filter.
TEST_F (PresetPage, WhileTypingAClickOnARowKeepsTypingAndAClickElsewhereEndsIt)
{
    openPage();
    clickSearchTitle();
    typeText ("dub");
    paintPage();
    click (page().rowRects[(size_t) indexOf ("SLOW DUB")]);
    EXPECT_TRUE (page().searchTyping);
    EXPECT_EQ (currentName(), "SLOW DUB");
    clickChip (cat::delay);
    EXPECT_FALSE (page().searchTyping);
    EXPECT_EQ (page().searchText, "DUB");
    EXPECT_EQ (page().categoryFilter, cat::delay); // the click goes on to what lies there
}

// ---------------------------------------------------------------------------------------
// The search in the list

TEST_F (PresetPage, SearchRanksRowsCountsThemAndOffersTheCompletion)
{
    openPage();
    clickSearchTitle();
    typeText ("dub");
    // DUB ROOM starts with the text, MY DUB and SLOW DUB have it as a later word and keep their
    // name order, SUBDUB has it inside a word and comes last.
    EXPECT_EQ (visibleNames(), juce::StringArray ("DUB ROOM", "MY DUB", "SLOW DUB", "SUBDUB"));
    EXPECT_EQ (page().completionForSearch(), "DUB ROOM");
    EXPECT_FALSE (page().closeMatches);

    // Typing ends with a click elsewhere; the text keeps filtering.
    click (juce::Point<float> { 600.0f, 330.0f });
    EXPECT_FALSE (page().searchTyping);
    EXPECT_EQ (page().searchText, "DUB");
    EXPECT_EQ (visibleNames().size(), 4);
    // The text still filters, but a completion is offered only while typing.
    EXPECT_TRUE (page().completionForSearch().isEmpty());

    page().setSearchText ("DUBB");
    // No name contains DUBB, so close matches are shown. SUBDUB is gone because the word as a
    // whole is more than one edit away.
    EXPECT_EQ (visibleNames(), juce::StringArray ("DUB ROOM", "MY DUB", "SLOW DUB"));
    EXPECT_TRUE (page().closeMatches);

    page().setSearchText ("DBU");
    // Three letters are too few for a close match, so the list is empty and the flag is false.
    EXPECT_TRUE (visibleNames().isEmpty());
    EXPECT_FALSE (page().closeMatches);
    paintPage();
    // A row that is no longer shown must lose its rectangle, or a click on the empty list would
    // still select it.
    EXPECT_TRUE (std::all_of (page().rowRects.begin(), page().rowRects.end(), [] (auto r) { return r.isEmpty(); }));
}

TEST_F (PresetPage, ClearEndsTheSearchAndBringsTheCurrentPresetBack)
{
    openPage();
    // VORTEX does not match "dub", so it is hidden during the search and has to be scrolled to
    // once CLEAR brings the ten rows back.
    page().selectPreset (indexOf ("VORTEX"));
    clickSearchTitle();
    typeText ("dub");
    paintPage();
    // Asserted before the click, because the centre of an empty rectangle would hit some other
    // place.
    ASSERT_FALSE (page().clearBounds.isEmpty());
    click (page().clearBounds);
    paintPage();
    EXPECT_TRUE (page().clearBounds.isEmpty()) << "no CLEAR is shown without a search";
    EXPECT_TRUE (page().searchText.isEmpty());
    EXPECT_FALSE (page().searchTyping);
    EXPECT_EQ (page().highlightedRow, -1);
    EXPECT_EQ (visibleNames().size(), 10);
    // VORTEX is the last row: scrolled as far as the list goes.
    EXPECT_FLOAT_EQ (page().listScroll, page().maxListScroll());
}

// CLEAR follows the text, so twenty wide letters leave no room for it. Its rectangle must then be
// emptied and not kept from the last paint: the second click goes to the spot where the button
// stood for the short text and must not clear anything.
TEST_F (PresetPage, ALongSearchTextLeavesNoClearButtonBeyondTheHeader)
{
    openPage();
    page().searchTyping = true;
    // First a short text, whose CLEAR button then leaves with the long one.
    page().setSearchText ("DUB");
    paintPage();
    const auto shortTextClear = page().clearBounds;
    ASSERT_FALSE (shortTextClear.isEmpty());
    page().setSearchText ("WWWWWWWWWWWWWWWWWWWW");
    paintPage();
    EXPECT_TRUE (page().clearBounds.isEmpty());
    for (const auto at : { juce::Point<float> { 760.0f, 117.0f }, shortTextClear.getCentre() }) // where CLEAR would be, was
    {
        click (at);
        EXPECT_EQ (page().searchText, "WWWWWWWWWWWWWWWWWWWW") << at.toString();
    }
}

// ---------------------------------------------------------------------------------------
// Rows, stars, chips

TEST_F (PresetPage, AClickOnARowSelectsAndLoadsItAtOnce)
{
    openPage();
    recordLoads();
    // An index into the presets; it selects the row's rectangle as well as the value expected in
    // editor and processor.
    const int index = indexOf ("SNOW GLOBE");
    ASSERT_FALSE (page().rowRects[(size_t) index].isEmpty());
    click (page().rowRects[(size_t) index]);
    EXPECT_EQ (editor->context.currentPresetIndex, index);
    EXPECT_EQ (processor->selectedPreset.load(), index);
    // One click gives one load. There is no second step to confirm the choice.
    EXPECT_EQ (loads, std::vector<int> { index });

    // The right button does nothing, press to release.
    const int other = indexOf ("CLOCKWORK");
    const auto p = page().rowRects[(size_t) other].getCentre();
    // Press and release are sent separately, since an action could hang on either of them.
    press (p, juce::ModifierKeys::rightButtonModifier);
    release (p, juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (editor->context.currentPresetIndex, index);
    EXPECT_EQ (loads.size(), 1u);
}

TEST_F (PresetPage, RowsAboveTheListAreaTakeNoClicks)
{
    openPage();
    // The scroll of 60 is more than one row height of 55.43, so row 0 is out of the list and row 1
    // has moved up into its place. An unclipped rectangle would take clicks meant for what lies
    // above the list.
    page().listScroll = 60.0f; // row 0's top at 464 artwork pixels: drawn clipped above the list
    paintPage();
    EXPECT_TRUE (page().rowRects[0].isEmpty());
    EXPECT_TRUE (page().starRects[0].isEmpty());
    EXPECT_FALSE (page().rowRects[1].isEmpty());
    page().listScroll = 10.0f; // top 514: still reacts, clipped to the list's top
    paintPage();
    EXPECT_FLOAT_EQ (page().rowRects[0].getY(), geo::kList.y);
}

TEST_F (PresetPage, StarsToggleFavouritesAndTheFavChipFollowsAtOnce)
{
    openPage();
    const int dub = indexOf ("DUB ROOM");
    // The star lies within a row, so this click also shows that it is not passed on as a
    // selection.
    click (page().starRects[(size_t) dub]);
    EXPECT_TRUE (processor->favourites[dub]);
    EXPECT_EQ (editor->context.currentPresetIndex, -1); // a star does not select
    juce::StringArray keys;
    // Read back from storage: the favourite is written at the click, under the preset's name.
    ASSERT_TRUE (morvel::readFavouriteKeys (keys));
    EXPECT_EQ (keys, juce::StringArray ("DUB ROOM"));

    clickChip (0); // FAV
    EXPECT_EQ (page().categoryFilter, 0);
    EXPECT_EQ (visibleNames(), juce::StringArray ("DUB ROOM"));

    // Removing the star while the FAV filter is on takes the row out of the list straight away,
    // without another click on the chip.
    click (page().starRects[(size_t) dub]);
    EXPECT_FALSE (processor->favourites[dub]);
    EXPECT_TRUE (visibleNames().isEmpty());
    paintPage();
    EXPECT_TRUE (page().rowRects[(size_t) dub].isEmpty());
}

TEST_F (PresetPage, ACategoryChipFiltersScrollsToTheTopAndAgainLiftsTheFilter)
{
    openPage();
    // Scrolled down first, so that the 0 below shows the filter's effect and not the initial
    // value.
    page().listScroll = 100.0f;
    clickChip (cat::delay);
    EXPECT_EQ (page().categoryFilter, cat::delay);
    EXPECT_EQ (page().listScroll, 0.0f);
    EXPECT_EQ (visibleNames(), juce::StringArray ("DUB ROOM", "MY DUB", "SLOW DUB"));

    // Another chip replaces the filter instead of narrowing it further: NIGHT DRIVE is not among
    // the delay presets above but appears here.
    clickChip (1); // USER: the user presets
    EXPECT_EQ (visibleNames(), juce::StringArray ("MY DUB", "NIGHT DRIVE"));
    clickChip (1);
    EXPECT_EQ (page().categoryFilter, -1);
    EXPECT_EQ (visibleNames().size(), 10);
}

TEST_F (PresetPage, ChipsArePackedWidestFirstIntoRowsOfTheirWidth)
{
    openPage();
    const auto& p = page();
    ASSERT_TRUE (p.chipsLaidOut);

    // Rectangles are stored scaled; dividing by the design scale gives the artwork pixels in which
    // the row width, gap and height below are written.
    const auto widthOf = [&p] (int category) { return p.chipRects[(size_t) category].getWidth() / morvel::kDesignScale; };
    std::vector<std::vector<int>> rows;
    std::vector<bool> seen (24, false);
    for (size_t i = 0; i < 24; ++i)
    {
        // The layout is a flat sequence of 24 chips with a flag at each start of a row; this turns
        // it back into rows.
        if (p.chipRowStarts[i])
            rows.emplace_back();
        // The first chip has to carry the flag, otherwise there would be no row for it to go into.
        ASSERT_FALSE (rows.empty());
        rows.back().push_back (p.chipSequence[i]);
        seen[(size_t) p.chipSequence[i]] = true;
    }
    // The sequence has 24 places, so finding each of the 24 chips means that none occurs twice.
    EXPECT_TRUE (std::all_of (seen.begin(), seen.end(), [] (bool b) { return b; }));
    ASSERT_GE (rows[0].size(), 2u);
    // FAV and USER keep their fixed places at the front of the first row, whatever their widths.
    EXPECT_EQ (rows[0][0], 0);
    EXPECT_EQ (rows[0][1], 1);
    EXPECT_FLOAT_EQ (page().chipsContentHeight(), (float) rows.size() * 67.0f);

    for (size_t r = 0; r < rows.size(); ++r)
    {
        SCOPED_TRACE (r);
        float used = 0.0f;
        for (size_t i = 0; i < rows[r].size(); ++i)
        {
            // Adds a gap of 16 after each chip, and the check below takes the last one off again.
            // Chips of 200, 180 and 150 sum up to 578, that is 562 without the last gap, and fit
            // into 574.
            used += widthOf (rows[r][i]) + 16.0f;
            // In the first row the comparison begins with the fourth chip, because the two fixed
            // ones are not sorted by width.
            if (i > (r == 0 ? 2u : 0u))
            {
                EXPECT_GE (widthOf (rows[r][i - 1]), widthOf (rows[r][i]) - 0.01f); // widest first
            }
        }
        EXPECT_LE (used - 16.0f, 574.0f + 0.01f);
        // Row 0 is not compared, as its two fixed chips set it apart from the sorted rows.
        if (r >= 2)
        {
            EXPECT_LE (rows[r].size(), rows[r - 1].size()); // fuller rows first
        }
    }
}

// ---------------------------------------------------------------------------------------
// Shuffle

TEST_F (PresetPage, ShufflePicksAnotherPresetAndTheListAndStripFollowTheShuffledOrder)
{
    openPage();
    recordLoads();
    page().selectPreset (indexOf ("TAPE HALL"));
    // Drops the load made by the selection above, so that only the shuffle's own load is left to
    // compare.
    loads.clear();
    page().shuffleSeed = 12345;
    click (page().shuffleBounds);

    ASSERT_TRUE (editor->context.isPresetOrderCacheValid());
    morvel::PresetRandom reference { 12345 };
    // Has to run before the draw further down: one generator serves both the new order and the
    // pick, so the pick depends on the nine draws used up here.
    const auto perm = morvel::shuffledPresetOrder (10, reference);
    EXPECT_EQ (editor->context.presetOrderCache, perm);
    page().updateVisibleOrder();
    // Without search or filter the list shows the shuffled order unchanged, and the editor's cache
    // holds the same one.
    EXPECT_EQ (page().visibleOrder, perm);

    // The pick: the next draw among the other nine, in index order.
    std::vector<int> candidates;
    for (int i = 0; i < 10; ++i)
        if (i != indexOf ("TAPE HALL"))
            candidates.push_back (i);
    // Nine candidates remain because the current preset is left out, so a shuffle with other rows
    // to choose from does not land on the same preset again.
    const int expected = candidates[(size_t) reference.draw (9)];
    EXPECT_EQ (loads, std::vector<int> { expected });
    EXPECT_EQ (editor->context.currentPresetIndex, expected);
    EXPECT_TRUE (page().shuffleAnimating);
    // The animation is over after 18 ticks at the latest, and shuffleFlip is then back at -1, its
    // value for no animation.
    ticks (18);
    EXPECT_FALSE (page().shuffleAnimating);
    EXPECT_EQ (page().shuffleFlip, -1.0f);

    // NAME restores the name order.
    paintPage();
    move (page().nameHeaderBounds.getCentre());
    EXPECT_TRUE (page().nameHeaderHover);
    click (page().nameHeaderBounds);
    // Back in name order no shuffled order may remain valid, but the preset picked by the shuffle
    // stays selected.
    EXPECT_FALSE (editor->context.isPresetOrderCacheValid());
    EXPECT_EQ (visibleNames()[0], "CLOCKWORK");
    EXPECT_EQ (editor->context.currentPresetIndex, expected);
}

TEST_F (PresetPage, ShuffleDuringASearchPicksAmongTheOtherMatchingRows)
{
    openPage();
    page().setSearchText ("DUB");
    // Selection and seed are set anew in each round, so the 39 rounds are independent and
    // repeatable. The pick must come from the three other matches and not from DUB ROOM itself or
    // a row the search hides.
    for (std::uint64_t seed = 1; seed < 40; ++seed)
    {
        SCOPED_TRACE (seed);
        page().selectPreset (indexOf ("DUB ROOM"));
        page().shuffleSeed = seed;
        page().shufflePresets();
        const auto name = currentName();
        EXPECT_TRUE (name == "MY DUB" || name == "SLOW DUB" || name == "SUBDUB") << name;
    }
    // Only one row: shuffle reloads it.
    page().setSearchText ("VORTEX");
    page().selectPreset (indexOf ("VORTEX"));
    // Installed after the selection, so the recorded load can only come from the shuffle.
    recordLoads();
    page().shufflePresets();
    EXPECT_EQ (loads, std::vector<int> { indexOf ("VORTEX") });
}

// ---------------------------------------------------------------------------------------
// Scrolling, showing and hiding

TEST_F (PresetPage, WheelAndScrollbarMoveTheListWithinItsRange)
{
    openPage();
    const float maximum = page().maxListScroll();
    // Ten rows of 55.43 in a list that shows seven leave three to scroll, 166.29 in total.
    EXPECT_FLOAT_EQ (maximum, 3.0f * 55.43f);

    juce::MouseWheelDetails wheel {};
    // A wheel delta of -0.1 moves the list by 60, so -1.0 asks for 600 more and has to stop at the
    // maximum.
    wheel.deltaY = -0.1f;
    page().mouseWheelMove (makeMouseEvent (page(), centre (geo::kList)), wheel);
    EXPECT_FLOAT_EQ (page().listScroll, 60.0f);
    wheel.deltaY = -1.0f;
    page().mouseWheelMove (makeMouseEvent (page(), centre (geo::kList)), wheel);
    EXPECT_FLOAT_EQ (page().listScroll, maximum);

    // The thumb: dragging to the track's top and bottom reaches both ends.
    press ({ 936.0f, 148.0f + 1.0f });
    EXPECT_EQ (page().scrollbarDrag, 0);
    EXPECT_FLOAT_EQ (page().listScroll, 0.0f);
    // The second point is where the press took place. The drag ends at the bottom of the track,
    // which must give the exact maximum and not fall short by the thumb's height.
    drag ({ 936.0f, 300.0f }, { 936.0f, 149.0f });
    EXPECT_FLOAT_EQ (page().listScroll, maximum);
    release ({ 936.0f, 300.0f });
    EXPECT_EQ (page().scrollbarDrag, -1);
}

TEST_F (PresetPage, ShowingThePageBringsTheCurrentPresetToTheFourthRowAndHidingClearsTheSearch)
{
    openPage();
    // Set on the processor alone; the refresh that follows carries it over to the editor.
    processor->selectedPreset = indexOf ("SUBDUB"); // row 7
    editor->refreshFromProcessor();
    page().searchTyping = true;
    page().setSearchText ("DUB");
    page().categoryFilter = cat::glitch;

    // Leaving the page ends the search and its typing, while the category filter is kept for the
    // next visit.
    editor->setPage (EditorPage::Main);
    EXPECT_TRUE (page().searchText.isEmpty());
    EXPECT_FALSE (page().searchTyping);
    EXPECT_EQ (page().categoryFilter, cat::glitch); // filters survive

    editor->setPage (EditorPage::Presets);
    EXPECT_EQ (page().categoryFilter, cat::glitch);
    page().categoryFilter = cat::delay; // SUBDUB no longer passes: showCurrentPreset lifts the filter
    page().showCurrentPreset();
    EXPECT_EQ (page().categoryFilter, -1);
    // Row 7 in fourth place means four rows scrolled out, 4 x 55.43 = 221.72. That is beyond the
    // range, so the list stops at 166.29.
    EXPECT_FLOAT_EQ (page().listScroll, juce::jmin (page().maxListScroll(), 4.0f * 55.43f));
}

TEST_F (PresetPage, GoBackLeavesThePage)
{
    openPage();
    // The page to return to is remembered by the editor, not fixed, so a page other than Main is
    // used to show it.
    editor->presetReturnPage = EditorPage::Fx;
    click (page().backBounds);
    EXPECT_EQ (editor->page, EditorPage::Fx);
}

// ---------------------------------------------------------------------------------------
// Mix bar

TEST_F (PresetPage, TheMixBarHoldsOneGestureFromPressToRelease)
{
    openPage();
    const auto bar = centre (geo::kMixBar);
    press (bar);
    EXPECT_TRUE (spy->isGestureOpen ("mix"));
    release (bar);
    EXPECT_EQ (spy->gestureBegins ("mix"), 1);
    EXPECT_EQ (spy->gestureEnds ("mix"), 1);
    EXPECT_EQ (spy->writes ("mix"), 0); // a press alone changes nothing

    press (bar);
    // The bar runs from about 751.24 to 876.29, so 700 and 900 lie outside and must be clamped to
    // 0 and 1.
    drag ({ 700.0f, bar.y }, bar);
    EXPECT_FLOAT_EQ (processor->parameters.getRawParameterValue ("mix")->load(), 0.0f);
    drag ({ 900.0f, bar.y }, bar);
    EXPECT_FLOAT_EQ (processor->parameters.getRawParameterValue ("mix")->load(), 1.0f);
    EXPECT_FLOAT_EQ (page().mixValue, 1.0f);
    // A quarter of the bar's width from its left edge, x = 782.50. The small tolerance allows for
    // rounding on the way through the mouse coordinates.
    drag ({ 751.2438f + 125.04146f * 0.25f, bar.y }, bar);
    EXPECT_NEAR (processor->parameters.getRawParameterValue ("mix")->load(), 0.25f, 1.0e-4f);

    // Hiding the page ends the drag's gesture.
    editor->setPage (EditorPage::Main);
    EXPECT_FALSE (spy->isGestureOpen ("mix"));
    EXPECT_EQ (spy->gestureBegins ("mix"), 2);
    EXPECT_EQ (spy->gestureEnds ("mix"), 2);
}

TEST_F (PresetPage, TheMixBarFollowsTheParameter)
{
    openPage();
    auto* mix = processor->parameters.getParameter ("mix");
    mix->beginChangeGesture();
    // The change comes from outside the page, as with automation, inside a gesture of its own.
    mix->setValueNotifyingHost (0.3f);
    mix->endChangeGesture();
    // The tick notices the new value; the paint after it brings the bar's own mixValue into line.
    ticks (1);
    EXPECT_FLOAT_EQ (page().lastMixValue, 0.3f);
    paintPage();
    EXPECT_FLOAT_EQ (page().mixValue, 0.3f);
}

// ---------------------------------------------------------------------------------------

TEST_F (PresetPage, AnIndexWithoutAnEntryIsAPresetWithoutData)
{
    openPage();
    const auto info = page().presetInfo (99);
    EXPECT_FALSE (info.isPresent);
    EXPECT_TRUE (info.name.isEmpty());
    EXPECT_EQ (info.cat0, -1);
    page().bankFilter = 0;
    // Without data it belongs to no bank and no category, so it passes only when neither is asked
    // for.
    EXPECT_FALSE (page().passesFilters (99, -1, false));
    page().bankFilter = -1;
    EXPECT_TRUE (page().passesFilters (99, -1, false));
    EXPECT_FALSE (page().passesFilters (99, cat::delay, false));
}

using EmptyPresetPage = PresetPageFixture;

TEST_F (EmptyPresetPage, AnEmptyListShowsNothingAndIgnoresShuffleReturnAndArrows)
{
    openPage();
    EXPECT_TRUE (page().visibleOrder.empty());
    page().shufflePresets();
    // With nothing to order, shuffle must not leave an empty order behind that counts as valid.
    EXPECT_FALSE (editor->context.isPresetOrderCacheValid());
    EXPECT_EQ (editor->context.currentPresetIndex, -1);
    clickSearchTitle();
    // Both keys are still used up while typing, but with no rows there is nothing to highlight or
    // load, so the two indices stay at -1.
    EXPECT_TRUE (key (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_TRUE (key (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (page().highlightedRow, -1);
    EXPECT_EQ (editor->context.currentPresetIndex, -1);
}
} // namespace
