#include "dsp/SpaceEngine.h"

void SpaceEngine::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
}

void SpaceEngine::reset() {}

void SpaceEngine::process (const juce::AudioBuffer<float>&, juce::AudioBuffer<float>& output,
                           float, float, float, float, float, float)
{
    output.clear();
}
