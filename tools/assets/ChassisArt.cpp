#include "editor/main/ChassisGeometry.h"
#include "tools/assets/AssetTable.h"
#include "tools/assets/Look.h"

#include <algorithm>
#include <cmath>

// The hardware strip's art: the LOOP button in its four looks with the two reel sheets and the
// lit outline's polygons, the knob panel, the knob caps, the three knob pointers' and the fader
// cap's frame archives with their placement tables, the fader slot and the cable plug.
namespace morvel::art
{
namespace
{
namespace geo = morvel::geometry;
namespace chassis = morvel::geometry::chassis;
using namespace look;
using morvel::kDesignScale;

constexpr float pi = juce::MathConstants<float>::pi;
// Art drawn at twice the design resolution (frames, caps, slot, plug): pixels per artwork pixel.
constexpr float kHalfScale = 2.0f * kDesignScale;

juce::Rectangle<float> r (geo::ArtRect a) { return a.toRectangle(); }
juce::Point<float> p (geo::ArtPoint a) { return a.toPoint(); }

// A canvas of w x h pixels over the artwork area whose top-left is topLeft, at a pixel scale.
Canvas canvasAt (juce::Point<float> topLeft, int w, int h, float pixelsPerArtwork)
{
    return Canvas (w, h, { topLeft.x, topLeft.y, (float) w / pixelsPerArtwork, (float) h / pixelsPerArtwork });
}

juce::Path circle (juce::Point<float> c, float radius)
{
    juce::Path path;
    path.addEllipse (c.x - radius, c.y - radius, 2.0f * radius, 2.0f * radius);
    return path;
}

juce::Path roundedRect (juce::Rectangle<float> rect, float corner)
{
    juce::Path path;
    path.addRoundedRectangle (rect, corner);
    return path;
}

juce::Point<float> polar (juce::Point<float> c, float radius, float angle)
{
    // Angles clockwise from straight up, as juce::Path::addCentredArc measures them.
    return { c.x + radius * std::sin (angle), c.y - radius * std::cos (angle) };
}

// A rounded rectangle as a polygon of n points, all of them on its four corner arcs (the straight
// sides need none), clockwise from the top-left corner or reversed.
std::vector<juce::Point<float>> roundedRectPolygon (juce::Rectangle<float> rect, float corner, int n, bool reversed)
{
    const juce::Point<float> centres[4] = { { rect.getX() + corner, rect.getY() + corner },
                                            { rect.getRight() - corner, rect.getY() + corner },
                                            { rect.getRight() - corner, rect.getBottom() - corner },
                                            { rect.getX() + corner, rect.getBottom() - corner } };
    std::vector<juce::Point<float>> points;
    for (int i = 0; i < 4; ++i)
    {
        const int k = n / 4 + (i < n % 4 ? 1 : 0);
        // With y downwards, a growing angle runs clockwise; the top-left arc starts at pi.
        const float start = pi + 0.5f * pi * (float) i;
        for (int j = 0; j < k; ++j)
        {
            const float t = start + 0.5f * pi * (float) j / (float) juce::jmax (1, k - 1);
            points.push_back (centres[i] + juce::Point<float> (std::cos (t), std::sin (t)) * corner);
        }
    }
    if (reversed)
        std::reverse (points.begin(), points.end());
    return points;
}

// LOOP button

// The button in one of its four looks.
struct LoopLook
{
    bool pressed;
    bool loopAvailable;

