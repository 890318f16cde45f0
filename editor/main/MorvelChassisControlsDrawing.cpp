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
    return { chassis::kReelFrames, chassis::kReelColumns, cell[2], cell[3], cell[0], cell[1] };
}
const juce::Colour noLoopColour (chassis::kNoLoopColour), loopColour (chassis::kLoopColour);

template <size_t rows>
FramePlacementTable placementTable (const std::int16_t (&table)[rows][4])
{
    return { table, (int) rows };
}

juce::Font labelFont()
{
    auto font = morvel::getDisplayFont (9.950249f, 0.0f);
    font.setExtraKerningFactor (0.60656714f / font.getHeight());
    return font;
}

bool meets (juce::Graphics& g, juce::Rectangle<float> r)
{
    return g.clipRegionIntersects (r.getSmallestIntegerContainer());
}

void drawStretched (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> designRect, float opacity)
{
    if (image.isNull() || opacity <= 0.0f || ! meets (g, designRect))
        return;
    g.setOpacity (opacity);
    g.drawImage (image, designRect, juce::RectanglePlacement::stretchToFit);
}

// Art kept at twice the design resolution: w x h pixels cover w/2 x h/2 design units.
void drawHalfScale (juce::Graphics& g, const juce::Image& image, juce::Point<float> topLeft)
{
    if (image.isNull())
        return;
    const juce::Rectangle<float> r (topLeft.x, topLeft.y, 0.5f * (float) image.getWidth(), 0.5f * (float) image.getHeight());
    if (meets (g, r))
        g.drawImage (image, r, juce::RectanglePlacement::stretchToFit);
}

juce::Rectangle<int> repaintBoundsOf (const FramePlacementTable& table, juce::Point<float> fallbackCentre, float fallbackRadius)
{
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
        layer->setVariant (0, noLoopColour, 0.2f);
        layer->setVariant (1, loopColour, 0.2f);
    }

    knobPlacement = { placementTable (knob0PointerPlacement), placementTable (knob1PointerPlacement),
                      placementTable (knob2PointerPlacement) };
    faderPlacement = placementTable (faderCapPlacement);
    for (int k = 0; k < 3; ++k)
        knobRepaintBounds[(size_t) k] = repaintBoundsOf (knobPlacement[(size_t) k], knobCentre (k), knobHitRadius);
    faderRepaintBounds = faderPlacement.isEmpty() ? faderBounds.getSmallestIntegerContainer().expanded (2)
                                                  : repaintBoundsOf (faderPlacement, {}, 0.0f);
}

void MorvelChassisControls::timerCallback()
{
    const double now = juce::Time::getMillisecondCounterHiRes() / 1000.0;
    const double dt = lastTickSeconds <= 0.0 ? 1.0 / 60.0 : juce::jlimit (0.0, 0.05, now - lastTickSeconds);
    lastTickSeconds = now;
    advanceAnimation (dt);
}

