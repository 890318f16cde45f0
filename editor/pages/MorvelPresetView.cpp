/*
 * Turns mouse, wheel, key and timer events on the preset page into changes of its list, selection
 * and mix value. syncFavourites sizes the per-preset flags and copies the favourites;
 * updateVisibleOrder builds the visible rows from those flags, the filters, the search text and
 * the shuffled order, so after a change of the preset list the sync has to come first. Selection
 * goes out through the context, which loads the preset and is then told that state changed.
 * mouseMove records hover states, and a 16 ms timer eases the glows towards them, blinks the caret
 * and watches the preset folders.
 */
#include "editor/pages/MorvelPresetView.h"

#include "editor/pages/PresetViewGeometry.h"
#include "editor/shell/EditorContext.h"
#include "editor/toolkit/ViewToolkit.h"
#include "platform/Platform.h"
#include "processor/MorvelAudioProcessor.h"
#include "processor/Parameters.h"
#include "resources/Resources.h"
#include "storage/PresetNames.h"
#include "storage/UpdateChecker.h"

namespace geo = morvel::geometry::presets;
using morvel::kDesignScale;

namespace
{
constexpr int maxSearchLength = 20;
constexpr float listViewHeightArt = 388.01f; // seven rows

juce::Rectangle<float> rect (const geo::Box& b)
{
    return { b.x, b.y, b.w, b.h };
}

bool inside (const geo::Box& b, juce::Point<float> p)
{
    return p.x >= b.x && p.x < b.x + b.w && p.y >= b.y && p.y < b.y + b.h;
}

// Steps value a fraction of the way to target and snaps within 0.002; true when it changed.
bool approach (float& value, float target, float fraction)
{
    // With fraction 0.25 a value goes from 0 towards 1 as 0.25, 0.4375 and so on. The snap ends
    // this; from then on the result is false and the timer no longer asks for repaints on its
    // account.
    const float before = value;
    if (std::abs (target - value) > 0.002f)
        value += (target - value) * fraction;
    else
        value = target;
    return value != before;
}

// A copy of the image with every pixel in colour, its alpha kept.
juce::Image recoloured (const juce::Image& source, juce::Colour colour)
{
    // The result is a separate image, so the source, which the page goes on using, is left
    // untouched. A null source gives a null image.
    if (source.isNull())
        return {};
    juce::Image out (juce::Image::ARGB, source.getWidth(), source.getHeight(), true);
    for (int y = 0; y < source.getHeight(); ++y)
        for (int x = 0; x < source.getWidth(); ++x)
            out.setPixelAt (x, y, colour.withAlpha (source.getPixelAt (x, y).getAlpha()));
    return out;
}

bool isSearchPunctuation (juce::juce_wchar c)
{
    return juce::String ("-'&.!?#+").containsChar (c);
}
} // namespace

juce::String MorvelPresetView::UpperCaseFilter::filterNewText (juce::TextEditor& editor, const juce::String& newInput)
{
    // Selected characters are about to be replaced, so they do not count towards the limit: with a
    // maximum of 17 and 15 characters, 4 of them selected, 11 stay and 6 more fit.
    const int kept = editor.getTotalNumChars() - editor.getHighlightedRegion().getLength();
    return morvel::toPresetUpperCase (newInput).substring (0, juce::jmax (0, maximum - kept));
}

// The folder watch may report after the page is gone, so its callback holds a SafePointer instead
// of a plain this.
MorvelPresetView::MorvelPresetView()
    : folderWatch ([safe = juce::Component::SafePointer<MorvelPresetView> (this)]
                   {
                       if (safe != nullptr)
                           safe->rescanIfChanged();
                   })
{
    setName ("MorvelPresetView");
    // Keys reach the page only after a click on the search title gave it the focus.
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (false);

    launcher = [] (const juce::String& target) { return morvel::platform::openInDesktop (target); };
    // The clock gives the first seed. Each shuffle then stores the generator's state back, so
    // later ones continue the sequence.
    shuffleSeed = (std::uint64_t) juce::Time::currentTimeMillis();

    backArrow = morvel::loadImageResource (morvel::resources::backArrow);
    favouriteStar = morvel::loadImageResource (morvel::resources::starFilled);
    plainStar = morvel::loadImageResource (morvel::resources::starOutline);
    activeFavStar = recoloured (plainStar, juce::Colour::fromFloatRGBA (0.23f, 0.23f, 0.23f, 1.0f));

    setUpDialogField (nameField, 17, "Preset name");
    setUpDialogField (authorField, 16, "USER");
    nameField.onTextChange = [this]
    {
        updateOverwriteState (true);
        repaint();
    };
    authorField.onTextChange = [this] { repaint(); };
    nameField.onReturnKey = [this] { saveFromDialog(); };
    authorField.onReturnKey = [this] { saveFromDialog(); };

    footerIcon = morvel::makeTintedIcon();
}

MorvelPresetView::~MorvelPresetView()
{
    // A mix gesture still open is ended along with the timer, so that the host is not left with a
    // gesture that was begun and never finished.
    stopTimer();
    releaseMixGesture();
}

