#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <functional>
#include <vector>

// The asset program's renderer: shapes are rasterised as coverage masks at the target pixel size,
// and colours are composited in float with straight-alpha output, so one scene drawn in artwork
// coordinates renders crisply at any size and dark gradients can be dithered instead of banding.
namespace morvel::art
{
// A colour with straight (not premultiplied) alpha, channels 0..1.
struct Rgba
{
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;

    static Rgba from (juce::Colour c) noexcept;
    Rgba withAlpha (float alpha) const noexcept { return { r, g, b, alpha }; }
    Rgba scaled (float k) const noexcept { return { r * k, g * k, b * k, a }; }
    Rgba mixedWith (Rgba other, float t) const noexcept;
};

// Where a paint is evaluated: the pixel centre, in target pixels and in artwork pixels.
struct Sample
{
    float px, py; // target pixels
    float ax, ay; // artwork pixels
};

// A colour per sample: a solid colour, a gradient or a material.
using Paint = std::function<Rgba (const Sample&)>;

// Coverage 0..1 per target pixel over an integer pixel area; zero outside it.
class Mask
{
public:
    Mask() = default;
    explicit Mask (juce::Rectangle<int> area);

    juce::Rectangle<int> getArea() const noexcept { return area; }
    bool isEmpty() const noexcept { return area.isEmpty(); }

    float at (int x, int y) const noexcept;
    float& ref (int x, int y) noexcept { return values[(size_t) ((y - area.getY()) * area.getWidth() + (x - area.getX()))]; }
    // Coverage at a fractional pixel position, interpolated bilinearly.
    float sample (float x, float y) const noexcept;

    // Gaussian-like blur (three box passes) of the given standard deviation in pixels; grows the area.
    Mask blurred (float sigmaPixels) const;
    // The mask moved by a fractional pixel offset.
    Mask shifted (float dx, float dy) const;
    // Grown (positive) or shrunk (negative) by a distance in pixels, with soft edges.
    Mask dilated (float radiusPixels) const;

    Mask operator* (const Mask& other) const; // intersection (product)
    Mask operator- (const Mask& other) const; // this minus other, clamped at 0
    Mask operator+ (const Mask& other) const; // union (max)
    Mask inverted (juce::Rectangle<int> within) const; // 1 - this over an area
    Mask times (float k) const;

private:
    juce::Rectangle<int> area;
    std::vector<float> values;
};

// A float RGBA picture (premultiplied internally) of a fixed pixel size, addressed in artwork
// coordinates through a scale: the same scene drawn on a 3015 x 1851 and a 2000 x 1228 canvas
// gives the same picture at two resolutions.
class Canvas
{
public:
    // widthPx x heightPx pixels showing artworkWidth x artworkHeight artwork pixels.
    Canvas (int widthPx, int heightPx, float artworkWidth, float artworkHeight);
    // widthPx x heightPx pixels showing the artwork area, for art placed away from the origin.
    Canvas (int widthPx, int heightPx, juce::Rectangle<float> artworkArea);

    int getWidth() const noexcept { return width; }
    int getHeight() const noexcept { return height; }
    juce::Rectangle<int> getBounds() const noexcept { return { 0, 0, width, height }; }
    // Target pixels per artwork pixel (the mean of both axes, for radii and widths).
    float getScale() const noexcept { return scale; }
    // Artwork to target pixels.
    const juce::AffineTransform& getTransform() const noexcept { return toPixels; }
    // A length in artwork pixels as target pixels.
    float px (float artworkLength) const noexcept { return artworkLength * scale; }

    // Coverage of a path given in artwork coordinates (antialiased, non-zero or even-odd as the path says).
    Mask maskOf (const juce::Path& artworkPath) const;
    Mask maskOf (juce::Rectangle<float> artworkRect, float cornerRadius) const;
    // Coverage of whatever the function draws in white (the graphics context draws in artwork coordinates).
    Mask maskOf (const std::function<void (juce::Graphics&)>& draw) const;
    // Coverage of text laid out with a font (artwork units) inside an artwork rectangle.
    Mask maskOfText (const juce::String& text, const juce::Font& font, juce::Rectangle<float> artworkRect,
                     juce::Justification justification) const;

    // Composites a paint through a mask (source over) at an opacity.
    void fill (const Mask& mask, const Paint& paint, float opacity = 1.0f);
    void fill (const Mask& mask, juce::Colour colour, float opacity = 1.0f);
    // Multiplies the colour (not the alpha) under the mask by 1 - amount x coverage.
    void darken (const Mask& mask, float amount);
    // Moves the colour under the mask towards a light colour by amount x coverage, keeping the alpha.
    void lighten (const Mask& mask, juce::Colour light, float amount);
    // Moves the colour under the mask by a signed amount per pixel: above 0 towards light, below 0 towards black.
    void shade (const Mask& where, const std::function<float (int x, int y)>& amount, juce::Colour light);
    // Adds a signed amount per pixel (0..1 units, scaled by coverage and alpha) to every colour channel.
    void offset (const Mask& where, const std::function<float (int x, int y)>& delta);
    // Draws with JUCE graphics in artwork coordinates onto the canvas.
    void draw (const std::function<void (juce::Graphics&)>& drawFunction);

    // Straight-alpha 8-bit RGBA rows, dithered with seeded triangular noise of one step.
    std::vector<uint8_t> toRgba8 (uint32_t ditherSeed) const;
    // The same as a JUCE image (premultiplied ARGB), for previews and tests.
    juce::Image toImage (uint32_t ditherSeed) const;

private:
    Sample sampleAt (int x, int y) const noexcept;
    // Calls fn (x, y, coverage, premultiplied pixel) for every canvas pixel the mask covers.
    template <typename Fn>
    void forEachCovered (const Mask& mask, Fn&& fn);

    int width, height;
    float scale;
    juce::AffineTransform toPixels, toArtwork;
    std::vector<float> pixels; // premultiplied r, g, b, a per pixel
};

// Deterministic noise: the same arguments give the same value on every run and every machine.
namespace noise
{
// Uniform 0..1 from integer coordinates and a seed.
float hash (int x, int y, uint32_t seed) noexcept;
// Smooth value noise -1..1 at a real position (one cell per unit).
float value (float x, float y, uint32_t seed) noexcept;
// Sum of octaves of value noise, -1..1.
float fractal (float x, float y, uint32_t seed, int octaves) noexcept;
} // namespace noise
} // namespace morvel::art
