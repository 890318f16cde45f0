/*
 * Checks the text search behind the preset list and the seeded shuffle that can reorder it. Word
 * matching and edit distance are tested alone first, then through the ranking: a query is
 * normalised, split into tokens, scored against each row of a small library, and the rows come
 * back sorted with marks for the characters to highlight. Upper-casing, separators and letters
 * outside ASCII run through the tables because positions and marks count characters, not bytes.
 * The shuffle is compared with the C library's 48-bit generator, down to the state it leaves
 * behind.
 */
#include "editor/pages/PresetSearch.h"
#include "editor/pages/PresetShuffle.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

namespace
{
using morvel::MatchMarks;
using morvel::PresetRowInfo;

// Builds a row that counts as present. Only the name is read as UTF-8, so an author given here has
// to stay plain ASCII. A category of -1 means none, and fxMask holds one bit per engine.
PresetRowInfo preset (const char* name, int cat0 = -1, int cat1 = -1, int fxMask = 0, const char* author = "")
{
    PresetRowInfo info;
    info.name = juce::CharPointer_UTF8 (name);
    info.author = author;
    info.cat0 = cat0;
    info.cat1 = cat1;
    info.fxMask = fxMask;
    info.isPresent = true;
    return info;
}

// The marked characters of a mark vector as a string of '^' and '.'.
std::string pattern (const std::vector<std::uint8_t>& marks)
{
    std::string s;
    for (auto m : marks)
        s += m != 0 ? '^' : '.';
    return s;
}

// The first line holds category indices for cat0 and cat1, the second single bits for fxMask. The
// two must not be swapped: 2 is a category in one place and an engine bit in the other.
constexpr int DELAY = 2, REVERB = 3, LOFI = 15, SHIMMER = 18;
constexpr int GRAIN_BIT = 1 << 0, ECHO_BIT = 1 << 1;

// Kind 3 is a match at the start of the text, 2 one at the start of a later word, 1 one inside a
// word, 0 none. Position -1 marks a match found only after separators were dropped from both
// sides: LO-FI KEYS becomes LOFIKEYS, which contains LOFI, but no single place in the original
// text corresponds to it. An empty token matches as a prefix, and of two occurrences, as in DUB
// DUB, the better one at 0 is reported.
TEST (PresetSearch, MatchWordFindsPrefixesWordStartsInnerTextAndSeparatorFreeText)
{
    struct Case
    {
        const char* text;
        const char* token;
        int kind, position;
    };
    const Case cases[] = {
        { "DUB ROOM", "DUB", 3, 0 },        { "SLOW DUB", "DUB", 2, 5 },      { "LO-FI", "FI", 2, 3 },
        { "SUBDUB", "DUB", 1, 3 },          { "LO-FI KEYS", "LOFI", 1, -1 },  { "IT'S ON", "TSO", 1, -1 },
        { "ABC", "", 3, 0 },                { "ABC", "Z", 0, 0 },             { "ABC", "C", 1, 2 },
        { "A-B", "-", 1, 1 },               { "A B", "B C", 0, 0 },           { "X-Y", "X Y", 1, -1 },
        { "\xc3\x89" "CHO", "CHO", 1, 1 },  { "AB", "ABC", 0, 0 },            { "DUB DUB", "DUB", 3, 0 },
        { "X", "-X", 0, 0 }, // the reduced token has one character only
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (juce::CharPointer_UTF8 (c.text)) + " / " + c.token);
        const auto m = morvel::matchWord (juce::CharPointer_UTF8 (c.text), c.token);
        EXPECT_EQ (m.kind, c.kind);
        // Without a match the position carries no meaning, so the 0 in those rows of the table is
        // only a filler.
        if (c.kind > 0)
        {
            EXPECT_EQ (m.position, c.position);
        }
    }
}

