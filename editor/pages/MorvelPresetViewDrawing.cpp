/*
 * Draws the preset page: category chips, bank list, search header, preset rows or the save dialog
 * in their place, and the footer. paint() clamps the scroll positions, then hands each region to a
 * layer with a key; a layer is rendered again when its key changes, so whatever a drawing routine
 * reads and can change has to be part of that key. The same routines store the hit rectangles and
 * header positions as they draw, and these stay in force while a layer is reused. In the header
 * the search text must be laid out before the shuffle button and the caret, which take their
 * positions from it.
 */
#include "editor/pages/MorvelPresetView.h"

#include "editor/main/ChassisGeometry.h"
#include "editor/pages/ArtworkText.h"
#include "editor/pages/PageGeometry.h"
#include "editor/pages/PageFooter.h"
#include "editor/pages/PresetViewGeometry.h"
#include "editor/shell/EditorContext.h"
#include "editor/toolkit/ViewToolkit.h"
#include "processor/MorvelAudioProcessor.h"
#include "storage/PresetCategories.h"
#include "storage/PresetNames.h"
#include "storage/UpdateChecker.h"

#include <cmath>

namespace geo = morvel::geometry::presets;
using morvel::drawArtworkText;
using morvel::kDesignScale;

namespace
{
// Turns artwork pixels into design units. Multiply by it before calling JUCE drawing functions
// directly; divide by it to compare a measured design-unit width with an artwork limit. The
// artwork text helpers take artwork pixels and must not be given scaled values.
constexpr float k = kDesignScale;
const juce::Colour textColour (0xffd9d9d9);
const juce::Colour trackColour (0xff3b3b3b);
const juce::Colour separatorColour (0xff2b2b2b);
const juce::Colour failureColour (0xffff3535);
// Opaque ARGB values indexed by engine bit: entry e colours the dot for bit 1 << e, so the order
// here must follow the order of the bits in the engine mask.
constexpr juce::uint32 engineColours[6] = { 0xffff4061, 0xffff9342, 0xffffc900, 0xff00e1a8, 0xff4589ff, 0xffdc4aff };

// The search header's text sizes and letter spacing, artwork pixels.
constexpr float titleSize = 72.257f, headerKerning = 2.0647f, smallSize = 24.0f;
constexpr float rowTextSize = 27.096f, chipTextSize = 22.718f, chipKerning = 1.7311f;
constexpr float maxNameCharacters = 17;

juce::Rectangle<float> rect (const geo::Box& b)
{
    return { b.x, b.y, b.w, b.h };
}

// Replaces the colour's alpha rather than multiplying it. The clamp comes before the narrowing
// cast because a byte would wrap: 300 would turn into 44 instead of 255. The cast also selects the
// byte overload of withAlpha, not the one that takes a fraction.
juce::Colour withAlphaByte (juce::Colour c, int alpha)
{
    return c.withAlpha ((juce::uint8) juce::jlimit (0, 255, alpha));
}

// Design-unit fonts of the Part's "height / kerning" pairs.
juce::Font buttonFont() { return morvel::getDisplayFont (7.96f, 0.0860f); }
juce::Font headerFont() { return morvel::getDisplayFont (8.987f, 0.0762f); }

// The font measures in design units, so the width is divided by k to be usable beside the artwork
// column positions.
float headerWidthArt (const juce::String& text)
{
    return morvel::textWidth (headerFont(), text) / k;
}

// Text with a design-unit font and area, unlike drawArtworkText. The final false turns off the
// ellipsis, so text that is too long is not shortened with dots; callers have to fit it
// beforehand.
void drawDesignText (juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Colour colour,
                     juce::Rectangle<float> area, juce::Justification justification)
{
    g.setColour (colour);
    g.setFont (font);
    g.drawText (text, area, justification, false);
}

// A rectangle snapped to the device's whole pixels.
juce::Rectangle<float> snapped (juce::Graphics& g, juce::Rectangle<float> r)
{
    // The lower bound keeps the division in snap() away from zero when the context reports a tiny
    // or zero scale.
    const float s = juce::jmax (0.01f, g.getInternalContext().getPhysicalPixelScaleFactor());
    // Rounds in device pixels and converts back. At scale 2 the value 10.3 becomes 20.6, rounds to
    // 21 and returns as 10.5.
    const auto snap = [s] (float v) { return std::round (v * s) / s; };
    const float x = snap (r.getX()), y = snap (r.getY());
    // Both edges are snapped and the size is taken from their difference. Snapping the width by
    // itself could leave the right edge between two pixels.
    return { x, y, snap (r.getRight()) - x, snap (r.getBottom()) - y };
}

// A clip rectangle enlarged to whole design units.
juce::Rectangle<int> wholeArea (const geo::Box& b)
{
    return rect (b).getSmallestIntegerContainer();
}

// The screen window without the strip plate's tab that cuts into the display's lower left.
juce::Path displayArea()
{
    const auto window = wholeArea (geo::kScreenWindow).toFloat();
    namespace chassis = morvel::geometry::chassis;
    namespace pages = morvel::geometry::pages;
    // The tab is widened by the glass gap before conversion, so the outline keeps that distance
    // from the plate's edge.
    const auto tab = chassis::kStripPlateTab.expanded (pages::kScreenGlassGap).toDesign();
    juce::Path area;
    area.startNewSubPath (window.getTopLeft());
    area.lineTo (window.getTopRight());
    area.lineTo (window.getBottomRight());
    // From the bottom right the outline goes left to the tab's right edge, up to its top and left
    // again to the window's edge. Whatever is both left of the tab's right edge and below its top
    // is thereby left out.
    area.lineTo (tab.getRight(), window.getBottom());
    area.lineTo (tab.getRight(), tab.getY());
    area.lineTo (window.getX(), tab.getY());
    area.closeSubPath();
    return area;
}

// Both bars go into one path that is filled once, so a translucent colour is not blended twice
// where they cross. JUCE paths use non-zero winding by default, which keeps the crossing solid.
// The transform applies to the finished shape.
void drawPlus (juce::Graphics& g, juce::Rectangle<float> vertical, juce::Rectangle<float> horizontal, float corner,
               juce::Colour colour, const juce::AffineTransform& transform = {})
{
    juce::Path plus;
    plus.addRoundedRectangle (vertical, corner);
    plus.addRoundedRectangle (horizontal, corner);
    g.setColour (colour);
    g.fillPath (plus, transform);
}

// One coordinate of a cubic Bezier curve with end points a and d and control points b and c. At t
// = 0 it gives a, at t = 1 it gives d, and at t = 0.5 it gives (a + 3b + 3c + d) / 8.
float bezier (float a, float b, float c, float d, float t)
{
    const float u = 1.0f - t;
    return u * u * u * a + 3.0f * u * u * t * b + 3.0f * u * t * t * c + t * t * t * d;
}
} // namespace

