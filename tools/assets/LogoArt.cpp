#include "editor/pages/PageGeometry.h"
#include "tools/assets/AssetTable.h"
#include "tools/assets/Look.h"

// The footer logo: the WEXMOOR wordmark as white-filled SVG paths, outlines taken from the display font.
namespace morvel::art
{
namespace
{
namespace pg = morvel::geometry::pages;

// Letter spacing as a fraction of the cap height, and the height the letters fill of the canvas.
constexpr float kTracking = 0.11f;
constexpr float kCapHeightFraction = 0.84f;

juce::Path wordmark()
{
    auto font = look::displayFont (1000.0f);
    juce::GlyphArrangement probe;
    probe.addLineOfText (font, "H", 0.0f, 0.0f);
    juce::Path h;
    probe.createPath (h);
    const float capHeight = h.getBounds().getHeight();
    font = font.withExtraKerningFactor (kTracking * capHeight / font.getHeight());

    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, "WEXMOOR", 0.0f, 0.0f);
    juce::Path path;
    glyphs.createPath (path);

    // Fit the cap height to the canvas height and centre the word; the trailing letter spacing is not part of it.
    const auto ink = path.getBounds();
    const float s = kCapHeightFraction * pg::kLogoViewBoxHeight / capHeight;
    const float fitted = std::min (s, 0.98f * pg::kLogoViewBoxWidth / ink.getWidth());
    path.applyTransform (juce::AffineTransform::translation (-ink.getCentreX(), -ink.getCentreY())
                             .scaled (fitted)
                             .translated (pg::kLogoViewBoxWidth * 0.5f, pg::kLogoViewBoxHeight * 0.5f));
    return path;
}
} // namespace

juce::String footerLogoSvg()
{
    const auto d = svgPathData (wordmark(), 1);
    juce::String svg;
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " << (int) pg::kLogoViewBoxWidth << " "
        << (int) pg::kLogoViewBoxHeight << "\" width=\"" << (int) pg::kLogoViewBoxWidth << "\" height=\""
        << (int) pg::kLogoViewBoxHeight << "\">\n"
        << "<path fill=\"#ffffff\" d=\"" << d << "\"/>\n"
        << "</svg>\n";
    return svg;
}

void writeLogoArt (AssetWriter& writer)
{
    writer.writeText ("footer-logo.svg", footerLogoSvg());
}
} // namespace morvel::art
