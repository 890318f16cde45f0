#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

// The loop engine: rolling dry and wet histories, capture, playback in time with the host.
// It records and plays nothing for now.
class FreezeProcessor
{
public:
    // One point of the loop's volume curve: x along the loop 0..1, y the inverted gain.
    struct EnvelopePoint
    {
        float x = 0.0f, y = 0.0f;
    };
    using EnvelopePoints = std::array<EnvelopePoint, 6>;

    // What the processor hands the engine for one block.
    struct BlockParams
    {
        bool loopOn = false;        // freeze_enabled
        bool playFree = false;      // loop_playing while the host is stopped
        bool reverse = false;       // freeze_reverse
        int lengthIndex = 4;        // freeze_length, 0..6
        float drift = 0.5f;         // slow position drift, 0..1 (the product always passes 0.5)
        float pitch = 0.0f;         // freeze_pitch in semitones, -12..12
        float blend = 0.5f;         // freeze_blend: 0 dry history, 1 wet history
        bool envelopeOn = false;    // freeze_adsr_enabled
        EnvelopePoints envelope {};
        double bpm = 120.0;         // host tempo
        double ppq = 0.0;           // host position at the block start, quarter notes
        bool playSynced = false;    // loop_playing while the host plays
        int region = 1;             // loop-length window of the history, 1 = newest
        bool positionValid = false; // the host plays and reports a position
        float fineBeats = 0.0f;     // fine offset of that window, beats
    };

    FreezeProcessor() = default;

    // Message thread, while the audio thread does not process.
    void prepare (double sampleRate, int blockSize);

    // Audio thread, every block in this order: dry history, loop playback, wet history.
    void captureDry (const juce::AudioBuffer<float>&) {}
    void process (const juce::AudioBuffer<float>& block, const BlockParams& params);
    void captureWet (const juce::AudioBuffer<float>&) {}

    double sampleRate = 44100.0;
    // A restored loop waits for the next prepare to get its history.
    bool restorePending = false;

    bool frozen = false;
    float playPosition = 0.0f;

    // Written by the processor before each process call.
    bool lowCutEnabled = false;
    bool offlineRequested = false;
    double phaseBeats = 0.0;
    float phaseFraction = 0.0f;

    // The loop signal of the current block, read by the processor after process.
    juce::AudioBuffer<float> loopOutput;
    bool loopOutputWritten = false;
};