namespace morvel
{
// Joins up to three category names with commas and builds a parallel array with one mark per
// character, which drawMarkedText uses to highlight matches. With names of 4 and 4 characters the
// text has 10 characters, and the second name's marks start at index 6. Negative categories and
// empty names are skipped without leaving a stray comma.
TypeColumnText typeColumnText (const PresetRowInfo& info, const MatchMarks& marks)
{
    TypeColumnText out;
    bool anyMarked = false;
    const int categories[3] = { info.cat0, info.cat1, info.cat2 };
    for (size_t i = 0; i < 3; ++i)
    {
        const auto name = morvel::presetCategoryName (categories[i]);
        if (categories[i] < 0 || name.isEmpty())
            continue;
        if (out.text.isNotEmpty())
        {
            out.text << ", ";
            // Two unmarked entries for the comma and the space; without them the marks of later
            // names would slide two characters to the left.
            out.marks.insert (out.marks.end(), 2, std::uint8_t { 0 });
        }
        out.text << name;
        const auto& m = marks.categoryMarks[i];
        for (int c = 0; c < name.length(); ++c)
        {
            // A mark list shorter than its name counts as unmarked from its end on, so the output
            // still gains exactly one entry per character.
            const auto mark = c < (int) m.size() ? m[(size_t) c] : std::uint8_t { 0 };
            anyMarked = anyMarked || mark != 0;
            out.marks.push_back (mark);
        }
    }
    // Empty marks make drawMarkedText draw the text at full strength in a single pass.
    if (! anyMarked)
        out.marks.clear();
    return out;
}

// Shortens a bank name until it fits beside its status label, and returns it in capitals. An
// installed bank gets 424 artwork pixels; one that is not installed gets 360, because the ACTIVATE
// button with its plus starts further left than the ACTIVE label. The result is empty if not even
// one character fits.
juce::String fitBankName (const juce::String& name, bool installed)
{
    const float room = installed ? 424.0f : 360.0f;
    // Capitals come first because the width has to be measured on the text that will be drawn.
    auto fitted = toPresetUpperCase (name);
    // Trimming after each dropped character keeps a name cut between two words from ending in a
    // space. Each pass removes at least one character, so the loop ends.
    while (fitted.isNotEmpty() && textWidth (buttonFont(), fitted) / k > room)
        fitted = trimText (fitted.dropLastCharacters (1));
    return fitted;
}

// Builds the two crossing arrows in design units from a left edge given in artwork pixels. The
// ends lie at heights 344.17 and 364.33, so the shape is centred on 354.25, which is also the
// centre line of the search caret.
juce::Path shuffleArrowPath (float countX)
{
    const float top = 7.0f * 0.84f + 338.29f, bottom = 31.0f * 0.84f + 338.29f;
    const float x0 = countX, x3 = countX + 37.8f, xc = countX + 18.48f;
    juce::Path path;

    // Samples an S-curve in 24 straight pieces. Both control points share the x value xc and take
    // the heights of their nearer ends, so the curve leaves and arrives horizontally. The gapped
    // arrow breaks in the middle and so seems to pass beneath the other.
    const auto curve = [&] (float y0, float y1, bool gapped)
    {
        constexpr int steps = 24;
        juce::Point<float> previous { x0, y0 };
        bool drawing = false;
        for (int i = 1; i <= steps; ++i)
        {
            const float t = (float) i / steps;
            const juce::Point<float> p { bezier (x0, xc, xc, x3, t), bezier (y0, y0, y1, y1, t) };
            const float tPrev = (float) (i - 1) / steps;
            // A piece is hidden only if it lies wholly between 0.3 and 0.7. With 24 steps these
            // are pieces 9 to 16, so the gap runs from t = 8/24 to 16/24.
            const bool hidden = gapped && tPrev >= 0.3f && t <= 0.7f;
            if (! hidden)
            {
                // Starts a new sub-path at the first piece and again after the gap. Without it
                // lineTo would join the two halves straight across the gap.
                if (! drawing)
                    path.startNewSubPath (previous * k);
                path.lineTo (p * k);
            }
            drawing = ! hidden;
            previous = p;
        }
        // Arrow head: two short strokes back from the tip.
        const juce::Point<float> tip { x3, y1 };
        path.startNewSubPath ((tip + juce::Point<float> (-7.0f, -6.0f)) * k);
        path.lineTo (tip * k);
        path.lineTo ((tip + juce::Point<float> (-7.0f, 6.0f)) * k);
    };

    // The rising arrow is drawn whole and the falling one gets the gap, so no background has to be
    // painted between them.
    curve (bottom, top, false);
    curve (top, bottom, true);
    return path;
}
} // namespace morvel

// ---------------------------------------------------------------------------------------

void MorvelPresetView::paint (juce::Graphics& g)
{
    syncFavourites();

    const int current = context != nullptr ? context->currentPresetIndex : -1;
    // Scrolls to the current preset only when it has changed since the last paint, so the user's
    // own scrolling is left alone. The value -1000 marks that no paint has happened yet, and the
    // first paint then does not scroll.
    if (current != lastSeenPreset && lastSeenPreset != -1000)
        scrollRowIntoView (rowOfPreset (current));
    lastSeenPreset = current;

    glassCover.draw (g);

    backBounds = rect (geo::kBack);
    backLayer.draw (g, rect (geo::kBack).getUnion (rect (geo::kBackText)).getSmallestIntegerContainer(),
                    [this] (juce::Graphics& layer)
    {
        morvel::drawBackArrow (layer, backArrow, backGlow);
        drawDesignText (layer, "GO BACK", buttonFont(), morvel::lightenColour (textColour, backGlow), rect (geo::kBackText),
                        juce::Justification::centredLeft);
    }, morvel::layerKey ({ backGlow }));

    // Nothing drawn here depends on state, so this layer gets no key. The clip to displayArea()
    // keeps the separators off the strip plate's tab.
    sideLayer.draw (g, wholeArea (geo::kSideArea), [] (juce::Graphics& layer)
    {
        layer.reduceClipRegion (displayArea());
        layer.setColour (separatorColour);
        layer.fillRect (rect (geo::kColumnSeparator));
        layer.fillRect (rect (geo::kChipsSeparator));
        drawDesignText (layer, "EXPANSION BANKS", morvel::getDisplayFont (10.6136f, 0.0645f), textColour,
                        rect (geo::kBanksTitle), juce::Justification::centredLeft);
    });

    if (g.clipRegionIntersects (wholeArea (geo::kChipsArea)))
    {
        // Clamped before the key is built, so the key describes the position that is really drawn.
        // The banks and the list follow the same order.
        chipsScroll = juce::jlimit (0.0f, maxChipsScroll(), chipsScroll);
        chipsLayer.draw (g, wholeArea (geo::kChipsArea), [this] (juce::Graphics& layer) { drawCategoryChips (layer); },
                         morvel::layerKey ({ chipsScroll, (double) categoryFilter, (double) hoveredChip }));
    }
    if (g.clipRegionIntersects (wholeArea (geo::kBanksArea)))
    {
        banksScroll = juce::jlimit (0.0f, maxBanksScroll(), banksScroll);
        banksLayer.draw (g, wholeArea (geo::kBanksArea), [this] (juce::Graphics& layer) { drawBanksPanel (layer); },
                         banksLayerKey());
    }

    if (saveDialogOpen)
    {
        // The list is not drawn, so none of its rectangles takes clicks; its layers are drawn
        // again, rectangles and all, when it comes back.
        searchBounds = clearBounds = {};
        deleteBounds = yesBounds = noBounds = confirmRowBounds = {};
        std::fill (rowRects.begin(), rowRects.end(), juce::Rectangle<float>());
        std::fill (starRects.begin(), starRects.end(), juce::Rectangle<float>());
        for (auto* layer : { &headerLayer, &saveButtonLayer, &listLayer })
            layer->invalidate();
        if (g.clipRegionIntersects (wholeArea (geo::kListSection)))
            dialogLayer.draw (g, wholeArea (geo::kListSection), [this] (juce::Graphics& layer) { drawSaveDialog (layer); },
                              dialogLayerKey());
    }
    else
    {
        // Counterpart of the branch above: the dialog is rendered afresh the next time it opens,
        // which also sets its chip and button rectangles again.
        dialogLayer.invalidate();
        drawPresetList (g);
    }

    drawPageFooter (g);
}

