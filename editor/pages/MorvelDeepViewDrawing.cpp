/*
 * Draws the edit page in blocks, most of them through cached layers that are redrawn when their
 * key changes; the scope is drawn afresh whenever the clip touches it. paint first reads the
 * parameters, then draws the glass, clips to the panel and hands over to the header, mode switch,
 * knob and second-row methods. Along the way these store the hit bounds that the mouse handlers
 * use. Whatever a layer's drawing code reads must be part of its key, or the layer will go on
 * showing an old picture.
 */
#include "editor/pages/ArtworkText.h"
#include "editor/pages/DeepViewGeometry.h"
#include "editor/pages/EngineScope.h"
#include "editor/pages/MorvelDeepView.h"
#include "editor/pages/MorvelFxView.h"
#include "editor/pages/PageArtwork.h"
#include "editor/shell/EditorContext.h"

namespace
{
namespace geo = morvel::geometry::deep;
namespace fx = morvel::geometry::fx;
namespace pg = morvel::geometry::pages;
using morvel::kDesignScale;

constexpr float S = kDesignScale;
constexpr int echoPage = 1;

// Used for the OFF text and for WARM while it is off.
const juce::Colour offColour (0xff5a5c5e);

using morvel::pageart::design;
using morvel::pageart::separatorColour;
using morvel::pageart::textColour;

// Each block is drawn through its layer over its area grown by 2, and skipped when the clip
// region does not meet that.
template <typename Area>
juce::Rectangle<int> blockArea (const Area& area)
{
    // The 2 equals the growth used by the repaint calls for knobs, second row and mix bar, so a
    // repaint covers the whole layer, margin included.
    return morvel::pageart::blockArea (area, 2);
}

// Width in artwork px of a label at an artwork height.
float labelWidth (const juce::String& text, float height)
{
    return morvel::artworkTextWidth (text, height, morvel::kLabelKerning);
}

juce::Colour dimmed (juce::Colour c, bool live)
{
    // Cuts brightness to 38 percent and keeps hue and saturation: a brightness of 1.0 becomes
    // 0.38.
    return live ? c : c.withBrightness (c.getBrightness() * 0.38f);
}

void label (juce::Graphics& g, const juce::String& text, juce::Colour colour, float height, float x, float width,
            juce::Justification justification)
{
    // Height on the page is fixed, so second-row labels and read-outs share one line and callers
    // choose just x, width and alignment.
    morvel::drawArtworkLabel (g, text, colour, height, x, geo::kSecondLabelY, width, geo::kSecondLabelHeight, justification);
}
} // namespace

void MorvelDeepView::paint (juce::Graphics& g)
{
    // Read before anything is drawn, so a first paint that arrives ahead of the timer already
    // shows the parameters' values.
    readParameterValues();
    glassCover.draw (g);
    // The glass is drawn before this and is not limited by it; everything after it is confined to
    // the panel.
    g.reduceClipRegion (design (geo::kPanel).getSmallestIntegerContainer());

    goBackBounds = design (pg::kGoBackHit);
    morvel::drawGoBackLink (g, goBackLayer, backArrowImage, goBackHover);

    g.setColour (separatorColour);
    g.fillRect (design (pg::kLeftColumnDivider));

    const auto& pg = pages[(size_t) page];
    const juce::Colour colour (pg.colour);

    const auto scope = scopeArea();
    // Skips the scope's work when, say, one knob alone is being repainted. The margin is the one
    // timerCallback invalidates.
    if (g.clipRegionIntersects (scope.expanded (3, scope.getHeight() / 2 + 3)))
    {
        morvel::EngineScopeParams params;
        const bool haveParams = context != nullptr && context->parameters != nullptr;
        if (haveParams)
            morvel::readEngineScopeParams (*context->parameters, engine(), params);
        // The tempo is read again at each paint, with 120 standing in when there is no host value.
        const float bpm = context != nullptr && context->hostBpm != nullptr ? (float) context->hostBpm->load() : 120.0f;
        // Each page runs at its own time offset: page 3 at clock 2.0 is drawn at 3 * 1.3 + 2.0 =
        // 5.9. The engine is passed by engine index, while the offset uses the page. Without
        // parameters a null pointer is passed.
        morvel::drawEngineScope (g, scope, engine(), colour, (float) page * 1.3f + clock, 1.0f, bpm, 2.2f, 1.35f,
                                 haveParams ? &params : nullptr);
    }

    drawHeader (g);
    drawModeSwitch (g);
    drawMainKnobs (g);
    drawSecondRow (g);
}

