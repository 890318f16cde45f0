#pragma once

#include "pitch/RealFft.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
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

// Power spectrum of x[begin, begin + size) under a 4-term Blackman-Harris window
// (sidelobes below -92 dB); size is a power of two, bins are sampleRate / size apart.
inline std::vector<double> powerSpectrum (const std::vector<float>& x, int begin, int size)
{
    morvel::pitch::RealFft fft (size);
    auto in = morvel::pitch::makeFloats ((size_t) size);
    auto out = morvel::pitch::makeBins ((size_t) size / 2 + 1);
    const double a[4] = { 0.35875, 0.48829, 0.14128, 0.01168 };
    for (int i = 0; i < size; ++i)
    {
        const double phase = juce::MathConstants<double>::twoPi * i / size;
        const double w = a[0] - a[1] * std::cos (phase) + a[2] * std::cos (2 * phase) - a[3] * std::cos (3 * phase);
        in[(size_t) i] = (float) (w * x[(size_t) (begin + i)]);
    }
    fft.transform (in.get(), out.get());
    std::vector<double> p ((size_t) size / 2 + 1);
    for (size_t k = 0; k < p.size(); ++k)
        p[k] = std::norm (std::complex<double> (out[k]));
    return p;
}

// Level in dB of the strongest component away from a tone (outside a quarter tone and
// eight bins around it, and above 20 Hz) relative to the tone's peak.
inline double spuriousHz = 0.0;
inline double spuriousLevelDb (const std::vector<float>& x, int begin, int size, double toneHz, double sampleRate)
{
    const auto p = powerSpectrum (x, begin, size);
    const double binHz = sampleRate / size;
    const double low = std::min (toneHz * std::pow (2.0, -1.0 / 24.0), toneHz - 8 * binHz);
    const double high = std::max (toneHz * std::pow (2.0, 1.0 / 24.0), toneHz + 8 * binHz);
    double tone = 0.0, other = 0.0;
    for (size_t k = 0; k < p.size(); ++k)
    {
        const double hz = (double) k * binHz;
        if (hz >= low && hz <= high)
            tone = std::max (tone, p[k]);
        else if (hz > 20.0 && p[k] > other)
        {
            other = p[k];
            spuriousHz = hz;
        }
    }
    return 10.0 * std::log10 (std::max (other, 1.0e-30) / std::max (tone, 1.0e-30));
}

// Impulses of height 1, one every `period` samples from `first` on.
inline std::vector<float> clickTrain (int numSamples, int period, int first)
{
    std::vector<float> s ((size_t) numSamples, 0.0f);
    for (int i = first; i < numSamples; i += period)
        s[(size_t) i] = 1.0f;
    return s;
}

// For clicks at first + m * period heard `delay` samples later in y: the smallest share of
// each click's energy (over the period around it) that lies within `radius` samples of
// where it is due, and the mean offset of the clicks' energy centroids from there.
struct ClickSpread
{
    double worstShare = 1.0;
    double meanOffset = 0.0;
};

inline ClickSpread measureClicks (const std::vector<float>& y, int period, int first, int delay, int radius, int skip)
{
    ClickSpread result;
    double offsets = 0.0;
    int count = 0;
    for (int click = first; click + delay + period / 2 < (int) y.size(); click += period)
    {
        const int due = click + delay;
        if (due - period / 2 < skip)
            continue;
        double all = 0.0, near = 0.0, moment = 0.0;
        for (int i = due - period / 2; i < due + period / 2; ++i)
        {
            const double e = (double) y[(size_t) i] * y[(size_t) i];
            all += e;
            moment += e * (i - due);
            if (std::abs (i - due) <= radius)
                near += e;
        }
        if (all <= 0.0)
            continue;
        result.worstShare = std::min (result.worstShare, near / all);
        offsets += moment / all;
        ++count;
    }
    result.meanOffset = count > 0 ? offsets / count : 1.0e9;
    if (count == 0)
        result.worstShare = 0.0;
    return result;
}
} // namespace morvel::test
