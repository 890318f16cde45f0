/*
 * Lays out and draws the footer from left to right: version text, optional update badge, logo. The
 * badge's position follows from the measured width of the version text, and badgePlace() serves
 * both the drawing and footerLogoArea(), which keeps the logo in step with the badge. An empty
 * update string means no badge.
 */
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

namespace
{
// Where the badge text for an update starts and how wide it is (artwork pixels), after the version.
struct BadgePlace
{
    juce::String label;
    float x = 0.0f, width = 0.0f;
};

// Works in artwork pixels: after a version text 200 wide the badge starts at 1147 + 200 + 60 =
// 1407. An empty update gives a default BadgePlace, and callers test its empty label.
BadgePlace badgePlace (float versionWidth, const juce::String& update)
{
    if (update.isEmpty())
        return {};
    BadgePlace b;
    b.label = "UPDATE " + update + " AVAILABLE";
    b.x = kFooterVersionX + versionWidth + 60.0f;
    b.width = artworkTextWidth (b.label, kFooterTextSize, kFooterKerning);
    return b;
}
} // namespace

juce::Rectangle<float> drawVersionFooter (juce::Graphics& g, const juce::Drawable* logo, float logoAnchorX,
                                          bool badgeHover, const juce::String& update)
{
    const juce::Colour text (0xffd9d9d9);
    const auto version = footerVersionText();
    drawArtworkText (g, version, text, kFooterTextSize, kFooterVersionX, kFooterTextY, 400.0f, kFooterTextHeight,
                     juce::Justification::centredLeft, kFooterKerning);

    juce::Rectangle<float> badge;
    if (const auto b = badgePlace (artworkTextWidth (version, kFooterTextSize, kFooterKerning), update); b.label.isNotEmpty())
    {
        drawArtworkText (g, b.label, lightenColour (juce::Colour (0xff3cdc82), badgeHover ? 1.0f : 0.0f),
                         kFooterTextSize, b.x, kFooterTextY, 700.0f, kFooterTextHeight,
                         juce::Justification::centredLeft, kFooterKerning);
        // The hit box reaches 10 artwork pixels past the text on both sides. Only x and width are
        // scaled here; the y and height are already in design units.
        badge = { (b.x - 10.0f) * kDesignScale, 333.0f, (b.width + 20.0f) * kDesignScale, 16.58f };
    }

    drawFooterLogo (g, logo, logoAnchorX, update);
    return badge;
}

juce::Rectangle<float> footerLogoArea (float logoAnchorX, const juce::String& update)
{
    const float versionWidth = artworkTextWidth (footerVersionText(), kFooterTextSize, kFooterKerning);
    const auto b = badgePlace (versionWidth, update);
    // 0 stands for no badge, since a real one ends to the right of kFooterVersionX.
    const float badgeEnd = b.label.isNotEmpty() ? b.x + b.width : 0.0f;
    const auto place = update::updateBadgeBounds (versionWidth, logoAnchorX, kFooterLogoCentreY, badgeEnd);
    // A place without positive width and height becomes an empty rectangle, which drawFooterLogo()
    // takes as no room.
    return place.getWidth() > 0.0f && place.getHeight() > 0.0f ? place * kDesignScale : juce::Rectangle<float>();
}

void drawFooterLogo (juce::Graphics& g, const juce::Drawable* logo, float logoAnchorX, const juce::String& update)
{
    if (logo == nullptr)
        return;
    if (const auto area = footerLogoArea (logoAnchorX, update); ! area.isEmpty())
        logo->drawWithin (g, area, juce::RectanglePlacement::stretchToFit, 1.0f);
}
} // namespace morvel
