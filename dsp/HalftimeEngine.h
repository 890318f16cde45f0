#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The half-speed stage after the effect chain. Its processing is pass-through for now.
class HalftimeEngine
{
public:
    void prepare (double sampleRate, int maxBlockSize);
    void reset();
    // In place; the transport values come from the block's host transport.
    void process (juce::AudioBuffer<float>& buffer, bool enabled, double bpm, double ppq,
                  bool hostPlaying, double beatsPerBar);

private:
    double sampleRate = 44100.0;
};
