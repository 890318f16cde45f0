/*
 * Turns an LFO link, given as an engine number and a knob label, into a route, and writes the LFO
 * outputs to the routed offsets. setLfoTarget and clearLfoTarget change the link table and the
 * route map together under lfoSlotWriteLock, with the map itself guarded by the route lock.
 * applyLfoModulation only tries that second lock. It resolves the map into a flat list of target
 * pointers when something has changed, and otherwise reuses the list from the call before.
 */
#include "processor/MorvelAudioProcessor.h"

#include <iterator>

namespace
{
struct LabelTarget
{
    int engine;
    const char* label;
    const char* id;
};

// Knob labels as the LFO page shows them, with the older labels that presets still carry.
// The first match wins.
constexpr LabelTarget labelTargets[] {
    { 0, "SCATTER", morvel::ids::grainPosition }, { 0, "POSITION", morvel::ids::grainPosition },
    { 0, "SIZE", morvel::ids::grainSize }, { 0, "DENSITY", morvel::ids::grainDensity },
    { 0, "SPRAY", morvel::ids::grainSpray }, { 0, "SHAPE", morvel::ids::grainTexture },
    { 0, "SHIMMER", morvel::ids::grainTexture }, { 0, "TEXTURE", morvel::ids::grainTexture },
    { 0, "REGEN", morvel::ids::grainRegen }, { 0, "FILTER", morvel::ids::grainWarmth },
    { 0, "WARMTH", morvel::ids::grainWarmth }, { 0, "REVERSE", morvel::ids::grainReverse },
    { 0, "MIX", morvel::ids::grainMix },

    { 1, "FEEDBACK", morvel::ids::echoFeedback }, { 1, "TONE", morvel::ids::echoTone },
    { 1, "FLUTTER", morvel::ids::echoFlutter }, { 1, "MIX", morvel::ids::echoMix },

    { 2, "SIZE", morvel::ids::spaceSize }, { 2, "DECAY", morvel::ids::spaceDecay },
    { 2, "LOW CUT", morvel::ids::spaceDiffusion }, { 2, "DIFFUSION", morvel::ids::spaceDiffusion },
    { 2, "COLOR", morvel::ids::spaceColor }, { 2, "PREDELAY", morvel::ids::spacePredelay },
    { 2, "MIX", morvel::ids::spaceMix }, { 2, "AGE", morvel::ids::spaceAge }, { 2, "RATE", morvel::ids::spaceAge },
    { 2, "DEPTH", morvel::ids::spaceAge }, { 2, "SCATTER RATE", morvel::ids::spaceAge },
    { 2, "SCATTER DEPTH", morvel::ids::spaceAge },

    { 3, "DETUNE", morvel::ids::vinylDetune }, { 3, "CHORUS", morvel::ids::vinylChorus },
    { 3, "DEGRADE", morvel::ids::vinylDegrade }, { 3, "TAPE", morvel::ids::vinylTape },
    { 3, "AMOUNT", morvel::ids::vinylAmount }, { 3, "TEXTURE", morvel::ids::vinylTexture },
    { 3, "MIX", morvel::ids::vinylMix },

    { 4, "FEEL", morvel::ids::reverseSmooth }, { 4, "TONE", morvel::ids::reverseFilter },
    { 4, "FEEDBACK", morvel::ids::reverseFeedback }, { 4, "SHIMMER", morvel::ids::reverseShimmer },
    { 4, "STUTTER", morvel::ids::reverseShimmer }, { 4, "MIX", morvel::ids::reverseMix },

    { 5, "DRIVE", morvel::ids::driveDrive }, { 5, "CHARACTER", morvel::ids::driveCharacter },
    { 5, "TONE", morvel::ids::driveTone }, { 5, "FILTER", morvel::ids::driveTone },
    { 5, "BOOST", morvel::ids::driveBoost }, { 5, "FOCUS", morvel::ids::driveFocus },
    { 5, "MIX", morvel::ids::driveMix },
};

constexpr int dryInEngine = 6;
constexpr int wetOutEngine = 7;

// The route ids of the input and output levels, which are no parameters.
constexpr char dryInRouteId[] = "__dry_in__";
constexpr char wetOutRouteId[] = "__wet_out__";
} // namespace

juce::String MorvelAudioProcessor::lfoTargetParamId (int engine, const juce::String& label)
{
    // Labels in parentheses are the LFO page's placeholders, never a target.
    if (label.startsWith ("("))
        return {};
    if (engine == dryInEngine)
        return dryInRouteId;
    if (engine == wetOutEngine)
        return wetOutRouteId;

    // The engine is part of the key because labels repeat: MIX gives grainMix for engine 0 and
    // driveMix for engine 5. A pair that is not in the table gives an empty id, which callers
    // treat as no route.
    for (const auto& target : labelTargets)
        if (target.engine == engine && label == target.label)
            return target.id;
    return {};
}