// Adds up the memory held by the glass cover and the nine layers. A new layer has to be entered
// both here and in freeLayers(), or it will be missing from the total or kept after a release.
std::size_t MorvelPresetView::layerBytes() const noexcept
{
    std::size_t n = glassCover.bytes();
    for (const auto* layer : { &backLayer, &sideLayer, &chipsLayer, &banksLayer, &headerLayer,
                               &saveButtonLayer, &listLayer, &dialogLayer, &footerLayer })
        n += layer->bytes();
    return n;
}

// Drops the cached drawings. The next paint() renders again whatever it needs, so this can be
// called between paints without resetting any other state.
void MorvelPresetView::freeLayers()
{
    glassCover.release();
    for (auto* layer : { &backLayer, &sideLayer, &chipsLayer, &banksLayer, &headerLayer, &saveButtonLayer,
                         &listLayer, &dialogLayer, &footerLayer })
        layer->invalidate();
}

// Folds every bank into one key by feeding the previous result into the next call, so the order of
// the banks counts too. Only presetCount >= 1 goes in, not the count itself, because the panel
// shows nothing but active or not.
std::uint64_t MorvelPresetView::banksLayerKey() const
{
    std::uint64_t key = morvel::layerKey ({ banksScroll, (double) bankFilter, (double) hoveredBank, (double) hoveredActivate });
    if (processor != nullptr)
        for (const auto& bank : processor->presetBanks)
            key = morvel::layerKey ({ (double) key, (double) bank.name.hashCode64(), (double) bank.name.length(),
                                      bank.presetCount >= 1 ? 1.0 : 0.0 });
    return key;
}

// The typed name is reduced to whether it is empty after trimming, since the dialog's drawing
// depends on nothing else about it. Typing a second letter therefore leaves the layer as it is. If
// the drawing ever shows more of the name, the key must carry it.
std::uint64_t MorvelPresetView::dialogLayerKey() const
{
    return morvel::layerKey ({ (double) firstPick, (double) secondPick, (double) hoveredDialogChip,
                               dialogCancelHover ? 1.0 : 0.0, dialogSaveHover ? 1.0 : 0.0,
                               morvel::trimText (nameField.getText()).isNotEmpty() ? 1.0 : 0.0,
                               overwriteKey.isNotEmpty() ? 1.0 : 0.0, saveFailed ? 1.0 : 0.0 });
}

// ---------------------------------------------------------------------------------------
// Category chips

void MorvelPresetView::layoutCategoryChips()
{
    if (chipsLaidOut)
        return;
    chipsLaidOut = true;

    std::array<float, 24> width {};
    width[0] = geo::kFavChipWidthArt;
    for (int i = 1; i < 24; ++i)
        width[(size_t) i] = morvel::artworkTextWidth (morvel::presetCategoryName (i), chipTextSize, chipKerning)
                            + geo::kChipPaddingArt;

    std::vector<int> chips;
    for (int i = 2; i < 24; ++i)
        chips.push_back (i);
    for (size_t p = 0; p < chips.size(); ++p)
        for (size_t q = p + 1; q < chips.size(); ++q)
            if (width[(size_t) chips[q]] > width[(size_t) chips[p]])
                std::swap (chips[p], chips[q]);

    struct Row
    {
        std::vector<int> chips;
        float used = 0.0f;
    };
    std::vector<Row> rows (1);
    rows[0].chips = { 0, 1 };
    // The used width includes the gap after the last chip, so the test below adds only the new
    // chip's own width. With a gap of 10, a chip 100 wide makes used 110, and a chip of 80 then
    // needs a row of 190.
    rows[0].used = width[0] + geo::kChipGapArt + width[1] + geo::kChipGapArt;
    for (const int chip : chips)
    {
        auto row = std::find_if (rows.begin(), rows.end(), [&] (const Row& r)
                                 { return r.used + width[(size_t) chip] <= geo::kChipRowWidthArt; });
        if (row == rows.end())
        {
            rows.emplace_back();
            // Adding a row can move the vector's storage, so the iterator has to be taken again
            // before it is used.
            row = rows.end() - 1;
        }
        row->chips.push_back (chip);
        row->used += width[(size_t) chip] + geo::kChipGapArt;
    }

    // Puts the fullest rows first. The loop begins at 1 so that the row with the two fixed chips
    // stays on top.
    for (size_t p = 1; p < rows.size(); ++p)
        for (size_t q = p + 1; q < rows.size(); ++q)
            if (rows[q].chips.size() > rows[p].chips.size())
                std::swap (rows[p], rows[q]);

    size_t n = 0;
    for (const auto& row : rows)
        for (size_t i = 0; i < row.chips.size(); ++i)
        {
            chipSequence[n] = row.chips[i];
            // Marks the first chip of each row, which is how drawCategoryChips finds the line
            // breaks. Every category appears once, so n ends at 24, and chipSequence and
            // chipRowStarts need that many places.
            chipRowStarts[n] = i == 0;
            ++n;
        }
    chipsHeight = (float) rows.size() * geo::kChipRowPitchArt;
}

// Draws one chip for both the filter panel and the save dialog. The rectangle arrives in design
// units and is snapped to device pixels so the thin outline stays sharp. An active chip is filled
// with the text colour and its label turns dark; hovering gives only a faint fill, and active wins
// over hovered.
void MorvelPresetView::drawCategoryChip (juce::Graphics& g, juce::Rectangle<float> r, int category, bool active,
                                         bool hovered) const
{
    r = snapped (g, r);
    if (active || hovered)
    {
        g.setColour (active ? textColour : withAlphaByte (textColour, 0x2e));
        g.fillRoundedRectangle (r, 4.975f);
    }
    g.setColour (textColour);
    g.drawRoundedRectangle (r.reduced (0.2355f), 4.740f, 0.471f);

    // Back to artwork pixels, which drawArtworkText expects, and taken from the snapped rectangle
    // so that the label moves with the outline.
    const float left = r.getX() / k, top = r.getY() / k, width = r.getWidth() / k;
    // Category 0 shows a star, 30 artwork pixels wide and centred, in place of a name. If the
    // image is not valid the chip stays blank.
    if (category == 0)
    {
        const auto& star = active ? activeFavStar : plainStar;
        if (star.isValid())
            g.drawImage (star, juce::Rectangle<float> (left + width / 2.0f - 15.0f, top + 8.924f, 30.0f, 28.6f) * k,
                         juce::RectanglePlacement::stretchToFit);
        return;
    }
    drawArtworkText (g, morvel::presetCategoryName (category), active ? juce::Colour (0xff3b3b3b) : textColour,
                     chipTextSize, left, top, width, 49.0f, juce::Justification::centred, chipKerning);
}

