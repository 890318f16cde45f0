/*
 * Paints the effect-chain page and stores the hit rectangles as it goes. A paint first refreshes
 * the parameter mirrors, then lays down glass, back link, signal flow, cards, separators and lower
 * controls, leaving a dragged card for last so that it lies on top. Apart from the glass, the
 * separators and the moving scopes, the blocks go through layer caches whose keys are built from
 * the values their painters read, so a new value that alters a drawing also has to enter its key.
 * Geometry is in artwork pixels until design() or S converts it, while card shifts and stored
 * bounds are in design units.
 */
#include "editor/pages/ArtworkText.h"
#include "editor/pages/EngineScope.h"
#include "editor/pages/FxViewGeometry.h"
#include "editor/pages/MorvelFxView.h"
#include "editor/pages/PageArtwork.h"
#include "editor/shell/EditorContext.h"

#include <cmath>

namespace
{
namespace geo = morvel::geometry::fx;
namespace pg = morvel::geometry::pages;
using morvel::kDesignScale;

// Artwork pixels times S give design units. Paths and strokes are scaled by hand with it, whereas
// drawArtworkLabel takes its box and font height unscaled.
constexpr float S = kDesignScale;
constexpr float pi = 3.1415927f;

const juce::Colour activeGreen (0xff3cdc82);

constexpr const char* modeNames[3] = { "CHAIN", "PARALLEL", "SPIRAL" };

using morvel::pageart::design;
using morvel::pageart::separatorColour;
using morvel::pageart::textColour;
using morvel::pageart::meets;

// The blocks the page skips when the clip misses them are grown by 2 design units.
constexpr int grown = 2;

// A template because drawCard passes a rectangle already in design units where the other callers
// pass geometry constants. The growth matches repaintArtwork's 2 units, so a targeted repaint
// reaches the edge of the block it is meant for.
template <typename Area>
juce::Rectangle<int> blockArea (const Area& area)
{
    return morvel::pageart::blockArea (area, grown);
}

// Rounds instead of truncating and clamps before the cast, so that a value outside 0..1 cannot
// wrap round: 0.2 gives 51, 1.1 gives 255.
juce::uint8 alphaByte (float alpha)
{
    return (juce::uint8) juce::jlimit (0, 255, juce::roundToInt (alpha * 255.0f));
}

// A point of the flattened spiral for t from pi to 6 pi. The radius shrinks evenly from 122 to 44
// over those two and a half turns, and 0.46 squashes the height. At t = pi the point lies 122 left
// of the centre, at 1.5 pi the radius is 114.2 and the point about 52.5 above it, and at 6 pi it
// ends 44 to the right.
juce::Point<float> spiralPoint (float t)
{
    const float r = 122.0f - (t - pi) / (5.0f * pi) * 78.0f;
    return { geo::kFlowCentreX + std::cos (t) * r, geo::kFlowY + std::sin (t) * r * 0.46f };
}

// Draws layer over area, except the device pixels wholly inside plain, where the layer holds
// the one opaque colour inside: those are filled with it, which costs far less than copying them.
// Filled pixels are whole device pixels and the fill is opaque, so what the copy leaves out
// and what the fill covers may overlap without changing a pixel.
void drawWithPlainInside (juce::Graphics& g, morvel::LayerCache& layer, juce::Rectangle<int> area,
                          juce::Rectangle<float> plain, juce::Colour inside, const morvel::LayerCache::Painter& paint,
                          std::uint64_t key)
{
    // Filled in by copiesIn and needed below to find whole device pixels; when copiesIn declines,
    // the layer is drawn in full and no fill takes place.
    juce::AffineTransform device;
    if (! morvel::LayerCache::copiesIn (g, device))
    {
        layer.draw (g, area, paint, key);
        return;
    }
    // Rounded inwards in device space, so a pixel only partly inside plain still comes from the
    // layer: a span from 10.3 to 50.7 becomes 11 to 50. The result is mapped back because both
    // clip and fill work in the context's own coordinates.
    const auto pixels = morvel::largestWithin (plain.transformedBy (device));
    const auto filled = pixels.toFloat().transformedBy (device.inverted());
    {
        // The exclusion must end before the fill, which would otherwise be clipped away by it.
        // Rounding inwards a second time can only make the excluded area smaller than the filled
        // one, so no gap opens between copy and fill.
        const juce::Graphics::ScopedSaveState save (g);
        g.excludeClipRegion (morvel::largestWithin (filled));
        layer.draw (g, area, paint, key);
    }
    if (! pixels.isEmpty())
    {
        g.setColour (inside);
        g.fillRect (filled);
    }
}

// A solid colour blended over an opaque one, to the bit as the renderer blends a fill.
juce::Colour over (juce::Colour below, juce::Colour fill)
{
    // drawCard fills a card's plain inside with this result right beside copied body pixels that
    // were tinted by a real fill. A difference of a single colour step would show as an edge
    // between the two.
    auto pixel = below.getPixelARGB();
    pixel.blend (fill.getPixelARGB());
    return juce::Colour (pixel);
}

const juce::PathStrokeType diagramStroke (2.5f * S, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
} // namespace

// Looked up by engine, not by slot: flowDotColour goes through the flow arrays to find which
// engine a slot shows.
const std::array<juce::uint32, 6> MorvelFxView::signalFlowPalette { 0xffff5555, 0xffff9944, 0xffeedd33,
                                                                    0xff44ee77, 0xff4499ff, 0xffcc55ff };

namespace morvel
{
void drawArtworkLabel (juce::Graphics& g, const juce::String& text, juce::Colour colour, float fontHeight, float x,
                       float y, float width, float height, juce::Justification justification)
{
    drawArtworkText (g, text, colour, fontHeight, x, y, width, height, justification, kLabelKerning);
}

void drawGoBackLink (juce::Graphics& g, LayerCache& layer, const juce::Image& arrow, float hover)
{
    // The key holds the hover alone, so one layer belongs to one arrow image; a different image at
    // the same hover would not change the key.
    layer.draw (g, blockArea (geo::kGoBackArea), [&arrow, hover] (juce::Graphics& l)
    {
        drawBackArrow (l, arrow, hover);
        const auto& t = pg::kGoBackText;
        drawArtworkLabel (l, "GO BACK", lightenColour (textColour, hover), 24.0f, t.x, t.y, t.width, t.height,
                          juce::Justification::centredLeft);
    }, layerKey ({ hover }));
}

// Sixteen corners 22.5 degrees apart alternate between the full radius and 0.74 of it, which makes
// eight teeth. With radius 25 the inner corners lie at 18.5 and the hole has radius 10.
void drawGearIcon (juce::Graphics& g, float cx, float cy, float radius, juce::Colour colour, float alpha)
{
    juce::Path gear;
    for (int i = 0; i < 16; ++i)
    {
        const float angle = (float) i * pi / 8.0f;
        const float distance = (i % 2) == 0 ? radius : 0.74f * radius;
        const juce::Point<float> p ((cx + std::cos (angle) * distance) * S, (cy + std::sin (angle) * distance) * S);
        if (i == 0)
            gear.startNewSubPath (p);
        else
            gear.lineTo (p);
    }
    gear.closeSubPath();
    const auto a = alphaByte (alpha);
    g.setColour (colour.withAlpha (a));
    g.fillPath (gear);
    const float hole = 0.4f * radius;
    // The hole is painted in the card body's untinted colour, not cut out, so the icon suits a
    // ground of that colour. It uses the gear's own alpha, so at partial hover the gear still
    // shows through it.
    g.setColour (juce::Colour (0xff010101).withAlpha (a));
    g.fillEllipse (design (cx - hole, cy - hole, 2.0f * hole, 2.0f * hole));
}

// Two full periods across width, starting and ending on the centre line. Subtracting the sine
// makes the first swing go up, as y grows downwards; its crest is at i = 7, where t is 1/8.
void drawSineIcon (juce::Graphics& g, float startX, float centreY, float width, float amplitude, juce::Colour colour)
{
    juce::Path sine;
    for (int i = 0; i <= 56; ++i)
    {
        const float t = (float) i / 56.0f;
        const juce::Point<float> p ((startX + t * width) * S, (centreY - std::sin (4.0f * pi * t) * amplitude) * S);
        if (i == 0)
            sine.startNewSubPath (p);
        else
            sine.lineTo (p);
    }
    g.setColour (colour);
    g.strokePath (sine, juce::PathStrokeType (5.0f * S, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void drawEditOverlay (juce::Graphics& g, const MorvelFxView::Card& c, float hover, juce::Colour colour)
{
    // Gear and word are centred as one group. The gear takes 50, a gap 24 and the word tw, hence
    // tw + 74: with a word 126 wide the group is 200 and gx lies 100 left of the centre. The text
    // box is 24 wider than the measured word to leave it room.
    const juce::String edit ("EDIT");
    const float tw = artworkTextWidth (edit, 40.0f, kLabelKerning);
    const float gx = c.homeX + geo::kHandleWidth + 251.0f - (tw + 74.0f) / 2.0f;
    const float cy = c.homeY + 75.5f;
    drawGearIcon (g, gx + 25.0f, cy, 25.0f, colour, hover);
    drawArtworkLabel (g, edit, colour.withAlpha (alphaByte (hover)), 40.0f, gx + 74.0f, cy - 28.0f, tw + 24.0f, 56.0f,
                      juce::Justification::centredLeft);
}
} // namespace morvel

void MorvelFxView::paint (juce::Graphics& g)
{
    // Must come before anything is drawn, since the layer keys below are formed from the mirrors
    // this refreshes.
    readParameters();
    {
        // The cards' bodies are opaque: the glass under them never shows.
        const juce::Graphics::ScopedSaveState glass (g);
        // Each hole follows its card's current shift, so glass reappears where a card has been
        // dragged away. Rounding inwards leaves the edge pixels to the glass, which shows through
        // the card's antialiased outline.
        for (int e = 0; e < 6; ++e)
            g.excludeClipRegion (morvel::largestWithin (
                cardInside (e) + juce::Point<float> (cardShiftX[(size_t) e], cardShiftY[(size_t) e])));
        glassCover.draw (g);
    }
    // Applied after the glass, so the glass is not limited to the page area while everything after
    // it is.
    g.reduceClipRegion (design (pg::kPageArea).getSmallestIntegerContainer());

    // The hit area is its own rectangle, separate from the block drawn, and is stored even when
    // the clip misses the link.
    goBackBounds = design (pg::kGoBackHit);
    morvel::drawGoBackLink (g, goBackLayer, backArrowImage, goBackHover);

    drawSignalFlow (g);

    for (const auto& card : cards)
        if (card.engine != dragEngine)
            drawCard (g, card);

    g.setColour (separatorColour);
    g.fillRect (design (pg::kLeftColumnDivider));
    g.fillRect (design (pg::kFooterSeparator));
    for (const auto& tick : geo::kFooterTicks)
        g.fillRect (design (tick));
    g.fillRect (design (pg::kFooterMixSeparator));

    drawLowerControls (g);

    // Drawn after the separators and lower controls so that the dragged card passes over them. The
    // lookup relies on cards being stored in engine order.
    if (dragEngine >= 0 && dragEngine < 6)
        drawCard (g, cards[(size_t) dragEngine]);
}

void MorvelFxView::drawSignalFlow (juce::Graphics& g)
{
    // Stored ahead of the early return, so a repaint elsewhere on the page still leaves a usable
    // hit rectangle.
    flowBounds = design (geo::kFlowHit);
    if (! meets (g, geo::kFlowBox, grown))
        return;

    // The key takes the blended colours instead of orders and blend amounts, so the layer is
    // redrawn only while a dot visibly changes. A double holds a 32-bit colour exactly, so the
    // casts lose nothing.
    std::array<juce::Colour, 6> dots;
    for (size_t p = 0; p < 6; ++p)
        dots[p] = flowDotColour ((int) p);
    const auto key = morvel::layerKey ({ (double) pathMode, flowHover, (double) dots[0].getARGB(), (double) dots[1].getARGB(),
                                         (double) dots[2].getARGB(), (double) dots[3].getARGB(), (double) dots[4].getARGB(),
                                         (double) dots[5].getARGB() });
    flowLayer.draw (g, blockArea (geo::kFlowBox), [this] (juce::Graphics& l)
    {
        morvel::drawArtworkLabel (l, "SIGNAL FLOW", textColour, 55.0f, 149.425f, 401.0f, 650.0f, 81.0f,
                                  juce::Justification::centred);
        morvel::drawArtworkLabel (l, "IN", textColour, 24.0f, 165.425f, 610.0f, 70.0f, 35.0f,
                                  juce::Justification::centredRight);
        morvel::drawArtworkLabel (l, "OUT", textColour, 24.0f, 713.425f, 610.0f, 90.0f, 35.0f,
                                  juce::Justification::centredLeft);

        if (pathMode == 0)
            drawChainDiagram (l);
        else if (pathMode == 1)
            drawParallelDiagram (l);
        else
            drawSpiralDiagram (l);

        // Only the mode name brightens with the hover, yet it shares the layer with the diagram,
        // which is why flowHover is part of the key.
        const auto& m = geo::kModeName;
        morvel::drawArtworkLabel (l, modeNames[juce::jlimit (0, 2, pathMode)], morvel::lightenColour (textColour, flowHover),
                                  32.0f, m.x, m.y, m.width, m.height, juce::Justification::centred);
        if (selectorImage.isValid())
            l.drawImage (selectorImage, design (geo::kSelectorStrip), juce::RectanglePlacement::stretchToFit);
    }, key);
}

// A blend of 0 gives the old engine's colour, 1 the new one's, and 0.25 is still three quarters
// old. The engine numbers are clamped to the palette but slot is not: callers must pass 0..5.
juce::Colour MorvelFxView::flowDotColour (int slot) const
{
    const auto p = (size_t) slot;
    const juce::Colour from (signalFlowPalette[(size_t) juce::jlimit (0, 5, flowFromEngine[p])]);
    const juce::Colour to (signalFlowPalette[(size_t) juce::jlimit (0, 5, flowToEngine[p])]);
    return from.interpolatedWith (to, flowBlend[p]);
}

void MorvelFxView::drawFlowDot (juce::Graphics& g, int slot, float cx, float cy)
{
    const auto c = flowDotColour (slot);

    // Painted from the outside in: a halo at one fifth opacity, a thin ring, then the opaque core
    // that hides the line running through the dot.
    g.setColour (c.withAlpha ((juce::uint8) 0x33));
    g.fillEllipse (design (cx - 14.0f, cy - 14.0f, 28.0f, 28.0f));
    g.setColour (juce::Colour (0x40ebe3d1));
    g.drawEllipse (design (cx - 8.5f, cy - 8.5f, 17.0f, 17.0f), 1.0f * S);
    g.setColour (c);
    g.fillEllipse (design (cx - 7.0f, cy - 7.0f, 14.0f, 14.0f));
}

void MorvelFxView::drawChainDiagram (juce::Graphics& g)
{
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x73));
    g.drawLine (geo::kFlowInX * S, geo::kFlowY * S, geo::kFlowOutX * S, geo::kFlowY * S, 2.5f * S);
    // Each dot sits in the middle of one of six equal cells. On a line from 0 to 600 they would
    // fall at 50, 150 and so on up to 550, so none touches the IN or OUT end.
    for (int p = 0; p < 6; ++p)
        drawFlowDot (g, p, geo::kFlowInX + ((float) p + 0.5f) * (geo::kFlowOutX - geo::kFlowInX) / 6.0f, geo::kFlowY);
}

void MorvelFxView::drawParallelDiagram (juce::Graphics& g)
{
    // Evenly spaced by 21.6 and symmetric about the flow line, top to bottom in slot order. Each
    // branch bends at the centre column, exactly where its dot goes.
    constexpr float offsets[6] = { -54.0f, -32.4f, -10.8f, 10.8f, 32.4f, 54.0f };
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x73));
    for (float o : offsets)
    {
        juce::Path branch;
        branch.startNewSubPath (geo::kFlowInX * S, geo::kFlowY * S);
        branch.lineTo (geo::kFlowCentreX * S, (geo::kFlowY + o) * S);
        branch.lineTo (geo::kFlowOutX * S, geo::kFlowY * S);
        g.strokePath (branch, diagramStroke);
    }
    // A separate loop, so that no branch is stroked across a dot already drawn.
    for (int p = 0; p < 6; ++p)
        drawFlowDot (g, p, geo::kFlowCentreX, geo::kFlowY + offsets[p]);
}

