#pragma once

#include "editor/pages/FxViewGeometry.h"

// The deep edit page's layout in artwork pixels (GO BACK, the dividers and the mix bar are the
// pages' own, in PageGeometry.h and FxViewGeometry.h). Shared by the page and by the asset program
// that draws its knob and mode markers.
namespace morvel::geometry::deep
{
// The panel the page draws in (and repaints whole on a page change).
constexpr ArtRect kPanel { 191.0f, 316.0f, 2632.0f, 779.0f };

// Header: the engine name, the on/off switch (left edge at toggleX - 2.0625) and its ON/OFF
// text at onOffX; the band repainted when the switch moves.
constexpr ArtRect kEngineName { 1015.0f, 320.0f, 700.0f, 142.0f };
constexpr float kEnableInset = 2.0625f;
constexpr float kEnableY = 369.94f, kEnableWidth = 70.125f, kEnableHeight = 45.375f;
constexpr float kOnOffY = 361.0f, kOnOffWidth = 140.0f, kOnOffHeight = 59.0f;
constexpr float kHeaderBandY = 355.0f, kHeaderBandHeight = 72.0f;
constexpr float kHeaderBandLead = 10.0f, kHeaderBandTail = 150.0f;

// Mode switch: its click area; the current mode's name, "MODE:" before it, the other mode's name
// below it and the corner mark left of that.
constexpr ArtRect kModeHit { 1850.0f, 337.0f, 937.0f, 100.0f };
constexpr float kModeRight = 2787.0f;
constexpr ArtRect kModeName { 2150.0f, 337.0f, 637.0f, 71.0f };
constexpr float kModeLabelX = 1850.0f, kModeLabelY = 349.0f, kModeLabelHeight = 47.0f, kModeLabelGap = 28.0f;
constexpr ArtRect kOtherModeName { 2300.0f, 407.0f, 487.0f, 30.0f };
constexpr float kCornerMarkGap = 47.0f;

// Scope, left of the divider.
constexpr ArtRect kScope { 237.832f, 522.0f, 493.306f, 135.0f };
constexpr ArtRect kEchoScope { 237.832f, 522.0f, 493.3f, 135.0f };

// Main knobs: a row at y 509 of size 189 from x 1036, spread over 1176 px (1341.6 on SPACE, 294
// apart on GRAIN); their read-outs and labels below them, and the area each repaints.
constexpr float kKnobY = 509.0f, kKnobSize = 189.0f, kKnobFirstX = 1036.0f;
constexpr float kKnobSpan = 1176.0f, kSpaceKnobSpan = 1341.6001f, kGrainKnobStep = 294.0f;
constexpr float kReadoutInset = 3.0f, kReadoutY = 723.0f, kReadoutWidth = 200.0f, kReadoutHeight = 56.0f;
constexpr float kKnobLabelY = 786.0f, kKnobLabelHeight = 59.0f;
constexpr float kKnobAreaInset = 8.0f, kKnobAreaY = 503.0f, kKnobAreaWidth = 205.0f, kKnobAreaHeight = 282.0f;

// Second row: knobs of size 130 at y 965, their labels, dividers, WARM, and the row's area.
constexpr float kSecondKnobY = 965.0f, kSecondKnobSize = 130.0f;
constexpr float kSecondLabelY = 1000.0f, kSecondLabelHeight = 59.0f;
constexpr ArtRect kSecondRowArea { 957.0f, 960.0f, 1225.0f, 140.0f };
constexpr ArtRect kReverseSeparator = fx::kFooterTicks[1];
constexpr ArtRect kWarmHit { 1823.0f, 979.0f, 340.0f, 102.0f };
constexpr ArtRect kWarmArea { 1815.0f, 960.0f, 360.0f, 125.0f };
constexpr ArtRect kWarmText { 1823.0f, 994.0f, 340.0f, 71.0f };

// The 49.05 px grid the mode markers snap to, and a marker icon's box (resources 42, 28, 51,
// 44: 108 x 108 px drawn stretched into 20 x 20).
constexpr float kMarkerGridX = 1448.97f, kMarkerGridStep = 49.05f, kMarkerMinGap = 28.0f;
constexpr float kMarkerY = 970.6f, kMarkerSize = 20.0f;
constexpr int kMarkerImageSize = 108;
// The deep knob image (resource 41): 1134 x 1134 px drawn stretched into a kKnobSize square. Its cap
// stays inside the pointer ring that drawKnob strokes at 0.2799 of the size (52.9 px, 5.8 wide).
constexpr int kKnobImageSize = 1134;
constexpr float kKnobCapRadius = 46.0f;
} // namespace morvel::geometry::deep
