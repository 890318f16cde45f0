#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>

// The pieces of the effect chain that do not need the processor: the engines' arguments
// for one block, the two mixing laws, the order check and the path modes' sums.
namespace morvel
{
enum PathMode { chainMode = 0, parallelMode = 1, spiralMode = 2 };
enum EngineIndex { grainIndex = 0, echoIndex = 1, spaceIndex = 2, vinylIndex = 3, reverseIndex = 4, driveIndex = 5 };

// Vinyl and drive replace a share of the signal; the four others add on top of it.
constexpr bool isInsertEngine (int engine) noexcept { return engine == vinylIndex || engine == driveIndex; }

// Every engine's process arguments and mixes for one block, read once after the loop send.
struct EngineSettings
{
    std::array<float, 6> modulatedMix {}; // 0..1, 0 while bypassed
    std::array<float, 6> plainMix {};     // 0..1 without LFO offset, 0 while bypassed

    struct Grain { float position, size, density, spray, warmth, texture, reverseProbability, intervalRatio, regen; } grain {};
    struct Echo { float timeMs, feedback, tone, flutter; int mode, pitchInterval; bool pitchWarm; } echo {};
    struct Space { float size, decay, diffusion, color, predelay, age; } space {};
    struct Vinyl { float detune, chorus, degrade, tape, amount, texture; int mode; } vinyl {};
    struct Reverse { float windowBeats, smooth, filter, feedback, shimmer, intervalRatio; int mode; } reverse {};
    struct Drive { float drive, character, tone, focus, boost; } drive {};
    double bpm = 120.0;
};

// Where one block's engine outputs are mixed: the block itself (CHAIN), the sums the modes
// and the wet capture use, and the per-block dry figures of the mode mixing.
struct ChainMix
{
    juce::AudioBuffer<float>& block;
    juce::AudioBuffer<float>& wetSum;
    juce::AudioBuffer<float>& insertSum;
    juce::AudioBuffer<float>& spiralFeedSource;
    int numSamples = 0;
    int numChannels = 0;
    int pathMode = chainMode;

    float insertDryStartSum = 0.0f, insertDryEndSum = 0.0f; // the inserts' dry ramps, summed
    float maxDryStart = 0.0f, maxDryEnd = 0.0f;             // the largest send dry ramp

    // The send engines' share of the SPIRAL feed.
    static constexpr float spiralSendShare = 0.5f;
};

// A linear ramp's value before and after a block.
struct RampSpan
{
    float start, end;
};

// Advances a ramp by numSamples and returns where it stood before and after.
inline RampSpan advance (juce::SmoothedValue<float>& ramp, int numSamples) noexcept
{
    const float start = ramp.getCurrentValue();
    ramp.skip (numSamples);
    return { start, ramp.getCurrentValue() };
}

// Wet gain of a send engine at wet mix w: 2w up to w = 0.5, then 1.
inline float sendWetGain (float w) noexcept { return juce::jmin (1.0f, 2.0f * w); }

// Dry gain left by the largest send mix x: 1 up to x = 0.5, then down to 0 at x = 1.
inline float sendDryGain (float x) noexcept { return x <= 0.5f ? 1.0f : (1.0f - x) * 2.0f; }

// Reads the stored order element by element. A permutation of 0..5 becomes the new last
// valid order; anything else (a value out of range, a repeat) gives the last valid one.
std::array<int, 6> readChainOrder (const std::array<std::atomic<int>, 6>& stored, std::array<int, 6>& lastValid) noexcept;

// CHAIN after the engines: the dry reference, and the loop that was sent in (loop may be
// null), are taken down by the send engines' dry gain, ramping from dry0 to dry1.
void subtractChainDry (juce::AudioBuffer<float>& block, const juce::AudioBuffer<float>& dryReference,
                       const juce::AudioBuffer<float>* loop, int loopChannels, float loopGain0, float loopGain1,
                       float dry0, float dry1, int numSamples, int numChannels) noexcept;

// PARALLEL: block := ramp(p) x wetSum + ramp(dry) x chainInput, both ramps reaching their
// end value on the last sample.
void mixParallelSum (juce::AudioBuffer<float>& block, const juce::AudioBuffer<float>& wetSum,
                     const juce::AudioBuffer<float>& chainInput, float p0, float p1, float dry0, float dry1,
                     int numSamples, int numChannels) noexcept;

// SPIRAL: block := (1 - ramp(iw)) x ramp(dry) x chainInput + ramp(q) x insertSum
//                  + ramp(p) x (wetSum - insertSum), ramps reaching their end on the last sample.
void mixSpiralSum (juce::AudioBuffer<float>& block, const juce::AudioBuffer<float>& chainInput,
                   const juce::AudioBuffer<float>& insertSum, const juce::AudioBuffer<float>& wetSum,
                   float iw0, float iw1, float dry0, float dry1, float q0, float q1, float p0, float p1,
                   int numSamples, int numChannels) noexcept;

// Multiplies numChannels channels by a ramp from g0 to g1 (first sample g0), unless the buffer is marked cleared.
void applyRamp (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples, float g0, float g1) noexcept;

// Replaces non-finite samples by 0 in the first numChannels channels.
void zeroNonFinite (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept;
} // namespace morvel
