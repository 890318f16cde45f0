/*
 * Turns a typed query into an ordered list of presets with a highlight mark per matched character.
 * rankPresets splits the query into tokens and has scorePreset rate each preset of the base order;
 * scorePreset decodes the texts to UTF-32, then passes each token to either the strict or the
 * close-match scorer. A token that scores 0 rejects the whole preset, otherwise the token scores
 * add up. Comparison is case-sensitive: names and authors are upper-cased here but the query is
 * not, so it has to arrive in upper case.
 */
#include "editor/pages/PresetSearch.h"

#include "storage/PresetCategories.h"
#include "storage/PresetNames.h"

#include <algorithm>
#include <numeric>
#include <string>

namespace morvel
{
namespace
{
// One array element per character lets positions from the matching code index the mark vectors
// directly.
std::u32string codePoints (const juce::String& text)
{
    std::u32string out;
    out.reserve ((size_t) text.length());
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        out.push_back ((char32_t) p.getAndAdvance());
    return out;
}

bool startsWithAt (const std::u32string& text, size_t at, const std::u32string& token)
{
    // The bound has to be tested first, because compare throws when at lies beyond the end of the
    // text.
    return at <= text.size() && text.compare (at, token.size(), token) == 0;
}

std::u32string withoutSeparators (const std::u32string& text)
{
    std::u32string out;
    for (const auto c : text)
        if (c != U' ' && c != U'-' && c != U'\'')
            out.push_back (c);
    return out;
}

// Tries the kinds from strongest to weakest and returns the first that fits, so "SPA" in "DARK
// SPACE" gives kind 2 at position 5, not kind 1.
WordMatch matchCodePoints (const std::u32string& text, const std::u32string& token)
{
    if (startsWithAt (text, 0, token))
        return { 3, 0 };

    for (size_t i = 1; i < text.size(); ++i)
        if ((text[i - 1] == U' ' || text[i - 1] == U'-') && startsWithAt (text, i, token))
            return { 2, (int) i };

    if (const auto at = text.find (token); at != std::u32string::npos)
        return { 1, (int) at };

    // Reduced, "LO-FI" contains "LOFI". Indices into the reduced text do not fit the original,
    // hence position -1. The minimum of two characters matters: a token such as "-" reduces to
    // nothing, and an empty string is found in every text.
    const auto reducedToken = withoutSeparators (token);
    if (reducedToken.size() >= 2 && withoutSeparators (text).find (reducedToken) != std::u32string::npos)
        return { 1, -1 };
    return {};
}

// Two rows of the distance table; words of up to 31 characters need no allocation.
int distanceRows (const std::u32string& a, const std::u32string& b, int* previous, int* current)
{
    const auto la = a.size(), lb = b.size();
    // Turning an empty prefix of a into the first j characters of b takes j insertions.
    std::iota (previous, previous + lb + 1, 0);
    for (size_t i = 1; i <= la; ++i)
    {
        current[0] = (int) i;
        for (size_t j = 1; j <= lb; ++j)
        {
            const int substitute = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            current[j] = std::min ({ previous[j] + 1, current[j - 1] + 1, substitute });
        }
        // Only the local pointers are swapped. After the last swap previous points to the finished
        // row, which is also right when a is empty and the loop never runs.
        std::swap (previous, current);
    }
    return previous[lb];
}

int distance (const std::u32string& a, const std::u32string& b)
{
    // The length difference is a lower bound for the distance, so beyond 2 no table is needed. The
    // 9 exceeds the largest allowance used in close matching, which is 2.
    const auto la = a.size(), lb = b.size();
    if ((la > lb ? la - lb : lb - la) > 2)
        return 9;

    constexpr size_t shortLength = 32;
    // A row needs lb + 1 entries, so 31 characters just fill the 32 of the stack arrays.
    if (lb < shortLength)
    {
        int previous[shortLength], current[shortLength];
        return distanceRows (a, b, previous, current);
    }
    std::vector<int> previous (lb + 1), current (lb + 1);
    return distanceRows (a, b, previous.data(), current.data());
}

// The category names as code points, made once; empty for an index outside 0..23.
const std::u32string& categoryCodePoints (int index)
{
    static const auto names = []
    {
        std::array<std::u32string, presetCategoryNames.size()> out;
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = codePoints (presetCategoryNames[i]);
        return out;
    }();
    static const std::u32string none;
    // An unset category index of -1 ends up with the empty text, which both scorers skip.
    return index >= 0 && index < (int) names.size() ? names[(size_t) index] : none;
}

// The engine names as code points, made once.
const std::array<std::u32string, 6>& engineNameCodePoints()
{
    static const auto names = []
    {
        std::array<std::u32string, 6> out;
        for (size_t e = 0; e < out.size(); ++e)
            out[e] = codePoints (kSearchEngineNames[e]);
        return out;
    }();
    return names;
}

// A word of a name or a category is close to a token of t characters when it is within d
// edits of it, or when its first t characters are.
bool isCloseWord (const std::u32string& word, const std::u32string& token, int allowed)
{
    if (distance (word, token) <= allowed)
        return true;
    // Lets an unfinished word match: for "GRENU" against "GRANULAR" the full words are too far
    // apart, but the first five letters "GRANU" are one edit away.
    return word.size() > token.size() && distance (word.substr (0, token.size()), token) <= allowed;
}

// Marks [position, position + length) clipped to the field; position -1 marks all of it.
void mark (std::vector<std::uint8_t>& marks, int position, int length)
{
    if (position < 0)
    {
        std::fill (marks.begin(), marks.end(), std::uint8_t { 1 });
        return;
    }
    const int end = std::min ((int) marks.size(), position + length);
    for (int i = position; i < end; ++i)
        marks[(size_t) i] = 1;
}

// A text to search and the marks that belong to it. The marks are not owned and need one entry per
// character of text before a match is marked.
struct Field
{
    std::u32string text;
    std::vector<std::uint8_t>* marks = nullptr;
};

// Finds the best field for one token and marks only that one. The weakest name match (60) outranks
// the strongest category match (45), so a category counts only when the name does not match at
// all.
int scoreStrictToken (const std::u32string& token, const Field& name, const std::array<Field, 3>& categories,
                      int engineMask, const std::u32string& author, MatchMarks& marks)
{
    int best = 0;
    const Field* where = nullptr;
    int position = 0;
    int engine = -1;

    if (const auto m = matchCodePoints (name.text, token); m.kind >= 1)
    {
        static constexpr int nameScores[] = { 0, 60, 85, 100 };
        best = nameScores[m.kind];
        where = &name;
        position = m.position;
    }

    for (const auto& category : categories)
    {
        if (category.text.empty())
            continue;
        if (const auto m = matchCodePoints (category.text, token); m.kind >= 1)
        {
            static constexpr int categoryScores[] = { 0, 25, 40, 45 };
            // The strict comparison leaves the earlier category in place when two score the same.
            if (categoryScores[m.kind] > best)
            {
                best = categoryScores[m.kind];
                where = &category;
                position = m.position;
            }
        }
    }

    if (token.size() >= 2)
    {
        // An engine replaces a category match inside a word (25) but not one at a word start (40
        // or 45). Setting best to 35 also closes the condition, so the first enabled engine in
        // index order wins.
        for (int e = 0; e < (int) kSearchEngineNames.size(); ++e)
            if ((engineMask & (1 << e)) != 0 && best < 35
                && startsWithAt (engineNameCodePoints()[(size_t) e], 0, token))
            {
                best = 35;
                where = nullptr;
                engine = e;
            }

        // The lowest score above is 25, so the author is consulted only when nothing else matched.
        // There are no author marks, hence the direct return.
        if (best < 20 && startsWithAt (author, 0, token))
            return 20;
    }

    if (best == 0)
        return 0;
    if (engine >= 0 && where == nullptr)
        marks.engineBits |= 1 << engine;
    else if (where != nullptr)
        mark (*where->marks, position, (int) token.size());
    return best;
}

// Returns at the first name word that is close enough, not the closest one, and tries the
// categories only after the whole name.
int scoreCloseToken (const std::u32string& token, const Field& name, const std::array<Field, 3>& categories)
{
    const int t = (int) token.size();
    // One edit in a token of one or two characters would match almost anything, so these must
    // occur in the name as typed, apart from separators.
    if (t < 3)
    {
        const auto m = matchCodePoints (name.text, token);
        if (m.kind == 0)
            return 0;
        mark (*name.marks, m.position, t);
        return 30;
    }

    // Three to six characters may differ by one edit, longer tokens by two.
    const int allowed = t <= 6 ? 1 : 2;
    size_t start = 0;
    for (;;)
    {
        const auto space = name.text.find (U' ', start);
        const auto end = space == std::u32string::npos ? name.text.size() : space;
        // Doubled spaces in a name produce an empty word here; it cannot match, since the token
        // has at least three characters and the length check gives 9.
        if (isCloseWord (name.text.substr (start, end - start), token, allowed))
        {
            mark (*name.marks, (int) start, (int) (end - start));
            return 50;
        }
        if (space == std::u32string::npos)
            break;
        start = space + 1;
    }

    // A category is compared as one text, not word by word, and is marked as a whole.
    for (const auto& category : categories)
        if (! category.text.empty() && isCloseWord (category.text, token, allowed))
        {
            mark (*category.marks, -1, 0);
            return 20;
        }
    return 0;
}
} // namespace

WordMatch matchWord (const juce::String& text, const juce::String& token)
{
    return matchCodePoints (codePoints (text), codePoints (token));
}

int editDistance (const juce::String& a, const juce::String& b)
{
    return distance (codePoints (a), codePoints (b));
}

juce::String normalisedSearchText (const juce::String& searchText)
{
    auto text = trimText (searchText);
    // One replacement only shortens a run: four spaces become two, then one, so it repeats until
    // no pair is left.
    while (text.contains ("  "))
        text = text.replace ("  ", " ");
    return text;
}

juce::StringArray searchTokens (const juce::String& normalisedQuery)
{
    juce::StringArray tokens;
    for (const auto& token : juce::StringArray::fromTokens (normalisedQuery, " ", {}))
        if (trimText (token).isNotEmpty())
            tokens.add (token);
    return tokens;
}

int scorePreset (const PresetRowInfo& info, const juce::StringArray& tokens, const juce::String& query,
                 MatchMarks& marks, bool closeMatch)
{
    const auto name = codePoints (toPresetUpperCase (info.name));
    // Sized by the upper-cased name, because match positions refer to that text. Resetting here
    // lets a caller reuse a MatchMarks object.
    marks.nameMarks.assign (name.size(), 0);
    marks.engineBits = 0;

    const Field nameField { name, &marks.nameMarks };
    std::array<Field, 3> categories;
    const int categoryIndex[3] = { info.cat0, info.cat1, info.cat2 };
    for (size_t k = 0; k < 3; ++k)
    {
        categories[k].text = categoryCodePoints (categoryIndex[k]);
        marks.categoryMarks[k].assign (categories[k].text.size(), 0);
        categories[k].marks = &marks.categoryMarks[k];
    }
    // For an index without an entry the mask is dropped, so no engine name can match.
    const int engineMask = info.isPresent ? info.fxMask : 0;
    const auto author = codePoints (toPresetUpperCase (info.author));

    int total = 0;
    for (const auto& token : tokens)
    {
        const auto t = codePoints (token);
        const int score = closeMatch ? scoreCloseToken (t, nameField, categories)
                                     : scoreStrictToken (t, nameField, categories, engineMask, author, marks);
        // Earlier tokens may already have left marks, so marks mean something only when the
        // returned score is above 0.
        if (score == 0)
            return 0;
        total += score;
    }

    // Rewards the words standing together in the typed order: on the name "DARK SPACE", the query
    // "DARK SPACE" gets 100 + 85 + 50 = 235, while "SPACE DARK" stays at 185.
    if (! closeMatch && tokens.size() >= 2 && name.find (codePoints (query)) != std::u32string::npos)
        total += 50;
    return total;
}

RankedPresets rankPresets (const std::vector<int>& baseOrder, const juce::String& normalisedQuery,
                           const std::function<PresetRowInfo (int)>& infoOf)
{
    RankedPresets ranked;
    if (normalisedQuery.isEmpty())
    {
        ranked.order = baseOrder;
        // Blank marks are still added for each entry, so order and marks keep the same length.
        ranked.marks.resize (baseOrder.size());
        return ranked;
    }

    const auto tokens = searchTokens (normalisedQuery);
    struct Kept
    {
        int index;
        int score;
        MatchMarks marks;
    };
    std::vector<Kept> kept;

    // Appends accepted presets in base order, which the stable sort below relies on for ties.
    const auto pass = [&] (bool closeMatch)
    {
        for (const int p : baseOrder)
        {
            MatchMarks marks;
            const int score = scorePreset (infoOf (p), tokens, normalisedQuery, marks, closeMatch);
            if (score > 0)
                kept.push_back ({ p, score, std::move (marks) });
        }
    };

    pass (false);
    // The second pass runs only on an empty list, so strict and close scores are never ranked
    // against each other.
    if (kept.empty() && normalisedQuery.removeCharacters (" ").length() >= 4)
    {
        pass (true);
        ranked.closeMatches = ! kept.empty();
    }

    std::stable_sort (kept.begin(), kept.end(), [] (const Kept& a, const Kept& b) { return a.score > b.score; });
    for (auto& k : kept)
    {
        ranked.order.push_back (k.index);
        ranked.marks.push_back (std::move (k.marks));
    }
    return ranked;
}

juce::String searchCompletion (const juce::String& searchText, const std::vector<int>& rows,
                               const std::function<juce::String (int)>& nameOf)
{
    if (searchText.isEmpty() || searchText.endsWithChar (' '))
        return {};
    for (const int p : rows)
    {
        const auto name = toPresetUpperCase (nameOf (p));
        // The name must be longer than the text, so a name typed in full offers no completion.
        if (name.length() > searchText.length() && name.startsWith (searchText))
            return name;
    }
    return {};
}
} // namespace morvel
