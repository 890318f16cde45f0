#pragma once

#include "pitch/PitchBackend.h"
#include "pitch/RealFft.h"

#include <array>
#include <complex>
#include <cstdint>
#include <memory>
#include <vector>

namespace morvel::pitch
{
// A phase vocoder that shifts pitch in the frequency domain: each spectral peak and the
// bins around it move as one piece to the peak's shifted frequency, turned so that the
// peak's phase runs on at the new frequency (peaks that just started are placed by their
// own group delay instead, which keeps onsets sharp). Events keep their place in the
// frame, so the delay is one frame plus one hop at every pitch, and the pitch can change
// at any block without a hand-over. Both channels share the peaks and phase turns, so
// the stereo image is kept. Each frame's work is split into stages spread over the hop
// after it, which keeps the cost of every block close to the average.
class SpectralBackend final : public Backend
{
public:
    static constexpr int tapCount = 8; // even: interpolation points per shifted bin

    SpectralBackend();
    ~SpectralBackend() override;

    void configure (Profile profile, double sampleRate, int maxBlock) override;
    void reset() noexcept override;
    void setTransposeSemitones (float semitones) noexcept override;
    void process (const float* const* input, float* const* output, int numSamples) noexcept override;
    void prime (const float* const* preRoll, int numSamples) noexcept override;
    int latency() const noexcept override { return latencySamples; }

    // Frame length in samples (a power of two, about 85 ms), fixed by configure().
    int frameSize() const noexcept { return frame; }

    // Frames end where the samples taken since reset(), less this, are a whole number of hops.
    int gridOffset() const noexcept { return grid; }

private:
    struct Peak
    {
        int bin, low, high;    // peak bin and the source bins that move with it
        int first, last;       // output bins it writes
        float shift;           // bins to move by
        float frequency;       // true frequency in bins
        bool onset;            // louder than anything near it last frame
        std::complex<float> taps[8]; // interpolation weights times the phase turn
    };

    static constexpr int stageCount = 14;
    static constexpr int sidelobeReach = 12;

    void startFrame (int64_t end) noexcept;
    void runStage (int stage) noexcept;
    void transformFrame (int channel) noexcept;
    void findPeaks() noexcept;
    void placePeaks() noexcept;
    void turnPeaks (int from, int to) noexcept;
    void synthesise (int from, int to) noexcept;
    void inverseFrame (int channel) noexcept;
    void addFrame() noexcept;
    void runWholeFrame (int64_t end) noexcept;

    int frame = 4096, hop = 1024, bins = 2049;
    int ringMask = 0;
    int latencySamples = 0;
    int grid = 0;
    float lowest = -12.0f, highest = 12.0f;
    float ratio = 1.0f, frameRatio = 1.0f;

    std::unique_ptr<RealFft> fft;
    AlignedArray<float> window, time;
    AlignedArray<std::complex<float>> spectrum[2], previous[2], shifted[2];
    AlignedArray<float> frameOut[2];
    std::vector<float> inputRing[2], outputRing[2];
    std::vector<float> power, previousPower;
    std::vector<float> outputShift, outputTurn, previousShift, previousTurn; // per output bin
    std::vector<Peak> peaks;
    int peakCount = 0;
    int filled = 0; // output bins whose shift and turn this frame has set
    std::array<int, 5> quarters {}; // peaks writing each quarter of the output bins
    float sidelobeMask[sidelobeReach + 1] {};

    int64_t now = 0;         // input samples taken since the last reset
    int64_t frameEnd = 0;    // input position just past the frame in progress
    int nextStage = stageCount; // stage of the frame in progress still to run
};
} // namespace morvel::pitch