void MorvelFxView::drawSpiralDiagram (juce::Graphics& g)
{
    juce::Path spiral;
    // Room for three floats per path element: one start, one line to the spiral, 300 steps and one
    // line out make 303 elements.
    spiral.preallocateSpace (3 * 304);
    spiral.startNewSubPath (geo::kFlowInX * S, geo::kFlowY * S);
    spiral.lineTo (spiralPoint (pi) * S);
    // 300 steps of 3 degrees cover the two and a half turns, fine enough to look curved.
    for (int i = 1; i <= 300; ++i)
        spiral.lineTo (spiralPoint (pi + (float) i * 5.0f * pi / 300.0f) * S);
    spiral.lineTo (geo::kFlowOutX * S, geo::kFlowY * S);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x80));
    g.strokePath (spiral, diagramStroke);

    // Dots stand 60 degrees apart, so the sixteenth, k = 15, lands on the spiral's inner end. Six
    // dots make a turn and k % 6 repeats the slots, so a slot has the same angle on every turn:
    // slot 0 is at the left for k = 0, 6 and 12.
    for (int k = 0; k < 16; ++k)
    {
        const auto p = spiralPoint (pi + (float) k * pi / 3.0f);
        drawFlowDot (g, k % 6, p.x, p.y);
    }
}

