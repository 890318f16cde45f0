/*
 * Paints the loop panel as cached sections, each rendered again when the numbers in its layer key
 * change. A paint first polls the state, then builds the settings key, measures the settings row
 * from it, and finally draws the sections from left to right and top to bottom. Measuring also
 * writes the click rectangles that the mouse handlers test, so painting is what keeps input in
 * step with the texts shown. When a drawing function starts to read another piece of state, that
 * state has to join the section's key, or the old picture stays on screen.
 */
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
// Not opaque: alpha 0xc9 is 201 of 255. Fades therefore multiply this alpha instead of replacing
// it.
const juce::Colour on { 0xc955f668 };
const juce::Colour off { 0xff525457 };
const juce::Colour muteOn { 0xffff3535 };
const juce::Colour muteOff { 0xff505153 };
const juce::Colour playIcon { 0xffd9dbe0 };
const juce::Colour rec { 0xffff2e1a };
const juce::Colour separator { 0xff2b2b2b };
const juce::Colour tileBackground { 0xff010101 };
const juce::Colour strip { 0xffd9d9d9 };
// Indexed by engine number, in the same order as engineNames, so the two tables have to change
// together.
const juce::Colour engines[6] = { juce::Colour (0xffff4061), juce::Colour (0xffff9342), juce::Colour (0xffffc900),
                                  juce::Colour (0xff00e1a8), juce::Colour (0xff4589ff), juce::Colour (0xffdc4aff) };
} // namespace colours

const char* const engineNames[6] = { "GRAIN", "ECHO", "SPACE", "VINYL", "REV", "DRIVE" };
// Indexed by lengthIndex, 0..6; the word BAR or BARS is added where the text is drawn.
const char* const lengthNames[7] = { "1/16", "1/8", "1/4", "1/2", "1", "2", "4" };

juce::Colour dim (juce::Colour c)
{
    // Keeps hue, saturation and alpha and takes brightness to 38%: the text grey 0xd9 (217)
    // becomes about 82.
    return c.withBrightness (juce::jmin (c.getBrightness() * 0.38f, 1.0f));
}

juce::Colour withAlphaScaled (juce::Colour c, float factor)
{
    // Multiplies the colour's own alpha, rounded to a whole step of 255. An alpha of 201 with
    // factor 0.25 gives 50.25, so 50; factor 1 leaves it at 201.
    return c.withAlpha (juce::jlimit (0, 255, juce::roundToInt (255.0f * c.getFloatAlpha() * factor)) / 255.0f);
}

void drawTextAt (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                 juce::Justification justification = juce::Justification::centredLeft)
{
    // The last argument turns the ellipsis off, so text wider than its area is cut short without a
    // mark. Callers pass either a measured width or one with plenty of room.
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
    // At rest the arrow has alpha 0.52; full hover brings it to 1.0. The clamp keeps alpha within
    // that range whatever the hover value.
    g.setColour (colours::text.withAlpha (0.52f + 0.48f * juce::jlimit (0.0f, 1.0f, hover)));
    g.strokePath (chevron, juce::PathStrokeType (layout::stepperArrowStroke, juce::PathStrokeType::curved,
                                                 juce::PathStrokeType::rounded));
}

juce::Rectangle<float> upperRow (float x, float width)
{
    return { x, layout::upperTextY, width, layout::upperTextHeight };
}

juce::String shapeText (const MorvelView& v)
{
    // The shape index counts from 0 and is shown from 1, so 0..7 reads as 1..8. Without the
    // callback the text is "1".
    return juce::String ((v.getShapeIndex ? v.shownShapeIndex : 0) + 1);
}

juce::String regionText (const MorvelView& v)
{
    // The region is already 1-based, so unlike the shape nothing is added.
    return juce::String (v.getCurrentRegion ? v.shownRegion : 1);
}

// A string's hash as two exact halves for a layer key.
std::pair<double, double> keyHalves (const juce::String& s)
{
    // A double holds whole numbers exactly only up to 53 bits, so a 64-bit hash in one double
    // could lose its low bits and make two texts look the same. Each 32-bit half fits.
    const auto h = (juce::uint64) s.hashCode64();
    return { (double) (h >> 32), (double) (h & 0xffffffffu) };
}

