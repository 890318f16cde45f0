#include "editor/pages/PageGeometry.h"
#include "tools/assets/AssetTable.h"
#include "tools/assets/Look.h"

// Art shared by the pages: the GO BACK arrow.
namespace morvel::art
{
namespace
{
namespace pg = morvel::geometry::pages;

// The arrow is drawn in the artwork rectangle it is shown in (44 x 16) and stored stretched to the
// image's 162 x 88 pixels, so that the view's stretch back into that rectangle shows it true.
Canvas backArrow()
{
    const float w = pg::kBackArrow.width, h = pg::kBackArrow.height;
    Canvas canvas (pg::kBackArrowImageWidth, pg::kBackArrowImageHeight, w, h);

    const float stroke = 2.6f, mid = h * 0.5f, headX = 2.4f, headReach = 7.4f, headSpread = 6.3f;
    juce::Path arrow;
    arrow.startNewSubPath (headX + headReach, mid - headSpread);
    arrow.lineTo (headX, mid);
    arrow.lineTo (headX + headReach, mid + headSpread);
    arrow.startNewSubPath (headX + 0.6f, mid);
    arrow.lineTo (w - 2.2f, mid);

    juce::Path outline;
    juce::PathStrokeType (stroke, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (outline, arrow);
    canvas.fill (canvas.maskOf (outline), juce::Colour (look::palette::text));
    return canvas;
}
} // namespace

void writePageArt (AssetWriter& writer)
{
    writer.writePng ("back-arrow.png", backArrow(), 0x0ba0c11u);
}
} // namespace morvel::art
