#pragma once

#include "editor/toolkit/ViewToolkit.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The loop panel's places and fonts in design units, shared by its input and drawing code.
namespace morvel::mainview
{
// Fonts: small for the upper strip and steppers, large for the lower strip.
inline juce::Font smallFont() { return getDisplayFont (7.9601994f, 0.04f); }
inline juce::Font largeFont() { return getDisplayFont (13.266998f, 0.025f); }
inline juce::Font tileNameFont() { return getDisplayFont (7.0019903f, 0.09f); }
inline juce::Font stripFont() { return getDisplayFont (11.737314f, 0.07f); }
inline juce::Font recFont() { return getBoldFont (8.015589f); }

// Extra width around a button's text (artwork 36).
inline constexpr float buttonPad = 11.940299f;

// Upper strip: text rows, the PLAY and AUTOPLAY buttons.
inline constexpr float upperTextY = 104.80929f;
inline constexpr float upperTextHeight = 11.608624f;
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
inline constexpr float stepperArrowCentreY = 110.6136f;
inline constexpr float stepperArrowStroke = 0.6965174f;
inline constexpr float stepperGap = 7.9601994f;
inline constexpr float stepperTextPad = 2.6533997f;
inline constexpr float stepperHitY = 101.82421f;
inline constexpr float stepperHitHeight = 17.578773f;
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
inline constexpr float pitchKnobArtX = 1250.0f, pitchKnobArtY = 965.0f, pitchKnobArtSize = 130.0f;
inline const juce::Rectangle<float> pitchKnobHit { 414.5937f, 320.06635f, 457.71143f - 414.5937f, 363.18408f - 320.06635f };
inline const juce::Rectangle<float> dragHandleHit { 895.5224f, 328.35822f, 935.32336f - 895.5224f, 354.8922f - 328.35822f };
inline const juce::Rectangle<float> dragHandleImageArea { 895.5224f, 328.35822f, 39.800995f, 26.533997f };

// Engine tiles and the "OPEN FX ENGINE" strip.
inline constexpr float tileColumnX[3] = { 719.2106f, 787.8309f, 856.7994f };
inline constexpr float tileRowY[2] = { 113.43284f, 181.7015f };
inline constexpr float tileSize = 52.51509f;
inline constexpr float tileCorner = 6.3018241f;
inline constexpr float tileOutline = 1.4003317f;
inline constexpr float tileNameOffsetY = 37.459015f;
inline constexpr float tileNameHeight = 10.282453f;
inline juce::Point<float> tileHome (int engine) { return { tileColumnX[engine % 3], tileRowY[engine / 3] }; }
inline const juce::Rectangle<float> openFxStrip { 719.5622f, 252.7728f, 909.3171f - 719.5622f, 277.27994f - 252.7728f };
inline const juce::Rectangle<float> openFxStripShape { 719.5622f, 252.7728f, 189.7549f, 24.507132f };
inline constexpr float openFxStripCorner = 8.125705f;
inline constexpr float openFxStripOutline = 1.354229f;
inline const juce::Rectangle<float> presetNameArea { 40.0f, 22.0f, 270.0f, 18.0f };

// REC text and its pulsing dot.
inline const juce::Rectangle<float> recText { 619.0f, upperTextY, 60.0f, upperTextHeight };
inline constexpr float recDotX = 637.8441f, recDotY = 106.09951f, recDotSize = 9.018243f;
inline constexpr float recDotPulse = 0.81260365f;

// What paint covers, and the separators it draws.
inline const juce::Rectangle<float> paintClip { 66.666664f, 104.80929f, 869.6517f, 258.04312f };
inline const juce::Rectangle<float> separators[4] = {
    { 691.21063f, 113.76451f, 1.3266999f, 163.51576f },
    { 317.41293f, 308.30185f, 618.90546f, 1.3266999f },
    { 544.94196f, 324.70978f, 1.3266999f, 33.830845f },
    { 869.9834f, 324.70978f, 1.3266999f, 33.830845f },
};

// Repaint areas.
inline juce::Rectangle<float> upperStripRepaintArea (int width) { return { 0.0f, 99.50249f, (float) width, 23.217247f }; }
inline juce::Rectangle<float> lowerStripRepaintArea (int width) { return { 0.0f, 316.7496f, (float) width, 49.751244f }; }
inline const juce::Rectangle<float> tileRepaintArea =
    juce::Rectangle<float> { 716.4179f, 111.111115f, 195.68823f, 167.49585f }.expanded (2.0f);
inline const juce::Rectangle<float> recDotRepaintArea { 636.1526f, 104.47762f, 12.603648f, 12.603648f };
inline const juce::Rectangle<float> pitchKnobRepaintArea =
    juce::Rectangle<float> { 378.10947f, 316.7496f, 109.452736f, 49.751244f }.expanded (2.0f);
} // namespace morvel::mainview
