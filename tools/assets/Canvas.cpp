/*
 * Turns vector shapes into coverage masks and paints through them onto a float RGBA buffer that is
 * converted to 8 bits at the end. Callers draw in artwork units: toPixels takes shapes to the
 * pixel grid, and toArtwork takes pixel centres back for the paints. A mask covers a rectangle of
 * pixels and reads as zero outside it, so masks of different areas can be combined freely. The
 * buffer stays premultiplied by alpha until toRgba8 divides the alpha out. Each painting call
 * changes the buffer at once, so the order of calls is the order of the layers.
 */
#include "tools/assets/Canvas.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace morvel::art
{
Rgba Rgba::from (juce::Colour c) noexcept
{
    return { c.getFloatRed(), c.getFloatGreen(), c.getFloatBlue(), c.getFloatAlpha() };
}

// Gives this colour at t = 0 and o at t = 1. t is not clamped, so values outside that range
// extrapolate.
Rgba Rgba::mixedWith (Rgba o, float t) const noexcept
{
    return { r + (o.r - r) * t, g + (o.g - g) * t, b + (o.b - b) * t, a + (o.a - a) * t };
}

namespace
{
// Three box radii whose repeated average approximates a gaussian of standard deviation sigma.
std::array<int, 3> boxRadiiFor (float sigma)
{
    // The width that three equal boxes would need for this variance. For sigma 2 it is sqrt(17),
    // about 4.12, which lies between the odd widths 3 and 5.
    const float ideal = std::sqrt (12.0f * sigma * sigma / 3.0f + 1.0f);
    int lower = (int) std::floor (ideal);
    // Widths must be odd so that each box is centred on a pixel and the blur does not shift the
    // image.
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const float m = (12.0f * sigma * sigma - 3.0f * (float) (lower * lower) - 12.0f * (float) lower - 9.0f)
                    / (-4.0f * (float) lower - 4.0f);
    // The number of passes that take the narrower box. For sigma 2, m is -24 / -16 = 1.5, which
    // rounds to 2, so the widths 3, 3, 5 give the radii 1, 1, 2.
    const int lowerCount = (int) std::lround (m);
    std::array<int, 3> radii {};
    for (int i = 0; i < 3; ++i)
        radii[(size_t) i] = ((i < lowerCount ? lower : upper) - 1) / 2;
    return radii;
}

// One box pass of radius r along the rows of a w x h array.
void boxPassRows (std::vector<float>& v, int w, int h, int r)
{
    // The row is overwritten while the running sum still needs its old values, so the pass reads
    // from a copy.
    std::vector<float> line ((size_t) w);
    const float norm = 1.0f / (float) (2 * r + 1);
    for (int y = 0; y < h; ++y)
    {
        float* row = &v[(size_t) y * (size_t) w];
        std::copy (row, row + w, line.begin());
        // Starts with the window of pixel 0, whose left half lies outside the row and counts as
        // zero. The divisor stays 2r + 1 there, so values fade towards the ends and the caller
        // must provide the margin. The sum is a double to keep rounding errors from building up
        // along the row.
        double sum = 0.0;
        for (int i = 0; i <= r && i < w; ++i)
            sum += line[(size_t) i];
        for (int i = 0; i < w; ++i)
        {
            // Here the sum covers i - r to i + r. The two steps below slide it on by one pixel, so
            // the cost does not depend on r.
            row[i] = (float) sum * norm;
            if (i + r + 1 < w)
                sum += line[(size_t) (i + r + 1)];
            if (i - r >= 0)
                sum -= line[(size_t) (i - r)];
        }
    }
}

// The same along the columns, all columns at once so rows are read in order.
void boxPassColumns (std::vector<float>& v, int w, int h, int r)
{
    // Rows that leave the window have already been overwritten in v, so the whole array is copied
    // and the sums read the copy.
    const std::vector<float> source (v);
    std::vector<double> sums ((size_t) w, 0.0);
    const float norm = 1.0f / (float) (2 * r + 1);
    auto row = [&] (int y) { return &source[(size_t) y * (size_t) w]; };
    for (int y = 0; y <= r && y < h; ++y)
        for (int x = 0; x < w; ++x)
            sums[(size_t) x] += row (y)[x];
    for (int y = 0; y < h; ++y)
    {
        float* out = &v[(size_t) y * (size_t) w];
        for (int x = 0; x < w; ++x)
            out[x] = (float) sums[(size_t) x] * norm;
        if (y + r + 1 < h)
            for (int x = 0; x < w; ++x)
                sums[(size_t) x] += row (y + r + 1)[x];
        if (y - r >= 0)
            for (int x = 0; x < w; ++x)
                sums[(size_t) x] -= row (y - r)[x];
    }
}

// Scrambles the bits of x. Every step can be undone, so different inputs never give the same
// result; zero maps to zero.
uint32_t mix32 (uint32_t x) noexcept
{
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}
} // namespace

Mask::Mask (juce::Rectangle<int> a) : area (a), values ((size_t) std::max (0, a.getWidth() * a.getHeight()), 0.0f) {}

// Reading outside the area is allowed and gives zero. The blur, the shift and the operators rely
// on this at their edges.
float Mask::at (int x, int y) const noexcept
{
    if (! area.contains (x, y))
        return 0.0f;
    return values[(size_t) ((y - area.getY()) * area.getWidth() + (x - area.getX()))];
}

// Blends the four neighbouring pixels; whole coordinates return the stored value. At x = 2.25,
// column 2 counts 0.75 and column 3 counts 0.25. floor, unlike a plain cast, also rounds negative
// coordinates downwards.
float Mask::sample (float x, float y) const noexcept
{
    const int x0 = (int) std::floor (x), y0 = (int) std::floor (y);
    const float fx = x - (float) x0, fy = y - (float) y0;
    const float top = at (x0, y0) + (at (x0 + 1, y0) - at (x0, y0)) * fx;
    const float bottom = at (x0, y0 + 1) + (at (x0 + 1, y0 + 1) - at (x0, y0 + 1)) * fx;
    return top + (bottom - top) * fy;
}

Mask Mask::blurred (float sigma) const
{
    // Such a small blur would change nothing visible, and returning here also keeps a sigma of
    // zero out of the divisions below.
    if (isEmpty() || sigma < 0.05f)
        return *this;

    if (sigma < 2.0f)
    {
        // Small radii: a sampled gaussian kernel, which a box cascade cannot approximate.
        const int radius = (int) std::ceil (3.0f * sigma);
        std::vector<float> kernel ((size_t) (2 * radius + 1));
        float total = 0.0f;
        for (int i = -radius; i <= radius; ++i)
            total += kernel[(size_t) (i + radius)] = std::exp (-0.5f * (float) (i * i) / (sigma * sigma));
        // The kernel is cut off at three sigma, so its weights are scaled to sum to one; otherwise
        // the inside of a solid shape would lose coverage.
        for (auto& k : kernel)
            k /= total;

        // The first pass widens the area sideways and the second adds rows above and below, so the
        // result is larger than the source by radius on each side.
        Mask across (area.expanded (radius, 0));
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = across.area.getX(); x < across.area.getRight(); ++x)
            {
                float sum = 0.0f;
                for (int i = -radius; i <= radius; ++i)
                    sum += at (x + i, y) * kernel[(size_t) (i + radius)];
                across.ref (x, y) = sum;
            }
        Mask out (across.area.expanded (0, radius));
        for (int y = out.area.getY(); y < out.area.getBottom(); ++y)
            for (int x = out.area.getX(); x < out.area.getRight(); ++x)
            {
                float sum = 0.0f;
                for (int i = -radius; i <= radius; ++i)
                    sum += across.at (x, y + i) * kernel[(size_t) (i + radius)];
                out.ref (x, y) = sum;
            }
        return out;
    }

    const auto radii = boxRadiiFor (sigma);
    // Each pass spreads coverage by its own radius and drops what leaves the array, so the area
    // grows by the sum first. With the radii 1, 1, 2 that is 4 pixels per side.
    const int grow = radii[0] + radii[1] + radii[2];
    Mask out (area.expanded (grow));
    const int w = out.area.getWidth(), h = out.area.getHeight();
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            out.ref (x, y) = at (x, y);
    for (int r : radii)
    {
        if (r <= 0)
            continue;
        boxPassRows (out.values, w, h, r);
        boxPassColumns (out.values, w, h, r);
    }
    return out;
}

