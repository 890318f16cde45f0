/*
 * Checks that an image drawn much smaller than it is keeps its average instead of losing pixels.
 * The first test asks a MipImage which of its reduced copies suits a drawn width, draws that copy
 * and samples the result. The second checks a single halving step by itself, pixel by pixel, in
 * three formats.
 */
#include "editor/toolkit/MipImage.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace
{
// Opaque white and clear pixels in turn: any scale-down shows it as white at half alpha,
// unless pixels are skipped.
juce::Image checkerboard (int size)
{
    juce::Image image (juce::Image::ARGB, size, size, true);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            if ((x + y) % 2 == 0)
                image.setPixelAt (x, y, juce::Colours::white);
    return image;
}

TEST (MipImage, AnImageDrawnManyTimesSmallerKeepsItsAverage)
{
    const morvel::MipImage levels (checkerboard (640));
    ASSERT_TRUE (levels.isValid());
    for (const float size : { 9.0f, 17.0f, 37.7f, 56.5f, 300.0f })
    {
        SCOPED_TRACE (size);
        juce::Image out (juce::Image::ARGB, 320, 320, true);
        {
            juce::Graphics g (out);
            const auto& level = levels.forWidth (g, size);
            // Of the widths 640, 320, 160, 80, 40, 20 and 10, one meets both bounds for each size:
            // 9 needs at least 9 and less than 20, which leaves 10, and 56.5 leaves 80.
            EXPECT_GE ((float) level.getWidth(), size) << "never enlarged";
            EXPECT_LT ((float) level.getWidth(), 2.0f * size + 2.0f) << "never more than about halved when drawn";
            g.drawImage (level, { 0.0f, 0.0f, size, size }, juce::RectanglePlacement::stretchToFit);
        }
        // Keeps the samples off the border, where a size such as 37.7 covers its last pixels only
        // in part and they blend with the clear image around.
        const int inner = (int) size - 2;
        for (int y = 1; y < inner; ++y)
            for (int x = 1; x < inner; ++x)
                ASSERT_NEAR (out.getPixelAt (x, y).getAlpha(), 128, 24) << x << ", " << y;
    }

    juce::Image wide (juce::Image::ARGB, 100, 100, true);
    juce::Graphics g (wide);
    g.addTransform (juce::AffineTransform::scale (1.5f));
    // 40 units at scale 1.5 cover 60 device pixels, so a 40-pixel copy would be enlarged and the
    // next one up is 80.
    EXPECT_EQ (levels.forWidth (g, 40.0f).getWidth(), 80) << "the pixels of the device count, not design units";
    EXPECT_EQ (levels.forPixelWidth (2000.0f).getWidth(), 640) << "larger than the image: the image itself";
}

TEST (MipImage, HalvingAveragesTwoByTwoInEveryFormat)
{
    struct Case
    {
        const char* what;
        juce::Image::PixelFormat format;
    };
    for (const auto& c : { Case { "ARGB", juce::Image::ARGB }, Case { "RGB", juce::Image::RGB },
                           Case { "single channel", juce::Image::SingleChannel } })
    {
        SCOPED_TRACE (c.what);
        // Odd sizes: the last column and row average with themselves.
        juce::Image image (c.format, 3, 3, true);
        const auto grey = juce::Colour (0xff808080);
        image.setPixelAt (0, 0, juce::Colours::white);
        image.setPixelAt (1, 1, juce::Colours::white);
        image.setPixelAt (2, 2, grey);
        const auto half = morvel::MipImage::halved (image);
        ASSERT_EQ (half.getFormat(), c.format);
        ASSERT_EQ (half.getWidth(), 2);
        ASSERT_EQ (half.getHeight(), 2);
        if (c.format == juce::Image::SingleChannel)
        {
            EXPECT_NEAR (half.getPixelAt (0, 0).getAlpha(), 128, 1);
            // This format stores alpha alone, and the grey is opaque, so it reads 255 and not
            // 0x80.
            EXPECT_EQ (half.getPixelAt (1, 1).getAlpha(), 255);
        }
        else
        {
            // Two of the four pixels are white and two are clear. ARGB averages premultiplied
            // values, giving pure white at half alpha, so red reads 1.0; in RGB the clear pixels
            // are black and red reads 0.5.
            EXPECT_NEAR (half.getPixelAt (0, 0).getFloatRed(), c.format == juce::Image::RGB ? 0.5f : 1.0f, 0.01f);
            EXPECT_NEAR (half.getPixelAt (1, 1).getRed(), 0x80, 1);
        }
        EXPECT_EQ (half.getPixelAt (1, 0).getAlpha(), c.format == juce::Image::RGB ? 255 : 0);
    }
    EXPECT_FALSE (morvel::MipImage (juce::Image()).isValid());
}
} // namespace
