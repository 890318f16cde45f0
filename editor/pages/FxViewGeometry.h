#pragma once

#include "editor/pages/PageGeometry.h"

// The effect-chain page's layout in artwork pixels (the page area, GO BACK, the dividers and the
// mix bar are the pages' own, in PageGeometry.h). Shared by the page and by the asset program that
// draws its art.
namespace morvel::geometry::fx
{
// The block repainted when GO BACK's hover changes.
constexpr ArtRect kGoBackArea { 191.0f, 305.0f, 345.0f, 65.0f };

// Cards: six slots, three columns and two rows, read left to right, top row first. A card is
// 543 x 151 with a 41 px handle strip at its left edge and an 18 px corner.
constexpr float kSlotColumnX[3] = { 983.0f, 1620.0f, 2257.0f };
constexpr float kSlotRowY[2] = { 391.0f, 685.0f };
constexpr float slotX (int slot) noexcept { return kSlotColumnX[slot % 3]; }
constexpr float slotY (int slot) noexcept { return kSlotRowY[slot / 3]; }
constexpr float kCardWidth = 543.0f;
constexpr float kCardHeight = 151.0f;
constexpr float kCardCorner = 18.0f;
constexpr float kHandleWidth = 41.0f;
// The card's repaint block around its home (header included): x - 12, y - 76, 567 x 233.
constexpr ArtRect cardArea (float x, float y) noexcept { return { x - 12.0f, y - 76.0f, 567.0f, 233.0f }; }
// The scope box: left and top offsets into the card; its size is in design units.
constexpr float kCardScopeOffsetX = 124.0f;
constexpr float kCardScopeOffsetY = 38.0f;
constexpr int kCardScopeDesignWidth = 51;
constexpr int kCardScopeDesignHeight = 25;
// Header: the name's baseline box starts 69 above the card; the 44.625 x 28.875 toggle follows
// the name after a 24 px gap, 12.0625 below the header top; its click area has an 8 px margin.
constexpr float kHeaderRise = 69.0f;
constexpr float kHeaderGap = 24.0f;
constexpr float kToggleWidth = 44.625f;
constexpr float kToggleHeight = 28.875f;
constexpr float kToggleDrop = 12.0625f;
constexpr float kToggleMargin = 8.0f;

// SIGNAL FLOW: its box, the mode selector's click area, the mode name, the selector strip image
// (resource 56, 1812 x 133 px, drawn stretched into kSelectorStrip) and the diagram.
constexpr ArtRect kFlowBox { 191.0f, 316.0f, 666.0f, 560.0f };
constexpr ArtRect kFlowHit { 323.425f, 792.0f, 302.0f, 60.0f };
constexpr ArtRect kModeName { 324.425f, 796.0f, 300.0f, 47.0f };
constexpr ArtRect kSelectorStrip { 323.425f, 808.95f, 302.0f, 22.1f };
constexpr int kSelectorImageWidth = 1812;
constexpr int kSelectorImageHeight = 133;
constexpr float kFlowInX = 260.425f, kFlowOutX = 688.425f, kFlowY = 628.0f, kFlowCentreX = 474.425f;

// Lower controls: the LFO and 1/2 buttons, FX pitch, the global mix bar, and their blocks.
constexpr ArtRect kLfoHit { 1144.0f, 990.0f, 200.0f, 79.0f };
constexpr ArtRect kLfoArea { 1135.0f, 980.0f, 210.0f, 100.0f };
constexpr ArtRect kHalftimeHit { 1420.0f, 990.0f, 135.0f, 79.0f };
constexpr ArtRect kHalftimeArea { 1415.0f, 980.0f, 175.0f, 100.0f };
constexpr ArtRect kPitchArea { 1665.0f, 955.0f, 250.0f, 145.0f };
constexpr ArtRect kPitchKnob { 1776.0f, 965.0f, 130.0f, 130.0f };
constexpr ArtRect kPitchLabelArea { 1935.0f, 990.0f, 330.0f, 80.0f };
constexpr ArtRect kMixBarHit { 2265.0f, 1006.0f, 377.0f, 48.0f };
constexpr ArtRect kMixArea { 2250.0f, 1010.0f, 410.0f, 40.0f };
constexpr ArtRect kMixLabelArea { 2695.0f, 990.0f, 170.0f, 80.0f };

// Short separators in the footer between the LFO button, 1/2 and pitch (the one before the mix bar
// is the pages' kFooterMixSeparator).
constexpr ArtRect kFooterTicks[2] = { { 1349.0f, 979.0f, 4.0f, 102.0f }, { 1594.0f, 979.0f, 4.0f, 102.0f } };
} // namespace morvel::geometry::fx
