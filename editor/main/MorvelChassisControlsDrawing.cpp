/*
 * Loads, animates and draws the chassis controls: preset title, loop button with its turning reel
 * glow, level meter, three knobs and the dry/wet fader. loadArt must run first, because it fills
 * the images, frame archives and placement tables that painting reads and from which the repaint
 * areas are computed. Each timer tick goes through advanceAnimation, which moves press flash, loop
 * fade, reel and meter and asks for a repaint only of what visibly changed. Painting goes mostly
 * through cached layers that are redrawn when their key changes; the meter is drawn directly. Once
 * a press or fade has ended, the layers it no longer shows are dropped.
 */
#include "editor/main/MorvelChassisControls.h"

#include "editor/main/ChassisGeometry.h"
#include "editor/shell/EditorContext.h"
#include "resources/FaderCapPlacement.h"
#include "resources/Knob0PointerPlacement.h"
#include "resources/Knob1PointerPlacement.h"
#include "resources/Knob2PointerPlacement.h"
#include "resources/LoopGlowPressedOutline.h"
#include "resources/LoopGlowReleasedOutline.h"
#include "resources/Resources.h"

#include <cmath>

namespace
{
namespace res = morvel::resources;
namespace chassis = morvel::geometry::chassis;
// Turns artwork pixels into design units. The stretched art's rectangles below stay in artwork
// pixels until prepareArtLayers multiplies them by this.
constexpr float S = morvel::kDesignScale;

const juce::Colour textColour (0xffd9d9d9);

// Artwork rectangles (3015 x 1851 canvas) of the art drawn stretched.
const juce::Rectangle<float> pressedImageArt = chassis::kLoopPressedImage.toRectangle();
const juce::Rectangle<float> releasedImageArt = chassis::kLoopReleasedImage.toRectangle();
const juce::Rectangle<float> knobPanelArt = chassis::kKnobPanel.toRectangle();

// Design-unit top-left corners of the art drawn at half scale.
const juce::Point<float> cablePlugAt = chassis::kCablePlug.toDesign().getTopLeft();
const juce::Point<float> knobCapsAt = chassis::kKnobCaps.toDesign().getTopLeft();
const juce::Point<float> faderSlotAt = chassis::kFaderSlot.toDesign().getTopLeft();

// The preset title's text box, stepper hit areas and chevrons.
const juce::Rectangle<float> titleTextBox = chassis::kPresetTitleText.toDesign();
const juce::Rectangle<float> prevStepperArea = chassis::kPrevStepper.toDesign();
const juce::Rectangle<float> nextStepperArea = chassis::kNextStepper.toDesign();
const juce::Point<float> prevChevron = chassis::kPrevChevronCentre.toDesign(), nextChevron = chassis::kNextChevronCentre.toDesign();
constexpr float chevronHalfWidth = chassis::kChevronHalfWidth * S, chevronHalfHeight = chassis::kChevronHalfHeight * S;
constexpr float chevronStroke = chassis::kChevronStroke * S;

// A lit meter LED's highlight: 0.3 of the LED's diameter in from its top-left, 0.4 of it wide.
constexpr float ledHighlightInset = 0.3f, ledHighlightSize = 0.4f;

const juce::Rectangle<float> faderLabelBox = chassis::kFaderLabel.toDesign();

// Reel glow layers: sheet layout and origin, artwork pixels.
constexpr int reelFrames = chassis::kReelFrames;
LoopGlowLayer::Layout reelLayout (const int (&cell)[4])
{
    // The cell's last two numbers go before its first two here, so the constants can't be passed
    // on in their own order.
    return { chassis::kReelFrames, chassis::kReelColumns, cell[2], cell[3], cell[0], cell[1] };
}
const juce::Colour noLoopColour (chassis::kNoLoopColour), loopColour (chassis::kLoopColour);

template <size_t rows>
FramePlacementTable placementTable (const std::int16_t (&table)[rows][4])
{
    // The row count comes from the array's type, so a table with more or fewer rows needs no
    // change here.
    return { table, (int) rows };
}

juce::Font labelFont()
{
    auto font = morvel::getDisplayFont (9.950249f, 0.0f);
    // The kerning factor is a proportion of the font height. Dividing by the height therefore
    // gives a fixed gap of about 0.607 units between letters, whatever height the font reports.
    font.setExtraKerningFactor (0.60656714f / font.getHeight());
    return font;
}

bool meets (juce::Graphics& g, juce::Rectangle<float> r)
{
    // Rounded outwards, so a rectangle that covers just part of a pixel at the clip's edge still
    // counts as touched.
    return g.clipRegionIntersects (r.getSmallestIntegerContainer());
}

// The rows of rect (design units) that the image's non-transparent pixels reach when it is
// drawn stretched into rect, with the two pixel rows around them that resampling reads. The
// full width is kept: the renderer resamples each row from where the clip starts it, so a
// copy made with a narrower clip would round its samples differently.
juce::Rectangle<int> visibleArea (const juce::Image& image, juce::Rectangle<float> rect)
{
    const auto whole = rect.getSmallestIntegerContainer();
    // An opaque image covers its whole rectangle, so no scan is needed. A null image has height 0
    // and leaves here too, before its pixels are opened.
    if (! image.hasAlphaChannel() || image.getHeight() <= 0)
        return whole;
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    const auto rowVisible = [&data] (int y) {
        for (int x = 0; x < data.width; ++x)
        {
            const auto* p = data.getPixelPointer (x, y);
            // Images without alpha have already returned, so a pixel is either ARGB or a single
            // channel whose one byte is the alpha.
            if ((data.pixelFormat == juce::Image::ARGB ? reinterpret_cast<const juce::PixelARGB*> (p)->getAlpha() : *p) != 0)
                return true;
        }
        return false;
    };
    // Trims from both ends and stops at the first row with a visible pixel, so transparent rows in
    // the middle stay included. bottom is exclusive.
    int top = 0, bottom = data.height;
    while (top < bottom && ! rowVisible (top))
        ++top;
    while (bottom > top && ! rowVisible (bottom - 1))
        --bottom;
    // Fully transparent art gets an empty area.
    if (top >= bottom)
        return {};
    // Worked example: 100 rows drawn into a height of 50 give a rowHeight of 0.5. With visible
    // rows 10 to 89 (top 10, bottom 90) the area starts at 8 * 0.5 = 4 and is 84 * 0.5 = 42 high,
    // which is two rows more at each end.
    const float rowHeight = rect.getHeight() / (float) data.height;
    const auto rows = juce::Rectangle<float> (rect.getX(), rect.getY() + (float) (top - 2) * rowHeight, rect.getWidth(),
                                              (float) (bottom - top + 4) * rowHeight);
    // The two extra rows may reach past the art's own edge when the first or last row is visible;
    // the intersection cuts them off again.
    return rows.getSmallestIntegerContainer().getIntersection (whole);
}

// Art kept at twice the design resolution: w x h pixels cover w/2 x h/2 design units.
juce::Rectangle<float> halfScaleRect (const juce::Image& image, juce::Point<float> topLeft)
{
    return { topLeft.x, topLeft.y, 0.5f * (float) image.getWidth(), 0.5f * (float) image.getHeight() };
}

void drawHalfScale (juce::Graphics& g, const juce::Image& image, juce::Point<float> topLeft)
{
    // Callers pass archive frames straight in, so a frame that came back null is skipped here.
    if (image.isNull())
        return;
    if (const auto r = halfScaleRect (image, topLeft); meets (g, r))
        g.drawImage (image, r, juce::RectanglePlacement::stretchToFit);
}

// The strip's images, as indices of its art layers.
enum Art
{
    // These values index artLayers. prepareArtLayers has to set an entry for each one, and
    // releaseHiddenLayers relies on the plain and loop versions being told apart by name, not by
    // position.
    pressedArt,
    pressedLoopArt,
    releasedArt,
    releasedLoopArt,
    knobPanelLayer,
    knobCapsLayer,
    cablePlugLayer,
    faderSlotLayer
};

const char* const knobLabelTexts[3] = { "LOOP VOL", "FILTER", "MIX" };

juce::Rectangle<int> repaintBoundsOf (const FramePlacementTable& table, juce::Point<float> fallbackCentre, float fallbackRadius)
{
    // The union over all frames gives one fixed area that holds both the old and the new position
    // of a moving part, so a value change needs no per-frame arithmetic. With an empty table, a
    // centre of (100, 50) and a radius of 20 give a 40 x 40 square at (80, 30), which the margin
    // of 2 grows to 44 x 44 at (78, 28).
    const auto all = table.isEmpty() ? juce::Rectangle<float> (fallbackCentre.x - fallbackRadius, fallbackCentre.y - fallbackRadius,
                                                               2.0f * fallbackRadius, 2.0f * fallbackRadius)
                                     : table.unionOfAll();
    return all.getSmallestIntegerContainer().expanded (2);
}

void openArchive (FrameArchive& archive, int index)
{
    const auto r = res::get (index);
    archive.open (r.data, r.size);
}

template <size_t polygons>
void buildGlow (LoopGlowLayer& layer, int sheetIndex, const int (&cell)[4], morvel::geometry::ArtRect image,
                const float* points, const int (&counts)[polygons])
{
    // The polygon count comes from the type of counts, and the image's corner is passed in artwork
    // pixels, like the cell layout.
    const auto sheet = res::get (sheetIndex);
    layer.build (sheet.data, sheet.size, reelLayout (cell), points, counts, (int) polygons, image.x, image.y);
}
} // namespace

