/*
 * Decodes the embedded artwork and checks its pixels against the geometry constants that the views
 * are laid out with. The background cases run once for each size, and a further test compares the
 * two sizes with each other. The back arrow is judged by its alpha and colour, and the footer logo
 * both as SVG markup and as a rendered drawable. Positions taken from the geometry headers are
 * scaled by image width over artwork width before they are used as pixels.
 */
#include "editor/ArtworkGeometry.h"
#include "editor/main/ChassisGeometry.h"
#include "editor/main/MainPanelGeometry.h"
#include "editor/pages/PageGeometry.h"
#include "resources/Resources.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
namespace geo = morvel::geometry;

// Both an empty resource and data that cannot be decoded give a null image, so each test asserts
// isValid() before it reads pixels.
juce::Image decode (int index)
{
    const auto r = morvel::resources::get (index);
    if (r.isEmpty())
        return {};
    return juce::ImageFileFormat::loadFrom (r.data, r.size);
}

// The weights are applied to the stored channel values without linearising them, so grey 0xd9
// gives 217 / 255 = 0.85. Alpha is ignored here; a caller that needs it has to multiply it in.
float luminance (juce::Colour c)
{
    return 0.2126f * c.getFloatRed() + 0.7152f * c.getFloatGreen() + 0.0722f * c.getFloatBlue();
}

struct BackgroundCase
{
    int index;
    const char* fileName;
    int width, height;
};

// GoogleTest finds this overload through the argument's namespace and shows the file name in its
// messages instead of the struct's raw bytes.
void PrintTo (const BackgroundCase& c, std::ostream* os)
{
    *os << c.fileName;
}

// Adds nothing to the base class; it exists so that the TEST_P cases can reach their
// BackgroundCase through GetParam().
class Background : public testing::TestWithParam<BackgroundCase>
{
};

TEST_P (Background, IsAnEmbeddedPngOfItsSize)
{
    const auto& c = GetParam();
    EXPECT_STREQ (morvel::resources::get (c.index).name, c.fileName);
    const auto image = decode (c.index);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), c.width);
    EXPECT_EQ (image.getHeight(), c.height);
    EXPECT_TRUE (image.hasAlphaChannel());
}

TEST_P (Background, IsOpaqueInsideAndTransparentBeyondItsRoundedCorners)
{
    const auto& c = GetParam();
    const auto image = decode (c.index);
    ASSERT_TRUE (image.isValid());
    const int w = image.getWidth(), h = image.getHeight();
    // The radius is given in artwork units; scaling it by the width makes the same corner fit both
    // image sizes.
    const float r = geo::kArtworkCornerRadius * (float) w / geo::kArtworkWidth;

    // Everything outside the four corner squares is opaque.
    int translucent = 0;
    // A pixel is left out only if it lies within r of a vertical edge and also within r of a
    // horizontal one. Failures are counted and checked once after the loop, since a check for each
    // pixel could print millions of messages.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if ((x >= r && x < w - r) || (y >= r && y < h - r))
                translucent += image.getPixelAt (x, y).getAlpha() < 255 ? 1 : 0;
    EXPECT_EQ (translucent, 0);

    // Along each corner's diagonal: clear a little outside the arc, solid a little inside it.
    const float arc = r * (1.0f - 1.0f / std::sqrt (2.0f));
    // A point d pixels in from the corner on both axes is (r - d) * sqrt(2) from the arc's centre,
    // which equals r at d = r * (1 - 1 / sqrt(2)), about 0.293 r. With r = 100 the diagonal meets
    // the arc at d = 29.3. The signs say which way is inward: { -1, 1 } is the top right corner.
    const struct { int sx, sy; } corners[] = { { 1, 1 }, { -1, 1 }, { 1, -1 }, { -1, -1 } };
    for (const auto& corner : corners)
    {
        // d counts pixels along each axis, not along the diagonal, so the margin of 3 used below
        // is about 4.2 pixels of real distance. That leaves room for the antialiased edge.
        auto at = [&] (float d) {
            const int x = corner.sx > 0 ? (int) d : w - 1 - (int) d;
            const int y = corner.sy > 0 ? (int) d : h - 1 - (int) d;
            return image.getPixelAt (x, y).getAlpha();
        };
        SCOPED_TRACE (testing::Message() << corner.sx << ", " << corner.sy);
        EXPECT_EQ (at (0.0f), 0);
        EXPECT_EQ (at (arc - 3.0f), 0);
        EXPECT_EQ (at (arc + 3.0f), 255);
    }
}

