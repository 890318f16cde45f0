#include "dsp/EchoEngine.h"

void EchoEngine::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
}

void EchoEngine::reset() {}

void EchoEngine::process (const juce::AudioBuffer<float>&, juce::AudioBuffer<float>& output,
                          float, float, float, float, float)
{
    output.clear();
}
