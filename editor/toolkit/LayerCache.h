#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace morvel
{
// A layer that changes rarely (artwork, plates, frames, glass, a rescaled sprite), drawn once
// into an image at the device pixels it is shown at and copied 1:1 from then on. The copy
// keeps the exact sub-pixel phase of the device transform, so it holds the same pixels that
// drawing the layer there directly gives. It is drawn again when the device scale or phase,
// the area, or the content key changes, or after invalidate. Where the context is not JUCE's
// software renderer, or rotates, the layer is drawn directly every time. Message thread.
class LayerCache
{
public:
    using Painter = std::function<void (juce::Graphics&)>;

    // An opaque layer (one that paints every pixel of its area) is kept without alpha, which
    // the renderer copies instead of blending.
    explicit LayerCache (bool opaqueLayer = false) noexcept : opaque (opaqueLayer) {}

    // Draws the layer over area (g's coordinates, clipped to it): paint draws it in g's
    // coordinates. contentKey names what paint draws; another key draws it again.
    void draw (juce::Graphics& g, juce::Rectangle<int> area, const Painter& paint, std::uint64_t contentKey = 0,
               float opacity = 1.0f);
    void invalidate() noexcept;

    // How often paint ran into the cache: a counter for tests and benchmarks.
    int renderCount() const noexcept { return renders; }
    std::size_t bytes() const noexcept;

    // g's transform from its coordinates to device pixels, when g draws through the software
    // renderer; false otherwise.
    static bool deviceTransform (juce::Graphics& g, juce::AffineTransform& result);
    // Whether draw copies the layer from an image in g (else it paints it into g directly).
    static bool copiesIn (juce::Graphics& g, juce::AffineTransform& device);

    // While one lives, every layer is drawn again instead of copied from what it kept: a test
    // compares that with what the kept layers gave, so a layer whose key misses a change shows.
    // Message thread; may nest.
    class ScopedRedraw
    {
    public:
        ScopedRedraw() noexcept;
        ~ScopedRedraw();
        ScopedRedraw (const ScopedRedraw&) = delete;
        ScopedRedraw& operator= (const ScopedRedraw&) = delete;
    };

private:
    bool opaque = false;
    juce::Image image;
    juce::AffineTransform phase; // device transform, less the whole pixels of the image's origin
    juce::Rectangle<int> drawnArea;
    std::uint64_t drawnKey = 0;
    int renders = 0;
};

// The frames of a sprite sheet (or any set of small images drawn one at a time in one place)
// rescaled once each for the current device scale: one layer per frame, drawn when first shown.
class SpriteCache
{
public:
    void draw (juce::Graphics& g, int frame, juce::Rectangle<int> area, const LayerCache::Painter& paint,
               float opacity = 1.0f);
    void invalidate() noexcept;
    std::size_t bytes() const noexcept;

private:
    std::vector<LayerCache> frames;
};

// A content key from the values a layer is drawn from.
std::uint64_t layerKey (std::initializer_list<double> values) noexcept;
} // namespace morvel
