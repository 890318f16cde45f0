#pragma once

#include "editor/ArtworkGeometry.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

// Small drawing steps of the pages that place their art in artwork pixels.
namespace morvel::pageart
{
// Text and light marks, and the separator lines.
inline const juce::Colour textColour { 0xffd9d9d9 };
inline const juce::Colour separatorColour { 0xff2b2b2b };

// An artwork-pixel rectangle in design units.
inline juce::Rectangle<float> design (float x, float y, float width, float height)
{
    return juce::Rectangle<float> (x, y, width, height) * kDesignScale;
}

inline juce::Rectangle<float> design (const geometry::ArtRect& r)
{
    return r.toDesign();
}

// A block of the page: a design-unit area enclosed in whole units and grown by grow.
inline juce::Rectangle<int> blockArea (juce::Rectangle<float> designArea, int grow)
{
    return designArea.getSmallestIntegerContainer().expanded (grow);
}

inline juce::Rectangle<int> blockArea (const geometry::ArtRect& r, int grow)
{
    return blockArea (r.toDesign(), grow);
}

// The clip region meets a design-unit area enclosed in whole units and grown by grow, so a
// block outside what is being repainted can be skipped.
inline bool meets (juce::Graphics& g, juce::Rectangle<float> designArea, int grow)
{
    return g.clipRegionIntersects (blockArea (designArea, grow));
}

inline bool meets (juce::Graphics& g, const geometry::ArtRect& r, int grow)
{
    return meets (g, r.toDesign(), grow);
}

} // namespace morvel::pageart
