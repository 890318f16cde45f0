/*
 * Lets preset tests build a processor over the fixture's folders and read back its list and
 * favourites as keys. Keys are compared because an index moves whenever the sorted list changes.
 */
#pragma once

#include "processor/MorvelAudioProcessor.h"
#include "tests/storage/StorageFixture.h"

#include <memory>

namespace morvel::test
{
// A storage fixture that builds a processor over its folders, which syncs, scans and loads
// the favourites as every construction does.
class PresetLibraryFixture : public StorageFixture
{
protected:
    // Files that the first scan should find must be on disk before this call.
    std::unique_ptr<MorvelAudioProcessor> makeProcessor()
    {
        return std::make_unique<MorvelAudioProcessor>();
    }

    juce::File user() const { return presetRoot.getChildFile ("User"); }
    juce::File factory() const { return presetRoot.getChildFile ("Factory"); }
    juce::File expansions() const { return presetRoot.getChildFile ("Expansions"); }

    static int indexOfKey (const MorvelAudioProcessor& p, const juce::String& key)
    {
        return p.findPresetByKey (key);
    }

    static juce::StringArray keysInOrder (const MorvelAudioProcessor& p)
    {
        juce::StringArray keys;
        for (const auto& entry : p.presets)
            keys.add (entry.key);
        return keys;
    }

    // Takes favouritesLock itself, so the caller must not already hold it: a JUCE spin lock is not
    // re-entrant.
    static juce::StringArray favouriteKeys (MorvelAudioProcessor& p)
    {
        juce::StringArray keys;
        const juce::SpinLock::ScopedLockType lock (p.favouritesLock);
        // Set bits are indexes into presets. A bit beyond the end becomes text such as "#7", so a
        // stale favourite fails the comparison instead of reading out of range.
        for (int i = p.favourites.findNextSetBit (0); i >= 0; i = p.favourites.findNextSetBit (i + 1))
            keys.add (i < (int) p.presets.size() ? p.presets[(size_t) i].key : "#" + juce::String (i));
        return keys;
    }

    juce::String favouritesFileText() const
    {
        return presetRoot.getChildFile ("favorites.txt").loadFileAsString();
    }
};
} // namespace morvel::test
