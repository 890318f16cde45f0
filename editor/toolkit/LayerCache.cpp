#include "editor/toolkit/LayerCache.h"

#include <cmath>
#include <cstring>

namespace morvel
{
namespace
{
// The software renderer keeps its state in its protected state stack; a derived name reaches
// it without copying or changing anything of the renderer.
struct SoftwareRendererState : juce::LowLevelGraphicsSoftwareRenderer
{
    static juce::RenderingHelpers::SoftwareRendererSavedState& of (juce::LowLevelGraphicsSoftwareRenderer& r)
    {
        auto stackOf = &SoftwareRendererState::stack;
        return *(r.*stackOf);
    }
};

juce::RenderingHelpers::SoftwareRendererSavedState* softwareRendererState (juce::Graphics& g)
{
    auto* software = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&g.getInternalContext());
    return software != nullptr ? &SoftwareRendererState::of (*software) : nullptr;
}

// Copies the device pixels shown of an opaque RGB layer whose top left lies at origin straight
// into the renderer's target, inside its clip rectangles: what drawing it 1:1 at full opacity
// gives (RGB over ARGB takes the colour and full alpha), without the renderer's pixel-by-pixel
// copy. False, and nothing drawn, where the clip is not a list of rectangles or the formats
// are others.
bool copyOpaqueLayer (juce::Graphics& g, const juce::Image& layer, juce::Point<int> origin, juce::Rectangle<int> shown)
{
    using ClipRegion = juce::RenderingHelpers::ClipRegions<juce::RenderingHelpers::SoftwareRendererSavedState>;
    auto* state = softwareRendererState (g);
    if (state == nullptr || layer.getFormat() != juce::Image::RGB)
        return false;
    // (No clip region at all is an empty clip.)
    auto* clip = dynamic_cast<ClipRegion::RectangleListRegion*> (state->clip.get());
    const auto format = state->image.getFormat();
    if (clip == nullptr || (format != juce::Image::ARGB && format != juce::Image::RGB))
        return false;

    const juce::Image::BitmapData source (layer, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData target (state->image, juce::Image::BitmapData::readWrite);
    if (source.pixelStride != 3 || target.pixelStride != (format == juce::Image::ARGB ? 4 : 3))
        return false;

    const auto copy = [&] (juce::Rectangle<int> r)
    {
        r = r.getIntersection (shown).getIntersection (state->image.getBounds());
        for (int y = r.getY(); y < r.getBottom(); ++y)
        {
            const auto* s = source.getPixelPointer (r.getX() - origin.x, y - origin.y);
            auto* d = target.getPixelPointer (r.getX(), y);
            if (format == juce::Image::RGB)
            {
                std::memcpy (d, s, (size_t) r.getWidth() * 3);
                continue;
            }
            const int w = r.getWidth();
#if JUCE_LITTLE_ENDIAN && ! (JUCE_MAC || JUCE_ANDROID)
            // Here an RGB pixel's bytes (b, g, r) are the low three of the ARGB pixel's word.
            auto* out = reinterpret_cast<std::uint32_t*> (d);
            int x = 0;
            for (; x + 1 < w; ++x)
            {
                std::uint32_t v;
                std::memcpy (&v, s + 3 * x, 4); // the top byte is the next pixel's: alpha replaces it
                out[x] = 0xff000000u | v;
            }
            if (x < w)
                out[x] = 0xff000000u | (std::uint32_t) s[3 * x] | ((std::uint32_t) s[3 * x + 1] << 8)
                         | ((std::uint32_t) s[3 * x + 2] << 16);
#else
            auto* out = reinterpret_cast<juce::PixelARGB*> (d);
            const auto* in = reinterpret_cast<const juce::PixelRGB*> (s);
            for (int x = 0; x < w; ++x)
                out[x].set (in[x]);
#endif
        }
    };
    for (const auto& r : clip->clip)
        copy (r);
    return true;
}

int redrawDepth = 0; // message thread only

bool nearlyEqual (const juce::AffineTransform& a, const juce::AffineTransform& b) noexcept
{
    constexpr float e = 1.0e-4f;
    return std::abs (a.mat00 - b.mat00) < e && std::abs (a.mat01 - b.mat01) < e && std::abs (a.mat02 - b.mat02) < e
           && std::abs (a.mat10 - b.mat10) < e && std::abs (a.mat11 - b.mat11) < e && std::abs (a.mat12 - b.mat12) < e;
}
} // namespace

bool LayerCache::deviceTransform (juce::Graphics& g, juce::AffineTransform& result)
{
    const auto* state = softwareRendererState (g);
    if (state == nullptr)
        return false;
    result = state->transform.getTransform();
    return true;
}

bool LayerCache::copiesIn (juce::Graphics& g, juce::AffineTransform& device)
{
    return deviceTransform (g, device) && std::abs (device.mat01) <= 1.0e-6f && std::abs (device.mat10) <= 1.0e-6f
           && device.mat00 > 0.0f && device.mat11 > 0.0f;
}

void LayerCache::draw (juce::Graphics& g, juce::Rectangle<int> area, const Painter& paint, std::uint64_t contentKey,
                       float opacity)
{
    if (area.isEmpty() || opacity <= 0.0f || ! g.clipRegionIntersects (area))
        return;

    juce::AffineTransform device;
    if (! copiesIn (g, device))
    {
        const juce::Graphics::ScopedSaveState save (g);
        g.reduceClipRegion (area);
        if (opacity < 1.0f)
            g.beginTransparencyLayer (opacity);
        // The state a layer is drawn with into its own image: what the caller's paint left set
        // (a colour's opacity, a font, the resampling) does not reach it.
        g.setColour (juce::Colours::black);
        g.setFont (juce::Font());
        g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
        paint (g);
        if (opacity < 1.0f)
            g.endTransparencyLayer();
        return;
    }

    const auto pixels = area.toFloat().transformedBy (device).getSmallestIntegerContainer();
    const auto phaseNow = device.translated ((float) -pixels.getX(), (float) -pixels.getY());

    if (redrawDepth > 0 || image.isNull() || drawnArea != area || drawnKey != contentKey || image.getWidth() != pixels.getWidth()
        || image.getHeight() != pixels.getHeight() || ! nearlyEqual (phase, phaseNow))
    {
        image = juce::Image (opaque ? juce::Image::RGB : juce::Image::ARGB, pixels.getWidth(), pixels.getHeight(), true);
        {
            juce::Graphics layer (image);
            layer.addTransform (phaseNow);
            layer.reduceClipRegion (area);
            paint (layer);
        }
        phase = phaseNow;
        drawnArea = area;
        drawnKey = contentKey;
        ++renders;
    }

    // Whole device pixels from the image to the target: the renderer copies, it does not resample.
    // Only the part inside the clip is handed over, so a small repaint of a large layer costs
    // the renderer that part alone.
    const auto clipPixels = g.getClipBounds().toFloat().transformedBy (device).getSmallestIntegerContainer();
    const auto shown = clipPixels.getIntersection (pixels);
    if (shown.isEmpty())
        return;
    if (opaque && opacity >= 1.0f && copyOpaqueLayer (g, image, pixels.getPosition(), shown))
        return;
    const juce::Graphics::ScopedSaveState save (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.setOpacity (opacity);
    g.drawImageTransformed (shown == pixels ? image : image.getClippedImage (shown - pixels.getPosition()),
                            juce::AffineTransform::translation ((float) shown.getX(), (float) shown.getY())
                                .followedBy (device.inverted()));
}

LayerCache::ScopedRedraw::ScopedRedraw() noexcept
{
    ++redrawDepth;
}

LayerCache::ScopedRedraw::~ScopedRedraw()
{
    --redrawDepth;
}

void LayerCache::invalidate() noexcept
{
    image = {};
}

std::size_t LayerCache::bytes() const noexcept
{
    return image.isValid() ? (std::size_t) image.getWidth() * (std::size_t) image.getHeight() * (opaque ? 3u : 4u) : 0u;
}

void SpriteCache::draw (juce::Graphics& g, int frame, juce::Rectangle<int> area, const LayerCache::Painter& paint,
                        float opacity)
{
    if (frame < 0)
        return;
    if ((size_t) frame >= frames.size())
        frames.resize ((size_t) frame + 1);
    frames[(size_t) frame].draw (g, area, paint, 0, opacity);
}

void SpriteCache::invalidate() noexcept
{
    frames.clear();
}

std::size_t SpriteCache::bytes() const noexcept
{
    std::size_t n = 0;
    for (const auto& f : frames)
        n += f.bytes();
    return n;
}

std::uint64_t layerKey (std::initializer_list<double> values) noexcept
{
    // FNV-1a over the values' bits.
    std::uint64_t h = 1469598103934665603ull;
    for (const double v : values)
    {
        std::uint64_t bits = 0;
        std::memcpy (&bits, &v, sizeof bits);
        for (int i = 0; i < 8; ++i)
        {
            h ^= (bits >> (8 * i)) & 0xffu;
            h *= 1099511628211ull;
        }
    }
    return h;
}
} // namespace morvel
