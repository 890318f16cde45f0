/*
 * Draws a lit outline and one cell of a frame sheet, with a blurred halo, as two coloured variants
 * crossfaded by mix. build loads the sheet and outline and sizes the images, setVariant sets the
 * colours, and draw turns a reel position into a frame. That frame goes into a mask, the mask is
 * blurred into the halo, and both are tinted into a variant. maskFrame and variantFrame tell which
 * frame an image holds, with -1 for none, so work already done is skipped. Changes to colours or
 * images must also invalidate the cached parts.
 */
#include "editor/main/LoopGlowLayer.h"

#include "editor/toolkit/ViewToolkit.h"

#include <cmath>
#include <vector>

namespace
{
constexpr int haloRadius = 9;
// Artwork pixels around the reel cell whose look depends on the frame: the halo's reach, and
// what resampling reads around it at the smallest editor scale.
constexpr int frameMargin = haloRadius + 6;
} // namespace

void LoopGlowLayer::build (const void* sheetData, size_t sheetSize, const Layout& layout, const float* points,
                           const int* pointsPerPolygon, int polygonCount, float newOriginX, float newOriginY)
{
    frameCount = layout.frameCount;
    // At least 1, because renderMask divides the frame number by it.
    columns = juce::jmax (1, layout.columns);
    frameWidth = layout.frameWidth;
    frameHeight = layout.frameHeight;
    frameX = layout.frameX;
    frameY = layout.frameY;
    originX = newOriginX;
    originY = newOriginY;

    sheet = {};
    // Without a decodable sheet the image stays null, and draw then paints nothing, not even the
    // outline.
    if (sheetData != nullptr && sheetSize > 0)
        if (auto decoded = juce::ImageCache::getFromMemory (sheetData, (int) sheetSize); decoded.isValid())
            sheet = decoded.convertedToFormat (juce::Image::SingleChannel);

    shape.clear();
    if (points != nullptr && pointsPerPolygon != nullptr)
    {
        const float* p = points;
        for (int i = 0; i < polygonCount; ++i)
        {
            const int n = pointsPerPolygon[i];
            if (n <= 0)
                continue;
            shape.startNewSubPath (p[0], p[1]);
            for (int k = 1; k < n; ++k)
                shape.lineTo (p[2 * k], p[2 * k + 1]);
            shape.closeSubPath();
            // Points are x, y pairs in one flat array, so a polygon of 76 points moves on by 152
            // floats.
            p += 2 * n;
        }
    }

    const auto cell = juce::Rectangle<float> ((float) frameX, (float) frameY, (float) frameWidth, (float) frameHeight);
    const auto area = shape.isEmpty() ? cell : shape.getBounds().getUnion (cell);
    // The margin has to exceed the halo's radius of 9, or the blur would be cut off at the image
    // edge.
    bounds = area.getSmallestIntegerContainer().expanded (14);

    allocateImages();
}

void LoopGlowLayer::allocateImages()
{
    mask = halo = {};
    variants = {};
    if (! bounds.isEmpty())
    {
        mask = juce::Image (juce::Image::SingleChannel, bounds.getWidth(), bounds.getHeight(), true);
        halo = juce::Image (juce::Image::SingleChannel, bounds.getWidth(), bounds.getHeight(), true);
        for (auto& v : variants)
            v = juce::Image (juce::Image::ARGB, bounds.getWidth(), bounds.getHeight(), true);
    }
    // The new images are blank, so the next draw must fill them whole rather than patch the cell.
    maskFrame = -1;
    variantFrame = { -1, -1 };
    for (int i = 0; i < 2; ++i)
        releaseVariant (i);
}

void LoopGlowLayer::setVariant (int index, juce::Colour colour, float haloAlpha)
{
    if (index < 0 || index > 1)
        return;
    variantColour[(size_t) index] = { colour, haloAlpha };
    // The variant has to be painted again in full with the new colour. The mask and halo hold
    // coverage without colour and stay valid.
    variantFrame[(size_t) index] = -1;
    releaseVariant (index);
}