void MorvelAudioProcessor::setLfoTarget (int lfo, int engine, const juce::String& label)
{
    if (lfo < 0 || lfo > 2)
        return;

    const juce::ScopedLock changing (lfoSlotWriteLock);
    // The old route must go while the slot still holds the link it is derived from. clearLfoTarget
    // takes the same lock again, which works because a JUCE CriticalSection is re-entrant.
    clearLfoTarget (lfo);
    // The link is stored even when its label has no target; the slot then shows it but no route
    // exists.
    lfoSlots.store ((size_t) lfo, { engine, label });
    if (const auto id = lfoTargetParamId (engine, label); id.isNotEmpty())
        addLfoRoute (id, lfo);
}

void MorvelAudioProcessor::clearLfoTarget (int lfo)
{
    if (lfo < 0 || lfo > 2)
        return;

    const juce::ScopedLock changing (lfoSlotWriteLock);
    // Routes are keyed by id, so the id is worked out again from the stored link. Emptying the
    // slot before this would leave the route in place with nothing pointing to it.
    const auto slot = lfoSlots[(size_t) lfo];
    if (slot.engine >= 0 && slot.label.isNotEmpty())
        if (const auto id = lfoTargetParamId (slot.engine, slot.label); id.isNotEmpty())
            removeLfoRoute (id, lfo);
    lfoSlots.store ((size_t) lfo, {});
}

// Zeroes the targets of the last resolved list, resolves the routes again if they are stale, then
// writes the new sums. outputs must hold three values, one per LFO.
void MorvelAudioProcessor::applyLfoModulation (const float* outputs)
{
    // An offset whose route disappears falls to 0, and so does every offset of a block
    // that finds the routes being edited.
    for (int r = 0; r < resolvedLfoRouteCount; ++r)
        *resolvedLfoRoutes[(size_t) r].target = 0.0f;

    // Trying instead of waiting means this call never stalls on a thread that is editing the
    // routes.
    if (! tryLockLfoRoutes())
        return;

    // A relaxed read is enough: the version is raised while the lock is held, and taking the lock
    // has already made that change visible.
    const int version = lfoRouteVersion.load (std::memory_order_relaxed);
    // The entry count matters as well as the version, because a slot added to the cache later may
    // belong to a route that found no target before.
    if (! resolvedLfoRoutesBuilt || version != resolvedLfoRouteVersion || paramCache.size() != resolvedLfoCacheEntries)
    {
        resolvedLfoRouteCount = 0;
        auto addRoute = [this] (float* target, const std::vector<int>& lfos) {
            // The list has a fixed size and does not grow; routes beyond its end are left out.
            if (resolvedLfoRouteCount >= (int) resolvedLfoRoutes.size())
                return;
            auto& route = resolvedLfoRoutes[(size_t) resolvedLfoRouteCount++];
            route.target = target;
            route.count = (int) std::min<size_t> (3, lfos.size());
            // The clamp keeps the later read of outputs within its three values.
            for (int k = 0; k < route.count; ++k)
                route.lfo[k] = juce::jlimit (0, 2, lfos[(size_t) k]);
        };

        // A route whose id has no cache slot adds nothing to the list and so modulates nothing
        // until such a slot appears.
        for (const auto& [id, lfos] : lfoRoutes)
        {
            if (id == dryInRouteId)
                addRoute (&dryInOffset, lfos);
            else if (id == wetOutRouteId)
                addRoute (&wetOutOffset, lfos);
            else
                for (auto& [key, slot] : paramCache)
                    if (slot.id == id)
                        addRoute (&slot.lfoOffset, lfos);
        }

        resolvedLfoRouteVersion = version;
        resolvedLfoCacheEntries = paramCache.size();
        resolvedLfoRoutesBuilt = true;
    }

    for (int r = 0; r < resolvedLfoRouteCount; ++r)
    {
        auto& route = resolvedLfoRoutes[(size_t) r];
        // LFOs that share a target add up: 0.5 and -0.2 give an offset of 0.3. The sum is not
        // limited here, so three LFOs at full depth can reach 3.
        float sum = 0.0f;
        for (int k = 0; k < route.count; ++k)
            sum += outputs[route.lfo[k]];
        *route.target = sum;
    }

    unlockLfoRoutes();
}
