/*
 * Takes lengths in artwork pixels and scales them by kDesignScale for drawing; measured widths are
 * divided by it to come back.
 */
#include "editor/pages/ArtworkText.h"

#include "editor/toolkit/ViewToolkit.h"

namespace morvel
{
juce::Font artworkFont (float size, float kerning)
{
    // Kerning becomes a fraction of the size: 2 at size 40 is 0.05. A size of zero must not
    // divide.
    return getDisplayFont (size * kDesignScale, size > 0.0f ? kerning / size : 0.0f);
}

void drawArtworkText (juce::Graphics& g, const juce::String& text, juce::Colour colour, float size, float x, float y,
                      float w, float h, juce::Justification justification, float kerning)
{
    g.setColour (colour);
    g.setFont (artworkFont (size, kerning));
    g.drawText (text, juce::Rectangle<float> (x, y, w, h) * kDesignScale, justification, false);
}

float drawArtworkTextMeasured (juce::Graphics& g, const juce::String& text, juce::Colour colour, float size, float x,
                               float y, float w, float h, float kerning)
{
    drawArtworkText (g, text, colour, size, x, y, w, h, juce::Justification::centredLeft, kerning);
    // Text 250 wide in a box of 200 at x = 100 ends at 300, where drawing cuts it.
    return juce::jmin (x + artworkTextWidth (text, size, kerning), x + w);
}

float artworkTextWidth (const juce::String& text, float size, float kerning)
{
    return textWidth (artworkFont (size, kerning), text) / kDesignScale;
}
} // namespace morvel
