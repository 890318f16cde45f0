#include "dsp/MasterFilter.h"

void MasterFilter::prepare (double newSampleRate)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    gate = 0.0f;
    smoothedValue = 0.0f;
    active = false;
}

void MasterFilter::process (juce::AudioBuffer<float>&, float) {}
