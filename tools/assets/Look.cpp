#include "tools/assets/Look.h"

#include "resources/Resources.h"

#include <cmath>

namespace morvel::art::look
{
namespace
{
constexpr float sqrtTwoPi = 2.5066283f;

// How much a height field faces the light at a pixel, about -1..1 for a unit step blurred by sigma.
float facing (const Mask& height, int x, int y, float sigma)
{
    const float gx = 0.5f * (height.at (x + 1, y) - height.at (x - 1, y));
    const float gy = 0.5f * (height.at (x, y + 1) - height.at (x, y - 1));
    return -(gx * light::towardsX + gy * light::towardsY) * sigma * sqrtTwoPi;
}

float luminanceGrain (float px, float py, uint32_t seed)
{
    return noise::hash ((int) px, (int) py, seed) + noise::hash ((int) px, (int) py, seed ^ 0x2545f491u) - 1.0f;
}

// Lights a height field's slopes under a mask: slopes facing the light move towards the highlight by
// `lit`, the others darken by `unlit`; sign -1 turns the field over (a hole instead of a bump).
void lightSlopes (Canvas& canvas, const Mask& where, const Mask& height, float sigma, float sign, float lit, float unlit)
{
    canvas.shade (
        where,
        [&] (int x, int y)
        {
            const float f = sign * facing (height, x, y, sigma);
            return f > 0.0f ? f * lit : f * unlit;
        },
        juce::Colour (palette::highlight));
}

juce::Typeface::Ptr embeddedTypeface (int index)
{
    const auto r = morvel::resources::get (index);
    if (r.isEmpty())
        return {};
    return juce::Typeface::createSystemTypefaceFor (r.data, r.size);
}

juce::Font fontFrom (const juce::Typeface::Ptr& typeface, float height)
{
    if (typeface == nullptr)
        return juce::Font (height);
    return juce::Font (typeface).withHeight (height);
}
} // namespace

Paint solid (juce::Colour colour)
{
    const auto c = Rgba::from (colour);
    return [c] (const Sample&) { return c; };
}

Paint powderCoat (juce::Colour base, uint32_t seed, float amount)
{
    const auto c = Rgba::from (base);
    return [c, seed, amount] (const Sample& s)
    {
        // Fine sand per target pixel, a coarser speckle and a faint mottling, in 8-bit steps.
        const float sand = luminanceGrain (s.px, s.py, seed) * 1.6f;
        const float speckle = noise::value (s.ax * 0.45f, s.ay * 0.45f, seed + 17u) * 0.9f;
        const float mottle = noise::fractal (s.ax / 140.0f, s.ay / 140.0f, seed + 91u, 3) * 1.2f;
        const float d = (sand + speckle + mottle) * amount / 255.0f;
        return Rgba { c.r + d, c.g + d, c.b + d * 1.05f, c.a };
    };
}

Paint brushedMetal (juce::Colour base, uint32_t seed, float amount)
{
    const auto c = Rgba::from (base);
    return [c, seed, amount] (const Sample& s)
    {
        // Streaks: fast across the brushing (per target row), slow along it.
        const float streak = noise::fractal (s.ax / 340.0f, s.py * 0.9f, seed, 3) * 2.6f;
        const float fine = luminanceGrain (s.px, s.py, seed + 7u) * 1.0f;
        const float sheen = noise::fractal (s.ax / 900.0f, s.ay / 60.0f, seed + 3u, 2) * 1.0f;
        const float d = (streak + fine + sheen) * amount / 255.0f;
        return Rgba { c.r + d, c.g + d, c.b + d * 1.04f, c.a };
    };
}

Paint glass (juce::Colour base, juce::Rectangle<float> area, uint32_t seed)
{
    const auto c = Rgba::from (base);
    return [c, area, seed] (const Sample& s)
    {
        const float t = juce::jlimit (0.0f, 1.0f, (s.ay - area.getY()) / std::max (1.0f, area.getHeight()));
        const float u = juce::jlimit (0.0f, 1.0f, (s.ax - area.getX()) / std::max (1.0f, area.getWidth()));
        // A little brighter under the top edge and towards the light, darker at the bottom-right.
        const float w = (u - 0.28f) + 0.55f * t; // a soft diagonal reflection, rising to the right
        const float reflection = 1.1f * std::exp (-w * w / 0.02f);
        const float lift = (2.2f * (1.0f - t) * (1.0f - t) + 0.8f * (1.0f - u) + reflection - 0.6f) / 255.0f;
        const float fine = luminanceGrain (s.px, s.py, seed) * 0.35f / 255.0f;
        return Rgba { c.r + lift + fine, c.g + lift + fine, c.b + lift * 1.15f + fine, c.a };
    };
}

Paint litAcross (Paint paint, juce::Rectangle<float> area, float amount)
{
    return [paint = std::move (paint), area, amount] (const Sample& s)
    {
        // Projection onto the direction away from the light, 0 at the top-left corner, 1 at the bottom-right.
        const float dx = -light::towardsX, dy = -light::towardsY;
        const float span = area.getWidth() * dx + area.getHeight() * dy;
        const float t = ((s.ax - area.getX()) * dx + (s.ay - area.getY()) * dy) / std::max (1.0f, span);
        const float k = 1.0f + amount * (0.5f - juce::jlimit (0.0f, 1.0f, t));
        auto c = paint (s);
        return Rgba { c.r * k, c.g * k, c.b * k, c.a };
    };
}

Paint sheen (Paint paint, juce::Rectangle<float> area, float amount)
{
    return [paint = std::move (paint), area, amount] (const Sample& s)
    {
        // Brushing scatters the light across the streaks: soft bands, the strongest nearer the light.
        const float u = (s.ax - area.getX()) / std::max (1.0f, area.getWidth());
        const float v = (s.ay - area.getY()) / std::max (1.0f, area.getHeight());
        auto band = [] (float x, float centre, float width) { return std::exp (-(x - centre) * (x - centre) / (width * width)); };
        const float lift = (band (u + 0.25f * v, 0.3f, 0.2f) + 0.45f * band (u - 0.1f * v, 0.8f, 0.12f)) * amount / 255.0f;
        auto c = paint (s);
        return Rgba { c.r + lift, c.g + lift, c.b + lift * 1.05f, c.a };
    };
}

Paint linear (juce::Colour from, juce::Point<float> start, juce::Colour to, juce::Point<float> end)
{
    const auto a = Rgba::from (from), b = Rgba::from (to);
    const auto axis = end - start;
    const float lengthSquared = std::max (1.0e-6f, axis.x * axis.x + axis.y * axis.y);
    return [a, b, start, axis, lengthSquared] (const Sample& s)
    {
        const float t = ((s.ax - start.x) * axis.x + (s.ay - start.y) * axis.y) / lengthSquared;
        return a.mixedWith (b, juce::jlimit (0.0f, 1.0f, t));
    };
}

void dropShadow (Canvas& canvas, const Mask& shape, float distance, float softness, float opacity)
{
    const auto cast = shape.blurred (canvas.px (softness))
                          .shifted (canvas.px (light::shadowX (distance)), canvas.px (light::shadowY (distance)));
    canvas.fill (cast, juce::Colour (palette::shadow), opacity);
}

void bevel (Canvas& canvas, const Mask& shape, float width, float highlightAmount, float shadowAmount)
{
    const float sigma = std::max (0.6f, canvas.px (width) * 0.5f);
    lightSlopes (canvas, shape, shape.blurred (sigma), sigma, 1.0f, highlightAmount, shadowAmount);
}

void recess (Canvas& canvas, const Mask& hole, float depth, float shadowAmount, float lipAmount)
{
    // Walls: the same relief as a bevel with the sign turned over, inside the hole.
    const float wallSigma = std::max (0.6f, canvas.px (depth) * 0.3f);
    lightSlopes (canvas, hole, hole.blurred (wallSigma), wallSigma, -1.0f, lipAmount * 0.6f, shadowAmount);

    // The rim's shadow on the floor, falling away from the light.
    const auto lit = hole.shifted (canvas.px (light::shadowX (depth)), canvas.px (light::shadowY (depth)))
                         .blurred (canvas.px (depth) * 0.6f);
    canvas.darken (hole - hole * lit, shadowAmount);

    // The chamfer just outside the rim: lit on the top-left edge, dark on the bottom-right one.
    const float lipSigma = std::max (0.6f, canvas.px (1.2f));
    const auto outside = hole.blurred (lipSigma * 1.5f) - hole;
    lightSlopes (canvas, outside.times (1.6f), hole.blurred (lipSigma), lipSigma, 1.0f, lipAmount, lipAmount * 0.8f);
}

void well (Canvas& canvas, const juce::Path& outline, const Paint& floor, float depth, float lip, float shadow)
{
    const auto hole = canvas.maskOf (outline);
    canvas.fill (hole, floor);
    recess (canvas, hole, depth, shadow, lip);
}

void screw (Canvas& canvas, juce::Point<float> centre, float radius, uint32_t seed)
{
    // Counterbore the head sits in.
    juce::Path bore;
    bore.addEllipse (centre.x - radius * 1.18f, centre.y - radius * 1.18f, radius * 2.36f, radius * 2.36f);
    const auto boreMask = canvas.maskOf (bore);
    canvas.fill (boreMask, juce::Colour (0xff0d0e10));
    recess (canvas, boreMask, radius * 0.22f, 0.6f, 0.45f);

    juce::Path head;
    head.addEllipse (centre.x - radius, centre.y - radius, radius * 2.0f, radius * 2.0f);
    const auto headMask = canvas.maskOf (head);
    dropShadow (canvas, headMask, radius * 0.12f, radius * 0.18f, 0.7f);

    // Black-oxide dome: a soft light spot towards the top-left.
    const auto spot = centre + juce::Point<float> (light::towardsX, light::towardsY) * (radius * 0.45f);
    const auto lightTone = Rgba::from (juce::Colour (0xff656a73)), darkTone = Rgba::from (juce::Colour (0xff131518));
    canvas.fill (headMask,
                 [=] (const Sample& s)
                 {
                     const float d = std::hypot (s.ax - spot.x, s.ay - spot.y) / (radius * 1.55f);
                     const float t = juce::jlimit (0.0f, 1.0f, d);
                     const float fine = luminanceGrain (s.px, s.py, seed) * 1.2f / 255.0f;
                     auto c = lightTone.mixedWith (darkTone, std::sqrt (t));
                     return Rgba { c.r + fine, c.g + fine, c.b + fine, 1.0f };
                 });
    bevel (canvas, headMask, radius * 0.16f, 0.35f, 0.5f);
    // A small specular glint on the dome, towards the light.
    juce::Path glint;
    glint.addEllipse (juce::Rectangle<float> (radius * 0.7f, radius * 0.45f).withCentre (centre + (spot - centre) * 1.15f));
    canvas.lighten (canvas.maskOf (glint).blurred (canvas.px (radius * 0.12f)) * headMask, juce::Colour (palette::highlight), 0.22f);

    // Hex socket, turned by the seed.
    const float angle = noise::hash (7, 11, seed) * juce::MathConstants<float>::pi / 3.0f;
    juce::Path socket;
    for (int i = 0; i < 6; ++i)
    {
        const float a = angle + (float) i * juce::MathConstants<float>::pi / 3.0f;
        const juce::Point<float> p (centre.x + std::cos (a) * radius * 0.42f, centre.y + std::sin (a) * radius * 0.42f);
        if (i == 0)
            socket.startNewSubPath (p);
        else
            socket.lineTo (p);
    }
    socket.closeSubPath();
    const auto socketMask = canvas.maskOf (socket);
    canvas.fill (socketMask, juce::Colour (0xff08090a));
    recess (canvas, socketMask, radius * 0.2f, 0.7f, 0.55f);
}

void engrave (Canvas& canvas, const juce::String& text, const juce::Font& font, juce::Rectangle<float> area,
              juce::Justification justification, float depth)
{
    const auto letters = canvas.maskOfText (text, font, area, justification);
    canvas.fill (letters, juce::Colour (palette::engraved), 0.85f);
    recess (canvas, letters, depth, 0.45f, 0.35f);
}

void grain (Canvas& canvas, const Mask& where, float amount, uint32_t seed)
{
    canvas.offset (where, [=] (int x, int y) { return luminanceGrain ((float) x, (float) y, seed) * amount / 255.0f; });
}

juce::Font displayFont (float height)
{
    static const auto typeface = embeddedTypeface (morvel::resources::displayFont);
    return fontFrom (typeface, height);
}

juce::Font monoFont (float height)
{
    static const auto typeface = embeddedTypeface (morvel::resources::monoFont);
    return fontFrom (typeface, height);
}

juce::Font boldFont (float height)
{
    static const auto typeface = embeddedTypeface (morvel::resources::boldFont);
    return fontFrom (typeface, height);
}
} // namespace morvel::art::look
