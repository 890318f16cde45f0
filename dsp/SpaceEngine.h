#pragma once

#include "dsp/SharedDsp.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <vector>

// The SPACE effect: a stereo feedback-delay-network reverb. Eight modulated lines are
// damped in two bands, mixed by an orthonormal Hadamard matrix and fed back; the input
// enters through a predelay and four all-pass diffusers per side. The age control
// morphs from a crushed, hissy, darker tail (0) through neutral (0.5) to a cleaner,
// denser one (1).
class SpaceEngine
{
public:
    static constexpr int numLines = 8;
    static constexpr int numDiffusers = 8; // 0..3 the left chain, 4..7 the right

    SpaceEngine() = default;

    // Sizes every line for the largest SIZE, modulation and predelay at this rate (Hz, > 0).
    void prepare (double sampleRate);

    // Clears lines, diffusers, predelay and filter states; line delays, ramps and the
    // noise state are kept, and the next block starts from its own targets.
    void reset();

    // Writes the reverberated signal of input's first one or two channels into output.
    // All controls 0..1: size (line lengths x 0.25..2), decay (0.3 s..20 s), diffusion
    // (the output low cut, 10 Hz..1.5 kHz), color (in-loop low-pass 1.5..12 kHz),
    // predelay (0..200 ms), age (0.5 neutral).
    void process (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output,
                  float size, float decay, float diffusion, float color, float predelay, float age);

    // In-place orthonormal 8-point Hadamard transform in natural order.
    static void hadamard8 (float* w) noexcept;

    int getLineLength (int line) const noexcept { return (int) lines[(size_t) line].size(); }
    int getDiffuserLength (int diffuser) const noexcept { return (int) diffusers[(size_t) diffuser].size(); }
    int getPredelayLength() const noexcept { return predelayLength; }

private:
    using Ramp = juce::SmoothedValue<float>;

    double sampleRate = 44100.0;
    std::array<std::vector<float>, numLines> lines;
    int lineWritePos[numLines] {};
    float lineDelay[numLines] {};
    morvel::dsp::OnePole colourState[numLines];
    morvel::dsp::OnePole splitState[numLines];
    float lfoPhase[numLines] {};
    float lfoStep[numLines] {};
    float modDepth[numLines] {};
    float modOffset[numLines] {};
    int modCounter = 0;
    Ramp colourSmoother;
    Ramp diffusionSmoother;
    Ramp highGain[numLines];
    Ramp lowGain[numLines];
    std::array<std::vector<float>, numDiffusers> diffusers;
    int diffuserPos[numDiffusers] {};
    std::array<std::vector<float>, 2> predelayLines;
    int predelayWritePos[2] {};
    int predelayLength = 0;
    Ramp predelaySmoother;
    bool snap = true;
    Ramp lowCutSmoother;
    morvel::dsp::Svf lowCutState[2];
    Ramp ageToneSmoother;
    morvel::dsp::OnePole ageToneState[2];
    uint32_t noiseState = 12345;
    float lofiEnvelope = 0.0f;
    float hissLeft = 0.0f, hissRight = 0.0f;
    float wander[numLines] {};
};
