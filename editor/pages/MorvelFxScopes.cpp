/*
 * Animates the six engine curves on the main screen's tiles. Each timer tick advances the clock
 * and the hover dwell, eases the edit-mark and enabled amounts of the six engines and asks for a
 * repaint; paint then combines those amounts with live parameter values. hoveredEngine and
 * engineEnabledCopy are inputs that this code reads and never writes.
 */
#include "editor/pages/MorvelFxScopes.h"

#include "editor/pages/EngineScope.h"
#include "editor/pages/FxScopesGeometry.h"
#include "editor/pages/PageAnimation.h"
#include "editor/shell/EditorContext.h"
#include "editor/toolkit/ViewToolkit.h"

namespace
{
namespace geo = morvel::geometry::scopes;
using morvel::kDesignScale;

constexpr juce::uint32 tileColours[6] = { 0xffff4061, 0xffff9342, 0xffffc900, 0xff00e1a8, 0xff4589ff, 0xffdc4aff };

// The dwell stops counting once well past the edit mark's threshold.
constexpr float dwellCapSeconds = 60.0f;

// A blend of 0 gives the tile's hue at 30% of its brightness, 1 gives the tile colour itself, and
// values between mix the two.
juce::Colour curveColour (juce::Colour tile, float enabledBlend)
{
    const auto dark = tile.withBrightness (juce::jmin (1.0f, 0.3f * tile.getBrightness()));
    return dark.interpolatedWith (tile, enabledBlend);
}
} // namespace

MorvelFxScopes::MorvelFxScopes()
{
    setName ("MorvelFxScopes");
    setInterceptsMouseClicks (false, false);
    startTimer (16);
}

MorvelFxScopes::~MorvelFxScopes()
{
    stopTimer();
}

juce::Rectangle<int> MorvelFxScopes::tileBlockArea()
{
    return geo::kTileBlock.toDesign().getSmallestIntegerContainer();
}

void MorvelFxScopes::timerCallback()
{
    clockSeconds = morvel::advanceAnimationClock (clockSeconds);
    // The dwell only grows here. This timer never sets it back to zero when hoveredEngine changes
    // or becomes -1.
    if (hoveredEngine >= 0)
        hoverSeconds = morvel::advanceDwell (hoverSeconds, dwellCapSeconds);

    for (size_t i = 0; i < 6; ++i)
    {
        const bool marked = hoveredEngine == (int) i && hoverSeconds >= kEditDwellSeconds;
        morvel::easeTowards (highlight[i], marked ? 1.0f : 0.0f, 0.18f, morvel::kHoverSnap);
        morvel::easeTowards (enabledBlend[i], engineEnabledCopy[i] ? 1.0f : 0.0f, 0.25f, morvel::kHoverSnap);
    }

    repaint (tileBlockArea());
}

// The sources hold pointers into one parameter tree, so all six are rebuilt together when a tree
// at another address is passed, and reused otherwise.
const morvel::EngineScopeParamSource& MorvelFxScopes::paramSource (juce::AudioProcessorValueTreeState& parameters, int engine)
{
    if (sourcesFor != &parameters)
    {
        for (int i = 0; i < 6; ++i)
            sources[(size_t) i] = morvel::EngineScopeParamSource (parameters, i);
        sourcesFor = &parameters;
    }
    return sources[(size_t) engine];
}

void MorvelFxScopes::paint (juce::Graphics& g)
{
    const auto clip = g.getClipBounds().toFloat();
    if (clip.isEmpty())
        return;

    const float tileSide = morvel::geometry::mainpanel::kTileSize * kDesignScale;
    const float clipInset = geo::kClipInset * kDesignScale, curveInset = geo::kCurveInset * kDesignScale;
    const float clipSide = tileSide - 2.0f * clipInset;
    const float bpm = context != nullptr && context->hostBpm != nullptr ? (float) context->hostBpm->load() : 120.0f;

    for (int i = 0; i < 6; ++i)
    {
        const auto e = (size_t) i;
        const auto home = morvel::geometry::mainpanel::tileHome (i);
        float tx = home.x * kDesignScale, ty = home.y * kDesignScale;
        if (context != nullptr)
        {
            // Entries 0..5 are the tiles' x offsets and 6..11 their y offsets. They are added
            // after scaling, so they are in design units.
            tx += context->tileOffsets[e];
            ty += context->tileOffsets[6 + e];
        }
        if (! clip.intersects (juce::Rectangle<float> (tx, ty, tileSide, tileSide)))
            continue;

        // Restores the clip at the end of each pass. Without it the rounded clips would intersect
        // one another, and the tiles after the first would have nothing left to draw in.
        juce::Graphics::ScopedSaveState saved (g);
        juce::Path rounded;
        rounded.addRoundedRectangle (tx + clipInset, ty + clipInset, clipSide, clipSide, geo::kClipCorner * kDesignScale);
        g.reduceClipRegion (rounded);

        const juce::Colour tile (tileColours[e]);
        // A bypassed engine's curve keeps 0.38 of its strength, and the curve fades out as the
        // edit mark comes in: bypassed with highlight 0.5 gives 0.38 * 0.5 = 0.19.
        const float intensity = (0.38f + 0.62f * enabledBlend[e]) * (1.0f - highlight[e]);

        morvel::EngineScopeParams params;
        const bool haveParams = context != nullptr && context->parameters != nullptr;
        if (haveParams)
            paramSource (*context->parameters, i).read (params);

        const juce::Rectangle<int> area (juce::roundToInt (tx + curveInset), juce::roundToInt (ty + curveInset),
                                         geo::kCurveDesignWidth, geo::kCurveDesignHeight);
        morvel::drawEngineScope (g, area, i, curveColour (tile, enabledBlend[e]), clockSeconds, intensity, bpm, 1.0f,
                                 1.0f, haveParams ? &params : nullptr);

        if (highlight[e] > 0.01f)
            morvel::drawScopeEditMark (g, { tx + curveInset, ty + curveInset, geo::kMarkDesignWidth, geo::kMarkDesignHeight },
                                       tile, highlight[e], 0.5f + 0.5f * enabledBlend[e]);
    }
}
