/*
 * Turns names into the forms used for display, comparison, bank matching and file names. Displayed
 * names go through the small table in presetUpper, while comparisons use the C library's Unicode
 * table and fall back to presetUpper when no UTF-8 locale can be opened. For a new file,
 * presetBaseFileName makes a legal base, then fitFileName adds suffix and extension and shortens
 * the base if needed. The one shared state is the locale handle, created at first use and kept.
 */
#include "storage/PresetNames.h"

#include <locale.h>
#include <wctype.h>

#include <vector>

namespace morvel
{
namespace
{
// A fixed UTF-8 character-class table, independent of whatever locale the host set.
locale_t fixedLocale()
{
    // Initialised once, even with several threads calling. Systems spell the name differently, so
    // both forms are tried; zero means neither exists and callers use their own ranges.
    static const locale_t locale = []
    {
        auto l = ::newlocale (LC_CTYPE_MASK, "C.UTF-8", (locale_t) 0);
        return l != (locale_t) 0 ? l : ::newlocale (LC_CTYPE_MASK, "C.utf8", (locale_t) 0);
    }();
    return locale;
}

juce::juce_wchar presetUpper (juce::juce_wchar c)
{
    if (c >= 0x61 && c <= 0x7a)
        return c - 0x20;
    // Sharp s (0xdf) stays as it is, because its usual capital form is two letters.
    if (c < 0x80 || c == 0xdf)
        return c;
    // Here capitals lie 0x20 below: 0xe9 becomes 0xc9. 0xf7 is the division sign, not a letter.
    if (c >= 0xe0 && c <= 0xfe && c != 0xf7)
        return c - 0x20;
    if (c == 0xff)
        return 0x178;
    // Dotless i must be caught before the pair rule below, which would turn it into 0x130, the
    // dotted capital.
    if (c == 0x131)
        return 0x49;
    if (c == 0x17f)
        return 0x53;
    // In these ranges the capital is even and its small letter follows: 0x101 becomes 0x100.
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14a && c <= 0x177))
        return (c & 1) != 0 ? c - 1 : c;
    // Here the capital is odd instead: 0x13a becomes 0x139.
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17e))
        return (c & 1) == 0 ? c - 1 : c;
    return c;
}

// The map must not return 0 for a character, as that would end the new string early.
juce::String mapCodePoints (const juce::String& text, juce::juce_wchar (*map) (juce::juce_wchar))
{
    // Most texts (names already in upper case) come back unchanged: share them.
    auto p = text.getCharPointer();
    while (! p.isEmpty() && map (*p) == *p)
        ++p;
    if (p.isEmpty())
        return text;

    std::vector<juce::juce_wchar> mapped;
    mapped.reserve ((size_t) text.length() + 1);
    for (auto q = text.getCharPointer(); ! q.isEmpty();)
        mapped.push_back (map (q.getAndAdvance()));
    // CharPointer_UTF32 reads up to a zero, so the buffer needs its own terminator.
    mapped.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (mapped.data()));
}

juce::String removeCharacterRange (const juce::String& text, juce::juce_wchar first, juce::juce_wchar last)
{
    juce::String result;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c < first || c > last)
            result += juce::String::charToString (c);
    }
    return result;
}

juce::String trimTrailingSpacesAndDots (juce::String s)
{
    // Both characters are tested on each pass, so a mixed tail goes too: "Pad . ." becomes "Pad".
    while (s.endsWithChar (' ') || s.endsWithChar ('.'))
        s = s.dropLastCharacters (1);
    return s;
}
} // namespace

juce::String toPresetUpperCase (const juce::String& text)
{
    return mapCodePoints (text, presetUpper);
}

juce::juce_wchar upperCaseCodePoint (juce::juce_wchar c)
{
    if (c < 0x80)
        return c >= 'a' && c <= 'z' ? c - 0x20 : c;
    if (const auto locale = fixedLocale(); locale != (locale_t) 0)
        return (juce::juce_wchar) ::towupper_l ((wint_t) c, locale);
    return presetUpper (c);
}

bool isLetterOrDigitCodePoint (juce::juce_wchar c)
{
    if (const auto locale = fixedLocale(); locale != (locale_t) 0)
        return ::iswalnum_l ((wint_t) c, locale) != 0;
    // Without the table, accented Latin letters up to 0x17f count, less the multiplication and
    // division signs.
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')
           || (c >= 0xc0 && c <= 0x17f && c != 0xd7 && c != 0xf7);
}

bool isWhitespaceCodePoint (juce::juce_wchar c)
{
    if (const auto locale = fixedLocale(); locale != (locale_t) 0)
        return ::iswspace_l ((wint_t) c, locale) != 0;
    return c == ' ' || (c >= 0x09 && c <= 0x0d);
}

