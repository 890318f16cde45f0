#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

struct EditorContext;

// The deep edit page: one engine in full (header, mode switch, scope, knobs, mix bar).
// Engines appear in page order GRAIN, ECHO, SPACE, REVERSE, VINYL, DRIVE.
class MorvelDeepView : public juce::Component,
                       public juce::Timer
{
public:
    MorvelDeepView();
    ~MorvelDeepView() override;

    void paint (juce::Graphics&) override;
    void timerCallback() override;

    // Shows engine index 0..5 with its on/off switch at the context's state; others ignored.
    void showEngine (int engine);

    // Page index of an engine index and back (the table is its own inverse).
    static constexpr std::array<int, 6> pageToEngine { 0, 1, 2, 4, 3, 5 };

    std::function<void()> onBack; // set by the editor

    EditorContext* context = nullptr;
    int page = 0; // 0..5, page order
    std::array<float, 6> enabledBlend { 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f };
    std::array<float, 6> enabledTarget { 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvelDeepView)
};
