#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

// The three tempo-synced LFOs. For now they only keep their running state; they produce no output yet.
class LfoBank
{
public:
    struct LfoState
    {
        double sampleRate = 44100.0;
        double phase = 0.0;
        // Cycles per second, gliding exponentially over 80 ms.
        juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> rate { 1.0f };
        float lastValue = 0.0f;
    };

    // Sample rate, glide length, phase 0, last value 0 and rate 0.01 Hz for each LFO.
    void prepare (double sampleRate);
    // Phase, last value, rate and the three outputs back to rest; the glide length is kept.
    void reset();

    // The last value of each LFO times its depth, -depth..+depth.
    std::array<float, 3> outputs {};
    std::array<LfoState, 3> lfos;
};
