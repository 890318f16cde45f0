#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The ECHO effect (engine index 1), a send engine. Its processing is silence for now.
class EchoEngine
{
public:
    void prepare (double sampleRate);
    void reset();
    // Writes the repeats of input into output; timeMs 1..9000, feedback 0..0.95, tone -1..1.
    void process (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output,
                  float timeMs, float feedback, float tone, float flutter, float pitchLatencySamples);

private:
    double sampleRate = 44100.0;
};
