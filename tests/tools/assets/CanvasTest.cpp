/*
 * Checks the rasteriser by measuring its results instead of comparing stored images. Shapes become
 * masks, whose summed coverage gives their area and whose centroid gives their position to a
 * fraction of a pixel. The canvas tests then fill masks and read back 8-bit RGBA to check
 * dithering, transparency and straight colour.
 */
#include "tools/assets/Canvas.h"
#include "tools/assets/Look.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace morvel::art;

// A full pixel adds 1 and an edge pixel its fraction, so the sum is the shape's area in square
// pixels.
double coverage (const Mask& m)
{
    double sum = 0.0;
    const auto a = m.getArea();
    for (int y = a.getY(); y < a.getBottom(); ++y)
        for (int x = a.getX(); x < a.getRight(); ++x)
            sum += m.at (x, y);
    return sum;
}

// Pixel centres lie at + 0.5, which puts the result in the same coordinates as the drawn shape.
// The mask must have some coverage, because the sums are divided by its total.
juce::Point<double> centroid (const Mask& m)
{
    double sx = 0.0, sy = 0.0, sum = 0.0;
    const auto a = m.getArea();
    for (int y = a.getY(); y < a.getBottom(); ++y)
        for (int x = a.getX(); x < a.getRight(); ++x)
        {
            sx += (x + 0.5) * m.at (x, y);
            sy += (y + 0.5) * m.at (x, y);
            sum += m.at (x, y);
        }
    return { sx / sum, sy / sum };
}

TEST (Canvas, RasterisesArtworkShapesAtTheTargetScale)
{
    // The same 300 x 100 artwork rectangle on a full-size and a two-thirds canvas.
    struct Case { int w, h; double scaleX, scaleY; };
    // The two scales of the smaller canvas differ slightly, so x and y are checked separately. Its
    // expected area is about 13,202 pixels against 30,000 at full size.
    for (const auto c : { Case { 3015, 1851, 1.0, 1.0 }, Case { 2000, 1228, 2000.0 / 3015.0, 1228.0 / 1851.0 } })
    {
        SCOPED_TRACE (c.w);
        Canvas canvas (c.w, c.h, 3015.0f, 1851.0f);
        // The fractional origin puts edges inside pixels, so partial coverage has to be right for
        // the area to match. The centre is 100.5 + 150 = 250.5 across and 200.25 + 50 = 250.25
        // down.
        const auto m = canvas.maskOf ({ 100.5f, 200.25f, 300.0f, 100.0f }, 0.0f);
        EXPECT_NEAR (coverage (m), 300.0 * c.scaleX * 100.0 * c.scaleY, 1.0);
        const auto centre = centroid (m);
        EXPECT_NEAR (centre.x, 250.5 * c.scaleX, 0.05);
        EXPECT_NEAR (centre.y, 250.25 * c.scaleY, 0.05);
    }
}

TEST (Mask, BlurKeepsTheCoverageAndShiftMovesItByFractions)
{
    Canvas canvas (400, 300, 400.0f, 300.0f);
    const auto disc = canvas.maskOf ([] (juce::Graphics& g) { g.fillEllipse (100.0f, 80.0f, 60.0f, 60.0f); });
    const double area = coverage (disc);
    // The disc's radius of 30 pixels is four times the largest sigma, so its centre should stay
    // full in every case. It also lies far enough from the canvas edges that the blur has room to
    // spread.
    for (const float sigma : { 0.5f, 2.0f, 7.5f })
    {
        SCOPED_TRACE (sigma);
        const auto soft = disc.blurred (sigma);
        EXPECT_NEAR (coverage (soft), area, area * 1.0e-4);
        EXPECT_NEAR (centroid (soft).x, centroid (disc).x, 0.02);
        // Softened: the edge spreads over more pixels, the centre stays full.
        EXPECT_NEAR (soft.at (130, 110), 1.0f, 1.0e-3f);
        EXPECT_GT (soft.getArea().getWidth(), disc.getArea().getWidth());
    }
    // A fractional shift has to share coverage between neighbouring pixels; moving by whole pixels
    // would miss the centroid by a quarter or a half.
    const auto moved = disc.shifted (3.25f, -1.5f);
    EXPECT_NEAR (coverage (moved), area, area * 1.0e-3);
    EXPECT_NEAR (centroid (moved).x - centroid (disc).x, 3.25, 0.01);
    EXPECT_NEAR (centroid (moved).y - centroid (disc).y, -1.5, 0.01);
}

TEST (Canvas, DithersADarkGradientInsteadOfBandingIt)
{
    // 10/255 to 13/255 over 600 pixels: plain rounding gives four flat bands with hard steps.
    Canvas canvas (600, 64, 600.0f, 64.0f);
    canvas.fill (canvas.maskOf ({ 0.0f, 0.0f, 600.0f, 64.0f }, 0.0f),
                 look::linear (juce::Colour (10, 10, 10), { 0.0f, 0.0f }, juce::Colour (13, 13, 13), { 600.0f, 0.0f }));
    const auto rgba = canvas.toRgba8 (1234u);
    for (int x = 8; x < 592; x += 24)
    {
        SCOPED_TRACE (x);
        double mean = 0.0;
        // Averages the red channel of a block 8 wide and 64 high, enough pixels to even out the
        // dither.
        for (int y = 0; y < 64; ++y)
            for (int dx = 0; dx < 8; ++dx)
                mean += rgba[(size_t) ((y * 600 + x + dx) * 4)];
        mean /= 64.0 * 8.0;
        // x + 4 is the middle of the block. At x = 296 the expected mean is 11.5, where plain
        // rounding would give a flat 11 or 12 and miss the 0.2 tolerance.
        const double expected = 10.0 + 3.0 * (x + 4.0) / 600.0;
        EXPECT_NEAR (mean, expected, 0.2) << "the local mean follows the gradient between steps";
    }
    EXPECT_TRUE (canvas.toRgba8 (1234u) == rgba) << "the same seed gives the same pixels";
    for (size_t i = 3; i < rgba.size(); i += 4)
        ASSERT_EQ (rgba[i], 255) << "opaque pixels are not dithered in alpha";
}

TEST (Canvas, LeavesUnpaintedPixelsTransparentAndKeepsStraightColour)
{
    Canvas canvas (50, 50, 50.0f, 50.0f);
    // Half opacity gives an alpha near 127.5. Straight colour stays at 217, whereas colour
    // multiplied by alpha would read about 109.
    canvas.fill (canvas.maskOf ({ 10.0f, 10.0f, 20.0f, 20.0f }, 0.0f), juce::Colour (0xffd9d9d9), 0.5f);
    const auto rgba = canvas.toRgba8 (7u);
    const auto* outside = &rgba[(size_t) ((2 * 50 + 2) * 4)];
    EXPECT_EQ (outside[3], 0);
    const auto* inside = &rgba[(size_t) ((20 * 50 + 20) * 4)];
    EXPECT_NEAR (inside[3], 128, 1);
    EXPECT_NEAR (inside[0], 0xd9, 1) << "half coverage keeps the colour and halves the alpha";
}
} // namespace
