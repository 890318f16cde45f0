/*
 * Paints text, a version badge and a logo onto transparent images and measures where the pixels
 * landed. The draw helper works in design units enlarged by a scale. One artwork pixel is
 * kDesignScale design units, so an image measurement is divided by scale times kDesignScale before
 * it is compared with an artwork position. The logo is replaced by pure red, which lets one scan
 * find it apart from the text around it.
 */
#include "editor/pages/ArtworkText.h"
#include "editor/pages/PageFooter.h"
#include "editor/toolkit/ViewToolkit.h"
#include "storage/UpdateChecker.h"

#include <gtest/gtest.h>

namespace
{
using morvel::kDesignScale;

// Where anything was drawn on a transparent image, in the image's pixels.
juce::Rectangle<int> inkBounds (const juce::Image& image)
{
    juce::Rectangle<int> bounds;
    // Tells the first hit from later ones: the first pixel becomes the rectangle and the others
    // extend it. Hits at (3, 4) and (7, 9) give x 3, y 4, width 5, height 6. With no hit the
    // result stays empty, which the callers test for.
    bool any = false;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 40)
            {
                const juce::Rectangle<int> pixel (x, y, 1, 1);
                bounds = any ? bounds.getUnion (pixel) : pixel;
                any = true;
            }
    return bounds;
}

// The design area drawn at scale times its size.
juce::Image drawDesign (float scale, const std::function<void (juce::Graphics&)>& draw)
{
    // At scale 2 this is 2000 by 1228 pixels. The last argument clears the image, and the alpha
    // scans rely on that transparent start.
    juce::Image image (juce::Image::ARGB, juce::roundToInt (1000 * scale), juce::roundToInt (614 * scale), true);
    juce::Graphics g (image);
    // Set before the callback runs, so the callback draws in design units whatever the scale.
    g.addTransform (juce::AffineTransform::scale (scale));
    draw (g);
    return image;
}

TEST (ArtworkText, FontHeightAndKerningFollowTheArtworkSize)
{
    const auto font = morvel::artworkFont (24.0f, 2.0647f);
    EXPECT_NEAR (font.getHeight(), 24.0f * kDesignScale, 1.0e-4f);
    // Kerning is passed in artwork pixels but the font stores it as a fraction of its height:
    // 2.0647 / 24 is about 0.086. Both lengths shrink together, so kDesignScale cancels out here.
    EXPECT_NEAR (font.getExtraKerningFactor(), 2.0647f / 24.0f, 1.0e-6f);

    const float width = morvel::artworkTextWidth ("GO BACK", 24.0f, 2.0647f);
    // The artwork width is brought to design units, the unit in which textWidth measures the
    // already scaled font.
    EXPECT_NEAR (width * kDesignScale, morvel::textWidth (font, "GO BACK"), 1.0e-3f);
    // Wider kerning, wider text.
    EXPECT_GT (morvel::artworkTextWidth ("GO BACK", 24.0f, 6.0f), width);
}

TEST (ArtworkText, DrawsInsideItsArtworkRectangleWithTheJustification)
{
    struct Case
    {
        const char* what;
        juce::Justification justification;
    };
    // The box runs from x 974 to 1874 and y 301 to 408 in artwork pixels, so its centre is (1424,
    // 354.5). Drawing at twice the size makes the pixel scan finer.
    const float x = 974.0f, y = 301.0f, w = 900.0f, h = 107.0f, scale = 2.0f;
    for (const Case c : { Case { "left", juce::Justification::centredLeft },
                          Case { "right", juce::Justification::centredRight },
                          Case { "centre", juce::Justification::centred } })
    {
        SCOPED_TRACE (c.what);
        const auto image = drawDesign (scale, [&] (juce::Graphics& g)
        { morvel::drawArtworkText (g, "PRESETS", juce::Colours::white, 72.257f, x, y, w, h, c.justification, 2.0647f); });
        const auto ink = inkBounds (image).toFloat() / (scale * kDesignScale); // back in artwork pixels
        // Stops here when nothing was drawn, because the edges of an empty rectangle would say
        // nothing about placement.
        ASSERT_FALSE (ink.isEmpty());
        EXPECT_GE (ink.getX(), x - 3.0f);
        EXPECT_LE (ink.getRight(), x + w + 3.0f);
        EXPECT_GE (ink.getY(), y);
        EXPECT_LE (ink.getBottom(), y + h);
        EXPECT_NEAR (ink.getCentreY(), y + h / 2.0f, 12.0f);

        const float width = morvel::artworkTextWidth ("PRESETS", 72.257f, 2.0647f);
        if (c.justification == juce::Justification::centredLeft)
        {
            EXPECT_NEAR (ink.getX(), x, 12.0f);
        }
        else if (c.justification == juce::Justification::centredRight)
        {
            EXPECT_NEAR (ink.getRight(), x + w, 24.0f);
        }
        else
        {
            EXPECT_NEAR (ink.getCentreX(), x + w / 2.0f, 24.0f);
        }
        // Ties drawing to measuring: the painted word may not be wider than artworkTextWidth
        // reports, apart from 3 artwork pixels of tolerance.
        EXPECT_LE (ink.getWidth(), width + 3.0f);
    }
}

