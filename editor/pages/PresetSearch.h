#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

// The preset browser's search: which presets a typed query finds, how they rank and which
// characters of each row matched. Pure functions over upper-case text; every position and
// length counts characters, not bytes.
namespace morvel
{
// What the ranking looks at of one preset; the defaults stand for an index without an entry.
struct PresetRowInfo
{
    juce::String name;
    juce::String author;        // upper case
    int cat0 = -1, cat1 = -1, cat2 = -1;
    int fxMask = 0;             // bit e: engine e enabled
    bool isPresent = false;     // the index named an entry
    int bankIndex = -1;
};

// The matched parts of one row: a byte per character of the upper-cased name and of each
// category name (1 = matched), and the engines whose names matched.
struct MatchMarks
{
    std::vector<std::uint8_t> nameMarks;
    std::array<std::vector<std::uint8_t>, 3> categoryMarks;
    int engineBits = 0;
};

// Engine names as the search knows them, by engine index.
inline constexpr std::array<const char*, 6> kSearchEngineNames { "GRAIN", "ECHO", "SPACE", "VINYL", "REVERSE", "DRIVE" };

// kind 3: text starts with token; 2: a word after a space or hyphen starts with it (position
// is that word's start); 1: it occurs inside (its first position, or -1 when it only occurs
// once spaces, hyphens and apostrophes are removed from both: the whole text matched); 0: no match.
struct WordMatch
{
    int kind = 0;
    int position = 0;
};
WordMatch matchWord (const juce::String& text, const juce::String& token);

// Levenshtein distance over characters; 9 when the lengths differ by more than 2.
int editDistance (const juce::String& a, const juce::String& b);

// The search text trimmed, with runs of spaces made single.
juce::String normalisedSearchText (const juce::String& searchText);

// The words of a normalised query.
juce::StringArray searchTokens (const juce::String& normalisedQuery);

// The score of a preset for the query's tokens (0: rejected) and its marks. Strict mode
// scores name, category, engine and author matches; close-match mode lets each word of
// three or more letters differ by one or two edits from a name word or category.
int scorePreset (const PresetRowInfo& info, const juce::StringArray& tokens, const juce::String& query,
                 MatchMarks& marks, bool closeMatch);

struct RankedPresets
{
    std::vector<int> order;        // preset indices, best first
    std::vector<MatchMarks> marks; // one per entry of order
    bool closeMatches = false;     // the order came from the close-match pass
};

// Ranks the presets of baseOrder for a normalised query: the strict pass, then, when it found
// nothing and the query has four or more letters besides spaces, the close-match pass. Equal
// scores keep the base order. An empty query keeps the whole base order without marks.
RankedPresets rankPresets (const std::vector<int>& baseOrder, const juce::String& normalisedQuery,
                           const std::function<PresetRowInfo (int)>& infoOf);

// The first upper-cased name among the rows (in order) that is longer than the search text
// and starts with it; empty for an empty search text or one that ends with a space.
juce::String searchCompletion (const juce::String& searchText, const std::vector<int>& rows,
                               const std::function<juce::String (int)>& nameOf);
} // namespace morvel
