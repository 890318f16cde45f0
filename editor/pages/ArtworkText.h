#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Text placed in artwork pixels (the 3015 x 1851 canvas) on the pages that measure their
// layout there: the preset browser and the LFO page.
namespace morvel
{
// The display font for text size artwork pixels high with kerning artwork pixels of extra
// space per letter (extra kerning factor kerning / size).
juce::Font artworkFont (float size, float kerning);

// Draws text in the display font into the artwork rectangle (x, y, w, h); every length is
// in artwork pixels. Text wider than the rectangle is cut at its end.
void drawArtworkText (juce::Graphics& g, const juce::String& text, juce::Colour colour, float size, float x, float y,
                      float w, float h, juce::Justification justification, float kerning);

// The same, left aligned and vertically centred; returns the artwork x where the text ends,
// at most x + w.
float drawArtworkTextMeasured (juce::Graphics& g, const juce::String& text, juce::Colour colour, float size, float x,
                               float y, float w, float h, float kerning);

// Width of the text in artwork pixels as drawArtworkText lays it out.
float artworkTextWidth (const juce::String& text, float size, float kerning);
} // namespace morvel
