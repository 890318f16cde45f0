#include "editor/pages/DeepViewGeometry.h"
#include "editor/pages/FxViewGeometry.h"
#include "tools/assets/AssetTable.h"
#include "tools/assets/Look.h"

#include <cmath>

// Art of the effect-chain and deep edit pages: the signal-flow selector strip, the deep page's
// knob cap and the mode markers. Each is drawn in the artwork rectangle the page shows it in and
// stored at the image size the page stretches back into that rectangle.
namespace morvel::art
{
namespace
{
namespace fx = morvel::geometry::fx;
namespace deep = morvel::geometry::deep;
using namespace look;

juce::Path strokeOutline (const juce::Path& centreLine, float width)
{
    juce::Path outline;
    juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (outline, centreLine);
    return outline;
}

juce::Path circle (juce::Point<float> centre, float radius)
{
    juce::Path p;
    p.addEllipse (centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius);
    return p;
}

// The strip over the mode name: a chevron at each end, pointing back on the left and on on the
// right, where a click steps the signal flow that way. The middle stays clear for the name.
Canvas selectorStrip()
{
    const float w = fx::kSelectorStrip.width, h = fx::kSelectorStrip.height;
    Canvas canvas (fx::kSelectorImageWidth, fx::kSelectorImageHeight, w, h);

    const float mid = h * 0.5f, reach = 5.2f, spread = 7.0f, inset = 6.0f, stroke = 2.4f;
    juce::Path chevrons;
    chevrons.startNewSubPath (inset + reach, mid - spread);
    chevrons.lineTo (inset, mid);
    chevrons.lineTo (inset + reach, mid + spread);
    chevrons.startNewSubPath (w - inset - reach, mid - spread);
    chevrons.lineTo (w - inset, mid);
    chevrons.lineTo (w - inset - reach, mid + spread);
    const auto marks = canvas.maskOf (strokeOutline (chevrons, stroke));

    // A faint halo lifts the marks off the glass; the marks themselves in the text colour.
    canvas.fill (marks.blurred (canvas.px (2.2f)), juce::Colour (palette::text), 0.16f);
    canvas.fill (marks, juce::Colour (palette::text), 0.92f);
    return canvas;
}

// The deep page's knob: a black-anodised cap with a knurled skirt and a machined top, lit from the
// top-left, casting its shadow on the glass. The value arc, the track and the pointer ring are
// drawn around it by the page; the cap stays inside the ring.
Canvas deepKnob()
{
    const float size = deep::kKnobSize;
    Canvas canvas (deep::kKnobImageSize, deep::kKnobImageSize, size, size);
    const juce::Point<float> centre (size * 0.5f, size * 0.5f);
    const float skirt = deep::kKnobCapRadius, top = skirt * 0.8f;

    const auto body = canvas.maskOf (circle (centre, skirt));
    dropShadow (canvas, body, 5.0f, 7.0f, 0.8f);

    // Skirt: dark metal whose ridges catch the light where they face it.
    const auto darkMetal = Rgba::from (juce::Colour (0xff17181b));
    constexpr int ridges = 60;
    canvas.fill (body,
                 [=] (const Sample& s)
                 {
                     const float dx = s.ax - centre.x, dy = s.ay - centre.y;
                     const float angle = std::atan2 (dy, dx);
                     const float ridge = 0.5f + 0.5f * std::cos (angle * (float) ridges);
                     // How much the outward normal here faces the light.
                     const float towards = -(dx * light::towardsX + dy * light::towardsY) / std::max (1.0f, std::hypot (dx, dy));
                     const float lift = (0.035f + 0.05f * std::max (0.0f, -towards)) * ridge;
                     return Rgba { darkMetal.r + lift, darkMetal.g + lift, darkMetal.b + lift * 1.1f, 1.0f };
                 });
    bevel (canvas, body, 2.2f, 0.3f, 0.55f);

    // Top: a shallow step in, then a machined face with fine concentric rings and a soft spot of
    // light towards the top-left.
    const auto face = canvas.maskOf (circle (centre, top));
    dropShadow (canvas, face, 1.2f, 1.6f, 0.55f);
    const auto spot = centre + juce::Point<float> (light::towardsX, light::towardsY) * (top * 0.55f);
    const auto bright = Rgba::from (juce::Colour (0xff3a3e45)), dim = Rgba::from (juce::Colour (0xff141518));
    canvas.fill (face,
                 [=] (const Sample& s)
                 {
                     const float r = std::hypot (s.ax - centre.x, s.ay - centre.y);
                     const float t = juce::jlimit (0.0f, 1.0f, std::hypot (s.ax - spot.x, s.ay - spot.y) / (top * 1.7f));
                     const float rings = 0.012f * std::sin (r * 2.1f) + 0.008f * std::sin (r * 5.3f + 1.0f);
                     const auto c = bright.mixedWith (dim, std::sqrt (t));
                     return Rgba { c.r + rings, c.g + rings, c.b + rings, 1.0f };
                 });
    bevel (canvas, face, 1.4f, 0.4f, 0.35f);
    return canvas;
}

// A mode marker: a small LED in the engine's colour under a clear dome, in a dark bezel, with a
// little glow on the glass around it.
Canvas modeMarker (juce::Colour colour)
{
    const float size = deep::kMarkerSize;
    Canvas canvas (deep::kMarkerImageSize, deep::kMarkerImageSize, size, size);
    const juce::Point<float> centre (size * 0.5f, size * 0.5f);
    const float bezelRadius = size * 0.34f, lensRadius = size * 0.25f;

    const auto glow = canvas.maskOf (circle (centre, lensRadius)).blurred (canvas.px (2.6f));
    canvas.fill (glow, colour, 0.55f);

    const auto bezel = canvas.maskOf (circle (centre, bezelRadius));
    dropShadow (canvas, bezel, 0.8f, 1.0f, 0.6f);
    canvas.fill (bezel, juce::Colour (0xff0d0e10));
    bevel (canvas, bezel, 0.8f, 0.35f, 0.5f);

    const auto lens = canvas.maskOf (circle (centre, lensRadius));
    const auto lit = Rgba::from (colour.brighter (0.35f)), edge = Rgba::from (colour.darker (0.45f));
    canvas.fill (lens,
                 [=] (const Sample& s)
                 {
                     const float t = juce::jlimit (0.0f, 1.0f, std::hypot (s.ax - centre.x, s.ay - centre.y) / lensRadius);
                     return lit.mixedWith (edge, t * t);
                 });
    recess (canvas, lens, 0.5f, 0.35f, 0.2f);

    // The dome's highlight towards the light.
    const auto shine = centre + juce::Point<float> (light::towardsX, light::towardsY) * (lensRadius * 0.45f);
    canvas.fill (canvas.maskOf (circle (shine, lensRadius * 0.32f)).blurred (canvas.px (0.5f)),
                 juce::Colour (palette::highlight), 0.7f);
    return canvas;
}
} // namespace

void writeEffectPagesArt (AssetWriter& writer)
{
    writer.writePng ("signal-flow-selector.png", selectorStrip(), 0x5e1ec7u);
    writer.writePng ("deep-knob.png", deepKnob(), 0xd33bu);

    // GRAIN, ECHO, SPACE and REVERSE have a second mode with a marker; by engine index.
    const struct
    {
        const char* file;
        int engine;
    } markers[] = { { "mode-marker-grain.png", 0 }, { "mode-marker-echo.png", 1 }, { "mode-marker-space.png", 2 },
                    { "mode-marker-reverse.png", 4 } };
    for (const auto& m : markers)
        writer.writePng (m.file, modeMarker (juce::Colour (palette::engines[m.engine])), 0x3a7c0u + (uint32_t) m.engine);
}
} // namespace morvel::art
