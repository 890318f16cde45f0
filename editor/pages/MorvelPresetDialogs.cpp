/*
 * Runs the save dialog and the delete confirmation of the preset page. While the dialog is open, a
 * change of the name looks up whether a user preset of that name exists; overwriteKey holds the
 * match, and the category picks follow it. Saving looks the name up once more, hands everything to
 * the processor and then makes the saved preset current. Deletion takes two clicks: the first
 * stores the current preset's key in pendingDeleteKey, the second must hit yesBounds, and the key
 * is compared again before anything is removed.
 */
#include "editor/pages/MorvelPresetView.h"

#include "editor/pages/PresetViewGeometry.h"
#include "editor/shell/EditorContext.h"
#include "editor/toolkit/ViewToolkit.h"
#include "processor/MorvelAudioProcessor.h"
#include "storage/PresetNames.h"

namespace geo = morvel::geometry::presets;

// ---------------------------------------------------------------------------------------
// Save dialog

void MorvelPresetView::openSaveDialog()
{
    saveDialogOpen = true;
    saveFailed = false;
    firstPick = secondPick = -1;
    // Without a notification onTextChange stays silent, so updateOverwriteState does not run on a
    // half-reset dialog.
    nameField.setText ({}, juce::dontSendNotification);
    overwriteKey = {};
    pendingDeleteKey = {};
    failedDeleteKey = {};
    authorField.setText ("USER", juce::dontSendNotification);

    for (auto* field : { &nameField, &authorField })
    {
        field->setFont (morvel::getDisplayFont (9.95f, 0.0688f));
        field->applyFontToAllText (morvel::getDisplayFont (9.95f, 0.0688f));
    }
    nameField.setBounds (juce::Rectangle<float> (geo::kNameField.x, geo::kNameField.y, geo::kNameField.w,
                                                 geo::kNameField.h).toNearestInt());
    authorField.setBounds (juce::Rectangle<float> (geo::kAuthorField.x, geo::kAuthorField.y, geo::kAuthorField.w,
                                                   geo::kAuthorField.h).toNearestInt());
    nameField.setVisible (true);
    authorField.setVisible (true);
    // JUCE expects a component to be on screen before it grabs the focus.
    if (isShowing())
        nameField.grabKeyboardFocus();
    repaint();
}

void MorvelPresetView::closeSaveDialog()
{
    saveDialogOpen = false;
    overwriteKey = {};
    nameField.setVisible (false);
    authorField.setVisible (false);
    // The keyboard the fields had goes back to the host, not to the page.
    if (hasKeyboardFocus (true) && ! searchTyping)
        giveAwayKeyboardFocus();
    dialogSaveHover = dialogCancelHover = false;
    hoveredDialogChip = -1;
    repaint();
}

// Looks up the preset that the typed name would overwrite. With refreshPicks the category picks
// change too, but only when the match itself changes, so chips the user has clicked since then
// survive further calls with the same match.
void MorvelPresetView::updateOverwriteState (bool refreshPicks)
{
    const auto previous = overwriteKey;
    const juce::String key = saveDialogOpen && processor != nullptr
                                 ? processor->findUserPresetKeyByName (nameField.getText(),
                                                                       context != nullptr ? context->currentPresetIndex : -1)
                                 : juce::String();
    overwriteKey = key;
    if (! refreshPicks || key == previous)
        return;

    // The user's own picks are stored only on the step from no match to a match. Going from one
    // match straight to another leaves the stored ones alone, so they come back once the name
    // matches nothing.
    if (previous.isEmpty())
    {
        savedFirstPick = firstPick;
        savedSecondPick = secondPick;
    }
    if (key.isNotEmpty())
    {
        firstPick = secondPick = -1;
        const int index = processor->findPresetByKey (key);
        if (index >= 0 && index < (int) processor->presets.size())
        {
            const auto& entry = processor->presets[(size_t) index];
            for (const int category : { entry.cat0, entry.cat1, entry.cat2 })
            {
                // Categories 5, 5, 9 become picks 5 and 9. Values outside 2 to 23 are skipped, and
                // a third distinct one finds no free slot.
                if (category < 2 || category > 23 || category == firstPick)
                    continue;
                if (firstPick < 0)
                    firstPick = category;
                else if (secondPick < 0)
                    secondPick = category;
            }
        }
    }
    else
    {
        firstPick = savedFirstPick;
        secondPick = savedSecondPick;
    }
}

