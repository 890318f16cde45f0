#pragma once

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

namespace morvel::bench
{
// Reports the figures every audio case prints: time per sample (seconds, SI-prefixed,
// e.g. "12.5n" is 12.5 ns) and the real-time factor (seconds of audio per second).
inline void reportAudioRate (benchmark::State& state, int64_t samplesPerIteration, double sampleRate)
{
    const auto samples = (double) state.iterations() * (double) samplesPerIteration;
    state.counters["per_sample"] = benchmark::Counter (samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_factor"] = benchmark::Counter (samples / sampleRate, benchmark::Counter::kIsRate);
}

// A few seconds of stereo noise to copy blocks from, so input generation stays out of the timing.
class NoiseSource
{
public:
    explicit NoiseSource (int numSamples = 1 << 18, float amplitude = 0.25f, int64_t seed = 1)
        : noise (2, numSamples)
    {
        juce::Random random (seed);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < numSamples; ++i)
                noise.setSample (ch, i, (random.nextFloat() * 2.0f - 1.0f) * amplitude);
    }

    void fill (juce::AudioBuffer<float>& block) noexcept
    {
        const int n = block.getNumSamples();
        if (position + n > noise.getNumSamples())
            position = 0;
        for (int ch = 0; ch < block.getNumChannels(); ++ch)
            block.copyFrom (ch, 0, noise, ch % 2, position, n);
        position += n;
    }

private:
    juce::AudioBuffer<float> noise;
    int position = 0;
};

// Touches 64 MB between timed runs so the next one finds its buffers out of the caches,
// as an audio callback may after a while of other work; does nothing when not enabled.
class CacheEvictor
{
public:
    explicit CacheEvictor (bool enabled) : sweep (enabled ? (64u << 20) : 0u, 1) {}

    void evict() noexcept
    {
        for (size_t i = 0; i < sweep.size(); i += 64)
            sweep[i] = (char) (sweep[i] + 1);
        benchmark::DoNotOptimize (sweep.data());
    }

private:
    std::vector<char> sweep;
};
} // namespace morvel::bench
