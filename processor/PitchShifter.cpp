/*
 * Stores the stream settings, raising block sizes below 64 to 64, and passes the audio through
 * unchanged.
 */
#include "processor/PitchShifter.h"

void PitchShifter::prepare (double newSampleRate, int newBlockSize, bool, bool)
{
    sampleRate = newSampleRate;
    blockSize = juce::jmax (64, newBlockSize);
    running = false;
    prepared = true;
}

void PitchShifter::process (juce::AudioBuffer<float>&, float) {}

void PitchShifter::reset()
{
    running = false;
}