// A swap of neighbours has no cheaper price: DBU to DUB costs two edits. When the lengths differ
// by more than two the result is 9, a value too large for a close match, as for A and ABCD with a
// difference of three. The accented case has to give 2, one replacement for each accented letter,
// which a comparison of UTF-8 bytes would miss.
TEST (PresetSearch, EditDistanceCountsCharacterEditsAndGivesUpBeyondTwoCharactersOfLength)
{
    struct Case
    {
        const char* a;
        const char* b;
        int distance;
    };
    const Case cases[] = {
        { "KITTEN", "SITTING", 3 }, { "ROOM", "ROAM", 1 }, { "DUB", "DUB", 0 }, { "", "AB", 2 },
        { "A", "ABCD", 9 },         { "FLAW", "LAWN", 2 }, { "DBU", "DUB", 2 }, { "\xc3\x89T\xc3\x89", "ETE", 2 },
        { "ABCDEFGH", "ABCDE", 9 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.a) + " / " + c.b);
        EXPECT_EQ (morvel::editDistance (juce::CharPointer_UTF8 (c.a), juce::CharPointer_UTF8 (c.b)), c.distance);
        // The distance must not depend on which side is the query, so each pair is measured both
        // ways.
        EXPECT_EQ (morvel::editDistance (juce::CharPointer_UTF8 (c.b), juce::CharPointer_UTF8 (c.a)), c.distance);
    }
}

TEST (PresetSearch, NormalisedTextIsTrimmedWithSingleSpacesAndSplitsIntoTokens)
{
    // Ranking and completion expect text in this form; a query of spaces only has to become empty
    // so that it counts as no search.
    EXPECT_EQ (morvel::normalisedSearchText ("  DUB    ROOM  "), "DUB ROOM");
    EXPECT_EQ (morvel::normalisedSearchText ("   "), "");
    EXPECT_EQ (morvel::searchTokens ("DUB ROOM X"), juce::StringArray ("DUB", "ROOM", "X"));
    EXPECT_TRUE (morvel::searchTokens ("").isEmpty());
}

// One query against a small library: the order found, each row's score, and how its name,
// categories and engines were marked.
struct Expected
{
    const char* name;
    // Sum over the query's words. A name match gives 100 at the start, 85 at a later word and 60
    // inside; a category 45, 40 and 25; an engine 35; an author 20. A close match on a full-length
    // word gives 50 in the name and 20 on a category.
    int score;
    const char* nameMarks;      // '^' per matched character
    const char* categoryMarks;  // of the first category
    int engineBits;
};

struct RankingCase
{
    const char* what;
    const char* query;
    std::vector<PresetRowInfo> library;
    std::vector<Expected> expected;
    // Tells whether the rows were found by edit distance. It stays false when the search finds
    // nothing at all.
    bool closeMatches;
};

void PrintTo (const RankingCase& c, std::ostream* os) { *os << c.what; }

class PresetRanking : public testing::TestWithParam<RankingCase>
{
};

// Runs the same path as a real query: normalise, rank, then compare row by row in the order found.
// The sizes are asserted first because the loop indexes order and marks by the expected rows.
TEST_P (PresetRanking, FindsRanksAndMarks)
{
    const auto& c = GetParam();
    // Candidates in plain index order, so that rows with equal scores are expected in library
    // order.
    std::vector<int> base;
    for (int i = 0; i < (int) c.library.size(); ++i)
        base.push_back (i);

    const auto query = morvel::normalisedSearchText (juce::CharPointer_UTF8 (c.query));
    const auto ranked = morvel::rankPresets (base, query, [&] (int i) { return c.library[(size_t) i]; });
    EXPECT_EQ (ranked.closeMatches, c.closeMatches);
    ASSERT_EQ (ranked.order.size(), c.expected.size());
    ASSERT_EQ (ranked.marks.size(), c.expected.size());

    const auto tokens = morvel::searchTokens (query);
    for (size_t r = 0; r < c.expected.size(); ++r)
    {
        const auto& e = c.expected[r];
        const auto& info = c.library[(size_t) ranked.order[r]];
        SCOPED_TRACE (juce::String ("row ") + juce::String ((int) r) + " " + info.name);
        EXPECT_EQ (info.name, juce::String (juce::CharPointer_UTF8 (e.name)));

        MatchMarks marks;
        // The score is computed again for the single row, with the same tokens and the same
        // close-match mode as the ranking. The marks checked below are those the ranking returned,
        // not the ones filled in here.
        EXPECT_EQ (morvel::scorePreset (info, tokens, query, marks, c.closeMatches), e.score);
        EXPECT_EQ (pattern (ranked.marks[r].nameMarks), e.nameMarks);
        EXPECT_EQ (pattern (ranked.marks[r].categoryMarks[0]), e.categoryMarks);
        EXPECT_EQ (ranked.marks[r].engineBits, e.engineBits);
    }
}