// The terminator takes part as 0, so a text sorts before its own extensions: "Pad" before "Pad 2".
// It also ends the loop, because either one text ends first and the values differ, or both end
// together.
int compareIgnoringCase (const juce::String& a, const juce::String& b)
{
    auto p = a.getCharPointer();
    auto q = b.getCharPointer();
    for (;;)
    {
        const auto c1 = p.getAndAdvance();
        const auto c2 = q.getAndAdvance();
        const auto u1 = (juce::int64) upperCaseCodePoint (c1);
        const auto u2 = (juce::int64) upperCaseCodePoint (c2);
        if (u1 != u2)
            return u1 < u2 ? -1 : 1;
        if (c1 == 0)
            return 0;
    }
}

std::u32string upperCaseSortKey (const juce::String& text)
{
    std::u32string key;
    key.reserve ((size_t) text.length());
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        key.push_back ((char32_t) upperCaseCodePoint (p.getAndAdvance()));
    return key;
}

juce::String trimText (const juce::String& text)
{
    auto start = text.getCharPointer();
    while (! start.isEmpty() && isWhitespaceCodePoint (*start))
        ++start;

    auto end = start;
    // Marks the place just after the last character that is not white space. Inner spaces stay,
    // and a text of nothing but white space gives an empty range.
    auto lastKept = start;
    while (! end.isEmpty())
    {
        const auto c = end.getAndAdvance();
        if (! isWhitespaceCodePoint (c))
            lastKept = end;
    }
    return juce::String (start, lastKept);
}

// For example "Deep-Pads 2" gives "DEEPPADS2", so punctuation and spacing do not affect a match.
juce::String bankMatchKey (const juce::String& name)
{
    juce::String key;
    for (auto p = name.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = upperCaseCodePoint (p.getAndAdvance());
        if (isLetterOrDigitCodePoint (c))
            key += juce::String::charToString (c);
    }
    return key;
}

juce::String bankDisplayName (const juce::String& folderName)
{
    const auto upper = toPresetUpperCase (folderName.replaceCharacter ('_', ' '));
    auto parts = juce::StringArray::fromTokens (upper, " \t", {});
    // Repeated separators leave empty tokens; dropping them turns "my__pads" into "MY PADS", and
    // "___" into "BANK".
    parts.removeEmptyStrings();
    const auto name = parts.joinIntoString (" ");
    return name.isEmpty() ? juce::String ("BANK") : name;
}

bool isReservedDeviceName (const juce::String& stem)
{
    juce::String upper;
    for (auto p = stem.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        upper += juce::String::charToString (c >= 'a' && c <= 'z' ? c - 0x20 : c);
    }

    if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL")
        return true;
    // Exactly four characters: "COM1" is reserved, "COM10" is not.
    if (upper.length() != 4 || ! (upper.startsWith ("COM") || upper.startsWith ("LPT")))
        return false;
    const auto last = upper[3];
    return (last >= '0' && last <= '9') || last == 0xb9 || last == 0xb2 || last == 0xb3;
}

juce::String presetBaseFileName (const juce::String& trimmedName)
{
    auto s = juce::File::createLegalFileName (trimmedName);
    // A leading dot would hide the file, and listPresetFiles leaves hidden files out.
    while (s.startsWithChar ('.'))
        s = s.substring (1);
    s = trimTrailingSpacesAndDots (s);
    if (s.isEmpty())
        return "preset";

    s = removeCharacterRange (s, 1, 31);
    if (s.isEmpty())
        return "preset";

    // Windows also reserves a device name followed by an extension, so the part before the first
    // dot is tested: "con.bass" becomes "con_.bass".
    const auto dot = s.indexOfChar ('.');
    const auto stem = dot < 0 ? s : s.substring (0, dot);
    const auto trimmedStem = trimText (stem);
    if (isReservedDeviceName (trimmedStem))
        s = trimmedStem + "_" + (dot < 0 ? juce::String() : s.substring (dot));
    return s;
}

juce::String fitFileName (const juce::String& base, const juce::String& suffix,
                          const juce::String& extension, size_t maxBytes)
{
    // Suffix and extension are not cut, so numbered names stay distinct. With " 2" and
    // ".quirnpreset" they take 14 bytes, leaving 241 of 255 for the base.
    const auto fixedBytes = suffix.getNumBytesAsUTF8() + extension.getNumBytesAsUTF8();
    if (base.getNumBytesAsUTF8() + fixedBytes <= maxBytes)
        return base + suffix + extension;

    // The sizes are unsigned, so subtracting without this test could wrap round to a huge budget.
    const auto budget = maxBytes > fixedBytes ? maxBytes - fixedBytes : 0;
    juce::String cut;
    size_t used = 0;
    for (auto p = base.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        const auto bytes = juce::CharPointer_UTF8::getBytesRequiredFor (c);
        // Stops before a character that would fit only in part: a budget of 241 bytes holds 120
        // two-byte letters, using 240.
        if (used + bytes > budget)
            break;
        used += bytes;
        cut += juce::String::charToString (c);
    }
    // The cut may have exposed a space or dot at the new end.
    cut = trimTrailingSpacesAndDots (cut);
    if (cut.isEmpty())
        cut = "preset";
    return cut + suffix + extension;
}
} // namespace morvel