void MorvelDeepView::drawHeader (juce::Graphics& g)
{
    const auto& pg = pages[(size_t) page];
    const juce::Colour colour (pg.colour);
    // Stored on every paint, outside the layer's drawing code, so the click area stays right even
    // when the layer is just copied.
    enableBounds = design (pg.toggleX - geo::kEnableInset, geo::kEnableY, geo::kEnableWidth, geo::kEnableHeight);

    const auto& n = geo::kEngineName;
    // Name and colour both come from the page table, so the page alone is enough as the key.
    nameLayer.draw (g, blockArea (n), [&pg, colour] (juce::Graphics& l)
    {
        const auto& box = geo::kEngineName;
        morvel::drawArtworkLabel (l, pg.name, colour, 96.0f, box.x, box.y, box.width, box.height,
                                  juce::Justification::centredLeft);
    }, morvel::layerKey ({ (double) page }));

    const bool on = isEngineEnabled();
    const float blend = enabledBlend[(size_t) page];
    switchLayer.draw (g, blockArea (headerBand()), [&] (juce::Graphics& l)
    {
        morvel::drawToggleSwitch (l, enableBounds, blend, colour, false);
        // The text changes at once while the switch slides, so on and blend are separate parts of
        // the key: just after a click the text can read OFF with the blend still near 1.
        morvel::drawArtworkLabel (l, on ? "ON" : "OFF", on ? colour : offColour, 40.0f, pg.onOffX, geo::kOnOffY,
                                  geo::kOnOffWidth, geo::kOnOffHeight, juce::Justification::centredLeft);
    }, morvel::layerKey ({ (double) page, blend, on ? 1.0 : 0.0 }));
}

void MorvelDeepView::drawModeSwitch (juce::Graphics& g)
{
    const auto& pg = pages[(size_t) page];
    // A page without a second mode gets an empty rectangle, which contains no point, so clicks and
    // hovers cannot hit a switch that is not drawn.
    modeBounds = pg.modeName != nullptr ? design (geo::kModeHit) : juce::Rectangle<float>();
    if (pg.modeName == nullptr)
        return;

    const bool on = modeOn[(size_t) page];
    modeLayer.draw (g, blockArea (geo::kModeHit), [&pg, on] (juce::Graphics& l)
    {
        // The large name is the mode in use, and the small one below it is the mode a click would
        // switch to.
        const juce::String current = on ? pg.modeName : "DEFAULT";
        const juce::String other = on ? "DEFAULT" : pg.modeName;

        const auto& m = geo::kModeName;
        morvel::drawArtworkLabel (l, current, juce::Colour (pg.colour), 48.0f, m.x, m.y, m.width, m.height,
                                  juce::Justification::centredRight);
        // "MODE:" is right-aligned in a box whose right edge lies one gap left of the current
        // name, so it slides left as the name gets longer. The width is measured at 48, the height
        // the name is drawn at; the two must stay equal.
        const float modeLabelWidth = geo::kModeRight - labelWidth (current, 48.0f) - geo::kModeLabelGap - geo::kModeLabelX;
        morvel::drawArtworkLabel (l, "MODE:", textColour, 32.0f, geo::kModeLabelX, geo::kModeLabelY, modeLabelWidth,
                                  geo::kModeLabelHeight, juce::Justification::centredRight);

        const auto& o = geo::kOtherModeName;
        morvel::drawArtworkLabel (l, other, textColour, 20.0f, o.x, o.y, o.width, o.height, juce::Justification::centredRight);
        // An L-shaped mark made of two thin bars, placed to the left of the other mode's name by
        // that name's measured width. x is scaled by S here, whereas the y values and lengths
        // below are already in view pixels and must not be scaled again.
        const float x = (geo::kModeRight - labelWidth (other, 20.0f) - geo::kCornerMarkGap) * S;
        l.setColour (textColour);
        l.fillRect (juce::Rectangle<float> (x, 135.32338f, S, 4.9751244f));
        l.fillRect (juce::Rectangle<float> (x, 139.96683f, 9.950249f, S));
    }, morvel::layerKey ({ (double) page, on ? 1.0 : 0.0 }));
}

