#pragma once

#include "dsp/SharedDsp.h"

#include <array>

// The DRIVE insert effect: a two-band saturator (split at 3 kHz) with an anti-aliased
// tanh blend, input normalisation, tone and focus emphasis, loudness compensation and boost.
class DriveEngine
{
public:
    DriveEngine();

    void prepare (double sampleRate);
    // Clears the audio state and re-arms the level calibration; ramps and caches are kept.
    void reset() noexcept;

    // All knobs 0..1; focus is 0.5 outside the FOCUS mode. Output replaces the input.
    void process (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output,
                  float drive, float character, float tone, float focus, float boost) noexcept;

    // log(cosh(x)) from the table for |x| < 12, the asymptote |x| - ln 2 beyond (and for NaN).
    float logCosh (float x) const noexcept;

    // One sample of the anti-aliased curve between the previous shaper input s0 and s1:
    // a weights the asymmetric curve tanh(s + q) - biasTanh, 1 - a the symmetric tanh(1.6 s).
    float shape (float s1, float s0, float a, float q, float biasTanh) const noexcept;

    static constexpr int logCoshTableSize = 16385;

    // Per-sample gains of the processor's running fade for the next call, or null.
    const float* fadeGains = nullptr;
    // The path mode is SPIRAL: the loudness compensation never lifts the level.
    bool spiral = false;

private:
    using Ramp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    struct Channel
    {
        morvel::dsp::OnePole bassShelf, airLowPass, subLowPass;
        morvel::dsp::Svf split; // the 3 kHz band split
        float lowPrev = 0, highPrev = 0; // previous shaper inputs of the two bands
        morvel::dsp::OnePole tiltLowPass, toneLowPass, highLowPass;
        morvel::dsp::DcBlocker dcIn, dcOut;
        morvel::dsp::OnePole focusInLowPass, focusOutLowPass;
    };

    void calibrate (const juce::AudioBuffer<float>& input, int numChannels, int numSamples) noexcept;

    double sampleRate = 44100.0;
    Ramp driveSmoother, characterSmoother, toneSmoother, focusSmoother, activeGate;

    float kLow150 = 0, kAir11k = 0, kSub55 = 0, kTilt700 = 0;
    morvel::dsp::Svf::Coefficients splitCoefficients;
    float dcPole = 0.999f, kFocus1200 = 0, levelPole = 0, kGain20 = 0;

    float inputMeanSquare = 0, autoGain = 1, boostGain = 1;
    std::array<Channel, 2> channels {};

    float energyPole = 0, compPole = 0;
    float energyIn = 0, energyOut = 0, compGain = 1;

    bool silentReset = false;
    bool needsCalibration = true;
    bool savedCalibrated = false;
    float savedInputMeanSquare = 0, savedAutoGain = 1, savedEnergyIn = 0, savedEnergyOut = 0, savedCompGain = 1;

    float driveKey, preGain = 1, highGain = 1, makeupGain = 1;
    float biasKey, biasTanh = 0;
    float toneKey, tiltGain = 1;
    float postLowPassKey, postLowPassCoef = 1;

    std::array<float, logCoshTableSize> logCoshTable {};
};
