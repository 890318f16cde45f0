/*
 * Turns the parameter values, engine order and LFO links into the tree a preset is stored as, and
 * reads the engine order back. isPresetParameter is the filter on both sides, for building a tree
 * and for applying one, so an id it rejects is neither saved nor changed. The processor's own
 * methods at the end pass its live state to the free functions.
 */
#include "processor/PresetTree.h"

#include "processor/MorvelAudioProcessor.h"
#include "processor/Parameters.h"

namespace morvel
{
bool isPresetParameter (const juce::String& id)
{
    for (const auto* prefix : { "grain_", "echo_", "space_", "vinyl_", "reverse_", "drive_", "lfo" })
        if (id.startsWith (prefix))
            return true;
    return id == ids::pathMode || id == ids::loopFeedback || id == ids::mix;
}

juce::ValueTree buildPresetTree (const juce::Array<juce::AudioProcessorParameter*>& parameters,
                                 const std::array<int, 6>& order,
                                 const std::array<PresetLfoLink, 3>& lfoLinks)
{
    juce::ValueTree tree ("PARAMS");
    // Parameters without an id are skipped. getValue gives the 0 to 1 value that
    // applyPresetParameters later hands to setValueNotifyingHost without conversion.
    for (auto* parameter : parameters)
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            if (isPresetParameter (withId->paramID))
                tree.setProperty (withId->paramID, (double) parameter->getValue(), nullptr);

    tree.appendChild (makeFxOrderTree (order), nullptr);

    juce::ValueTree routing ("LFO_ROUTING");
    for (int lfo = 0; lfo < 3; ++lfo)
    {
        juce::ValueTree link ("LFO");
        link.setProperty ("index", lfo, nullptr);
        link.setProperty ("engine", lfoLinks[(size_t) lfo].engine, nullptr);
        link.setProperty ("param", lfoLinks[(size_t) lfo].label, nullptr);
        routing.appendChild (link, nullptr);
    }
    tree.appendChild (routing, nullptr);
    return tree;
}

juce::ValueTree makeFxOrderTree (const std::array<int, 6>& order)
{
    juce::ValueTree tree ("FX_ORDER");
    for (int slot = 0; slot < 6; ++slot)
        tree.setProperty ("slot" + juce::String (slot), order[(size_t) slot], nullptr);
    return tree;
}

bool readFxOrderTree (const juce::ValueTree& tree, std::array<int, 6>& order)
{
    // Filled in place of order, so that a repeat found halfway leaves the caller's order whole.
    std::array<int, 6> slots {};
    bool taken[6] {};
    for (int slot = 0; slot < 6; ++slot)
    {
        // With slot0 stored as 9 and the rest missing, slot0 becomes 5 and slot5 defaults to 5, so
        // the repeat makes the read fail.
        const int e = juce::jlimit (0, 5, (int) tree.getProperty ("slot" + juce::String (slot), slot));
        if (taken[e])
            return false;
        taken[e] = true;
        slots[(size_t) slot] = e;
    }
    order = slots;
    return true;
}

int fxEnableMask (const juce::AudioProcessorValueTreeState& parameters)
{
    const char* bypassIds[] = { ids::grainBypass, ids::echoBypass, ids::spaceBypass,
                                ids::vinylBypass, ids::reverseBypass, ids::driveBypass };
    int mask = 0;
    for (int engine = 0; engine < 6; ++engine)
    {
        const auto* value = parameters.getRawParameterValue (bypassIds[engine]);
        // A missing parameter leaves its bit clear, as if the engine were off. With echo alone
        // bypassed the mask is 63 - 2 = 61.
        if (value != nullptr && value->load() <= 0.5f)
            mask |= 1 << engine;
    }
    return mask;
}
} // namespace morvel

bool MorvelAudioProcessor::isPresetParameter (const juce::String& id)
{
    return morvel::isPresetParameter (id);
}

juce::ValueTree MorvelAudioProcessor::buildPresetTree() const
{
    // lfoSlots must already point to a set of links, since the pointer is followed at once.
    return morvel::buildPresetTree (getParameters(), currentFxOrder(), *lfoSlots.load());
}

std::array<int, 6> MorvelAudioProcessor::currentFxOrder() const
{
    std::array<int, 6> order {};
    for (size_t slot = 0; slot < order.size(); ++slot)
        order[slot] = fxOrder[slot].load();
    return order;
}

int MorvelAudioProcessor::fxEnableMask() const
{
    return morvel::fxEnableMask (parameters);
}