void MorvelDeepView::drawMainKnobs (juce::Graphics& g)
{
    const auto& pg = pages[(size_t) page];
    const juce::Colour colour (pg.colour);
    // GRAIN and SPACE, with six and five knobs, get smaller labels in narrower boxes; the
    // four-knob pages use the larger size.
    const float labelHeight = pg.knobCount < 5 ? 40.0f : 36.0f;
    const float labelBox = pg.knobCount < 5 ? 360.0f : 280.0f;
    // Centres the label box under the knob: the knob's middle minus half the box width.
    const auto labelX = [this, labelBox] (int i) { return knobX (page, i) + geo::kKnobSize * 0.5f - labelBox / 2.0f; };
    const auto labelArea = [&] (int i) { return design (labelX (i), geo::kKnobLabelY, labelBox, geo::kKnobLabelHeight); };

    for (int i = 0; i < pg.knobCount; ++i)
    {
        const float x = knobX (page, i);
        const float value = knobPositions[(size_t) i];
        // One layer per knob, so turning one leaves the others as plain copies. The page is in the
        // key because these layers are reused by every page, and two pages can have the same value
        // with a different colour or read-out.
        knobLayers[(size_t) i].draw (g, blockArea (knobArea (i)), [this, &colour, x, value, i] (juce::Graphics& l)
        {
            morvel::drawKnob (l, x, geo::kKnobY, geo::kKnobSize, value, colour, knobImage, true);
            juce::String readout;
            // The two stepped time knobs show text from their tables; the rest show a percentage,
            // so 0.67 reads 67.
            if (i == 0 && page == echoPage)
                readout = echoTimeText (value);
            else if (i == 0 && page == 3)
                readout = reverseLengthText (value);
            else
                readout = juce::String (juce::roundToInt (value * 100.0f));
            morvel::drawArtworkLabel (l, readout, textColour, 40.0f, x - geo::kReadoutInset, geo::kReadoutY,
                                      geo::kReadoutWidth, geo::kReadoutHeight, juce::Justification::centred);
        }, morvel::layerKey ({ (double) page, value }));
    }

    // The labels share one layer, so its area is the union of their boxes. It starts from label 0
    // and therefore needs at least one knob on the page.
    auto labels = labelArea (0);
    for (int i = 1; i < pg.knobCount; ++i)
        labels = labels.getUnion (labelArea (i));
    knobLabelLayer.draw (g, blockArea (labels), [&] (juce::Graphics& l)
    {
        for (int i = 0; i < pg.knobCount; ++i)
            morvel::drawArtworkLabel (l, pg.knobLabels[(size_t) i], textColour, labelHeight, labelX (i), geo::kKnobLabelY,
                                      labelBox, geo::kKnobLabelHeight, juce::Justification::centred);
    }, morvel::layerKey ({ (double) page }));
}

void MorvelDeepView::drawModeMarkerAt (juce::Graphics& g, float markerX)
{
    // Pages with an icon draw it centred on markerX. The others get a small dot in the page
    // colour, whose y and size are already in view pixels while its x is scaled here.
    const auto& icon = modeMarkerIcons[(size_t) page];
    if (icon.isValid())
    {
        g.drawImage (icon, design (markerX - geo::kMarkerSize * 0.5f, geo::kMarkerY, geo::kMarkerSize, geo::kMarkerSize),
                     juce::RectanglePlacement::stretchToFit);
        return;
    }
    g.setColour (juce::Colour (pages[(size_t) page].colour));
    g.fillEllipse ((markerX - 9.0f) * S, 322.25537f, 5.9701495f, 5.9701495f);
}