TEST_P (Background, LeavesThePageAreaDarkForTheViewsText)
{
    const auto image = decode (GetParam().index);
    ASSERT_TRUE (image.isValid());
    // Pixels per artwork unit, used for both rectangles below so that they stay aligned at either
    // size.
    const float s = (float) image.getWidth() / geo::kArtworkWidth;
    const auto area = (geo::pages::kPageArea.toRectangle() * s).toNearestInt();
    // The pages leave the lower-left corner to the LOOP button, whose plate cuts into the display there
    // (with the display's lit wall around the cut).
    const auto loopCorner = (geo::chassis::kStripPlateTab.expanded (2.0f * geo::pages::kScreenGlassGap).toRectangle() * s).toNearestInt();
    double sum = 0.0;
    int count = 0;
    float brightest = 0.0f;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            // Skipped before the count goes up, so the mean is taken over the tested pixels alone.
            if (loopCorner.contains (x, y))
                continue;
            ++count;
            const float l = luminance (image.getPixelAt (x, y));
            sum += l;
            brightest = std::max (brightest, l);
        }
    // The views' text is 0xffd9d9d9 (luminance 0.85) and their separators 0xff2b2b2b (0.17).
    EXPECT_LT (sum / (double) count, 0.04);
    // The mean alone would hide a small bright spot in so large an area, so the brightest single
    // pixel is limited too, to below the separators' own luminance.
    EXPECT_LT (brightest, 0.17f);
}

// The last argument names each case by its width, giving "2000" and "3015". GoogleTest needs these
// names to be unique, so two sizes of equal width would clash.
INSTANTIATE_TEST_SUITE_P (Sizes, Background,
                          testing::Values (BackgroundCase { morvel::resources::background, "background.png", 2000, 1228 },
                                           BackgroundCase { morvel::resources::backgroundHiRes, "background-hires.png", 3015, 1851 }),
                          [] (const auto& info) { return std::to_string (info.param.width); });

// The parameterised cases are registered as Sizes/Background, so this plain test forms a suite of
// its own and runs once.
TEST (Background, ShowsTheSameSceneAtBothSizes)
{
    const auto small = decode (morvel::resources::background);
    const auto large = decode (morvel::resources::backgroundHiRes);
    ASSERT_TRUE (small.isValid() && large.isValid());

    // Mean luminance over blocks of 20 artwork-independent cells per 1000 pixels.
    auto blockMean = [] (const juce::Image& image, juce::Rectangle<float> unit) {
        // The unit rectangle is in fractions of the image, so one cell covers the same part of the
        // scene in both sizes.
        const auto area = juce::Rectangle<float> (unit.getX() * (float) image.getWidth(), unit.getY() * (float) image.getHeight(),
                                                  unit.getWidth() * (float) image.getWidth(), unit.getHeight() * (float) image.getHeight())
                              .toNearestInt();
        double sum = 0.0;
        // Colour is weighted by alpha, so the transparent corners count as black whatever colour
        // their pixels hold.
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                sum += luminance (image.getPixelAt (x, y)) * image.getPixelAt (x, y).getFloatAlpha();
        return sum / std::max (1, area.getWidth() * area.getHeight());
    };
    float worst = 0.0f;
    // The grid gives nearly square cells: 2000 / 60 by 1228 / 37 is about 33 by 33 pixels in the
    // small image, and about 50 by 50 in the large one. Averaging over a cell evens out fine
    // detail that differs with resolution.
    const int columns = 60, rows = 37;
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i)
        {
            const juce::Rectangle<float> unit ((float) i / columns, (float) j / rows, 1.0f / columns, 1.0f / rows);
            worst = std::max (worst, (float) std::abs (blockMean (small, unit) - blockMean (large, unit)));
        }
    // The limit applies to the worst cell, so a difference in one place is not diluted by matching
    // cells elsewhere.
    EXPECT_LT (worst, 0.012f);
}

TEST (BackArrow, IsALightLeftArrowOnTransparency)
{
    const auto image = decode (morvel::resources::backArrow);
    ASSERT_TRUE (image.isValid());
    ASSERT_EQ (image.getWidth(), geo::pages::kBackArrowImageWidth);
    ASSERT_EQ (image.getHeight(), geo::pages::kBackArrowImageHeight);
    const int w = image.getWidth(), h = image.getHeight();

    // The two alphas are added as int and cannot be negative, so a sum of 0 means that both edge
    // pixels are fully clear.
    for (int x = 0; x < w; ++x)
        EXPECT_EQ (image.getPixelAt (x, 0).getAlpha() + image.getPixelAt (x, h - 1).getAlpha(), 0) << x;
    for (int y = 0; y < h; ++y)
        EXPECT_EQ (image.getPixelAt (0, y).getAlpha() + image.getPixelAt (w - 1, y).getAlpha(), 0) << y;

    int solid = 0;
    // Distance between the first and last rows with ink more than half opaque in columns x0 to x1
    // - 1. Ink in rows 10 to 14 gives 4.
    auto inkSpan = [&] (int x0, int x1) {
        int top = h, bottom = -1;
        for (int y = 0; y < h; ++y)
            for (int x = x0; x < x1; ++x)
                if (image.getPixelAt (x, y).getAlpha() > 128)
                {
                    top = std::min (top, y);
                    bottom = std::max (bottom, y);
                }
        return bottom - top;
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const auto p = image.getPixelAt (x, y);
            // Colour is checked on fully opaque pixels only; in the antialiased edge, low alpha
            // makes the stored colour imprecise.
            if (p.getAlpha() == 255)
            {
                ++solid;
                EXPECT_NEAR (p.getRed(), 0xd9, 2);
                EXPECT_NEAR (p.getGreen(), 0xd9, 2);
                EXPECT_NEAR (p.getBlue(), 0xd9, 2);
            }
        }
    EXPECT_GT (solid, 1000);
    // The head is on the left: tall there, only the shaft's thickness on the right.
    EXPECT_GT (inkSpan (0, w / 4), 3 * inkSpan (3 * w / 4, w));
}

