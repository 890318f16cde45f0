#include "processor/LfoBank.h"

#include <cmath>

void LfoBank::prepare (double sampleRate)
{
    for (auto& lfo : lfos)
    {
        lfo.sampleRate = sampleRate;
        lfo.phase = 0.0;
        lfo.lastValue = 0.0f;
        lfo.rate.reset ((int) std::floor (0.08 * sampleRate));
        lfo.rate.setCurrentAndTargetValue (0.01f);
    }
}

void LfoBank::reset()
{
    for (auto& lfo : lfos)
    {
        lfo.phase = 0.0;
        lfo.lastValue = 0.0f;
        lfo.rate.setCurrentAndTargetValue (0.01f);
    }
    outputs.fill (0.0f);
}
