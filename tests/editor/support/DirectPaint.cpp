/*
 * Paints a component synchronously into a fresh image, with a forwarding context between
 * juce::Graphics and the software renderer. The component's drawing calls go from Graphics to the
 * wrapper, which passes them on to the renderer that writes the pixels. The wrapper derives from
 * the general context class and not from the renderer, so a type test for the renderer fails on it
 * while the pixels are still the renderer's own.
 */
#include "tests/editor/support/DirectPaint.h"

namespace morvel::test
{
namespace
{
// Hands every call to a software renderer while being none itself.
class PassThroughContext : public juce::LowLevelGraphicsContext
{
public:
    // juce::Image is a shared handle to its pixels, so what inner draws shows up in the caller's
    // image without a copy back.
    explicit PassThroughContext (const juce::Image& target) : inner (target) {}

    bool isVectorDevice() const override { return inner.isVectorDevice(); }
    void setOrigin (juce::Point<int> p) override { inner.setOrigin (p); }
    void addTransform (const juce::AffineTransform& t) override { inner.addTransform (t); }
    float getPhysicalPixelScaleFactor() override { return inner.getPhysicalPixelScaleFactor(); }
    bool clipToRectangle (const juce::Rectangle<int>& r) override { return inner.clipToRectangle (r); }
    bool clipToRectangleList (const juce::RectangleList<int>& r) override { return inner.clipToRectangleList (r); }
    void excludeClipRectangle (const juce::Rectangle<int>& r) override { inner.excludeClipRectangle (r); }
    void clipToPath (const juce::Path& p, const juce::AffineTransform& t) override { inner.clipToPath (p, t); }
    void clipToImageAlpha (const juce::Image& i, const juce::AffineTransform& t) override { inner.clipToImageAlpha (i, t); }
    bool clipRegionIntersects (const juce::Rectangle<int>& r) override { return inner.clipRegionIntersects (r); }
    juce::Rectangle<int> getClipBounds() const override { return inner.getClipBounds(); }
    bool isClipEmpty() const override { return inner.isClipEmpty(); }
    // Clip, transform, fill and font live on inner's state stack alone; saves and restores must
    // both reach it or later drawing uses the wrong state.
    void saveState() override { inner.saveState(); }
    void restoreState() override { inner.restoreState(); }
    void beginTransparencyLayer (float opacity) override { inner.beginTransparencyLayer (opacity); }
    void endTransparencyLayer() override { inner.endTransparencyLayer(); }
    void setFill (const juce::FillType& f) override { inner.setFill (f); }
    void setOpacity (float o) override { inner.setOpacity (o); }
    void setInterpolationQuality (juce::Graphics::ResamplingQuality q) override { inner.setInterpolationQuality (q); }
    void fillAll() override { inner.fillAll(); }
    void fillRect (const juce::Rectangle<int>& r, bool replace) override { inner.fillRect (r, replace); }
    void fillRect (const juce::Rectangle<float>& r) override { inner.fillRect (r); }
    void fillRectList (const juce::RectangleList<float>& r) override { inner.fillRectList (r); }
    void fillPath (const juce::Path& p, const juce::AffineTransform& t) override { inner.fillPath (p, t); }
    void drawImage (const juce::Image& i, const juce::AffineTransform& t) override { inner.drawImage (i, t); }
    void drawLine (const juce::Line<float>& l) override { inner.drawLine (l); }
    void setFont (const juce::Font& f) override { inner.setFont (f); }
    const juce::Font& getFont() override { return inner.getFont(); }
    void drawGlyph (int glyph, const juce::AffineTransform& t) override { inner.drawGlyph (glyph, t); }
    bool drawTextLayout (const juce::AttributedString& s, const juce::Rectangle<float>& r) override
    {
        // On false, JUCE lays the text out itself and draws it through this context, so inner's
        // answer must come back unchanged.
        return inner.drawTextLayout (s, r);
    }

private:
    juce::LowLevelGraphicsSoftwareRenderer inner;
};
} // namespace

juce::Image paintDirect (juce::Component& c)
{
    // One pixel per component unit, at least 1 x 1: a 0 x 40 component gives a 1 x 40 image.
    // Clearing leaves unpainted pixels transparent.
    juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
    PassThroughContext context (image);
    juce::Graphics g (context);
    // True ignores the component's own alpha; its children's alpha still applies.
    c.paintEntireComponent (g, true);
    return image;
}
} // namespace morvel::test
