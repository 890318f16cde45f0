#pragma once

#include "dsp/SharedDsp.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <vector>

// Window values for 0 <= x < 1 from 4097-point tables: a flat top with 10 % raised-cosine
// edges, and a 3 % attack followed by an exponential decay to 0.
float grainTukeyWindow (float x) noexcept;
float grainPercussiveWindow (float x) noexcept;

// One grain: where it reads, how fast, how far through its window, and its colour.
struct GrainVoice
{
    bool active = false;
    double readPos = 0.0; // capture-ring index, 0 <= readPos < ring length
    float rate = 1.0f;    // ring samples per output sample; negative reads backwards
    float phase = 0.0f;   // 0 at the start of the window; the grain ends at 1
    float amp = 1.0f;
    float length = 6615.0f; // window duration in samples
    float gainLeft = 0.7071f;
    float gainRight = 0.7071f;
    float tone = 0.0f;
    float toneCoef = 1.0f; // 1 passes the grain unfiltered
    float shape = 0.5f;    // 0 Tukey, 0.5 Hann, 1 percussive
};

// The feedback delay loop used by the diffuser and the regen path:
// out = b - x, then b is replaced by x + gain * b (b is the sample written one length ago).
struct GrainAllpass
{
    std::vector<float> buffer;
    int pos = 0;

    void setLength (int length);
    void clear() noexcept;
    float process (float x, float gain) noexcept
    {
        const float b = buffer[(size_t) pos];
        buffer[(size_t) pos] = x + gain * b;
        if (++pos >= (int) buffer.size())
            pos = 0;
        return b - x;
    }
};

// GRAIN: records the last eight seconds of its input as one mono stream and plays up to 36
// windowed, panned snippets of it at once, with optional diffusion, high cut and a short
// feedback delay (REGEN). The output is fully wet.
class GrainEngine
{
public:
    static constexpr int maxVoices = 36;
    static constexpr std::array<int, 8> diffuserLengths { 126, 180, 269, 444, 151, 205, 245, 405 };
    static constexpr float diffuserGain = 0.625f;
    static constexpr std::array<int, 4> regenAllpassLengths { 142, 379, 107, 277 };
    static constexpr float regenAllpassGain = 0.6f;

    GrainEngine();

    // Sizes every buffer for sampleRate (Hz, > 0); maxBlockSize is not needed.
    void prepare (double sampleRate, int maxBlockSize);
    // Silences the engine without reallocating; keeps the parameter ramps and the random state.
    void reset() noexcept;

    // position, density, spray, warmth, texture, reverseProbability: 0..1; size 0.07..1;
    // intervalRatio: transposition of interval grains (1 = none); regen 0..0.4; bpm: host tempo.
    void process (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output,
                  float position, float size, float density, float spray, float warmth, float texture,
                  float reverseProbability, float intervalRatio, float regen, double bpm) noexcept;

    // Grain length in samples for a size control value at a tempo (clamped to 20..300 BPM).
    float grainLengthSamples (float size, double bpm) const noexcept;

    void setRandomSeed (int64_t seed) noexcept { random.setSeed (seed); }

    int activeVoiceCount() const noexcept;
    const GrainVoice& voice (int index) const noexcept { return voices[(size_t) index]; }
    int writePosition() const noexcept { return writePos; }
    int ringLength() const noexcept { return ringSize; }
    int samplesSinceLastSpawn() const noexcept { return spawnCounter; }

private:
    void spawnGrain (float position, float lengthSamples, float texture, float reverseProbability,
                     float spray, float intervalRatio) noexcept;
    float pinkNoise() noexcept;
    float readRing (double position) const noexcept;
    void clearAudioState() noexcept;

    double sampleRate = 44100.0;
    int ringSize = 0;
    int writePos = 0;
    int spawnCounter = 0;
    juce::AudioBuffer<float> ring;
    std::array<GrainVoice, maxVoices> voices {};
    juce::Random random;
    juce::SmoothedValue<float> sizeSmoother, densitySmoother, textureSmoother, spraySmoother;
    int spawnInterval = 1;
    std::array<float, 7> pinkRows {};
    float pinkSum = 0.0f;
    int pinkCounter = 0;
    std::array<GrainAllpass, 8> diffusers; // 0..3 left chain, 4..7 right chain
    morvel::dsp::OnePole warmLeft, warmRight;
    float regenSmoothed = -1.0f; // -1: not yet set
    float regenCoef = 1.0f;
    bool snap = true;
    std::vector<float> regenLeft, regenRight;
    int regenLength = 1;
    int regenPos = 0;
    morvel::dsp::OnePole clipLowLeft, clipLowRight;
    morvel::dsp::DcBlocker dcLeft, dcRight;
    std::array<GrainAllpass, 4> regenAllpasses; // 0, 1 left chain; 2, 3 right chain
};