// The component rectangle that a section's layer covers: its repaint band within the paint clip.
juce::Rectangle<int> layerArea (juce::Rectangle<float> band)
{
    return band.getSmallestIntegerContainer().getIntersection (layout::paintClip.getSmallestIntegerContainer());
}

// The part of the upper strip's band between two x positions of text, with room for the ink
// of the glyphs at either end.
juce::Rectangle<int> upperStripSpan (float left, float right)
{
    const auto band = layout::upperStripRepaintArea (morvel::kEditorWidth);
    return layerArea (band.withLeft (left - 2.0f).withRight (right + 2.0f));
}

void drawRecText (juce::Graphics& g)
{
    g.setFont (layout::recFont());
    g.setColour (colours::rec);
    drawTextAt (g, "REC", layout::recText);
}
} // namespace

void MorvelView::paint (juce::Graphics& g)
{
    // Polling comes first so that the keys, the layout and the drawing below all see the same
    // state.
    refreshState();
    const auto settings = settingsKey();
    // Done before the clip test, because the click rectangles must follow the state even when the
    // area being painted misses the panel.
    layOutSettings (settings);
    // Every part lies inside the panel's clip, and each layer is clipped to it: nothing
    // outside it is drawn, so an area outside it costs nothing.
    if (! g.clipRegionIntersects (layout::paintClip.getSmallestIntegerContainer()))
        return;

    // The separators go under the layers, which are drawn over them.
    g.setColour (colours::separator);
    for (const auto& r : layout::separators)
        g.fillRect (r);

    // Drawn in the order of the sections' parts; the REC dot lies between the transport
    // texts and the settings that follow them.
    static const auto transportArea =
        upperStripSpan (layout::playIconX, layout::autoplayValueX + morvel::textWidth (layout::smallFont(), "OFF"));
    // Both spans are statics, worked out in the first paint and kept, since they depend only on
    // fixed texts, fonts and positions. The transport's is measured with "OFF", so switching
    // AUTOPLAY does not change the layer's size.
    static const auto recArea =
        upperStripSpan (layout::recText.getX(), layout::recText.getX() + morvel::textWidth (layout::recFont(), "REC"));
    transportLayer.draw (g, transportArea, [this] (juce::Graphics& l) { drawTransport (l); },
                         morvel::layerKey ({ loopPlaying ? 1.0 : 0.0, autoplayOn ? 1.0 : 0.0, hoverAmounts[0], hoverAmounts[1] }));
    // The text has no state, so no key is passed.
    recLayer.draw (g, recArea, [] (juce::Graphics& l) { drawRecText (l); });
    // The dot changes with animClock, so it is drawn directly instead of through a layer, and
    // skipped when the clip does not touch its own small area.
    if (g.clipRegionIntersects (layout::recDotRepaintArea.getSmallestIntegerContainer()))
        drawRecDot (g);
    // The key is the one the layout was made with, so the cached picture and the places it was
    // drawn at change together.
    settingsLayer.draw (g, settingsPlaces.area, [this] (juce::Graphics& l) { drawSettings (l); }, settings);

    // Without a loop the strip shows no hover, so the key uses 0 as well; otherwise a fading hover
    // amount would redraw an unchanged picture. drawLowerStrip applies the same rule.
    const auto hover = [this] (int id) { return loopAvailable ? (double) hoverAmounts[(size_t) id] : 0.0; };
    const auto lower = layout::lowerStripRepaintArea (getWidth());
    lowerStripLayer.draw (g, layerArea (lower.withLeft (layout::pitchValueX - 2.0f)), [this] (juce::Graphics& l) { drawLowerStrip (l); },
                          morvel::layerKey ({ loopAvailable ? 1.0 : 0.0, pitchNormalised, (double) lengthIndex, reverseOn ? 1.0 : 0.0,
                                              fxSendOn ? 1.0 : 0.0, muteOn ? 1.0 : 0.0, hover (2), hover (3), hover (4), hover (5) }));

    tilesLayer.draw (g, layerArea (layout::tileRepaintArea), [this] (juce::Graphics& l) { drawTiles (l); }, tilesKey());
}

