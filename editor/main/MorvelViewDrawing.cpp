#include "editor/main/MorvelView.h"

#include "editor/main/MorvelViewLayout.h"
#include "editor/shell/EditorContext.h"

#include <cmath>

namespace layout = morvel::mainview;

namespace
{
namespace colours
{
const juce::Colour text { 0xffd9d9d9 };
const juce::Colour on { 0xc955f668 };
const juce::Colour off { 0xff525457 };
const juce::Colour muteOn { 0xffff3535 };
const juce::Colour muteOff { 0xff505153 };
const juce::Colour playIcon { 0xffd9dbe0 };
const juce::Colour rec { 0xffff2e1a };
const juce::Colour separator { 0xff2b2b2b };
const juce::Colour tileBackground { 0xff010101 };
const juce::Colour strip { 0xffd9d9d9 };
const juce::Colour engines[6] = { juce::Colour (0xffff4061), juce::Colour (0xffff9342), juce::Colour (0xffffc900),
                                  juce::Colour (0xff00e1a8), juce::Colour (0xff4589ff), juce::Colour (0xffdc4aff) };
} // namespace colours

const char* const engineNames[6] = { "GRAIN", "ECHO", "SPACE", "VINYL", "REV", "DRIVE" };
const char* const lengthNames[7] = { "1/16", "1/8", "1/4", "1/2", "1", "2", "4" };

juce::Colour dim (juce::Colour c)
{
    return c.withBrightness (juce::jmin (c.getBrightness() * 0.38f, 1.0f));
}

juce::Colour withAlphaScaled (juce::Colour c, float factor)
{
    return c.withAlpha (juce::jlimit (0, 255, juce::roundToInt (255.0f * c.getFloatAlpha() * factor)) / 255.0f);
}

void drawTextAt (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                 juce::Justification justification = juce::Justification::centredLeft)
{
    g.drawText (text, area, justification, false);
}

// An open chevron pointing left or right, its tip or open ends at x.
void drawStepperArrow (juce::Graphics& g, float x, bool pointsLeft, float hover)
{
    const float w = layout::stepperArrowWidth, h = layout::stepperArrowHalfHeight, cy = layout::stepperArrowCentreY;
    const float tip = pointsLeft ? x : x + w, ends = pointsLeft ? x + w : x;
    juce::Path chevron;
    chevron.startNewSubPath (ends, cy - h);
    chevron.lineTo (tip, cy);
    chevron.lineTo (ends, cy + h);
    g.setColour (colours::text.withAlpha (0.52f + 0.48f * juce::jlimit (0.0f, 1.0f, hover)));
    g.strokePath (chevron, juce::PathStrokeType (layout::stepperArrowStroke, juce::PathStrokeType::curved,
                                                 juce::PathStrokeType::rounded));
}
} // namespace

void MorvelView::paint (juce::Graphics& g)
{
    refreshState();
    g.reduceClipRegion (layout::paintClip.getSmallestIntegerContainer());

    g.setColour (colours::separator);
    for (const auto& r : layout::separators)
        g.fillRect (r);

    drawUpperStrip (g);
    drawLowerStrip (g);
    drawTiles (g);
}

void MorvelView::drawStepper (juce::Graphics& g, const juce::String& label, const juce::String& value, float x,
                              int firstId, juce::Rectangle<float>& prev, juce::Rectangle<float>& valueBounds,
                              juce::Rectangle<float>& next)
{
    const auto font = layout::smallFont();
    const auto w = [&font] (const juce::String& t) { return morvel::textWidth (font, t); };
    const float arrow = layout::stepperArrowWidth;

    drawStepperArrow (g, x, true, hoverAmounts[(size_t) firstId]);

    g.setFont (font);
    g.setColour (morvel::lightenColour (colours::text, hoverAmounts[(size_t) firstId + 1]));
    const float lx = x + arrow + layout::stepperGap;
    drawTextAt (g, label, { lx, layout::upperTextY, w (label) + layout::stepperTextPad, layout::upperTextHeight });
    const float vx = lx + w (label) + layout::valueOffset - w ("AUTOPLAY:");
    drawTextAt (g, value, { vx, layout::upperTextY, w (value) + layout::stepperTextPad, layout::upperTextHeight });

    const float rx = vx + w (value) + layout::stepperGap;
    drawStepperArrow (g, rx, false, hoverAmounts[(size_t) firstId + 2]);

    const float m1 = (x + arrow + lx) / 2.0f;
    const float m2 = (vx + w (value) + rx) / 2.0f;
    const float left = x - layout::stepperHitMargin, right = rx + arrow + layout::stepperHitMargin;
    prev = { left, layout::stepperHitY, m1 - left, layout::stepperHitHeight };
    valueBounds = { m1, layout::stepperHitY, m2 - m1, layout::stepperHitHeight };
    next = { m2, layout::stepperHitY, right - m2, layout::stepperHitHeight };
    stepperEndX = rx + arrow;
}