void MorvelPresetView::setUpDialogField (juce::TextEditor& field, int maximumLength, const juce::String& emptyText)
{
    field.setMultiLine (false);
    field.setJustification (juce::Justification::centredLeft);
    field.setBorder ({});
    field.setIndents (12, 0);
    // The second argument hands ownership of the filter to the field, which is why nothing here
    // deletes it.
    field.setInputFilter (new UpperCaseFilter (maximumLength), true);
    field.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    field.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    field.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    field.setColour (juce::TextEditor::textColourId, juce::Colour (0xffd9d9d9));
    field.setColour (juce::TextEditor::highlightColourId, juce::Colour (0x4cd9d9d9));
    field.setColour (juce::CaretComponent::caretColourId, juce::Colour (0xffd9d9d9));
    field.setTextToShowWhenEmpty (emptyText, juce::Colour (0x59d9d9d9));
    // The field is added hidden; openSaveDialog gives it its bounds and makes it visible.
    addChildComponent (field);
}

// ---------------------------------------------------------------------------------------
// Favourites, filters and the visible order

bool MorvelPresetView::favouriteFlag (int index) const
{
    // An index outside the flags counts as no favourite, which also covers -1 for no preset.
    return index >= 0 && index < (int) favouriteFlags.size() && favouriteFlags[(size_t) index] != 0;
}

// Refreshes what the page copies from outside: the mix value and one favourite flag per preset.
// The size of favouriteFlags serves elsewhere as the preset count, so it is set even when there
// are no favourites to read.
void MorvelPresetView::syncFavourites()
{
    if (context == nullptr)
        return;

    // During a drag mixValue follows the pointer, and the parameter must not pull it back.
    if (! mixDragging)
    {
        const auto* mix = context->parameters != nullptr ? context->parameters->getRawParameterValue (morvel::ids::mix)
                                                         : nullptr;
        mixValue = mix != nullptr ? juce::jlimit (0.0f, 1.0f, mix->load()) : 0.0f;
    }

    const size_t n = processor != nullptr ? processor->presets.size() : 0;
    // Both sets of rectangles only grow here, and to the same count, since mouseUp indexes
    // starRects with row rectangle numbers.
    if (rowRects.size() < n)
        rowRects.resize (n);
    if (starRects.size() < n)
        starRects.resize (n);
    favouriteFlags.assign (n, 0);
    if (context->favourites == nullptr)
        return;

    for (size_t i = 0; i < n; ++i)
    {
        if (context->favouritesLock != nullptr)
        {
            // The spin lock is held for one flag at a time, so another thread waiting for it is
            // not held up for the whole list.
            const juce::SpinLock::ScopedLockType lock (*context->favouritesLock);
            favouriteFlags[i] = (*context->favourites)[(int) i] ? 1 : 0;
        }
        else
        {
            favouriteFlags[i] = (*context->favourites)[(int) i] ? 1 : 0;
        }
    }
}

morvel::PresetRowInfo MorvelPresetView::presetInfo (int index) const
{
    PresetRowInfo info;
    // A bad index gets the record as constructed. isPresent is set only for a real entry, and
    // passesFilters tests it under a bank filter.
    if (processor == nullptr || index < 0 || index >= (int) processor->presets.size())
        return info;
    const auto& e = processor->presets[(size_t) index];
    info.name = e.name;
    info.author = morvel::toPresetUpperCase (e.author);
    info.cat0 = e.cat0;
    info.cat1 = e.cat1;
    info.cat2 = e.cat2;
    info.fxMask = e.fxMask;
    info.isPresent = true;
    info.bankIndex = e.bankIndex;
    return info;
}

// The bank test comes first and combines with the category test. A negative category lets
// everything through, 0 means favourites, and any other number must equal one of the preset's
// three categories.
bool MorvelPresetView::passesFilters (int index, int category, bool favourite) const
{
    const auto info = presetInfo (index);
    if (bankFilter >= 0 && (! info.isPresent || info.bankIndex != bankFilter))
        return false;
    if (category < 0)
        return true;
    if (category == 0)
        return favourite;
    return category == info.cat0 || category == info.cat1 || category == info.cat2;
}

juce::String MorvelPresetView::normalisedSearchText() const
{
    return morvel::normalisedSearchText (searchText);
}

// Joins what the visible order depends on into one string; while it is unchanged,
// updateVisibleOrder keeps its last result. A new input that affects the order has to be added
// here as well, or the list would go stale.
juce::String MorvelPresetView::orderCacheKey() const
{
    // Index plus one lets preset 0 count: favourites 0 and 2 give 1 + 3 = 4. Starring or
    // unstarring a single preset therefore always changes the sum.
    juce::int64 checksum = 0;
    for (size_t i = 0; i < favouriteFlags.size(); ++i)
        if (favouriteFlags[i] != 0)
            checksum += (juce::int64) i + 1;

    const bool cacheValid = context != nullptr && context->isPresetOrderCacheValid();
    const int generation = context != nullptr && context->presetListGeneration ? context->presetListGeneration() : 0;

    juce::StringArray parts;
    parts.add (normalisedSearchText());
    parts.add (juce::String (categoryFilter));
    parts.add (juce::String (bankFilter));
    parts.add (juce::String ((int) favouriteFlags.size()));
    parts.add (juce::String (checksum));
    parts.add (cacheValid ? "1" : "0");
    // A second shuffle can leave the other parts as they were, and then only the counter shows
    // that the order is new.
    parts.add (juce::String (shuffleCounter));
    parts.add (juce::String (generation));
    return parts.joinIntoString ("|");
}

