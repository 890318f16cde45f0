#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

struct EditorContext;

// The hardware strip laid over every page: the LOOP button, three knobs, the loop dry/wet
// fader, the preset title with its steppers and the output meter. It covers the whole
// editor and takes clicks only on its controls.
class MorvelChassisControls : public juce::Component,
                              public juce::Timer
{
public:
    MorvelChassisControls();
    ~MorvelChassisControls() override;

    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;
    void timerCallback() override;

    // Set by the editor; each is called only when set.
    std::function<void()> onPresetButton;
    std::function<void (const juce::String& label, int percent)> onValuePopup;
    std::function<void()> onValuePopupEnd;
    std::function<void (int knob)> onKnobChanged;   // knob 0..2 changed by a drag
    std::function<bool()> hasLoop;
    std::function<bool()> isCapturePending;
    std::function<bool()> isLoopActive;
    std::function<double()> getHostPosition;        // quarter notes while the host plays, else -1

    EditorContext* context = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvelChassisControls)
};