Mask Mask::shifted (float dx, float dy) const
{
    if (isEmpty())
        return *this;
    const auto moved = area.translated ((int) std::floor (dx), (int) std::floor (dy));
    // A fractional shift spreads each pixel over two, hence the extra column and row. With dx =
    // 2.25 the area moves by 2; its first column gets 0.75 of the old first column, and the
    // remaining 0.25 falls on the next.
    Mask out (moved.withSize (area.getWidth() + 1, area.getHeight() + 1));
    for (int y = out.area.getY(); y < out.area.getBottom(); ++y)
        for (int x = out.area.getX(); x < out.area.getRight(); ++x)
            out.ref (x, y) = sample ((float) x - dx, (float) y - dy);
    return out;
}

Mask Mask::operator* (const Mask& o) const
{
    // Outside the intersection one factor is zero, so nothing is lost by leaving those pixels out.
    // Masks that do not overlap give an empty result.
    Mask out (area.getIntersection (o.area));
    for (int y = out.area.getY(); y < out.area.getBottom(); ++y)
        for (int x = out.area.getX(); x < out.area.getRight(); ++x)
            out.ref (x, y) = at (x, y) * o.at (x, y);
    return out;
}

Mask Mask::operator- (const Mask& o) const
{
    // Keeps this mask's area, since subtracting cannot add coverage beyond it. Differences stop at
    // zero.
    Mask out (area);
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            out.ref (x, y) = std::max (0.0f, at (x, y) - o.at (x, y));
    return out;
}