void MorvelPresetView::updateVisibleOrder()
{
    const auto key = orderCacheKey();
    if (key == orderKey)
        return;
    orderKey = key;

    const int n = (int) favouriteFlags.size();
    const bool shuffled = context != nullptr && context->isPresetOrderCacheValid();
    // The flags are sized by the last syncFavourites; the shuffled order by the list itself.
    const int count = shuffled ? juce::jmin (n, (int) context->presetOrderCache.size()) : n;
    std::vector<int> base;
    base.reserve ((size_t) count);
    for (int i = 0; i < count; ++i)
    {
        const int p = shuffled ? context->presetOrderCache[(size_t) i] : i;
        if (p >= 0 && p < n && passesFilters (p, categoryFilter, favouriteFlag (p)))
            base.push_back (p);
    }

    // The search ranks only what passed the filters, and it receives those presets in shuffled
    // order if there is one.
    auto ranked = morvel::rankPresets (base, normalisedSearchText(), [this] (int p) { return presetInfo (p); });
    visibleOrder = std::move (ranked.order);
    rowMarks = std::move (ranked.marks);
    closeMatches = ranked.closeMatches;
}

// Translates a preset index into its row in the visible order. -1 means that a filter or the
// search hides the preset.
int MorvelPresetView::rowOfPreset (int index)
{
    updateVisibleOrder();
    for (size_t r = 0; r < visibleOrder.size(); ++r)
        if (visibleOrder[r] == index)
            return (int) r;
    return -1;
}

int MorvelPresetView::visibleRowCount()
{
    updateVisibleOrder();
    return (int) visibleOrder.size();
}

float MorvelPresetView::maxListScroll()
{
    // Three rows more than kVisibleRows give a range of three row pitches; a list that fits gives
    // 0.
    return juce::jmax (0.0f, (float) (visibleRowCount() - geo::kVisibleRows) * geo::kRowPitchArt);
}

juce::String MorvelPresetView::completionForSearch()
{
    // A completion is offered only during typing. It is taken from the visible order, so that is
    // brought up to date first.
    if (! searchTyping)
        return {};
    updateVisibleOrder();
    return morvel::searchCompletion (searchText, visibleOrder, [this] (int p) { return presetInfo (p).name; });
}

juce::String MorvelPresetView::keyOf (int index) const
{
    return processor != nullptr ? morvel::presetKeyAt (processor->presets, index) : juce::String();
}

bool MorvelPresetView::isCurrentUserPreset (int index) const
{
    if (processor == nullptr || index < 0)
        return false;
    // The bounds check and the read share one hold of the lock, so that no other holder can change
    // the list between them.
    const juce::ScopedLock lock (processor->presetLock);
    return index < (int) processor->presets.size() && processor->presets[(size_t) index].isUser;
}

// ---------------------------------------------------------------------------------------
// Selection, shuffle and favourites

void MorvelPresetView::setCurrentPreset (int index)
{
    // The context must exist here; the callers check it. An index of -1 stands for no preset, as
    // after a deletion.
    context->currentPresetIndex = index;
    if (context->presetIndex != nullptr)
        context->presetIndex->store (index);
}

void MorvelPresetView::selectPreset (int index)
{
    if (context == nullptr)
        return;
    // The index is set before the load and the state change is announced last, so a listener finds
    // the new selection in place.
    setCurrentPreset (index);
    if (context->loadPreset)
        context->loadPreset (index);
    if (context->onStateChanged)
        context->onStateChanged();
}

// Makes a new random order and also loads a random preset from what the search or the filters
// allow. If there is no candidate, the order still changes and the current preset stays.
void MorvelPresetView::shufflePresets()
{
    if (context == nullptr || processor == nullptr)
        return;
    syncFavourites();
    const int n = (int) favouriteFlags.size();
    if (n <= 0)
        return;

    morvel::PresetRandom random { shuffleSeed };
    context->presetOrderCache = morvel::shuffledPresetOrder (n, random);
    // The stamp ties the order to the preset list it was made for; -1 stands in when no generation
    // can be asked for.
    context->presetOrderGeneration = context->presetListGeneration ? context->presetListGeneration() : -1;
    ++shuffleCounter;

    const int current = context->currentPresetIndex;
    std::vector<int> candidates;
    if (normalisedSearchText().isNotEmpty())
    {
        updateVisibleOrder();
        // The current preset is left out so that the pick differs from it, unless it is the only
        // match.
        for (const int p : visibleOrder)
            if (p != current || visibleOrder.size() == 1)
                candidates.push_back (p);
    }
    else
    {
        // Here the exception covers only a list with a single preset. If the filters let nothing
        // but the current preset through, there is no candidate and it stays selected.
        for (int j = 0; j < n; ++j)
            if ((j != current || n == 1) && passesFilters (j, categoryFilter, favouriteFlag (j)))
                candidates.push_back (j);
    }

    if (! candidates.empty())
    {
        const int pick = candidates[(size_t) random.draw ((int) candidates.size())];
        setCurrentPreset (pick);
        if (context->loadPreset)
            context->loadPreset (pick);
        scrollToPreset (pick);
        if (context->onStateChanged)
            context->onStateChanged();
    }
    shuffleSeed = random.seed;

    // timerCallback advances shuffleProgress, so the timer has to be running for the animation to
    // move and end.
    shuffleAnimating = true;
    shuffleProgress = 0.0f;
    if (! isTimerRunning())
        startTimer (16);
    repaint();
}

void MorvelPresetView::unshufflePresets()
{
    if (context == nullptr || ! context->isPresetOrderCacheValid())
        return;
    context->presetOrderCache.clear();
    context->presetOrderGeneration = -1;
    ++shuffleCounter;
    // Rows are back in list order, so the scroll position is set anew around the current preset.
    scrollToPreset (context->currentPresetIndex);
    if (context->onStateChanged)
        context->onStateChanged();
    repaint();
}