// GoogleTest builds a new fixture for each test, so recolouring the drawable in one test does not
// reach another. A failed ASSERT in SetUp also keeps the test body from running on a null
// drawable.
class FooterLogo : public testing::Test
{
protected:
    void SetUp() override
    {
        const auto r = morvel::resources::get (morvel::resources::footerLogo);
        ASSERT_FALSE (r.isEmpty());
        EXPECT_STREQ (r.name, "footer-logo.svg");
        svg = juce::String::fromUTF8 (static_cast<const char*> (r.data), (int) r.size);
        drawable = juce::Drawable::createFromImageData (r.data, r.size);
        ASSERT_NE (drawable, nullptr);
    }

    juce::String svg;
    std::unique_ptr<juce::Drawable> drawable;
};

TEST_F (FooterLogo, IsAWordmarkOfWhitePathsOnItsCanvas)
{
    const auto xml = juce::parseXML (svg);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "svg");
    EXPECT_EQ (xml->getStringAttribute ("viewBox"), "0 0 5209 750");
    int paths = 0;
    for (auto* e : xml->getChildIterator())
    {
        SCOPED_TRACE (e->getTagName().toStdString());
        EXPECT_EQ (e->getTagName(), "path") << "paths only: no text, groups or images";
        const auto fill = e->getStringAttribute ("fill").toLowerCase();
        EXPECT_TRUE (fill == "#ffffff" || fill == "#fff") << fill;
        EXPECT_TRUE (e->getStringAttribute ("d").isNotEmpty());
        ++paths;
    }
    EXPECT_GE (paths, 1);
    // The loop above visits direct children only, while this search covers the whole text, nested
    // elements included.
    EXPECT_FALSE (svg.contains ("<text"));

    // The letters fill the canvas's width and most of its height, inside it.
    const auto ink = drawable->getDrawableBounds();
    EXPECT_GE (ink.getX(), 0.0f);
    EXPECT_GE (ink.getY(), 0.0f);
    EXPECT_LE (ink.getRight(), geo::pages::kLogoViewBoxWidth);
    EXPECT_LE (ink.getBottom(), geo::pages::kLogoViewBoxHeight);
    EXPECT_GT (ink.getWidth(), 0.9f * geo::pages::kLogoViewBoxWidth);
    EXPECT_GT (ink.getHeight(), 0.7f * geo::pages::kLogoViewBoxHeight);
}

TEST_F (FooterLogo, TakesTheFooterTintThroughReplaceColour)
{
    const juce::Colour tint (0xff727578);
    // Only fills that are exactly white are replaced, which is why the markup test insists on
    // white for each path. The call returns false if nothing matched.
    ASSERT_TRUE (drawable->replaceColour (juce::Colours::white, tint));

    // About a fifth of the 5209 by 750 canvas.
    juce::Image image (juce::Image::ARGB, 1042, 150, true);
    {
        // The inner scope ends the Graphics before the pixels are read, so all drawing has reached
        // the image.
        juce::Graphics g (image);
        drawable->drawWithin (g, image.getBounds().toFloat(), juce::RectanglePlacement::stretchToFit, 1.0f);
    }
    int solid = 0, off = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            // Edge pixels are left out because their colour is rounded through the alpha; solid
            // ones may differ from the tint by 1 in each channel.
            if (p.getAlpha() < 255)
                continue;
            ++solid;
            off += (std::abs (p.getRed() - tint.getRed()) > 1 || std::abs (p.getGreen() - tint.getGreen()) > 1
                    || std::abs (p.getBlue() - tint.getBlue()) > 1) ? 1 : 0;
        }
    EXPECT_GT (solid, 10000);
    EXPECT_EQ (off, 0);
}
} // namespace
