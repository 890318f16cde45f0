#pragma once

// Where the engine scopes sit on the main screen's tiles, in artwork pixels of the 3015 x 1851
// canvas (times 0.33167496 for design units) unless a name says design units.
namespace morvel::geometry::scopes
{
// Tile origins by engine index (GRAIN, ECHO, SPACE / VINYL, REVERSE, DRIVE) and their side.
constexpr float kTileColumnX[3] = { 2168.42f, 2375.31f, 2583.25f };
constexpr float kTileRowY[2] = { 342.0f, 547.83f };
constexpr float kTileSize = 158.333f;
constexpr float tileX (int engine) noexcept { return kTileColumnX[engine % 3]; }
constexpr float tileY (int engine) noexcept { return kTileRowY[engine / 3]; }

// The curve is clipped to the tile inset by 5 with corners of 14, and drawn inset by 9 into a
// 47 x 30 design-unit area; the edit mark takes the same place.
constexpr float kClipInset = 5.0f;
constexpr float kClipCorner = 14.0f;
constexpr float kCurveInset = 9.0f;
constexpr int kCurveDesignWidth = 47;
constexpr int kCurveDesignHeight = 30;
constexpr float kMarkDesignWidth = 46.54494f;
constexpr float kMarkDesignHeight = 30.458752f;

// The block of all six tiles at home, which the scopes' timer repaints.
constexpr float kTileBlockX = 2168.0f, kTileBlockY = 342.0f, kTileBlockWidth = 575.0f, kTileBlockHeight = 366.0f;
} // namespace morvel::geometry::scopes
