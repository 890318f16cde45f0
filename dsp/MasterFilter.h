#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The master high-cut filter at the end of the audio path. Its processing is pass-through for now.
class MasterFilter
{
public:
    // A rate of 0 or below counts as 44100 Hz.
    void prepare (double sampleRate);
    // In place; value is master_filter (0..1) as stored.
    void process (juce::AudioBuffer<float>& buffer, float value);

    // Cleared by the processor's release of resources; the coefficients are kept.
    float gate = 0.0f;
    float smoothedValue = 0.0f;
    bool active = false;

private:
    double sampleRate = 44100.0;
};