void MorvelChassisControls::loadArt()
{
    knobPanel = morvel::loadImageResource (res::knobPanel);
    loopPressedImage = morvel::loadImageResource (res::loopButtonPressed);
    loopPressedLoopImage = morvel::loadImageResource (res::loopButtonPressedLoopAvailable);
    loopReleasedImage = morvel::loadImageResource (res::loopButtonReleased);
    loopReleasedLoopImage = morvel::loadImageResource (res::loopButtonReleasedLoopAvailable);
    knobCaps = morvel::loadImageResource (res::knobCaps);
    cablePlug = morvel::loadImageResource (res::cablePlug);
    faderSlot = morvel::loadImageResource (res::faderSlot);
    // Must follow the image loads above: it scans their rows for visible pixels and takes the size
    // of the half-scale art from them. An image loaded later would keep an area measured from a
    // null one.
    prepareArtLayers();

    openArchive (knobPointerFrames[0], res::knob0PointerFrames);
    openArchive (knobPointerFrames[1], res::knob1PointerFrames);
    openArchive (knobPointerFrames[2], res::knob2PointerFrames);
    openArchive (faderFrames, res::faderCapFrames);

    buildGlow (pressedGlow, res::pressedReelSheet, chassis::kPressedReelCell, chassis::kLoopPressedImage,
               loopGlowPressedOutlinePoints, loopGlowPressedOutlineCounts);
    buildGlow (releasedGlow, res::releasedReelSheet, chassis::kReleasedReelCell, chassis::kLoopReleasedImage,
               loopGlowReleasedOutlinePoints, loopGlowReleasedOutlineCounts);
    for (auto* layer : { &pressedGlow, &releasedGlow })
    {
        // Variant 0 is the glow without a loop and variant 1 the glow with one.
        // releaseHiddenLayers uses the same numbers.
        layer->setVariant (0, noLoopColour, 0.2f);
        layer->setVariant (1, loopColour, 0.2f);
    }

    // The tables have to be in place before the repaint bounds below are computed, or those would
    // come from the fallbacks.
    knobPlacement = { placementTable (knob0PointerPlacement), placementTable (knob1PointerPlacement),
                      placementTable (knob2PointerPlacement) };
    faderPlacement = placementTable (faderCapPlacement);
    for (int k = 0; k < 3; ++k)
        knobRepaintBounds[(size_t) k] = repaintBoundsOf (knobPlacement[(size_t) k], knobCentre (k), knobHitRadius);
    // Without a table the fader falls back to its own bounds instead of a circle, so the fallback
    // centre and radius passed in the other case are unused dummies.
    faderRepaintBounds = faderPlacement.isEmpty() ? faderBounds.getSmallestIntegerContainer().expanded (2)
                                                  : repaintBoundsOf (faderPlacement, {}, 0.0f);
}

