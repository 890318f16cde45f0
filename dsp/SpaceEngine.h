#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The SPACE reverb (engine index 2), a send engine. Its processing is silence for now.
class SpaceEngine
{
public:
    void prepare (double sampleRate);
    void reset();
    // Writes the reverb of input into output; every control 0..1, age 0.5 is neutral.
    void process (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output,
                  float size, float decay, float diffusion, float color, float predelay, float age);

private:
    double sampleRate = 44100.0;
};
