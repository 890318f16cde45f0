#pragma once

#include "editor/pages/PageGeometry.h"

// The LFO page's layout in artwork pixels (the page clip, GO BACK, the left column's divider and
// the footer line are the pages' own, in PageGeometry.h). Shared by the page and by the asset
// program that draws its knob ring and target dot.
namespace morvel::geometry::lfo
{
// What never changes, as two blocks: the divider and the list's title on the left, the footer's
// lines and fixed words below.
constexpr ArtRect kFrameArea { 188.0f, 316.0f, 675.0f, 526.0f };
constexpr ArtRect kFooterFrameArea { 957.0f, 929.0f, 1866.0f, 152.0f };

// The block repainted when GO BACK's hover changes.
constexpr ArtRect kGoBackArea { 188.0f, 305.0f, 345.0f, 65.0f };

// LINKED LFO'S: the title, the list's block and its three row tops (one row per linked LFO, in
// LFO order). Row pieces are offsets from the row top.
constexpr ArtRect kListTitle { 188.0f, 441.0f, 420.0f, 53.0f };
constexpr ArtRect kListArea { 188.0f, 520.0f, 668.0f, 260.0f };
constexpr float kListRowY[3] = { 539.0f, 623.0f, 707.0f };
constexpr ArtRect rowName (float y) noexcept { return { 191.0f, y + 8.0f, 120.0f, 35.0f }; }
constexpr ArtRect rowDash (float y) noexcept { return { 305.0f, y + 25.0f, 26.0f, 2.0f }; }
constexpr ArtRect rowDot (float y) noexcept { return { 347.0f, y + 17.0f, 18.0f, 18.0f }; }
constexpr ArtRect rowLabel (float y) noexcept { return { 381.0f, y + 9.0f, 230.0f, 35.0f }; }
constexpr ArtRect rowUnlink (float y) noexcept { return { 603.0f, y, 173.0f, 49.0f }; }
constexpr ArtRect rowUnlinkText (float y) noexcept { return { 622.0f, y + 10.0f, 110.0f, 30.0f }; }
constexpr float kUnlinkCorner = 15.0f;
// The UNLINK button's cross: from (kCrossLeft, y + kCrossTop) to 16 px right and down, and its mirror.
constexpr float kCrossLeft = 737.0f, kCrossTop = 17.0f, kCrossSize = 16.0f;

// The three LFO boxes: left edges, the box, its outline and the block repainted for it.
constexpr float kBoxX[3] = { 957.0f, 1594.0f, 2231.0f };
constexpr float kBoxTop = 342.0f, kBoxWidth = 592.0f, kBoxHeight = 494.0f, kBoxCorner = 18.0f;
constexpr ArtRect box (float x0) noexcept { return { x0, kBoxTop, kBoxWidth, kBoxHeight }; }
constexpr ArtRect boxOutline (float x0) noexcept { return { x0 + 1.5f, 343.5f, 589.0f, 491.0f }; }
constexpr float kBoxOutlineCorner = 16.5f, kBoxOutlineWidth = 3.0f;
constexpr ArtRect boxArea (float x0) noexcept { return { x0 - 6.0f, 336.0f, 604.0f, 506.0f }; }

// An unassigned box: its hover fill, the plus sign (two bars turned about its centre) and the prompt.
constexpr ArtRect assignHoverFill (float x0) noexcept { return { x0 + 3.0f, 345.0f, 586.0f, 488.0f }; }
constexpr float kAssignHoverCorner = 16.0f;
constexpr ArtPoint plusCentre (float x0) noexcept { return { x0 + 295.4f, 549.4f }; }
constexpr ArtRect plusBarAcross (float x0) noexcept { return { x0 + 277.017f, 547.447f, 36.766f, 3.905f }; }
constexpr ArtRect plusBarUp (float x0) noexcept { return { x0 + 293.447f, 531.017f, 3.905f, 36.766f }; }
constexpr float kPlusCorner = 1.953f;
constexpr ArtRect plusArea (float x0) noexcept { return { x0 + 265.4f, 519.4f, 60.0f, 60.0f }; }
constexpr ArtRect assignPrompt (float x0) noexcept { return { x0 + 100.0f, 594.0f, 392.0f, 35.0f }; }

// The choosers: titles, item size and where the items sit.
constexpr ArtRect engineChooserTitle (float x0) noexcept { return { x0 + 85.0f, 390.0f, 422.0f, 53.0f }; }
constexpr ArtRect paramChooserTitle (float x0) noexcept { return { x0 + 115.0f, 390.0f, 362.0f, 53.0f }; }
constexpr float kItemWidth = 220.912f, kItemHeight = 54.396f;
// Parameter items: two columns, the odd one out of an odd count centred; four rows.
constexpr float kParamColumnX[2] = { 49.0f, 322.088f };
constexpr float kParamCentredX = 185.544f;
constexpr float kParamRowY[4] = { 497.0f, 576.928f, 652.416f, 731.5f };

// A linked box: the shape selector bar with five slots, the plot and the three knobs.
constexpr ArtRect shapeBar (float x0) noexcept { return { x0 + 74.0f, 391.0f, 443.0f, 49.0f }; }
constexpr float kShapeBarCorner = 24.5f;
constexpr float shapeCentreX (float x0, int k) noexcept { return x0 + 146.0f + 75.0f * (float) k; }
constexpr float kShapeCentreY = 415.5f;
constexpr ArtRect shapeSlot (float cx) noexcept { return { cx - 37.5f, 391.0f, 75.0f, 49.0f }; }
constexpr ArtRect shapeSelected (float cx) noexcept { return { cx - 37.0f, 395.0f, 74.0f, 41.0f }; }
constexpr float kShapeSelectedCorner = 10.0f;
// Shape icons: 50 px wide, 11 px amplitude, 4 px stroke.
constexpr float kShapeIconHalfWidth = 25.0f, kShapeIconAmplitude = 11.0f, kShapeIconStroke = 4.0f;

constexpr float kPlotLeftOffset = 69.0f, kPlotWidth = 453.0f, kPlotCentreY = 550.0f, kPlotAmplitude = 55.85f;
constexpr ArtRect plotArea (float x0) noexcept { return { x0 + 60.0f, 480.0f, 471.0f, 140.0f }; }

constexpr float kKnobOffsetX[3] = { 77.0f, 238.0f, 400.0f };
constexpr float kKnobTop = 637.0f, kKnobSize = 113.552f;
constexpr ArtRect knob (float kx) noexcept { return { kx, kKnobTop, kKnobSize, kKnobSize }; }
constexpr ArtRect knobArea (float kx) noexcept { return { kx - 68.224f, 630.0f, 250.0f, 175.0f }; }
constexpr ArtRect knobLabel (float kx) noexcept { return { kx - 63.224f, 761.0f, 240.0f, 35.0f }; }

// The footer: its separator next to the tempo, the tempo, BPM and SYNC, and the version block
// with the logo's anchor.
constexpr ArtRect kTempoSeparator { 2230.0f, 979.0f, 4.0f, 102.0f };
constexpr ArtRect kTempoArea { 2215.0f, 990.0f, 205.0f, 75.0f };
constexpr ArtRect kTempoText { 2223.05f, 997.0f, 190.0f, 59.0f };
constexpr ArtRect kSyncArea { 2415.0f, 990.0f, 380.0f, 75.0f };
constexpr ArtRect kBpmText { 2423.05f, 997.0f, 130.0f, 59.0f };
constexpr ArtRect kSyncText { 2631.0f, 997.0f, 160.0f, 59.0f };
constexpr ArtRect kVersionArea { 1140.0f, 1005.0f, 1080.0f, 50.0f };
constexpr float kFooterLogoAnchorX = 2230.0f;

// The knob ring image (resource 1): drawn stretched into a knob's square. The page draws its
// arcs over it at fractions of the square's side: the turning ring at 0.28, the track and the
// value arc at 0.38; the art stays clear of them and of the pointer between them.
constexpr int kKnobImageSize = 681;
constexpr float kKnobTurningRingRadius = 0.2799f; // stroke 0.0308
constexpr float kKnobTrackRadius = 0.3799f;       // stroke up to 0.0476
// The art's open ring runs 270 degrees, open at the bottom like the knob's travel.
constexpr float kKnobArtRingRadius = 0.45f, kKnobArtRingWidth = 0.028f;
constexpr float kKnobArtCapRadius = 0.245f;

// The target dot image (resource 23): one red dot, re-hued per target by the page and drawn
// into a row's 18 x 18 dot square.
constexpr int kDotImageSize = 108;
constexpr float kDotSize = 18.0f;
} // namespace morvel::geometry::lfo