// Lays the chips out along the stored sequence, starting a new line at each marked chip, and
// records their rectangles by category number, not by position. The rectangles move with the
// scroll but are not cut off at the clip, which limits only the drawing.
void MorvelPresetView::drawCategoryChips (juce::Graphics& g)
{
    layoutCategoryChips();
    const float maximum = maxChipsScroll();
    chipsScroll = juce::jlimit (0.0f, maximum, chipsScroll);

    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (wholeArea (geo::kChipsClip));
        float x = geo::kChipStartXArt, y = geo::kChipStartYArt - chipsScroll;
        for (size_t i = 0; i < chipSequence.size(); ++i)
        {
            const int category = chipSequence[i];
            // The first chip is marked as a row start as well but already stands at the start
            // position, so it must not move down a row.
            if (chipRowStarts[i] && i > 0)
            {
                y += geo::kChipRowPitchArt;
                x = geo::kChipStartXArt;
            }
            // Has to be the same width as in layoutCategoryChips(); if the two differ, rows packed
            // to fit could run past the right edge.
            const float w = category == 0 ? geo::kFavChipWidthArt
                                          : morvel::artworkTextWidth (morvel::presetCategoryName (category), chipTextSize,
                                                                      chipKerning)
                                                + geo::kChipPaddingArt;
            const juce::Rectangle<float> r (x * k, y * k, w * k, geo::kChipHeight);
            chipRects[(size_t) category] = r;
            drawCategoryChip (g, r, category, category == categoryFilter, category == hoveredChip);
            x += w + geo::kChipGapArt;
        }
    }

    chipsScrollbarBounds = rect (geo::kChipsScrollbar);
    g.setColour (trackColour);
    g.fillRoundedRectangle (rect (geo::kChipsTrack), 1.99f);
    const float height = chipsHeight;
    // The track is 203 artwork pixels long and 43036 is 203 * 212, so the thumb shrinks once the
    // chips are taller than 212. A height of 424 gives 43036 / 424 = 101.5, half the track.
    const float thumb = height > 0.0f && 43036.0f / height < 203.0f ? 43036.0f / height : 203.0f;
    const float q = maximum > 0.0f ? chipsScroll / maximum : 0.0f;
    g.setColour (textColour);
    // The thumb travels over what it leaves free of the track. With a thumb of 101.5 and the
    // scroll at half its maximum, its top lies at 391 + 50.75 = 441.75.
    g.fillRoundedRectangle (geo::kChipsThumbX, ((203.0f - thumb) * q + 391.0f) * k, geo::kChipsThumbWidth, thumb * k,
                            1.658f);
}

// ---------------------------------------------------------------------------------------
// Search header

juce::Rectangle<float> MorvelPresetView::searchTitleBounds (const juce::String& text, float size) const
{
    const float s = size / titleSize;
    float left = 981.0f, right = 1393.0f;
    if (! (text == "PRESETS" && s == 1.0f))
    {
        left = 974.0f + 6.0f * s;
        right = 974.0f + morvel::artworkTextWidth (text, size, headerKerning) - headerKerning - 4.0f * s;
    }
    const float top = 354.25f - 25.0f * s;
    return juce::Rectangle<float> (left + 10.0f, top + 6.0f, juce::jmax (4.0f, right - left - 20.0f),
                                   juce::jmax (4.0f, 50.0f * s - 12.0f))
           * k;
}

// The caret's height grows with the text, 60 artwork pixels at full title size, and stays centred
// on 354.25. Its width is fixed in design units, so it does not get thinner when long text
// shrinks.
void MorvelPresetView::drawSearchCaret (juce::Graphics& g, float x, float size, float alpha) const
{
    const float length = size * 60.0f / titleSize;
    g.setColour (textColour.withMultipliedAlpha (juce::jlimit (0.0f, 1.0f, alpha)));
    g.fillRect (x * k, (354.25f - length / 2.0f) * k, 1.3267f, length * k);
}

// Draws the title or the typed search, and sets countX, caretX and caretSize for the shuffle
// button and the caret. It therefore has to run before drawShuffleButton() and before the caret is
// drawn.
void MorvelPresetView::drawSearchHeader (juce::Graphics& g)
{
    const auto drawTitle = [&] (const juce::String& text, juce::Colour colour, float size, float width)
    { drawArtworkText (g, text, colour, size, 974.0f, 301.0f, width, 107.0f, juce::Justification::centredLeft, headerKerning); };

    clearBounds = {}; // set below where CLEAR is drawn
    if (! searchTyping && searchText.isEmpty())
    {
        // At rest the two words cross-fade with searchGlow, SEARCH reaching at most 32 percent. At
        // 0.5 PRESETS has alpha 128 and SEARCH 41.
        if (searchGlow < 1.0f)
            drawTitle ("PRESETS", withAlphaByte (textColour, juce::roundToInt ((1.0f - searchGlow) * 255.0f)), titleSize, 700.0f);
        if (searchGlow > 0.0f)
            drawTitle ("SEARCH", withAlphaByte (textColour, juce::roundToInt (0.32f * searchGlow * 255.0f)), titleSize, 700.0f);
        searchBounds = searchTitleBounds ("PRESETS", titleSize);
        countX = 1437.0f;
        caretX = 964.0f;
        caretSize = titleSize;
    }
    else
    {
        const auto completion = completionForSearch();
        // Only the part of the completion beyond the typed length is appended, so the user's own
        // letters stay as typed. Typing two characters of a six-character completion shows those
        // two plus the last four.
        const auto display = searchText.isEmpty() ? juce::String ("SEARCH")
                                                  : searchText + completion.substring (searchText.length());
        const float displayWidth = morvel::artworkTextWidth (display, titleSize, headerKerning);
        // Text wider than 906 artwork pixels is reduced to about that width: 65464.844 is 906
        // times the title size. A width of 1208 gives a size of 54.19. Below 40 the text would be
        // too small, so from about 1637 on it runs wider instead.
        const float size = displayWidth > 906.0f ? juce::jmax (40.0f, 65464.844f / displayWidth) : titleSize;

        if (searchText.isEmpty())
        {
            drawTitle ("SEARCH", withAlphaByte (textColour, 0x52), size, 1300.0f);
        }
        else
        {
            // The whole line is drawn faintly and the typed part then at full strength over it,
            // from the same starting point, so only the completion stays grey.
            if (completion.isNotEmpty())
                drawTitle (display, withAlphaByte (textColour, 0x42), size, 1300.0f);
            drawTitle (searchText, textColour, size, 1300.0f);
        }
        searchBounds = searchTitleBounds (display, size);
        // The caret follows the typed text, not the completion; with nothing typed it stands just
        // left of the SEARCH hint.
        caretX = searchText.isEmpty() ? 964.0f : 974.0f + morvel::artworkTextWidth (searchText, size, headerKerning) - 1.5f;
        caretSize = size;

        if (searchText.isEmpty())
        {
            countX = 1437.0f; // the shuffle button's idle place beside the title
            return;
        }

        // The count and the shuffle button follow the shown text, completion included, so the
        // completion's grey letters never run under them.
        const float titleEnd = morvel::artworkTextWidth ("PRESETS", titleSize, headerKerning) + 974.0f;
        // Keeps the gap that the button has beside PRESETS, scaled with the text. If the shown
        // text were as wide as PRESETS at full size, the terms would cancel to 1437, the idle
        // place.
        countX = (size / titleSize) * (1437.0f - titleEnd) + morvel::artworkTextWidth (display, size, headerKerning) + 974.0f;

        const int rows = visibleRowCount();
        const auto count = juce::String (rows)
                           + (closeMatches ? (rows == 1 ? " CLOSE MATCH" : " CLOSE MATCHES") : " FOUND");
        const float countStart = countX + 84.64f;
        drawArtworkText (g, count, withAlphaByte (textColour, 0x73), smallSize, countStart, 337.0f, 500.0f, 35.0f,
                         juce::Justification::centredLeft, headerKerning);

        const float x = countStart + morvel::artworkTextWidth (count, smallSize, headerKerning) + 40.0f;
        const float clearWidth = morvel::artworkTextWidth ("CLEAR", smallSize, headerKerning);
        // CLEAR is left out when it would run towards the save button on the right. clearBounds
        // then stays empty, so an undrawn label cannot be clicked.
        if (x + clearWidth < 2290.0f)
        {
            clearBounds = { (x - 16.0f) * k, 106.80f, (clearWidth + 32.0f) * k, 21.23f };
            drawArtworkText (g, "CLEAR", clearHover ? morvel::lightenColour (textColour, 1.0f) : withAlphaByte (textColour, 0xb2),
                             smallSize, x, 337.0f, 200.0f, 35.0f, juce::Justification::centredLeft, headerKerning);
        }
    }
}

// ---------------------------------------------------------------------------------------
// List section

