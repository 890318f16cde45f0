#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/Parameters.h"

// The effect's audio processor: buses, parameters, engines, loop engine and display data.
class MorvelAudioProcessor : public juce::AudioProcessor,
                             public juce::AsyncUpdater
{
public:
    MorvelAudioProcessor();
    ~MorvelAudioProcessor() override;

    const juce::String getName() const override { return "QUIRN"; }
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock&) override;
    void setStateInformation (const void*, int) override;

    bool isBusesLayoutSupported (const BusesLayout&) const override;

    void handleAsyncUpdate() override;

    juce::AudioProcessorValueTreeState parameters;

    std::atomic<float> uiScale { 1.0f };
    bool isDemoInstance = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvelAudioProcessor)
};
