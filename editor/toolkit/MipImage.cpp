/*
 * Makes a chain of halved copies of an image once, at construction, then picks from it by the
 * width to be covered in device pixels, which forWidth works out from the context's scale.
 */
#include "editor/toolkit/MipImage.h"

namespace morvel
{
MipImage::MipImage (const juce::Image& full)
{
    if (full.isNull())
        return;
    levels.push_back (full);
    // Stops once either side is 8 or less: 100 x 40 gives 50 x 20, 25 x 10 and 13 x 5, then ends.
    while (levels.back().getWidth() > 8 && levels.back().getHeight() > 8)
        levels.push_back (halved (levels.back()));
}

const juce::Image& MipImage::forWidth (juce::Graphics& g, float designWidth) const
{
    return forPixelWidth (designWidth * g.getInternalContext().getPhysicalPixelScaleFactor());
}

const juce::Image& MipImage::forPixelWidth (float pixelWidth) const
{
    static const juce::Image none;
    if (levels.empty())
        return none;
    size_t level = 0;
    // Widths shrink along the chain: with 100, 50, 25 and 13, a pixelWidth of 30 gives 50, and one
    // above 100 gives the full image.
    while (level + 1 < levels.size() && (float) levels[level + 1].getWidth() >= pixelWidth)
        ++level;
    return levels[level];
}

juce::Image MipImage::halved (const juce::Image& image)
{
    const int w = image.getWidth(), h = image.getHeight();
    const int hw = (w + 1) / 2, hh = (h + 1) / 2;
    const auto format = image.getFormat();
    juce::Image result (format, juce::jmax (1, hw), juce::jmax (1, hh), false);

    const juce::Image::BitmapData source (image, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData target (result, juce::Image::BitmapData::writeOnly);
    const int channels = source.pixelStride;
    // Every channel is averaged as stored; ARGB is premultiplied, so transparent pixels add no colour.
    for (int y = 0; y < hh; ++y)
        for (int x = 0; x < hw; ++x)
        {
            // At an odd size the last column or row is paired with itself: width 5 gives 3, whose
            // last pixel has x0 = x1 = 4.
            const int x0 = 2 * x, y0 = 2 * y, x1 = juce::jmin (x0 + 1, w - 1), y1 = juce::jmin (y0 + 1, h - 1);
            const juce::uint8* corners[4] { source.getPixelPointer (x0, y0), source.getPixelPointer (x1, y0),
                                            source.getPixelPointer (x0, y1), source.getPixelPointer (x1, y1) };
            auto* out = target.getPixelPointer (x, y);
            for (int c = 0; c < channels; ++c)
                out[c] = (juce::uint8) ((corners[0][c] + corners[1][c] + corners[2][c] + corners[3][c] + 2) / 4);
        }
    return result;
}
} // namespace morvel