// Holds what the tiles are drawn from: the twelve glide offsets, the six enabled flags and the two
// hover states. Without a context the offsets count as 0 and the engines as off. During a glide
// the offsets change, so the layer is redrawn at each new position.
std::uint64_t MorvelView::tilesKey() const
{
    const auto offset = [this] (size_t i) { return context != nullptr ? (double) context->tileOffsets[i] : 0.0; };
    const auto enabled = [this] (size_t i) { return context != nullptr && context->engineEnabled[i] ? 1.0 : 0.0; };
    return morvel::layerKey ({ offset (0), offset (1), offset (2), offset (3), offset (4), offset (5), offset (6), offset (7),
                               offset (8), offset (9), offset (10), offset (11), enabled (0), enabled (1), enabled (2),
                               enabled (3), enabled (4), enabled (5), (double) hoveredTile, fxStripHovered ? 1.0 : 0.0 });
}

// One key serves two purposes: it tells layOutSettings when to measure again and the settings
// layer when to redraw. Hover amounts and the LOW CUT state affect only the colours and the ON/OFF
// text, but being in the key they also run the layout again. Texts enter as hashes, since the key
// is made of numbers.
std::uint64_t MorvelView::settingsKey() const
{
    const auto shape = keyHalves (shapeText (*this)), region = keyHalves (regionText (*this));
    const auto label = keyHalves (popupLabel), value = keyHalves (popupValue);
    const bool regionShown = getRegionCount && shownRegionCount > 1;
    const auto h = [this] (int id) { return (double) hoverAmounts[(size_t) id]; };
    return morvel::layerKey ({ loopAvailable ? 1.0 : 0.0, shape.first, shape.second, regionShown ? 1.0 : 0.0, region.first,
                               region.second, h (10), h (11), h (12), h (13), h (14), h (15), h (16), lowCutOn ? 1.0 : 0.0,
                               popupAlpha, label.first, label.second, value.first, value.second });
}

// Lays out arrow, label, value and arrow from x rightwards, and writes the three click rectangles
// through the references. It also moves stepperEndX to the right edge of the last arrow, which is
// where the next item is placed from, so steppers must be placed in their order on screen.
MorvelView::StepperPlace MorvelView::placeStepper (const juce::String& label, const juce::String& value, float x,
                                                   juce::Rectangle<float>& prev, juce::Rectangle<float>& valueBounds,
                                                   juce::Rectangle<float>& next)
{
    const auto font = layout::smallFont();
    const auto w = [&font] (const juce::String& t) { return morvel::textWidth (font, t); };
    const float arrow = layout::stepperArrowWidth;

    StepperPlace place;
    place.x = x;
    place.labelX = x + arrow + layout::stepperGap;
    // Gives each label the same space before its value as AUTOPLAY has: its value starts 66.33
    // after its label (201.33 - 134.99), and taking off the width of "AUTOPLAY:" leaves just the
    // space.
    place.valueX = place.labelX + w (label) + layout::valueOffset - w ("AUTOPLAY:");
    place.nextX = place.valueX + w (value) + layout::stepperGap;

    // The click rectangles meet halfway between arrow and text, so they neither overlap nor leave
    // a gap. An arrow's area is 3.98 + 4.31 + 3.98 = 12.27 wide; the middle one covers label and
    // value together.
    const float m1 = (x + arrow + place.labelX) / 2.0f;
    const float m2 = (place.valueX + w (value) + place.nextX) / 2.0f;
    const float left = x - layout::stepperHitMargin, right = place.nextX + arrow + layout::stepperHitMargin;
    prev = { left, layout::stepperHitY, m1 - left, layout::stepperHitHeight };
    valueBounds = { m1, layout::stepperHitY, m2 - m1, layout::stepperHitHeight };
    next = { m2, layout::stepperHitY, right - m2, layout::stepperHitHeight };
    stepperEndX = place.nextX + arrow;
    return place;
}