TEST (ArtworkText, MeasuredTextEndsWhereItsWidthEndsAndNeverBeyondItsBox)
{
    // Only the returned end positions are checked and no pixel is read, so the size of this image
    // does not matter.
    juce::Image image (juce::Image::ARGB, 100, 100, true);
    juce::Graphics g (image);
    const float width = morvel::artworkTextWidth ("DUB ROOM", 27.096f, 2.0647f);
    EXPECT_NEAR (morvel::drawArtworkTextMeasured (g, "DUB ROOM", juce::Colours::white, 27.096f, 978.52f, 524.0f, 480.0f,
                                                  40.0f, 2.0647f),
                 978.52f + width, 1.0e-3f);
    // The box is half as wide as the text, so the returned end is the right edge of the box
    // instead of x plus the text width. Empty text, in the next check, returns its own x.
    EXPECT_FLOAT_EQ (morvel::drawArtworkTextMeasured (g, "DUB ROOM", juce::Colours::white, 27.096f, 978.52f, 524.0f,
                                                      width / 2.0f, 40.0f, 2.0647f),
                     978.52f + width / 2.0f);
    EXPECT_FLOAT_EQ (morvel::drawArtworkTextMeasured (g, {}, juce::Colours::white, 27.096f, 10.0f, 0.0f, 50.0f, 40.0f,
                                                      2.0647f),
                     10.0f);
}

// A red block stands for the logo, so its placement shows in the pixels apart from the text.
std::unique_ptr<juce::Drawable> blockLogo()
{
    auto logo = std::make_unique<juce::DrawableRectangle>();
    logo->setRectangle (juce::Parallelogram<float> (juce::Rectangle<float> (0.0f, 0.0f, 5209.0f, 750.0f)));
    logo->setFill (juce::Colour (0xffff0000));
    return logo;
}

// The artwork rectangle covered by red pixels; empty when there are none.
juce::Rectangle<float> logoInk (const juce::Image& image, float scale)
{
    juce::Rectangle<int> bounds;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            // White or grey text has green and blue as high as its red, so the two upper limits
            // keep it out of the logo's bounds.
            if (c.getRed() > 200 && c.getGreen() < 60 && c.getBlue() < 60)
                bounds = bounds.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : bounds.getUnion ({ x, y, 1, 1 });
        }
    return bounds.toFloat() / (scale * kDesignScale);
}

TEST (PageFooter, BadgeSitsAfterTheVersionAndTheLogoOnTheGridUnlessTheBadgeNeedsItsRoom)
{
    const auto logo = blockLogo();
    const float versionWidth = morvel::artworkTextWidth (morvel::footerVersionText(), 24.0f, 2.0647f);
    const float scale = 2.0f;

    struct Case
    {
        const char* update;
        float anchorX;
        int logo; // 1 shown, 0 left out, -1 as the grid decides
    };
    // Without an update the logo must show at both anchors. The sixteen-digit version makes a
    // badge so long that, with the anchor at 1900, the logo must be left out.
    for (const Case c : { Case { "", 2182.0f, 1 }, Case { "", 2230.0f, 1 }, Case { "1.3.0", 2182.0f, -1 },
                          Case { "8888888888888888", 1900.0f, 0 } })
    {
        SCOPED_TRACE (juce::String (c.update) + " at " + juce::String (c.anchorX));
        // Starts non-empty, so an empty badge afterwards can only have come from
        // drawVersionFooter.
        juce::Rectangle<float> badge { 1.0f, 1.0f, 1.0f, 1.0f };
        const auto image = drawDesign (scale, [&] (juce::Graphics& g)
        { badge = morvel::drawVersionFooter (g, logo.get(), c.anchorX, false, c.update); });

        float badgeEnd = 0.0f;
        if (juce::String (c.update).isEmpty())
        {
            EXPECT_TRUE (badge.isEmpty());
        }
        else
        {
            // The badge text starts 60 artwork pixels after the version text, which itself starts
            // at 1147. The badge rectangle reaches 10 further on each side, hence x - 10 and width
            // + 20 below.
            const float x = 1147.0f + versionWidth + 60.0f;
            const float width = morvel::artworkTextWidth ("UPDATE " + juce::String (c.update) + " AVAILABLE", 24.0f, 2.0647f);
            EXPECT_NEAR (badge.getX(), (x - 10.0f) * kDesignScale, 1.0e-3f);
            EXPECT_NEAR (badge.getWidth(), (width + 20.0f) * kDesignScale, 1.0e-3f);
            EXPECT_FLOAT_EQ (badge.getY(), 333.0f);
            EXPECT_FLOAT_EQ (badge.getHeight(), 16.58f);
            // This is the end of the text, without the 10 pixels of padding. It stays 0 when there
            // is no badge.
            badgeEnd = x + width;
        }

        // Despite its name, the result is used here as the logo's place, in artwork pixels. An
        // empty result means that the logo does not fit.
        const auto place = morvel::update::updateBadgeBounds (versionWidth, c.anchorX, 1029.0f, badgeEnd);
        SCOPED_TRACE ("version width " + juce::String (versionWidth) + ", badge end " + juce::String (badgeEnd));
        const auto ink = logoInk (image, scale);
        // Pins the grid's own answer where the case knows it. Without this, a wrong answer would
        // pass as long as the drawing agreed with it.
        if (c.logo >= 0)
        {
            EXPECT_EQ (! place.isEmpty(), c.logo == 1);
        }
        if (place.isEmpty())
        {
            EXPECT_TRUE (ink.isEmpty());
        }
        else
        {
            ASSERT_FALSE (ink.isEmpty());
            EXPECT_NEAR (ink.getX(), place.getX(), 3.0f);
            EXPECT_NEAR (ink.getRight(), place.getRight(), 3.0f);
            EXPECT_NEAR (ink.getCentreY(), 1029.0f, 3.0f);
        }
    }
}
} // namespace