void MorvelPresetView::toggleFavouriteAt (int index)
{
    if (context == nullptr || index < 0 || index >= (int) favouriteFlags.size())
        return;
    const bool on = favouriteFlags[(size_t) index] == 0;
    // The page's own flag changes at once, so filters and stars agree before the next
    // syncFavourites. The setFavourite callback takes precedence; only without it is the bit
    // written directly, under the lock if there is one.
    favouriteFlags[(size_t) index] = on ? 1 : 0;
    if (context->setFavourite)
    {
        context->setFavourite (index, on);
    }
    else if (context->favourites != nullptr)
    {
        if (context->favouritesLock != nullptr)
        {
            const juce::SpinLock::ScopedLockType lock (*context->favouritesLock);
            context->favourites->setBit (index, on);
        }
        else
        {
            context->favourites->setBit (index, on);
        }
    }
    if (context->onStateChanged)
        context->onStateChanged();
    repaint();
}

// ---------------------------------------------------------------------------------------
// Search

void MorvelPresetView::restartCaret()
{
    // Blinking counts from this moment, so the caret stays visible for the first 530 ms after an
    // edit.
    caretStartMs = juce::Time::getMillisecondCounter();
    caretVisible = true;
}

void MorvelPresetView::setSearchText (const juce::String& text)
{
    searchText = text.substring (0, maxSearchLength);
    listScroll = 0.0f;
    // Row 0 is highlighted as soon as there is text to match, so Return loads the top result. Text
    // that normalises to nothing highlights no row.
    highlightedRow = normalisedSearchText().isNotEmpty() ? 0 : -1;
    restartCaret();
    repaint();
}

void MorvelPresetView::beginSearchTyping()
{
    searchTyping = true;
    restartCaret();
    if (isShowing() && ! hasKeyboardFocus (false))
        grabKeyboardFocus();
    repaint();
}

void MorvelPresetView::endSearchTyping()
{
    const bool wasTyping = searchTyping;
    searchTyping = false;
    // While the pointer is over the title the focus stays, because typing may start again there
    // without a click; updateSearchHover gives it up once the pointer leaves.
    if (hasKeyboardFocus (false) && ! searchHover)
        giveAwayKeyboardFocus();
    if (wasTyping)
        repaint();
}

void MorvelPresetView::updateSearchHover (juce::Point<float> point)
{
    const bool hovered = ! saveDialogOpen && searchBounds.contains (point);
    if (hovered == searchHover)
        return;
    searchHover = hovered;
    // Hovering never takes the keyboard from the host; a click on the title does.
    if (hovered)
        restartCaret();
    else if (! searchTyping && hasKeyboardFocus (false))
        giveAwayKeyboardFocus();
    if (isVisible())
        repaintSearchHeader();
}

void MorvelPresetView::repaintSearchHeader()
{
    repaint (rect (geo::kHeaderStrip).getSmallestIntegerContainer());
}

void MorvelPresetView::focusLost (FocusChangeType)
{
    // Only the typing ends. The text stays, so the list remains narrowed by it.
    searchTyping = false;
    repaint();
}

bool MorvelPresetView::keyPressed (const juce::KeyPress& key)
{
    if (saveDialogOpen)
        return false;
    return handleSearchKey (key);
}

// Returns true for keys that the search uses up; false lets them travel on towards the host. While
// no typing is under way, it takes the pointer over the title and either an accepted character or
// Backspace on existing text to start it.
bool MorvelPresetView::handleSearchKey (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const auto c = key.getTextCharacter();
    const int code = key.getKeyCode();
    const bool special = code == juce::KeyPress::escapeKey || code == juce::KeyPress::tabKey
                         || code == juce::KeyPress::rightKey || code == juce::KeyPress::returnKey
                         || code == juce::KeyPress::upKey || code == juce::KeyPress::downKey
                         || code == juce::KeyPress::backspaceKey;
    // Letters and digits by fixed rules, not the host's locale.
    const bool acceptable = ! special && c >= 32 && c != 127 && ! mods.isCtrlDown()
                            && (morvel::isLetterOrDigitCodePoint (c) || c == ' ' || isSearchPunctuation (c));
    // A space may neither come first nor follow another one. Such a key is still used up during
    // typing, but it does not start typing.
    const bool refusedSpace = c == ' ' && (searchText.isEmpty() || searchText.endsWithChar (' '));

    if (! searchTyping)
    {
        const bool starts = (acceptable && ! refusedSpace) || (code == juce::KeyPress::backspaceKey && searchText.isNotEmpty());
        if (! searchHover || ! starts)
            return false;
        beginSearchTyping();
    }

    if (code == juce::KeyPress::escapeKey)
    {
        const bool hadText = searchText.isNotEmpty();
        searchText = {};
        highlightedRow = -1;
        endSearchTyping();
        // With the text gone the list is longer again, so it scrolls back to the current preset.
        if (hadText)
            showCurrentPreset();
        repaint();
        return true;
    }

    if (code == juce::KeyPress::tabKey || code == juce::KeyPress::rightKey)
    {
        const auto completion = completionForSearch();
        if (completion.isNotEmpty())
        {
            setSearchText (completion);
            return true;
        }
        // Tab is used up even without a completion, since JUCE would otherwise move the focus with
        // it. An unused right arrow is passed on.
        return code == juce::KeyPress::tabKey;
    }

    if (code == juce::KeyPress::returnKey)
    {
        updateVisibleOrder();
        // No highlight counts as row 0, and an empty result loads nothing.
        const int row = juce::jmax (highlightedRow, 0);
        if (row < (int) visibleOrder.size())
            selectPreset (visibleOrder[(size_t) row]);
        repaint();
        return true;
    }

    if (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey)
    {
        const int d = code == juce::KeyPress::upKey ? -1 : 1;
        const int rows = visibleRowCount();
        if (rows > 0)
        {
            // The highlight stops at both ends. Without one, Down starts at the first row and Up
            // at the last.
            if (highlightedRow >= 0)
                highlightedRow = juce::jlimit (0, rows - 1, highlightedRow + d);
            else
                highlightedRow = d > 0 ? 0 : rows - 1;
            scrollRowIntoView (highlightedRow);
        }
        repaint();
        return true;
    }

    if (code == juce::KeyPress::backspaceKey)
    {
        if (mods.isCtrlDown())
        {
            setSearchText ({});
        }
        else if (mods.isAltDown())
        {
            // Alt removes the last word but keeps the space before it: "DEEP BASS " is trimmed to
            // "DEEP BASS", its last space is at 4, and the first 5 characters, "DEEP ", remain.
            const auto trimmed = searchText.trimCharactersAtEnd (" ");
            const int space = trimmed.lastIndexOfChar (' ');
            setSearchText (space < 0 ? juce::String() : trimmed.substring (0, space + 1));
        }
        else
        {
            setSearchText (searchText.dropLastCharacters (1));
        }
        return true;
    }

    if (! acceptable)
        return false;
    // At the length limit the key is swallowed rather than passed on, so the host does not react
    // to it in the middle of typing.
    if (refusedSpace || searchText.length() >= maxSearchLength)
        return true;
    setSearchText (searchText + morvel::toPresetUpperCase (juce::String::charToString (c)));
    return true;
}