// The steppers' and LOW CUT's click rectangles and the places of the settings' texts, worked
// out again only when what they depend on (key) changes.
void MorvelView::layOutSettings (std::uint64_t key)
{
    // The placed flag is needed because any number, 0 included, may be a real key; placedKey alone
    // could not tell "never laid out" from a match.
    if (placed && key == placedKey)
        return;
    placed = true;
    placedKey = key;

    const auto font = layout::smallFont();
    const auto w = [&font] (const juce::String& t) { return morvel::textWidth (font, t); };
    // The space between the end of "PLAY" and the AUTOPLAY label: the two texts start 134.99 -
    // 76.95 = 58.04 apart, less the width of "PLAY". The items that follow are spaced by the same
    // amount.
    const float gap = 58.04312f - w ("PLAY");
    auto& p = settingsPlaces;
    p = {};
    if (! loopAvailable)
    {
        // Empty rectangles contain no point, so the hidden steppers cannot be hit. stepperEndX
        // keeps its old value here, which is why the code below reads it only when a loop exists.
        shapePrevBounds = shapeValueBounds = shapeNextBounds = {};
        regionPrevBounds = regionValueBounds = regionNextBounds = {};
    }
    else
    {
        // SHAPE comes before REGION because REGION starts from the stepperEndX that this call
        // leaves behind.
        p.shape = placeStepper ("SHAPE:", shapeText (*this), layout::autoplayValueX + w ("OFF") + gap, shapePrevBounds,
                                shapeValueBounds, shapeNextBounds);
        p.regionShown = getRegionCount && shownRegionCount > 1;
        if (p.regionShown)
            p.region = placeStepper ("REGION:", regionText (*this), stepperEndX + gap, regionPrevBounds, regionValueBounds,
                                     regionNextBounds);
        else
            regionPrevBounds = regionValueBounds = regionNextBounds = {};
    }

    lowCutBounds = {};
    // With a loop, LOW CUT and the read-out share one place and cross-fade. At popupAlpha 0.6 LOW
    // CUT is still drawn, at 0.4 of its alpha, but has no click rectangle; at 0.3 it has 0.7 and
    // can be clicked.
    const float f = 1.0f - popupAlpha;
    p.lowCutShown = loopAvailable && f > 0.001f;
    if (p.lowCutShown)
    {
        p.lowCutX = stepperEndX + gap;
        p.lowCutValueX = p.lowCutX + w ("LOW CUT:") + layout::valueOffset - w ("AUTOPLAY:");
        // Half of buttonPad lies on either side of the text. The width is measured with "OFF" in
        // both states, so a click does not resize the button.
        if (f > 0.5f)
            lowCutBounds = { p.lowCutX - layout::buttonPad / 2.0f, layout::upperButtonY,
                             p.lowCutValueX + w ("OFF") - p.lowCutX + layout::buttonPad, layout::upperButtonHeight };
    }
    // Without a loop there are no steppers to follow, so the read-out takes its fixed place.
    p.readoutX = loopAvailable ? stepperEndX + gap : layout::readoutX;
    p.readoutValueX = p.readoutX + w (popupLabel + ":") + layout::valueOffset - w ("AUTOPLAY:");

    const bool readout = popupAlpha > 0.001f;
    float right = loopAvailable ? stepperEndX : 0.0f;
    if (p.lowCutShown)
        right = juce::jmax (right, p.lowCutValueX + w ("OFF"));
    if (readout)
        right = juce::jmax (right, p.readoutValueX + w (popupValue));
    // The area runs from the first visible text to the furthest right one, and is empty when there
    // is neither a loop nor a read-out.
    p.area = loopAvailable || readout ? upperStripSpan (loopAvailable ? p.shape.x : p.readoutX, right) : juce::Rectangle<int>();
}

// Three hover ids in a row belong to a stepper: firstId for the left arrow, the next for label and
// value, the one after for the right arrow. SHAPE uses 10..12 and REGION 13..15.
void MorvelView::drawStepper (juce::Graphics& g, const StepperPlace& place, const juce::String& label,
                              const juce::String& value, int firstId) const
{
    const auto font = layout::smallFont();
    const auto w = [&font] (const juce::String& t) { return morvel::textWidth (font, t); };

    drawStepperArrow (g, place.x, true, hoverAmounts[(size_t) firstId]);
    g.setFont (font);
    g.setColour (morvel::lightenColour (colours::text, hoverAmounts[(size_t) firstId + 1]));
    drawTextAt (g, label, { place.labelX, layout::upperTextY, w (label) + layout::stepperTextPad, layout::upperTextHeight });
    drawTextAt (g, value, { place.valueX, layout::upperTextY, w (value) + layout::stepperTextPad, layout::upperTextHeight });
    drawStepperArrow (g, place.nextX, false, hoverAmounts[(size_t) firstId + 2]);
}

