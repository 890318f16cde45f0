#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The DRIVE effect (engine index 5), an insert engine. Its processing is pass-through for now.
class DriveEngine
{
public:
    void prepare (double sampleRate);
    void reset();
    // Writes the driven input into output; every control 0..1, focus 0.5 outside the FOCUS mode.
    void process (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output,
                  float drive, float character, float tone, float focus, float boost);

    // Set by the processor before each call: this block's fade gains (or null) and whether SPIRAL runs.
    const float* fadeGains = nullptr;
    bool spiral = false;

private:
    double sampleRate = 44100.0;
};