void MorvelChassisControls::timerCallback()
{
    const double now = juce::Time::getMillisecondCounterHiRes() / 1000.0;
    // The first tick has no earlier time and counts as 1/60 s. Later ones are held to 0 to 0.05 s,
    // so after a two second stall the animation moves on by 50 ms instead of jumping.
    const double dt = lastTickSeconds <= 0.0 ? 1.0 / 60.0 : juce::jlimit (0.0, 0.05, now - lastTickSeconds);
    lastTickSeconds = now;
    advanceAnimation (dt);
}

void MorvelChassisControls::advanceAnimation (double dt)
{
    // Kept so that the end of the tick can tell what changed and whether a press or fade finished
    // on this very tick.
    const float oldFlash = pressFlash, oldFade = loopFade;

    // The flash stays at 0 while the button is held and then rises by a fixed 0.05 a tick, about
    // 20 ticks to reach 1. Unlike the fade below it does not depend on dt.
    if (loopPressed)
        pressFlash = 0.0f;
    else if (pressFlash < 1.0f)
        pressFlash = juce::jmin (pressFlash + 0.05f, 1.0f);

    const float fadeGoal = hasLoop && hasLoop() ? 1.0f : 0.0f;
    // A full fade takes 0.28 s; a tick of 1/60 s moves it by about 0.06.
    const float fadeStep = (float) (dt / 0.28);
    // Clamping to the goal makes the fade land exactly on 0 or 1, which the fade-ended test
    // further down depends on.
    loopFade = fadeGoal > loopFade ? juce::jmin (fadeGoal, loopFade + fadeStep) : juce::jmax (fadeGoal, loopFade - fadeStep);

    // Stays at 120 when the host gives no tempo or one of 1 or less, which also keeps the division
    // by tempo below away from zero.
    double tempo = 120.0;
    if (context != nullptr && context->hostBpm != nullptr)
        if (const double bpm = context->hostBpm->load (std::memory_order_relaxed); bpm > 1.0)
            tempo = bpm;
    const double hostPosition = getHostPosition ? getHostPosition() : -1.0;

    // Read before the update, because the reel can turn by less than one frame and then needs no
    // repaint.
    const int oldFrame = reel.frame (reelFrames);
    const bool active = isLoopActive && isLoopActive();
    const bool pending = isCapturePending && isCapturePending();
    const bool held = hasLoop && hasLoop();
    // 240 / tempo is the length of four beats in seconds, 2 s at 120 bpm, and the host position is
    // divided by four to match. A negative position means there is none and is passed on as -1.
    reel.update (dt, 240.0 / tempo, hostPosition >= 0.0 ? hostPosition * 0.25 : -1.0, held, pending, active);

    syncFromParameters();

    // paintLoopButton ignores the fade unless both loop images loaded, so a fade without them
    // needs no repaint.
    const bool loopArt = loopPressedLoopImage.isValid() && loopReleasedLoopImage.isValid();
    if (pressFlash != oldFlash || (loopFade != oldFade && loopArt))
        repaint (loopRepaintArea.getSmallestIntegerContainer());
    else if (reel.frame (reelFrames) != oldFrame)
        repaint (reelRepaintArea());
    // Both conditions hold just on the tick where the value arrives at its end, so the caches are
    // dropped once per press or fade and not on each idle tick.
    releaseHiddenLayers (pressFlash >= 1.0f && oldFlash < 1.0f, loopFade != oldFade && (loopFade <= 0.0f || loopFade >= 1.0f));

    float peak = 0.0f;
    if (context != nullptr && context->outputPeak != nullptr)
        peak = juce::jlimit (0.0f, 1.0f, context->outputPeak->load (std::memory_order_relaxed));
    // Silence is caught before the logarithm, which would give minus infinity for 0.
    const float dB = peak > 0.0f ? juce::jmax (-60.0f, 20.0f * std::log10 (peak)) : -60.0f;
    // Maps -48 dB to 0 and 0 dB to 1; -12 dB gives 36 / 48 = 0.75.
    const float level = juce::jlimit (0.0f, 1.0f, (dB + 48.0f) / 48.0f);
    // A louder level shows at once, while a falling one closes 18% of the gap per tick, so short
    // peaks stay readable.
    if (level > meterLevel)
        meterLevel = level;
    else
        meterLevel += (level - meterLevel) * 0.18f;
    // The level is shown in tenths, so small movements that leave the same number of LEDs lit
    // cause no repaint. A level of 0.62 lights 6.
    if (const int lit = juce::roundToInt (meterLevel * 10.0f); lit != meterLitCount)
    {
        meterLitCount = lit;
        repaint (meterArea.getSmallestIntegerContainer());
    }
}

