#include "editor/pages/LfoViewGeometry.h"
#include "tools/assets/AssetTable.h"
#include "tools/assets/Look.h"

#include <cmath>

// Art of the LFO page: the knob ring its three knobs are drawn over and the dot that marks a
// linked LFO's target. Each is drawn in the artwork square the page shows it in and stored at
// the image size the page stretches back into that square.
namespace morvel::art
{
namespace
{
namespace lfo = morvel::geometry::lfo;
using namespace look;

juce::Path circle (juce::Point<float> centre, float radius)
{
    juce::Path p;
    p.addEllipse (centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius);
    return p;
}

// How far a point lies towards the light across a disc: 1 at its top-left edge, 0 at the
// bottom-right one.
float towardsLight (float ax, float ay, juce::Point<float> centre, float radius)
{
    const float along = -((ax - centre.x) * light::towardsX + (ay - centre.y) * light::towardsY) / radius;
    return juce::jlimit (0.0f, 1.0f, 0.5f - 0.5f * along);
}

// A small dark cap in the middle, lit from the top-left, and a fine grey ring around it that
// runs 270 degrees and is open at the bottom, as the knob's travel is. The page's turning ring,
// track, value arc and pointer fall in the clear band between cap and ring.
Canvas knobRing()
{
    const float size = lfo::kKnobSize;
    Canvas canvas (lfo::kKnobImageSize, lfo::kKnobImageSize, size, size);
    const juce::Point<float> centre (size * 0.5f, size * 0.5f);

    const float capRadius = size * lfo::kKnobArtCapRadius;
    const auto cap = canvas.maskOf (circle (centre, capRadius));
    dropShadow (canvas, cap, 2.0f, 2.6f, 0.75f);
    const auto capLit = Rgba::from (juce::Colour (0xff2c2f35)), capDim = Rgba::from (juce::Colour (0xff101114));
    canvas.fill (cap, [=] (const Sample& s) { return capDim.mixedWith (capLit, towardsLight (s.ax, s.ay, centre, capRadius)); });
    bevel (canvas, cap, 1.3f, 0.35f, 0.5f);

    const float ringRadius = size * lfo::kKnobArtRingRadius;
    juce::Path arc;
    arc.addCentredArc (centre.x, centre.y, ringRadius, ringRadius, 0.0f, -2.3561945f, 2.3561945f, true);
    juce::Path outline;
    juce::PathStrokeType (size * lfo::kKnobArtRingWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
        .createStrokedPath (outline, arc);
    const auto ring = canvas.maskOf (outline);
    canvas.fill (ring.shifted (canvas.px (light::shadowX (0.8f)), canvas.px (light::shadowY (0.8f))),
                 juce::Colour (palette::shadow), 0.7f);
    const auto ringLit = Rgba::from (juce::Colour (0xff7d8188)), ringDim = Rgba::from (juce::Colour (0xff43464c));
    canvas.fill (ring, [=] (const Sample& s) { return ringDim.mixedWith (ringLit, towardsLight (s.ax, s.ay, centre, ringRadius)); });
    return canvas;
}

// A filled red dot in the first engine's colour, a shade brighter towards the light. Its hue is
// replaced per target, so the shading is in brightness alone.
Canvas targetDot()
{
    const float size = lfo::kDotSize;
    Canvas canvas (lfo::kDotImageSize, lfo::kDotImageSize, size, size);
    const juce::Point<float> centre (size * 0.5f, size * 0.5f);
    const float radius = size * 0.42f;

    const juce::Colour red (palette::engines[0]);
    const auto lit = Rgba::from (red), dim = Rgba::from (red.withMultipliedBrightness (0.78f));
    canvas.fill (canvas.maskOf (circle (centre, radius)),
                 [=] (const Sample& s) { return dim.mixedWith (lit, std::sqrt (towardsLight (s.ax, s.ay, centre, radius))); });
    return canvas;
}
} // namespace

void writeLfoArt (AssetWriter& writer)
{
    writer.writePng ("lfo-knob-ring.png", knobRing(), 0x1f0c1u);
    writer.writePng ("lfo-target-dot.png", targetDot(), 0x1f0d7u);
}
} // namespace morvel::art
