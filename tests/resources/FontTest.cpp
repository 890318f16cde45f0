/*
 * Checks that each embedded font can be found, loads as the expected face, has a glyph for the
 * characters listed here and draws a line of text. Each test is written once and runs for every
 * row of the font table, taking its row from GetParam(). The tests go through load(), which builds
 * a new typeface from the embedded bytes, so no state passes between them.
 */
#include "resources/Resources.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

namespace
{
struct FontCase
{
    int index;
    const char* fileName;
    const char* family;
    const char* style;
};

// A new row is picked up by every test below, but it needs a file name whose part before the first
// hyphen differs from the others, as that part becomes the test's name.
const FontCase fonts[] = {
    { morvel::resources::displayFont, "ScienceGothic-Regular.ttf", "Science Gothic", "Regular" },
    { morvel::resources::monoFont, "JetBrainsMono-Regular.ttf", "JetBrains Mono", "Regular" },
    { morvel::resources::boldFont, "Inter-Bold.ttf", "Inter", "Bold" },
};

// What the views write: upper case, digits, the length and pitch texts, punctuation and accents.
const char* const texts[] = {
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "0123456789", "1/16 BAR", "4 BARS", "+12", "-12", "50%", "LFO'S",
    "AUTOPLAY: ON", "\"SEARCH\"", "LOOP DRY/WET", "R1, R2.",
};

// GoogleTest finds this by argument type, so it has to stay in the namespace of FontCase. Without
// it a failing parameter would be printed as raw bytes.
void PrintTo (const FontCase& c, std::ostream* os)
{
    *os << c.fileName;
}

// Gives a null pointer for an empty resource, so callers assert on the result before using it.
juce::Typeface::Ptr load (const FontCase& c)
{
    const auto r = morvel::resources::get (c.index);
    if (r.isEmpty())
        return {};
    return juce::Typeface::createSystemTypefaceFor (r.data, r.size);
}

class EmbeddedFont : public testing::TestWithParam<FontCase>
{
};

TEST_P (EmbeddedFont, IsEmbeddedUnderItsFileNameAndLoadsAsItsFace)
{
    const auto& c = GetParam();
    const auto byIndex = morvel::resources::get (c.index);
    ASSERT_FALSE (byIndex.isEmpty());
    EXPECT_STREQ (byIndex.name, c.fileName);
    EXPECT_EQ (morvel::resources::find (c.fileName).data, byIndex.data);
    // A TrueType file: version 1.0 outlines, not CFF, WOFF or a collection.
    EXPECT_EQ (juce::ByteOrder::bigEndianInt (byIndex.data), 0x00010000u);

    const auto typeface = load (c);
    ASSERT_NE (typeface, nullptr);
    EXPECT_EQ (typeface->getName(), c.family);
    EXPECT_EQ (typeface->getStyle(), c.style);
}

TEST_P (EmbeddedFont, HasAnOutlineOfItsOwnForEveryCharacterTheViewsUse)
{
    const auto typeface = load (GetParam());
    ASSERT_NE (typeface, nullptr);

    // A character the face lacks is drawn as its .notdef glyph; a private-use character shows which that is.
    juce::Path missing;
    typeface->getOutlineForGlyph (0xe000, missing);

    juce::String all;
    for (const auto* t : texts)
        all << t;
    all << juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x92\xc3\x89\xc3\xa9\xc3\x9c")); // minus sign, E/e acute, U umlaut

    for (auto p = all.getCharPointer(); ! p.isEmpty();)
    {
        const auto ch = p.getAndAdvance();
        // A space has an advance but no outline, so the checks below would fail on it.
        if (ch == ' ')
            continue;
        SCOPED_TRACE (juce::String::charToString (ch).toStdString());
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        // offsets gets one entry more than glyphs, the position after the last one. For a single
        // character starting at 0, offsets[1] is therefore its advance width.
        typeface->getGlyphPositions (juce::String::charToString (ch), glyphs, offsets);
        // Fatal because glyphs[0] and offsets[1] are read next.
        ASSERT_EQ (glyphs.size(), 1);
        EXPECT_GT (offsets[1], 0.0f) << "an advance width";
        juce::Path outline;
        EXPECT_TRUE (typeface->getOutlineForGlyph (glyphs[0], outline));
        EXPECT_FALSE (outline.isEmpty());
        EXPECT_FALSE (outline == missing) << "drawn as the missing-glyph box";
    }
}

TEST_P (EmbeddedFont, RendersLatinTextAsInkOnOneLine)
{
    const auto typeface = load (GetParam());
    ASSERT_NE (typeface, nullptr);
    const juce::Font font = juce::Font (typeface).withHeight (40.0f);
    // A single-channel image cleared to 0 holds coverage alone, so alpha is the ink.
    juce::Image image (juce::Image::SingleChannel, 600, 60, true);
    {
        // The inner block ends the Graphics object before the pixels are read, so its drawing is
        // finished by then.
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.setFont (font);
        // The literal is split after \x92 because a hex escape takes in every hex digit that
        // follows, and the 12 would become part of it.
        g.drawText ("1/16 BAR " + juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x92" "12 \xc3\x89")),
                    image.getBounds(), juce::Justification::centredLeft, false);
    }
    // left and right start at opposite ends, so a blank image gives a width of 0 - 600 and fails
    // the last check instead of passing by chance.
    int ink = 0, left = image.getWidth(), right = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 128)
            {
                ++ink;
                left = std::min (left, x);
                right = std::max (right, x);
            }
    EXPECT_GT (ink, 800);
    EXPECT_LT (left, 10);
    EXPECT_GT (right - left, 200) << "the whole line is drawn, not one glyph";
}

// GoogleTest accepts only letters, digits and underscores in these names, so the hyphen and what
// follows are cut: Inter-Bold.ttf becomes Inter.
INSTANTIATE_TEST_SUITE_P (Faces, EmbeddedFont, testing::ValuesIn (fonts),
                          [] (const auto& info) { return juce::File::createLegalFileName (info.param.fileName)
                                                      .upToFirstOccurrenceOf ("-", false, false).toStdString(); });
} // namespace