void MorvelPresetView::drawShuffleButton (juce::Graphics& g)
{
    shuffleBounds = { (countX - 17.0f) * k, 107.23f, 24.09f, 20.54f };
    if (shuffleGlow > 0.01f)
    {
        g.setColour (juce::Colours::white.withAlpha (shuffleGlow * 0.045f));
        g.fillRoundedRectangle (shuffleBounds.reduced (0.663f), 3.98f);
    }

    // Eases the progress, then turns the arrows over by scaling their height. The factor runs from
    // shuffleFlip through 0 to its opposite: at progress 0.5 e is 0.5, the cosine is 0 and the
    // arrows are flat. Without an animation e is 0 and the factor is shuffleFlip itself.
    const float e = shuffleAnimating ? 0.5f - 0.5f * std::cos (juce::MathConstants<float>::pi * shuffleProgress) : 0.0f;
    const float flip = std::cos (juce::MathConstants<float>::pi * e) * shuffleFlip;
    constexpr float centreY = 117.496f;
    // Moves the centre line to 0, scales, and moves it back. Scaling without this would throw the
    // arrows away from their place, as y = 0 is the page's top.
    const auto transform = juce::AffineTransform::translation (0.0f, -centreY).scaled (1.0f, flip).translated (0.0f, centreY);

    g.setColour (morvel::lightenColour (textColour, shuffleGlow));
    g.strokePath (morvel::shuffleArrowPath (countX),
                  juce::PathStrokeType (1.0468f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded), transform);
}

// Draws text with its matched characters at full strength and the rest dimmed, and returns where
// the text ends so that something can be placed after it. Text without matches is drawn normally,
// not dimmed.
float MorvelPresetView::drawMarkedText (juce::Graphics& g, const juce::String& text, const std::vector<std::uint8_t>& marks,
                                        float size, float x, float y, float w, float h) const
{
    // More marks than characters are accepted, because a name may be cut while its marks keep
    // their full length. With too few marks, highlighting is dropped instead of reading past the
    // end.
    const bool covered = (int) marks.size() >= text.length();
    const bool anyMarked = covered && std::any_of (marks.begin(), marks.begin() + text.length(), [] (auto m) { return m != 0; });
    if (! anyMarked)
        return morvel::drawArtworkTextMeasured (g, text, textColour, size, x, y, w, h, headerKerning);

    const float end = morvel::drawArtworkTextMeasured (g, text, withAlphaByte (textColour, 0x61), size, x, y, w, h,
                                                       headerKerning);
    for (int i = 0; i < text.length();)
    {
        if (marks[(size_t) i] == 0)
        {
            ++i;
            continue;
        }
        int j = i;
        while (j < text.length() && marks[(size_t) j] != 0)
            ++j;
        // Each run of marked characters is drawn over the dim text at the width of everything
        // before it. For a run from 2 to 5 that is the width of the first two characters. Runs
        // starting beyond the column are skipped, since their remaining width would not be
        // positive.
        const float offset = morvel::artworkTextWidth (text.substring (0, i), size, headerKerning);
        if (offset < w)
            drawArtworkText (g, text.substring (i, j), textColour, size, x + offset, y, w - offset, h,
                             juce::Justification::centredLeft, headerKerning);
        i = j;
    }
    return end;
}

// One dot with a soft halo for each engine in the mask. x advances only for engines that are
// present, so the dots close up: with bits 0 and 2 set they stand at x and x + 26.717.
void MorvelPresetView::drawEngineDots (juce::Graphics& g, int engineMask, int engineMarks, float x, float y) const
{
    for (int e = 0; e < 6; ++e)
    {
        if ((engineMask & (1 << e)) == 0)
            continue;
        // With no engine matched by the search all dots keep full strength; as soon as one is
        // matched, the others fade to a quarter.
        const float f = engineMarks == 0 || (engineMarks & (1 << e)) != 0 ? 1.0f : 0.25f;
        const juce::Colour colour (engineColours[e]);
        g.setColour (colour.withMultipliedAlpha (0.3f * f));
        g.fillEllipse ((x - 8.5f) * k, (y - 8.5f) * k, 5.6384f, 5.6384f);
        g.setColour (colour.withMultipliedAlpha (f));
        g.fillEllipse ((x - 6.029f) * k, (y - 6.029f) * k, 3.9994f, 3.9994f);
        x += 26.717f;
    }
}

// Draws the label and returns its click area, cut to the row and to the list so that the part
// scrolled out of sight takes no clicks. For an empty row rectangle it returns an empty area,
// though the label is still drawn.
juce::Rectangle<float> MorvelPresetView::drawTextButton (juce::Graphics& g, const juce::String& label, float x, float top,
                                                         bool hovered, juce::Rectangle<float> rowRect) const
{
    drawArtworkText (g, label, hovered ? morvel::lightenColour (textColour, 1.0f) : withAlphaByte (textColour, 0xb2),
                     smallSize, x, top, 300.0f, 40.0f, juce::Justification::centredLeft, headerKerning);
    if (rowRect.isEmpty())
        return {};
    const float width = morvel::artworkTextWidth (label, smallSize, headerKerning);
    return juce::Rectangle<float> ((x - 16.0f) * k, (top - 4.0f) * k, (width + 32.0f) * k, 15.92f)
        .getIntersection (rowRect)
        .getIntersection (rect (geo::kList));
}

// Shows one of three states for the current user preset: a failure message, the question with YES
// and NO, or the DELETE label. Failure is tested first and so wins. Only the rectangles of the
// state shown are set; the others stay empty from the reset in drawPresetRows(), so undrawn
// buttons do not react.
void MorvelPresetView::drawDeleteControls (juce::Graphics& g, int preset, float top, juce::Rectangle<float> rowRect)
{
    const auto key = keyOf (preset);
    // Centres DELETE in the 217.5 artwork pixels before the TYPE column at 1829. The longer
    // question and the failure message start at the same x and run into that column, which is why
    // the row leaves its type text out then.
    const float x = 1611.5f + (217.5f - morvel::artworkTextWidth ("DELETE", smallSize, headerKerning)) * 0.5f;

    // The test for an empty key matters: with no deletion pending or failed the stored keys can be
    // empty too, and two empty strings would compare as equal.
    if (key.isNotEmpty() && key == failedDeleteKey)
    {
        drawArtworkText (g, "COULD NOT DELETE", failureColour, smallSize, x, top, 700.0f, 40.0f,
                         juce::Justification::centredLeft, headerKerning);
        return;
    }
    if (key.isNotEmpty() && key == pendingDeleteKey)
    {
        drawArtworkText (g, "DELETE?", textColour, smallSize, x, top, 300.0f, 40.0f, juce::Justification::centredLeft,
                         headerKerning);
        const float yesX = x + morvel::artworkTextWidth ("DELETE?", smallSize, headerKerning) + 54.0f;
        yesBounds = drawTextButton (g, "YES", yesX, top, yesHover, rowRect);
        const float noX = yesX + morvel::artworkTextWidth ("YES", smallSize, headerKerning) + 54.0f;
        noBounds = drawTextButton (g, "NO", noX, top, noHover, rowRect);
        confirmRowBounds = rowRect;
        return;
    }
    deleteBounds = drawTextButton (g, "DELETE", x, top, deleteHover, rowRect);
}