void MorvelFxView::drawCard (juce::Graphics& g, const Card& c)
{
    const auto e = (size_t) c.engine;
    const float x = c.homeX, y = c.homeY;
    const juce::Colour colour (c.colour);
    const juce::Point<float> shift (cardShiftX[e], cardShiftY[e]);
    const auto R = design (x, y, geo::kCardWidth, geo::kCardHeight);
    const float corner = geo::kCardCorner * S;

    // Everything below is drawn at the card's home place and carried to its current place by the
    // transform. The shift therefore appears in none of the layer keys, and moving a card does not
    // by itself change them.
    juce::Graphics::ScopedSaveState moved (g);
    g.addTransform (juce::AffineTransform::translation (shift.x, shift.y));

    // The transform affects drawing only, so each stored hit rectangle has to add the shift
    // itself. All three are set before the clip test below, which may leave early.
    cardBounds[e] = R + shift;
    handleBounds[e] = design (x, y, geo::kHandleWidth, geo::kCardHeight) + shift;

    // Measured once per card; a negative width means not measured yet.
    if (nameWidth[e] < 0.0f)
        nameWidth[e] = morvel::artworkTextWidth (c.name, 36.0f, morvel::kLabelKerning);
    const float nw = nameWidth[e];
    // Name, gap and switch are centred over the card as one group, so a longer name starts further
    // left and pushes the switch to the right.
    const float hx = x + geo::kCardWidth * 0.5f - (nw + geo::kHeaderGap + geo::kToggleWidth) / 2.0f;
    const float hy = y - geo::kHeaderRise;
    const auto toggle = design (hx + nw + geo::kHeaderGap, hy + geo::kToggleDrop, geo::kToggleWidth, geo::kToggleHeight);
    // The hit area is larger than the switch; toggle itself stays unshifted and unexpanded because
    // the header painter draws with it.
    toggleBounds[e] = toggle.expanded (geo::kToggleMargin * S) + shift;

    // Tested under the transform, so the home area is the right one to ask about. Whatever a card
    // draws must lie within cardArea, or a repaint of just the part outside would be skipped.
    if (! meets (g, design (geo::cardArea (x, y)), 0))
        return;

    auto& layers = cardLayers[e];
    const float enabled = enabledAmount[e];
    const float disabled = 1.0f - enabled;
    // A tiny remainder of the fade counts as fully enabled, which spares the transparency layer.
    const bool faded = disabled > 0.001f;
    // Inside the outline and right of the handle a card's body is one colour.
    const auto plain = cardInside (c.engine).withLeft (R.getX() + geo::kHandleWidth * S + 1.0f);
    const juce::Colour underlay (0xff040506), body (0xff010101);
    if (faded)
    {
        // Paired by hand with the restoreState further down because the pair spans two if blocks;
        // a return between them would leave the state and the transparency layer open. The clip
        // keeps that layer to the size of the card.
        g.saveState();
        g.reduceClipRegion (R.expanded (2.0f).getSmallestIntegerContainer());
        // An opaque base under the faded card: paint cut the glass out here, so the fade needs
        // something to show through to. It has no variable content, hence the constant key.
        drawWithPlainInside (g, layers.underlay, R.getSmallestIntegerContainer(), plain, underlay, [&] (juce::Graphics& l)
        {
            l.setColour (underlay);
            l.fillRoundedRectangle (R, corner);
        }, 0);
        // A fully bypassed card is drawn at 0.26 opacity, a half faded one at 0.63.
        g.beginTransparencyLayer (1.0f - 0.74f * disabled);
    }

    // At most 51, for an enabled tinted card. The same byte serves the fill, the key and the
    // inside colour, so the three agree on when the tint has changed.
    const juce::uint8 tint = c.tinted ? alphaByte (enabled * 0.2f) : (juce::uint8) 0;
    const auto inside = c.tinted ? over (body, colour.withAlpha (tint)) : body;
    // Pixels inside plain are filled with one colour and not copied, so handle and grip dots have
    // to stay to its left.
    drawWithPlainInside (g, layers.body, R.getSmallestIntegerContainer(), plain, inside, [&] (juce::Graphics& l)
    {
        l.setColour (body);
        l.fillRoundedRectangle (R, corner);
        if (c.tinted)
        {
            l.setColour (colour.withAlpha (tint));
            l.fillRoundedRectangle (R, corner);
        }

        {
            // The handle is a plain rectangle; clipping it to the card's outline gives it the
            // rounded left corners.
            juce::Graphics::ScopedSaveState handle (l);
            juce::Path body;
            body.addRoundedRectangle (R, corner);
            l.reduceClipRegion (body);
            l.setColour (colour);
            l.fillRect (design (x, y, geo::kHandleWidth, geo::kCardHeight));
        }

        l.setColour (juce::Colour (0xff0c0c0c));
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                l.fillRoundedRectangle (design (c.gripX + 7.0f * (float) i, c.gripY + 15.0f * (float) j, 4.0f, 11.0f),
                                        0.4421227f);
    }, morvel::layerKey ({ (double) tint }));

    // Only a position is converted here. The scope gets an integer box of fixed size, so rounding
    // the corner cannot change its dimensions.
    const auto scope = design (x + geo::kCardScopeOffsetX, y + geo::kCardScopeOffsetY, 0.0f, 0.0f);
    const juce::Rectangle<int> box (juce::roundToInt (scope.getX()), juce::roundToInt (scope.getY()),
                                    geo::kCardScopeDesignWidth, geo::kCardScopeDesignHeight);
    // The scope moves with the clock and is drawn afresh each time instead of being cached. The
    // test allows 3 units sideways and 15 up and down beyond the box.
    if (g.clipRegionIntersects (box.expanded (3, 15)))
    {
        morvel::EngineScopeParams params;
        const bool haveParams = context != nullptr && context->parameters != nullptr;
        if (haveParams)
            morvel::readEngineScopeParams (*context->parameters, c.engine, params);
        // Without a host tempo the scope runs at 120. The 1.3 added per engine keeps the cards out
        // of step: engine 2 at clock 10 is drawn for 12.6.
        const float bpm = context != nullptr && context->hostBpm != nullptr ? (float) context->hostBpm->load() : 120.0f;
        morvel::drawEngineScope (g, box, c.engine, colour, (float) c.engine * 1.3f + clock, 1.0f - cardHover[e], bpm,
                                 1.0f, 1.0f, haveParams ? &params : nullptr);
    }

    const auto mixBox = design (c.mixTextX, c.mixTextY, 200.0f, 53.0f);
    const int mixPercent = juce::roundToInt ((context != nullptr ? context->engineMix[e] : 0.0f) * 100.0f);
    // The mix text fades out by the same hover that fades the EDIT overlay in.
    const auto mixAlpha = (juce::uint8) juce::jmin (255, juce::roundToInt ((float) colour.getAlpha() * (1.0f - cardHover[e])));
    {
        // Nothing of the face lies inside the outline left of the mix text.
        const juce::Graphics::ScopedSaveState hollow (g);
        g.excludeClipRegion (morvel::largestWithin (cardInside (c.engine).withRight (mixBox.getX() - 1.0f)));
        // The union is needed because the mix text's box may reach past the card. Percentage and
        // alpha are keyed after rounding, so changes too small to show do not redraw the face.
        layers.face.draw (g, R.getUnion (mixBox).getSmallestIntegerContainer(), [&] (juce::Graphics& l)
        {
            l.setColour (colour);
            // Inset by half the line width, which keeps the whole stroke inside the card.
            l.drawRoundedRectangle (R.getX() + 0.49751246f, R.getY() + 0.49751246f, 179.10448f, 49.08789f, 5.47263718f,
                                    0.99502492f);
            morvel::drawArtworkLabel (l, juce::String (mixPercent) + "%", colour.withAlpha (mixAlpha), 36.0f, c.mixTextX,
                                      c.mixTextY, 200.0f, 53.0f, juce::Justification::centredLeft);
        }, morvel::layerKey ({ (double) mixPercent, (double) mixAlpha }));
    }

    if (faded)
    {
        // Closed in reverse order of opening. Header and EDIT overlay come afterwards so that they
        // escape the fade; they dim through the header colour instead.
        g.endTransparencyLayer();
        g.restoreState();
    }

    // Bypassed, the header keeps 40 percent of its brightness; at half way it has 70.
    const auto header = colour.withBrightness (juce::jmin (1.0f, colour.getBrightness() * (0.4f + 0.6f * enabled)));
    if (cardHover[e] > 0.001f)
        layers.edit.draw (g, R.getSmallestIntegerContainer(), [&] (juce::Graphics& l)
        {
            morvel::drawEditOverlay (l, c, cardHover[e], header);
        }, morvel::layerKey ({ cardHover[e], (double) header.getARGB() }));

    // Name, width and place are fixed for a card and the header colour follows from enabled, so
    // that one value is a sufficient key.
    layers.header.draw (g, blockArea (design (x - 12.0f, hy - 7.0f, 567.0f, 67.0f)), [&] (juce::Graphics& l)
    {
        l.setColour (header);
        l.setFont (morvel::artworkFont (36.0f, morvel::kLabelKerning));
        l.drawText (c.name, design (hx, hy, nw + 8.0f, 53.0f), juce::Justification::centredLeft, false);
        morvel::drawToggleSwitch (l, toggle, enabled, header, true);
    }, morvel::layerKey ({ enabled }));
}

