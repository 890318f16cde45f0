#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

struct EditorContext;

// The effect-chain page: the six engines as cards in FX order, signal flow, half speed,
// FX pitch, global mix and the way to the LFO page.
class MorvelFxView : public juce::Component,
                     public juce::Timer
{
public:
    MorvelFxView();
    ~MorvelFxView() override;

    void paint (juce::Graphics&) override;
    void timerCallback() override;

    // Set by the editor; each is called only when set.
    std::function<void()> onBack;
    std::function<void (int)> onEditEngine;
    std::function<void()> onOpenLfo;
    std::function<bool()> isLfoActive;

    EditorContext* context = nullptr;
    juce::AudioProcessorParameter* heldParameter = nullptr; // gesture open during a knob or bar drag

    // Per engine: 1 when not bypassed, else 0; and its smoothed display value.
    std::array<float, 6> enabledTarget {}, enabledAmount {};

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvelFxView)
};