// Holds the three kinds of name match for DUB, in an order that differs from the ranked one, plus
// CLOUDS, which must drop out.
const std::vector<PresetRowInfo> dubLibrary { preset ("SUBDUB"), preset ("SLOW DUB"), preset ("CLOUDS"), preset ("DUB ROOM") };

// For DUB ROOM the two words give 100 + 85, and standing together in the query's order adds 50,
// hence 235; ROOM DUB has both words but stays at 185. The close matches depend on the length of
// the word typed: three letters allow no edit, SHIMER with six allows one, SHIMMERRR with nine
// allows two. SHMER is two edits from SHIMMER and too short for that, so it finds nothing. A close
// match marks the whole word it hit, since single letters no longer line up.
INSTANTIATE_TEST_SUITE_P (
    Queries, PresetRanking,
    testing::Values (
        RankingCase { "name prefix, inner word and substring", "DUB", dubLibrary,
                      { { "DUB ROOM", 100, "^^^.....", "", 0 }, { "SLOW DUB", 85, ".....^^^", "", 0 },
                        { "SUBDUB", 60, "...^^^", "", 0 } },
                      false },
        RankingCase { "category prefix", "DEL", { preset ("AIRY PAD", DELAY), preset ("CLOUDS") },
                      { { "AIRY PAD", 45, "........", "^^^..", 0 } }, false },
        RankingCase { "category word inside", "VERB", { preset ("AIRY PAD", REVERB) },
                      { { "AIRY PAD", 25, "........", "..^^^^", 0 } }, false },
        RankingCase { "the name outranks its category", "DEL",
                      { preset ("AIRY PAD", DELAY), preset ("DELTA", DELAY) },
                      { { "DELTA", 100, "^^^..", ".....", 0 }, { "AIRY PAD", 45, "........", "^^^..", 0 } }, false },
        RankingCase { "engine name", "GRA",
                      { preset ("AIRY PAD", -1, -1, GRAIN_BIT | ECHO_BIT), preset ("CLOUDS", -1, -1, ECHO_BIT) },
                      { { "AIRY PAD", 35, "........", "", GRAIN_BIT } }, false },
        RankingCase { "a one-letter token names no engine", "G",
                      { preset ("AIRY PAD", -1, -1, GRAIN_BIT) }, {}, false },
        RankingCase { "author only, unmarked", "WEX",
                      { preset ("AIRY PAD", -1, -1, 0, "WEXMOOR"), preset ("CLOUDS", -1, -1, 0, "SOMEONE") },
                      { { "AIRY PAD", 20, "........", "", 0 } }, false },
        RankingCase { "hyphen left out of the query", "LOFI", { preset ("LO-FI KEYS"), preset ("CLOUDS") },
                      { { "LO-FI KEYS", 60, "^^^^^^^^^^", "", 0 } }, false },
        RankingCase { "two words together earn the phrase bonus", "DUB ROOM",
                      { preset ("ROOM DUB"), preset ("DUB ROOM"), preset ("DUB CLOUDS") },
                      { { "DUB ROOM", 235, "^^^.^^^^", "", 0 }, { "ROOM DUB", 185, "^^^^.^^^", "", 0 } }, false },
        RankingCase { "every word must match", "DUB ZZZZ", dubLibrary, {}, false },
        RankingCase { "spaces only are no search", "   ", { preset ("B"), preset ("A") },
                      { { "B", 0, "", "", 0 }, { "A", 0, "", "", 0 } }, false },
        RankingCase { "one wrong letter, close match", "DUBB", dubLibrary,
                      { { "SLOW DUB", 50, ".....^^^", "", 0 }, { "DUB ROOM", 50, "^^^.....", "", 0 } },
                      true },
        RankingCase { "three letters get no close matches", "DBU", dubLibrary, {}, false },
        RankingCase { "a short word must still occur in a close match", "DU ROAM", dubLibrary,
                      { { "DUB ROOM", 80, "^^..^^^^", "", 0 } }, true },
        RankingCase { "a close match may take a longer word's start", "ROAM", { preset ("ROOMY TONE") },
                      { { "ROOMY TONE", 50, "^^^^^.....", "", 0 } }, true },
        RankingCase { "a close match on a category marks all of it", "DELAI", { preset ("AIRY PAD", DELAY) },
                      { { "AIRY PAD", 20, "........", "^^^^^", 0 } }, true },
        RankingCase { "long words allow two edits", "SHIMMERRR", { preset ("SHIMMER HALL"), preset ("SHIM") },
                      { { "SHIMMER HALL", 50, "^^^^^^^.....", "", 0 } }, true },
        RankingCase { "short words allow one edit", "SHIMER", { preset ("SHIMMER HALL", SHIMMER) },
                      { { "SHIMMER HALL", 50, "^^^^^^^.....", ".......", 0 } }, true },
        RankingCase { "two edits are too many for a short word", "SHMER", { preset ("SHIMMER HALL", SHIMMER) }, {},
                      false },
        RankingCase { "characters, not bytes", "\xc3\x89" "C",
                      { preset ("\xc3\xa9" "cho noir"), preset ("ECHO") },
                      { { "\xc3\xa9" "cho noir", 100, "^^.......", "", 0 } }, false },
        RankingCase { "a category without a name is skipped", "LO", { preset ("AIRY", 99, LOFI) },
                      { { "AIRY", 45, "....", "", 0 } }, false }));