void MorvelChassisControls::paint (juce::Graphics& g)
{
    readParameterValues();
    paintPresetTitle (g);
    paintLoopButton (g);
    paintMeter (g);
    paintControls (g);
}

void MorvelChassisControls::prepareArtLayers()
{
    const auto set = [this] (int index, const juce::Image& image, juce::Rectangle<float> rect) {
        auto& layer = artLayers[(size_t) index];
        // The layer points at the member image, so the image must stay where it is for as long as
        // the layer is drawn. Replacing its content also calls for running this again, since area
        // describes the old pixels.
        layer.image = &image;
        layer.rect = rect;
        layer.area = visibleArea (image, rect);
    };
    // The first five take their size from the chassis geometry and are stretched to it. The other
    // three take it from the image, half its pixel size.
    set (pressedArt, loopPressedImage, pressedImageArt * S);
    set (pressedLoopArt, loopPressedLoopImage, pressedImageArt * S);
    set (releasedArt, loopReleasedImage, releasedImageArt * S);
    set (releasedLoopArt, loopReleasedLoopImage, releasedImageArt * S);
    set (knobPanelLayer, knobPanel, knobPanelArt * S);
    set (knobCapsLayer, knobCaps, halfScaleRect (knobCaps, knobCapsAt));
    set (cablePlugLayer, cablePlug, halfScaleRect (cablePlug, cablePlugAt));
    set (faderSlotLayer, faderSlot, halfScaleRect (faderSlot, faderSlotAt));
}

