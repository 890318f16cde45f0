#include "dsp/GrainEngine.h"

void GrainEngine::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
}

void GrainEngine::reset() {}

void GrainEngine::process (const juce::AudioBuffer<float>&, juce::AudioBuffer<float>& output,
                           float, float, float, float, float, float, float, float, float, double)
{
    output.clear();
}