void MorvelPresetView::drawPresetList (juce::Graphics& g)
{
    if (! g.clipRegionIntersects (wholeArea (geo::kListSection)))
        return;
    // Has to come first: the header's match count, the list's key and the rows all read the order
    // and the marks it brings up to date.
    updateVisibleOrder();
    if (g.clipRegionIntersects (wholeArea (geo::kHeaderStrip)))
    {
        const auto completion = completionForSearch();
        // While nothing is animating the key gets -1, which no progress value uses, so the end of
        // an animation always leads to one more rendering at rest.
        const float flip = shuffleAnimating ? shuffleProgress : -1.0f;
        headerLayer.draw (g, wholeArea (geo::kHeaderStrip), [this] (juce::Graphics& layer)
        {
            drawSearchHeader (layer);
            drawShuffleButton (layer);
        }, morvel::layerKey ({ (double) searchText.hashCode64(), (double) searchText.length(), searchTyping ? 1.0 : 0.0,
                               (double) completion.hashCode64(), (double) completion.length(), searchGlow,
                               clearHover ? 1.0 : 0.0, (double) visibleOrder.size(), closeMatches ? 1.0 : 0.0,
                               shuffleGlow, flip, shuffleFlip }));

        // The caret blinks over the header's layer.
        const bool idle = ! searchTyping && searchText.isEmpty();
        // Drawn outside the layer so that blinking does not render the header again, and after it
        // because the header sets caretX and caretSize. At rest the caret appears once the hover
        // glow passes one half; during a search it needs typing or hovering.
        if (caretVisible && (idle ? searchGlow > 0.5f : (searchTyping || searchHover)))
            drawSearchCaret (g, caretX, caretSize, idle ? searchGlow : 1.0f);
    }

    saveButtonBounds = rect (geo::kSaveButton);
    saveButtonLayer.draw (g, saveButtonBounds.getSmallestIntegerContainer(), [this] (juce::Graphics& layer)
    {
        // Hovering counts as full highlight at once, while the glow lets it fade out afterwards.
        const float saveHighlight = juce::jmax (saveButtonHover ? 1.0f : 0.0f, saveButtonGlow);
        if (saveButtonHover || saveButtonGlow > 0.01f)
        {
            layer.setColour (juce::Colours::white.withAlpha (saveHighlight * 0.045f));
            layer.fillRoundedRectangle (saveButtonBounds.reduced (0.663f), 3.98f);
        }
        drawDesignText (layer, "SAVE CURRENT PRESET", buttonFont(), textColour, { 786.73f, 108.46f, 139.30f, 11.61f },
                        juce::Justification::centredLeft);
        // Turns the plus by up to 90 degrees with the glow. Both bars are equally long, so the
        // finished quarter turn looks the same as the start.
        drawPlus (layer, { 776.67f, 110.45f, 0.885f, 7.96f }, { 773.13f, 113.99f, 7.96f, 0.885f }, 0.431f, textColour,
                  juce::AffineTransform::rotation (saveButtonGlow * juce::MathConstants<float>::halfPi, 777.0f, 114.43f));
    }, morvel::layerKey ({ saveButtonHover ? 1.0 : 0.0, saveButtonGlow }));

    const float maximum = maxListScroll();
    listScroll = juce::jlimit (0.0f, maximum, listScroll);
    if (g.clipRegionIntersects (wholeArea (geo::kListLayerArea)))
        listLayer.draw (g, wholeArea (geo::kListLayerArea), [this] (juce::Graphics& layer) { drawPresetRows (layer); },
                        listLayerKey());
}

// Key for everything drawPresetRows() shows. Rows outside the view are left out, so a change to a
// distant preset does not render the list again. Any new value shown in a row must be added here,
// or the list will keep showing the old one.
std::uint64_t MorvelPresetView::listLayerKey()
{
    const int current = context != nullptr ? context->currentPresetIndex : -1;
    const bool userCurrent = isCurrentUserPreset (current);
    const auto currentKey = userCurrent ? keyOf (current) : juce::String();
    auto key = morvel::layerKey ({ listScroll, (double) current, nameHeaderHover ? 1.0 : 0.0, (double) hoveredPreset,
                                   (double) highlightedRow, (double) visibleOrder.size(), (double) rowRects.size(),
                                   (double) normalisedSearchText().hashCode64(), userCurrent ? 1.0 : 0.0,
                                   currentKey.isNotEmpty() && currentKey == pendingDeleteKey ? 1.0 : 0.0,
                                   currentKey.isNotEmpty() && currentKey == failedDeleteKey ? 1.0 : 0.0,
                                   deleteHover ? 1.0 : 0.0, yesHover ? 1.0 : 0.0, noHover ? 1.0 : 0.0 });
    // What every row in view shows.
    const auto hashMarks = [] (const std::vector<std::uint8_t>& marks)
    {
        // Starting from the length keeps lists that differ only in trailing zeros apart. For the
        // marks 0, 1 it gives (2 * 31 + 0) * 31 + 1 = 1923.
        std::uint64_t h = marks.size();
        for (const auto m : marks)
            h = h * 31u + m;
        return (double) h;
    };
    for (size_t r = 0; r < visibleOrder.size(); ++r)
    {
        const float top = geo::kFirstRowTopArt + geo::kRowPitchArt * (float) r - listScroll;
        // The same limits as in drawPresetRows(). If they differ, a row could be drawn whose
        // changes the key does not notice.
        if (top < 453.57f || top > 898.0f)
            continue;
        const int p = visibleOrder[r];
        const auto info = presetInfo (p);
        const auto& marks = rowMarks[r];
        key = morvel::layerKey ({ (double) key, (double) r, (double) p, favouriteFlag (p) ? 1.0 : 0.0,
                                  (double) info.name.hashCode64(), (double) info.author.hashCode64(), (double) info.cat0,
                                  (double) info.cat1, (double) info.cat2, (double) (info.isPresent ? info.fxMask : -1),
                                  hashMarks (marks.nameMarks), hashMarks (marks.categoryMarks[0]),
                                  hashMarks (marks.categoryMarks[1]), hashMarks (marks.categoryMarks[2]),
                                  (double) marks.engineBits });
    }
    return key;
}

