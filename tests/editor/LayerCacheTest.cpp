/*
 * Checks that drawing a layer through a cache gives the same pixels as painting it straight into
 * the target, and that the cache repaints only when it has to. paintLayer is the common content;
 * render sets up a target, a clip and a transform from a Placement and paints the layer either
 * way, so two results for the same Placement can be compared pixel by pixel. The pixel checks are
 * paired with renderCount, since a cache that repainted on each draw would also look right. The
 * last tests cover contexts that are drawn into directly and the per-frame sprite cache.
 */
#include "editor/toolkit/LayerCache.h"
#include "tests/editor/support/EditorFixture.h"

#include <gtest/gtest.h>

namespace
{
using morvel::LayerCache;
using morvel::test::largestChannelDifference;

// Artwork, a translucent path with soft edges and text: what a static layer holds.
juce::Image makeArt()
{
    // 301 x 187 does not divide evenly into the 90 x 56 rectangle it is drawn into, so the art is
    // resampled, and a difference in phase or quality shows in the pixels.
    juce::Image art (juce::Image::ARGB, 301, 187, true);
    juce::Graphics g (art);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffd04020), 0, 0, juce::Colour (0x8020a0ff), 301, 187, false));
    g.fillEllipse (10, 10, 280, 160);
    g.setColour (juce::Colours::white);
    g.drawLine (0, 186, 300, 0, 1.5f);
    return art;
}

void paintLayer (juce::Graphics& g, const juce::Image& art, bool opaque = false)
{
    if (opaque)
        g.fillAll (juce::Colour (0xff608040));
    // JUCE draws an image with the opacity of the current colour, and no colour is set before this
    // call. The layer therefore depends on starting from a fresh graphics state.
    g.drawImage (art, juce::Rectangle<float> (3.0f, 4.0f, 90.0f, 56.0f), juce::RectanglePlacement::stretchToFit);
    g.setColour (juce::Colour (0xa0ffe0a0));
    g.fillRoundedRectangle (20.3f, 30.7f, 61.0f, 17.0f, 5.0f);
    g.setColour (juce::Colours::black);
    g.setFont (11.0f);
    g.drawText ("LAYER", juce::Rectangle<int> (22, 32, 58, 14), juce::Justification::centred);
}

// A layer point lands at the point times scale plus origin. At scale 1.5 and origin (73.5, 40.5)
// the 100 x 64 layer covers x 73.5 to 223.5 and y 40.5 to 136.5, so it runs off the right of the
// 200-pixel target.
struct Placement
{
    const char* name;
    float scale;
    juce::Point<float> origin; // the layer's origin in the target, in the target's pixels
    juce::Rectangle<int> clip;  // in the target's pixels; empty for none
    bool opaque = false;        // a layer that paints every pixel, kept without alpha
    juce::Rectangle<int> hole {}; // cut out of the clip (several rectangles); empty for none
    bool roundClip = false;     // the clip is an ellipse, not rectangles
};

// The target as the renderer leaves it: a base the layer is drawn over, then the layer.
juce::Image render (const Placement& p, LayerCache* cache, const juce::Image& art, juce::Rectangle<int> area = { 0, 0, 100, 64 })
{
    juce::Image target (juce::Image::ARGB, 200, 140, true);
    juce::Graphics g (target);
    g.fillAll (juce::Colour (0xff203040));
    // The clips are set before the transform is added, which keeps them in target pixels. After
    // it, a clip of 50 x 30 would cover 75 x 45 pixels at scale 1.5.
    if (! p.clip.isEmpty())
        g.reduceClipRegion (p.clip);
    if (! p.hole.isEmpty())
        g.excludeClipRegion (p.hole);
    if (p.roundClip)
    {
        juce::Path ellipse;
        ellipse.addEllipse (5.5f, 8.25f, 150.0f, 90.0f);
        g.reduceClipRegion (ellipse);
    }
    g.addTransform (juce::AffineTransform::scale (p.scale).translated (p.origin));
    if (cache != nullptr)
        cache->draw (g, area, [&art, &p] (juce::Graphics& layer) { paintLayer (layer, art, p.opaque); });
    else
    {
        // The cache gets the area as an argument, so the direct path has to clip to it as well.
        // Otherwise the fillAll of an opaque layer would colour the whole target and the
        // comparison would fail.
        g.reduceClipRegion (area);
        paintLayer (g, art, p.opaque);
    }
    return target;
}