void MorvelPresetView::saveFromDialog()
{
    if (processor == nullptr)
        return;
    // The preset library cleans and limits the name itself; the field's limit is only the layout's.
    const auto name = morvel::trimText (nameField.getText());
    if (name.isEmpty())
        return;
    auto author = morvel::trimText (authorField.getText());
    if (author.isEmpty())
        author = "USER";

    // The key is looked up afresh in case the presets changed since the last keystroke; false
    // keeps the picks as the user left them.
    updateOverwriteState (false);
    const int index = processor->saveUserPreset (name, firstPick, secondPick, author, overwriteKey);
    if (index < 0)
    {
        saveFailed = true;
    }
    else
    {
        saveFailed = false;
        closeSaveDialog();
        if (context != nullptr)
        {
            setCurrentPreset (index);
            if (context->onStateChanged)
                context->onStateChanged();
            // A search or filter that would hide what was just saved is lifted.
            showCurrentPreset();
        }
    }
    repaint();
}

void MorvelPresetView::handleDialogClick (juce::Point<float> p)
{
    if (dialogCancelBounds.contains (p))
    {
        closeSaveDialog();
        return;
    }
    if (dialogSaveBounds.contains (p))
    {
        saveFromDialog();
        return;
    }
    for (int i = 0; i < (int) dialogChipRects.size(); ++i)
    {
        if (! dialogChipRects[(size_t) i].contains (p))
            continue;
        // A picked chip is released, otherwise the first free slot takes it; with both slots full
        // the click changes no pick. Releasing the first pick does not move the second one up.
        if (i == firstPick)
            firstPick = -1;
        else if (i == secondPick)
            secondPick = -1;
        else if (firstPick < 0)
            firstPick = i;
        else if (secondPick < 0)
            secondPick = i;
        repaint();
        return;
    }
}

void MorvelPresetView::updateDialogHover (juce::Point<float> p)
{
    int chip = -1;
    for (int i = 0; i < (int) dialogChipRects.size(); ++i)
        if (dialogChipRects[(size_t) i].contains (p))
            chip = i;
    const bool save = dialogSaveBounds.contains (p), cancel = dialogCancelBounds.contains (p);
    if (chip != hoveredDialogChip || save != dialogSaveHover || cancel != dialogCancelHover)
    {
        hoveredDialogChip = chip;
        dialogSaveHover = save;
        dialogCancelHover = cancel;
        repaint();
    }
}

// ---------------------------------------------------------------------------------------
// Delete confirmation

void MorvelPresetView::deletePresetByKey (const juce::String& key)
{
    if (processor == nullptr || context == nullptr || key.isEmpty())
        return;
    syncFavourites();

    const int i = context->currentPresetIndex;
    // Between question and answer another preset may have become current; then nothing is deleted.
    if (i < 0 || keyOf (i) != key)
        return;

    // The shuffled order is read before the deletion, while its indices still fit the list.
    // Indices above the deleted one drop by one: deleting 2 from 3, 0, 2, 1 leaves 2, 0, 1.
    const bool shuffled = context->isPresetOrderCacheValid();
    std::vector<int> successor;
    if (shuffled)
        for (const int p : context->presetOrderCache)
            if (p != i)
                successor.push_back (p > i ? p - 1 : p);

    if (processor->deleteUserPreset (i))
    {
        if (shuffled)
        {
            context->presetOrderCache = std::move (successor);
            context->presetOrderGeneration = context->presetListGeneration ? context->presetListGeneration() : -1;
        }
        ++shuffleCounter;
        setCurrentPreset (-1);
        if (context->onStateChanged)
            context->onStateChanged();
        hoveredPreset = -1;
        deleteHover = yesHover = noHover = false;
    }
    else
    {
        failedDeleteKey = key;
    }
    repaint();
}

bool MorvelPresetView::handleDeleteClick (juce::Point<float> p)
{
    if (failedDeleteKey.isNotEmpty())
    {
        failedDeleteKey = {};
        repaint();
    }

    if (pendingDeleteKey.isNotEmpty())
    {
        // Any click ends the question, since the key is taken out first. One outside the controls
        // and the confirmation row cancels it and goes on to whatever lies under it.
        const auto key = std::exchange (pendingDeleteKey, juce::String());
        yesHover = noHover = false;
        if (yesBounds.contains (p))
        {
            deletePresetByKey (key);
            return true;
        }
        repaint();
        return noBounds.contains (p) || confirmRowBounds.contains (p);
    }

    if (deleteBounds.contains (p) && processor != nullptr)
    {
        pendingDeleteKey = context != nullptr ? keyOf (context->currentPresetIndex) : juce::String();
        deleteHover = false;
        repaint();
        return true;
    }
    return false;
}
