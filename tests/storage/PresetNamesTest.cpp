/*
 * Checks the pure text functions behind preset and bank names: upper case, file names, display
 * names, match keys and case-insensitive order. Most checks are tables of input and expected
 * output, with a label that SCOPED_TRACE prints when a row fails. The last test repeats some of
 * them under two process locales, because stored keys and sort order must come out the same on
 * every host.
 */
#include "storage/PresetNames.h"

#include <gtest/gtest.h>

#include <clocale>

using namespace morvel;

namespace
{
// Builds text from code points, so the expected characters do not depend on the encoding of the
// source file.
juce::String cp (std::initializer_list<juce::juce_wchar> codePoints)
{
    juce::String s;
    for (auto c : codePoints)
        s += juce::String::charToString (c);
    return s;
}

struct UpperCase
{
    const char* what;
    juce::String in, out;
};
} // namespace

TEST (PresetUpperCase, MapsLatinLettersOnly)
{
    // Fixed offsets do not cover these letters. 0xe9 minus 0x20 gives 0xc9, but the same step
    // would turn the division sign 0xf7 into the multiplication sign 0xd7. In the pairs further
    // up, the small letter is odd at 0x101 and even at 0x13a, and 0xff has its capital far away at
    // 0x178.
    const UpperCase cases[] = {
        { "ASCII", "abc xyz 09!", "ABC XYZ 09!" },
        { "sharp s stays", cp ({ 0xdf }), cp ({ 0xdf }) },
        { "y diaeresis", cp ({ 0xff }), cp ({ 0x178 }) },
        { "dotless i", cp ({ 0x131 }), "I" },
        { "long s", cp ({ 0x17f }), "S" },
        { "e acute", cp ({ 0xe9 }), cp ({ 0xc9 }) },
        { "division sign stays", cp ({ 0xf7 }), cp ({ 0xf7 }) },
        { "thorn", cp ({ 0xfe }), cp ({ 0xde }) },
        { "a macron (odd)", cp ({ 0x101 }), cp ({ 0x100 }) },
        { "A macron stays", cp ({ 0x100 }), cp ({ 0x100 }) },
        { "l acute (even)", cp ({ 0x13a }), cp ({ 0x139 }) },
        { "eng", cp ({ 0x14b }), cp ({ 0x14a }) },
        { "z caron", cp ({ 0x17e }), cp ({ 0x17d }) },
        { "kra and n apostrophe stay", cp ({ 0x138, 0x149 }), cp ({ 0x138, 0x149 }) },
        { "Greek and Cyrillic stay", cp ({ 0x3b1, 0x434 }), cp ({ 0x3b1, 0x434 }) },
        { "micro sign stays", cp ({ 0xb5 }), cp ({ 0xb5 }) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (toPresetUpperCase (c.in), c.out);
    }
}

namespace
{
struct BaseName
{
    const char* what;
    juce::String name, base;
};
} // namespace

TEST (PresetBaseFileName, TurnsNamesIntoSafeFileNames)
{
    // Separators are removed, not replaced, and leading dots go too, so "../../x" leaves "x".
    // Windows reserves device names whatever their extension, so the underscore goes after the
    // stem: "con.txt" becomes "con_.txt". The whole stem has to match, which is why COM10 and
    // AUXILIARY pass unchanged. If nothing usable is left, the name is "preset".
    const BaseName cases[] = {
        { "path climbing", "../../x", "x" },
        { "both separators", "a/b\\c", "abc" },
        { "hidden name", ".hidden", "hidden" },
        { "device name", "CON", "CON_" },
        { "device name with extension, any case", "con.txt", "con_.txt" },
        { "device name with spaces round the stem", "Con .mix", "Con_.mix" },
        { "superscript two counts", cp ({ 'C', 'O', 'M', 0xb2 }), cp ({ 'C', 'O', 'M', 0xb2, '_' }) },
        { "COM10 does not", "COM10", "COM10" },
        { "LPT9", "lpt9", "lpt9_" },
        { "longer word", "AUXILIARY", "AUXILIARY" },
        { "forbidden characters only", "\"#@,;:<>*^|?", "preset" },
        { "dots and spaces only", ". . .", "preset" },
        { "trailing dots and spaces", "Warm pad. . ", "Warm pad" },
        { "control character after a dot", "abc.\x01", "abc." },
        { "tab removed", "tab\tname", "tabname" },
        { "kept as typed", "Slow Bloom 2", "Slow Bloom 2" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (presetBaseFileName (c.name), c.base);
    }
}

TEST (PresetBaseFileName, FitsThe255ByteLimitWithSuffixAndExtension)
{
    juce::String name;
    // This makes 900 bytes from 300 characters, so a limit that counted characters would cut in
    // the wrong place.
    for (int i = 0; i < 300; ++i)
        name += juce::String::charToString (0x20ac); // three bytes in UTF-8

    const auto base = presetBaseFileName (name);
    for (const auto* suffix : { "", " 2", " 10000" })
    {
        SCOPED_TRACE (suffix);
        // The base is what gets shortened, never the suffix or extension. With " 2" and the
        // 12-byte extension, 241 bytes remain, room for 80 whole characters, which gives 254 bytes
        // in total. The lower bound of 240 catches a cut that takes too much, and the UTF-8 check
        // a cut inside a character.
        const auto fileName = fitFileName (base, suffix, ".quirnpreset");
        EXPECT_LE (fileName.getNumBytesAsUTF8(), 255u);
        EXPECT_GT (fileName.getNumBytesAsUTF8(), 240u);
        EXPECT_TRUE (fileName.endsWith (juce::String (suffix) + ".quirnpreset"));
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (fileName.toRawUTF8(), (int) fileName.getNumBytesAsUTF8()));
    }
    EXPECT_EQ (fitFileName ("short", " 3", ".quirnpreset"), "short 3.quirnpreset");
}

TEST (BankNames, DisplayNameAndMatchKey)
{
    // Underscores count as spaces, runs of blanks shrink to one, and a name with nothing else in
    // it falls back to "BANK".
    EXPECT_EQ (bankDisplayName ("Bank_One"), "BANK ONE");
    EXPECT_EQ (bankDisplayName ("___"), "BANK");
    EXPECT_EQ (bankDisplayName ("  lo   fi\tkeys "), "LO FI KEYS");
    EXPECT_EQ (bankDisplayName (cp ({ 'c', 'a', 'f', 0xe9, '_', 'n', 'o', 'i', 'r' })), cp ({ 'C', 'A', 'F', 0xc9, ' ', 'N', 'O', 'I', 'R' }));
    // The match key also drops spaces and punctuation, so differently punctuated spellings of a
    // bank meet in one key. Accented letters are kept.
    EXPECT_EQ (bankMatchKey ("Tape-Hours_v1.2 (full)"), "TAPEHOURSV12FULL");
    EXPECT_EQ (bankMatchKey (cp ({ 'c', 'a', 'f', 0xe9 })), cp ({ 'C', 'A', 'F', 0xc9 }));
}

TEST (CaseInsensitiveOrder, IgnoresCaseOnly)
{
    EXPECT_EQ (compareIgnoringCase ("apple", "APPLE"), 0);
    EXPECT_EQ (compareIgnoringCase (cp ({ 0xe9 }), cp ({ 0xc9 })), 0);
    // Byte order would put "B" before "a". When one text is the start of the other, as with "ab"
    // and "ABC", the shorter comes first.
    EXPECT_LT (compareIgnoringCase ("a", "B"), 0);
    EXPECT_GT (compareIgnoringCase ("b", "A"), 0);
    EXPECT_LT (compareIgnoringCase ("ab", "ABC"), 0);
    EXPECT_EQ (trimText ("  \t name \r\n"), "name");
}

// A host may switch the process to any locale; keys, order and upper case must not follow it.
TEST (CaseInsensitiveOrder, DoesNotDependOnTheProcessLocale)
{
    const auto eAcute = cp ({ 0xe9 });
    const auto capitalEAcute = cp ({ 0xc9 });

    // Copied into a string because later setlocale calls may overwrite the returned buffer.
    std::string previous = std::setlocale (LC_ALL, nullptr);
    for (const auto* locale : { "C", "C.UTF-8" })
    {
        SCOPED_TRACE (locale);
        // A null result means the locale was not set, and the checks below would then run under
        // the wrong one.
        ASSERT_NE (std::setlocale (LC_ALL, locale), nullptr);
        EXPECT_EQ (compareIgnoringCase (eAcute, capitalEAcute), 0);
        EXPECT_EQ (bankMatchKey ("caf" + eAcute), "CAF" + capitalEAcute);
        EXPECT_EQ (toPresetUpperCase (eAcute), capitalEAcute);
        EXPECT_EQ (trimText (" x "), "x");
    }
    std::setlocale (LC_ALL, previous.c_str());
}
