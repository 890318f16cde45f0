/*
 * Checks the writers that turn pixels, rectangles, polygons and paths into shippable bytes and
 * source text. Image tests make a synthetic gradient, encode it and decode it again with JUCE, so
 * the encoder is judged by an independent reader. The archive tests build on the same gradient and
 * encoder, and change the process's time zone, which the fixture puts back. The text tests compare
 * exact output, with inputs picked to sit on rounding edges.
 */
#include "tools/assets/AssetWriter.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace
{
using namespace morvel::art;

// Rows run top to bottom with four bytes a pixel, and the colour is not multiplied by alpha. Both
// sides must be at least 2, because the ramps divide by w - 1 and h - 1. In a 37 x 19 image the
// last pixel is red 255, green 255 and blue 36 + 18 = 54.
std::vector<uint8_t> gradientRgba (int w, int h, uint8_t alpha)
{
    std::vector<uint8_t> rgba ((size_t) (w * h * 4));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            auto* p = &rgba[(size_t) ((y * w + x) * 4)];
            p[0] = (uint8_t) (x * 255 / (w - 1));
            p[1] = (uint8_t) (y * 255 / (h - 1));
            p[2] = (uint8_t) ((x + y) & 0xff);
            p[3] = alpha;
        }
    return rgba;
}

TEST (PngEncoder, StoresStraightRgbaThatJuceDecodesToTheSamePixels)
{
    // The opaque pass can demand exact equality; the translucent one shows that colour is stored
    // straight, not scaled by alpha.
    for (const uint8_t alpha : { (uint8_t) 255, (uint8_t) 128 })
    {
        SCOPED_TRACE ((int) alpha);
        const auto rgba = gradientRgba (37, 19, alpha);
        const auto png = encodePng (rgba.data(), 37, 19);
        // Stops the test here if the output is too short, since the comparison below reads eight
        // bytes.
        ASSERT_GT (png.getSize(), 8u);
        EXPECT_EQ (std::memcmp (png.getData(), "\x89PNG\r\n\x1a\n", 8), 0);
        EXPECT_FALSE (png.toString().contains ("tIME")) << "no time stamp";

        const auto image = juce::ImageFileFormat::loadFrom (png.getData(), png.getSize());
        ASSERT_TRUE (image.isValid());
        ASSERT_EQ (image.getWidth(), 37);
        ASSERT_EQ (image.getHeight(), 19);
        int worst = 0;
        for (int y = 0; y < 19; ++y)
            for (int x = 0; x < 37; ++x)
            {
                const auto c = image.getPixelAt (x, y);
                const auto* p = &rgba[(size_t) ((y * 37 + x) * 4)];
                // Keeps the largest error of any channel in any pixel, so one assertion covers the
                // whole image.
                worst = std::max ({ worst, std::abs (c.getRed() - p[0]), std::abs (c.getGreen() - p[1]),
                                    std::abs (c.getBlue() - p[2]), std::abs (c.getAlpha() - p[3]) });
            }
        // JUCE holds pixels premultiplied, which rounds translucent ones by up to a step or so.
        EXPECT_LE (worst, alpha == 255 ? 0 : 2);
        EXPECT_TRUE (encodePng (rgba.data(), 37, 19) == png) << "the same pixels give the same bytes";
    }
    // An image without pixels gives an empty block, and the null pointer is accepted with it.
    EXPECT_TRUE (encodePng (nullptr, 0, 0).isEmpty());
}

class FrameArchive : public testing::Test
{
protected:
    // Builds frames 0 to 100 inclusive, hence 101. The number fits a byte, and the opaque alpha
    // lets it survive decoding exactly.
    static std::vector<juce::MemoryBlock> frames()
    {
        std::vector<juce::MemoryBlock> result;
        for (int i = 0; i <= 100; ++i)
        {
            auto rgba = gradientRgba (5, 4, 255);
            rgba[0] = (uint8_t) i; // frame number in the first pixel's red
            result.push_back (encodePng (rgba.data(), 5, 4));
        }
        return result;
    }

    // GoogleTest runs this even after a failed ASSERT, so a changed zone does not leak into the
    // next test of the process.
    void TearDown() override { setTimeZone (savedZone); }

    static void setTimeZone (const char* zone)
    {
        // A null zone means the variable was not set, which differs from an empty one, so it is
        // removed. tzset then makes the C library read the new value.
        if (zone != nullptr)
            ::setenv ("TZ", zone, 1);
        else
            ::unsetenv ("TZ");
        ::tzset();
    }

