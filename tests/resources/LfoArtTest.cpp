// The LFO page's artwork as embedded: sizes, transparency and what reads on screen.
#include "editor/pages/LfoViewGeometry.h"
#include "resources/Resources.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
namespace lfo = morvel::geometry::lfo;

// Returns a null image for an empty resource; the tests assert isValid() before they read pixels.
juce::Image decode (int index)
{
    const auto r = morvel::resources::get (index);
    return r.isEmpty() ? juce::Image() : juce::ImageFileFormat::loadFrom (r.data, r.size);
}

TEST (LfoArt, EmbeddedAtTheirSizesWithClearBorders)
{
    struct Case { int index; const char* name; int size; };
    for (const auto& c : { Case { morvel::resources::lfoKnobRing, "lfo-knob-ring.png", 681 },
                           Case { morvel::resources::lfoTargetDot, "lfo-target-dot.png", 108 } })
    {
        SCOPED_TRACE (c.name);
        EXPECT_STREQ (morvel::resources::get (c.index).name, c.name);
        const auto image = decode (c.index);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), c.size);
        EXPECT_EQ (image.getHeight(), c.size);
        // Walks all four edges at once. An alpha of up to 8 out of 255 counts as clear, and the
        // first pixel above that ends the test instead of flooding the log.
        for (int i = 0; i < c.size; ++i)
            for (const auto& p : { juce::Point<int> (i, 0), { i, c.size - 1 }, { 0, i }, { c.size - 1, i } })
                ASSERT_LE (image.getPixelAt (p.x, p.y).getAlpha(), 8) << p.toString();
    }
    // The page's geometry keeps its own copy of the image sizes, so both have to change together
    // with the artwork.
    EXPECT_EQ (lfo::kKnobImageSize, 681);
    EXPECT_EQ (lfo::kDotImageSize, 108);
}

// The pixel on a circle of the knob image at a fraction of its side, at an angle clockwise
// from straight up.
juce::Colour ringPixel (const juce::Image& image, float radiusFraction, float angle)
{
    // Radii are fractions of the image's side, not of its half: 0.27 of 681 pixels is about 184
    // pixels from the centre.
    const float c = (float) image.getWidth() * 0.5f, r = radiusFraction * (float) image.getWidth();
    return image.getPixelAt (juce::roundToInt (c + r * std::sin (angle)), juce::roundToInt (c - r * std::cos (angle)));
}

int ringAlpha (const juce::Image& image, float radiusFraction, float angle)
{
    return ringPixel (image, radiusFraction, angle).getAlpha();
}

TEST (LfoArt, TheKnobRingIsGreyAndOpenAtTheBottomWithTheArcsBandClear)
{
    const auto image = decode (morvel::resources::lfoKnobRing);
    ASSERT_TRUE (image.isValid());
    const float pi = juce::MathConstants<float>::pi;
    // Samples about every 2.9 degrees from -133 to +133, which leaves out the gap at the bottom.
    for (float angle = -0.74f * pi; angle <= 0.74f * pi; angle += 0.05f)
    {
        SCOPED_TRACE (angle);
        EXPECT_GT (ringAlpha (image, lfo::kKnobArtRingRadius, angle), 200) << "the ring runs the knob's travel";
        // The page's turning ring, track, value arc and pointer lie between 0.26 and 0.41:
        // nothing light there, only the cap's soft shadow.
        for (const float r : { 0.27f, 0.31f, 0.35f, 0.39f })
        {
            const auto p = ringPixel (image, r, angle);
            // Alpha times brightness measures the light a pixel adds. A black shadow gives 0
            // however opaque it is, while an opaque mid grey would fail.
            EXPECT_LT (p.getFloatAlpha() * p.getBrightness(), 0.03f) << r;
        }
    }
    EXPECT_LT (ringAlpha (image, lfo::kKnobArtRingRadius, pi), 8) << "open at the bottom";
    // The same spot as angle 0 on the ring: straight above the centre, measured down from the
    // image's top edge.
    const auto ring = image.getPixelAt (image.getWidth() / 2, juce::roundToInt (image.getWidth() * (0.5f - lfo::kKnobArtRingRadius)));
    EXPECT_LT (ring.getSaturation(), 0.1f) << "grey";
    EXPECT_GT (ring.getBrightness(), 0.35f);
    const auto cap = image.getPixelAt (image.getWidth() / 2, image.getHeight() / 2);
    EXPECT_EQ (cap.getAlpha(), 255);
    EXPECT_LT (cap.getBrightness(), 0.25f) << "a dark cap";
}

TEST (LfoArt, TheTargetDotIsAFilledCircleInTheFirstEngineRedLitFromTheTopLeft)
{
    const auto image = decode (morvel::resources::lfoTargetDot);
    ASSERT_TRUE (image.isValid());
    // With s = 108, c is 54 and s / 5 is 21, so the two samples below sit at (33, 33) and (75,
    // 75), about 30 pixels from the centre and well inside the circle.
    const int s = image.getWidth(), c = s / 2;
    const juce::Colour red (0xffff4061);
    const auto centre = image.getPixelAt (c, c);
    EXPECT_EQ (centre.getAlpha(), 255);
    // This red has a hue of about 0.97, far enough from the wrap at 1 for a plain difference
    // within 0.01.
    EXPECT_NEAR (centre.getHue(), red.getHue(), 0.01f);
    EXPECT_NEAR (centre.getSaturation(), red.getSaturation(), 0.04f);
    const auto lit = image.getPixelAt (c - s / 5, c - s / 5), shaded = image.getPixelAt (c + s / 5, c + s / 5);
    EXPECT_GT (lit.getBrightness(), shaded.getBrightness());
    EXPECT_NEAR (shaded.getHue(), red.getHue(), 0.01f) << "shaded in brightness alone, so a new hue keeps the look";
    // (3, 3) is about 72 pixels from the centre, outside a circle that can reach 54 at most, so
    // nothing may be drawn there.
    EXPECT_EQ (image.getPixelAt (3, 3).getAlpha(), 0);
}
} // namespace