void LoopGlowLayer::releaseVariant (int index) noexcept
{
    fixedPart[(size_t) index].invalidate();
    framePart[(size_t) index].invalidate();
}

std::size_t LoopGlowLayer::cacheBytes() const noexcept
{
    std::size_t n = 0;
    for (size_t i = 0; i < 2; ++i)
        n += fixedPart[i].bytes() + framePart[i].bytes();
    return n;
}

juce::Rectangle<float> LoopGlowLayer::destination() const
{
    const float s = morvel::kDesignScale;
    return { ((float) bounds.getX() + originX) * s, ((float) bounds.getY() + originY) * s,
             (float) bounds.getWidth() * s, (float) bounds.getHeight() * s };
}

juce::Rectangle<float> LoopGlowLayer::frameArea() const
{
    const float s = morvel::kDesignScale;
    // The margin is 9 + 6 = 15 pixels a side, so a 158 x 85 cell grows to 188 x 115 before it is
    // clipped to the bounds.
    const auto cell = juce::Rectangle<int> (frameX, frameY, frameWidth, frameHeight).expanded (frameMargin).getIntersection (bounds);
    return { ((float) cell.getX() + originX) * s, ((float) cell.getY() + originY) * s, (float) cell.getWidth() * s,
             (float) cell.getHeight() * s };
}

int LoopGlowLayer::frameFor (double reelPosition) const noexcept
{
    if (frameCount <= 0 || ! std::isfinite (reelPosition))
        return 0;
    // Only the fraction of the position counts. With 200 frames, 2.25 gives frame 50 and -0.25
    // gives 150; 0.999 rounds to 200, which the remainder wraps to 0.
    const int f = (int) std::round ((double) frameCount * (reelPosition - std::floor (reelPosition))) % frameCount;
    return f < 0 ? f + frameCount : f;
}

void LoopGlowLayer::draw (juce::Graphics& g, double reelPosition, float opacity, float mix)
{
    if (! sheet.isValid() || opacity <= 0.001f || bounds.isEmpty())
        return;
    const auto area = destination().getSmallestIntegerContainer();
    if (! g.clipRegionIntersects (area))
        return;

    if (mask.getWidth() != bounds.getWidth() || mask.getHeight() != bounds.getHeight())
        allocateImages();

    const int frame = frameFor (reelPosition);
    const float m = juce::jlimit (0.0f, 1.0f, mix);
    // The weights add up to the opacity: mix 0.25 at opacity 0.8 gives 0.6 and 0.2.
    const float weights[2] = { (1.0f - m) * opacity, m * opacity };

    // Kept in two parts that meet on whole device pixels: the pixels of the reel cell's area, one
    // copy per frame, and the rest, with those pixels left clear, one copy.
    juce::AffineTransform device;
    const bool cached = morvel::LayerCache::copiesIn (g, device);
    const auto cell = frameArea().getSmallestIntegerContainer();

    for (int i = 0; i < 2; ++i)
    {
        // A variant skipped here keeps its older frame; prepareVariant brings it up to date when
        // its weight returns.
        if (weights[i] <= 0.001f)
            continue;
        if (! cached)
        {
            prepareVariant (i, frame);
            g.setOpacity (weights[i]);
            paintVariant (g, i);
            continue;
        }
        fixedPart[(size_t) i].draw (
            g, area,
            [this, i, frame] (juce::Graphics& layer) {
                if (variantFrame[(size_t) i] < 0) // any frame's variant holds the part outside the cell
                    prepareVariant (i, frame);
                paintVariant (layer, i);
                // The cell's pixels as the frame's copy covers them: those of the area's integer
                // rectangle, as the renderer rounds it outwards.
                auto& context = layer.getInternalContext();
                // The fill replaces pixels instead of blending, since blending a transparent
                // colour would change nothing. Without the hole, the cell would be painted by both
                // parts and look too bright.
                context.setFill (juce::Colours::transparentBlack);
                context.fillRect (frameArea().getSmallestIntegerContainer(), true);
            },
            0, weights[i]);
        framePart[(size_t) i].draw (
            g, frame, cell,
            [this, i, frame] (juce::Graphics& layer) {
                prepareVariant (i, frame);
                paintVariant (layer, i);
            },
            weights[i]);
    }
}

