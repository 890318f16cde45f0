#pragma once

#include "editor/pages/DisplayGlass.h"
#include "editor/pages/PresetFolderWatch.h"
#include "editor/pages/PresetSearch.h"
#include "editor/pages/PresetShuffle.h"
#include "editor/toolkit/LayerCache.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

struct EditorContext;
class MorvelAudioProcessor;
class MorvelTourDemoRig;

// The preset browser page: a ranked, filtered view of the processor's preset list with
// search, category chips, favourites, shuffle and single-click loading, the save dialog and
// the inline delete confirmation, the expansion banks panel, the page's mix bar and footer.
// Message thread. Behaviour in MorvelPresetView.cpp (list, search, input, timer),
// MorvelPresetDialogs.cpp (save and delete), MorvelPresetBanks.cpp (banks, mix bar);
// drawing in MorvelPresetViewDrawing.cpp.
class MorvelPresetView : public juce::Component,
                         public juce::Timer
{
public:
    using PresetRowInfo = morvel::PresetRowInfo;
    using MatchMarks = morvel::MatchMarks;

    MorvelPresetView();
    ~MorvelPresetView() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusLost (FocusChangeType) override;
    void timerCallback() override;

    // Text fields of the save dialog: input upper-cased and cut so that the text never
    // exceeds maximumLength characters (typing over a selection may use its room).
    class UpperCaseFilter : public juce::TextEditor::InputFilter
    {
    public:
        explicit UpperCaseFilter (int maximumLength) : maximum (maximumLength) {}
        juce::String filterNewText (juce::TextEditor&, const juce::String& newInput) override;

    private:
        int maximum;
    };

    // --- operations other views, the editor and the tour use
    // Copies the favourite bits (and the mix value) from the processor; sizes the per-preset arrays.
    void syncFavourites();
    // Lifts the search and filters that hide the current preset and scrolls it into view.
    void showCurrentPreset();
    // Rescans the preset folders when they changed on disk, keeping the bank filter by name.
    void rescanIfChanged();

    // --- list and ranking
    PresetRowInfo presetInfo (int index) const;
    bool passesFilters (int index, int category, bool favourite) const;
    juce::String orderCacheKey() const;
    juce::String normalisedSearchText() const;
    void updateVisibleOrder();
    int rowOfPreset (int index); // -1 when the preset has no row
    juce::String completionForSearch();
    int visibleRowCount();
    float maxListScroll();

    // --- actions
    void selectPreset (int index);
    void shufflePresets();
    void unshufflePresets();
    void toggleFavouriteAt (int index);
    void setSearchText (const juce::String& text);
    void beginSearchTyping();
    void endSearchTyping();
    void updateSearchHover (juce::Point<float> point);
    void repaintSearchHeader();
    void scrollRowIntoView (int row);
    void scrollToPreset (int index);
    void openSaveDialog();
    void closeSaveDialog();
    void updateOverwriteState (bool refreshPicks);
    void saveFromDialog();
    void deletePresetByKey (const juce::String& key);
    void activateBank (int bank);
    void clickBank (int bank);
    void repaintMixBar();

    // --- links, set by the editor
    EditorContext* context = nullptr;
    MorvelAudioProcessor* processor = nullptr;
    std::function<void()> onClose; // GO BACK
    // Opens a folder or an https link in the desktop (platform::openInDesktop unless replaced).
    std::function<bool (const juce::String&)> launcher;

    // --- list and filter state
    std::vector<std::uint8_t> favouriteFlags; // one per preset: the page's idea of the preset count
    std::vector<juce::Rectangle<float>> rowRects, starRects;
    int categoryFilter = -1; // -1 all, 0 favourites, 1..23 a category
    int bankFilter = -1;     // -1 all, else a bank index
    std::vector<int> visibleOrder;
    std::vector<MatchMarks> rowMarks;
    bool closeMatches = false;
    juce::String orderKey { "\x01" };
    int shuffleCounter = 0;
    std::uint64_t shuffleSeed = 0; // drand48 state of the shuffle
    float listScroll = 0.0f; // artwork pixels
    int lastSeenPreset = -1000;

    // --- search state
    juce::String searchText;
    bool searchTyping = false;
    bool searchHover = false;
    float searchGlow = 0.0f;
    int highlightedRow = -1;
    bool caretVisible = false;
    juce::uint32 caretStartMs = 0;
    juce::Rectangle<float> searchBounds, clearBounds;
    bool clearHover = false;
    float countX = 1437.0f; // artwork pixels

    // --- hover and animation state
    bool backHover = false;
    float backGlow = 0.0f;
    bool saveButtonHover = false;
    float saveButtonGlow = 0.0f;
    bool shuffleHover = false;
    float shuffleGlow = 0.0f;
    bool nameHeaderHover = false;
    int hoveredChip = -1;
    int hoveredPreset = -1;
    bool shuffleAnimating = false;
    float shuffleProgress = 0.0f;
    float shuffleFlip = 1.0f;
    bool rightButtonDown = false;
    int scrollbarDrag = -1; // 0 list, 1 chips, 2 banks
    int tickCount = 0;

    // --- rectangles from the last paint
    juce::Rectangle<float> backBounds, saveButtonBounds, shuffleBounds, nameHeaderBounds;
    std::array<juce::Rectangle<float>, 24> chipRects {};
    juce::Rectangle<float> chipsScrollbarBounds, listScrollbarBounds;

    // --- category chips
    std::array<int, 24> chipSequence {};
    std::array<bool, 24> chipRowStarts {};
    bool chipsLaidOut = false;
    float chipsScroll = 0.0f;
    float chipsHeight = 0.0f; // artwork pixels

    // --- save dialog
    bool saveDialogOpen = false;
    bool saveFailed = false;
    juce::TextEditor nameField, authorField;
    int firstPick = -1, secondPick = -1;
    int savedFirstPick = -1, savedSecondPick = -1;
    juce::String overwriteKey;
    juce::Rectangle<float> dialogSaveBounds, dialogCancelBounds;
    std::array<juce::Rectangle<float>, 24> dialogChipRects {};
    bool dialogSaveHover = false, dialogCancelHover = false;
    int hoveredDialogChip = -1;

    // --- delete confirmation
    juce::String pendingDeleteKey, failedDeleteKey;
    juce::Rectangle<float> deleteBounds, yesBounds, noBounds, confirmRowBounds;
    bool deleteHover = false, yesHover = false, noHover = false;

    // --- banks panel, mix bar, footer
    float banksScroll = 0.0f; // artwork pixels
    std::vector<juce::Rectangle<float>> bankRowRects, activateRects;
    juce::Rectangle<float> banksScrollbarBounds;
    int hoveredActivate = -1, hoveredBank = -1;
    float mixValue = 0.833f;
    bool mixDragging = false;
    float lastMixValue = -1.0f;
    juce::RangedAudioParameter* heldMixParameter = nullptr;
    juce::Rectangle<float> badgeBounds;
    bool badgeHover = false;

    // The periodic look at the preset folders, off the message thread.
    PresetFolderWatch folderWatch;

    // Bytes the page's drawn layers hold now (none while it is hidden).
    std::size_t layerBytes() const noexcept;

    // --- images
    morvel::DisplayGlassCover glassCover; // plain glass over the main screen's wells
    juce::Image backArrow, favouriteStar, plainStar, activeFavStar;
    std::unique_ptr<juce::Drawable> footerIcon;

    // --- layout helpers (artwork pixels unless noted)
    void layoutCategoryChips();
    float chipsContentHeight();
    float maxChipsScroll();
    int chipAt (juce::Point<float> p) const;
    int activateButtonAt (juce::Point<float> p) const;
    int bankRowAt (juce::Point<float> p) const;
    bool banksScrollable() const;
    float maxBanksScroll() const;
    void dragScrollbar (float pointerY);

private:
    friend class MorvelTourDemoRig;

    // What the page draws over the glass (which keeps its own copies), copied 1:1 after its
    // first paint at a scale: one layer per block that changes with its own state (each keyed by what it shows, and holding the
    // hit rectangles of its last drawing). The caret, the mix bar and the footer logo are drawn
    // over them. Freed while the page is hidden.
    morvel::LayerCache backLayer, sideLayer, chipsLayer, banksLayer, headerLayer, saveButtonLayer, listLayer,
        dialogLayer, footerLayer;
    float caretX = 964.0f, caretSize = 72.257f; // artwork pixels, from the header's last drawing

    void freeLayers();
    std::uint64_t banksLayerKey() const;
    std::uint64_t dialogLayerKey() const;
    std::uint64_t listLayerKey();

    // The context's current preset and the processor's selected one; loads nothing. Needs a context.
    void setCurrentPreset (int index);
    void setUpDialogField (juce::TextEditor& field, int maximumLength, const juce::String& emptyText);
    bool isCurrentUserPreset (int index) const;
    juce::String keyOf (int index) const;
    bool favouriteFlag (int index) const;
    void restartCaret();
    bool handleSearchKey (const juce::KeyPress& key);
    bool handleDeleteClick (juce::Point<float> p); // true when the click ends there
    void handleDialogClick (juce::Point<float> p);
    void updateDialogHover (juce::Point<float> p);
    void updateCursor (juce::Point<float> p);
    void releaseMixGesture();
    bool launch (const juce::String& target);

    // Drawing (MorvelPresetViewDrawing.cpp).
    void drawCategoryChips (juce::Graphics&);
    void drawCategoryChip (juce::Graphics&, juce::Rectangle<float> r, int category, bool active, bool hovered) const;
    void drawSearchHeader (juce::Graphics&);
    juce::Rectangle<float> searchTitleBounds (const juce::String& text, float size) const;
    void drawSearchCaret (juce::Graphics&, float x, float size, float alpha) const;
    void drawPresetList (juce::Graphics&);
    void drawPresetRows (juce::Graphics&);
    void drawShuffleButton (juce::Graphics&);
    float drawMarkedText (juce::Graphics&, const juce::String& text, const std::vector<std::uint8_t>& marks,
                          float size, float x, float y, float w, float h) const;
    void drawEngineDots (juce::Graphics&, int engineMask, int engineMarks, float x, float y) const;
    void drawDeleteControls (juce::Graphics&, int preset, float top, juce::Rectangle<float> rowRect);
    juce::Rectangle<float> drawTextButton (juce::Graphics&, const juce::String& label, float x, float top, bool hovered,
                                           juce::Rectangle<float> rowRect) const;
    void drawSaveDialog (juce::Graphics&);
    void drawDialogField (juce::Graphics&, const juce::String& label, float x, float width) const;
    void drawDialogChips (juce::Graphics&);
    void drawBanksPanel (juce::Graphics&);
    void drawPageFooter (juce::Graphics&);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvelPresetView)
};

namespace morvel
{
// The TYPE column: category names joined by ", " with their marks (two unmarked characters
// per separator); no marks when no category character is marked.
struct TypeColumnText
{
    juce::String text;
    std::vector<std::uint8_t> marks;
};
TypeColumnText typeColumnText (const PresetRowInfo& info, const MatchMarks& marks);

// A bank name upper-cased and cut to its row: at most 424 artwork pixels for an installed bank
// (ACTIVE beside it), 360 for one that shows ACTIVATE; no trailing space is left.
juce::String fitBankName (const juce::String& name, bool installed);

// The shuffle icon: two crossing arrows from artwork x to x + 37.8, the second with a gap where
// it passes under the first; in design units.
juce::Path shuffleArrowPath (float countX);
} // namespace morvel
