#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The loop engine: rolling dry and wet histories, capture, playback in time with the host.
// It records and plays nothing for now.
class FreezeProcessor
{
public:
    FreezeProcessor() = default;

    // Message thread, while the audio thread does not process.
    void prepare (double sampleRate, int blockSize);

    double sampleRate = 44100.0;
    // A restored loop waits for the next prepare to get its history.
    bool restorePending = false;
};
