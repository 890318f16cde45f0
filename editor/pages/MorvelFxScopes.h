#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

struct EditorContext;

// The layer of animated engine scopes over the main screen's tiles. It takes no mouse
// events: they all reach the loop panel underneath.
class MorvelFxScopes : public juce::Component,
                       public juce::Timer
{
public:
    MorvelFxScopes();
    ~MorvelFxScopes() override;

    void paint (juce::Graphics&) override;
    void timerCallback() override;

    EditorContext* context = nullptr;
    float clockSeconds = 0.0f;
    // Overwritten with EditorContext::engineEnabled by every refresh of the editor.
    std::array<bool, 6> engineEnabledCopy { true, true, false, false, true, true };
    int hoveredEngine = -1;    // tile under the pointer on the main screen, -1 none
    float hoverSeconds = 0.0f; // how long the pointer has rested on hoveredEngine

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvelFxScopes)
};
