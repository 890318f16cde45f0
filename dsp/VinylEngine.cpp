#include "dsp/VinylEngine.h"

#include <cmath>

void VinylEngine::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    const float fs = (float) newSampleRate;
    bufferLength = juce::jmax (1024, (int) (0.15f * fs));
    delayLeft.assign ((size_t) bufferLength, 0.0f);
    delayRight.assign ((size_t) bufferLength, 0.0f);
    writePos = 0;
    // 5 ms is fs / 200, exact for the usual rates; std::nearbyint rounds half to even
    // in the default rounding mode, so 220.5 gives 220.
    latencySamples = juce::jlimit (1, bufferLength - 1, (int) std::nearbyint (newSampleRate / 200.0));
}

void VinylEngine::clear()
{
    std::fill (delayLeft.begin(), delayLeft.end(), 0.0f);
    std::fill (delayRight.begin(), delayRight.end(), 0.0f);
    writePos = 0;
    reset();
}

void VinylEngine::reset() {}

void VinylEngine::processIdle (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>* dryOut)
{
    runDelay (input, dryOut);
}

void VinylEngine::process (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output,
                           float, float, float, float, float, float, int,
                           juce::AudioBuffer<float>* dustOut, juce::AudioBuffer<float>* dryOut)
{
    runDelay (input, &output);
    if (dryOut != nullptr)
        for (int ch = 0; ch < juce::jmin (2, output.getNumChannels(), dryOut->getNumChannels()); ++ch)
            dryOut->copyFrom (ch, 0, output, ch, 0, juce::jmin (output.getNumSamples(), dryOut->getNumSamples()));
    if (dustOut != nullptr)
        dustOut->clear();
}

void VinylEngine::runDelay (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>* output)
{
    if (bufferLength <= 0)
        return;

    const int channels = juce::jmin (2, input.getNumChannels());
    const int n = input.getNumSamples();
    for (int i = 0; i < n; ++i)
    {
        int readPos = writePos - latencySamples;
        if (readPos < 0)
            readPos += bufferLength;
        for (int ch = 0; ch < 2; ++ch)
        {
            auto& line = ch == 0 ? delayLeft : delayRight;
            line[(size_t) writePos] = input.getSample (ch < channels ? ch : 0, i);
            if (output != nullptr && ch < output->getNumChannels() && i < output->getNumSamples())
                output->setSample (ch, i, line[(size_t) readPos]);
        }
        writePos = (writePos + 1) % bufferLength;
    }
}