void MorvelView::drawTransport (juce::Graphics& g) const
{
    g.setFont (layout::smallFont());
    g.setColour (morvel::lightenColour (colours::playIcon, hoverAmounts[0]));
    if (loopPlaying)
    {
        // The bars and the triangle are both centred on y = 110.78 and start at the same x, so the
        // icon does not jump when playback toggles.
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
    drawTextAt (g, loopPlaying ? "PAUSE" : "PLAY", upperRow (layout::playTextX, 260.0f));

    g.setColour (morvel::lightenColour (colours::text, hoverAmounts[1]));
    drawTextAt (g, "AUTOPLAY:", upperRow (layout::autoplayLabelX, 260.0f));
    g.setColour (morvel::lightenColour (autoplayOn ? colours::on : colours::off, hoverAmounts[1]));
    drawTextAt (g, autoplayOn ? "ON" : "OFF", upperRow (layout::autoplayValueX, 90.0f));
}

void MorvelView::drawRecDot (juce::Graphics& g) const
{
    if (! recDotImage.isValid())
        return;
    // u runs from 0 to -0.81 and back as the cosine turns. At animClock 0 the dot has its full
    // size; at pi it is 1.63 smaller and its corner has moved in by 0.81, which keeps the centre
    // still. At 0.05 per tick one pulse takes about 126 ticks.
    const float u = (0.5f - 0.5f * std::cos (animClock)) * -layout::recDotPulse;
    const auto& dot = layout::recDot;
    const float s = juce::jmax (dot.getWidth() + 2.0f * u, 0.0f);
    g.drawImage (recDotImage, { dot.getX() - u, dot.getY() - u, s, s }, juce::RectanglePlacement::stretchToFit);
}

// Measures nothing itself: it relies on layOutSettings having run for the current state, and takes
// from it which parts are shown.
void MorvelView::drawSettings (juce::Graphics& g) const
{
    const auto& p = settingsPlaces;
    g.setFont (layout::smallFont());
    if (loopAvailable)
    {
        drawStepper (g, p.shape, "SHAPE:", shapeText (*this), 10);
        if (p.regionShown)
            drawStepper (g, p.region, "REGION:", regionText (*this), 13);
    }

    const float f = 1.0f - popupAlpha;
    if (p.lowCutShown)
    {
        g.setColour (withAlphaScaled (morvel::lightenColour (colours::text, hoverAmounts[16]), f));
        drawTextAt (g, "LOW CUT:", upperRow (p.lowCutX, 260.0f));
        g.setColour (withAlphaScaled (morvel::lightenColour (lowCutOn ? colours::on : colours::off, hoverAmounts[16]), f));
        drawTextAt (g, lowCutOn ? "ON" : "OFF", upperRow (p.lowCutValueX, 90.0f));
    }

    if (popupAlpha > 0.001f)
    {
        // The label's colour is opaque, so its alpha can simply be set; the value's is translucent
        // and has to be scaled.
        g.setColour (colours::text.withAlpha (popupAlpha));
        drawTextAt (g, popupLabel + ":", upperRow (p.readoutX, 360.0f));
        g.setColour (withAlphaScaled (colours::on, popupAlpha));
        drawTextAt (g, popupValue, upperRow (p.readoutValueX, 360.0f));
    }
}

void MorvelView::drawLowerStrip (juce::Graphics& g) const
{
    // Without a loop every colour in the strip goes through dim, so the whole strip looks
    // inactive.
    const auto shade = [this] (juce::Colour c) { return loopAvailable ? c : dim (c); };
    const auto hover = [this] (int id) { return loopAvailable ? hoverAmounts[(size_t) id] : 0.0f; };
    const auto row = [] (float x, float width) { return juce::Rectangle<float> (x, layout::lowerTextY, width, layout::lowerTextHeight); };
    const auto font = layout::largeFont();
    g.setFont (font);

    // Turns 0..1 back into whole steps of -12..12: 0.5 gives 0 and 0.75 gives 18 - 12 = 6, shown
    // as "+6". Negative numbers bring their own sign. The knob below uses the unrounded value, so
    // it can move while the number stays.
    const int n = juce::jlimit (-12, 12, (int) std::lround (pitchNormalised * 24.0f - 12.0f));
    g.setColour (shade (colours::text));
    drawTextAt (g, n > 0 ? "+" + juce::String (n) : juce::String (n), row (layout::pitchValueX, 100.0f));
    const auto knob = layout::geo::kPitchKnob;
    morvel::drawKnob (g, knob.x, knob.y, knob.width, pitchNormalised,
                      shade (colours::text), {}, false);
    g.setColour (shade (colours::text));
    drawTextAt (g, "PITCH", row (layout::pitchLabelX, 200.0f));

    // Only the last two entries are plural: index 4 reads "1 BAR", index 5 "2 BARS". The index
    // must lie in 0..6.
    const auto length = juce::String (lengthNames[lengthIndex]) + (lengthIndex >= 5 ? " BARS" : " BAR");
    // The width comes from a fixed sample text, not from the length shown, so each length is
    // centred on lengthCentreX in the same area.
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
        // Hover lightens a switch only while it is off; one that is on keeps its colour. Ids 3, 4
        // and 5 follow the order of the array.
        const auto c = s.isOn ? s.onColour : morvel::lightenColour (s.offColour, hover (3 + i));
        g.setColour (shade (c));
        drawTextAt (g, s.name, row (layout::switchTextX[i], layout::switchTextWidth[i]));
    }

    // An image cannot go through shade, so a darkened copy stands in without a loop. If that copy
    // is not valid, the normal handle is used.
    const auto& handle = loopAvailable || ! dragHandleDimImage.isValid() ? dragHandleImage : dragHandleDimImage;
    if (handle.isValid())
        g.drawImage (handle, layout::dragHandleHit, juce::RectanglePlacement::centred);
}

