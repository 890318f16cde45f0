#pragma once

#include "editor/main/MainPanelGeometry.h"

// Where the engine scopes sit on the main screen's tiles (mainpanel::tileHome), in artwork pixels
// unless a name says design units.
namespace morvel::geometry::scopes
{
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
constexpr ArtRect kTileBlock { 2168.0f, 342.0f, 575.0f, 366.0f };
} // namespace morvel::geometry::scopes
