#pragma once

#include "editor/ArtworkGeometry.h"

// Where the pages sit on the background, in artwork pixels.
namespace morvel::geometry::pages
{
// The page area the effect-chain and deep pages draw in, the LFO page's clip, and the screen
// window of the display that the preset browser clips to.
constexpr ArtRect kPageArea { 191.0f, 316.0f, 2632.0f, 778.0f };
constexpr ArtRect kLfoPageClip { 188.0f, 316.0f, 2635.0f, 765.0f };
constexpr ArtRect kScreenWindow { fromDesign (57.38f), fromDesign (99.83f), fromDesign (880.60f), fromDesign (258.71f) };

// GO BACK: the arrow image's rectangle (162 x 88 px drawn stretched), the text box and the click area.
constexpr ArtRect kBackArrow { 201.0f, 325.0f, 44.0f, 16.0f };
constexpr ArtRect kGoBackText { 262.0f, 316.0f, 260.0f, 35.0f };
constexpr ArtRect kGoBackHit { 195.0f, 312.0f, 230.0f, 45.0f };
constexpr int kBackArrowImageWidth = 162;
constexpr int kBackArrowImageHeight = 88;

// Dividers the pages draw: the left column's, and the footer's.
constexpr ArtRect kLeftColumnDivider { 859.0f, 342.0f, 4.0f, 494.0f };
constexpr ArtRect kFooterSeparator { 957.0f, 929.53f, 1866.0f, 4.0f };
constexpr ArtRect kFooterMixSeparator { 2182.0f, 979.0f, 4.0f, 102.0f };

// Footer of the preset and LFO pages: version text, logo centre line, mix bar and its label.
constexpr ArtRect kVersionText { 1147.0f, 1014.0f, 400.0f, 30.0f };
constexpr float kFooterLogoCentreY = 1029.0f;
constexpr ArtRect kMixBar { 2265.0f, 1024.0f, 377.0f, 12.0f };
constexpr ArtRect kMixLabel { 2701.0f, 1000.0f, 160.0f, 59.0f };

// The footer logo's SVG canvas (user units).
constexpr float kLogoViewBoxWidth = 5209.0f;
constexpr float kLogoViewBoxHeight = 750.0f;

// The background's display: the glass every page draws on, with its lower-left corner cut away
// around the LOOP button's plate tab (see ChassisGeometry.h), and the gap between glass and plate.
constexpr ArtRect kScreenGlass { 160.0f, 290.0f, 2695.0f, 818.0f };
constexpr float kScreenGlassCorner = 30.0f;
constexpr float kScreenGlassGap = 12.0f;
} // namespace morvel::geometry::pages
