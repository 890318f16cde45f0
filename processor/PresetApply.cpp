#include "processor/MorvelAudioProcessor.h"

#include <cmath>
#include <limits>

namespace
{
// How often the message thread looks for the audio thread's apply request.
constexpr int applyPollMilliseconds = 5;
} // namespace

void MorvelAudioProcessor::setPendingPresetTree (const juce::ValueTree& tree)
{
    if (! tree.isValid())
        return;

    pendingPresetTree = tree.createCopy();
    presetRequestGeneration = presetGeneration.load();
    presetApplyDone.store (false);
    pendingPresetFlag.store (true, std::memory_order_release);
    presetFadeRequest.store (true, std::memory_order_release);
    presetApplyPoll.startTimer (applyPollMilliseconds);
}

void MorvelAudioProcessor::handleAsyncUpdate()
{
    if (presetApplyRequested.exchange (false, std::memory_order_acq_rel))
        applyPendingPresetTree();
}

void MorvelAudioProcessor::pollPresetApply()
{
    handleAsyncUpdate();

    // Done once the tree was applied or dropped, or once a loaded state made it stale
    // before the audio thread asked for it.
    const bool stale = presetRequestGeneration != presetGeneration.load() && ! pendingPresetFlag.load()
                       && ! presetApplyRequested.load();
    if (presetApplyDone.load() || stale)
        presetApplyPoll.stopTimer();
}

void MorvelAudioProcessor::applyPendingPresetTree()
{
    const auto& tree = pendingPresetTree;
    if (! tree.isValid() || presetRequestGeneration != presetGeneration.load())
    {
        presetApplyDone.store (true, std::memory_order_release);
        return;
    }

    // The audio thread stopped waiting: fade out again and apply at the next silence, so
    // a preset never changes while the output is audible.
    if (! presetApplyWaiting.load (std::memory_order_acquire))
    {
        pendingPresetFlag.store (true, std::memory_order_release);
        presetFadeRequest.store (true, std::memory_order_release);
        return;
    }

    applyPresetParameters (tree);
    presetApplyDone.store (true, std::memory_order_release);
}

void MorvelAudioProcessor::applyPresetTreeNow (const juce::ValueTree& tree)
{
    if (tree.isValid())
        applyPresetParameters (tree);
}

void MorvelAudioProcessor::applyPresetParameters (const juce::ValueTree& tree)
{
    for (auto* parameter : getParameters())
    {
        auto* withId = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (withId == nullptr || ! isPresetParameter (withId->paramID))
            continue;

        const auto* stored = tree.getPropertyPointer (juce::Identifier (withId->paramID));
        float value = stored != nullptr ? (float) (double) *stored : std::numeric_limits<float>::quiet_NaN();
        if (! std::isfinite (value))
            value = withId->getDefaultValue();
        withId->setValueNotifyingHost (value);
    }

    // A repeated engine leaves the order as it was; a tree without an order sets the default.
    if (std::array<int, 6> slots {}; morvel::readFxOrderTree (tree.getChildWithName ("FX_ORDER"), slots))
        for (size_t j = 0; j < slots.size(); ++j)
            fxOrder[j].store (slots[j]);

    bool seen[3] {};
    const auto routing = tree.getChildWithName ("LFO_ROUTING");
    for (const auto& link : routing)
    {
        const int index = link.getProperty ("index", -1);
        if (index < 0 || index > 2)
            continue;
        const int engine = link.getProperty ("engine", -1);
        const auto label = link.getProperty ("param", "").toString();
        if (engine >= 0 && label.isNotEmpty())
            setLfoTarget (index, engine, label);
        else
            clearLfoTarget (index);
        seen[index] = true;
    }
    for (int lfo = 0; lfo < 3; ++lfo)
        if (! seen[lfo])
            clearLfoTarget (lfo);
}