Mask Mask::operator+ (const Mask& o) const
{
    if (isEmpty())
        return o;
    if (o.isEmpty())
        return *this;
    // Takes the larger coverage, not the sum: 0.6 over 0.6 stays 0.6. Overlapping shapes thus
    // never exceed full coverage or show a seam of double strength.
    Mask out (area.getUnion (o.area));
    for (int y = out.area.getY(); y < out.area.getBottom(); ++y)
        for (int x = out.area.getX(); x < out.area.getRight(); ++x)
            out.ref (x, y) = std::max (at (x, y), o.at (x, y));
    return out;
}

// The inverse of a mask is one everywhere outside its area, so the caller has to say how far the
// result extends.
Mask Mask::inverted (juce::Rectangle<int> within) const
{
    Mask out (within);
    for (int y = within.getY(); y < within.getBottom(); ++y)
        for (int x = within.getX(); x < within.getRight(); ++x)
            out.ref (x, y) = 1.0f - at (x, y);
    return out;
}

// Does not clamp, so a factor above one can give coverage above one; fill and shade limit the
// product when they use it.
Mask Mask::times (float k) const
{
    Mask out (*this);
    for (auto& v : out.values)
        v *= k;
    return out;
}

// scale is the mean of the two axis factors, for sizes that need a single number, while the
// transforms keep the axes separate. toArtwork is computed from toPixels, so toPixels has to be
// declared before it in the class.
Canvas::Canvas (int w, int h, float artworkWidth, float artworkHeight)
    : width (w), height (h),
      scale (0.5f * ((float) w / artworkWidth + (float) h / artworkHeight)),
      toPixels (juce::AffineTransform::scale ((float) w / artworkWidth, (float) h / artworkHeight)),
      toArtwork (toPixels.inverted()),
      pixels ((size_t) w * (size_t) h * 4, 0.0f)
{
}

Canvas::Canvas (int w, int h, juce::Rectangle<float> area) : Canvas (w, h, area.getWidth(), area.getHeight())
{
    // The delegated constructor mapped from the origin. Both transforms are replaced so that the
    // top left of area lands on pixel (0, 0), and the inverse must be renewed along with the
    // forward one.
    toPixels = juce::AffineTransform::translation (-area.getX(), -area.getY()).scaled ((float) w / area.getWidth(),
                                                                                       (float) h / area.getHeight());
    toArtwork = toPixels.inverted();
}

Sample Canvas::sampleAt (int x, int y) const noexcept
{
    // Samples at the pixel's centre. On a canvas at half the artwork's size, pixel 10 has its
    // centre at 10.5, so ax is 21.
    Sample s { (float) x + 0.5f, (float) y + 0.5f, (float) x + 0.5f, (float) y + 0.5f };
    toArtwork.transformPoint (s.ax, s.ay);
    return s;
}