class LayerCacheTest : public testing::TestWithParam<Placement>
{
};

// The first pass has to render the layer and the second has to reuse it, which the final count of
// 1 proves. A small difference is allowed because blending into a copy and then onto the target
// rounds more often than drawing once.
TEST_P (LayerCacheTest, GivesThePixelsOfDrawingTheLayerDirectly)
{
    const auto& p = GetParam();
    const auto art = makeArt();
    LayerCache cache (p.opaque);
    const auto direct = render (p, nullptr, art);
    juce::Point<int> at;
    // Drawn into the cache, then copied from it.
    for (int pass = 0; pass < 2; ++pass)
    {
        const int d = largestChannelDifference (direct, render (p, &cache, art), &at);
        EXPECT_LE (d, 2) << "pass " << pass << " differs by " << d << " at " << at.toString();
    }
    EXPECT_EQ (cache.renderCount(), 1);
}

// The name becomes the suffix of the test's name, so it must be unique and hold only letters,
// digits and underscores. The origins cover whole, half and uneven fractions of a pixel.
INSTANTIATE_TEST_SUITE_P (Placements, LayerCacheTest,
                          testing::Values (Placement { "identity", 1.0f, { 0, 0 }, {}, false, {}, false },
                                           Placement { "whole_pixel_offset", 1.0f, { 17, 9 }, {}, false, {}, false },
                                           Placement { "scale_1_5", 1.5f, { 0, 0 }, {}, false, {}, false },
                                           Placement { "scale_1_5_half_pixel", 1.5f, { 73.5f, 40.5f }, {}, false, {}, false },
                                           Placement { "scale_0_75_odd_phase", 0.75f, { 10.25f, 3.6f }, {}, false, {}, false },
                                           Placement { "clipped", 1.5f, { 7.5f, 0 }, { 40, 20, 50, 30 }, false, {}, false },
                                           Placement { "opaque", 1.0f, { 17, 9 }, {}, true, {}, false },
                                           Placement { "opaque_scale_1_5", 1.5f, { 73.5f, 40.5f }, {}, true, {}, false },
                                           Placement { "opaque_clip_with_a_hole", 1.5f, { 7.5f, 3 }, { 20, 10, 120, 80 }, true,
                                                       { 50, 30, 30, 20 }, false },
                                           Placement { "round_clip", 1.5f, { 7.5f, 3 }, {}, false, {}, true }),
                          [] (const testing::TestParamInfo<Placement>& info) { return std::string (info.param.name); });