void LoopGlowLayer::prepareVariant (int index, int frame)
{
    // Both variants share the mask and halo, so the second one prepared for the same frame goes
    // straight to its tinting.
    if (frame != maskFrame)
    {
        renderMask (frame);
        // Set after the call, because renderMask reads the old value to choose between a full and
        // a partial redraw.
        maskFrame = frame;
    }
    if (auto& held = variantFrame[(size_t) index]; held != frame)
    {
        // A variant that holds another frame differs only where the cell's halo reaches. The
        // renderer rounds a pixel painted through an alpha channel by the run of equal levels
        // it lies in, so whole rows are painted again.
        const auto all = variants[(size_t) index].getBounds();
        const auto reach = cellReach();
        // The band keeps the full width and takes only its top and bottom from the reach. A
        // variant holding no frame is painted whole.
        renderVariant (index, held < 0 ? all : all.withY (reach.getY()).withBottom (reach.getBottom()));
        held = frame;
    }
}

juce::Rectangle<int> LoopGlowLayer::cellReach() const
{
    // In mask coordinates, where the bounds' top-left is 0, 0. A blurred pixel reads up to
    // haloRadius away on each axis, so a changed cell alters the halo that far out.
    return juce::Rectangle<int> (frameX - bounds.getX(), frameY - bounds.getY(), frameWidth, frameHeight)
        .expanded (haloRadius)
        .getIntersection (mask.getBounds());
}

void LoopGlowLayer::paintVariant (juce::Graphics& g, int index) const
{
    g.drawImage (variants[(size_t) index], destination(), juce::RectanglePlacement::stretchToFit);
}

void LoopGlowLayer::renderMask (int frame)
{
    // From one frame to another only the reel cell changes: a mask that holds a frame is drawn
    // again over the cell, and its halo where the blur reaches from there.
    const bool whole = maskFrame < 0;
    const auto cell = juce::Rectangle<int> (frameX - bounds.getX(), frameY - bounds.getY(), frameWidth, frameHeight);
    const auto redrawn = whole ? mask.getBounds() : cell.getIntersection (mask.getBounds());
    // Painting adds coverage, so the previous frame would show through if it were not cleared
    // first.
    mask.clear (redrawn);
    {
        juce::Graphics g (mask);
        // The outline is filled again below. Without the clip, its soft edges outside the cell
        // would be painted twice and grow denser with each frame.
        g.reduceClipRegion (redrawn);
        // Shifts the origin so that the outline and cell can be drawn in their artwork
        // coordinates.
        g.setOrigin (-bounds.getX(), -bounds.getY());
        g.setColour (juce::Colours::white);
        g.fillPath (shape);
        // Cells run left to right, then down: frame 37 in 10 columns is column 7, row 3.
        const int col = frame % columns, row = frame / columns;
        g.drawImage (sheet, frameX, frameY, frameWidth, frameHeight, col * frameWidth, row * frameHeight, frameWidth,
                     frameHeight, true);
    }
    // Runs after the mask is complete, as the blur also reads mask pixels outside the area it
    // writes.
    boxBlurSingleChannel (mask, halo, whole ? halo.getBounds() : cellReach(), haloRadius);
}

