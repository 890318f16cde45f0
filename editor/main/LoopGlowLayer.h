#pragma once

#include "editor/toolkit/LayerCache.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

// A lit layer over the LOOP button: the button's fixed lit outline (three closed polygons)
// plus the lit openings of the reel cell for the current reel frame, in solid colour with a
// soft halo, rendered in two colours (no loop, loop available) and blended by a mix.
// Geometry in artwork pixels relative to the layer's origin. What it draws is kept rescaled
// to the device pixels it is shown at: per colour, the part that no reel frame changes once,
// and the reel cell's part once per frame.
class LoopGlowLayer
{
public:
    // Where the reel cells lie in their sheet and where one cell sits in the layer.
    struct Layout
    {
        int frameCount = 0, columns = 1;
        int frameWidth = 0, frameHeight = 0;
        int frameX = 0, frameY = 0;
    };

    // sheetData: a PNG of frameCount cells in rows of columns; points: x, y pairs of every
    // polygon in turn, pointsPerPolygon[i] of them for polygon i.
    void build (const void* sheetData, size_t sheetSize, const Layout& layout, const float* points,
                const int* pointsPerPolygon, int polygonCount, float originX, float originY);

    // Draws the layer for a reel position (turns) at an opacity, mixing variant 0 (mix 0)
    // into variant 1 (mix 1). Design units.
    void draw (juce::Graphics& g, double reelPosition, float opacity, float mix);

    // The colour and halo alpha (0..1) of variant 0 or 1.
    void setVariant (int index, juce::Colour colour, float haloAlpha);

    // Where draw puts the layer, in design units.
    juce::Rectangle<float> destination() const;
    // The part of destination() whose pixels change with the reel frame, design units.
    juce::Rectangle<float> frameArea() const;
    // Drops the rescaled copies of variant 0 or 1 (drawn again when next shown).
    void releaseVariant (int index) noexcept;
    // Memory the rescaled copies take.
    std::size_t cacheBytes() const noexcept;
    // The reel frame shown for a position, 0 .. frameCount - 1.
    int frameFor (double reelPosition) const noexcept;

    struct VariantColour
    {
        juce::Colour colour;
        float haloAlpha = 0.2f;
    };

    int frameCount = 0, columns = 1, frameWidth = 0, frameHeight = 0, frameX = 0, frameY = 0;
    juce::Image sheet;              // single channel
    juce::Image mask, halo;         // single channel, bounds' size
    std::array<juce::Image, 2> variants; // ARGB, bounds' size
    std::array<VariantColour, 2> variantColour { VariantColour { juce::Colour (0xfffe5247), 0.2f },
                                                 VariantColour { juce::Colour (0xfffe5247), 0.2f } };
    std::array<int, 2> variantFrame { -1, -1 };
    juce::Path shape;
    juce::Rectangle<int> bounds;
    float originX = 0.0f, originY = 0.0f;
    int maskFrame = -1;

private:
    void allocateImages();
    void renderMask (int frame);
    void renderVariant (int index, juce::Rectangle<int> area);
    // Where the reel cell's halo reaches in the layer's images.
    juce::Rectangle<int> cellReach() const;
    // Makes variant index hold frame (rendering the mask first when it holds another frame).
    void prepareVariant (int index, int frame);
    void paintVariant (juce::Graphics& g, int index) const;

    // Per variant: the layer outside the reel cell's device pixels, and those pixels per frame.
    std::array<morvel::LayerCache, 2> fixedPart;
    std::array<morvel::SpriteCache, 2> framePart;
};

// Blurs a single-channel image in place with a box of (2 radius + 1) x (2 radius + 1) pixels;
// pixels outside the image count as 0.
void boxBlurSingleChannel (juce::Image& image, int radius);
// The same blur of from, written into to (of from's size; may be from) over area only.
void boxBlurSingleChannel (const juce::Image& from, juce::Image& to, juce::Rectangle<int> area, int radius);