template <typename Fn>
void Canvas::forEachCovered (const Mask& mask, Fn&& fn)
{
    // Masks may reach past the canvas, as blurred ones do, so the loop is clipped here before fn
    // gets a pointer into the buffer. fn receives the four channels of one pixel and may change
    // them in place.
    const auto area = mask.getArea().getIntersection (getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (const float cover = mask.at (x, y); cover > 0.0f)
                fn (x, y, cover, &pixels[((size_t) y * (size_t) width + (size_t) x) * 4]);
}

namespace
{
// Expects a single-channel image, whose one byte per pixel is the coverage. origin is the canvas
// pixel at which the image's top left belongs.
Mask maskFromImage (const juce::Image& image, juce::Point<int> origin)
{
    Mask m ({ origin.x, origin.y, image.getWidth(), image.getHeight() });
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            m.ref (origin.x + x, origin.y + y) = (float) data.getPixelPointer (x, y)[0] / 255.0f;
    return m;
}
} // namespace

Mask Canvas::maskOf (const juce::Path& artworkPath) const
{
    juce::Path p (artworkPath);
    p.applyTransform (toPixels);
    // A margin past the canvas: JUCE's rasteriser leaves the last column of a clipped fill a step short.
    const auto area = p.getBounds().getSmallestIntegerContainer().expanded (1).getIntersection (getBounds().expanded (2));
    // An empty path, or one wholly off the canvas, gives an empty mask, and no image of zero size
    // is created.
    if (area.isEmpty())
        return {};
    juce::Image image (juce::Image::SingleChannel, area.getWidth(), area.getHeight(), true);
    {
        // The block ends the Graphics before the pixels are read, so that all drawing has reached
        // the image.
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        // The image holds just the clipped area, so the path moves by minus its corner;
        // maskFromImage adds the corner back.
        g.fillPath (p, juce::AffineTransform::translation ((float) -area.getX(), (float) -area.getY()));
    }
    return maskFromImage (image, area.getPosition());
}

Mask Canvas::maskOf (juce::Rectangle<float> r, float cornerRadius) const
{
    if (cornerRadius > 0.0f)
    {
        juce::Path p;
        p.addRoundedRectangle (r, cornerRadius);
        return maskOf (p);
    }

    // Square corners: exact area coverage per pixel (the canvas only scales, so the rectangle stays one).
    const auto px = r.transformedBy (toPixels);
    const auto area = px.getSmallestIntegerContainer().getIntersection (getBounds());
    Mask m (area);
    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        // The height of the overlap between the rectangle and this pixel row. For a rectangle from
        // 2.25 to 5, row 2 gives min(5, 3) - max(2.25, 2) = 0.75. Multiplied by the overlap in
        // width, this is the covered share of the pixel.
        const float cy = std::min (px.getBottom(), (float) y + 1.0f) - std::max (px.getY(), (float) y);
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const float cx = std::min (px.getRight(), (float) x + 1.0f) - std::max (px.getX(), (float) x);
            m.ref (x, y) = juce::jlimit (0.0f, 1.0f, cx) * juce::jlimit (0.0f, 1.0f, cy);
        }
    }
    return m;
}

Mask Canvas::maskOf (const std::function<void (juce::Graphics&)>& drawFunction) const
{
    // The extent of the drawing is not known beforehand, so the image and the mask cover the whole
    // canvas. Only the alpha of what is drawn counts: a half-transparent fill gives half coverage.
    juce::Image image (juce::Image::SingleChannel, width, height, true);
    {
        juce::Graphics g (image);
        g.addTransform (toPixels);
        g.setColour (juce::Colours::white);
        drawFunction (g);
    }
    return maskFromImage (image, {});
}

Mask Canvas::maskOfText (const juce::String& text, const juce::Font& font, juce::Rectangle<float> r,
                         juce::Justification justification) const
{
    juce::GlyphArrangement glyphs;
    // The line is laid out at the origin and then moved into r as a whole. It is neither wrapped
    // nor shrunk nor clipped, so long text runs past r.
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    glyphs.justifyGlyphs (0, glyphs.getNumGlyphs(), r.getX(), r.getY(), r.getWidth(), r.getHeight(), justification);
    juce::Path p;
    glyphs.createPath (p);
    return maskOf (p);
}

