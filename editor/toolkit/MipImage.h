#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace morvel
{
// An image shown at a small fraction of its pixel size. The renderer samples only the two
// nearest pixels each way, so a large image drawn many times smaller loses thin lines and
// gets ragged edges. This keeps halved copies, averaged 2 x 2, made once, and hands out the
// smallest copy at least as large as the area it is drawn into.
class MipImage
{
public:
    MipImage() = default;
    explicit MipImage (const juce::Image& full);

    bool isValid() const noexcept { return ! levels.empty(); }
    // The copy to draw into an area designWidth wide in g's coordinates; null when invalid.
    const juce::Image& forWidth (juce::Graphics& g, float designWidth) const;
    // The copy for an area of pixelWidth device pixels.
    const juce::Image& forPixelWidth (float pixelWidth) const;

    // An image at half the size (rounded up), each pixel the mean of the 2 x 2 it covers.
    static juce::Image halved (const juce::Image& image);

private:
    std::vector<juce::Image> levels; // the full image first, each later one half the one before
};
} // namespace morvel
