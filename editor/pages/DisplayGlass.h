#pragma once

#include "editor/toolkit/LayerCache.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace morvel
{
// The background carries the main screen's wells (the waveform frame and the tile backdrop)
// in the display glass. A page that shows no waveform and no tiles covers them with the plain
// glass around them: a strip of the background's own glass from a column that holds no well,
// repeated sideways. The glass changes with height only (to well under one 8-bit step across
// the display), so the cover meets the glass around it without a seam.
class DisplayGlassCover
{
public:
    DisplayGlassCover();

    // Draws the cover in design units; nothing when the background is not embedded. Each
    // covered well is drawn once per device scale and copied after that.
    void draw (juce::Graphics& g);
    // Frees the copies (a hidden page need not hold them); the next draw makes them again.
    void release() noexcept;
    std::size_t bytes() const noexcept;

private:
    juce::Image strip;                 // full height, rows as in the background
    juce::AffineTransform toDesign;    // background pixels to design units
    std::array<LayerCache, 2> wells;
};
} // namespace morvel
