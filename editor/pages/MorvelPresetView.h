#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

struct EditorContext;
class MorvelAudioProcessor;

// The preset browser page: search, categories, favourites, shuffle, save and delete.
class MorvelPresetView : public juce::Component,
                         public juce::Timer
{
public:
    MorvelPresetView();
    ~MorvelPresetView() override;

    void paint (juce::Graphics&) override;
    void timerCallback() override;

    // Brings the context's current preset into view.
    void showCurrentPreset();

    EditorContext* context = nullptr;
    MorvelAudioProcessor* processor = nullptr;
    std::function<void()> onClose; // GO BACK; set by the editor

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvelPresetView)
};
