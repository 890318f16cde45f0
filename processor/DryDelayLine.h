#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// A two-channel delay line that keeps a copy of a signal aligned with the vinyl engine's latency.
struct DryDelayLine
{
    juce::AudioBuffer<float> buffer;
    int writePos = 0;

    // Sizes the line to max(2, latency + 1) samples per channel and clears it.
    void prepare (int latency);
    // Writes input (zeros past its end) and reads output delayed by delay samples, clamped to
    // 1 .. length - 1; up to two channels.
    void process (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output, int numSamples, int delay);
};

// dest := a raised-cosine blend from `from` (t <= 0) to `to` (t >= 1), t moving linearly from
// tStart over numSamples samples towards tEnd. dest may be the same buffer as to.
void crossfadeBuffers (juce::AudioBuffer<float>& dest, const juce::AudioBuffer<float>& from,
                       const juce::AudioBuffer<float>& to, float tStart, float tEnd, int numSamples);