void MorvelDeepView::drawModeMarker (juce::Graphics& g, const juce::String& text, float x)
{
    // Markers sit on a fixed grid to the right of the text. Aiming one step past the text's end
    // before rounding leaves at least half a step: text ending 3.2 steps from the grid's origin
    // gets position 4, and text ending at 3.6 gets position 5.
    const float end = labelWidth (text, 40.0f) + x;
    float marker = geo::kMarkerGridX
                   + geo::kMarkerGridStep * (float) juce::roundToInt ((end + geo::kMarkerGridStep - geo::kMarkerGridX) / geo::kMarkerGridStep);
    // Moves on by whole steps until the minimum gap is kept, so the marker stays on the grid. This
    // needs a positive step to finish.
    while (marker - end < geo::kMarkerMinGap)
        marker += geo::kMarkerGridStep;
    drawModeMarkerAt (g, marker);
}

void MorvelDeepView::drawSecondRow (juce::Graphics& g)
{
    const auto p = (size_t) page;
    const juce::Colour colour (pages[p].colour);

    // Other pages leave the old rectangle in place, so the mouse handlers check for the ECHO page
    // and its mode before they use it.
    if (page == echoPage)
        warmBounds = design (geo::kWarmHit);

    g.setColour (separatorColour);
    g.fillRect (design (pg::kFooterSeparator));

    const float mix = context != nullptr ? juce::jlimit (0.0f, 1.0f, engineMix()) : 0.72f;
    // Keyed by colour instead of page, since the colour and the mix are all that the bar shows.
    mixLayer.draw (g, blockArea (fx::kMixArea), [mix, colour] (juce::Graphics& l)
    {
        const auto& b = pg::kMixBar;
        morvel::drawValueBar (l, b.x, b.y, b.width, b.height, b.x + b.width * mix, colour, juce::Colour (0xff3b3b3b));
    }, morvel::layerKey ({ (double) colour.getARGB(), mix }));
    // Needs no key because neither the text nor its colour ever changes.
    mixLabelLayer.draw (g, blockArea (pg::kMixLabel), [] (juce::Graphics& l)
    {
        const auto& m = pg::kMixLabel;
        morvel::drawArtworkLabel (l, "MIX", textColour, 40.0f, m.x, m.y, m.width, m.height, juce::Justification::centredLeft);
    });

    g.setColour (separatorColour);
    g.fillRect (design (pg::kFooterMixSeparator));

    // Lists the state drawSecondRowContent reads. Anything new that it draws from must be added
    // here. warmHover is included, so the row is redrawn at each step of the hover fade.
    const auto key = morvel::layerKey ({ (double) page, modeOn[p] ? 1.0 : 0.0, secondPositions[0], secondPositions[1],
                                         warmOn ? 1.0 : 0.0, warmHover });
    secondRowLayer.draw (g, blockArea (geo::kSecondRowArea), [this] (juce::Graphics& l) { drawSecondRowContent (l); }, key);
}

