#pragma once

#include "editor/main/MainPanelGeometry.h"
#include "editor/toolkit/ViewToolkit.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The loop panel's fonts and places in design units, shared by its input and drawing code:
// what the art under it also uses comes from MainPanelGeometry.h, the text layout is the
// panel's own.
namespace morvel::mainview
{
namespace geo = morvel::geometry::mainpanel;

// Fonts: small for the upper strip and steppers, large for the lower strip.
inline juce::Font smallFont() { return getDisplayFont (7.9601994f, 0.04f); }
inline juce::Font largeFont() { return getDisplayFont (13.266998f, 0.025f); }
inline juce::Font tileNameFont() { return getDisplayFont (7.0019903f, 0.09f); }
inline juce::Font stripFont() { return getDisplayFont (11.737314f, 0.07f); }
inline juce::Font recFont() { return getBoldFont (8.015589f); }

// Extra width around a button's text (artwork 36).
inline constexpr float buttonPad = 11.940299f;

// Upper strip: text rows, the PLAY and AUTOPLAY buttons.
inline constexpr float upperTextY = geo::kUpperStripTextY * kDesignScale;
inline constexpr float upperTextHeight = geo::kUpperStripTextHeight * kDesignScale;
inline constexpr float upperButtonY = 102.487564f;
inline constexpr float upperButtonHeight = 16.252073f;
inline constexpr float playX = 60.696514f;
inline constexpr float playIconX = 66.666664f;
inline constexpr float playTextX = 76.94859f;
inline constexpr float autoplayButtonX = 129.02156f;
inline constexpr float autoplayLabelX = 134.99171f;
inline constexpr float autoplayValueX = 201.3267f;
// The read-out's place when no loop exists.
inline constexpr float readoutX = 238.80597f;
// The value of a "LABEL:" pair starts this far after the label, less the width of "AUTOPLAY:".
inline constexpr float valueOffset = 66.33499f;

// Steppers.
inline constexpr float stepperArrowWidth = 4.3117747f;
inline constexpr float stepperArrowHalfHeight = 2.3217247f;
inline constexpr float stepperArrowCentreY = geo::kStepperChevronCentreY * kDesignScale;
inline constexpr float stepperArrowStroke = 0.6965174f;
inline constexpr float stepperGap = 7.9601994f;
inline constexpr float stepperTextPad = 2.6533997f;
inline constexpr float stepperHitY = geo::kStepperY * kDesignScale;
inline constexpr float stepperHitHeight = geo::kStepperHeight * kDesignScale;
inline constexpr float stepperHitMargin = 3.9800997f;

// Lower strip: text row, buttons, pitch knob (artwork 1250, 965, 130) and drag handle.
inline constexpr float lowerTextY = 331.67496f;
inline constexpr float lowerTextHeight = 19.568823f;
inline constexpr float lowerButtonY = 329.35324f;
inline constexpr float lowerButtonHeight = 24.212273f;
inline constexpr float lengthTextLeft = 577.11444f;
inline constexpr float switchButtonX[3] = { 678.93866f, 739.6352f, 787.0647f };  // REV, FX, MUTE
inline constexpr float switchTextX[3] = { 684.9088f, 745.60535f, 793.03485f };
inline constexpr float switchTextWidth[3] = { 130.0f, 90.0f, 170.0f };
inline constexpr float pitchValueX = 381.09454f;
inline constexpr float pitchLabelX = 469.65173f;
inline const juce::Rectangle<float> pitchKnobHit = geo::kPitchKnob.toDesign();
// The handle's image is fitted into its hit area, keeping its proportions.
inline const juce::Rectangle<float> dragHandleHit = geo::kDragHandle.toDesign();

// Engine tiles and the "OPEN FX ENGINE" strip.
inline constexpr float tileSize = geo::kTileSize * kDesignScale;
inline constexpr float tileCorner = geo::kTileCorner * kDesignScale;
inline constexpr float tileOutline = geo::kTileOutline * kDesignScale;
inline constexpr float tileNameOffsetY = 37.459015f;
inline constexpr float tileNameHeight = 10.282453f;
inline juce::Point<float> tileHome (int engine) { return geo::tileHome (engine).toDesign().getPosition(); }
inline const juce::Rectangle<float> openFxStrip = geo::kOpenFxStrip.toDesign();
inline constexpr float openFxStripCorner = geo::kOpenFxStripCorner * kDesignScale;
inline constexpr float openFxStripOutline = 1.354229f;
inline const juce::Rectangle<float> presetNameArea = geo::kPresetNameArea.toDesign();

// REC text and its pulsing dot: the image shrinks by up to twice this about its centre.
inline const juce::Rectangle<float> recText = geo::kRecText.toDesign();
inline const juce::Rectangle<float> recDot = geo::kRecDot.toDesign();
inline constexpr float recDotPulse = 0.81260365f;

// What paint covers, and the separators it draws.
inline const juce::Rectangle<float> paintClip = geo::kPanelClip.toDesign();
inline const juce::Rectangle<float> separators[4] = { geo::kSeparatorTiles.toDesign(), geo::kSeparatorLowerStrip.toDesign(),
                                                      geo::kSeparatorLength.toDesign(), geo::kSeparatorSwitches.toDesign() };

// Repaint areas.
inline juce::Rectangle<float> upperStripRepaintArea (int width)
{
    return { 0.0f, geo::kUpperStripRepaintY * kDesignScale, (float) width, geo::kUpperStripRepaintHeight * kDesignScale };
}
inline juce::Rectangle<float> lowerStripRepaintArea (int width)
{
    return { 0.0f, geo::kLowerStripRepaintY * kDesignScale, (float) width, geo::kLowerStripRepaintHeight * kDesignScale };
}
inline const juce::Rectangle<float> tileRepaintArea = geo::kTileArea.toDesign().expanded (2.0f);
inline const juce::Rectangle<float> recDotRepaintArea { 636.1526f, 104.47762f, 12.603648f, 12.603648f };
inline const juce::Rectangle<float> pitchKnobRepaintArea =
    juce::Rectangle<float> { 378.10947f, 316.7496f, 109.452736f, 49.751244f }.expanded (2.0f);
} // namespace morvel::mainview
