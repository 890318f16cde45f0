#include "editor/pages/PresetViewGeometry.h"
#include "tools/assets/AssetTable.h"
#include "tools/assets/Look.h"

#include <cmath>

// The preset browser's favourite stars: a filled star in the look's yellow and a light outline.
namespace morvel::art
{
namespace
{
namespace geo = morvel::geometry::presets;

// Points up, tips slightly rounded; image pixels.
juce::Path starShape()
{
    juce::Path star;
    for (int i = 0; i < 10; ++i)
    {
        const float radius = (i % 2) == 0 ? geo::kStarOuterRadius : geo::kStarInnerRadius;
        const float angle = juce::MathConstants<float>::pi * (float) i / 5.0f;
        const juce::Point<float> p { geo::kStarCentreX + radius * std::sin (angle), geo::kStarCentreY - radius * std::cos (angle) };
        if (i == 0)
            star.startNewSubPath (p);
        else
            star.lineTo (p);
    }
    star.closeSubPath();
    return star.createPathWithRoundedCorners (geo::kStarCornerRounding);
}

Canvas starCanvas()
{
    const auto w = (float) geo::kStarImageWidth, h = (float) geo::kStarImageHeight;
    return Canvas (geo::kStarImageWidth, geo::kStarImageHeight, w, h);
}

// The favourite: the look's yellow, lit from the top-left, with a raised edge.
Canvas filledStar()
{
    auto canvas = starCanvas();
    const auto shape = canvas.maskOf (starShape());
    const juce::Colour yellow (look::palette::engines[2]);
    const auto bounds = starShape().getBounds();
    canvas.fill (shape, look::linear (yellow.brighter (0.18f), bounds.getTopLeft(), yellow.darker (0.12f), bounds.getBottomRight()));
    look::bevel (canvas, shape, 6.0f, 0.30f, 0.22f);
    return canvas;
}

// Not a favourite: the text colour's outline, open inside.
Canvas outlineStar()
{
    auto canvas = starCanvas();
    juce::Path ring;
    juce::PathStrokeType (geo::kStarOutlineWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
        .createStrokedPath (ring, starShape());
    canvas.fill (canvas.maskOf (ring), juce::Colour (look::palette::text));
    return canvas;
}
} // namespace

void writeStarArt (AssetWriter& writer)
{
    writer.writePng ("star-filled.png", filledStar(), 0x57a4f11u);
    writer.writePng ("star-outline.png", outlineStar(), 0x57a4007u);
}
} // namespace morvel::art
