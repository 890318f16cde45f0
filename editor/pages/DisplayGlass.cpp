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

void DisplayGlassCover::draw (juce::Graphics& g)
{
    static_assert (std::size (coveredAreas) == std::tuple_size_v<decltype (wells)>);
    if (strip.isNull())
        return;
    for (size_t i = 0; i < wells.size(); ++i)
    {
        const auto area = coveredAreas[i].toDesign();
        wells[i].draw (g, area.getSmallestIntegerContainer(), [this, &area] (juce::Graphics& layer)
        {
            // The glass is smooth: the nearest pixel serves.
            layer.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
            layer.setFillType (juce::FillType (strip, toDesign));
            layer.fillRect (area);
        });
    }
}

void DisplayGlassCover::release() noexcept
{
    for (auto& w : wells)
        w.invalidate();
}

std::size_t DisplayGlassCover::bytes() const noexcept
{
    std::size_t n = 0;
    for (const auto& w : wells)
        n += w.bytes();
    return n;
}
} // namespace morvel