// ---------------------------------------------------------------------------------------
// Scrolling

void MorvelPresetView::scrollRowIntoView (int row)
{
    if (row < 0)
        return;
    const float top = (float) row * geo::kRowPitchArt;
    float target = listScroll;
    // The list moves only as far as needed: a row above the view becomes the first one, a row
    // below it ends at the lower edge, and a fully visible row leaves the scroll alone.
    if (listScroll > top)
        target = top;
    else if (top + geo::kRowPitchArt > listScroll + listViewHeightArt)
        target = top + geo::kRowPitchArt - listViewHeightArt;
    target = juce::jlimit (0.0f, maxListScroll(), target);
    if (std::abs (target - listScroll) > 0.01f)
        listScroll = target;
}

void MorvelPresetView::scrollToPreset (int index)
{
    const int row = rowOfPreset (index);
    // Three rows are left above the preset: row 10 scrolls by 7 pitches, rows 0 to 3 give 0, and
    // the end of the list caps the rest. A hidden preset leaves the scroll as it is.
    if (row >= 0)
        listScroll = juce::jlimit (0.0f, maxListScroll(), (float) (row - 3) * geo::kRowPitchArt);
}

void MorvelPresetView::showCurrentPreset()
{
    syncFavourites();
    if (context == nullptr)
        return;
    const int p = context->currentPresetIndex;
    if (p < 0 || p >= (int) favouriteFlags.size())
        return;
    // A preset hidden by a filter has no row either, so the search text can be cleared together
    // with the filters below.
    if (searchText.isNotEmpty() && rowOfPreset (p) < 0)
    {
        searchText = {};
        highlightedRow = -1;
    }
    if (! passesFilters (p, categoryFilter, favouriteFlag (p)))
    {
        // Both filters are lifted, even if one alone hides the preset.
        categoryFilter = -1;
        bankFilter = -1;
    }
    scrollToPreset (p);
    repaint();
}

float MorvelPresetView::chipsContentHeight()
{
    // chipsHeight is a result of the layout, so the layout has to run before it is read.
    layoutCategoryChips();
    return chipsHeight;
}

float MorvelPresetView::maxChipsScroll()
{
    return juce::jmax (0.0f, chipsContentHeight() - geo::kChipsViewHeightArt);
}

void MorvelPresetView::dragScrollbar (float pointerY)
{
    // Centres the handle on the pointer and returns 0 to 1 over the travel left to it. With start
    // 100, length 400 and fraction 0.5 the travel is 200, so pointer 300 gives (300 - 100 - 100) /
    // 200 = 0.5. The lower limit of 1 avoids a division by zero when the handle fills the track.
    const auto position = [pointerY] (float start, float length, float fraction)
    {
        return juce::jlimit (0.0f, 1.0f, (pointerY - start - fraction * length / 2.0f)
                                             / juce::jmax ((1.0f - fraction) * length, 1.0f));
    };

    if (scrollbarDrag == 0)
    {
        // This is the handle's share of the track: 14 rows give 209 / 418 = 0.5. Long lists stop
        // at 40 / 418, so the handle stays large enough to see.
        const float f = juce::jmax (2926.0f / (float) juce::jmax (visibleRowCount(), geo::kVisibleRows), 40.0f) / 418.0f;
        listScroll = maxListScroll() * position (geo::kListScrollbar.y, geo::kListScrollbar.h, f);
    }
    else if (scrollbarDrag == 1)
    {
        const float f = juce::jmin (geo::kChipsViewHeightArt / juce::jmax (chipsContentHeight(), 1.0f), 1.0f);
        chipsScroll = maxChipsScroll() * position (geo::kChipsScrollbar.y, geo::kChipsScrollbar.h, f);
    }
    else if (scrollbarDrag == 2 && processor != nullptr)
    {
        // Six banks make a handle of 3 / 6, half the track; three or fewer fill it.
        const float f = 3.0f / (float) juce::jmax ((int) processor->presetBanks.size(), 3);
        banksScroll = maxBanksScroll() * position (geo::kBanksScrollbar.y, geo::kBanksScrollbar.h, f);
    }
    repaint();
}

