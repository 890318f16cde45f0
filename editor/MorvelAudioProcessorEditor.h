#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class MorvelAudioProcessor;

// The plug-in editor. For now it only takes its size from the processor's stored scale.
class MorvelAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    static constexpr int designWidth = 1000;
    static constexpr int designHeight = 614;

    explicit MorvelAudioProcessorEditor (MorvelAudioProcessor&);
    ~MorvelAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;

private:
    MorvelAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvelAudioProcessorEditor)
};
