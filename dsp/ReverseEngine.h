#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The REVERSE effect (engine index 4), a send engine. Its processing is silence for now.
class ReverseEngine
{
public:
    void prepare (double sampleRate);
    void reset();
    // Writes the reversed windows of input into output; windowBeats 0.25..4, mode 0 DEFAULT, 1 PITCH.
    void process (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output,
                  float windowBeats, float smooth, float filter, float feedback, float shimmer,
                  float intervalRatio, int mode, double bpm);

private:
    double sampleRate = 44100.0;
};