void MorvelPresetView::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto p = e.position;
    // The chips and banks still scroll while the save dialog is open; only the list is held. A
    // positive deltaY moves back towards the top.
    if (inside (geo::kChipsWheelArea, p))
    {
        chipsScroll = juce::jlimit (0.0f, maxChipsScroll(), chipsScroll - wheel.deltaY * 400.0f);
        repaint();
    }
    else if (banksScrollable() && inside (geo::kBanksArea, p))
    {
        banksScroll = juce::jlimit (0.0f, maxBanksScroll(), banksScroll - wheel.deltaY * 300.0f);
        repaint();
    }
    else if (! saveDialogOpen && inside (geo::kListWheelArea, p))
    {
        const float scrolled = juce::jlimit (0.0f, maxListScroll(), listScroll - wheel.deltaY * 600.0f);
        if (scrolled != listScroll)
        {
            listScroll = scrolled;
            repaint();
        }
    }
}

// ---------------------------------------------------------------------------------------
// Mouse

int MorvelPresetView::chipAt (juce::Point<float> p) const
{
    // Only this window counts, so a chip scrolled beyond it cannot be clicked. mouseUp uses the
    // returned index directly as the category number, which makes chip 0 the favourites.
    if (! (p.x >= 62.35f && p.x < 258.04f && p.y >= 128.69f && p.y < 199.0f))
        return -1;
    for (int i = 0; i < (int) chipRects.size(); ++i)
        if (chipRects[(size_t) i].contains (p))
            return i;
    return -1;
}

bool MorvelPresetView::launch (const juce::String& target)
{
    return launcher ? launcher (target) : false;
}

void MorvelPresetView::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
    {
        // The flag makes mouseDrag and the next mouseUp ignore this press.
        rightButtonDown = true;
        return;
    }
    rightButtonDown = false;
    const auto p = e.position;

    // The badge answers on the press, and also while the save dialog is open; buttons and rows
    // wait for mouseUp.
    if (badgeBounds.contains (p))
    {
        launch (morvel::update::downloadPageUrl());
        return;
    }
    if (saveDialogOpen)
        return;

    if (listScrollbarBounds.contains (p))
        scrollbarDrag = 0;
    else if (chipsScrollbarBounds.contains (p))
        scrollbarDrag = 1;
    else if (banksScrollable() && banksScrollbarBounds.contains (p))
        scrollbarDrag = 2;

    if (scrollbarDrag >= 0)
    {
        // The press alone already moves the handle to the pointer, before any drag.
        dragScrollbar (p.y);
        return;
    }

    if (inside (geo::kMixBar, p))
    {
        // A gesture left open is ended first, so that begin and end stay paired. The parameter is
        // then remembered for releaseMixGesture, and its value does not change until the pointer
        // is dragged.
        releaseMixGesture();
        mixDragging = true;
        if (context != nullptr && context->parameters != nullptr)
            if (auto* mix = context->parameters->getParameter (morvel::ids::mix))
            {
                mix->beginChangeGesture();
                heldMixParameter = mix;
            }
    }
}

void MorvelPresetView::mouseDrag (const juce::MouseEvent& e)
{
    if (rightButtonDown)
        return;
    if (scrollbarDrag >= 0)
    {
        dragScrollbar (e.position.y);
        return;
    }
    if (mixDragging)
    {
        // Maps the pointer across the bar: x = 751.2438 gives 0, about 813.76 gives 0.5, and about
        // 876.29 or more gives 1.
        const float v = juce::jlimit (0.0f, 1.0f, (e.position.x - 751.2438f) / 125.04146f);
        mixValue = v;
        if (context != nullptr)
            context->setParameterValue (morvel::ids::mix, v);
        repaint();
    }
}

void MorvelPresetView::releaseMixGesture()
{
    morvel::releaseHeldGesture (heldMixParameter);
    mixDragging = false;
}