void MorvelView::drawUpperStrip (juce::Graphics& g)
{
    const auto font = layout::smallFont();
    const auto w = [&font] (const juce::String& t) { return morvel::textWidth (font, t); };
    const auto row = [] (float x, float width) { return juce::Rectangle<float> (x, layout::upperTextY, width, layout::upperTextHeight); };
    g.setFont (font);

    g.setColour (morvel::lightenColour (colours::playIcon, hoverAmounts[0]));
    if (loopPlaying)
    {
        g.fillRect (juce::Rectangle<float> (layout::playIconX, 107.13101f, 1.3266999f, 7.2968493f));
        g.fillRect (juce::Rectangle<float> (69.98341f, 107.13101f, 1.3266999f, 7.2968493f));
    }
    else
    {
        juce::Path triangle;
        triangle.addTriangle (layout::playIconX, 106.79934f, layout::playIconX, 114.75954f, 72.63682f, 110.779434f);
        g.fillPath (triangle);
    }
    g.setColour (morvel::lightenColour (colours::text, hoverAmounts[0]));
    drawTextAt (g, loopPlaying ? "PAUSE" : "PLAY", row (layout::playTextX, 260.0f));

    g.setColour (morvel::lightenColour (colours::text, hoverAmounts[1]));
    drawTextAt (g, "AUTOPLAY:", row (layout::autoplayLabelX, 260.0f));
    g.setColour (morvel::lightenColour (autoplayOn ? colours::on : colours::off, hoverAmounts[1]));
    drawTextAt (g, autoplayOn ? "ON" : "OFF", row (layout::autoplayValueX, 90.0f));

    g.setFont (layout::recFont());
    g.setColour (colours::rec);
    drawTextAt (g, "REC", layout::recText);
    if (recDotImage.isValid())
    {
        const float u = (0.5f - 0.5f * std::cos (animClock)) * -layout::recDotPulse;
        const auto& dot = layout::recDot;
        const float s = juce::jmax (dot.getWidth() + 2.0f * u, 0.0f);
        g.drawImage (recDotImage, { dot.getX() - u, dot.getY() - u, s, s }, juce::RectanglePlacement::stretchToFit);
    }
    g.setFont (font);

    const float gap = 58.04312f - w ("PLAY");
    if (! loopAvailable)
    {
        shapePrevBounds = shapeValueBounds = shapeNextBounds = {};
        regionPrevBounds = regionValueBounds = regionNextBounds = {};
    }
    else
    {
        drawStepper (g, "SHAPE:", juce::String ((getShapeIndex ? shownShapeIndex : 0) + 1),
                     layout::autoplayValueX + w ("OFF") + gap, 10, shapePrevBounds, shapeValueBounds, shapeNextBounds);
        if (getRegionCount && shownRegionCount > 1)
            drawStepper (g, "REGION:", juce::String (getCurrentRegion ? shownRegion : 1), stepperEndX + gap, 13,
                         regionPrevBounds, regionValueBounds, regionNextBounds);
        else
            regionPrevBounds = regionValueBounds = regionNextBounds = {};
    }

    lowCutBounds = {};
    const float f = 1.0f - popupAlpha;
    if (loopAvailable && f > 0.001f)
    {
        const float x = stepperEndX + gap;
        g.setColour (withAlphaScaled (morvel::lightenColour (colours::text, hoverAmounts[16]), f));
        drawTextAt (g, "LOW CUT:", row (x, 260.0f));
        const float vx = x + w ("LOW CUT:") + layout::valueOffset - w ("AUTOPLAY:");
        g.setColour (withAlphaScaled (morvel::lightenColour (lowCutOn ? colours::on : colours::off, hoverAmounts[16]), f));
        drawTextAt (g, lowCutOn ? "ON" : "OFF", row (vx, 90.0f));
        if (f > 0.5f)
            lowCutBounds = { x - layout::buttonPad / 2.0f, layout::upperButtonY,
                             vx + w ("OFF") - x + layout::buttonPad, layout::upperButtonHeight };
    }

    if (popupAlpha > 0.001f)
    {
        const auto label = popupLabel + ":";
        const float x = loopAvailable ? stepperEndX + gap : layout::readoutX;
        g.setColour (colours::text.withAlpha (popupAlpha));
        drawTextAt (g, label, row (x, 360.0f));
        g.setColour (withAlphaScaled (colours::on, popupAlpha));
        drawTextAt (g, popupValue, row (x + w (label) + layout::valueOffset - w ("AUTOPLAY:"), 360.0f));
    }
}

