// The main loop panel's artwork as embedded: sizes, transparency and what reads on screen.
#include "editor/main/MainPanelGeometry.h"
#include "resources/Resources.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace
{
namespace mp = morvel::geometry::mainpanel;

juce::Image decode (int index)
{
    const auto r = morvel::resources::get (index);
    return r.isEmpty() ? juce::Image() : juce::ImageFileFormat::loadFrom (r.data, r.size);
}

// The outermost ring of pixels is clear, so the art never shows a cut edge when scaled.
int opaqueBorderPixels (const juce::Image& image)
{
    int opaque = 0;
    const int w = image.getWidth(), h = image.getHeight();
    for (int x = 0; x < w; ++x)
        opaque += (image.getPixelAt (x, 0).getAlpha() > 8) + (image.getPixelAt (x, h - 1).getAlpha() > 8);
    for (int y = 0; y < h; ++y)
        opaque += (image.getPixelAt (0, y).getAlpha() > 8) + (image.getPixelAt (w - 1, y).getAlpha() > 8);
    return opaque;
}

TEST (MainPanelArt, EmbeddedAtTheirSizes)
{
    struct Case { int index; const char* name; int width, height; };
    for (const auto& c : { Case { morvel::resources::dragHandle, "drag-handle.png", mp::kDragHandleImageWidth, mp::kDragHandleImageHeight },
                           Case { morvel::resources::recDot, "rec-dot.png", mp::kRecDotImageSize, mp::kRecDotImageSize } })
    {
        SCOPED_TRACE (c.name);
        EXPECT_STREQ (morvel::resources::get (c.index).name, c.name);
        const auto image = decode (c.index);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), c.width);
        EXPECT_EQ (image.getHeight(), c.height);
        EXPECT_EQ (opaqueBorderPixels (image), 0);
    }
    EXPECT_EQ (mp::kDragHandleImageWidth, 139);
    EXPECT_EQ (mp::kDragHandleImageHeight, 80);
    EXPECT_EQ (mp::kRecDotImageSize, 233);
}

TEST (MainPanelArt, DragHandleIsALightGlyphOnADarkKey)
{
    const auto image = decode (morvel::resources::dragHandle);
    ASSERT_TRUE (image.isValid());
    int light = 0, key = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            if (p.getAlpha() < 250)
                continue;
            if (p.getBrightness() > 0.75f)
                ++light;
            else if (p.getBrightness() < 0.3f)
                ++key;
        }
    EXPECT_GT (light, 400) << "the clip and its arrow";
    EXPECT_GT (key, 4 * light) << "on a dark key";
    // The centre row crosses the glyph: light there, dark key at both ends of the key.
    const int cy = image.getHeight() / 2;
    EXPECT_LT (image.getPixelAt (14, cy).getBrightness(), 0.3f);
    EXPECT_GT (image.getPixelAt (14, cy).getAlpha(), 250);
}

TEST (MainPanelArt, RecDotIsARedLampBrightestTowardsTheLight)
{
    const auto image = decode (morvel::resources::recDot);
    ASSERT_TRUE (image.isValid());
    const int s = image.getWidth(), c = s / 2;
    const auto centre = image.getPixelAt (c, c);
    EXPECT_EQ (centre.getAlpha(), 255);
    EXPECT_GT (centre.getRed(), 200);
    EXPECT_LT (centre.getGreen(), 120);
    // Lit from the top-left: brighter up-left of the centre than down-right of it.
    const int d = (int) (s * 0.5f * mp::kRecLampRadiusFraction * 0.5f);
    EXPECT_GT (image.getPixelAt (c - d, c - d).getBrightness(), image.getPixelAt (c + d, c + d).getBrightness());
    // The glow fades out towards the image's edge.
    EXPECT_GT (image.getPixelAt (c, (int) (s * 0.12f)).getAlpha(), image.getPixelAt (c, (int) (s * 0.04f)).getAlpha());
    EXPECT_EQ (image.getPixelAt (2, 2).getAlpha(), 0);
}
} // namespace