// Controls act on release, and the first one that matches ends the method, so the numbered order
// settles which of two overlapping areas wins.
void MorvelPresetView::mouseUp (const juce::MouseEvent& e)
{
    if (rightButtonDown)
    {
        rightButtonDown = false;
        return;
    }
    const auto p = e.position;

    // 1. Drags only end.
    const bool wasMixDrag = mixDragging;
    // This clears mixDragging, which is why the flag was copied first.
    releaseMixGesture();
    if (scrollbarDrag >= 0)
    {
        scrollbarDrag = -1;
        return;
    }
    if (wasMixDrag)
        return;

    // 2. GO BACK.
    if (backBounds.contains (p) && onClose)
    {
        // The dialog goes first, so its fields are hidden and the keyboard is handed back before
        // the page is left.
        if (saveDialogOpen)
            closeSaveDialog();
        onClose();
        return;
    }

    // 3. The save dialog takes every other click.
    if (saveDialogOpen)
    {
        handleDialogClick (p);
        return;
    }

    // 4. Search title and CLEAR.
    if (searchBounds.contains (p))
    {
        beginSearchTyping();
        return;
    }
    if (clearBounds.contains (p))
    {
        setSearchText ({});
        highlightedRow = -1;
        endSearchTyping();
        showCurrentPreset();
        return;
    }

    // 5. A click elsewhere ends typing, but not one on the list's own controls.
    if (searchTyping)
    {
        bool onList = shuffleBounds.contains (p) || deleteBounds.contains (p) || yesBounds.contains (p)
                      || noBounds.contains (p);
        for (size_t i = 0; i < rowRects.size() && ! onList; ++i)
            onList = rowRects[i].contains (p) || starRects[i].contains (p);
        // There is no return here: the same click goes on to the controls below.
        if (! onList)
            endSearchTyping();
    }

    // 6. Delete controls.
    if (handleDeleteClick (p))
        return;

    // 7. - 9. Buttons of the list section.
    if (saveButtonBounds.contains (p))
    {
        openSaveDialog();
        return;
    }
    if (shuffleBounds.contains (p))
    {
        shufflePresets();
        return;
    }
    if (nameHeaderBounds.contains (p) && context != nullptr && context->isPresetOrderCacheValid())
    {
        unshufflePresets();
        return;
    }

    // 10. Stars, 11. rows.
    for (size_t i = 0; i < starRects.size(); ++i)
        if (starRects[i].contains (p))
        {
            // Where a star overlaps a row, the click changes the favourite and does not load the
            // preset.
            toggleFavouriteAt ((int) i);
            return;
        }
    for (size_t i = 0; i < rowRects.size(); ++i)
        if (rowRects[i].contains (p))
        {
            selectPreset ((int) i);
            repaint();
            return;
        }

    // 12. Category chips.
    if (const int chip = chipAt (p); chip >= 0)
    {
        categoryFilter = chip == categoryFilter ? -1 : chip;
        // The old offset may lie past the end of the newly filtered list, so it starts from the
        // top.
        listScroll = 0.0f;
        repaint();
        return;
    }

    // 13. Banks.
    if (const int bank = activateButtonAt (p); bank >= 0)
    {
        activateBank (bank);
        return;
    }
    if (const int bank = bankRowAt (p); bank >= 0)
        clickBank (bank);
}

void MorvelPresetView::updateCursor (juce::Point<float> p)
{
    using juce::MouseCursor;
    // The cursor depends on the hover flags, so mouseMove calls this after updating them. The
    // checks run in order of precedence: the badge comes before the save dialog, and the dialog
    // before the list's controls.
    if (badgeBounds.contains (p))
    {
        setMouseCursor (MouseCursor::PointingHandCursor);
        return;
    }
    if (saveDialogOpen)
    {
        const bool hand = backHover || hoveredChip >= 0 || hoveredDialogChip >= 0 || dialogSaveHover || dialogCancelHover;
        setMouseCursor (hand ? MouseCursor::PointingHandCursor : MouseCursor::NormalCursor);
        return;
    }
    if (searchHover)
    {
        setMouseCursor (MouseCursor::IBeamCursor);
        return;
    }
    if (inside (geo::kMixBar, p))
    {
        setMouseCursor (MouseCursor::LeftRightResizeCursor);
        return;
    }
    if (listScrollbarBounds.contains (p) || chipsScrollbarBounds.contains (p)
        || (banksScrollable() && banksScrollbarBounds.contains (p)))
    {
        setMouseCursor (MouseCursor::UpDownResizeCursor);
        return;
    }
    const bool hand = backHover || hoveredChip >= 0 || hoveredActivate >= 0 || hoveredBank >= 0 || saveButtonHover
                      || shuffleHover || nameHeaderHover || hoveredPreset >= 0 || deleteHover || yesHover || noHover
                      || clearHover;
    setMouseCursor (hand ? MouseCursor::PointingHandCursor : MouseCursor::NormalCursor);
}

void MorvelPresetView::mouseMove (const juce::MouseEvent& e)
{
    const auto p = e.position;
    bool changed = false;
    // Stores a hover state and notes whether it differed, so that one repaint at the end covers
    // several changes and a move that changes nothing costs none.
    const auto follow = [&changed] (auto& state, auto value)
    {
        if (state != value)
        {
            state = value;
            changed = true;
        }
    };

    follow (backHover, backBounds.contains (p));
    follow (hoveredChip, chipAt (p));
    follow (badgeHover, badgeBounds.contains (p));

    if (saveDialogOpen)
    {
        updateDialogHover (p);
        if (changed)
            repaint();
        updateCursor (p);
        return;
    }

    updateSearchHover (p);
    if (const bool overClear = clearBounds.contains (p); overClear != clearHover)
    {
        clearHover = overClear;
        repaintSearchHeader();
    }
    if (searchHover)
    {
        if (changed)
            repaint();
        updateCursor (p);
        return;
    }

    // The timer animates these two while it runs.
    const bool overSave = saveButtonBounds.contains (p), overShuffle = shuffleBounds.contains (p);
    if (overSave != saveButtonHover || overShuffle != shuffleHover)
    {
        saveButtonHover = overSave;
        shuffleHover = overShuffle;
        if (! isTimerRunning())
            repaint();
    }
    follow (nameHeaderHover, context != nullptr && context->isPresetOrderCacheValid() && nameHeaderBounds.contains (p));

    const int activate = activateButtonAt (p);
    follow (hoveredActivate, activate);
    // A pointer on a bank's button does not light the row as well.
    follow (hoveredBank, activate >= 0 ? -1 : bankRowAt (p));

    follow (deleteHover, deleteBounds.contains (p));
    follow (yesHover, yesBounds.contains (p));
    follow (noHover, noBounds.contains (p));

    int row = -1;
    for (size_t i = 0; i < rowRects.size() && row < 0; ++i)
        if (rowRects[i].contains (p))
            row = (int) i;
    follow (hoveredPreset, row);

    if (changed)
        repaint();
    updateCursor (p);
}

