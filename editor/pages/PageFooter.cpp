#include "editor/pages/PageFooter.h"

#include "editor/pages/ArtworkText.h"
#include "editor/toolkit/ViewToolkit.h"
#include "storage/UpdateChecker.h"

namespace morvel
{
juce::String footerVersionText()
{
    return "VERSION " + juce::String (update::currentVersion());
}

juce::Rectangle<float> drawVersionFooter (juce::Graphics& g, const juce::Drawable* logo, float logoAnchorX,
                                          bool badgeHover)
{
    return drawVersionFooter (g, logo, logoAnchorX, badgeHover, update::availableUpdate());
}

juce::Rectangle<float> drawVersionFooter (juce::Graphics& g, const juce::Drawable* logo, float logoAnchorX,
                                          bool badgeHover, const juce::String& update)
{
    const juce::Colour text (0xffd9d9d9);
    const auto version = footerVersionText();
    drawArtworkText (g, version, text, kFooterTextSize, kFooterVersionX, kFooterTextY, 400.0f, kFooterTextHeight,
                     juce::Justification::centredLeft, kFooterKerning);
    const float versionWidth = artworkTextWidth (version, kFooterTextSize, kFooterKerning);

    juce::Rectangle<float> badge;
    float badgeEnd = 0.0f;
    if (update.isNotEmpty())
    {
        const auto label = "UPDATE " + update + " AVAILABLE";
        const float x = kFooterVersionX + versionWidth + 60.0f;
        const float width = artworkTextWidth (label, kFooterTextSize, kFooterKerning);
        drawArtworkText (g, label, lightenColour (juce::Colour (0xff3cdc82), badgeHover ? 1.0f : 0.0f),
                         kFooterTextSize, x, kFooterTextY, 700.0f, kFooterTextHeight,
                         juce::Justification::centredLeft, kFooterKerning);
        badge = { (x - 10.0f) * kDesignScale, 333.0f, (width + 20.0f) * kDesignScale, 16.58f };
        badgeEnd = x + width;
    }

    const auto place = update::updateBadgeBounds (versionWidth, logoAnchorX, kFooterLogoCentreY, badgeEnd);
    if (logo != nullptr && place.getWidth() > 0.0f && place.getHeight() > 0.0f)
        logo->drawWithin (g, place * kDesignScale, juce::RectanglePlacement::stretchToFit, 1.0f);
    return badge;
}
} // namespace morvel
