#pragma once

#include "dsp/SharedDsp.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// The VINYL insert effect: wow, two detuned voices, chorus, degrade, tape and a band limit on
// a short delay line read 5 ms behind the input (a fixed latency), plus a crackle layer in the
// DUST mode that follows the input and is written to a separate buffer.
class VinylEngine
{
public:
    VinylEngine();

    void prepare (double sampleRate);
    // Zeroes the delay lines and the write position, then reset().
    void clear() noexcept;
    // Clears the sound state; keeps the delay lines, ramps, LFO and pitch phases and caches.
    void reset() noexcept;

    // Keeps the delay line running while the engine is off; dryOut (may be null) receives the
    // input delayed by latencySamples.
    void processIdle (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>* dryOut) noexcept;

    // Knobs 0..1; mode 0 DEFAULT, 1 DUST. dustOut receives the crackle layer, dryOut the
    // input delayed by latencySamples; both may be null.
    void process (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output,
                  float detune, float chorus, float degrade, float tape, float dustAmount,
                  float dustTexture, int mode, juce::AudioBuffer<float>* dustOut,
                  juce::AudioBuffer<float>* dryOut) noexcept;

    // The WAV bytes the next prepare decodes while no crackle is decoded yet (resource 0 by
    // default). The bytes are read in place and must outlive that prepare.
    void setCrackleSource (const void* data, size_t size) noexcept;
    int getCrackleFrames() const noexcept { return crackleFrames; }

    // The fixed delay of the output behind the input, in samples (5 ms, rounded half to even).
    int latencySamples = 1;
    // Keeps the lows out of the detune and chorus voices; set before every call.
    bool bassMono = false;

private:
    using Ramp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    float readDelay (int channel, float position) const noexcept;
    float readPitchTaps (float& phase, float ratio, float baseDelay, int channels) const noexcept;
    float processFilter (morvel::dsp::Svf& state, float x) const noexcept;
    void writeInput (float left, float right, int numChannels) noexcept;
    void writeDry (juce::AudioBuffer<float>* dryOut, int sample, int numChannels) const noexcept;
    void decodeCrackle();
    void resetTape (int channel) noexcept;

    double sampleRate = 44100.0;
    int bufferLength = 0;
    int writePos = 0;
    std::vector<float> delayLeft, delayRight;

    morvel::dsp::Svf::Coefficients highPass;
    std::array<morvel::dsp::Svf, 2> detuneHighPass {}, chorusHighPass {};
    Ramp bassMonoSmoother;

    float latencyExact = 0, latencyFloat = 1, pitchWindow = 0, detuneSpread = 0;
    float pitchPhaseA = 0, pitchPhaseB = 0.5f, chorusPhase = 0, wowPhase = 0, wowNoise = 0;

    Ramp detuneSmoother, chorusSmoother, degradeSmoother, tapeSmoother, dustAmountSmoother, dustTextureSmoother;
    Ramp degradeGate, dustGate, activeGate;

    std::array<float, 2> chorusLowPass {};
    float chorusEnergyIn = 0, chorusEnergyOut = 0, chorusGain = 1;

    std::array<float, 2> degradeAntiAlias {}, degradePost {}, degradeLow {}, degradeHeld {}, degradePhase {};
    std::array<float, 2> tapeLowPass {}, tapeHighState {}, tapeEnvelope {}, tapeEnergyIn {}, tapeEnergyOut {}, tapeGain {};
    std::array<float, 2> finishLow {}, finishHigh {};
    std::array<morvel::dsp::DcBlocker, 2> finishDc {};
    float dcPole = 0;

    const void* crackleSource = nullptr;
    size_t crackleSourceSize = 0;
    juce::AudioBuffer<float> crackle;
    int crackleFrames = 0, crackleChannels = 0;
    double crackleReadPos = 0, crackleRate = 1, crackleFileRate = 44100;
    std::array<float, 2> textureLowPass {};
    float dustEnvelope = 0, dustHold = 0, dustGateLevel = 0;
    uint32_t noiseSeed = 0x1234567;

    float detuneKey, ratioDown = 1, ratioUp = 1;
    float chorusKey, chorusDepth = 0;
    float degradeKey, degradeAaCoef = 1, degradePostCoef = 1, degradeLowCoef = 0, degradeStep = 0, degradeHoldInc = 1;
    float tapeKey, tapeBiasOut = 0, tapeLowCoef = 1, tapeHighCoef = 0;
    float textureKey, textureCoef = 1;
};
