#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The GRAIN effect (engine index 0), a send engine. Its processing is silence for now.
class GrainEngine
{
public:
    void prepare (double sampleRate, int maxBlockSize);
    void reset();
    // Writes the grain cloud of input into output; bpm is the host tempo.
    void process (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output,
                  float position, float size, float density, float spray, float warmth, float texture,
                  float reverseProbability, float intervalRatio, float regen, double bpm);

private:
    double sampleRate = 44100.0;
};