// scorePreset's marks index the upper-cased name, also for letters that change when upper-cased.
TEST (PresetSearch, MarksFollowTheUpperCasedNameAndMarksOfTheSecondCategory)
{
    MatchMarks marks;
    // The name and the second category both contain FI at a word start. The name's 85 wins and the
    // categories stay unmarked, yet their mark vectors still have one entry per character.
    const auto info = preset ("aïr lo-fi", DELAY, LOFI);
    EXPECT_EQ (morvel::scorePreset (info, { "FI" }, "FI", marks, false), 85);
    EXPECT_EQ (pattern (marks.nameMarks), ".......^^");
    EXPECT_EQ (pattern (marks.categoryMarks[0]), ".....");
    EXPECT_EQ (pattern (marks.categoryMarks[1]), ".....");
    EXPECT_EQ (pattern (marks.categoryMarks[2]), "");

    // With no FI in the name the second category counts: LO-FI has it after the hyphen, a word
    // start worth 40.
    EXPECT_EQ (morvel::scorePreset (preset ("AIR", DELAY, LOFI), { "FI" }, "FI", marks, false), 40);
    EXPECT_EQ (pattern (marks.categoryMarks[1]), "...^^");

    // The engine bit would match GRAIN, but a row without data must score 0 whatever its other
    // fields say.
    PresetRowInfo absent = preset ("", -1, -1, GRAIN_BIT);
    absent.isPresent = false;
    EXPECT_EQ (morvel::scorePreset (absent, { "GRAIN" }, "GRAIN", marks, false), 0);
}

TEST (PresetSearch, EqualScoresKeepTheBaseOrderAsAShuffleLeftIt)
{
    const std::vector<PresetRowInfo> library { preset ("DUB A"), preset ("DUB B"), preset ("DUB C"), preset ("X DUB") };
    // The three names that start with DUB tie at 100 and have to keep the order 2, 0, 1 given
    // here. X DUB scores 85 and moves from second to last place.
    const std::vector<int> shuffled { 2, 3, 0, 1 };
    const auto ranked = morvel::rankPresets (shuffled, "DUB", [&] (int i) { return library[(size_t) i]; });
    EXPECT_EQ (ranked.order, (std::vector<int> { 2, 0, 1, 3 }));

    const auto all = morvel::rankPresets (shuffled, "", [&] (int i) { return library[(size_t) i]; });
    EXPECT_EQ (all.order, shuffled);
    for (const auto& m : all.marks)
        EXPECT_TRUE (m.nameMarks.empty());
}

