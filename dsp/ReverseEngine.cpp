#include "dsp/ReverseEngine.h"

void ReverseEngine::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
}

void ReverseEngine::reset() {}

void ReverseEngine::process (const juce::AudioBuffer<float>&, juce::AudioBuffer<float>& output,
                             float, float, float, float, float, float, int, double)
{
    output.clear();
}
