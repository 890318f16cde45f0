#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

// Text rules of the preset library: upper-casing, case-insensitive order, bank names
// and safe file names. None of them depends on the process locale.
namespace morvel
{
// Upper-cases ASCII, Latin-1 and Latin Extended-A letters; everything else unchanged.
juce::String toPresetUpperCase (const juce::String& text);

// Unicode upper case and letter-or-digit test with fixed (C.UTF-8) rules.
juce::juce_wchar upperCaseCodePoint (juce::juce_wchar c);
bool isLetterOrDigitCodePoint (juce::juce_wchar c);
bool isWhitespaceCodePoint (juce::juce_wchar c);

// Case-insensitive comparison (-1, 0, 1) with fixed rules, for sorting names and paths.
int compareIgnoringCase (const juce::String& a, const juce::String& b);

// The upper-cased code points of a text: comparing two keys orders their texts exactly as
// compareIgnoringCase does, so a sort can convert each text once.
std::u32string upperCaseSortKey (const juce::String& text);

// Sorts items stably by the case-insensitive order of the text that textOf gives for each.
template <typename Item, typename TextOf>
void sortIgnoringCase (Item* begin, Item* end, TextOf&& textOf);

// The text with white space removed from both ends (fixed rules).
juce::String trimText (const juce::String& text);

// Upper-cased letters and digits of a folder or bank name: the part that matches banks.
juce::String bankMatchKey (const juce::String& name);

// A folder name as bank display name: "_" as space, upper case, single spaces; "BANK" when empty.
juce::String bankDisplayName (const juce::String& folderName);

// True for CON, PRN, AUX, NUL, COM0-9, LPT0-9 and COM/LPT with a superscript 1, 2 or 3.
bool isReservedDeviceName (const juce::String& stem);

// The file name base for a trimmed display name: legal on Windows and Linux, not hidden,
// not a device name, "preset" when nothing is left.
juce::String presetBaseFileName (const juce::String& trimmedName);

// base + suffix + extension, with base cut at a character boundary (and re-trimmed) so that
// the whole name fits in maxBytes of UTF-8.
juce::String fitFileName (const juce::String& base, const juce::String& suffix,
                          const juce::String& extension, size_t maxBytes = 255);
template <typename Item, typename TextOf>
void sortIgnoringCase (Item* begin, Item* end, TextOf&& textOf)
{
    const auto count = (size_t) (end - begin);
    std::vector<std::u32string> keys;
    keys.reserve (count);
    for (auto* item = begin; item != end; ++item)
        keys.push_back (upperCaseSortKey (textOf (*item)));

    std::vector<size_t> order (count);
    std::iota (order.begin(), order.end(), size_t { 0 });
    std::stable_sort (order.begin(), order.end(), [&] (size_t a, size_t b) { return keys[a] < keys[b]; });

    std::vector<Item> sorted;
    sorted.reserve (count);
    for (const auto index : order)
        sorted.push_back (std::move (begin[index]));
    std::move (sorted.begin(), sorted.end(), begin);
}
} // namespace morvel
