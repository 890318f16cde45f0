#pragma once

#include "dsp/SharedDsp.h"

#include <array>

// The FILTER knob: a resonant 24 dB/octave low-pass sweep over the whole output, from the
// top of the audio band at 0+ down to 250 Hz at 1. It runs only while switched on or fading out.
class MasterFilter
{
public:
    // The two state-variable low-pass sections in series.
    struct Coefficients
    {
        morvel::dsp::Svf::Coefficients first, second;
    };

    static constexpr float firstDamping = 1.8477458f;

    void prepare (double sampleRate);
    // Clears the filter states, gate, smoothed value and active flag; the rate is kept.
    void reset() noexcept;

    // In place; value is the knob, 0..1 (0.0005 or less is off).
    void process (juce::AudioBuffer<float>& buffer, float value) noexcept;

    // Cutoff in Hz for a knob value at the prepared rate.
    float cutoffFor (float value) const noexcept;
    // Damping (1/Q) of the second section for a knob value.
    static float secondDampingFor (float value) noexcept;
    Coefficients computeCoefficients (float value) const noexcept;

    bool isActive() const noexcept { return active; }

private:
    double sampleRate = 44100.0;
    float valueCoef = 0.001f;
    float gateStep = 0.003f;
    std::array<morvel::dsp::Svf, 2> stage1 {}, stage2 {};
    float gate = 0.0f;
    float smoothedValue = 0.0f;
    bool active = false;
};
