#pragma once

#include "editor/ArtworkGeometry.h"

// The main loop panel (MorvelView) and the art under it, in artwork pixels.
namespace morvel::geometry::mainpanel
{
// The panel's paint clip, and its upper and lower strips (rows of text and their repaint bands).
constexpr ArtRect kPanelClip { 201.0f, 316.0f, 2622.0f, 778.0f };
constexpr float kUpperStripTextY = 316.0f;
constexpr float kUpperStripTextHeight = 35.0f;
constexpr float kUpperStripRepaintY = 300.0f;
constexpr float kUpperStripRepaintHeight = 70.0f;
constexpr float kLowerStripRepaintY = 955.0f;
constexpr float kLowerStripRepaintHeight = 150.0f;

// SHAPE and REGION steppers: their click rectangles' row and the centre line of their chevrons
// (their x positions follow the text widths at paint time).
constexpr float kStepperY = 307.0f;
constexpr float kStepperHeight = 53.0f;
constexpr float kStepperChevronCentreY = fromDesign (110.6136f);

// Separators the panel draws: between waveform and tiles, above the lower strip, and in the lower strip.
constexpr ArtRect kSeparatorTiles { 2084.0f, 343.0f, 4.0f, 493.0f };
constexpr ArtRect kSeparatorLowerStrip { 957.0f, 929.53f, 1866.0f, 4.0f };
constexpr ArtRect kSeparatorLength { 1643.0f, 979.0f, 4.0f, 102.0f };
constexpr ArtRect kSeparatorSwitches { 2623.0f, 979.0f, 4.0f, 102.0f };

// Engine tiles: home origins by engine index (GRAIN, ECHO, SPACE / VINYL, REVERSE, DRIVE), side and corner.
constexpr float kTileColumnX[3] = { 2168.42f, 2375.31f, 2583.25f };
constexpr float kTileRowY[2] = { 342.0f, 547.83f };
constexpr float kTileSize = 158.333f;
constexpr float kTileCorner = 19.0f;
constexpr float kTileOutline = 4.222f;
constexpr ArtRect tileHome (int engine) noexcept
{
    return { kTileColumnX[engine % 3], kTileRowY[engine / 3], kTileSize, kTileSize };
}
// The "OPEN FX ENGINE" strip under the tiles, and the tile area's repaint rectangle.
constexpr ArtRect kOpenFxStrip { 2169.48f, 762.11f, 572.111f, 73.889f };
constexpr float kOpenFxStripCorner = 24.5f;
constexpr ArtRect kTileArea { 2160.0f, 335.0f, 590.0f, 505.0f };

// Lower strip controls: the loop pitch knob and the drag-out handle.
constexpr ArtRect kPitchKnob { 1250.0f, 965.0f, 130.0f, 130.0f };
constexpr ArtRect kDragHandle { 2700.0f, 990.0f, 120.0f, 80.0f };
// The drag handle's image (139 x 80 px) is fitted into kDragHandle keeping its proportions and
// centred, so it shows 120 wide and this high; the asset program draws it at that size.
constexpr int kDragHandleImageWidth = 139;
constexpr int kDragHandleImageHeight = 80;
constexpr float kDragHandleShownHeight = kDragHandle.width * (float) kDragHandleImageHeight / (float) kDragHandleImageWidth;
// REC text and its pulsing dot (a 233 x 233 px image stretched into kRecDot at full size).
constexpr ArtRect kRecText { 1866.285f, 316.0f, 180.9f, 35.0f };
constexpr ArtRect kRecDot { 1923.1f, 319.89f, 27.19f, 27.19f };
constexpr int kRecDotImageSize = 233;
// How much of the dot's image the lamp fills (radius over half the side); its glow fills the rest.
constexpr float kRecLampRadiusFraction = 0.62f;
// Preset-name click area at the top left.
constexpr ArtRect kPresetNameArea { fromDesign (40.0f), fromDesign (22.0f), fromDesign (270.0f), fromDesign (18.0f) };

// The background's tile backdrop: one recessed panel behind the tiles and the strip, and a well
// a little larger than each tile at its home.
constexpr ArtRect kTileBackdrop { 2140.0f, 318.0f, 630.0f, 540.0f };
constexpr float kTileBackdropCorner = 30.0f;
constexpr float kTileWellMargin = 7.0f;
constexpr ArtRect tileWell (int engine) noexcept { return tileHome (engine).expanded (kTileWellMargin); }
constexpr float kTileWellCorner = kTileCorner + kTileWellMargin;
constexpr ArtRect kOpenFxWell = kOpenFxStrip.expanded (kTileWellMargin);
} // namespace morvel::geometry::mainpanel
