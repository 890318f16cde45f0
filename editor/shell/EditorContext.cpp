/*
 * Tells whether the shared shuffled order is still usable and writes plain parameter values
 * through to the host.
 */
#include "editor/shell/EditorContext.h"

namespace
{
juce::RangedAudioParameter* findParameter (juce::AudioProcessorValueTreeState* parameters, const juce::String& id)
{
    return parameters != nullptr ? parameters->getParameter (id) : nullptr;
}

float normalisedFor (const juce::RangedAudioParameter& p, float plainValue)
{
    // The host works with 0 to 1, so the value is snapped in plain units first and converted
    // afterwards.
    const auto& range = p.getNormalisableRange();
    return range.convertTo0to1 (range.snapToLegalValue (plainValue));
}
} // namespace

bool EditorContext::isPresetOrderCacheValid() const
{
    // The callbacks are tested before use because calling an empty std::function throws. The
    // generation catches list changes that leave the count the same.
    return ! presetOrderCache.empty() && presetCount && (int) presetOrderCache.size() == presetCount()
           && presetListGeneration && presetListGeneration() == presetOrderGeneration;
}

void EditorContext::setParameterValue (const juce::String& id, float plainValue)
{
    if (auto* p = findParameter (parameters, id))
        p->setValueNotifyingHost (normalisedFor (*p, plainValue));
}

void EditorContext::setParameterValueWithGesture (const juce::String& id, float plainValue)
{
    if (auto* p = findParameter (parameters, id))
    {
        p->beginChangeGesture();
        p->setValueNotifyingHost (normalisedFor (*p, plainValue));
        p->endChangeGesture();
    }
}
