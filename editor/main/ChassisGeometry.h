#pragma once

#include "editor/ArtworkGeometry.h"

#include <cstdint>

// The hardware strip (MorvelChassisControls) and the art under it, in artwork pixels.
namespace morvel::geometry::chassis
{
// Preset title bar: the click rectangle, the name's text box and the two stepper chevrons.
constexpr ArtRect kPresetTitle { 114.0f, 69.0f, 906.0f, 111.0f };
constexpr ArtRect kPresetTitleText { 199.0f, 97.0f, 734.0f, 50.0f };
constexpr ArtRect kPrevStepper { 120.0f, 72.0f, 110.0f, 106.0f };
constexpr ArtRect kNextStepper { 904.0f, 72.0f, 110.0f, 106.0f };
constexpr ArtPoint kPrevChevronCentre { 167.8f, 121.09f };
constexpr ArtPoint kNextChevronCentre { 964.1f, 121.09f };
constexpr float kChevronHalfWidth = 13.0f;
constexpr float kChevronHalfHeight = 15.0f;
constexpr float kChevronStroke = 3.2f;

// LOOP button: click rectangle, the pressed and released images' rectangles (the released one is
// also the LOOP repaint area).
constexpr ArtRect kLoopButton { 111.0f, 948.0f, 907.8f, 215.4f };
constexpr ArtRect kLoopPressedImage { 87.0f, 948.0f, 956.0f, 215.0f };
constexpr ArtRect kLoopReleasedImage { 0.5f, 663.6f, 1329.0f, 773.0f };

// LOOP DRY/WET fader: click rectangle, slot image (242 x 27 px at half scale) and label box.
constexpr ArtRect kFader { 696.0f, 1377.0f, 360.0f, 249.0f };
constexpr ArtRect kFaderSlot { fromDesign (230.0f), fromDesign (475.0f), fromDesign (121.0f), fromDesign (13.5f) };
constexpr ArtRect kFaderLabel { 526.0f, 1573.0f, 700.0f, 44.0f };

// Knob panel image and the three knobs (LOOP VOL, FILTER, MIX): centres as fractions of the panel.
constexpr ArtRect kKnobPanel { 1243.491f, 1271.09f, 1043.018f, 378.37f };
constexpr float kKnobCentreFractionX[3] = { 0.1382f, 0.5f, 0.8618f };
constexpr float kKnobCentreFractionY[3] = { 0.41138f, 0.41931f, 0.40608f };
constexpr ArtPoint knobCentre (int knob) noexcept
{
    return { kKnobPanel.x + kKnobCentreFractionX[knob] * kKnobPanel.width,
             kKnobPanel.y + kKnobCentreFractionY[knob] * kKnobPanel.height };
}
constexpr float kKnobHitRadius = fromDesign (31.287079f);
// Label box under knob k: 400 x 44 centred on the knob's x.
constexpr ArtRect knobLabel (int knob) noexcept { return { knobCentre (knob).x - 200.0f, 1602.7f, 400.0f, 44.0f }; }

// Output meter: ten LEDs, 0 at the top; the repaint area around them.
constexpr int kMeterLedCount = 10;
constexpr float kMeterLedX = 396.0f;
constexpr float kMeterLedTop = 1313.55f;
constexpr float kMeterLedPitch = 33.18f;
constexpr float kMeterLedDiameter = fromDesign (8.143948f);
constexpr ArtRect meterLed (int led) noexcept
{
    return { kMeterLedX, kMeterLedTop + kMeterLedPitch * (float) led, kMeterLedDiameter, kMeterLedDiameter };
}
constexpr ArtRect kMeterArea { 394.0f, 1311.0f, 29.0f, 335.0f };

// Images drawn at half scale from their top-left: cable plug (291 x 204 px), knob caps (1091 x 422 px).
constexpr ArtRect kCablePlug { fromDesign (1.0f), fromDesign (512.0f), fromDesign (145.5f), fromDesign (102.0f) };
constexpr ArtRect kKnobCaps { fromDesign (251.5f), fromDesign (402.0f), fromDesign (545.5f), fromDesign (211.0f) };

// The background's hardware under the strip.
// Title box: the recessed window behind the preset name.
constexpr ArtRect kTitleBox = kPresetTitle;
constexpr float kTitleBoxCorner = 22.0f;
// Strip plate: the raised plate of the hardware strip, with a tab up the left side for the LOOP bay.
constexpr ArtRect kStripPlate { 40.0f, 1120.0f, 2935.0f, 691.0f };
constexpr ArtRect kStripPlateTab { 40.0f, 917.0f, 1027.0f, 894.0f };
constexpr float kStripPlateCorner = 38.0f;
// Bays cut into the plate.
constexpr ArtRect kLoopBay { 83.0f, 940.0f, 972.0f, 242.0f };
constexpr float kLoopBayCorner = 34.0f;
constexpr ArtRect kFaderBay { 664.0f, 1360.0f, 424.0f, 188.0f };
constexpr float kFaderBayCorner = 30.0f;
constexpr ArtRect kKnobPanelBay { 1227.0f, 1255.0f, 1075.0f, 411.0f };
constexpr float kKnobPanelBayCorner = 34.0f;
// Fader scale: ticks at tenths of the travel (the fader's value 0 .. 1 across its click rectangle's
// x 696 .. 1056), above and below the slot.
constexpr int kFaderTickCount = 11;
constexpr float faderTickX (int tick) noexcept { return kFader.x + kFader.width * (float) tick / (float) (kFaderTickCount - 1); }
constexpr float kFaderTicksAboveY = 1392.0f;
constexpr float kFaderTicksBelowY = 1492.0f;
constexpr float kFaderTickLength = 18.0f;
// Vents: a block of slots on the plate's right.
constexpr ArtRect kVents { 2392.0f, 1318.0f, 470.0f, 300.0f };
constexpr int kVentSlots = 7;
constexpr float kVentSlotHeight = 11.0f;
// The meter bezel: a pill around the ten LEDs.
constexpr ArtRect kMeterBezel { meterLed (0).getCentreX() - 31.0f, 1290.0f, 62.0f, 371.0f };
// Screws holding the strip plate.
constexpr ArtPoint kPlateScrews[] = { { 2930.0f, 1165.0f }, { 2930.0f, 1766.0f }, { 1140.0f, 1766.0f }, { 85.0f, 1766.0f } };
// Screws at both ends of the top bar, level with the title box.
constexpr ArtPoint kTopBarScrews[] = { { 60.0f, kTitleBox.getCentreY() }, { 2955.0f, kTitleBox.getCentreY() } };
constexpr float kScrewRadius = 17.0f;

// LOOP button art. The released face is the click rectangle; pressed, it sits a little smaller and
// further from the light. The reel window, its lit ring, the legend with the lit bar under it and
// the loop mark are placed on the released face and mapped onto the pressed one.
constexpr float kLoopFaceCorner = 30.0f;
constexpr ArtRect kLoopPressedFace { 114.0f, 951.5f, 903.8f, 211.4f };
constexpr float kLoopPressedFaceCorner = 29.0f;
enum class LoopFace { pressed, released };
constexpr ArtRect loopFace (LoopFace face) noexcept { return face == LoopFace::pressed ? kLoopPressedFace : kLoopButton; }
// A point placed on the released face, where it lies on the given face.
constexpr ArtPoint onLoopFace (LoopFace face, ArtPoint onReleased) noexcept
{
    const ArtRect to = loopFace (face);
    return { to.x + (onReleased.x - kLoopButton.x) * to.width / kLoopButton.width,
             to.y + (onReleased.y - kLoopButton.y) * to.height / kLoopButton.height };
}
// The reel keeps its size when pressed; only its centre moves with the face.
constexpr ArtPoint kReelCentre { 467.5f, 1050.6f };
constexpr ArtPoint reelCentre (LoopFace face) noexcept { return onLoopFace (face, kReelCentre); }
constexpr float kReelHubOffset = 40.0f;      // the two hubs sit this far left and right of the centre
constexpr float kReelHubRadius = 35.0f;
constexpr float kReelSpindleRadius = 9.5f;
constexpr int kReelOpenings = 4;             // one per beat of a 4/4 bar; a turn is a bar
constexpr float kReelOpeningInner = 0.40f;   // fractions of the hub radius
constexpr float kReelOpeningOuter = 0.88f;
constexpr float kReelOpeningAngle = 1.08f;   // radians each opening spans
constexpr float kReelMarkerRadius = 0.64f;   // the downbeat dot on one spoke
constexpr float kReelMarkerSize = 4.2f;
constexpr float kReelWindowHalfWidth = 104.0f, kReelWindowHalfHeight = 52.0f, kReelWindowCorner = 34.0f;
constexpr float kReelRingOuter = 10.0f, kReelRingInner = 3.5f; // the lit ring, grown out of the window
constexpr ArtRect kLoopLegend { 626.0f, 990.0f, 350.0f, 88.0f };
constexpr float kLoopLegendHeight = 74.0f;
constexpr ArtRect kLoopLamp { 731.0f, 1094.0f, 138.0f, 13.0f }; // the lit bar under the legend
constexpr ArtPoint kLoopMarkCentre { 236.0f, 1055.0f };
constexpr float kLoopMarkRadius = 32.0f, kLoopMarkStroke = 9.0f;

// Reel sheets (200 frames of one turn, 10 columns) and where a cell sits relative to its image's
// top-left corner; the lit outline's polygons are sampled with these point counts.
constexpr int kReelFrames = 200, kReelColumns = 10;
constexpr int kPressedReelCell[4] = { 303, 59, 158, 85 };   // x, y, width, height
constexpr int kReleasedReelCell[4] = { 380, 340, 174, 94 };
constexpr int kPressedOutlinePoints[3] = { 76, 82, 24 };    // ring outside, ring inside, lamp
constexpr int kReleasedOutlinePoints[3] = { 79, 94, 25 };

// Lit colours: no loop, loop available.
constexpr uint32_t kNoLoopColour = 0xfffe5247;
constexpr uint32_t kLoopColour = 0xff55f668;

// Knob panel, caps and pointers around each knob centre.
constexpr float kKnobWellRadius = 93.0f;
constexpr float kKnobCapRadius = 84.0f, kKnobCapTopRadius = 71.0f;
constexpr float kKnobScaleInner = 105.0f, kKnobScaleOuter = 117.0f, kKnobScaleMajorOuter = 124.0f;
constexpr int kKnobScaleTicks = 11;
constexpr float kKnobPointerInner = 27.0f, kKnobPointerOuter = 67.5f, kKnobPointerWidth = 8.5f;
constexpr float kKnobStartAngle = -2.3561945f, kKnobAngleRange = 4.712389f; // radians clockwise from up
constexpr int kKnobFrames = 101;

// Fader: the cap's centre runs along the slot's middle from kFader's left edge over its width.
constexpr float kFaderCapWidth = 54.0f, kFaderCapHeight = 118.0f, kFaderCapCorner = 10.0f;
constexpr float kFaderCapY = fromDesign (481.75f);
// A fader frame, in design units around the cap's centre.
constexpr float kFaderFrameLeft = -52.0f, kFaderFrameTop = -44.0f, kFaderFrameWidth = 112.5f, kFaderFrameHeight = 107.0f;
constexpr int kFaderFrames = 101;
constexpr float faderCapX (int frame) noexcept { return kFader.x + kFader.width * (float) frame / (float) (kFaderFrames - 1); }

// Cable plug: a right-angle jack plug in its socket, the cable leaving over the bottom edge.
constexpr ArtPoint kJackCentre { 262.0f, 1700.0f };

} // namespace morvel::geometry::chassis
