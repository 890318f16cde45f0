#pragma once

#include "editor/ArtworkGeometry.h"

// The waveform display (MorvelWaveform) and the frame under it, in artwork pixels.
namespace morvel::geometry::waveform
{
// The component's bounds (design 49, 114, 628, 191).
constexpr ArtRect kBounds { fromDesign (49.0f), fromDesign (114.0f), fromDesign (628.0f), fromDesign (191.0f) };
// The plot inside it: inset by 18 design units left, right and top and by 30 at the bottom.
constexpr float kPlotInset = fromDesign (18.0f);
constexpr float kPlotInsetBottom = fromDesign (30.0f);
constexpr ArtRect kPlot { kBounds.x + kPlotInset, kBounds.y + kPlotInset, kBounds.width - 2.0f * kPlotInset,
                          kBounds.height - kPlotInset - kPlotInsetBottom };
// The region map under the plot: 8 design units below it, 15 high.
constexpr ArtRect kRegionMap { kPlot.x, kPlot.getBottom() + fromDesign (8.0f), kPlot.width, fromDesign (15.0f) };

// The background's frame: a shallow well around the plot.
constexpr ArtRect kFrame = kPlot.expanded (16.0f, 14.0f);
constexpr float kFrameCorner = 14.0f;
} // namespace morvel::geometry::waveform