    juce::Colour light() const { return juce::Colour (loopAvailable ? chassis::kLoopColour : chassis::kNoLoopColour); }
    chassis::LoopFace which() const { return pressed ? chassis::LoopFace::pressed : chassis::LoopFace::released; }
    geo::ArtRect face() const { return chassis::loopFace (which()); }
    float corner() const { return pressed ? chassis::kLoopPressedFaceCorner : chassis::kLoopFaceCorner; }
    // A point or rectangle placed on the released face, on this look's face.
    juce::Point<float> map (juce::Point<float> q) const { return chassis::onLoopFace (which(), { q.x, q.y }).toPoint(); }
    juce::Rectangle<float> map (juce::Rectangle<float> rect) const
    {
        const auto a = map (rect.getTopLeft()), b = map (rect.getBottomRight());
        return juce::Rectangle<float>::leftTopRightBottom (a.x, a.y, b.x, b.y);
    }
    juce::Point<float> reelCentre() const { return chassis::reelCentre (which()).toPoint(); }
};

juce::Rectangle<float> reelWindow (const LoopLook& look, float grow)
{
    const auto c = look.reelCentre();
    return { c.x - chassis::kReelWindowHalfWidth - grow, c.y - chassis::kReelWindowHalfHeight - grow,
             2.0f * (chassis::kReelWindowHalfWidth + grow), 2.0f * (chassis::kReelWindowHalfHeight + grow) };
}

juce::Path ringOutline (const LoopLook& look, float grow)
{
    return roundedRect (reelWindow (look, grow), chassis::kReelWindowCorner + grow);
}

juce::Path lampOutline (const LoopLook& look)
{
    const auto lamp = look.map (r (chassis::kLoopLamp));
    return roundedRect (lamp, lamp.getHeight() * 0.5f);
}

// The lit outline: the ring round the reel window (outside clockwise, inside reversed, so the
// window stays dark under the non-zero rule) and the lamp, in artwork pixels relative to origin.
std::vector<std::vector<juce::Point<float>>> litOutline (const LoopLook& look, const int (&counts)[3], juce::Point<float> origin)
{
    const auto lamp = look.map (r (chassis::kLoopLamp));
    std::vector<std::vector<juce::Point<float>>> polygons {
        roundedRectPolygon (reelWindow (look, chassis::kReelRingOuter), chassis::kReelWindowCorner + chassis::kReelRingOuter, counts[0], false),
        roundedRectPolygon (reelWindow (look, chassis::kReelRingInner), chassis::kReelWindowCorner + chassis::kReelRingInner, counts[1], true),
        roundedRectPolygon (lamp, lamp.getHeight() * 0.5f, counts[2], false),
    };
    for (auto& polygon : polygons)
        for (auto& q : polygon)
            q -= origin;
    return polygons;
}

// The lit openings of both hubs at a turn of the reel (0..1), around a reel centre.
juce::Path reelOpenings (juce::Point<float> centre, float turn)
{
    juce::Path openings;
    const float radius = chassis::kReelHubRadius;
    for (int hub = 0; hub < 2; ++hub)
    {
        const juce::Point<float> c (centre.x + (hub == 0 ? -1.0f : 1.0f) * chassis::kReelHubOffset, centre.y);
        // The hubs turn together; the second is set a little round so they do not look stamped.
        const float base = turn * 2.0f * pi + (hub == 0 ? 0.0f : 0.6f);
        for (int i = 0; i < chassis::kReelOpenings; ++i)
        {
            const float mid = base + 2.0f * pi * (float) i / (float) chassis::kReelOpenings + pi / (float) chassis::kReelOpenings;
            juce::Path sector;
            sector.addPieSegment (c.x - radius * chassis::kReelOpeningOuter, c.y - radius * chassis::kReelOpeningOuter,
                                  2.0f * radius * chassis::kReelOpeningOuter, 2.0f * radius * chassis::kReelOpeningOuter,
                                  mid - chassis::kReelOpeningAngle * 0.5f, mid + chassis::kReelOpeningAngle * 0.5f,
                                  chassis::kReelOpeningInner / chassis::kReelOpeningOuter);
            openings.addPath (sector.createPathWithRoundedCorners (4.0f));
        }
        // The downbeat: a dot on the spoke at the reel's starting angle.
        const auto dot = polar (c, radius * chassis::kReelMarkerRadius, base);
        openings.addPath (circle (dot, chassis::kReelMarkerSize));
    }
    return openings;
}

// A sheet of 200 reel cells, white where light shows through; cell gives x, y, width, height
// of one cell relative to its image, so the reel centre lands where the image has it.
Canvas reelSheet (const LoopLook& look, const int (&cell)[4], juce::Point<float> imageOrigin)
{
    const int w = cell[2], h = cell[3];
    Canvas sheet (w * chassis::kReelColumns, h * (chassis::kReelFrames / chassis::kReelColumns),
                  { 0.0f, 0.0f, (float) (w * chassis::kReelColumns), (float) (h * (chassis::kReelFrames / chassis::kReelColumns)) });
    const auto centreInCell = look.reelCentre() - imageOrigin - juce::Point<float> ((float) cell[0], (float) cell[1]);
    juce::Path all;
    for (int f = 0; f < chassis::kReelFrames; ++f)
    {
        const juce::Point<float> cellOrigin ((float) ((f % chassis::kReelColumns) * w), (float) ((f / chassis::kReelColumns) * h));
        all.addPath (reelOpenings (cellOrigin + centreInCell, (float) f / (float) chassis::kReelFrames));
    }
    sheet.fill (sheet.maskOf (all), juce::Colours::white);
    return sheet;
}

// A round part lit from the top-left: brightest at a spot offset towards the light from its
// centre, darkening to dark at reach from that spot.
Paint litDome (juce::Point<float> centre, float offset, float reach, juce::Colour litColour, juce::Colour darkColour)
{
    const auto spot = centre + juce::Point<float> (light::towardsX, light::towardsY) * offset;
    const auto lit = Rgba::from (litColour), dark = Rgba::from (darkColour);
    return [=] (const Sample& s) {
        const float d = std::hypot (s.ax - spot.x, s.ay - spot.y) / reach;
        return lit.mixedWith (dark, std::sqrt (juce::jlimit (0.0f, 1.0f, d)));
    };
}

// The body of a hub: a dark flange (the openings are lit over it), its spindle and a soft sheen.
void drawHub (Canvas& canvas, juce::Point<float> c)
{
    const auto flange = canvas.maskOf (circle (c, chassis::kReelHubRadius));
    canvas.fill (flange, litDome (c, chassis::kReelHubRadius * 0.5f, chassis::kReelHubRadius * 1.7f, juce::Colour (0xff34373c),
                                  juce::Colour (0xff141518)));
    bevel (canvas, flange, 3.0f, 0.25f, 0.5f);

    const auto spindle = canvas.maskOf (circle (c, chassis::kReelSpindleRadius));
    canvas.fill (spindle, juce::Colour (palette::metal), 0.85f);
    bevel (canvas, spindle, 2.0f, 0.4f, 0.6f);
    canvas.fill (canvas.maskOf (circle (c, chassis::kReelSpindleRadius * 0.38f)), juce::Colour (0xff0b0c0d));
}

void drawLoopMark (Canvas& canvas, const LoopLook& look)
{
    const auto c = look.map (p (chassis::kLoopMarkCentre));
    const float radius = chassis::kLoopMarkRadius;
    juce::Path arc;
    arc.addCentredArc (c.x, c.y, radius, radius, 0.0f, 0.75f, 2.0f * pi - 0.35f, true);
    juce::Path stroked;
    juce::PathStrokeType (chassis::kLoopMarkStroke, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
        .createStrokedPath (stroked, arc);
    // Arrowhead at the arc's end, pointing on round.
    const float end = 2.0f * pi - 0.35f;
    const auto tip = polar (c, radius, end + 0.42f);
    const auto outer = polar (c, radius + 15.0f, end - 0.05f), inner = polar (c, radius - 15.0f, end - 0.05f);
    juce::Path head;
    head.addTriangle (tip, outer, inner);
    stroked.addPath (head.createPathWithRoundedCorners (2.5f));
    const auto mark = canvas.maskOf (stroked);
    canvas.fill (mark, juce::Colour (palette::engraved), 0.8f);
    recess (canvas, mark, 1.6f, 0.45f, 0.35f);
}

// One look of the button over the image area at 1:1.
Canvas loopButtonImage (const LoopLook& look)
{
    const auto area = r (look.pressed ? chassis::kLoopPressedImage : chassis::kLoopReleasedImage);
    Canvas canvas ((int) std::lround (area.getWidth()), (int) std::lround (area.getHeight()), area);
    const auto faceRect = r (look.face());
    const auto face = canvas.maskOf (roundedRect (faceRect, look.corner()));
    const auto lightColour = look.light();
    const auto ring = canvas.maskOf (ringOutline (look, chassis::kReelRingOuter))
                      - canvas.maskOf (ringOutline (look, chassis::kReelRingInner));
    const auto lamp = canvas.maskOf (lampOutline (look));

    if (! look.pressed)
    {
        // The lit parts spill a faint light onto the bay around the button.
        canvas.fill ((ring + lamp).blurred (canvas.px (70.0f)), lightColour, 0.22f);
        dropShadow (canvas, face, 11.0f, 15.0f, 0.85f);
    }
    else
    {
        dropShadow (canvas, face, 2.0f, 4.0f, 0.6f);
    }

    // The face: soft-touch dark coating, domed a little towards the light.
    canvas.fill (face, litAcross (powderCoat (juce::Colour (0xff1d1e22), 0x100bbu, 0.7f), faceRect, 0.3f));
    canvas.fill (face, linear (juce::Colours::white.withAlpha (0.05f), faceRect.getTopLeft(),
                               juce::Colours::black.withAlpha (0.12f), faceRect.getBottomLeft()));
    bevel (canvas, face, look.pressed ? 8.0f : 13.0f, look.pressed ? 0.12f : 0.24f, 0.55f);
    if (look.pressed)
    {
        // Held down in the bay: darker, and the bay's rim shades its upper left edge.
        canvas.darken (face, 0.18f);
        const auto rimShade = face - face * face.shifted (canvas.px (light::shadowX (9.0f)), canvas.px (light::shadowY (9.0f)));
        canvas.darken (rimShade.blurred (canvas.px (5.0f)) * face, 0.55f);
    }

    // The light round the lit parts on the face, flaring while the button is held.
    canvas.fill ((ring + lamp).blurred (canvas.px (22.0f)) * face, lightColour, look.pressed ? 0.5f : 0.2f);

    // Reel window: a recess behind smoked glass, the two hubs in it.
    const auto window = reelWindow (look, 0.0f);
    well (canvas, roundedRect (window, chassis::kReelWindowCorner), solid (juce::Colour (0xff060607)), 6.0f);
    const auto c = look.reelCentre();
    for (const float side : { -1.0f, 1.0f })
        drawHub (canvas, { c.x + side * chassis::kReelHubOffset, c.y });

    // The lit ring and the lamp sit in channels of frosted diffuser, dimly lit from inside.
    canvas.fill (ring + lamp, lightColour.darker (1.6f));
    recess (canvas, ring + lamp, 2.0f, 0.4f, 0.3f);

    // Light behind the reel, stronger while the button is held.
    const auto windowMask = canvas.maskOf (roundedRect (window, chassis::kReelWindowCorner));
    const auto bloom = canvas.maskOf (circle (c, chassis::kReelWindowHalfHeight * 0.9f)).blurred (canvas.px (28.0f));
    canvas.fill (bloom * windowMask, lightColour, look.pressed ? 0.5f : 0.22f);

    // Glass: a soft reflection across the upper left of the window and a lit upper edge.
    juce::Path band;
    band.startNewSubPath (window.getX() - 20.0f, window.getY() + 34.0f);
    band.lineTo (window.getX() + 96.0f, window.getY() - 20.0f);
    band.lineTo (window.getX() + 150.0f, window.getY() - 20.0f);
    band.lineTo (window.getX() - 20.0f, window.getY() + 74.0f);
    band.closeSubPath();
    canvas.fill (canvas.maskOf (band).blurred (canvas.px (5.0f)) * windowMask, juce::Colour (palette::highlight), 0.09f);

    // Legend and loop mark.
    const auto legendFont = displayFont (chassis::kLoopLegendHeight).withExtraKerningFactor (0.24f);
    const auto legendArea = look.map (r (chassis::kLoopLegend));
    const auto legend = canvas.maskOfText ("LOOP", legendFont, legendArea, juce::Justification::centred);
    canvas.fill (legend.shifted (canvas.px (1.5f), canvas.px (2.0f)), juce::Colours::black, 0.6f);
    canvas.fill (legend, juce::Colour (palette::text), look.pressed ? 0.7f : 0.88f);
    drawLoopMark (canvas, look);
    return canvas;
}

// Knob panel, caps and pointers

juce::Point<float> knobAt (int knob) { return p (chassis::knobCentre (knob)); }

Canvas knobPanel()
{
    const auto area = r (chassis::kKnobPanel);
    Canvas canvas (1042, 378, area);
    const auto plate = canvas.maskOf (roundedRect (area, 26.0f));
    dropShadow (canvas, plate, 4.0f, 6.0f, 0.7f);
    canvas.fill (plate, litAcross (brushedMetal (juce::Colour (0xff1e2023), 0x4a0bu, 0.9f), area, 0.3f));
    bevel (canvas, plate, 6.0f, 0.18f, 0.5f);

    for (int k = 0; k < 3; ++k)
    {
        const auto c = knobAt (k);
        well (canvas, circle (c, chassis::kKnobWellRadius), solid (juce::Colour (0xff09090b)), 7.0f);
        juce::Path ticks;
        for (int i = 0; i < chassis::kKnobScaleTicks; ++i)
        {
            const float angle = chassis::kKnobStartAngle + chassis::kKnobAngleRange * (float) i / (float) (chassis::kKnobScaleTicks - 1);
            const bool major = i == 0 || i == chassis::kKnobScaleTicks / 2 || i == chassis::kKnobScaleTicks - 1;
            juce::Path tick;
            tick.startNewSubPath (polar (c, chassis::kKnobScaleInner, angle));
            tick.lineTo (polar (c, major ? chassis::kKnobScaleMajorOuter : chassis::kKnobScaleOuter, angle));
            juce::PathStrokeType (major ? 5.0f : 3.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
                .createStrokedPath (tick, tick);
            ticks.addPath (tick);
        }
        canvas.fill (canvas.maskOf (ticks), juce::Colour (palette::engraved), 0.9f);
    }
    return canvas;
}

Canvas knobCaps()
{
    const juce::Point<float> topLeft (geo::fromDesign (251.5f), geo::fromDesign (402.0f));
    Canvas canvas = canvasAt (topLeft, 1091, 422, kHalfScale);
    for (int k = 0; k < 3; ++k)
    {
        const auto c = knobAt (k);
        const auto skirt = canvas.maskOf (circle (c, chassis::kKnobCapRadius));
        dropShadow (canvas, skirt, 13.0f, 16.0f, 0.85f);
        canvas.fill (skirt, juce::Colour (0xff25272b));
        // Knurled edge: fine ridges round the skirt.
        const auto centrePx = c.transformedBy (canvas.getTransform());
        canvas.shade (skirt, [centrePx] (int x, int y) {
            const float angle = std::atan2 ((float) y + 0.5f - centrePx.y, (float) x + 0.5f - centrePx.x);
            return 0.09f * std::cos (angle * 90.0f);
        }, juce::Colour (palette::highlight));
        bevel (canvas, skirt, 5.0f, 0.3f, 0.55f);

        // Top: spun metal, brightest where it faces the light.
        const auto top = canvas.maskOf (circle (c, chassis::kKnobCapTopRadius));
        const auto dome = litDome (c, chassis::kKnobCapTopRadius * 0.55f, chassis::kKnobCapTopRadius * 1.8f,
                                   juce::Colour (0xff484b51), juce::Colour (0xff1a1b1e));
        canvas.fill (top, [=] (const Sample& s) {
            const float rings = 0.012f * std::sin (std::hypot (s.ax - c.x, s.ay - c.y) * 1.9f);
            const auto col = dome (s);
            return Rgba { col.r + rings, col.g + rings, col.b + rings, 1.0f };
        });
        bevel (canvas, top, 3.0f, 0.35f, 0.5f);
        // The groove between top and skirt.
        canvas.darken (canvas.maskOf (circle (c, chassis::kKnobCapTopRadius + 2.0f)) - top, 0.5f);
    }
    return canvas;
}

// Snaps an artwork rectangle outwards to the pixel grid of the half-scale art (half design units).
juce::Rectangle<float> snappedToHalfUnits (juce::Rectangle<float> art)
{
    const auto d = art * kDesignScale;
    const float x0 = std::floor (d.getX() * 2.0f) * 0.5f, y0 = std::floor (d.getY() * 2.0f) * 0.5f;
    const float x1 = std::ceil (d.getRight() * 2.0f) * 0.5f, y1 = std::ceil (d.getBottom() * 2.0f) * 0.5f;
    return { x0, y0, x1 - x0, y1 - y0 };
}

juce::Path pointerLine (juce::Point<float> c, float angle)
{
    juce::Path line;
    line.startNewSubPath (polar (c, chassis::kKnobPointerInner, angle));
    line.lineTo (polar (c, chassis::kKnobPointerOuter, angle));
    juce::Path stroked;
    juce::PathStrokeType (chassis::kKnobPointerWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
        .createStrokedPath (stroked, line);
    return stroked;
}

// One pointer frame: the lit line on the cap and the faint light it throws round itself.
juce::MemoryBlock pointerFrame (int knob, int frame, FramePlacement& placement)
{
    const auto c = knobAt (knob);
    const float angle = chassis::kKnobStartAngle + chassis::kKnobAngleRange * (float) frame / (float) (chassis::kKnobFrames - 1);
    const auto shape = pointerLine (c, angle);
    // The line's own extent (round caps) and a pixel of antialiasing.
    const auto a = polar (c, chassis::kKnobPointerInner, angle), b = polar (c, chassis::kKnobPointerOuter, angle);
    const float margin = chassis::kKnobPointerWidth * 0.5f + 1.0f;
    const auto box = snappedToHalfUnits (juce::Rectangle<float> (a, b).expanded (margin));
    placement = { box.getX(), box.getY(), box.getWidth(), box.getHeight() };

    Canvas canvas = canvasAt (box.getTopLeft() / kDesignScale, (int) std::lround (box.getWidth() * 2.0f),
                              (int) std::lround (box.getHeight() * 2.0f), kHalfScale);
    const auto line = canvas.maskOf (shape);
    canvas.fill (line, juce::Colour (palette::highlight), 0.95f);
    return encodePng (canvas, 0x9000u + (uint32_t) (knob * 128 + frame));
}

// Fader

juce::Path faderCapOutline (float cx)
{
    return roundedRect ({ cx - chassis::kFaderCapWidth * 0.5f, chassis::kFaderCapY - chassis::kFaderCapHeight * 0.5f,
                          chassis::kFaderCapWidth, chassis::kFaderCapHeight },
                        chassis::kFaderCapCorner);
}

juce::MemoryBlock faderFrame (int frame, FramePlacement& placement)
{
    const float cx = chassis::faderCapX (frame);
    const float cxDesign = cx * kDesignScale, cyDesign = chassis::kFaderCapY * kDesignScale;
    const float x0 = std::floor ((cxDesign + chassis::kFaderFrameLeft) * 2.0f) * 0.5f;
    const float y0 = std::floor ((cyDesign + chassis::kFaderFrameTop) * 2.0f) * 0.5f;
    placement = { x0, y0, chassis::kFaderFrameWidth, chassis::kFaderFrameHeight };

    Canvas canvas = canvasAt (juce::Point<float> (x0, y0) / kDesignScale, (int) std::lround (chassis::kFaderFrameWidth * 2.0f),
                              (int) std::lround (chassis::kFaderFrameHeight * 2.0f), kHalfScale);
    const auto capRect = faderCapOutline (cx).getBounds();
    const auto cap = canvas.maskOf (faderCapOutline (cx));
    dropShadow (canvas, cap, 14.0f, 17.0f, 0.85f);
    canvas.fill (cap, linear (juce::Colour (0xff3a3d42), capRect.getTopLeft(), juce::Colour (0xff1c1d20), capRect.getBottomRight()));
    // Grip ridges above and below the index line.
    juce::Path ridges;
    for (int i = 1; i <= 4; ++i)
        for (const float side : { -1.0f, 1.0f })
        {
            const float y = chassis::kFaderCapY + side * (14.0f + 9.5f * (float) i);
            ridges.addRoundedRectangle (capRect.getX() + 9.0f, y - 1.6f, capRect.getWidth() - 18.0f, 3.2f, 1.6f);
        }
    const auto ridgeMask = canvas.maskOf (ridges);
    canvas.darken (ridgeMask, 0.45f);
    canvas.fill (ridgeMask.shifted (0.0f, canvas.px (2.4f)) - ridgeMask, juce::Colour (palette::highlight), 0.08f);
    bevel (canvas, cap, 6.0f, 0.3f, 0.6f);
    // Index line: lit across the middle.
    const auto index = canvas.maskOf ({ capRect.getX() + 5.0f, chassis::kFaderCapY - 3.0f, capRect.getWidth() - 10.0f, 6.0f }, 3.0f);
    canvas.fill (index, juce::Colour (palette::highlight), 0.92f);
    return encodePng (canvas, 0xfade0u + (uint32_t) frame);
}

Canvas faderSlot()
{
    const juce::Point<float> topLeft (geo::fromDesign (230.0f), geo::fromDesign (475.0f));
    Canvas canvas = canvasAt (topLeft, 242, 27, kHalfScale);
    const auto area = juce::Rectangle<float> (topLeft.x, topLeft.y, 242.0f / kHalfScale, 27.0f / kHalfScale);
    const auto groove = area.reduced (5.0f, 9.0f);
    well (canvas, roundedRect (groove, groove.getHeight() * 0.5f), solid (juce::Colour (0xff030304)), 6.0f);
    // The rail the cap rides on.
    const auto rail = canvas.maskOf (groove.reduced (10.0f, groove.getHeight() * 0.5f - 1.6f), 1.6f);
    canvas.fill (rail, juce::Colour (0xff34373c));
    return canvas;
}

// Cable plug: a right-angle plug in the input socket, its cable leaving over the bottom edge.
Canvas cablePlug()
{
    const juce::Point<float> topLeft (geo::fromDesign (1.0f), geo::fromDesign (512.0f));
    Canvas canvas = canvasAt (topLeft, 291, 204, kHalfScale);
    const auto c = p (chassis::kJackCentre);

    engrave (canvas, "IN", displayFont (30.0f).withExtraKerningFactor (0.2f), { c.x - 60.0f, c.y - 92.0f, 120.0f, 36.0f },
             juce::Justification::centred);

    // Socket: a knurled metal ring nut round the jack.
    const auto nut = canvas.maskOf (circle (c, 44.0f));
    dropShadow (canvas, nut, 4.0f, 6.0f, 0.8f);
    canvas.fill (nut, litDome (c, 30.0f, 95.0f, juce::Colour (0xffa6abb2), juce::Colour (0xff3c4045)));
    const auto centrePx = c.transformedBy (canvas.getTransform());
    canvas.shade (nut - canvas.maskOf (circle (c, 37.0f)), [centrePx] (int x, int y) {
        return 0.14f * std::cos (std::atan2 ((float) y + 0.5f - centrePx.y, (float) x + 0.5f - centrePx.x) * 36.0f);
    }, juce::Colour (palette::highlight));
    bevel (canvas, nut, 3.0f, 0.45f, 0.6f);

    // Cable: from the plug's boot down and off the edge, a sheen along its upper side.
    juce::Path run;
    run.startNewSubPath (c.x - 6.0f, c.y + 70.0f);
    run.cubicTo (c.x - 10.0f, c.y + 108.0f, c.x - 46.0f, c.y + 112.0f, c.x - 58.0f, c.y + 175.0f);
    juce::Path cableShape, sheenShape;
    juce::PathStrokeType (24.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt).createStrokedPath (cableShape, run);
    juce::PathStrokeType (5.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt)
        .createStrokedPath (sheenShape, run, juce::AffineTransform::translation (-5.5f, -2.0f));
    const auto cable = canvas.maskOf (cableShape);
    dropShadow (canvas, cable, 10.0f, 12.0f, 0.85f);
    canvas.fill (cable, juce::Colour (0xff141517));
    canvas.fill (canvas.maskOf (sheenShape).blurred (canvas.px (2.5f)) * cable, juce::Colour (palette::highlight), 0.16f);

    // Plug: a rubber boot angled down from a round cap seated in the nut.
    juce::Path boot;
    boot.startNewSubPath (c.x - 27.0f, c.y + 4.0f);
    boot.lineTo (c.x + 23.0f, c.y + 4.0f);
    boot.lineTo (c.x + 11.0f, c.y + 82.0f);
    boot.lineTo (c.x - 21.0f, c.y + 82.0f);
    boot.closeSubPath();
    const auto bootMask = canvas.maskOf (boot.createPathWithRoundedCorners (9.0f));
    dropShadow (canvas, bootMask, 10.0f, 12.0f, 0.85f);
    canvas.fill (bootMask, litAcross (solid (juce::Colour (0xff202125)), boot.getBounds(), 0.7f));
    juce::Path grips;
    for (int i = 0; i < 4; ++i)
        grips.addRoundedRectangle (c.x - 22.0f + (float) i * 0.8f, c.y + 40.0f + (float) i * 9.0f, 40.0f - (float) i * 2.8f, 3.0f, 1.5f);
    canvas.darken (canvas.maskOf (grips) * bootMask, 0.5f);
    bevel (canvas, bootMask, 7.0f, 0.28f, 0.5f);

    const auto cap = canvas.maskOf (circle (c, 31.0f));
    dropShadow (canvas, cap, 6.0f, 8.0f, 0.9f);
    canvas.fill (cap, litDome (c, 16.0f, 60.0f, juce::Colour (0xff4a4e55), juce::Colour (0xff17181b)));
    bevel (canvas, cap, 6.0f, 0.35f, 0.55f);
    return canvas;
}

} // namespace

void writeChassisArt (AssetWriter& out)
{
    const LoopLook looks[4] = { { true, false }, { true, true }, { false, false }, { false, true } };
    const char* names[4] = { "loop-button-pressed.png", "loop-button-pressed-loop.png", "loop-button-released.png",
                             "loop-button-released-loop.png" };
    for (int i = 0; i < 4; ++i)
        out.writePng (names[i], loopButtonImage (looks[i]), 0x1009u + (uint32_t) i);

    const auto pressedOrigin = r (chassis::kLoopPressedImage).getTopLeft();
    const auto releasedOrigin = r (chassis::kLoopReleasedImage).getTopLeft();
    out.writePng ("reel-pressed.png", reelSheet (looks[0], chassis::kPressedReelCell, pressedOrigin), 0);
    out.writePng ("reel-released.png", reelSheet (looks[2], chassis::kReleasedReelCell, releasedOrigin), 0);
    out.writeText ("LoopGlowPressedOutline.h",
                   polygonTableHeader ("loopGlowPressedOutline", litOutline (looks[0], chassis::kPressedOutlinePoints, pressedOrigin)));
    out.writeText ("LoopGlowReleasedOutline.h",
                   polygonTableHeader ("loopGlowReleasedOutline", litOutline (looks[2], chassis::kReleasedOutlinePoints, releasedOrigin)));

    out.writePng ("knob-panel.png", knobPanel(), 0x14u);
    out.writePng ("knob-caps.png", knobCaps(), 0x24u);
    out.writePng ("fader-slot.png", faderSlot(), 0x25u);
    out.writePng ("cable-plug.png", cablePlug(), 0x8u);

    for (int k = 0; k < 3; ++k)
    {
        std::vector<juce::MemoryBlock> frames;
        std::vector<FramePlacement> placements ((size_t) chassis::kKnobFrames);
        for (int f = 0; f < chassis::kKnobFrames; ++f)
            frames.push_back (pointerFrame (k, f, placements[(size_t) f]));
        const juce::String name = "knob" + juce::String (k) + "Pointer";
        out.writeBytes ("knob" + juce::String (k) + "-pointer-frames.zip", makeFrameArchive (frames));
        out.writeText ("Knob" + juce::String (k) + "PointerPlacement.h", placementTableHeader (name + "Placement", placements));
    }

    std::vector<juce::MemoryBlock> frames;
    std::vector<FramePlacement> placements ((size_t) chassis::kFaderFrames);
    for (int f = 0; f < chassis::kFaderFrames; ++f)
        frames.push_back (faderFrame (f, placements[(size_t) f]));
    out.writeBytes ("fader-cap-frames.zip", makeFrameArchive (frames));
    out.writeText ("FaderCapPlacement.h", placementTableHeader ("faderCapPlacement", placements));
}
} // namespace morvel::art
