#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <complex>
#include <vector>

// Small measuring tools for the engine tests.
namespace morvel::test
{
inline double toDb (double gain)
{
    return 20.0 * std::log10 (std::max (gain, 1.0e-30));
}

inline double rms (const float* x, int n)
{
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += (double) x[i] * (double) x[i];
    return n > 0 ? std::sqrt (sum / n) : 0.0;
}

// 4-term Blackman-Harris window (sidelobes below -92 dB), point i of n.
inline double blackmanHarris (int i, int n)
{
    const double t = juce::MathConstants<double>::twoPi * i / (n - 1);
    return 0.35875 - 0.48829 * std::cos (t) + 0.14128 * std::cos (2 * t) - 0.01168 * std::cos (3 * t);
}

// Amplitude of the sinusoid at hz in x (windowed single-frequency DFT, corrected for the window).
inline double toneAmplitude (const float* x, int n, double hz, double sampleRate)
{
    const double w = juce::MathConstants<double>::twoPi * hz / sampleRate;
    std::complex<double> sum;
    double windowSum = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double win = blackmanHarris (i, n);
        sum += win * (double) x[i] * std::polar (1.0, -w * i);
        windowSum += win;
    }
    return 2.0 * std::abs (sum) / windowSum;
}

// Power spectrum (|X|^2 per bin, bins 0..n/2) of a Blackman-Harris windowed block; n = 2^order.
inline std::vector<double> powerSpectrum (const float* x, int order)
{
    const int n = 1 << order;
    std::vector<float> data ((size_t) n * 2, 0.0f);
    for (int i = 0; i < n; ++i)
        data[(size_t) i] = (float) (blackmanHarris (i, n) * (double) x[i]);
    juce::dsp::FFT (order).performFrequencyOnlyForwardTransform (data.data(), true);

    std::vector<double> power ((size_t) n / 2 + 1);
    for (size_t k = 0; k < power.size(); ++k)
        power[k] = (double) data[k] * (double) data[k];
    return power;
}

inline void fillNoise (juce::AudioBuffer<float>& buffer, juce::Random& random, float amplitude)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, (random.nextFloat() * 2.0f - 1.0f) * amplitude);
}
} // namespace morvel::test
