#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// The VINYL effect (engine index 3), an insert engine with a fixed 5 ms latency.
// Its processing is a plain delay by that latency for now.
class VinylEngine
{
public:
    void prepare (double sampleRate);
    // Zeroes the delay line, then reset().
    void clear();
    void reset();
    // Keeps the delay line running while the engine is off; dryOut (may be null) gets the delayed input.
    void processIdle (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>* dryOut);
    // Every control 0..1; mode 0 DEFAULT, 1 DUST; dustOut and dryOut may be null.
    void process (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output,
                  float detune, float chorus, float degrade, float tape, float dustAmount, float dustTexture,
                  int mode, juce::AudioBuffer<float>* dustOut, juce::AudioBuffer<float>* dryOut);

    // The fixed latency in samples: 5 ms rounded half to even; 1 before the first prepare.
    int latencySamples = 1;
    // Written by the processor before every call.
    bool bassMono = false;

private:
    void runDelay (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>* output);

    double sampleRate = 44100.0;
    int bufferLength = 0;
    int writePos = 0;
    std::vector<float> delayLeft, delayRight;
};