void MorvelDeepView::drawSecondRowContent (juce::Graphics& g)
{
    const auto p = (size_t) page;
    const auto& pg = pages[p];
    const bool live = modeOn[p];
    // With the mode off, the text and knobs stay visible but dimmed and the markers are left out,
    // in line with mouseDown refusing the row's knobs.
    const auto T = dimmed (textColour, live);
    const auto left = juce::Justification::centredLeft, right = juce::Justification::centredRight;

    // Unlike the main knobs, these take the text colour and no knob image, so they dim together
    // with the labels.
    const auto knob = [&] (int j)
    {
        morvel::drawKnob (g, secondKnobX (page, j), geo::kSecondKnobY, geo::kSecondKnobSize,
                          secondPositions[(size_t) j], T, {}, false);
    };
    const float v0 = secondPositions[0];

    switch (pg.secondRowKind)
    {
        case 1:
        {
            // The read-out is right-aligned to 979 + 305 = 1284, just left of the knob at 1320, so
            // longer texts grow away from the knob.
            label (g, echoIntervalText (v0), T, 40.0f, 979.0f, 305.0f, right);
            knob (0);
            label (g, "PITCH", T, 40.0f, 1486.0f, 320.0f, left);
            if (live)
                drawModeMarker (g, "PITCH", 1486.0f);
            g.setColour (separatorColour);
            // The separator and the WARM marker use grid positions 7 and 14 of the grid
            // drawModeMarker snaps to, so they stay in line with the other markers.
            g.fillRect (juce::Rectangle<float> ((7.0f * geo::kMarkerGridStep + geo::kMarkerGridX - 2.0f) * S,
                                                324.70978f, 1.3266999f, 33.830845f));
            // The hover lightening is applied first and the dimming last, so a fading hover cannot
            // make WARM look active while the mode is off.
            const auto warm = dimmed (morvel::lightenColour (warmOn ? textColour : offColour, warmHover), live);
            const auto& w = geo::kWarmText;
            morvel::drawArtworkLabel (g, "WARM", warm, 48.0f, w.x, w.y, w.width, w.height, juce::Justification::centred);
            if (live)
                drawModeMarkerAt (g, 14.0f * geo::kMarkerGridStep + geo::kMarkerGridX);
            break;
        }
        case 3:
        case 5:
        {
            // Kinds 3 and 5 share a layout and differ in the read-out alone: at 0.7, GRAIN shows
            // "+OCT" and SPACE shows 1990.
            const auto readout = pg.secondRowKind == 3 ? pitchIntervalText (v0) : juce::String (ageYear (v0));
            label (g, readout, T, 40.0f, 979.0f, 305.0f, right);
            knob (0);
            label (g, pg.secondLabels[0], T, 40.0f, 1486.0f, 400.0f, left);
            if (live)
                drawModeMarker (g, pg.secondLabels[0], 1486.0f);
            break;
        }
        case 4:
        {
            knob (0);
            label (g, pitchIntervalText (v0), T, 40.0f, 1305.0f, 260.0f, left);
            g.setColour (separatorColour);
            g.fillRect (design (geo::kReverseSeparator));
            knob (1);
            label (g, pg.secondLabels[1], T, 40.0f, 1844.0f, 300.0f, left);
            if (live)
            {
                // Measured from a fixed text instead of the current read-out, so the marker stays
                // put while the interval changes.
                drawModeMarker (g, "+2 OCT", 1305.0f);
                drawModeMarker (g, pg.secondLabels[1], 1844.0f);
            }
            break;
        }
        default:
        {
            // VINYL and DRIVE show the knob's name and no value, with the label to the right of
            // the knob.
            knob (0);
            label (g, pg.secondLabels[0], T, 40.0f, 1305.0f, 320.0f, left);
            if (live)
                drawModeMarker (g, pg.secondLabels[0], 1305.0f);
            break;
        }
    }
}

void MorvelDeepView::releaseLayers() noexcept
{
    glassCover.release();
    // A new layer has to be added to this list and to the one in layerBytes; otherwise it keeps
    // its memory while the page is hidden or goes uncounted.
    for (auto* layer : { &goBackLayer, &nameLayer, &switchLayer, &modeLayer, &knobLabelLayer, &secondRowLayer, &mixLayer,
                         &mixLabelLayer })
        layer->invalidate();
    for (auto& layer : knobLayers)
        layer.invalidate();
}

std::size_t MorvelDeepView::layerBytes() const noexcept
{
    // Adds up the same layers that releaseLayers drops, with the glass cover included.
    std::size_t n = glassCover.bytes();
    for (const auto* layer : { &goBackLayer, &nameLayer, &switchLayer, &modeLayer, &knobLabelLayer, &secondRowLayer,
                               &mixLayer, &mixLabelLayer })
        n += layer->bytes();
    for (const auto& layer : knobLayers)
        n += layer.bytes();
    return n;
}