void MorvelChassisControls::drawArt (juce::Graphics& g, int index, float opacity)
{
    auto& layer = artLayers[(size_t) index];
    // Zero opacity returns before the cache is touched, so a layer that was released stays
    // released until it is visible again.
    if (layer.image == nullptr || layer.image->isNull() || opacity <= 0.0f)
        return;
    // The art itself does not vary, so its key is a constant 0. Opacity is passed separately, so a
    // fade can reuse one stored copy instead of redrawing the image each frame.
    layer.cache.draw (
        g, layer.area,
        [&layer] (juce::Graphics& art) { art.drawImage (*layer.image, layer.rect, juce::RectanglePlacement::stretchToFit); }, 0,
        opacity);
}

void MorvelChassisControls::releaseHiddenLayers (bool pressEnded, bool fadeEnded)
{
    // What a finished press or fade no longer shows is drawn again when it shows again.
    if (pressEnded)
    {
        // At the end of the flash the pressed side has opacity 0, so both its variants and both
        // its images can go.
        for (const int i : { 0, 1 })
            pressedGlow.releaseVariant (i);
        artLayers[pressedArt].cache.invalidate();
        artLayers[pressedLoopArt].cache.invalidate();
    }
    if (fadeEnded)
    {
        // Must agree with paintLoopButton, which keeps showing the plain art when either loop
        // image is missing, even with loopFade at 1. Otherwise the layers in use would be dropped
        // and the hidden ones kept.
        const bool loopShown = loopFade >= 1.0f && loopPressedLoopImage.isValid() && loopReleasedLoopImage.isValid();
        pressedGlow.releaseVariant (loopShown ? 0 : 1);
        releasedGlow.releaseVariant (loopShown ? 0 : 1);
        artLayers[loopShown ? pressedArt : pressedLoopArt].cache.invalidate();
        artLayers[loopShown ? releasedArt : releasedLoopArt].cache.invalidate();
    }
}

juce::Rectangle<int> MorvelChassisControls::reelRepaintArea() const
{
    // Covers both glows, because during the flash the pressed and released ones are drawn
    // together.
    return pressedGlow.frameArea().getUnion (releasedGlow.frameArea()).getSmallestIntegerContainer().expanded (1);
}

std::size_t MorvelChassisControls::drawingCacheBytes() const noexcept
{
    // Adds up the drawn copies only; the loaded images and the frame archives are not part of the
    // figure.
    std::size_t n = pressedGlow.cacheBytes() + releasedGlow.cacheBytes() + faderCapLayer.bytes()
                    + titleLayer.bytes() + faderLabelLayer.bytes() + knobLabelLayer.bytes();
    for (const auto& layer : artLayers)
        n += layer.cache.bytes();
    for (const auto& layer : knobPointerLayers)
        n += layer.bytes();
    return n;
}

