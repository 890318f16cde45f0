#include "processor/FreezeProcessor.h"

void FreezeProcessor::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
}
