#pragma once

#include "editor/pages/EngineScope.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

struct EditorContext;

// The layer of animated engine scopes over the main screen's tiles. It takes no mouse
// events: they all reach the loop panel underneath. A tile the pointer rests on for 3 s
// turns its curve into an edit mark (a click then opens the engine's deep page).
class MorvelFxScopes : public juce::Component,
                       public juce::Timer
{
public:
    MorvelFxScopes();
    ~MorvelFxScopes() override;

    void paint (juce::Graphics&) override;
    void timerCallback() override;

    // The hover dwell after which a tile shows its edit mark.
    static constexpr float kEditDwellSeconds = 3.0f;

    EditorContext* context = nullptr;
    float clockSeconds = 0.0f; // animation clock, whole 1/60 s ticks, wrapped hourly
    // Overwritten with EditorContext::engineEnabled by every refresh of the editor.
    std::array<bool, 6> engineEnabledCopy { true, true, false, false, true, true };
    std::array<float, 6> enabledBlend { 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f }; // 1 enabled, 0 bypassed
    int hoveredEngine = -1;    // tile under the pointer on the main screen, -1 none
    float hoverSeconds = 0.0f; // how long the pointer has rested on hoveredEngine, in whole ticks
    std::array<float, 6> highlight {}; // edit-mark amount per engine, 0..1

    // The tile block in design units, the area the timer repaints.
    static juce::Rectangle<int> tileBlockArea();

private:
    // The parameters behind each engine's curve, looked up once per parameter tree.
    const morvel::EngineScopeParamSource& paramSource (juce::AudioProcessorValueTreeState& parameters, int engine);
    std::array<morvel::EngineScopeParamSource, 6> sources;
    const juce::AudioProcessorValueTreeState* sourcesFor = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvelFxScopes)
};
