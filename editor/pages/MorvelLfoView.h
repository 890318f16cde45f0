#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

struct EditorContext;
class MorvelAudioProcessor;

// The LFO page: the three tempo-synced LFOs, their targets, shapes and knobs.
class MorvelLfoView : public juce::Component,
                      public juce::Timer
{
public:
    MorvelLfoView();
    ~MorvelLfoView() override;

    void paint (juce::Graphics&) override;
    void timerCallback() override;

    std::function<void()> onBack; // GO BACK; set by the editor

    EditorContext* context = nullptr;
    MorvelAudioProcessor* processor = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvelLfoView)
};
