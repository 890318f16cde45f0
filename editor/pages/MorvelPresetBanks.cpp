/*
 * Handles the bank panel of the preset page: hit tests for its rows and buttons, its scroll range,
 * the clicks on it, and the refresh after the preset folders change on disk. A click on a filled
 * bank sets bankFilter, the index into processor->presetBanks that the list filter reads; a click
 * on an empty one may open its shop page. Because a rescan can give that index another meaning,
 * the refresh carries the filter over by bank name.
 */
#include "editor/pages/MorvelPresetView.h"

#include "editor/pages/PresetViewGeometry.h"
#include "editor/shell/EditorContext.h"
#include "processor/MorvelAudioProcessor.h"
#include "storage/PresetFolders.h"

namespace geo = morvel::geometry::presets;

namespace
{
bool insideBanksPanel (juce::Point<float> p)
{
    // Rows and buttons count as hit only inside this window, whatever their own rectangles say.
    // The left and top edges belong to it, the right and bottom ones do not.
    return p.x >= geo::kBanksArea.x && p.x < 273.96f && p.y >= geo::kBanksArea.y && p.y < 293.86f;
}

// Only the shop pages the program itself names are opened.
bool isBuiltInBankLink (const juce::String& link)
{
    if (! link.startsWith ("https://"))
        return false;
    for (const auto& bank : morvel::builtInPresetBanks())
        if (bank.link == link)
            return true;
    return false;
}
} // namespace

void MorvelPresetView::rescanIfChanged()
{
    if (processor == nullptr)
        return;

    // The name has to be read before the rescan, which may renumber the banks.
    juce::String filteredBank;
    if (bankFilter >= 0 && bankFilter < (int) processor->presetBanks.size())
        filteredBank = processor->presetBanks[(size_t) bankFilter].name;

    if (! processor->rescanPresetsIfChanged())
        return;

    bankFilter = -1;
    if (filteredBank.isNotEmpty())
        for (int i = 0; i < (int) processor->presetBanks.size(); ++i)
        {
            const auto& bank = processor->presetBanks[(size_t) i];
            // A bank that is gone or has no presets left leaves the filter at -1, so the list is
            // not narrowed to nothing.
            if (bank.name == filteredBank && bank.presetCount >= 1)
                bankFilter = i;
        }

    hoveredPreset = hoveredActivate = hoveredBank = -1;
    if (context != nullptr)
    {
        context->currentPresetIndex = processor->selectedPreset.load();
        if (context->onStateChanged)
            context->onStateChanged();
    }
    updateOverwriteState (true);
    repaint();
}

bool MorvelPresetView::banksScrollable() const
{
    return processor != nullptr && processor->presetBanks.size() > 3;
}

float MorvelPresetView::maxBanksScroll() const
{
    const int banks = processor != nullptr ? (int) processor->presetBanks.size() : 0;
    // Five banks leave two out of view, so the range is two row pitches; three or fewer give 0.
    return juce::jmax (0.0f, (float) (banks - 3) * geo::kBankRowPitchArt);
}

int MorvelPresetView::activateButtonAt (juce::Point<float> p) const
{
    if (! insideBanksPanel (p))
        return -1;
    for (int i = 0; i < (int) activateRects.size(); ++i)
        if (activateRects[(size_t) i].contains (p))
            return i;
    return -1;
}

int MorvelPresetView::bankRowAt (juce::Point<float> p) const
{
    if (! insideBanksPanel (p))
        return -1;
    for (int i = 0; i < (int) bankRowRects.size(); ++i)
        if (bankRowRects[(size_t) i].contains (p))
            return i;
    return -1;
}

void MorvelPresetView::activateBank (int)
{
    // The tour's demo writes nothing into the user's folders.
    if (processor == nullptr || processor->isDemoInstance)
        return;
    morvel::writeExpansionsReadme();
    const auto folder = morvel::getExpansionsFolder();
    // Whatever else sits at that path (a file, a link to a program) is never started.
    if (folder.getFullPathName().isNotEmpty() && folder.isDirectory())
        launch (folder.getFullPathName());
}

void MorvelPresetView::clickBank (int bank)
{
    if (processor == nullptr || bank < 0 || bank >= (int) processor->presetBanks.size())
        return;
    const auto& record = processor->presetBanks[(size_t) bank];
    if (record.presetCount < 1)
    {
        if (isBuiltInBankLink (record.link))
            launch (record.link);
        return;
    }
    // A second click on the bank already filtered by turns the filter off.
    bankFilter = bankFilter == bank ? -1 : bank;
    listScroll = 0.0f;
    repaint();
}

void MorvelPresetView::repaintMixBar()
{
    if (isVisible())
        repaint (juce::Rectangle<float> (geo::kMixReadout.x, geo::kMixReadout.y, geo::kMixReadout.w, geo::kMixReadout.h)
                     .getSmallestIntegerContainer());
}