// The column headers, the rows in view and the list's scrollbar; the hit rectangles of the rows,
// their stars and the delete controls.
void MorvelPresetView::drawPresetRows (juce::Graphics& g)
{
    // All hit rectangles are cleared first, since the loop below sets only those of rows in view.
    // Otherwise a row scrolled away would still take clicks at its old place.
    deleteBounds = yesBounds = noBounds = confirmRowBounds = {};
    for (auto& r : rowRects)
        r = {};
    for (auto& r : starRects)
        r = {};

    // Column headers.
    nameHeaderBounds = rect (geo::kNameHeader);
    drawArtworkText (g, "NAME", morvel::lightenColour (textColour, nameHeaderHover ? 1.0f : 0.0f), rowTextSize, 978.52f,
                     449.0f, 200.0f, 40.0f, juce::Justification::centredLeft, headerKerning);
    drawDesignText (g, "TYPE", headerFont(), textColour, { 606.63f, 148.92f, 66.33f, 13.27f }, juce::Justification::centredLeft);
    drawDesignText (g, "AUTHOR", headerFont(), textColour, { 862.35f, 148.92f, 86.24f, 13.27f },
                    juce::Justification::centredLeft);

    const float maximum = maxListScroll();

    // The right edge of the AUTHOR heading, to which the author names are aligned.
    const float authorRight = 2600.0f + headerWidthArt ("AUTHOR");
    const int current = context != nullptr ? context->currentPresetIndex : -1;
    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (wholeArea (geo::kList));

        for (size_t r = 0; r < visibleOrder.size(); ++r)
        {
            const int p = visibleOrder[r];
            const float top = geo::kFirstRowTopArt + geo::kRowPitchArt * (float) r - listScroll;
            if (top < 453.57f || top > 898.0f)
                continue;

            juce::Rectangle<float> rowRect;
            // Hit rectangles are stored by preset number, not by row, and only for a row that
            // reaches below the headers at 509. The bounds check guards against a preset number
            // outside rowRects. Rows without a rectangle are still drawn, cut by the clip.
            if (top + 40.0f > 509.0f && p >= 0 && p < (int) rowRects.size())
            {
                // Top and bottom are limited to the list, so a row half under the headers reacts
                // only where it can be seen. If nothing remains the rectangle stays empty.
                const float y0 = juce::jmax ((top - 7.715f) * k, geo::kList.y);
                const float y1 = juce::jmin ((top - 7.715f) * k + 18.3847f, geo::kListBottom);
                if (y1 >= y0)
                    rowRect = { geo::kList.x, y0, geo::kList.w, y1 - y0 };
                rowRects[(size_t) p] = rowRect;
                const float s0 = juce::jmax ((top - 4.0f) * k, geo::kList.y);
                const float s1 = juce::jmin ((top - 4.0f) * k + 15.92f, geo::kListBottom);
                starRects[(size_t) p] = s1 >= s0 ? juce::Rectangle<float> (geo::kStarHitX, s0, geo::kStarHitWidth, s1 - s0)
                                                 : juce::Rectangle<float>();
            }

            // The current row's solid colour wins over the faint highlight for hovering and for
            // the row marked by highlightedRow.
            const bool isCurrent = p == current;
            if (isCurrent || p == hoveredPreset || (int) r == highlightedRow)
            {
                g.setColour (isCurrent ? juce::Colour (0xff343435) : juce::Colours::white.withAlpha ((juce::uint8) 0x14));
                g.fillRoundedRectangle (geo::kList.x, (top - 4.0f) * k, geo::kList.w, 15.92f, 3.98f);
            }

            const auto info = presetInfo (p);
            const auto& marks = rowMarks[r];
            const float nameEnd = drawMarkedText (g, info.name.substring (0, (int) maxNameCharacters), marks.nameMarks,
                                                  rowTextSize, 978.52f, top, 480.0f, 40.0f);

            const float authorWidth = headerWidthArt (info.author);
            const bool pendingOrFailed = keyOf (p).isNotEmpty()
                                         && (keyOf (p) == pendingDeleteKey || keyOf (p) == failedDeleteKey);
            const bool userCurrent = isCurrent && isCurrentUserPreset (p);
            if (! (userCurrent && pendingOrFailed))
            {
                // The type text gets the space up to the author name less a gap of 30, but at
                // least 380. With authorRight at 2750 and a name 300 wide that is 2750 - 300 - 30
                // - 1829 = 591.
                const auto type = morvel::typeColumnText (info, marks);
                drawMarkedText (g, type.text, type.marks, rowTextSize, 1829.0f, top,
                                juce::jmax (380.0f, authorRight - authorWidth - 30.0f - 1829.0f), 40.0f);
            }
            if (userCurrent)
                drawDeleteControls (g, p, top, rowRect);

            drawDesignText (g, info.author, headerFont(), textColour,
                            { (authorRight - 548.0f) * k, top * k, 181.76f, 13.27f }, juce::Justification::centredRight);

            // The dots follow the end of the name as drawn, so they move with its length. A preset
            // that is not present gets an empty mask and thus no dots.
            drawEngineDots (g, info.isPresent ? info.fxMask : 0, marks.engineBits, nameEnd + 40.029f, top + 20.709f);

            const auto& star = favouriteFlag (p) ? favouriteStar : plainStar;
            if (star.isValid())
                g.drawImage (star, { geo::kStarX, (top + 5.289f) * k, geo::kStarWidth, geo::kStarHeight },
                             juce::RectanglePlacement::stretchToFit);
        }

        if (visibleOrder.empty() && normalisedSearchText().isNotEmpty())
            drawArtworkText (g, "NO PRESET MATCHES \"" + normalisedSearchText() + "\"", withAlphaByte (textColour, 0x73),
                             smallSize, 978.52f, 524.0f, 1700.0f, 40.0f, juce::Justification::centredLeft, headerKerning);
    }

    listScrollbarBounds = rect (geo::kListScrollbar);
    g.setColour (trackColour);
    g.fillRoundedRectangle (933.33f, 148.59f, 4.64f, 138.64f, 2.32f);
    // The track is 418 long, and the thumb shrinks in inverse proportion to the number of rows,
    // from kVisibleRows upwards. With 50 rows it is 58.5; 100 would give 29.3, so the minimum of
    // 40 applies and the thumb can still be grabbed. The maximum also avoids dividing by zero for
    // an empty list.
    const float thumb = juce::jmax (2926.0f / (float) juce::jmax ((int) visibleOrder.size(), geo::kVisibleRows), 40.0f);
    const float q = maximum > 0.0f ? listScroll / maximum : 0.0f;
    g.setColour (textColour);
    g.fillRoundedRectangle (933.665f, ((418.0f - thumb) * q + 448.0f) * k, 3.98f, thumb * k, 1.99f);
}

// ---------------------------------------------------------------------------------------
// Save dialog

void MorvelPresetView::drawDialogField (juce::Graphics& g, const juce::String& label, float x, float width) const
{
    drawArtworkText (g, label, textColour, rowTextSize, x, 449.0f, 400.0f, 40.0f, juce::Justification::centredLeft,
                     headerKerning);
    const juce::Rectangle<float> box (x * k, 167.50f, width * k, 24.54f);
    g.setColour (juce::Colour (0xff1a1a1a));
    g.fillRoundedRectangle (box, 3.317f);
    g.setColour (withAlphaByte (textColour, 0x4c));
    g.drawRoundedRectangle (box.reduced (0.232f), 3.317f, 0.464f);
}

// Offers the categories from 2 up, in numeric order with simple line breaks, unlike the packed
// filter panel. Entries 0 and 1 keep empty rectangles and so cannot be picked. A chip that would
// pass 2773 starts the next row.
void MorvelPresetView::drawDialogChips (juce::Graphics& g)
{
    for (auto& r : dialogChipRects)
        r = {};
    float x = 978.0f, y = 695.0f;
    for (int i = 2; i < 24; ++i)
    {
        const float w = morvel::artworkTextWidth (morvel::presetCategoryName (i), chipTextSize, chipKerning)
                        + geo::kChipPaddingArt;
        if (x + w > 2773.0f)
        {
            x = 978.0f;
            y += geo::kChipRowPitchArt;
        }
        const juce::Rectangle<float> r (x * k, y * k, w * k, geo::kChipHeight);
        dialogChipRects[(size_t) i] = r;
        drawCategoryChip (g, r, i, i == firstPick || i == secondPick, i == hoveredDialogChip);
        x += w + geo::kChipGapArt;
    }
}

