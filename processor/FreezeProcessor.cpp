/*
 * Stores the sample rate and marks each block's loop output as not written.
 */
#include "processor/FreezeProcessor.h"

void FreezeProcessor::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
}

void FreezeProcessor::process (const juce::AudioBuffer<float>&, const BlockParams&)
{
    loopOutputWritten = false;
}
