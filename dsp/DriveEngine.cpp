#include "dsp/DriveEngine.h"

void DriveEngine::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
}

void DriveEngine::reset() {}

void DriveEngine::process (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output,
                           float, float, float, float, float)
{
    const int n = juce::jmin (input.getNumSamples(), output.getNumSamples());
    for (int ch = 0; ch < juce::jmin (2, input.getNumChannels(), output.getNumChannels()); ++ch)
        output.copyFrom (ch, 0, input, ch, 0, n);
}