void LoopGlowLayer::renderVariant (int index, juce::Rectangle<int> area)
{
    auto& v = variants[(size_t) index];
    const auto& c = variantColour[(size_t) index];
    // The halo is translucent and would build up over its earlier self without this.
    v.clear (area);
    juce::Graphics g (v);
    g.reduceClipRegion (area);
    // A halo alpha of 0.6 becomes 153. The mask then goes over the halo at full alpha, so the
    // shape stays solid on top of its glow.
    g.setColour (c.colour.withAlpha ((juce::uint8) juce::roundToInt (c.haloAlpha * 255.0f)));
    g.drawImageAt (halo, 0, 0, true);
    g.setColour (c.colour.withAlpha ((juce::uint8) 255));
    g.drawImageAt (mask, 0, 0, true);
}

void boxBlurSingleChannel (juce::Image& image, int radius)
{
    // Source and target may be the same image, because the row pass finishes in its own buffer
    // before the first target pixel is written.
    boxBlurSingleChannel (image, image, image.getBounds(), radius);
}

void boxBlurSingleChannel (const juce::Image& from, juce::Image& to, juce::Rectangle<int> area, int radius)
{
    // The cap limits the window to 63 pixels. Larger radii are reduced, not refused.
    radius = juce::jmin (radius, 31);
    area = area.getIntersection (from.getBounds());
    // Unsuitable input leaves the target as it was: the images must be single-channel and of equal
    // size, and the radius above 0.
    if (! from.isValid() || radius <= 0 || from.getFormat() != juce::Image::SingleChannel || to.getBounds() != from.getBounds()
        || to.getFormat() != juce::Image::SingleChannel || area.isEmpty())
        return;

    const int window = 2 * radius + 1;
    const int height = from.getHeight();
    // The mean along rows first, into rows of the area's columns from radius above it to radius
    // below, each rounded to a byte; then down the columns. Pixels outside count as 0.
    const int firstRow = juce::jmax (0, area.getY() - radius), lastRow = juce::jmin (height, area.getBottom() + radius);
    // The column pass needs rows beyond the area: for rows 20 to 29 and radius 9, rows 11 to 38
    // are kept, fewer at the image's edge.
    std::vector<juce::uint8> rows ((size_t) ((lastRow - firstRow) * area.getWidth()));
    {
        const juce::Image::BitmapData source (from, juce::Image::BitmapData::readOnly);
        const auto at = [&source] (int x, int y) { return x < 0 || x >= source.width ? 0 : (int) *source.getPixelPointer (x, y); };
        for (int y = firstRow; y < lastRow; ++y)
        {
            int sum = 0;
            for (int x = area.getX() - radius; x <= area.getX() + radius; ++x)
                sum += at (x, y);
            auto* out = rows.data() + (size_t) ((y - firstRow) * area.getWidth());
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                // Adding half the window rounds to nearest: with window 19, a sum of 105 gives 114
                // / 19 = 6, where plain division would give 5.
                out[x - area.getX()] = (juce::uint8) ((sum + window / 2) / window);
                // Slides the window one pixel by adding the value entering on the right and
                // dropping the one leaving on the left, so the cost per pixel does not grow with
                // the radius.
                sum += at (x + radius + 1, y) - at (x - radius, y);
            }
        }
    }
    const juce::Image::BitmapData target (to, juce::Image::BitmapData::readWrite);
    const auto rowAt = [&] (int x, int y) {
        // The last step of a column may ask for the row just past the buffer; the 0 it gets does
        // no harm, as that sum is not used again.
        return y < firstRow || y >= lastRow ? 0 : (int) rows[(size_t) ((y - firstRow) * area.getWidth() + x)];
    };
    // Here x counts from the area's left edge, matching the buffer, while y stays in image
    // coordinates.
    for (int x = 0; x < area.getWidth(); ++x)
    {
        int sum = 0;
        for (int y = area.getY() - radius; y <= area.getY() + radius; ++y)
            sum += rowAt (x, y);
        for (int y = area.getY(); y < area.getBottom(); ++y)
        {
            *target.getPixelPointer (area.getX() + x, y) = (juce::uint8) ((sum + window / 2) / window);
            sum += rowAt (x, y + radius + 1) - rowAt (x, y - radius);
        }
    }
}
