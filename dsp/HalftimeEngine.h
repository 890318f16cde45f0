#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// The half-speed stage: each bar (or fixed segment) is replaced by its first half played at
// half speed, restarting on the bar lines with a short equal-power crossfade. Works in place.
class HalftimeEngine
{
public:
    HalftimeEngine() = default;

    // maxBlockSize is the largest block the owner will pass.
    void prepare (double sampleRate, int maxBlockSize);
    void reset() noexcept;

    // bpm (20..999 used; 1 or less means 120), ppq in quarter notes, beatsPerBar 0.25..64.
    void process (juce::AudioBuffer<float>& buffer, bool enabled, double bpm, double ppq,
                  bool hostPlaying, double beatsPerBar) noexcept;

    // position brought into 0 <= position < ringLength.
    double wrap (double position) const noexcept;

    // Segment length forced by the owner, in samples; 0 follows the bar length.
    int fixedSegmentSamples = 0;

private:
    static constexpr int restartSaturation = 16777216;

    double sampleRate = 44100.0;
    int blockSize = 512;
    int ringLength = 0;
    int writePos = 0;
    std::vector<float> ring[2];
    double readPos = 4.0;
    double prevReadPos = 4.0;
    int fadeRemaining = 0;
    int fadeLength = 0;
    std::vector<float> fadeInTable, fadeOutTable;
    double maxReadPos = 0.0;
    double samplesToBoundary = 0.0;
    int samplesSinceRestart = 0;
    bool wasEnabled = false;
    double lastPpq = 0.0;
    int lastNumSamples = 0;
    bool lastSynced = false;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> enableSmoother;
};
