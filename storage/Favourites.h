#pragma once

#include <juce_core/juce_core.h>

// "favorites.txt" in the preset root: the lasting record of the favourite presets, one key
// per line, shared by every instance. The in-memory bits live in the processor.
namespace morvel
{
inline constexpr const char* favouritesFileName = "favorites.txt";

// The keys listed in the file (trailing CRs removed, empty lines dropped). False when the
// file exists but cannot be read, so that nobody overwrites what they could not read.
bool readFavouriteKeys (juce::StringArray& keys);

// Removes every line equal to a key to remove, then appends each key to add that is not
// listed yet; rewrites the file (CR LF between lines, none after the last) only when the
// list changed or the file is missing. Keys holding a line break cannot be stored and are
// not added.
void saveFavourites (const juce::StringArray& keysToAdd, const juce::StringArray& keysToRemove);
} // namespace morvel