void MorvelView::drawTiles (juce::Graphics& g) const
{
    g.setFont (layout::tileNameFont());
    // Tiles are painted by engine number, not by slot, so where two overlap during a glide the
    // higher number lies on top.
    for (int i = 0; i < 6; ++i)
    {
        const auto tile = tileBounds (i);
        const bool enabled = context != nullptr && context->engineEnabled[(size_t) i];
        const auto colour = colours::engines[i];

        g.setColour (colours::tileBackground);
        g.fillRoundedRectangle (tile, layout::tileCorner);
        if (i == hoveredTile)
        {
            // The hover tint is a wash of the engine's own colour over the black tile, weaker when
            // the engine is off.
            g.setColour (colour.withAlpha (enabled ? 0.13f : 0.05f));
            g.fillRoundedRectangle (tile, layout::tileCorner);
        }
        // A disabled engine's outline and name drop to alpha 0x52, 82 of 255 or about a third. The
        // cast selects the withAlpha that takes 0..255 instead of the one that takes 0..1.
        const auto line = enabled ? colour : colour.withAlpha ((juce::uint8) 0x52);
        g.setColour (line);
        g.drawRoundedRectangle (tile, layout::tileCorner, layout::tileOutline);
        // Placed relative to the tile's shown position, so the name glides with it.
        drawTextAt (g, engineNames[i], { tile.getX(), tile.getY() + layout::tileNameOffsetY, layout::tileSize, layout::tileNameHeight },
                    juce::Justification::centred);
    }

    const auto strip = layout::openFxStrip;
    g.setColour (colours::tileBackground);
    g.fillRoundedRectangle (strip, layout::openFxStripCorner);
    if (fxStripHovered)
    {
        // 0x21 is 33 of 255, about 0.13, the same strength as the hover tint of an enabled tile.
        g.setColour (colours::strip.withAlpha ((juce::uint8) 0x21));
        g.fillRoundedRectangle (strip, layout::openFxStripCorner);
    }
    g.setColour (colours::strip);
    g.drawRoundedRectangle (strip, layout::openFxStripCorner, layout::openFxStripOutline);
    g.setFont (layout::stripFont());
    drawTextAt (g, "OPEN FX ENGINE", strip, juce::Justification::centred);
}
