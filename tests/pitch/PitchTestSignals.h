#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <vector>

// Signals and measurements shared by the pitch tests.
namespace morvel::test
{
inline std::vector<float> sine (double hz, double sampleRate, int numSamples, float amplitude = 0.5f)
{
    std::vector<float> s ((size_t) numSamples);
    for (int i = 0; i < numSamples; ++i)
        s[(size_t) i] = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / sampleRate);
    return s;
}

// Frequency of a steady tone from its rising zero crossings (linearly interpolated)
// in [begin, end).
inline double measureFrequency (const std::vector<float>& x, int begin, int end, double sampleRate)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (int i = std::max (begin, 1); i < end; ++i)
    {
        const float a = x[(size_t) i - 1], b = x[(size_t) i];
        if (a < 0.0f && b >= 0.0f)
        {
            const double t = (double) (i - 1) + (double) (-a / (b - a));
            if (first < 0.0)
                first = t;
            last = t;
            ++crossings;
        }
    }
    if (crossings < 2)
        return 0.0;
    return (double) (crossings - 1) * sampleRate / (last - first);
}

inline double centsBetween (double measured, double expected) { return 1200.0 * std::log2 (measured / expected); }

// Noise bursts under a Hann envelope, one every `period` samples.
struct BurstTrain
{
    int period = 9600;
    int length = 1920;

    std::vector<float> make (int numSamples, int seed = 5) const
    {
        juce::Random random (seed);
        std::vector<float> s ((size_t) numSamples, 0.0f);
        for (int i = 0; i < numSamples; ++i)
        {
            const int phase = i % period;
            const float noise = random.nextFloat() * 2.0f - 1.0f;
            if (phase < length)
                s[(size_t) i] = 0.5f * noise * (float) (0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * phase / length));
        }
        return s;
    }

    // Mean delay of the bursts' energy centroids in y behind those of the train,
    // measured for bursts whose search window [start - period/2, start + period/2)
    // shifted by `expected` lies in y after `skip` samples.
    double meanDelay (const std::vector<float>& y, int expected, int skip) const
    {
        double sum = 0.0;
        int count = 0;
        for (int start = 0; start + expected + period < (int) y.size(); start += period)
        {
            const int centre = start + expected;
            if (centre - period / 2 < skip)
                continue;
            double energy = 0.0, moment = 0.0;
            for (int i = centre - period / 2; i < centre + period / 2; ++i)
            {
                const double v = (double) y[(size_t) i] * y[(size_t) i];
                energy += v;
                moment += v * (i - start);
            }
            if (energy <= 0.0)
                continue;
            sum += moment / energy - length / 2.0;
            ++count;
        }
        return count > 0 ? sum / count : -1.0e9;
    }
};
} // namespace morvel::test
