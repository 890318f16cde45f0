/*
 * Keeps favourites in two forms: keys in a text file, which outlast changes in preset order, and
 * bits by preset index in the processor. loadFavourites turns the file's keys into bits;
 * toggleFavourite sets a bit and passes the key to saveFavourites, which merges it into the file's
 * current content.
 */
#include "storage/Favourites.h"

#include "processor/MorvelAudioProcessor.h"
#include "storage/PresetFolders.h"
#include "storage/SafeFiles.h"

namespace morvel
{
namespace
{
constexpr size_t maxFavouritesBytes = 8 * 1024 * 1024;

juce::File favouritesFile()
{
    return getPresetRoot().getChildFile (favouritesFileName);
}

// Reading creates nothing.
juce::File favouritesFileLocation()
{
    return presetRootLocation().getChildFile (favouritesFileName);
}
} // namespace

bool readFavouriteKeys (juce::StringArray& keys)
{
    keys.clear();
    const auto file = favouritesFileLocation();
    // A missing file is an empty list, not a failure, so the first favourite can be saved.
    if (! pathExists (file))
        return true;

    juce::String text;
    if (! file.existsAsFile() || ! readBoundedText (file, maxFavouritesBytes, text, true))
        return false;

    keys = splitLinesKeepingEmpty (text);
    // With false, lines made up of spaces alone are kept.
    keys.removeEmptyStrings (false);
    return true;
}

// The file is read afresh on each save, so keys added earlier by other instances are kept.
void saveFavourites (const juce::StringArray& keysToAdd, const juce::StringArray& keysToRemove)
{
    juce::StringArray lines;
    if (! readFavouriteKeys (lines))
        return;

    const auto before = lines;
    for (const auto& key : keysToRemove)
        lines.removeString (key, false);
    for (const auto& key : keysToAdd)
        if (key.isNotEmpty() && ! key.containsAnyOf ("\r\n") && ! lines.contains (key, false))
            lines.add (key);

    const auto file = favouritesFile();
    if (lines != before || ! file.existsAsFile())
        replaceWithCrLfText (file, lines.joinIntoString ("\n"));
}
} // namespace morvel

void MorvelAudioProcessor::loadFavourites()
{
    juce::StringArray keys;
    if (! morvel::readFavouriteKeys (keys) || keys.isEmpty())
        return;

    const juce::ScopedLock lock (presetLock);
    // The lookup is built before the spin lock is taken, which keeps that lock short. Keys without
    // a matching preset set no bit but stay in the file.
    const auto indices = morvel::firstIndexByKey (presets);
    const juce::SpinLock::ScopedLockType favouritesGuard (favouritesLock);
    for (const auto& key : keys)
        if (const auto found = indices.find (key); found != indices.end())
            favourites.setBit (found->second);
}

void MorvelAudioProcessor::toggleFavourite (int index, bool on)
{
    if (index < 0 || isDemoInstance)
        return;

    juce::String key;
    {
        const juce::ScopedLock lock (presetLock);
        // The key is copied under the lock so that the file can be written after both locks are
        // released.
        key = morvel::presetKeyAt (presets, index);
    }
    {
        const juce::SpinLock::ScopedLockType favouritesGuard (favouritesLock);
        favourites.setBit (index, on);
    }

    if (key.isNotEmpty())
        morvel::saveFavourites (on ? juce::StringArray (key) : juce::StringArray(),
                                on ? juce::StringArray() : juce::StringArray (key));
    notifyHostAllChanged();
}
