/*
 * Keeps a dry signal in step with a delayed wet one, and blends between two buffers without
 * clicks. DryDelayLine needs prepare before process, which then carries its write position from
 * block to block. crossfadeBuffers holds no state; its caller passes the blend position at both
 * ends of the block.
 */
#include "processor/DryDelayLine.h"

#include <cmath>

void DryDelayLine::prepare (int latency)
{
    // Samples are written before they are read, so a delay of latency needs latency + 1 slots: 512
    // needs 513.
    const int size = juce::jmax (2, latency + 1);
    buffer.setSize (2, size);
    buffer.clear();
    writePos = 0;
}

void DryDelayLine::process (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output, int numSamples, int delay)
{
    const int length = buffer.getNumSamples();
    if (length < 2 || numSamples <= 0)
        return;

    const int d = delay <= 0 ? 1 : juce::jmin (delay, length - 1);
    const int channels = juce::jmin (output.getNumChannels(), input.getNumChannels(), 2);
    const int inputSamples = input.getNumSamples();
    const int count = juce::jmin (numSamples, output.getNumSamples());
    int w = writePos;

    for (int ch = 0; ch < channels; ++ch)
    {
        auto* line = buffer.getWritePointer (ch);
        const auto* in = input.getReadPointer (ch);
        auto* out = output.getWritePointer (ch);
        // Restart at the shared position so both channels stay aligned.
        w = writePos;
        for (int j = 0; j < numSamples; ++j)
        {
            line[w] = j < inputSamples ? in[j] : 0.0f;
            int r = w - d;
            if (r < 0)
                r += length;
            if (j < count)
                out[j] = line[r];
            w = w + 1 == length ? 0 : w + 1;
        }
    }

    // With no channels nothing was written, so the position must not move.
    if (channels > 0)
        writePos = w;
}

void crossfadeBuffers (juce::AudioBuffer<float>& dest, const juce::AudioBuffer<float>& from,
                       const juce::AudioBuffer<float>& to, float tStart, float tEnd, int numSamples)
{
    const int count = juce::jmin (juce::jmin (dest.getNumSamples(), from.getNumSamples(), to.getNumSamples()), numSamples);
    const int channels = juce::jmin (dest.getNumChannels(), from.getNumChannels(), to.getNumChannels());
    if (count <= 0 || channels <= 0)
        return;

    if (tStart >= 1.0f && tEnd >= 1.0f)
    {
        if (&dest != &to)
            for (int ch = 0; ch < channels; ++ch)
                dest.copyFrom (ch, 0, to, ch, 0, count);
        return;
    }

    // Dividing by numSamples stops one step short of tEnd, where the next block starts: 0 to 1
    // over 4 samples gives 0, 0.25, 0.5, 0.75.
    const float step = (tEnd - tStart) / (float) juce::jmax (1, numSamples);
    for (int ch = 0; ch < channels; ++ch)
    {
        const auto* a = from.getReadPointer (ch);
        const auto* b = to.getReadPointer (ch);
        auto* out = dest.getWritePointer (ch);
        for (int j = 0; j < count; ++j)
        {
            const float t = tStart + (float) j * step;
            if (t <= 0.0f)
                out[j] = a[j];
            else if (t >= 1.0f)
                out[j] = b[j];
            else
            {
                // At t = 0.25 the weight is about 0.146, at 0.5 exactly 0.5.
                const float w = 0.5f - 0.5f * std::cos (juce::MathConstants<float>::pi * t);
                out[j] = a[j] + (b[j] - a[j]) * w;
            }
        }
    }
}
