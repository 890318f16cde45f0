#include "editor/pages/DisplayGlass.h"

#include "editor/main/MainPanelGeometry.h"
#include "editor/main/WaveformGeometry.h"
#include "editor/toolkit/ViewToolkit.h"
#include "resources/Resources.h"

namespace morvel
{
namespace
{
namespace geo = morvel::geometry;

// A column of plain glass between the waveform frame and the tile backdrop, artwork x.
constexpr float kStripLeft = 2040.0f, kStripRight = 2100.0f;

// The wells with their lit lips (a few artwork px around each).
constexpr float kLipMargin = 6.0f;
const geo::ArtRect coveredAreas[] = { geo::waveform::kFrame.expanded (kLipMargin),
                                      geo::mainpanel::kTileBackdrop.expanded (kLipMargin) };
} // namespace

DisplayGlassCover::DisplayGlassCover()
{
    const auto background = loadImageResource (resources::background);
    if (background.isNull())
        return;
    const float toPixels = (float) background.getWidth() / geo::kArtworkWidth;
    const int left = juce::roundToInt (kStripLeft * toPixels), right = juce::roundToInt (kStripRight * toPixels);
    strip = background.getClippedImage ({ left, 0, right - left, background.getHeight() });
    // The editor stretches the whole background over the design area.
    toDesign = juce::AffineTransform::scale ((float) kEditorWidth / (float) background.getWidth(),
                                             (float) kEditorHeight / (float) background.getHeight());
}

void DisplayGlassCover::draw (juce::Graphics& g) const
{
    if (strip.isNull())
        return;
    juce::Graphics::ScopedSaveState saved (g);
    // The glass is smooth: the nearest pixel serves and keeps the cover cheap on every repaint.
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.setFillType (juce::FillType (strip, toDesign));
    for (const auto& area : coveredAreas)
        g.fillRect (area.toDesign());
}
} // namespace morvel
