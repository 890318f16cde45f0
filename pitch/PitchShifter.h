#pragma once

#include "pitch/PitchBackend.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

// Real-time pitch shift of one or two channels in place. The shifted signal is
// blended over the unshifted one with a 25 ms ramp whenever shifting starts or
// stops, so a shift of (nearly) zero costs nothing and switching never clicks.
class PitchShifter
{
public:
    PitchShifter();
    explicit PitchShifter (std::unique_ptr<morvel::pitch::Backend> backend);
    ~PitchShifter();

    // Owner's prepare, never concurrently with process(). blockSize is raised to at least 64.
    void prepare (double sampleRate, int blockSize, bool lowLatency, bool splitComputation);

    // Audio thread, once per block; shifts the first two channels by semitones.
    void process (juce::AudioBuffer<float>& buffer, float semitones);

    // Back to idle at once: no ramp, the stretch state cleared.
    void reset();

    // Restarts shifting at full gain so that the next output continues the pre-roll
    // (two channels of numSamples, the input just before the next block). Falls back
    // to reset() unless numSamples equals latencySamples and |semitones| > 0.01.
    void restartAligned (const float* const* preRoll, int numSamples, float semitones);

    // True from an activation until the ramp-out has ended.
    bool isRunning() const noexcept { return running; }

    // Current blend gain of the shifted signal, 0..1.
    float currentGain() const noexcept { return gain.getCurrentValue(); }

    // Input-to-output delay of the shifted signal in samples, set by prepare().
    int latencySamples = 0;

    // When set by the owner, the input is faded in over 10 ms after every activation or reset.
    bool fadeInAfterReset = false;

private:
    static constexpr float activeThreshold = 0.01f;
    static constexpr float transposeResendThreshold = 0.001f;
    static constexpr float silentGain = 1.0e-4f;

    void ensureScratch (int numSamples);

    std::unique_ptr<morvel::pitch::Backend> stretch;
    double sampleRate = 44100.0;
    float lastTranspose = 0.0f;
    bool running = false;
    bool prepared = false;
    juce::SmoothedValue<float> gain;
    juce::AudioBuffer<float> outputScratch;
    int fadeInCount = 0;
    juce::AudioBuffer<float> inputScratch;

    JUCE_DECLARE_NON_COPYABLE (PitchShifter)
};