void Canvas::fill (const Mask& mask, const Paint& paint, float opacity)
{
    forEachCovered (mask, [&] (int x, int y, float cover, float* d)
    {
        // The paint returns a straight colour, which is multiplied by the combined alpha here to
        // match the buffer. Paint alpha 0.8 with coverage 0.5 and opacity 0.5 gives 0.2, and the
        // old pixel keeps 0.8 of its value.
        const auto c = paint (sampleAt (x, y));
        const float a = juce::jlimit (0.0f, 1.0f, c.a * cover * opacity);
        d[0] = c.r * a + d[0] * (1.0f - a);
        d[1] = c.g * a + d[1] * (1.0f - a);
        d[2] = c.b * a + d[2] * (1.0f - a);
        d[3] = a + d[3] * (1.0f - a);
    });
}

void Canvas::fill (const Mask& mask, juce::Colour colour, float opacity)
{
    const auto c = Rgba::from (colour);
    fill (mask, [c] (const Sample&) { return c; }, opacity);
}

void Canvas::darken (const Mask& mask, float amount)
{
    // The negative amount selects the branch of shade that scales towards black, where the light
    // colour plays no part.
    shade (mask, [amount] (int, int) { return -amount; }, juce::Colours::black);
}

void Canvas::lighten (const Mask& mask, juce::Colour light, float amount)
{
    shade (mask, [amount] (int, int) { return amount; }, light);
}

void Canvas::shade (const Mask& where, const std::function<float (int, int)>& amount, juce::Colour light)
{
    const auto l = Rgba::from (light);
    forEachCovered (where, [&] (int x, int y, float cover, float* d)
    {
        // The sign picks the direction: above zero the pixel moves towards the light, otherwise it
        // is scaled down, so -0.25 takes 0.8 to 0.6. Alpha is left alone, and amount is asked in
        // pixel coordinates, not artwork units.
        const float k = juce::jlimit (-1.0f, 1.0f, amount (x, y) * cover);
        if (k > 0.0f)
        {
            // The light is multiplied by the pixel's alpha first, so the colour stays
            // premultiplied and fully transparent pixels stay empty.
            d[0] += (l.r * d[3] - d[0]) * k;
            d[1] += (l.g * d[3] - d[1]) * k;
            d[2] += (l.b * d[3] - d[2]) * k;
        }
        else
        {
            for (int c = 0; c < 3; ++c)
                d[c] *= 1.0f + k;
        }
    });
}

void Canvas::offset (const Mask& where, const std::function<float (int, int)>& delta)
{
    forEachCovered (where, [&] (int x, int y, float cover, float* d)
    {
        // delta is meant for the straight colour, so it is scaled by alpha: 0.1 on a
        // half-transparent pixel adds 0.05. The limit of d[3] below keeps each channel within its
        // alpha.
        const float k = delta (x, y) * cover * d[3];
        for (int c = 0; c < 3; ++c)
            d[c] = juce::jlimit (0.0f, d[3], d[c] + k);
    });
}

void Canvas::draw (const std::function<void (juce::Graphics&)>& drawFunction)
{
    // The drawing goes to a transparent layer of its own and is then laid over the buffer, so
    // drawFunction cannot see or erase what is already there.
    juce::Image image (juce::Image::ARGB, width, height, true);
    {
        juce::Graphics g (image);
        g.addTransform (toPixels);
        drawFunction (g);
    }
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // getPixelColour returns a straight colour, which is why the channels are multiplied
            // by alpha again below.
            const auto p = data.getPixelColour (x, y);
            const float a = p.getFloatAlpha();
            if (a <= 0.0f)
                continue;
            float* d = &pixels[((size_t) y * (size_t) width + (size_t) x) * 4];
            d[0] = p.getFloatRed() * a + d[0] * (1.0f - a);
            d[1] = p.getFloatGreen() * a + d[1] * (1.0f - a);
            d[2] = p.getFloatBlue() * a + d[2] * (1.0f - a);
            d[3] = a + d[3] * (1.0f - a);
        }
}