void MorvelFxView::drawLowerControls (juce::Graphics& g)
{
    lfoBounds = design (geo::kLfoHit);
    halftimeBounds = design (geo::kHalftimeHit);

    lfoLayer.draw (g, blockArea (geo::kLfoArea), [this] (juce::Graphics& l)
    {
        const auto base = lfoActive ? activeGreen : textColour;
        // Word and sine cross-fade: at hover 0.5 both are drawn at about half alpha, and near
        // either end the invisible one is skipped.
        if (lfoHover < 0.995f)
        {
            const auto alpha = (juce::uint8) juce::jmin (255, juce::roundToInt ((float) base.getAlpha() * (1.0f - lfoHover)));
            morvel::drawArtworkLabel (l, "LFO", base.withAlpha (alpha), 48.0f, 1144.0f, 994.0f, 260.0f, 71.0f,
                                      juce::Justification::centredLeft);
        }
        if (lfoHover > 0.005f)
        {
            const float w = morvel::artworkTextWidth ("LFO", 48.0f, morvel::kLabelKerning);
            // The literal colour has no alpha of its own; withAlpha supplies it.
            morvel::drawSineIcon (l, 1140.03f, 1029.5f, w, 18.0f, juce::Colour (0xd9d9d9).withAlpha (alphaByte (lfoHover)));
        }
    }, morvel::layerKey ({ lfoActive ? 1.0 : 0.0, lfoHover }));

    halftimeLayer.draw (g, blockArea (geo::kHalftimeArea), [this] (juce::Graphics& l)
    {
        // While half speed is on, the hover has no effect on the colour.
        const auto colour = halftimeOn ? activeGreen : morvel::lightenColour (juce::Colour (0xff54575b), halftimeHover);
        morvel::drawArtworkLabel (l, "1/2", colour, 48.0f, 1427.0f, 994.0f, 180.0f, 71.0f, juce::Justification::centredLeft);
    }, morvel::layerKey ({ halftimeOn ? 1.0 : 0.0, halftimeHover }));

    // The read-out is derived from the knob value, so one key covers both text and knob.
    pitchLayer.draw (g, blockArea (geo::kPitchArea), [this] (juce::Graphics& l)
    {
        morvel::drawArtworkLabel (l, pitchValueText(), textColour, 40.0f, 1674.0f, 1000.0f, 140.0f, 59.0f,
                                  juce::Justification::centredLeft);
        const auto& k = geo::kPitchKnob;
        morvel::drawKnob (l, k.x, k.y, k.width, pitchKnobValue, textColour, {}, false);
    }, morvel::layerKey ({ pitchKnobValue }));

    // Fixed text, hence no key.
    pitchLabelLayer.draw (g, blockArea (geo::kPitchLabelArea), [] (juce::Graphics& l)
    {
        morvel::drawArtworkLabel (l, "PITCH", textColour, 40.0f, 1941.0f, 1000.0f, 320.0f, 59.0f,
                                  juce::Justification::centredLeft);
    });

    mixLayer.draw (g, blockArea (geo::kMixArea), [this] (juce::Graphics& l)
    {
        // The bar's end is clamped to its own width: 0.25 ends a quarter of the way along, and a
        // value above 1 stops at the right edge.
        const auto& b = pg::kMixBar;
        morvel::drawValueBar (l, b.x, b.y, b.width, b.height, b.x + juce::jlimit (0.0f, 1.0f, mixValue) * b.width,
                              textColour, juce::Colour (0xff3b3b3b));
    }, morvel::layerKey ({ mixValue }));

    mixLabelLayer.draw (g, blockArea (geo::kMixLabelArea), [] (juce::Graphics& l)
    {
        const auto& m = pg::kMixLabel;
        morvel::drawArtworkLabel (l, "MIX", textColour, 40.0f, m.x, m.y, m.width, m.height,
                                  juce::Justification::centredLeft);
    });
}

// Names each cache one by one, so a layer added to the class has to be added here too, or it keeps
// its memory while the page is hidden.
void MorvelFxView::releaseLayers() noexcept
{
    glassCover.release();
    for (auto& card : cardLayers)
        for (auto* layer : { &card.underlay, &card.body, &card.face, &card.edit, &card.header })
            layer->invalidate();
    for (auto* layer : { &goBackLayer, &flowLayer, &lfoLayer, &halftimeLayer, &pitchLayer, &pitchLabelLayer, &mixLayer,
                         &mixLabelLayer })
        layer->invalidate();
}

// Must walk the same caches as releaseLayers for the total to reflect what that call gives back.
std::size_t MorvelFxView::layerBytes() const noexcept
{
    std::size_t n = glassCover.bytes();
    for (const auto& card : cardLayers)
        for (const auto* layer : { &card.underlay, &card.body, &card.face, &card.edit, &card.header })
            n += layer->bytes();
    for (const auto* layer : { &goBackLayer, &flowLayer, &lfoLayer, &halftimeLayer, &pitchLayer, &pitchLabelLayer,
                               &mixLayer, &mixLabelLayer })
        n += layer->bytes();
    return n;
}