// Draws the dialog and sets the Cancel and Save rectangles. A name that is empty after trimming
// greys out the save button and keeps it from reacting visibly to hovering, and its label then
// reads SAVE even if an overwrite is pending.
void MorvelPresetView::drawSaveDialog (juce::Graphics& g)
{
    drawArtworkText (g, "SAVE PRESET", textColour, titleSize, 974.0f, 301.0f, 900.0f, 107.0f,
                     juce::Justification::centredLeft, headerKerning);

    dialogCancelBounds = rect (geo::kDialogCancel);
    drawArtworkText (g, "CANCEL", morvel::lightenColour (withAlphaByte (textColour, 0xb2), dialogCancelHover ? 1.0f : 0.0f),
                     smallSize, 2540.0f, 327.0f, 232.0f, 35.0f, juce::Justification::centredRight, headerKerning);

    drawDialogField (g, "NAME", 978.0f, 700.0f);
    drawDialogField (g, "AUTHOR", 1718.0f, 640.0f);

    drawArtworkText (g, "ADD TO CATEGORY", textColour, rowTextSize, 978.0f, 632.0f, 600.0f, 40.0f,
                     juce::Justification::centredLeft, headerKerning);
    drawArtworkText (g, "PICK UP TO 2", withAlphaByte (textColour, 0x73), smallSize, 1430.0f, 638.0f, 320.0f, 30.0f,
                     juce::Justification::centredLeft, headerKerning);
    drawDialogChips (g);

    const bool hasName = morvel::trimText (nameField.getText()).isNotEmpty();
    dialogSaveBounds = rect (geo::kDialogSave);
    g.setColour (juce::Colour (0xeb141414));
    g.fillRoundedRectangle (dialogSaveBounds, 4.643f);
    if (hasName)
    {
        g.setColour (dialogSaveHover ? juce::Colours::white : withAlphaByte (textColour, 0x1f));
        g.fillRoundedRectangle (dialogSaveBounds, 4.643f);
    }
    g.setColour (hasName ? textColour : withAlphaByte (textColour, 0x4c));
    g.drawRoundedRectangle (dialogSaveBounds.reduced (0.265f), 4.643f, 0.531f);
    const auto label = hasName && overwriteKey.isNotEmpty() ? "OVERWRITE" : "SAVE";
    // Hovering fills the button white, so the label has to turn dark to stay readable.
    const auto labelColour = ! hasName ? withAlphaByte (textColour, 0x4c)
                                       : (dialogSaveHover ? juce::Colour (0xff1a1a1a) : textColour);
    drawArtworkText (g, label, labelColour, 30.0f, 2400.0f, 521.0f, 360.0f, 42.0f, juce::Justification::centred,
                     headerKerning);

    // Both messages share one place, so a failed save hides the overwrite notice.
    if (saveFailed)
        drawArtworkText (g, "COULD NOT SAVE - CHECK THE PRESET FOLDER", failureColour, smallSize, 1760.0f, 592.0f, 1000.0f,
                         30.0f, juce::Justification::centredRight, headerKerning);
    else if (overwriteKey.isNotEmpty())
        drawArtworkText (g, "REPLACES YOUR SAVED PRESET WITH THIS NAME", withAlphaByte (textColour, 0x73), smallSize,
                         1760.0f, 592.0f, 1000.0f, 30.0f, juce::Justification::centredRight, headerKerning);
}

// ---------------------------------------------------------------------------------------
// Banks panel and footer

void MorvelPresetView::drawBanksPanel (juce::Graphics& g)
{
    const int n = processor != nullptr ? (int) processor->presetBanks.size() : 0;
    bankRowRects.assign ((size_t) n, {});
    activateRects.assign ((size_t) n, {});
    banksScroll = juce::jlimit (0.0f, maxBanksScroll(), banksScroll);

    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (wholeArea (geo::kBanksArea));
        for (int i = 0; i < n; ++i)
        {
            const auto& bank = processor->presetBanks[(size_t) i];
            const float y = 740.0f + geo::kBankRowPitchArt * (float) i - banksScroll;
            if (y < 682.0f || y > 886.0f)
                continue;

            bankRowRects[(size_t) i] = { 58.37f, (y - 8.0f) * k, 203.65f, 16.92f };
            if (i == bankFilter || i == hoveredBank)
            {
                g.setColour (i == bankFilter ? juce::Colour (0xff343435) : juce::Colours::white.withAlpha ((juce::uint8) 0x14));
                g.fillRoundedRectangle (58.37f, (y - 5.0f) * k, 203.65f, 14.93f, 3.98f);
            }

            // A bank with no presets counts as not installed and gets an ACTIVATE button. For an
            // installed bank the entry in activateRects stays empty, so only its row reacts.
            const bool installed = bank.presetCount >= 1;
            drawDesignText (g, morvel::fitBankName (bank.name, installed), buttonFont(), textColour, { 65.34f, y * k, 145.94f, 11.61f },
                            juce::Justification::centredLeft);

            if (! installed)
            {
                activateRects[(size_t) i] = { 191.71f, (y - 6.0f) * k, 58.04f, 14.26f };
                const auto c = morvel::lightenColour (juce::Colour (0xfffab81e), i == hoveredActivate ? 1.0f : 0.0f);
                drawDesignText (g, "ACTIVATE", buttonFont(), c, { 201.66f, (y - 1.0f) * k, 79.60f, 11.61f },
                                juce::Justification::centredLeft);
                drawPlus (g, { 196.14f, (y + 8.5f) * k, 0.995f, 5.6385f }, { 193.70f, (y + 15.5f) * k, 5.9701f, 0.995f },
                          0.663f, c);
            }
            else
            {
                drawDesignText (g, "ACTIVE", buttonFont(), juce::Colour (0xff3cdc82), { 215.26f, y * k, 53.07f, 11.61f },
                                juce::Justification::centredLeft);
            }
        }
    }

    banksScrollbarBounds = {};
    // Up to three banks need no scrollbar, and its hit rectangle stays empty. Beyond that the
    // thumb is 145 * 3 / n: with 5 banks it is 87 long and travels over the remaining 58.
    if (n > 3)
    {
        banksScrollbarBounds = rect (geo::kBanksScrollbar);
        g.setColour (trackColour);
        g.fillRoundedRectangle (267.33f, 244.44f, 3.98f, 48.09f, 1.99f);
        const float thumb = 435.0f / (float) n;
        const float maximum = maxBanksScroll();
        const float q = maximum > 0.0f ? banksScroll / maximum : 0.0f;
        g.setColour (textColour);
        g.fillRoundedRectangle (267.66f, ((145.0f - thumb) * q + 737.0f) * k, 3.3167f, thumb * k, 1.658f);
    }
}

void MorvelPresetView::drawPageFooter (juce::Graphics& g)
{
    if (! g.clipRegionIntersects (wholeArea (geo::kFooterArea)))
        return;
    // Fetched once and copied into the drawing function, so the layer, its key and the logo below
    // all use the same text.
    const auto update = morvel::update::availableUpdate();
    footerLayer.draw (g, wholeArea (geo::kFooterArea), [this, update] (juce::Graphics& layer)
    {
        layer.reduceClipRegion (displayArea());
        layer.setColour (separatorColour);
        layer.fillRect (317.41f, 308.30f, 618.91f, 1.33f);
        layer.fillRect (723.71f, 324.71f, 1.33f, 33.83f);
        // The badge's hit rectangle is known only once the footer is laid out, so it is set during
        // the layer's drawing and kept while the layer is reused.
        badgeBounds = morvel::drawVersionFooter (layer, nullptr, geo::kFooterLogoAnchorArt, badgeHover, update);
        drawArtworkText (layer, "MIX", textColour, 40.0f, 2701.0f, 1000.0f, 160.0f, 59.0f, juce::Justification::centredLeft,
                         1.8288f);
    }, morvel::layerKey ({ (double) update.hashCode64(), (double) update.length(), badgeHover ? 1.0 : 0.0 }));

    // The logo's shapes overlap one another and the bar's track overlaps its fill: drawn
    // directly, they blend as they always did.
    morvel::drawFooterLogo (g, footerIcon.get(), geo::kFooterLogoAnchorArt, update);
    // Drawn outside the footer's layer, so turning the mix control does not render the footer
    // again. The fill ends at 2265 + 377 * value, so a value of 0.5 ends at 2453.5; the clamp
    // keeps it within the track.
    if (g.clipRegionIntersects (wholeArea (geo::kMixReadout)))
    {
        const float value = juce::jlimit (0.0f, 1.0f, mixValue);
        morvel::drawValueBar (g, 2265.0f, 1024.0f, 377.0f, 12.0f, 2265.0f + 377.0f * value, textColour, trackColour);
    }
}
