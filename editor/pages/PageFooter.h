#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The footer line shared by the preset and LFO pages: the version, the update badge when a
// newer release is known, and the logo placed on the footer's grid.
namespace morvel
{
// Artwork pixels.
inline constexpr float kFooterVersionX = 1147.0f;
inline constexpr float kFooterTextY = 1014.0f;
inline constexpr float kFooterTextHeight = 30.0f;
inline constexpr float kFooterLogoCentreY = 1029.0f;
inline constexpr float kFooterTextSize = 24.0f;
inline constexpr float kFooterKerning = 2.0647f;

// "VERSION 1.2.0".
juce::String footerVersionText();

// Draws the version, the badge (lightened while badgeHover) and the logo anchored at
// logoAnchorX (artwork pixels; the logo is left out when the badge leaves it no room).
// logo may be null. Returns the badge's hit rectangle in design units, empty without an update.
juce::Rectangle<float> drawVersionFooter (juce::Graphics& g, const juce::Drawable* logo, float logoAnchorX,
                                          bool badgeHover);

// The same for a given update text (empty: none), so the layout can be checked without one.
juce::Rectangle<float> drawVersionFooter (juce::Graphics& g, const juce::Drawable* logo, float logoAnchorX,
                                          bool badgeHover, const juce::String& update);

// Where the logo goes for an update text (design units); empty when the badge leaves it no room.
juce::Rectangle<float> footerLogoArea (float logoAnchorX, const juce::String& update);
// Draws the logo there; nothing when logo is null or there is no room.
void drawFooterLogo (juce::Graphics& g, const juce::Drawable* logo, float logoAnchorX, const juce::String& update);
} // namespace morvel
