#include "editor/main/ChassisGeometry.h"
#include "editor/main/MainPanelGeometry.h"
#include "editor/main/WaveformGeometry.h"
#include "editor/pages/PageGeometry.h"
#include "tools/assets/AssetTable.h"
#include "tools/assets/Look.h"

// The editor's background: the instrument's panel that every view draws on, one vector scene
// rendered at 2000 x 1228 and 3015 x 1851.
namespace morvel::art
{
namespace
{
namespace geo = morvel::geometry;
namespace chassis = morvel::geometry::chassis;
namespace mainpanel = morvel::geometry::mainpanel;
namespace waveform = morvel::geometry::waveform;
namespace pages = morvel::geometry::pages;
using namespace look;

// Wells inside the display are only a hint: every page draws over them, and only the main page
// fills them (waveform, tiles).
constexpr float kDisplayLip = 0.06f;
constexpr float kDisplayShadow = 0.3f;

juce::Rectangle<float> r (geo::ArtRect a) { return a.toRectangle(); }

juce::Path roundedRect (geo::ArtRect a, float corner)
{
    juce::Path p;
    p.addRoundedRectangle (r (a), corner);
    return p;
}

// A closed polygon of right-angled corners, each rounded with its own radius (circular arcs).
juce::Path roundedPolygon (const std::vector<juce::Point<float>>& points, const std::vector<float>& radii)
{
    constexpr float kappa = 0.5522848f;
    juce::Path p;
    const size_t n = points.size();
    for (size_t i = 0; i < n; ++i)
    {
        const auto prev = points[(i + n - 1) % n], here = points[i], next = points[(i + 1) % n];
        const auto in = (here - prev) / here.getDistanceFrom (prev);
        const auto out = (next - here) / next.getDistanceFrom (here);
        const float radius = radii[i];
        const auto start = here - in * radius, end = here + out * radius;
        if (i == 0)
            p.startNewSubPath (start);
        else
            p.lineTo (start);
        p.cubicTo (start + in * (radius * kappa), end - out * (radius * kappa), end);
    }
    p.closeSubPath();
    return p;
}

// The strip plate: the long plate of the hardware strip and the tab that rises on the left around the LOOP bay.
juce::Path stripPlateOutline (float grow)
{
    const auto plate = chassis::kStripPlate.expanded (grow);
    const auto tab = chassis::kStripPlateTab.expanded (grow);
    const float c = chassis::kStripPlateCorner + grow, inner = std::max (4.0f, chassis::kStripPlateCorner - grow);
    return roundedPolygon ({ { tab.x, tab.y }, { tab.getRight(), tab.y }, { tab.getRight(), plate.y },
                             { plate.getRight(), plate.y }, { plate.getRight(), plate.getBottom() },
                             { plate.x, plate.getBottom() } },
                           { c, c, inner, c, c, c });
}

// The display: the glass rectangle with the plate tab's corner cut away, a constant gap from the plate.
juce::Path displayOutline()
{
    const auto glass = pages::kScreenGlass;
    const auto tab = chassis::kStripPlateTab.expanded (pages::kScreenGlassGap);
    const float c = pages::kScreenGlassCorner;
    const float around = chassis::kStripPlateCorner + pages::kScreenGlassGap;
    return roundedPolygon ({ { glass.x, glass.y }, { glass.getRight(), glass.y }, { glass.getRight(), glass.getBottom() },
                             { tab.getRight(), glass.getBottom() }, { tab.getRight(), tab.y }, { glass.x, tab.y } },
                           { c, c, c, std::max (4.0f, chassis::kStripPlateCorner - pages::kScreenGlassGap), around, c });
}

void drawChassis (Canvas& canvas)
{
    // Half a pixel past the canvas edges (with the corner arcs' centres in place), so the edges are solid.
    const auto body = canvas.maskOf (roundedRect (geo::ArtRect { 0.0f, 0.0f, geo::kArtworkWidth, geo::kArtworkHeight }.expanded (0.5f),
                                                  geo::kArtworkCornerRadius + 0.5f));
    const juce::Rectangle<float> all (0.0f, 0.0f, geo::kArtworkWidth, geo::kArtworkHeight);
    canvas.fill (body, litAcross (powderCoat (juce::Colour (palette::chassis), 0xc4a551u), all, 0.45f));
    bevel (canvas, body, 9.0f, 0.16f, 0.5f);
}

void drawTopBar (Canvas& canvas)
{
    // Preset title window in a raised frame.
    const auto frame = canvas.maskOf (roundedRect (chassis::kTitleBox.expanded (9.0f), chassis::kTitleBoxCorner + 9.0f));
    dropShadow (canvas, frame, 4.0f, 6.0f, 0.6f);
    canvas.fill (frame, sheen (litAcross (brushedMetal (juce::Colour (palette::plate), 0x7f1u), r (chassis::kTitleBox), 0.35f),
                               r (chassis::kTitleBox), 4.0f));
    bevel (canvas, frame, 5.0f, 0.22f, 0.5f);
    const auto box = roundedRect (chassis::kTitleBox, chassis::kTitleBoxCorner);
    well (canvas, box, glass (juce::Colour (palette::glass), r (chassis::kTitleBox), 0x711eu), 7.0f);

    for (const auto& p : chassis::kTopBarScrews)
        screw (canvas, p.toPoint(), chassis::kScrewRadius, (uint32_t) (p.x * 7.0f + p.y));

    // Maker's marks on the right of the bar.
    const float right = pages::kScreenGlass.getRight();
    engrave (canvas, "QUIRN", displayFont (92.0f).withExtraKerningFactor (0.16f), { right - 700.0f, 70.0f, 700.0f, 100.0f },
             juce::Justification::centredRight, 1.6f);
}

void drawDisplay (Canvas& canvas)
{
    const auto outline = displayOutline();
    const auto glassArea = r (pages::kScreenGlass);
    well (canvas, outline, glass (juce::Colour (palette::glass), glassArea, 0x91a55u), 11.0f);

    // Waveform frame.
    well (canvas, roundedRect (waveform::kFrame, waveform::kFrameCorner),
          glass (juce::Colour (palette::screenWell), r (waveform::kFrame), 0x3a7eu), 3.0f, kDisplayLip, kDisplayShadow);

    // Tile backdrop: a shallow panel with a well at each tile's home and one under OPEN FX ENGINE.
    well (canvas, roundedRect (mainpanel::kTileBackdrop, mainpanel::kTileBackdropCorner),
          glass (juce::Colour (0xff050607), r (mainpanel::kTileBackdrop), 0x7113u), 2.0f, kDisplayLip, kDisplayShadow);
    for (int engine = 0; engine < 6; ++engine)
        well (canvas, roundedRect (mainpanel::tileWell (engine), mainpanel::kTileWellCorner),
              glass (juce::Colour (palette::screenWell), r (mainpanel::tileWell (engine)), 0x1000u + (uint32_t) engine), 3.0f, kDisplayLip, kDisplayShadow);
    well (canvas, roundedRect (mainpanel::kOpenFxWell, mainpanel::kOpenFxStripCorner + mainpanel::kTileWellMargin),
          glass (juce::Colour (palette::screenWell), r (mainpanel::kOpenFxWell), 0x0fe7u), 3.0f, kDisplayLip, kDisplayShadow);
}

void drawStripPlate (Canvas& canvas)
{
    const auto plate = canvas.maskOf (stripPlateOutline (0.0f));
    dropShadow (canvas, plate, 7.0f, 10.0f, 0.75f);
    const juce::Rectangle<float> area = r (chassis::kStripPlate).getUnion (r (chassis::kStripPlateTab));
    canvas.fill (plate, sheen (litAcross (brushedMetal (juce::Colour (palette::plate), 0xb2u), area, 0.4f), area, 6.0f));
    bevel (canvas, plate, 7.0f, 0.16f, 0.5f);

    const auto bayFloor = [] (uint32_t seed) { return powderCoat (juce::Colour (palette::wellFloor), seed, 0.7f); };

    // LOOP button bay.
    well (canvas, roundedRect (chassis::kLoopBay, chassis::kLoopBayCorner), bayFloor (0x100bu), 12.0f);

    // Fader: a shallow field and the slot groove the cap rides in.
    well (canvas, roundedRect (chassis::kFaderBay, chassis::kFaderBayCorner), brushedMetal (juce::Colour (0xff18191c), 0xfadu), 4.0f);
    const auto slot = chassis::kFaderSlot.expanded (6.0f, 4.0f);
    well (canvas, roundedRect (slot, slot.height * 0.5f), solid (juce::Colour (0xff050506)), 8.0f);

    // Scale ticks above and below the slot; the middle one, where the fader snaps, longer.
    for (int i = 0; i < chassis::kFaderTickCount; ++i)
    {
        const float x = chassis::faderTickX (i);
        const float length = i == chassis::kFaderTickCount / 2 ? chassis::kFaderTickLength * 1.6f
                             : i % 5 == 0                      ? chassis::kFaderTickLength * 1.3f
                                                               : chassis::kFaderTickLength;
        const auto ticks = canvas.maskOf ({ x - 2.0f, chassis::kFaderTicksAboveY + chassis::kFaderTickLength - length, 4.0f, length }, 2.0f)
                           + canvas.maskOf ({ x - 2.0f, chassis::kFaderTicksBelowY, 4.0f, length }, 2.0f);
        canvas.fill (ticks, juce::Colour (palette::engraved), 0.55f);
        recess (canvas, ticks, 1.2f, 0.4f, 0.3f);
    }

    // Knob panel bay.
    well (canvas, roundedRect (chassis::kKnobPanelBay, chassis::kKnobPanelBayCorner), bayFloor (0xb0bu), 9.0f);

    // Meter: a raised bezel around a dark window, with a socket under each LED.
    const auto bezel = chassis::kMeterBezel;
    const auto rim = canvas.maskOf (roundedRect (bezel.expanded (7.0f), bezel.width * 0.5f + 7.0f));
    dropShadow (canvas, rim, 4.0f, 5.0f, 0.7f);
    canvas.fill (rim, litAcross (brushedMetal (juce::Colour (0xff2a2c30), 0xbe2u), r (bezel), 0.4f));
    bevel (canvas, rim, 4.0f, 0.3f, 0.55f);
    well (canvas, roundedRect (bezel, bezel.width * 0.5f), solid (juce::Colour (0xff040405)), 7.0f);
    for (int led = 0; led < chassis::kMeterLedCount; ++led)
    {
        const auto socket = chassis::meterLed (led).expanded (3.0f);
        juce::Path p;
        p.addEllipse (r (socket));
        well (canvas, p, solid (juce::Colour (0xff020202)), 2.5f);
    }
    engrave (canvas, "OUT", displayFont (30.0f).withExtraKerningFactor (0.2f),
             { bezel.getCentreX() - 80.0f, bezel.y - 66.0f, 160.0f, 40.0f }, juce::Justification::centred);

    // Vents on the right of the plate.
    for (int i = 0; i < chassis::kVentSlots; ++i)
    {
        const float pitch = (chassis::kVents.height - chassis::kVentSlotHeight) / (float) (chassis::kVentSlots - 1);
        const geo::ArtRect slotRect { chassis::kVents.x, chassis::kVents.y + pitch * (float) i, chassis::kVents.width, chassis::kVentSlotHeight };
        well (canvas, roundedRect (slotRect, chassis::kVentSlotHeight * 0.5f), solid (juce::Colour (0xff0a0b0c)), 5.0f, 0.5f, 0.45f);
    }

    for (const auto& p : chassis::kPlateScrews)
        screw (canvas, p.toPoint(), chassis::kScrewRadius, (uint32_t) (p.x * 7.0f + p.y));
}

void drawBackground (Canvas& canvas)
{
    drawChassis (canvas);
    drawTopBar (canvas);
    drawDisplay (canvas);
    drawStripPlate (canvas);
}

Canvas renderBackground (int width, int height)
{
    Canvas canvas (width, height, geo::kArtworkWidth, geo::kArtworkHeight);
    drawBackground (canvas);
    return canvas;
}
} // namespace

void writeBackgroundArt (AssetWriter& writer)
{
    writer.writePng ("background.png", renderBackground (2000, 1228), 0xbac0u);
    writer.writePng ("background-hires.png", renderBackground (3015, 1851), 0xbac1u);
}
} // namespace morvel::art