void MorvelView::drawLowerStrip (juce::Graphics& g)
{
    const auto shade = [this] (juce::Colour c) { return loopAvailable ? c : dim (c); };
    const auto hover = [this] (int id) { return loopAvailable ? hoverAmounts[(size_t) id] : 0.0f; };
    const auto row = [] (float x, float width) { return juce::Rectangle<float> (x, layout::lowerTextY, width, layout::lowerTextHeight); };
    const auto font = layout::largeFont();
    g.setFont (font);

    const int n = juce::jlimit (-12, 12, (int) std::lround (pitchNormalised * 24.0f - 12.0f));
    g.setColour (shade (colours::text));
    drawTextAt (g, n > 0 ? "+" + juce::String (n) : juce::String (n), row (layout::pitchValueX, 100.0f));
    const auto knob = layout::geo::kPitchKnob;
    morvel::drawKnob (g, knob.x, knob.y, knob.width, pitchNormalised,
                      shade (colours::text), {}, false);
    g.setColour (shade (colours::text));
    drawTextAt (g, "PITCH", row (layout::pitchLabelX, 200.0f));

    const auto length = juce::String (lengthNames[lengthIndex]) + (lengthIndex >= 5 ? " BARS" : " BAR");
    const float lw = morvel::textWidth (font, "1/16 BARS") + 13.266998f;
    g.setColour (shade (morvel::lightenColour (colours::text, hover (2))));
    drawTextAt (g, length, row (lengthCentreX - lw / 2.0f, lw), juce::Justification::centred);

    struct Switch
    {
        const char* name;
        bool isOn;
        juce::Colour onColour, offColour;
    };
    const Switch switches[3] = { { "REV", reverseOn, colours::on, colours::off },
                                 { "FX", fxSendOn, colours::on, colours::off },
                                 { "MUTE", muteOn, colours::muteOn, colours::muteOff } };
    for (int i = 0; i < 3; ++i)
    {
        const auto& s = switches[i];
        const auto c = s.isOn ? s.onColour : morvel::lightenColour (s.offColour, hover (3 + i));
        g.setColour (shade (c));
        drawTextAt (g, s.name, row (layout::switchTextX[i], layout::switchTextWidth[i]));
    }

    const auto& handle = loopAvailable || ! dragHandleDimImage.isValid() ? dragHandleImage : dragHandleDimImage;
    if (handle.isValid())
        g.drawImage (handle, layout::dragHandleHit, juce::RectanglePlacement::centred);
}

void MorvelView::drawTiles (juce::Graphics& g)
{
    g.setFont (layout::tileNameFont());
    for (int i = 0; i < 6; ++i)
    {
        const auto tile = tileBounds (i);
        const bool enabled = context != nullptr && context->engineEnabled[(size_t) i];
        const auto colour = colours::engines[i];

        g.setColour (colours::tileBackground);
        g.fillRoundedRectangle (tile, layout::tileCorner);
        if (i == hoveredTile)
        {
            g.setColour (colour.withAlpha (enabled ? 0.13f : 0.05f));
            g.fillRoundedRectangle (tile, layout::tileCorner);
        }
        const auto line = enabled ? colour : colour.withAlpha ((juce::uint8) 0x52);
        g.setColour (line);
        g.drawRoundedRectangle (tile, layout::tileCorner, layout::tileOutline);
        drawTextAt (g, engineNames[i], { tile.getX(), tile.getY() + layout::tileNameOffsetY, layout::tileSize, layout::tileNameHeight },
                    juce::Justification::centred);
    }

    const auto strip = layout::openFxStrip;
    g.setColour (colours::tileBackground);
    g.fillRoundedRectangle (strip, layout::openFxStripCorner);
    if (fxStripHovered)
    {
        g.setColour (colours::strip.withAlpha ((juce::uint8) 0x21));
        g.fillRoundedRectangle (strip, layout::openFxStripCorner);
    }
    g.setColour (colours::strip);
    g.drawRoundedRectangle (strip, layout::openFxStripCorner, layout::openFxStripOutline);
    g.setFont (layout::stripFont());
    drawTextAt (g, "OPEN FX ENGINE", strip, juce::Justification::centred);
}
