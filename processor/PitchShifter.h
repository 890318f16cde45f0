#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Real-time pitch shifter of the audio path (global pitch, echo PITCH mode, loop live pitch).
// Its processing is pass-through for now, with no latency.
class PitchShifter
{
public:
    void prepare (double sampleRate, int blockSize, bool lowLatency, bool splitComputation);
    // In place; semitones -24..24, |semitones| <= 0.01 leaves the buffer untouched.
    void process (juce::AudioBuffer<float>& buffer, float semitones);
    void reset();

    // Input plus output latency of the configuration chosen by the last prepare, in samples.
    int latencySamples = 0;
    // The input is faded in over 10 ms after every activation or reset (set by the owner).
    bool fadeInAfterReset = false;
    // The shifted signal is being blended in.
    bool running = false;

private:
    double sampleRate = 44100.0;
    int blockSize = 512;
    bool prepared = false;
};
