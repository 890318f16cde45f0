#pragma once

#include "pitch/PitchBackend.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace RubberBand
{
class RubberBandStretcher;
}

namespace morvel::pitch
{
// Rubber Band in real-time mode behind a fixed delay. The library's own buffering
// varies with the pitch and comes in bursts, so each instance's output goes to a FIFO
// indexed by input position, read a fixed latency() behind the input. A transpose
// change in a stepped profile (and a large one in the continuous profile) starts
// another instance, fed from an input history so that it catches up over a few
// blocks instead of priming in one, and crossfades to it over 25 ms at the position
// of the change.
class RubberBandBackend final : public Backend
{
public:
    // engineFiner false selects the library's older R2 engine (for comparisons).
    explicit RubberBandBackend (bool engineFiner = true);
    ~RubberBandBackend() override;

    void configure (Profile profile, double sampleRate, int maxBlock) override;
    void reset() noexcept override;
    void setTransposeSemitones (float semitones) noexcept override;
    void process (const float* const* input, float* const* output, int numSamples) noexcept override;
    void prime (const float* const* preRoll, int numSamples) noexcept override;
    int latency() const noexcept override { return latencySamples; }

    // Output samples that were due before the library had produced them (played as 0).
    int64_t underruns() const noexcept { return underrunCount; }

    // Number of instance starts (resets and transpose hand-overs) since configure.
    int64_t laneStarts() const noexcept { return laneStartCount; }

private:
    struct Lane;

    void processChunk (const float* const* input, float* const* output, int numSamples) noexcept;
    void followTarget() noexcept;
    void startLane (Lane& lane, int64_t feedFrom, int64_t fadeFrom, bool fromSilence) noexcept;
    void feed (Lane& lane, int64_t end, int64_t lastNeeded, int budget) noexcept;
    void retrieveAvailable (Lane& lane) noexcept;
    float laneSample (const Lane& lane, int channel, int64_t index) noexcept;
    bool retuneInPlace (Lane& lane, float semitones) noexcept;
    int startDelayFor (Lane& lane, float semitones) noexcept;
    bool fadeHasBegun (const Lane& lane) const noexcept;

    const bool finer;
    int maxBlock = 512;
    float lowest = -12.0f, highest = 12.0f;
    bool stepped = true;

    int laneFor (float semitones) const noexcept;

    std::vector<std::unique_ptr<Lane>> lanes;
    std::vector<float> steps;
    int current = 0;
    int incoming = -1;

    juce::AudioBuffer<float> history;
    int historyMask = 0;
    int64_t writePos = 0;

    float target = 0.0f;
    int latencySamples = 0;
    int rampLength = 1200;
    int onsetLength = 240;
    int driftLimit = 96;
    int chunkLimit = 1024;

    int64_t underrunCount = 0;
    int64_t laneStartCount = 0;
};
} // namespace morvel::pitch