// A copy fits again when the layer lands on the same fraction of a pixel: 10.5 and 31.5 both leave
// 0.5, while 31.0 leaves 0 and needs a new copy. From there on each step changes one thing, so a
// rise in the count has one cause.
TEST (LayerCache, IsDrawnAgainOnlyWhenScalePhaseAreaOrContentChange)
{
    const auto art = makeArt();
    LayerCache cache;
    juce::Image target (juce::Image::ARGB, 300, 200, true);
    const auto drawAt = [&] (float scale, juce::Point<float> origin, std::uint64_t key, juce::Rectangle<int> area) {
        juce::Graphics g (target);
        g.addTransform (juce::AffineTransform::scale (scale).translated (origin));
        cache.draw (g, area, [&art] (juce::Graphics& layer) { paintLayer (layer, art); }, key);
    };
    const juce::Rectangle<int> area (0, 0, 100, 64);
    drawAt (1.5f, { 10.5f, 4.0f }, 0, area);
    drawAt (1.5f, { 10.5f, 4.0f }, 0, area);
    drawAt (1.5f, { 31.5f, 19.0f }, 0, area); // whole pixels further: the same copy
    EXPECT_EQ (cache.renderCount(), 1);
    drawAt (1.5f, { 31.0f, 19.0f }, 0, area); // another phase
    EXPECT_EQ (cache.renderCount(), 2);
    drawAt (1.0f, { 31.0f, 19.0f }, 0, area); // another scale
    EXPECT_EQ (cache.renderCount(), 3);
    drawAt (1.0f, { 31.0f, 19.0f }, 7, area); // another content
    EXPECT_EQ (cache.renderCount(), 4);
    drawAt (1.0f, { 31.0f, 19.0f }, 7, area.withWidth (90)); // another area
    EXPECT_EQ (cache.renderCount(), 5);
    // The next draw repeats the last one exactly, so only the invalidation can raise the count.
    cache.invalidate();
    drawAt (1.0f, { 31.0f, 19.0f }, 7, area.withWidth (90));
    EXPECT_EQ (cache.renderCount(), 6);
}

TEST (LayerCache, ARedrawDrawsTheLayerAgainFromWhatItShowsNow)
{
    const auto art = makeArt();
    LayerCache cache;
    const Placement p { "scale_1_5_half_pixel", 1.5f, { 73.5f, 40.5f }, {} };
    const auto before = render (p, &cache, art);
    // Content that changed without a new key: the kept layer still shows the old one...
    juce::Image target (juce::Image::ARGB, 200, 140, true);
    const auto drawRed = [&cache] (juce::Image& image)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (1.5f).translated (73.5f, 40.5f));
        // Scale, origin and area match those in p and the key is left at its default, so this
        // finds the copy made for the art and the red painter is not called.
        cache.draw (g, { 0, 0, 100, 64 }, [] (juce::Graphics& layer) { layer.fillAll (juce::Colours::red); });
    };
    drawRed (target);
    // Had drawRed painted, the cache would hold red by now and this render would show it.
    EXPECT_EQ (largestChannelDifference (before, render (p, &cache, art)), 0);
    // ...until a redraw, which also leaves the new drawing kept.
    {
        // Works by its lifetime: while it is in scope a draw repaints even though the kept copy
        // still matches, which takes the count from 1 to 2.
        const LayerCache::ScopedRedraw redraw;
        drawRed (target);
    }
    EXPECT_EQ (target.getPixelAt (150, 80), juce::Colours::red);
    EXPECT_EQ (cache.renderCount(), 2);
    juce::Image again (juce::Image::ARGB, 200, 140, true);
    // The scope has ended, so this red has to come from the copy and the count stays at 2.
    drawRed (again);
    EXPECT_EQ (again.getPixelAt (150, 80), juce::Colours::red);
    EXPECT_EQ (cache.renderCount(), 2);
}

// The first clip shows 12 x 8 pixels of a layer that covers 150 x 96. If the copy held just the
// visible part, the unclipped render would lack the rest or need a second rendering.
TEST (LayerCache, AFirstPaintClippedToPartOfTheLayerStillCachesAllOfIt)
{
    const auto art = makeArt();
    LayerCache cache;
    const Placement small { "small", 1.5f, { 7.5f, 3.0f }, { 10, 10, 12, 8 } };
    const Placement whole { "whole", 1.5f, { 7.5f, 3.0f }, {} };
    render (small, &cache, art);
    EXPECT_LE (largestChannelDifference (render (whole, nullptr, art), render (whole, &cache, art)), 2);
    EXPECT_EQ (cache.renderCount(), 1);
}

