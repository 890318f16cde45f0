#pragma once

#include "tools/assets/Canvas.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

// The instrument's one look: palette, light and materials, and the primitives every asset is drawn
// with. All geometry is in artwork pixels (the 3015 x 1851 canvas); the canvas scales it to the
// target size, so each primitive renders crisply at any resolution.
//
// Typical use, back to front:  dropShadow -> fill (material) -> bevel / recess -> details -> engrave.
namespace morvel::art::look
{
// Palette. The engine colours are the only saturated accents; everything else is a dark neutral.
namespace palette
{
constexpr uint32_t text = 0xffd9d9d9;          // the views' text colour
constexpr uint32_t panelBlack = 0xff010101;    // tile and card bodies drawn by the views
constexpr uint32_t separator = 0xff2b2b2b;     // the views' separator lines
constexpr uint32_t chassis = 0xff1f2023;       // powder-coated chassis, mid tone
constexpr uint32_t plate = 0xff272a2e;         // brushed strip plate
constexpr uint32_t glass = 0xff060708;         // display glass behind the pages
constexpr uint32_t wellFloor = 0xff0f1012;     // floor of recessed bays and wells
constexpr uint32_t screenWell = 0xff040506;    // wells inside the display (tiles, waveform)
constexpr uint32_t engraved = 0xff7a7e85;      // engraved label fill
constexpr uint32_t highlight = 0xffe9eef5;     // edge light (cool white)
constexpr uint32_t shadow = 0xff000000;        // shadows and occlusion
constexpr uint32_t metal = 0xff8d9299;         // bare metal: screw heads, bezels
// GRAIN, ECHO, SPACE, VINYL, REVERSE, DRIVE by engine index.
constexpr uint32_t engines[6] = { 0xffff4061, 0xffff9342, 0xffffc900, 0xff00e1a8, 0xff4589ff, 0xffdc4aff };
} // namespace palette

// The one light: from the top-left, above the panel. Shadows fall towards the bottom-right.
namespace light
{
constexpr float towardsX = -0.6f; // unit vector from a surface towards the light
constexpr float towardsY = -0.8f;
// A shadow cast at `distance` artwork pixels lies this far along x and y.
constexpr float shadowX (float distance) noexcept { return -towardsX * distance; }
constexpr float shadowY (float distance) noexcept { return -towardsY * distance; }
} // namespace light

// Materials: paints with seeded grain, evaluated per target pixel.
// One flat colour.
Paint solid (juce::Colour colour);
// Powder-coated metal: fine sand grain plus faint mottling, lit slightly stronger towards the top-left.
Paint powderCoat (juce::Colour base, uint32_t seed, float grain = 1.0f);
// Finely brushed metal: horizontal streaks plus fine grain.
Paint brushedMetal (juce::Colour base, uint32_t seed, float streaks = 1.0f);
// Display glass: near black with a faint vertical falloff over an artwork rectangle.
Paint glass (juce::Colour base, juce::Rectangle<float> area, uint32_t seed);
// A gentle top-left to bottom-right light falloff over an area (amount 0..1) applied to a paint.
Paint litAcross (Paint paint, juce::Rectangle<float> area, float amount);
// Broad highlight bands across a horizontally brushed surface (amount in 8-bit steps at the brightest).
Paint sheen (Paint paint, juce::Rectangle<float> area, float amount);
// Linear gradient between two artwork points.
Paint linear (juce::Colour from, juce::Point<float> start, juce::Colour to, juce::Point<float> end);

// Primitives.
// Soft shadow of a shape on what lies under it: offset `distance` away from the light, blurred by `softness`.
void dropShadow (Canvas&, const Mask& shape, float distance, float softness, float opacity);
// Raised edges: the edges facing the light brighten, the others darken; `width` is the bevel width.
void bevel (Canvas&, const Mask& shape, float width, float highlightAmount, float shadowAmount);
// A recess: the wall under the top-left rim falls into shadow, the bottom-right wall catches light,
// and the rim casts a soft shadow `depth` artwork pixels onto the floor.
void recess (Canvas&, const Mask& hole, float depth, float shadowAmount, float lipAmount);
// A recessed well: floor paint, recess shading (shadow 0..1) and a fine lit lip (0..1) around its edge.
void well (Canvas&, const juce::Path& outline, const Paint& floor, float depth, float lip = 0.5f, float shadow = 0.55f);
// A button-head screw with a hex socket, centred at an artwork point; seed turns the socket.
void screw (Canvas&, juce::Point<float> centre, float radius, uint32_t seed);
// Engraved text: the letters are cut into the surface, dark inside with a lit lower-right wall.
void engrave (Canvas&, const juce::String& text, const juce::Font& font, juce::Rectangle<float> area,
              juce::Justification justification, float depth = 1.0f);
// Adds seeded grain over a mask (amount = standard deviation in 8-bit steps).
void grain (Canvas&, const Mask& where, float amount, uint32_t seed);

// The embedded typefaces at a height in artwork pixels.
juce::Font displayFont (float height);
juce::Font monoFont (float height);
juce::Font boldFont (float height);
} // namespace morvel::art::look