TEST (PresetSearch, CompletionIsTheFirstLongerNameOfTheRowsThatStartsWithTheText)
{
    // Names are stored in mixed case while the text is upper-case, so the comparison and the
    // returned completion both have to be upper-cased.
    const std::map<int, juce::String> names { { 0, "subdub" }, { 1, "DUB" }, { 2, "dub room" }, { 3, "DUB SIREN" } };
    const auto nameOf = [&] (int i) { return names.at (i); };
    // Row 1 equals the text and adds nothing, so the next row in the given order is taken. The
    // order of the rows decides, not the index: DUB SIREN comes before DUB ROOM here.
    EXPECT_EQ (morvel::searchCompletion ("DUB", { 1, 3, 2 }, nameOf), "DUB SIREN");
    EXPECT_EQ (morvel::searchCompletion ("DUB", { 0, 1, 2 }, nameOf), "DUB ROOM");
    // DUB ROOM does begin with this text, but a trailing space suppresses the completion.
    EXPECT_EQ (morvel::searchCompletion ("DUB ", { 2 }, nameOf), "");
    EXPECT_EQ (morvel::searchCompletion ("", { 2 }, nameOf), "");
    EXPECT_EQ (morvel::searchCompletion ("DUB ROOM", { 2 }, nameOf), "");
    // Index 0 would complete SUB, but it is not among the rows passed in.
    EXPECT_EQ (morvel::searchCompletion ("SUB", { 2, 1 }, nameOf), "");
}

// The C library's jrand48 runs the same generator and returns the state's top 32 bits.
std::uint32_t referenceNext (unsigned short state[3])
{
    // jrand48 advances the caller's state in place and returns a signed value; the cast keeps its
    // 32 bits and drops the sign extension.
    return (std::uint32_t) jrand48 (state);
}

TEST (PresetShuffle, DrawsFollowDrand48AndTheShuffleSwapsFromTheTop)
{
    // Includes both ends of the 48-bit state, 0 and all bits set.
    for (const std::uint64_t seed : { 0ull, 1ull, 1767225600123ull, (1ull << 48) - 1 })
    {
        SCOPED_TRACE (std::to_string (seed));
        // jrand48 takes its state as three 16-bit words, lowest first.
        unsigned short state[3] = { (unsigned short) (seed & 0xffff), (unsigned short) ((seed >> 16) & 0xffff),
                                    (unsigned short) ((seed >> 32) & 0xffff) };
        morvel::PresetRandom random { seed };
        for (int i = 0; i < 200; ++i)
        {
            // The first range is 1, whose result can only be 0. That draw must still advance the
            // generator, or the following ones fall out of step.
            const int m = 1 + i * 37;
            // Scales the 32-bit value to 0 up to m - 1 without a modulo: with m = 38 and a value
            // of 2^31 the result is 19. The product needs 64 bits.
            const auto expected = (int) (((std::uint64_t) m * referenceNext (state)) >> 32);
            ASSERT_EQ (random.draw (m), expected) << "draw " << i;
        }

        // A fresh copy of the seed, because the 200 draws above have moved the first state on.
        unsigned short again[3] = { (unsigned short) (seed & 0xffff), (unsigned short) ((seed >> 16) & 0xffff),
                                    (unsigned short) ((seed >> 32) & 0xffff) };
        std::vector<int> reference (50);
        for (int i = 0; i < 50; ++i)
            reference[(size_t) i] = i;
        // Position i swaps with one drawn from 0 to i, itself included. Fifty entries take 49
        // draws; counting upwards or drawing once more would give a different order for the same
        // seed.
        for (int i = 49; i >= 1; --i)
            std::swap (reference[(size_t) i], reference[(((std::uint64_t) (i + 1) * referenceNext (again)) >> 32)]);

        morvel::PresetRandom shuffler { seed };
        EXPECT_EQ (morvel::shuffledPresetOrder (50, shuffler), reference);
        // The state left behind has to agree as well, since a caller goes on drawing from it after
        // the shuffle.
        EXPECT_EQ (shuffler.seed, (std::uint64_t) again[0] | ((std::uint64_t) again[1] << 16) | ((std::uint64_t) again[2] << 32));
    }

    morvel::PresetRandom one { 5 };
    EXPECT_EQ (morvel::shuffledPresetOrder (1, one), std::vector<int> { 0 });
    EXPECT_EQ (one.seed, 5u); // nothing to swap, nothing drawn
    EXPECT_TRUE (morvel::shuffledPresetOrder (0, one).empty());
}
} // namespace