TEST (LayerCache, AnAreaOutsideTheClipDrawsNothingAndRendersNothing)
{
    const auto art = makeArt();
    LayerCache cache;
    const Placement elsewhere { "elsewhere", 1.0f, { 0, 0 }, { 150, 100, 20, 20 } };
    // The empty area clips away all of the direct drawing, which leaves the plain base colour to
    // compare with. The layer ends at (100, 64) and the clip starts at (150, 100), so the cached
    // draw must leave the same.
    const auto base = render ({ "none", 1.0f, { 0, 0 }, { 150, 100, 20, 20 } }, nullptr, art, {});
    EXPECT_EQ (largestChannelDifference (base, render (elsewhere, &cache, art)), 0);
    EXPECT_EQ (cache.renderCount(), 0);
}

// PostScript output has no pixel grid that a copy could match, so the painter runs on each draw,
// no rendering is counted and no memory is held.
TEST (LayerCache, OtherContextsDrawTheLayerDirectlyEveryTime)
{
    juce::MemoryOutputStream out;
    juce::LowLevelGraphicsPostScriptRenderer postScript (out, "layer", 100, 64);
    juce::Graphics g (postScript);
    LayerCache cache;
    int painted = 0;
    for (int i = 0; i < 3; ++i)
        cache.draw (g, { 0, 0, 100, 64 }, [&painted] (juce::Graphics& layer) {
            ++painted;
            layer.fillAll (juce::Colours::red);
        });
    EXPECT_EQ (painted, 3);
    EXPECT_EQ (cache.renderCount(), 0);
    EXPECT_EQ (cache.bytes(), 0u);
}

TEST (LayerCache, ALayerDrawnDirectlyStartsFromAFreshStateAsACachedOneDoes)
{
    // A rotated context is drawn into directly; what the caller left set must not reach the layer.
    const auto art = makeArt();
    const auto drawRotated = [&art] (bool callerStateLeftOver) {
        juce::Image target (juce::Image::ARGB, 200, 140, true);
        juce::Graphics g (target);
        g.fillAll (juce::Colour (0xff203040));
        g.addTransform (juce::AffineTransform::rotation (0.1f).translated (40.0f, 10.0f));
        if (callerStateLeftOver)
        {
            // If these reached the layer, the alpha of 0.25 would fade the art and the low quality
            // would change how it is scaled. The font alone would not show, as paintLayer sets its
            // own.
            g.setColour (juce::Colours::red.withAlpha (0.25f));
            g.setFont (30.0f);
            g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        }
        LayerCache cache;
        cache.draw (g, { 0, 0, 100, 64 }, [&art] (juce::Graphics& layer) { paintLayer (layer, art); }, 0, 0.6f);
        EXPECT_EQ (cache.renderCount(), 0);
        return target;
    };
    EXPECT_EQ (largestChannelDifference (drawRotated (false), drawRotated (true)), 0);
}

// Thirty draws of ten frames call the painter ten times, so showing a new frame must not push out
// the earlier ones. A 20 x 20 sprite at scale 1.5 takes 30 x 30 pixels of 4 bytes: 3600 bytes a
// frame, 36000 in all.
TEST (SpriteCache, KeepsOneRescaledCopyPerFrame)
{
    morvel::SpriteCache sprites;
    juce::Image target (juce::Image::ARGB, 60, 60, true);
    int painted = 0;
    const auto show = [&] (int frame) {
        juce::Graphics g (target);
        g.addTransform (juce::AffineTransform::scale (1.5f));
        sprites.draw (g, frame, { 0, 0, 20, 20 }, [&painted, frame] (juce::Graphics& layer) {
            ++painted;
            layer.setColour (juce::Colour::greyLevel ((float) frame / 10.0f));
            layer.fillEllipse (2, 2, 16, 16);
        });
    };
    for (int turn = 0; turn < 3; ++turn)
        for (int frame = 0; frame < 10; ++frame)
            show (frame);
    EXPECT_EQ (painted, 10);
    EXPECT_EQ (sprites.bytes(), 10u * 30u * 30u * 4u);
}
} // namespace