std::vector<uint8_t> Canvas::toRgba8 (uint32_t seed) const
{
    std::vector<uint8_t> out ((size_t) width * (size_t) height * 4, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const size_t i = ((size_t) y * (size_t) width + (size_t) x) * 4;
            const float a = juce::jlimit (0.0f, 1.0f, pixels[i + 3]);
            // Skipping empty pixels avoids a division by zero and leaves them as four zero bytes,
            // without dither noise.
            if (a <= 0.0f)
                continue;
            // Triangular dither of one step: two 10-bit uniforms per channel from two hashes.
            const uint32_t h1 = mix32 ((uint32_t) x * 0x8da6b343u ^ mix32 ((uint32_t) y * 0xd8163841u ^ seed));
            const uint32_t h2 = mix32 (h1 ^ 0x9e3779b9u);
            for (int c = 0; c < 3; ++c)
            {
                // Channel c uses bits 10c to 10c + 9 of each hash, so the three channels take 30
                // bits and the top two remain for alpha.
                const float u1 = (float) ((h1 >> (10 * c)) & 1023u) * (1.0f / 1024.0f);
                const float u2 = (float) ((h2 >> (10 * c)) & 1023u) * (1.0f / 1024.0f);
                const float straight = pixels[i + (size_t) c] / a;
                // u1 + u2 - 1 lies between -1 and just under 1 and is near zero on average, so the
                // mean colour is kept. A value of 127.5 becomes 127 when the two add up to 0.75
                // and 128 when they add up to 1.5.
                out[i + (size_t) c] = (uint8_t) juce::jlimit (0, 255, (int) std::floor (straight * 255.0f + 0.5f + u1 + u2 - 1.0f));
            }
            float alpha = a * 255.0f;
            // Solid pixels get no dither, so they come out at exactly 255. For the rest, two
            // values from 0 to 3 add up to 0 to 6, which becomes an offset from -1 to 1.
            if (a < 0.999f)
                alpha += (float) ((h1 >> 30) + (h2 >> 30)) * (1.0f / 3.0f) - 1.0f;
            out[i + 3] = (uint8_t) juce::jlimit (0, 255, (int) std::floor (alpha + 0.5f));
        }
    return out;
}

juce::Image Canvas::toImage (uint32_t seed) const
{
    const auto rgba = toRgba8 (seed);
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const uint8_t* p = &rgba[((size_t) y * (size_t) width + (size_t) x) * 4];
            // The bytes are straight RGBA, as Colour expects; setPixelColour premultiplies them
            // for the ARGB image.
            data.setPixelColour (x, y, juce::Colour (p[0], p[1], p[2], p[3]));
        }
    return image;
}

namespace noise
{
float hash (int x, int y, uint32_t seed) noexcept
{
    const uint32_t h = mix32 ((uint32_t) x * 0x8da6b343u + (uint32_t) y * 0xd8163841u + seed * 0xcb1ab31fu);
    // Keeps the top 24 bits, which a float holds exactly, and divides by 2^24, so the result is at
    // least 0 and always below 1.
    return (float) (h >> 8) * (1.0f / 16777216.0f);
}

float value (float x, float y, uint32_t seed) noexcept
{
    const float fx = std::floor (x), fy = std::floor (y);
    const int ix = (int) fx, iy = (int) fy;
    float tx = x - fx, ty = y - fy;
    // Smooths the blend so that its slope is zero at the grid points, which hides the creases of a
    // linear blend. A position of 0.25 becomes 0.15625.
    tx = tx * tx * (3.0f - 2.0f * tx);
    ty = ty * ty * (3.0f - 2.0f * ty);
    const float a = hash (ix, iy, seed), b = hash (ix + 1, iy, seed);
    const float c = hash (ix, iy + 1, seed), d = hash (ix + 1, iy + 1, seed);
    const float top = a + (b - a) * tx, bottom = c + (d - c) * tx;
    // Stretches the range from 0..1 to -1..1, so the noise can both raise and lower a value.
    return 2.0f * (top + (bottom - top) * ty) - 1.0f;
}

float fractal (float x, float y, uint32_t seed, int octaves) noexcept
{
    float sum = 0.0f, amplitude = 1.0f, total = 0.0f, frequency = 1.0f;
    for (int i = 0; i < octaves; ++i)
    {
        // Each octave has its own seed; with a shared one, the octaves would repeat the same grid
        // values at different sizes.
        sum += value (x * frequency, y * frequency, seed + (uint32_t) i * 0x632be5abu) * amplitude;
        total += amplitude;
        amplitude *= 0.5f;
        frequency *= 2.0f;
    }
    // Dividing by the summed amplitudes keeps the result within -1..1 for any number of octaves;
    // three give 1 + 0.5 + 0.25 = 1.75. octaves must be at least 1, or the total is zero.
    return sum / total;
}
} // namespace noise
} // namespace morvel::art
