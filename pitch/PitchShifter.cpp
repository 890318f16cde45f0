/*
 * Crossfades a signal with its pitch-shifted version from a backend. prepare must come first, as
 * process leaves the buffer alone until then. A semitone value beyond the threshold starts the
 * backend and ramps gain to 1; near zero, gain ramps down and the backend runs until it is silent,
 * after which input passes unchanged. restartAligned skips both fades by priming the backend with
 * audio one latency long.
 */
#include "pitch/PitchShifter.h"

#include "dsp/SharedDsp.h"

#include <cmath>

PitchShifter::PitchShifter() : PitchShifter (morvel::pitch::makeDefaultBackend()) {}

PitchShifter::PitchShifter (std::unique_ptr<morvel::pitch::Backend> backend) : stretch (std::move (backend))
{
    jassert (stretch != nullptr);
}

PitchShifter::~PitchShifter() = default;

void PitchShifter::prepare (double newSampleRate, int newBlockSize, bool lowLatency, bool splitComputation)
{
    sampleRate = newSampleRate;
    const int blockSize = std::max (64, newBlockSize);

    stretch->configure (morvel::pitch::profileFor (lowLatency, splitComputation), sampleRate, blockSize);
    stretch->reset();
    prepared = true;
    latencySamples = stretch->latency();

    lastTranspose = 0.0f;
    running = false;

    gain.reset (sampleRate, 0.025);
    gain.setCurrentAndTargetValue (0.0f);

    const int scratchLength = std::max (blockSize, 2048);
    outputScratch.setSize (2, scratchLength);
    inputScratch.setSize (2, scratchLength);
    fadeInCount = 0;
}

// Grows only; a block longer than prepared for allocates here, and old contents are lost.
void PitchShifter::ensureScratch (int numSamples)
{
    if (outputScratch.getNumSamples() < numSamples)
        outputScratch.setSize (2, numSamples, false, false, true);
    if (inputScratch.getNumSamples() < numSamples)
        inputScratch.setSize (2, numSamples, false, false, true);
}

void PitchShifter::process (juce::AudioBuffer<float>& buffer, float semitones)
{
    const int channels = std::min (buffer.getNumChannels(), 2);
    const int n = buffer.getNumSamples();
    if (n <= 0 || channels <= 0 || ! prepared)
        return;

    const bool active = std::abs (semitones) > activeThreshold;
    // Coming back before the ramp-out ends keeps the backend's state; only a stopped one is
    // cleared.
    if (active && ! running)
    {
        stretch->reset();
        fadeInCount = 0;
        running = true;
    }

    morvel::dsp::setTarget (gain, active ? 1.0f : 0.0f);

    if (! running && gain.getCurrentValue() < silentGain)
        return;

    // While ramping out the library keeps its last transpose.
    if (active && std::abs (semitones - lastTranspose) > transposeResendThreshold)
    {
        // The comparison is with the last value sent, so a slow drift adds up until it is passed
        // on.
        stretch->setTransposeSemitones (semitones);
        lastTranspose = semitones;
    }

    ensureScratch (n);

    // The library gets a clean copy: one non-finite sample would stay in its state.
    const int fadeLength = (int) (sampleRate * 0.01);
    // When enabled, the input fades in over 10 ms after a restart: 480 samples at 48000, with
    // sample 240 halved.
    const bool fading = fadeInAfterReset && fadeInCount < fadeLength;
    const float* inputs[2] = { inputScratch.getReadPointer (0), inputScratch.getReadPointer (1) };
    for (int ch = 0; ch < 2; ++ch)
    {
        const auto* source = buffer.getReadPointer (std::min (ch, channels - 1));
        auto* clean = inputScratch.getWritePointer (ch);
        for (int j = 0; j < n; ++j)
        {
            const float x = morvel::dsp::finiteOrZero (source[j]);
            clean[j] = fading ? std::min ((float) (fadeInCount + j) / (float) fadeLength, 1.0f) * x : x;
        }
    }
    fadeInCount = std::min (fadeInCount + n, fadeLength);

    float* outputs[2] = { outputScratch.getWritePointer (0), outputScratch.getWritePointer (1) };
    stretch->process (inputs, outputs, n);

    const float g0 = gain.getCurrentValue();
    gain.skip (n);
    const float g1 = gain.getCurrentValue();
    const float last = (float) (n - 1);

    for (int ch = 0; ch < channels; ++ch)
    {
        auto* data = buffer.getWritePointer (ch);
        const auto* shifted = outputs[ch];
        for (int j = 0; j < n; ++j)
        {
            const float w = morvel::dsp::finiteOrZero (shifted[j]);
            // A block of 5 with gain going from 0 to 0.4 uses 0, 0.1, 0.2, 0.3 and 0.4; a single
            // sample takes g1, avoiding a division by zero.
            const float g = n > 1 ? g0 + (g1 - g0) * (float) j / last : g1;
            data[j] = (1.0f - g) * morvel::dsp::finiteOrZero (data[j]) + g * w;
        }
    }

    if (! active && g1 < silentGain)
        running = false;
}

void PitchShifter::reset()
{
    if (prepared)
        stretch->reset();
    fadeInCount = 0;
    running = false;
    gain.setCurrentAndTargetValue (0.0f);
}

void PitchShifter::restartAligned (const float* const* preRoll, int numSamples, float semitones)
{
    // The pre-roll must be exactly one latency long; any other length, an inactive pitch or an
    // unprepared shifter falls back to a plain reset.
    if (! (prepared && numSamples == latencySamples && std::abs (semitones) > activeThreshold))
    {
        reset();
        return;
    }

    // Set before prime, so the pre-roll is taken in at the new pitch.
    stretch->setTransposeSemitones (semitones);
    lastTranspose = semitones;
    stretch->prime (preRoll, numSamples);

    // A full count skips the input fade, and the gain at 1 skips the ramp.
    fadeInCount = (int) (sampleRate * 0.01);
    running = true;
    gain.setCurrentAndTargetValue (1.0f);
}