void MorvelChassisControls::paintPresetTitle (juce::Graphics& g)
{
    // Set before the clip test, so the hit areas are valid after a paint that did not touch the
    // title.
    prevStepperBounds = prevStepperArea;
    nextStepperBounds = nextStepperArea;
    if (! meets (g, titleRepaintArea))
        return;

    juce::String name;
    if (context != nullptr && context->presetName)
        name = context->presetName (context->currentPresetIndex);

    // The key holds the name's hash, its length and the hovered stepper, so a new name or a hover
    // change redraws the title. Anything else that should alter its look has to go into the key as
    // well.
    titleLayer.draw (
        g, titleRepaintArea.getSmallestIntegerContainer(),
        [this, &name] (juce::Graphics& title) {
            title.setColour (textColour);
            const auto font = morvel::getDisplayFont (11.276949f, 0.0882353f);
            title.setFont (font);
            {
                // A name wider than the box (an expansion preset's file name) is narrowed to fit, so it
                // never runs under the arrows.
                juce::Graphics::ScopedSaveState state (title);
                const float width = morvel::textWidth (font, name);
                if (width > titleTextBox.getWidth())
                    title.addTransform (juce::AffineTransform::scale (titleTextBox.getWidth() / width, 1.0f,
                                                                      titleTextBox.getCentreX(), titleTextBox.getCentreY()));
                // The box is first widened to the full text, since the transform shrinks it again
                // about the same centre. A name 150 wide in a box of 100 is laid out at 150 and
                // scaled by 2/3, which fills the box exactly.
                title.drawText (name,
                                titleTextBox.withSizeKeepingCentre (juce::jmax (width, titleTextBox.getWidth()),
                                                                    titleTextBox.getHeight()),
                                juce::Justification::centred, false);
            }

            for (int side = 0; side < 2; ++side)
            {
                const auto c = side == 0 ? prevChevron : nextChevron;
                // The sign mirrors the shape: both ends of the stroke lie on the dx side and the
                // tip on the other, so the left chevron points left and the right one points
                // right.
                const float dx = side == 0 ? chevronHalfWidth : -chevronHalfWidth;
                juce::Path chevron;
                chevron.startNewSubPath (c.x + dx, c.y - chevronHalfHeight);
                chevron.lineTo (c.x - dx, c.y);
                chevron.lineTo (c.x + dx, c.y + chevronHalfHeight);
                title.setColour (morvel::lightenColour (juce::Colour (0xffb4b8be), hoveredStepper == side ? 1.0f : 0.0f));
                title.strokePath (chevron,
                                  juce::PathStrokeType (chevronStroke, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
            }
        },
        morvel::layerKey ({ (double) name.hashCode64(), (double) name.length(), (double) hoveredStepper }));
}

void MorvelChassisControls::paintLoopButton (juce::Graphics& g)
{
    if (! meets (g, loopRepaintArea))
        return;

    const float flash = juce::jlimit (0.0f, 1.0f, pressFlash);
    // Eases out, so most of the change comes early: a flash of 0.5 gives e = 1 - 0.125 = 0.875,
    // with the pressed art already down to an eighth.
    const float e = 1.0f - std::pow (1.0f - flash, 3.0f);
    float c = 0.0f;
    if (loopPressedLoopImage.isValid() && loopReleasedLoopImage.isValid())
    {
        const float f = juce::jlimit (0.0f, 1.0f, loopFade);
        // Smoothstep, which starts and ends gently: f = 0.25 gives 0.0625 * 2.5, about 0.16.
        // Without both loop images c stays 0, so the plain art keeps its full weight.
        c = f * f * (3.0f - 2.0f * f);
    }

    // e shares the opacity between pressed and released, c between plain and loop, and the four
    // weights add up to 1. At rest one side is skipped entirely, so its released caches are not
    // filled again.
    if (e < 1.0f)
    {
        drawArt (g, pressedArt, (1.0f - c) * (1.0f - e));
        drawArt (g, pressedLoopArt, c * (1.0f - e));
        pressedGlow.draw (g, reel.position, 1.0f - e, c);
    }
    if (e > 0.0f)
    {
        drawArt (g, releasedArt, (1.0f - c) * e);
        drawArt (g, releasedLoopArt, c * e);
        releasedGlow.draw (g, reel.position, e, c);
    }
    // Leaves the context at full opacity for the meter and controls that are painted next.
    g.setOpacity (1.0f);
}

void MorvelChassisControls::paintMeter (juce::Graphics& g)
{
    // Drawn directly: a few small ellipses, and a copy made at another pixel origin would
    // flatten their outlines a little differently.
    if (! meets (g, meterArea))
        return;
    for (int i = 0; i < chassis::kMeterLedCount; ++i)
    {
        const auto led = chassis::meterLed (i).toDesign();
        // Index 0 is the red LED, 1 to 3 are yellow and the rest green.
        const juce::Colour base (i == 0 ? 0xffff4438u : i <= 3 ? 0xffffd228u : 0xff3cdc82u);
        // With three lit, the last three indices pass this test; the red one needs the full count.
        const bool lit = chassis::kMeterLedCount - 1 - i < meterLitCount; // the bottom ones light first
        if (! lit)
        {
            g.setColour (base.withBrightness (base.getBrightness() * 0.13f));
            g.fillEllipse (led);
            continue;
        }
        g.setColour (base);
        g.fillEllipse (led);
        // Moves a channel about 31% of the way to white: 0 becomes 79 and 255 stays 255.
        const auto towardsWhite = [] (juce::uint8 v) { return (juce::uint8) (255.0f - (255.0f - (float) v) * 0.6896551f); };
        g.setColour (juce::Colour (towardsWhite (base.getRed()), towardsWhite (base.getGreen()),
                                   towardsWhite (base.getBlue()), base.getAlpha()));
        const float d = led.getWidth();
        g.fillEllipse (led.getX() + ledHighlightInset * d, led.getY() + ledHighlightInset * d, ledHighlightSize * d,
                       ledHighlightSize * d);
    }
}

void MorvelChassisControls::paintControls (juce::Graphics& g)
{
    // The text is fixed, so no key is given. The margin of 2 leaves room for glyph edges that
    // reach outside the box.
    faderLabelLayer.draw (g, faderLabelBox.getSmallestIntegerContainer().expanded (2), [] (juce::Graphics& label) {
        label.setFont (labelFont());
        label.setColour (textColour);
        label.drawText ("LOOP DRY/WET", faderLabelBox, juce::Justification::centred, false);
    });

    // From here on the order is the stacking order: panel, labels, plug, caps, pointers, then the
    // fader slot with its cap on top.
    drawArt (g, knobPanelLayer, 1.0f);

    // The union of the first and third label boxes spans the middle one, so one layer serves all
    // three texts.
    const auto labelArea = chassis::knobLabel (0).toDesign().getUnion (chassis::knobLabel (2).toDesign());
    knobLabelLayer.draw (g, labelArea.getSmallestIntegerContainer().expanded (2), [] (juce::Graphics& labels) {
        labels.setFont (labelFont());
        labels.setColour (textColour);
        for (int k = 0; k < 3; ++k)
            labels.drawText (knobLabelTexts[k], chassis::knobLabel (k).toDesign(), juce::Justification::centred, false);
    });

    drawArt (g, cablePlugLayer, 1.0f);
    drawArt (g, knobCapsLayer, 1.0f);

    for (int k = 0; k < 3; ++k)
    {
        // Picks one of 101 frames, one per percent: 0.374 gives frame 37. The same index selects
        // the image and its placement, so archive and table must list frames in the same order.
        const int f = juce::jlimit (0, 100, juce::roundToInt (juce::jlimit (0.0f, 1.0f, knobValues[(size_t) k]) * 100.0f));
        // A frame without a placement is skipped. The frame number is the layer's key, so the
        // frame is fetched and drawn again only after the knob has moved by a whole percent step.
        if (const auto place = knobPlacement[(size_t) k][f]; ! place.isEmpty())
            knobPointerLayers[(size_t) k].draw (
                g, place.getSmallestIntegerContainer().expanded (1),
                [this, k, f] (juce::Graphics& pointer) {
                    drawHalfScale (pointer, knobPointerFrames[(size_t) k].getFrame (f), knobPlacement[(size_t) k][f].getTopLeft());
                },
                (std::uint64_t) f);
    }

    drawArt (g, faderSlotLayer, 1.0f);

    // Same frame selection as for the knobs; here the cap's position along the slot comes from the
    // placement table and not from arithmetic on the value.
    const int f = juce::jlimit (0, 100, juce::roundToInt (juce::jlimit (0.0f, 1.0f, faderValue) * 100.0f));
    if (const auto place = faderPlacement[f]; ! place.isEmpty())
        faderCapLayer.draw (
            g, place.getSmallestIntegerContainer().expanded (1),
            [this, f] (juce::Graphics& cap) { drawHalfScale (cap, faderFrames.getFrame (f), faderPlacement[f].getTopLeft()); },
            (std::uint64_t) f);
}