void MorvelPresetView::mouseExit (const juce::MouseEvent&)
{
    backHover = false;
    // A point far outside takes the same path as leaving the title, including the return of the
    // focus when nobody is typing.
    updateSearchHover ({ -1.0e6f, -1.0e6f });
    if (clearHover)
    {
        clearHover = false;
        repaintSearchHeader();
    }
    const bool any = hoveredChip >= 0 || hoveredActivate >= 0 || hoveredBank >= 0 || hoveredPreset >= 0 || saveButtonHover
                     || dialogSaveHover || dialogCancelHover || hoveredDialogChip >= 0 || shuffleHover || nameHeaderHover
                     || deleteHover || yesHover || noHover || badgeHover;
    if (any)
    {
        hoveredChip = hoveredActivate = hoveredBank = hoveredPreset = hoveredDialogChip = -1;
        saveButtonHover = dialogSaveHover = dialogCancelHover = shuffleHover = nameHeaderHover = false;
        deleteHover = yesHover = noHover = badgeHover = false;
    }
    repaint();
}

// ---------------------------------------------------------------------------------------
// Timer and lifecycle

void MorvelPresetView::timerCallback()
{
    // Two kinds of redraw are collected: full for the whole page, header for the title strip
    // alone. Full wins, as it covers the strip too.
    bool full = false;
    full |= approach (saveButtonGlow, saveButtonHover && ! saveDialogOpen ? 1.0f : 0.0f, 0.25f);
    full |= approach (backGlow, backHover ? 1.0f : 0.0f, 0.22f);
    full |= approach (shuffleGlow, shuffleHover && ! saveDialogOpen ? 1.0f : 0.0f, 0.25f);
    const bool glowMoved = approach (searchGlow,
                                     searchHover && ! searchTyping && searchText.isEmpty() && ! saveDialogOpen ? 1.0f
                                                                                                                : 0.0f,
                                     0.35f);

    bool header = glowMoved;
    if (searchTyping || searchHover)
    {
        // The caret shows for 530 ms and hides for the next 530 ms: at 600 ms the division gives
        // 1, which is odd, so it is hidden.
        const bool visible = ((juce::Time::getMillisecondCounter() - caretStartMs) / 530u) % 2u == 0u;
        if (visible != caretVisible)
        {
            caretVisible = visible;
            header = true;
        }
    }

    // Every 1.44 s: the folders are compared off the message thread, and a change rescans.
    if (++tickCount >= 90)
    {
        tickCount = 0;
        if (processor != nullptr)
            folderWatch.check (processor->presetFingerprint.load());
    }

    if (pendingDeleteKey.isNotEmpty() || failedDeleteKey.isNotEmpty())
    {
        // The question or the failure notice belongs to one preset, so it is dropped when a
        // different preset becomes current by some other route.
        const auto current = context != nullptr ? keyOf (context->currentPresetIndex) : juce::String();
        if (pendingDeleteKey != current && failedDeleteKey != current)
        {
            pendingDeleteKey = {};
            failedDeleteKey = {};
            full = true;
        }
    }

    if (shuffleAnimating)
    {
        // About 18 ticks of 16 ms, close to 0.3 s, make one run. Then shuffleFlip changes its
        // sign, so it alternates from one shuffle to the next.
        shuffleProgress += 1.0f / 18.0f;
        if (shuffleProgress >= 1.0f)
        {
            shuffleFlip = -shuffleFlip;
            shuffleProgress = 0.0f;
            shuffleAnimating = false;
        }
        full = true;
    }

    if (full)
        repaint();
    else if (header)
        repaintSearchHeader();

    // This catches changes made elsewhere, such as host automation, without redrawing the page.
    // lastMixValue keeps an unchanged value from causing a repaint on each tick.
    if (context != nullptr && ! mixDragging && context->parameters != nullptr)
        if (const auto* mix = context->parameters->getRawParameterValue (morvel::ids::mix))
        {
            const float v = juce::jlimit (0.0f, 1.0f, mix->load());
            if (v != lastMixValue)
            {
                lastMixValue = v;
                repaintMixBar();
            }
        }
}

void MorvelPresetView::visibilityChanged()
{
    if (isVisible())
    {
        // The folders may have changed while the page was hidden and its timer stopped, so the
        // list is brought up to date before the current preset is looked up in it.
        rescanIfChanged();
        showCurrentPreset();
        if (! isTimerRunning())
            startTimer (16);
        return;
    }

    // Hiding the page ends whatever was half done: the dialog, the mix gesture, the delete
    // question and the search. The category and bank filters are kept for the next visit.
    stopTimer();
    if (saveDialogOpen)
        closeSaveDialog();
    backHover = false;
    // The glow is set to 0 directly, because the timer that would fade it has stopped.
    backGlow = 0.0f;
    releaseMixGesture();
    pendingDeleteKey = {};
    failedDeleteKey = {};
    deleteHover = yesHover = noHover = false;
    const bool wasTyping = searchTyping;
    searchText = {};
    searchTyping = false;
    highlightedRow = -1;
    searchHover = false;
    searchGlow = 0.0f;
    // Passing true includes the child fields, so a focus held by one of them is given back too.
    if (hasKeyboardFocus (true))
        giveAwayKeyboardFocus();
    if (wasTyping)
        repaint();
    freeLayers();
}
