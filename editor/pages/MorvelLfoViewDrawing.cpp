/*
 * Draws the LFO page from the view's state and stores the rectangles that clicks are tested
 * against. paint reads the parameters first, lays down the glass, then goes block by block: a
 * block the clip misses is skipped, and one it meets is copied from a cached layer. A layer's
 * callback runs again when its key changes, so state that the callback reads has to be part of
 * that key. Hit rectangles set inside callbacks therefore change only on such a rebuild. The
 * linked boxes' plots and knobs move too often for a layer and are drawn straight over it.
 */
#include "editor/pages/ArtworkText.h"
#include "editor/pages/LfoViewGeometry.h"
#include "editor/pages/MorvelLfoView.h"
#include "editor/pages/PageArtwork.h"
#include "editor/pages/PageFooter.h"
#include "processor/LfoBank.h"
#include "storage/UpdateChecker.h"

#include <array>
#include <cmath>

namespace
{
namespace geo = morvel::geometry::lfo;
namespace pg = morvel::geometry::pages;
using morvel::drawArtworkText;
using morvel::kDesignScale;

// Turns artwork pixels into design units; geometry that has not gone through toDesign() is
// multiplied by it exactly once before it is drawn.
constexpr float S = kDesignScale;
constexpr float halfPi = juce::MathConstants<float>::halfPi;

using morvel::pageart::separatorColour;
using morvel::pageart::textColour;
const juce::Colour footerGrey (0xff727578);
const juce::Colour syncGreen (0xff3cdc82);

// Letter spacing of the list and of the footer, artwork pixels.
constexpr float listKerning = 1.0987f, footerKerning = 1.8288f;

// The clip meets an artwork block enclosed in whole design units and grown by 2.
bool meets (juce::Graphics& g, const morvel::geometry::ArtRect& area)
{
    return morvel::pageart::meets (g, area, 2);
}

// Takes its area and font height in design units, unlike drawArtworkText, which is given artwork
// pixels. The final false turns ellipsis off, so text too long for its area is not shortened with
// dots.
void drawDesignText (juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Colour colour,
                     juce::Rectangle<float> area)
{
    g.setColour (colour);
    g.setFont (font);
    g.drawText (text, area, juce::Justification::centred, false);
}

// A chooser item: hover fill, outline and centred name, all in the item's colour.
void drawChooserItem (juce::Graphics& g, juce::Rectangle<float> item, const juce::String& text, juce::Colour colour,
                      bool hovered)
{
    // The fill is the item's own colour at 0x33 of 0xff, a fifth of full opacity, and goes first
    // so that the outline and name stay at full strength over it.
    if (hovered)
    {
        g.setColour (colour.withAlpha ((juce::uint8) 0x33));
        g.fillRoundedRectangle (item, 4.4182425f);
    }
    g.setColour (colour);
    // The inset is half the line width (0.5227 / 2 = 0.2614), which puts the stroke's outer edge
    // on the item's edge. The corner shrinks by the same amount, 4.4182 - 0.2614 = 4.1569, to stay
    // concentric with the hover fill.
    g.drawRoundedRectangle (item.reduced (0.26136f), 4.1568828f, 0.52271974f);
    drawDesignText (g, text, morvel::getDisplayFont (7.3638473f, 0.05493649f), colour, item);
}

// Curved joints and rounded ends keep the sharp corners of the square and stepped curves from
// sticking out as spikes. The width is given in artwork pixels.
juce::PathStrokeType roundStroke (float artworkWidth)
{
    return juce::PathStrokeType (artworkWidth * S, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
}
} // namespace

namespace morvel
{
// The range check keeps an unknown shape index from reaching the bank; such a shape draws as a
// flat centre line.
float lfoShapeValue (int shape, float u)
{
    // The bank's own shapes, with hard edges.
    return shape >= 0 && shape <= 4 ? LfoBank::waveform (shape, u, 0.0f) : 0.0f;
}

void drawLfoShapeIcon (juce::Graphics& g, int shape, float cx, float cy, juce::Colour colour)
{
    // The random shape gets more segments than the others to keep its finer detail. n counts
    // segments, so the loop below visits n + 1 points to reach both ends.
    const int n = shape == LfoBank::random ? 96 : 44;
    juce::Path icon;
    for (int m = 0; m <= n; ++m)
    {
        const float t = (float) m / (float) n;
        const float u = t - std::floor (t); // the last point wraps to u = 0
        // t = 0 lands on cx minus the half width, t = 0.5 on cx and t = 1 on cx plus the half
        // width. The value is subtracted because y grows downwards: +1 is the top of the icon.
        const juce::Point<float> point ((cx - geo::kShapeIconHalfWidth + 2.0f * geo::kShapeIconHalfWidth * t) * S,
                                        (cy - geo::kShapeIconAmplitude * lfoShapeValue (shape, u)) * S);
        if (m == 0)
            icon.startNewSubPath (point);
        else
            icon.lineTo (point);
    }
    g.setColour (colour);
    g.strokePath (icon, roundStroke (geo::kShapeIconStroke));
}

juce::Image makeHueShiftedImage (const juce::Image& image, juce::Colour colour)
{
    // A null image gives a null result, which engineDot reads as not made yet and tries again at
    // its next call.
    if (image.isNull())
        return {};

    // A colour with hardly any saturation has no meaningful hue: a pure grey reports hue 0, which
    // is red, and would tint the image red.
    const bool grey = colour.getSaturation() < 0.15f;
    const float hue = colour.getHue();
    const auto format = image.getFormat();
    const int w = image.getWidth(), h = image.getHeight();
    // The new image is cleared because the loop skips fully transparent pixels and relies on them
    // already being transparent in the result.
    juce::Image result (format == juce::Image::SingleChannel ? juce::Image::ARGB : format, w, h, true);

    const juce::Image::BitmapData source (image, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData target (result, juce::Image::BitmapData::writeOnly);
    const auto maskColour = grey ? colour.withSaturation (0.0f) : colour;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            if (format == juce::Image::SingleChannel)
            {
                // withAlpha replaces the colour's own alpha with the mask's, so a half-transparent
                // colour still gives an opaque pixel where the mask is 255.
                if (const auto alpha = *source.getPixelPointer (x, y); alpha != 0)
                    target.setPixelColour (x, y, maskColour.withAlpha (alpha));
                continue;
            }
            const auto c = source.getPixelColour (x, y);
            // Pixels without saturation, such as white highlights, stay neutral under withHue,
            // since only the hue is replaced.
            if (c.getAlpha() != 0)
                target.setPixelColour (x, y, grey ? c.withSaturation (0.0f) : c.withHue (hue));
        }
    return result;
}
} // namespace morvel

// Makes a target's tinted dot and its smaller copies on first use and keeps them for later calls.
// target must be 0..7, as it indexes the arrays unchecked; drawLinkedRow clamps it first. The
// non-null dot marks the work as done, so both arrays are filled together.
const morvel::MipImage& MorvelLfoView::engineDot (int target)
{
    auto& dot = engineDots[(size_t) target];
    if (dot.isNull())
    {
        dot = morvel::makeHueShiftedImage (dotImage, juce::Colour (targets[(size_t) target].colour));
        engineDotLevels[(size_t) target] = morvel::MipImage (dot);
    }
    return engineDotLevels[(size_t) target];
}

void MorvelLfoView::paint (juce::Graphics& g)
{
    // Comes before any drawing because the layer keys and the blocks below are computed from the
    // boxes, labels and shapes it updates.
    readLfoParameters();
    // Drawn before the clip is narrowed, so the glass is not limited to the page's clip area as
    // the rest is.
    glassCover.draw (g);

    g.reduceClipRegion (pg::kLfoPageClip.toDesign().getSmallestIntegerContainer());
    // This layer and the footer's are drawn without a key, so they do not follow any state.
    frameLayer.draw (g, geo::kFrameArea.toDesign().getSmallestIntegerContainer(),
                     [this] (juce::Graphics& layer) { drawFrame (layer); });
    footerFrameLayer.draw (g, geo::kFooterFrameArea.toDesign().getSmallestIntegerContainer(),
                           [this] (juce::Graphics& layer) { drawFooterFrame (layer); });

    drawBackButton (g);
    drawLinkedList (g);
    for (int i = 0; i < 3; ++i)
        drawLfoBox (g, i);
    drawFooter (g);
}

// Adds up the glass cover, the six single layers and the three box layers. The scaled copies of
// the knob and dots are not counted. A new layer has to be added both here and in freeLayers.
std::size_t MorvelLfoView::layerBytes() const noexcept
{
    std::size_t n = glassCover.bytes();
    for (const auto* layer : { &frameLayer, &footerFrameLayer, &backLayer, &listLayer, &tempoLayer, &versionLayer })
        n += layer->bytes();
    for (const auto& layer : boxLayers)
        n += layer.bytes();
    return n;
}

// Drops the cached pictures only. The hit rectangles and the tinted dots are kept, and the next
// paint builds the layers again.
void MorvelLfoView::freeLayers()
{
    glassCover.release();
    for (auto* layer : { &frameLayer, &footerFrameLayer, &backLayer, &listLayer, &tempoLayer, &versionLayer })
        layer->invalidate();
    for (auto& layer : boxLayers)
        layer.invalidate();
}

// What never changes: the divider and the list's title; the footer's lines and its fixed words.
void MorvelLfoView::drawFrame (juce::Graphics& g)
{
    // Nothing here may depend on changing state, because the layer has no key that would cause it
    // to be redrawn.
    g.setColour (separatorColour);
    g.fillRect (pg::kLeftColumnDivider.toDesign());

    const auto& t = geo::kListTitle;
    drawArtworkText (g, "LINKED LFO'S", textColour, 36.0f, t.x, t.y, t.width, t.height, juce::Justification::centredLeft,
                     listKerning);
}

// Holds the words beside the tempo but not the number, which has its own layer; a tempo change
// then redraws the digits alone.
void MorvelLfoView::drawFooterFrame (juce::Graphics& g)
{
    g.setColour (separatorColour);
    g.fillRect (pg::kFooterSeparator.toDesign());
    g.fillRect (geo::kTempoSeparator.toDesign());
    const auto& b = geo::kBpmText;
    drawArtworkText (g, "BPM", footerGrey, 40.0f, b.x, b.y, b.width, b.height, juce::Justification::centredLeft,
                     footerKerning);
    const auto& sync = geo::kSyncText;
    drawArtworkText (g, "SYNC", syncGreen, 40.0f, sync.x, sync.y, sync.width, sync.height,
                     juce::Justification::centredLeft, footerKerning);
}

void MorvelLfoView::drawBackButton (juce::Graphics& g)
{
    // Set before the clip test, so the button can be hit even after a paint that did not touch its
    // block.
    goBackBounds = pg::kGoBackHit.toDesign();
    if (! meets (g, geo::kGoBackArea))
        return;
    // The hover amount is the whole key: it sets both the arrow's look and the text's brightness,
    // so each step of the fade redraws this layer and a still button is just copied.
    backLayer.draw (g, morvel::pageart::blockArea (geo::kGoBackArea, 2), [this] (juce::Graphics& layer)
    {
        morvel::drawBackArrow (layer, backArrowImage, goBackHover);
        const auto& t = pg::kGoBackText;
        drawArtworkText (layer, "GO BACK", morvel::lightenColour (textColour, goBackHover), 24.0f, t.x, t.y, t.width,
                         t.height, juce::Justification::centredLeft, footerKerning);
    }, morvel::layerKey ({ goBackHover }));
}

// Folds the three boxes into one key, feeding each result into the next so that the order of the
// LFOs counts. An unlinked box adds only zeros, so working through its choosers leaves the list's
// layer alone.
std::uint64_t MorvelLfoView::listLayerKey() const
{
    std::uint64_t key = 0;
    for (size_t i = 0; i < 3; ++i)
    {
        const bool linked = boxes[i].mode == LfoBoxMode::Linked;
        // The 1 added to engine tells a link to target 0 from no link. Links to targets 0 and 4
        // with the third LFO free give 1, 5 and 0. The label enters as hash and length.
        key = morvel::layerKey ({ (double) key, linked ? 1.0 + boxes[i].engine : 0.0,
                                  linked ? (double) targetLabels[i].hashCode64() : 0.0,
                                  linked ? (double) targetLabels[i].length() : 0.0 });
    }
    return key;
}

void MorvelLfoView::drawLinkedList (juce::Graphics& g)
{
    if (! meets (g, geo::kListArea))
        return;
    listLayer.draw (g, morvel::pageart::blockArea (geo::kListArea, 2), [this] (juce::Graphics& layer)
    {
        // Only the rows drawn now take clicks.
        unlinkBounds.fill ({});
        // row advances for linked LFOs only, which closes gaps: with LFO 1 and 3 linked, they take
        // rows 0 and 1 while keeping their own numbers and unlink rectangles.
        int row = 0;
        for (int i = 0; i < 3; ++i)
            if (boxes[(size_t) i].mode == LfoBoxMode::Linked)
                drawLinkedRow (layer, i, geo::kListRowY[row++]);
    }, listLayerKey());
}

void MorvelLfoView::drawLinkedRow (juce::Graphics& g, int lfo, float y)
{
    const auto i = (size_t) lfo;
    const auto name = geo::rowName (y);
    drawArtworkText (g, "LFO " + juce::String (lfo + 1), textColour, 24.0f, name.x, name.y, name.width, name.height,
                     juce::Justification::centredLeft, listKerning);

    g.setColour (juce::Colour::fromFloatRGBA (0.85f, 0.85f, 0.85f, 0.79f));
    g.fillRect (geo::rowDash (y).toDesign());

    // Keeps the index inside the eight targets, since it selects both the dot and its colour
    // without a further check.
    const int target = juce::jlimit (0, (int) targets.size() - 1, boxes[i].engine);
    // Without a dot image the row is still drawn, just without its dot.
    if (const auto& dot = engineDot (target); dot.isValid())
    {
        const auto area = geo::rowDot (y).toDesign();
        g.drawImage (dot.forWidth (g, area.getWidth()), area, juce::RectanglePlacement::stretchToFit);
    }

    const auto label = geo::rowLabel (y);
    drawArtworkText (g, targetLabels[i], textColour, 24.0f, label.x, label.y, label.width, label.height,
                     juce::Justification::centredLeft, listKerning);

    // The button is filled from the same rectangle that is stored for clicks, so what is seen and
    // what can be hit agree.
    unlinkBounds[i] = geo::rowUnlink (y).toDesign();
    g.setColour (textColour);
    g.fillRoundedRectangle (unlinkBounds[i], geo::kUnlinkCorner * S);
    const auto text = geo::rowUnlinkText (y);
    drawArtworkText (g, "UNLINK", juce::Colour::fromFloatRGBA (0.0313725f, 0.0313725f, 0.0313725f, 0.79f), 20.0f,
                     text.x, text.y, text.width, text.height, juce::Justification::centredLeft, listKerning);

    const float left = geo::kCrossLeft, top = y + geo::kCrossTop, size = geo::kCrossSize;
    g.setColour (juce::Colour (0xff343434));
    g.drawLine (left * S, top * S, (left + size) * S, (top + size) * S, 3.0f * S);
    g.drawLine (left * S, (top + size) * S, (left + size) * S, top * S, 3.0f * S);
}

// Names what a box's layer depends on in its current mode. The first number is the mode, which
// keeps equal values in different modes apart. Anything new that drawBoxContent reads has to be
// added to the matching case.
std::uint64_t MorvelLfoView::boxLayerKey (int lfo) const
{
    const auto i = (size_t) lfo;
    const auto& box = boxes[i];
    switch (box.mode)
    {
        case LfoBoxMode::Unassigned:
            // assignHover is the turning of the plus sign, so the layer is redrawn at each step of
            // that animation.
            return morvel::layerKey ({ 0.0, hoveredAssignLfo == lfo ? 1.0 : 0.0, assignHover[i] });
        case LfoBoxMode::ChoosingEngine:
            return morvel::layerKey ({ 1.0, hoveredEngineItemLfo == lfo ? (double) hoveredEngineItem : -1.0 });
        case LfoBoxMode::ChoosingParam:
            // The engine decides the labels, their number and their colour; the hovered item
            // counts only when it belongs to this box.
            return morvel::layerKey ({ 2.0, (double) box.engine, hoveredParamItemLfo == lfo ? (double) hoveredParamItem : -1.0 });
        case LfoBoxMode::Linked:
            // Depth, offset and the target's colour are left out because only the plot and knobs
            // use them, and those are drawn over the layer. Sync enters by its shown name, so
            // turning the knob within one division does not redraw the layer.
            return morvel::layerKey ({ 3.0, (double) shapeIndex[i], (double) syncName (box.sync).hashCode64() });
    }
    return 0;
}

void MorvelLfoView::drawLfoBox (juce::Graphics& g, int lfo)
{
    const float x0 = geo::kBoxX[(size_t) lfo];
    if (! meets (g, geo::boxArea (x0)))
        return;

    // The fill is drawn directly (a plain colour costs less than a copy of it), the outline and
    // what does not move each frame come from the box's layer, the plot and the knobs go over it.
    const auto& box = boxes[(size_t) lfo];
    // Restores the clip on return; otherwise the next box would be clipped to this one and vanish.
    const juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (morvel::pageart::blockArea (geo::boxArea (x0), 2));
    {
        const juce::Graphics::ScopedSaveState fill (g);
        g.setColour (juce::Colour (0x80010101));
        g.fillRoundedRectangle (geo::box (x0).toDesign(), geo::kBoxCorner * S);
    }
    // The layer of a linked box holds nothing within 3 units of the plot's block, so a frame
    // that repaints the plot alone does not copy it.
    const bool plotOnly = box.mode == LfoBoxMode::Linked
                          && morvel::pageart::blockArea (geo::plotArea (x0), 2).expanded (1).contains (g.getClipBounds());
    // Boxes in the other modes have no plot and so take this branch whenever they are painted. The
    // clip was already cut to this box above, so the test looks only at this box's share of the
    // repaint.
    if (! plotOnly)
        boxLayers[(size_t) lfo].draw (g, morvel::pageart::blockArea (geo::boxArea (x0), 2),
                                      [this, lfo] (juce::Graphics& layer) { drawBoxContent (layer, lfo); },
                                      boxLayerKey (lfo));
    if (box.mode != LfoBoxMode::Linked)
        return;
    const juce::Colour colour (targets[(size_t) juce::jlimit (0, (int) targets.size() - 1, box.engine)].colour);
    drawLfoPlot (g, lfo, x0, colour);
    drawLinkedKnobs (g, lfo, colour);
}

// Runs only while the box's layer is being rebuilt. The function chosen for the mode also stores
// that mode's hit rectangles.
void MorvelLfoView::drawBoxContent (juce::Graphics& g, int lfo)
{
    const float x0 = geo::kBoxX[(size_t) lfo];
    g.setColour (juce::Colour (0xff686969));
    g.drawRoundedRectangle (geo::boxOutline (x0).toDesign(), geo::kBoxOutlineCorner * S, geo::kBoxOutlineWidth * S);

    switch (boxes[(size_t) lfo].mode)
    {
        case LfoBoxMode::Unassigned: drawAssignPrompt (g, lfo); break;
        case LfoBoxMode::ChoosingEngine: drawEngineChooser (g, lfo); break;
        case LfoBoxMode::ChoosingParam: drawParamChooser (g, lfo); break;
        case LfoBoxMode::Linked: drawLinkedControls (g, lfo); break;
    }
}

void MorvelLfoView::drawAssignPrompt (juce::Graphics& g, int lfo)
{
    const auto i = (size_t) lfo;
    const float x0 = geo::kBoxX[i];
    assignBounds[i] = geo::box (x0).toDesign();
    if (hoveredAssignLfo == lfo)
    {
        g.setColour (juce::Colour (0x0bffffff));
        g.fillRoundedRectangle (geo::assignHoverFill (x0).toDesign(), geo::kAssignHoverCorner * S);
    }

    const auto c = juce::Colour::fromFloatRGBA (1.0f, 1.0f, 1.0f, 0.79f);
    juce::Path plus;
    // Both bars go into one path so that the translucent colour is laid down once; filled
    // separately, the square where they cross would look brighter.
    plus.addRoundedRectangle (geo::plusBarAcross (x0).toRectangle(), geo::kPlusCorner);
    plus.addRoundedRectangle (geo::plusBarUp (x0).toRectangle(), geo::kPlusCorner);
    const auto centre = geo::plusCentre (x0);
    g.setColour (c);
    // The rotation is about a centre in artwork pixels, so it has to come before the scaling. A
    // full hover of 1 is a quarter turn, after which the plus looks as it did at 0.
    g.fillPath (plus, juce::AffineTransform::rotation (assignHover[i] * halfPi, centre.x, centre.y).scaled (S));

    drawDesignText (g, "CLICK TO ASSIGN", morvel::getDisplayFont (7.9601994f, 0.04577917f), c,
                    geo::assignPrompt (x0).toDesign());
}

void MorvelLfoView::drawEngineChooser (juce::Graphics& g, int lfo)
{
    const auto i = (size_t) lfo;
    const float x0 = geo::kBoxX[i];
    drawDesignText (g, "SELECT ENGINE", morvel::getDisplayFont (11.940299f, 0.030519446f), textColour,
                    geo::engineChooserTitle (x0).toDesign());

    for (size_t k = 0; k < targets.size(); ++k)
    {
        const auto offset = engineItemOffsets[k];
        // Only x is relative to the box; the offset's y already counts from the page top. The sum
        // is in artwork pixels and is scaled as a whole.
        const auto item = juce::Rectangle<float> (x0 + offset.x, offset.y, geo::kItemWidth, geo::kItemHeight) * S;
        engineItemBounds[i][k] = item;
        drawChooserItem (g, item, targets[k].name, juce::Colour (targets[k].colour),
                         hoveredEngineItemLfo == lfo && hoveredEngineItem == (int) k);
    }
}

void MorvelLfoView::drawParamChooser (juce::Graphics& g, int lfo)
{
    const auto i = (size_t) lfo;
    const float x0 = geo::kBoxX[i];
    drawDesignText (g, "SELECT PARAM", morvel::getDisplayFont (11.940299f, 0.030519446f), textColour,
                    geo::paramChooserTitle (x0).toDesign());

    const int engine = boxes[i].engine;
    // Also guards the label table: the count is 0 for an index outside 0..7, so the loop does not
    // run and the unclamped engine is not used as an index.
    const int n = labelCount (engine);
    const juce::Colour colour (targets[(size_t) juce::jlimit (0, (int) targets.size() - 1, engine)].colour);
    for (int j = 0; j < n; ++j)
    {
        // Items fill two columns row by row, and the last of an odd number is centred. With 7
        // labels, item 5 sits in row 2 at the right and item 6 alone in row 3.
        const bool alone = (n % 2) == 1 && j == n - 1;
        const float x = x0 + (alone ? geo::kParamCentredX : geo::kParamColumnX[j % 2]);
        const auto item = juce::Rectangle<float> (x, geo::kParamRowY[j / 2], geo::kItemWidth, geo::kItemHeight) * S;
        // Only the first n rectangles belong to the current target; later entries are not touched
        // here.
        paramItemBounds[i][(size_t) j] = item;
        drawChooserItem (g, item, paramLabels[(size_t) engine][(size_t) j], colour,
                         hoveredParamItemLfo == lfo && hoveredParamItem == j);
    }
}

// The shape selector and the knobs' labels of a linked box.
void MorvelLfoView::drawLinkedControls (juce::Graphics& g, int lfo)
{
    const auto i = (size_t) lfo;
    const float x0 = geo::kBoxX[i];
    const auto& box = boxes[i];

    g.setColour (textColour);
    g.fillRoundedRectangle (geo::shapeBar (x0).toDesign(), geo::kShapeBarCorner * S);
    for (int k = 0; k < 5; ++k)
    {
        const float cx = geo::shapeCentreX (x0, k);
        // The whole slot takes the click for each of the five shapes, whether or not it is the
        // selected one.
        shapeBounds[i][(size_t) k] = geo::shapeSlot (cx).toDesign();
        const bool selected = shapeIndex[i] == k;
        if (selected)
        {
            g.setColour (juce::Colour (0xff272727));
            g.fillRoundedRectangle (geo::shapeSelected (cx).toDesign(), geo::kShapeSelectedCorner * S);
        }
        morvel::drawLfoShapeIcon (g, k, cx, geo::kShapeCentreY, juce::Colour (selected ? 0xffffffff : 0xff646464));
    }

    for (int j = 0; j < 3; ++j)
    {
        const float kx = x0 + geo::kKnobOffsetX[j];
        // The sync knob is labelled with its current division, the other two with fixed words,
        // which is why sync alone is in the layer's key.
        const juce::String label = j == 0 ? syncName (box.sync) : (j == 1 ? "DEPTH" : "OFFSET");
        drawDesignText (g, label, morvel::getDisplayFont (7.9708128f, 0.04571821f), textColour,
                        geo::knobLabel (kx).toDesign());
    }
}

// The sync, depth and offset knobs, each only when the clip meets the square it draws in.
void MorvelLfoView::drawLinkedKnobs (juce::Graphics& g, int lfo, juce::Colour colour)
{
    const auto& box = boxes[(size_t) lfo];
    for (int j = 0; j < 3; ++j)
    {
        const float kx = geo::kBoxX[(size_t) lfo] + geo::kKnobOffsetX[j];
        const auto square = geo::knob (kx).toDesign();
        // One unit of margin leaves room for soft edges at the square's border. Each knob has its
        // own clip, so dragging one does not redraw its neighbours, and a frame that moves only
        // the plot skips all three.
        const auto area = square.getSmallestIntegerContainer().expanded (1);
        if (! g.clipRegionIntersects (area))
            continue;
        const juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (area);
        g.setOpacity (1.0f); // the ring image is drawn at the opacity of the current colour
        const float value = j == 0 ? box.sync : (j == 1 ? box.depth : box.phase);
        // Uses a reduced copy of the ring suited to the drawn width, or the full image when there
        // are no reduced copies.
        morvel::drawKnob (g, kx, geo::kKnobTop, geo::kKnobSize, value, colour,
                          knobLevels.isValid() ? knobLevels.forWidth (g, square.getWidth()) : knobImage, true);
    }
}

void MorvelLfoView::drawLfoPlot (juce::Graphics& g, int lfo, float x0, juce::Colour colour)
{
    if (! meets (g, geo::plotArea (x0)))
        return;
    // The strokes stay inside the plot's block: a clip of that block alone keeps the renderer's
    // coverage work to it when other blocks are repainted in the same frame.
    const juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (morvel::pageart::blockArea (geo::plotArea (x0), 2));

    const auto& box = boxes[(size_t) lfo];
    // Depth 0 still leaves 18 percent of the height, so the shape stays readable; depth 0.67 gives
    // 0.18 + 0.82 * 0.67 = 0.73 of it.
    const float amplitude = (0.18f + 0.82f * box.depth) * geo::kPlotAmplitude;
    const double shown = shownPhase[(size_t) lfo];
    // A negative stored phase means the timer has not ticked yet, so the current phase is asked
    // for instead.
    const double phase = shown >= 0.0 ? shown : plotPhase (lfo);
    const int shape = shapeIndex[(size_t) lfo];
    const float left = x0 + geo::kPlotLeftOffset;

    struct Stroke
    {
        float shift, alpha, width;
    };
    // The plot has several samples per pixel.
    const float tolerance = morvel::curveTolerance (g);
    // 171 points bound 170 segments; the size has to match the loop below, which runs up to and
    // including 170.
    std::array<juce::Point<float>, 171> points;
    juce::Path plot;
    // Two faint copies, 49 artwork pixels to the right and left, are drawn first so that the
    // full-strength curve lies on top of them.
    for (const auto& stroke : { Stroke { 49.0f, 0.15f, 4.0f }, Stroke { -49.0f, 0.37f, 4.0f }, Stroke { 0.0f, 1.0f, 5.88f } })
    {
        for (int m = 0; m <= 170; ++m)
        {
            const float x = left + geo::kPlotWidth * (float) m / 170.0f;
            // Adds the place along the plot, the running phase and the box's offset, in cycles.
            // Halfway along the main curve, with phase 0.4 and offset 0.67, v is 0.5 + 0.4 + 0.67
            // = 1.57. A positive shift is subtracted, which moves the copy right.
            const double v = (double) (x - stroke.shift - left) / geo::kPlotWidth + phase + (double) box.phase;
            // Keeps the fraction of a cycle: 1.57 becomes 0.57. floor also handles the negative
            // values a right-shifted copy can have at the left edge: -0.1 becomes 0.9, where plain
            // truncation would leave it negative.
            const float u = (float) (v - std::floor (v));
            points[(size_t) m] = { x * S, (geo::kPlotCentreY - amplitude * morvel::lfoShapeValue (shape, u)) * S };
        }
        plot.clear();
        // Leaves out points that the tolerance makes needless, so the stroke has less to process.
        // The tolerance comes from the graphics context, once for all three strokes.
        morvel::addSimplifiedPolyline (plot, points.data(), (int) points.size(), tolerance);
        g.setColour (colour.withAlpha ((juce::uint8) juce::roundToInt (255.0f * juce::jlimit (0.0f, 1.0f, stroke.alpha))));
        g.strokePath (plot, roundStroke (stroke.width));
    }
}

void MorvelLfoView::drawFooter (juce::Graphics& g)
{
    if (meets (g, geo::kTempoArea))
    {
        // Read once and captured by value, so the number drawn and the key belong to the same
        // tempo.
        const int tempo = currentTempo();
        tempoLayer.draw (g, morvel::pageart::blockArea (geo::kTempoArea, 2), [tempo] (juce::Graphics& layer)
        {
            const auto& t = geo::kTempoText;
            drawArtworkText (layer, juce::String (tempo), footerGrey, 40.0f, t.x, t.y, t.width, t.height,
                             juce::Justification::centredRight, footerKerning);
        }, (std::uint64_t) tempo);
    }

    if (meets (g, geo::kVersionArea))
    {
        // One copy of the update text serves the key, the version line and the logo, so they agree
        // within a paint.
        const auto update = morvel::update::availableUpdate();
        versionLayer.draw (g, morvel::pageart::blockArea (geo::kVersionArea, 2), [this, update] (juce::Graphics& layer)
        {
            // badgeBounds is renewed only when this layer is rebuilt and stays valid in between,
            // as the update text and hover in the key have not changed. The logo argument is null
            // because the logo is drawn separately below.
            badgeBounds = morvel::drawVersionFooter (layer, nullptr, geo::kFooterLogoAnchorX, badgeHovered, update);
        }, morvel::layerKey ({ (double) update.hashCode64(), (double) update.length(), badgeHovered ? 1.0 : 0.0 }));
        // The logo's shapes overlap one another: drawn directly, they blend as they always did.
        morvel::drawFooterLogo (g, footerLogo.get(), geo::kFooterLogoAnchorX, update);
    }
}
