#include "dsp/HalftimeEngine.h"

void HalftimeEngine::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
}

void HalftimeEngine::reset() {}

void HalftimeEngine::process (juce::AudioBuffer<float>&, bool, double, double, bool, double) {}