    const char* savedZone = std::getenv ("TZ");
};

TEST_F (FrameArchive, Holds101NumberedFramesInOrderThatReadBack)
{
    const auto archive = makeFrameArchive (frames());
    // The stream reads the archive's memory without copying it and the zip reads through the
    // stream, so they must be declared in this order.
    juce::MemoryInputStream stream (archive, false);
    juce::ZipFile zip (stream);
    ASSERT_EQ (zip.getNumEntries(), 101);
    for (int i = 0; i <= 100; ++i)
    {
        SCOPED_TRACE (i);
        // Frame 7 is "007.png". Checking the index against the number proves the order, and the
        // red pixel further down proves that the right image sits under the name.
        const auto name = juce::String (i).paddedLeft ('0', 3) + ".png";
        const int index = zip.getIndexOfFileName (name);
        ASSERT_EQ (index, i);
        std::unique_ptr<juce::InputStream> entry (zip.createStreamForEntry (index));
        ASSERT_NE (entry, nullptr);
        const auto image = juce::PNGImageFormat().decodeImage (*entry);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getPixelAt (0, 0).getRed(), i);
    }
}

TEST_F (FrameArchive, IsTheSameBytesInEveryTimeZone)
{
    // The frames are encoded once, before any zone change, so a difference can only come from
    // building the archive.
    const auto source = frames();
    setTimeZone ("UTC");
    const auto utc = makeFrameArchive (source);
    // Zip entries hold a local date and time, which a conversion through the process's zone would
    // shift. The zones lie ahead of UTC, behind it and off it by a half hour.
    for (const char* zone : { "Pacific/Kiritimati", "America/Los_Angeles", "Asia/Kolkata" })
    {
        SCOPED_TRACE (zone);
        setTimeZone (zone);
        EXPECT_TRUE (makeFrameArchive (source) == utc);
    }
}

TEST (PlacementTable, WritesHalfUnitRowsAsAHeader)
{
    // Values are doubled and rounded to integers: 478.5 becomes 957, -1.25 becomes -2.5 and then
    // -3, 0.24 becomes 0 and 0.26 becomes 1.
    const auto header = placementTableHeader ("kKnob0Frames", { { 441.0f, 478.5f, 13.5f, 13.5f }, { 457.0f, 447.5f, 7.0f, 18.0f },
                                                                { -1.25f, 0.0f, 0.24f, 0.26f } });
    EXPECT_TRUE (header.startsWith ("#pragma once"));
    EXPECT_TRUE (header.contains ("inline constexpr int16_t kKnob0Frames[3][4] = {"));
    EXPECT_TRUE (header.contains ("{ 882, 957, 27, 27 },"));
    EXPECT_TRUE (header.contains ("{ 914, 895, 14, 36 },"));
    EXPECT_TRUE (header.contains ("{ -3, 0, 0, 1 },")) << header;
}

TEST (PolygonTable, WritesPointsAndCounts)
{
    // Points of all polygons go into one flat list, and the counts 3 and 1 tell a reader where to
    // split it. Two decimals are kept, so 3.125 is written as 3.13.
    const auto header = polygonTableHeader ("kGlow", { { { 1.0f, 2.5f }, { 3.125f, -4.0f }, { 0.0f, 0.0f } }, { { 7.0f, 8.0f } } });
    EXPECT_TRUE (header.contains ("inline constexpr float kGlowPoints[] = {"));
    EXPECT_TRUE (header.contains (" 1.0f, 2.5f, 3.13f, -4.0f, 0.0f, 0.0f,"));
    EXPECT_TRUE (header.contains ("inline constexpr int kGlowCounts[] = { 3, 1 };")) << header;
}

TEST (SvgPathData, WritesEveryElementKindWithTrimmedNumbers)
{
    juce::Path p;
    // With one decimal, 10.25 rounds to 10.3, and -0.01 must come out as 0 without a minus sign.
    p.startNewSubPath (0.0f, 10.25f);
    p.lineTo (5.0f, -0.01f);
    p.quadraticTo (1.5f, 2.0f, 3.0f, 4.0f);
    p.cubicTo (1.0f, 2.0f, 3.0f, 4.0f, 5.5f, 6.0f);
    p.closeSubPath();
    EXPECT_EQ (svgPathData (p, 1), "M0 10.3L5 0Q1.5 2 3 4C1 2 3 4 5.5 6Z");
}
} // namespace