void MorvelChassisControls::advanceAnimation (double dt)
{
    const float oldFlash = pressFlash, oldFade = loopFade;

    if (loopPressed)
        pressFlash = 0.0f;
    else if (pressFlash < 1.0f)
        pressFlash = juce::jmin (pressFlash + 0.05f, 1.0f);

    const float fadeGoal = hasLoop && hasLoop() ? 1.0f : 0.0f;
    const float fadeStep = (float) (dt / 0.28);
    loopFade = fadeGoal > loopFade ? juce::jmin (fadeGoal, loopFade + fadeStep) : juce::jmax (fadeGoal, loopFade - fadeStep);

    double tempo = 120.0;
    if (context != nullptr && context->hostBpm != nullptr)
        if (const double bpm = context->hostBpm->load (std::memory_order_relaxed); bpm > 1.0)
            tempo = bpm;
    const double hostPosition = getHostPosition ? getHostPosition() : -1.0;

    const int oldFrame = reel.frame (reelFrames);
    const bool active = isLoopActive && isLoopActive();
    const bool pending = isCapturePending && isCapturePending();
    const bool held = hasLoop && hasLoop();
    reel.update (dt, 240.0 / tempo, hostPosition >= 0.0 ? hostPosition * 0.25 : -1.0, held, pending, active);

    syncFromParameters();

    const bool loopArt = loopPressedLoopImage.isValid() && loopReleasedLoopImage.isValid();
    if (pressFlash != oldFlash || (loopFade != oldFade && loopArt))
        repaint (loopRepaintArea.getSmallestIntegerContainer());
    else if (reel.frame (reelFrames) != oldFrame)
        repaint (pressedGlow.destination().getUnion (releasedGlow.destination()).getSmallestIntegerContainer().expanded (1));

    float peak = 0.0f;
    if (context != nullptr && context->outputPeak != nullptr)
        peak = juce::jlimit (0.0f, 1.0f, context->outputPeak->load (std::memory_order_relaxed));
    const float dB = peak > 0.0f ? juce::jmax (-60.0f, 20.0f * std::log10 (peak)) : -60.0f;
    const float level = juce::jlimit (0.0f, 1.0f, (dB + 48.0f) / 48.0f);
    if (level > meterLevel)
        meterLevel = level;
    else
        meterLevel += (level - meterLevel) * 0.18f;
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

void MorvelChassisControls::paintPresetTitle (juce::Graphics& g)
{
    prevStepperBounds = prevStepperArea;
    nextStepperBounds = nextStepperArea;
    if (! meets (g, titleRepaintArea))
        return;

    juce::String name;
    if (context != nullptr && context->presetName)
        name = context->presetName (context->currentPresetIndex);
    g.setColour (textColour);
    const auto font = morvel::getDisplayFont (11.276949f, 0.0882353f);
    g.setFont (font);
    {
        // A name wider than the box (an expansion preset's file name) is narrowed to fit, so it
        // never runs under the arrows.
        juce::Graphics::ScopedSaveState state (g);
        const float width = morvel::textWidth (font, name);
        if (width > titleTextBox.getWidth())
            g.addTransform (juce::AffineTransform::scale (titleTextBox.getWidth() / width, 1.0f, titleTextBox.getCentreX(),
                                                          titleTextBox.getCentreY()));
        g.drawText (name, titleTextBox.withSizeKeepingCentre (juce::jmax (width, titleTextBox.getWidth()), titleTextBox.getHeight()),
                    juce::Justification::centred, false);
    }

    for (int side = 0; side < 2; ++side)
    {
        const auto c = side == 0 ? prevChevron : nextChevron;
        const float dx = side == 0 ? chevronHalfWidth : -chevronHalfWidth;
        juce::Path chevron;
        chevron.startNewSubPath (c.x + dx, c.y - chevronHalfHeight);
        chevron.lineTo (c.x - dx, c.y);
        chevron.lineTo (c.x + dx, c.y + chevronHalfHeight);
        g.setColour (morvel::lightenColour (juce::Colour (0xffb4b8be), hoveredStepper == side ? 1.0f : 0.0f));
        g.strokePath (chevron, juce::PathStrokeType (chevronStroke, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}

void MorvelChassisControls::paintLoopButton (juce::Graphics& g)
{
    if (! meets (g, loopRepaintArea))
        return;

    const float flash = juce::jlimit (0.0f, 1.0f, pressFlash);
    const float e = 1.0f - std::pow (1.0f - flash, 3.0f);
    float c = 0.0f;
    if (loopPressedLoopImage.isValid() && loopReleasedLoopImage.isValid())
    {
        const float f = juce::jlimit (0.0f, 1.0f, loopFade);
        c = f * f * (3.0f - 2.0f * f);
    }

    if (e < 1.0f)
    {
        const auto r = pressedImageArt * S;
        drawStretched (g, loopPressedImage, r, (1.0f - c) * (1.0f - e));
        drawStretched (g, loopPressedLoopImage, r, c * (1.0f - e));
        pressedGlow.draw (g, reel.position, 1.0f - e, c);
    }
    if (e > 0.0f)
    {
        const auto r = releasedImageArt * S;
        drawStretched (g, loopReleasedImage, r, (1.0f - c) * e);
        drawStretched (g, loopReleasedLoopImage, r, c * e);
        releasedGlow.draw (g, reel.position, e, c);
    }
    g.setOpacity (1.0f);
}

void MorvelChassisControls::paintMeter (juce::Graphics& g)
{
    if (! meets (g, meterArea))
        return;
    for (int i = 0; i < chassis::kMeterLedCount; ++i)
    {
        const auto led = chassis::meterLed (i).toDesign();
        const juce::Colour base (i == 0 ? 0xffff4438u : i <= 3 ? 0xffffd228u : 0xff3cdc82u);
        const bool lit = chassis::kMeterLedCount - 1 - i < meterLitCount; // the bottom ones light first
        if (! lit)
        {
            g.setColour (base.withBrightness (base.getBrightness() * 0.13f));
            g.fillEllipse (led);
            continue;
        }
        g.setColour (base);
        g.fillEllipse (led);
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
    const auto font = labelFont();
    g.setFont (font);
    g.setColour (textColour);
    if (meets (g, faderLabelBox))
        g.drawText ("LOOP DRY/WET", faderLabelBox, juce::Justification::centred, false);

    drawStretched (g, knobPanel, knobPanelArt * S, 1.0f);
    g.setOpacity (1.0f);

    static const char* const labels[3] = { "LOOP VOL", "FILTER", "MIX" };
    g.setColour (textColour);
    for (int k = 0; k < 3; ++k)
    {
        const auto box = chassis::knobLabel (k).toDesign();
        if (meets (g, box))
            g.drawText (labels[k], box, juce::Justification::centred, false);
    }

    drawHalfScale (g, cablePlug, cablePlugAt);
    drawHalfScale (g, knobCaps, knobCapsAt);

    for (int k = 0; k < 3; ++k)
    {
        const int f = juce::jlimit (0, 100, juce::roundToInt (juce::jlimit (0.0f, 1.0f, knobValues[(size_t) k]) * 100.0f));
        const auto place = knobPlacement[(size_t) k][f];
        if (! place.isEmpty() && meets (g, place))
            drawHalfScale (g, knobPointerFrames[(size_t) k].getFrame (f), place.getTopLeft());
    }

    drawHalfScale (g, faderSlot, faderSlotAt);

    const int f = juce::jlimit (0, 100, juce::roundToInt (juce::jlimit (0.0f, 1.0f, faderValue) * 100.0f));
    if (const auto place = faderPlacement[f]; ! place.isEmpty() && meets (g, place))
        drawHalfScale (g, faderFrames.getFrame (f), place.getTopLeft());
}
