#include "editor/main/MainPanelGeometry.h"
#include "tools/assets/AssetTable.h"
#include "tools/assets/Look.h"

// Art of the main loop panel: the drag-out handle of the lower strip and the REC lamp.
namespace morvel::art
{
namespace
{
namespace mp = morvel::geometry::mainpanel;
using namespace look;

// A small raised key on the display glass with a clip's waveform and an arrow pointing out,
// drawn in the artwork size it is shown at (120 x 69) and rendered at 139 x 80 pixels.
Canvas dragHandle()
{
    const float w = mp::kDragHandle.width, h = mp::kDragHandleShownHeight;
    Canvas canvas (mp::kDragHandleImageWidth, mp::kDragHandleImageHeight, w, h);

    const juce::Rectangle<float> key (8.0f, 6.0f, w - 18.0f, h - 17.0f);
    juce::Path cap;
    cap.addRoundedRectangle (key, 12.0f);
    const auto capMask = canvas.maskOf (cap);
    dropShadow (canvas, capMask, 2.5f, 2.5f, 0.75f);
    canvas.fill (capMask, litAcross (brushedMetal (juce::Colour (0xff2b2e33), 0xd4a6u, 0.8f), key, 0.45f));
    bevel (canvas, capMask, 3.0f, 0.3f, 0.55f);

    // The clip: seven bars about the key's centre line, then the arrow towards the host.
    const float heights[] = { 0.32f, 0.66f, 1.0f, 0.5f, 0.82f, 0.42f, 0.22f };
    const float barWidth = 4.6f, pitch = 8.2f, tallest = key.getHeight() * 0.62f;
    const float cy = key.getCentreY(), left = key.getX() + 15.0f;
    juce::Path glyph;
    for (size_t i = 0; i < std::size (heights); ++i)
    {
        const float bh = std::max (barWidth, tallest * heights[i]);
        glyph.addRoundedRectangle (left + pitch * (float) i, cy - bh * 0.5f, barWidth, bh, barWidth * 0.5f);
    }
    const float tipX = key.getRight() - 13.0f, reach = 9.0f, spread = 9.5f;
    juce::Path arrow;
    arrow.startNewSubPath (tipX - reach, cy - spread);
    arrow.lineTo (tipX, cy);
    arrow.lineTo (tipX - reach, cy + spread);
    juce::Path arrowOutline;
    juce::PathStrokeType (3.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (arrowOutline, arrow);
    glyph.addPath (arrowOutline);

    const auto glyphMask = canvas.maskOf (glyph);
    canvas.fill (glyphMask.shifted (canvas.px (light::shadowX (1.0f)), canvas.px (light::shadowY (1.0f))),
                 juce::Colour (palette::shadow), 0.6f);
    canvas.fill (glyphMask, juce::Colour (palette::text));
    return canvas;
}

// The REC lamp: a red dome lit from the top-left with a soft glow around it, drawn in its
// artwork size (27.19) and rendered at 233 x 233 pixels.
Canvas recDot()
{
    const float size = mp::kRecDot.width;
    Canvas canvas (mp::kRecDotImageSize, mp::kRecDotImageSize, size, size);
    const juce::Point<float> centre (size * 0.5f, size * 0.5f);
    const float radius = size * 0.5f * mp::kRecLampRadiusFraction;

    const auto rec = Rgba::from (juce::Colour (0xffff2e1a));
    juce::Path halo;
    halo.addEllipse (0.0f, 0.0f, size, size);
    canvas.fill (canvas.maskOf (halo),
                 [=] (const Sample& s)
                 {
                     const float d = std::hypot (s.ax - centre.x, s.ay - centre.y);
                     const float t = juce::jlimit (0.0f, 1.0f, (d - radius) / (size * 0.5f - radius));
                     return rec.withAlpha (0.42f * (1.0f - t) * (1.0f - t));
                 });

    juce::Path lamp;
    lamp.addEllipse (centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius);
    const auto lampMask = canvas.maskOf (lamp);
    const auto hot = Rgba::from (juce::Colour (0xffff9a7e)), deep = Rgba::from (juce::Colour (0xffa8170b));
    const auto spot = centre + juce::Point<float> (light::towardsX, light::towardsY) * (radius * 0.38f);
    canvas.fill (lampMask,
                 [=] (const Sample& s)
                 {
                     const float d = juce::jlimit (0.0f, 1.0f, std::hypot (s.ax - spot.x, s.ay - spot.y) / (radius * 1.45f));
                     return d < 0.45f ? hot.mixedWith (rec, d / 0.45f) : rec.mixedWith (deep, (d - 0.45f) / 0.55f);
                 });
    bevel (canvas, lampMask, radius * 0.25f, 0.18f, 0.35f);

    juce::Path glint;
    const auto glintCentre = centre + juce::Point<float> (light::towardsX, light::towardsY) * (radius * 0.5f);
    glint.addEllipse (glintCentre.x - radius * 0.3f, glintCentre.y - radius * 0.2f, radius * 0.6f, radius * 0.4f);
    canvas.fill (canvas.maskOf (glint).blurred (canvas.px (radius * 0.12f)), juce::Colour (palette::highlight), 0.55f);
    return canvas;
}
} // namespace

void writeMainPanelArt (AssetWriter& writer)
{
    writer.writePng ("drag-handle.png", dragHandle(), 0x0d1a6e27u);
    writer.writePng ("rec-dot.png", recDot(), 0x0bec0d10u);
}
} // namespace morvel::art
