#pragma once

#include "editor/toolkit/ViewToolkit.h"

#include <juce_graphics/juce_graphics.h>

// The artwork canvas that every view's geometry is measured on. The background is drawn on a
// 3015 x 1851 pixel canvas; views draw in design units of the 1000 x 614 editor, and a length in
// artwork pixels times kDesignScale (editor/toolkit/ViewToolkit.h) is design units. The per-view headers beside the views
// (editor/main/*Geometry.h, editor/pages/PageGeometry.h) hold their rectangles in artwork pixels,
// shared by the views and by the asset program that draws the art under them.
namespace morvel::geometry
{
constexpr float kArtworkWidth = 3015.0f;
constexpr float kArtworkHeight = 1851.0f;
// The background is transparent outside its rounded corners of this radius.
constexpr float kArtworkCornerRadius = 75.0f;

// An artwork-pixel rectangle that can be a constant; half-open like juce::Rectangle.
struct ArtRect
{
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;

    constexpr float getRight() const noexcept { return x + width; }
    constexpr float getBottom() const noexcept { return y + height; }
    constexpr float getCentreX() const noexcept { return x + width * 0.5f; }
    constexpr float getCentreY() const noexcept { return y + height * 0.5f; }
    constexpr ArtRect expanded (float d) const noexcept { return { x - d, y - d, width + 2.0f * d, height + 2.0f * d }; }
    constexpr ArtRect expanded (float dx, float dy) const noexcept { return { x - dx, y - dy, width + 2.0f * dx, height + 2.0f * dy }; }

    juce::Rectangle<float> toRectangle() const noexcept { return { x, y, width, height }; }
    // The same rectangle in design units of the 1000 x 614 editor.
    juce::Rectangle<float> toDesign() const noexcept { return toRectangle() * kDesignScale; }
};

struct ArtPoint
{
    float x = 0.0f, y = 0.0f;

    juce::Point<float> toPoint() const noexcept { return { x, y }; }
    juce::Point<float> toDesign() const noexcept { return toPoint() * kDesignScale; }
};

// A length in design units, measured in artwork pixels.
constexpr float fromDesign (float designUnits) noexcept { return designUnits / kDesignScale; }
} // namespace morvel::geometry
