/*
 * Runs the output through two low-pass sections in series and crossfades the result with the dry
 * signal, changing the buffer in place. prepare must set the rate-dependent constants before
 * process runs. In process the knob value drives two things: a smoothed copy that sets the cutoff
 * and the second section's damping, and a gate that fades the filter in or out. Once the gate has
 * closed, later blocks with the knob off return without touching the samples.
 */
#include "dsp/MasterFilter.h"
#include "dsp/SharedDsp.h"

#include <algorithm>
#include <cmath>

using morvel::dsp::Svf;

namespace
{
void clearRunaway (Svf& section) noexcept
{
    // The comparison is negated so that NaN, which fails any < test, also lands in the reset.
    if (! (std::abs (section.ic1) < 1.0e9f && std::abs (section.ic2) < 1.0e9f))
        section.reset();
}
} // namespace

void MasterFilter::prepare (double newSampleRate)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    jassert (sampleRate > 0.0);
    const auto fs = (float) sampleRate;
    // The knob glides with a 25 ms time constant and the gate crosses 0 to 1 in 8 ms, which is 384
    // samples at 48 kHz.
    valueCoef = 1.0f - std::exp (-1.0f / (0.025f * fs));
    gateStep = 1.0f / (0.008f * fs);
    reset();
}

void MasterFilter::reset() noexcept
{
    stage1.fill ({});
    stage2.fill ({});
    gate = 0.0f;
    smoothedValue = 0.0f;
    active = false;
}

float MasterFilter::cutoffFor (float value) const noexcept
{
    const auto fs = (float) sampleRate;
    const float fmax = std::min (0.45f * fs, 20000.0f);
    const float v = juce::jlimit (0.0f, 1.0f, value);
    // Interpolates in octaves: with fmax at 20000, a value of 0.5 gives the geometric mean, about
    // 2236 Hz.
    return fmax * std::exp2 (std::log2 (250.0f / fmax) * v);
}

float MasterFilter::secondDampingFor (float value) noexcept
{
    const float v = juce::jlimit (0.0f, 1.0f, value);
    // Q rises from 1.3066 at 0, which with firstDamping forms a fourth-order Butterworth response,
    // to 2.2 at 1.
    return 1.0f / (1.3066f + 0.8934f * v * std::sqrt (v));
}

MasterFilter::Coefficients MasterFilter::computeCoefficients (float value) const noexcept
{
    // gFor keeps the corner below Nyquist, so tan() stays finite at any rate.
    const float g = Svf::Coefficients::gFor (cutoffFor (value), sampleRate);
    return { Svf::Coefficients::fromG (g, firstDamping), Svf::Coefficients::fromG (g, secondDampingFor (value)) };
}

void MasterFilter::process (juce::AudioBuffer<float>& buffer, float value) noexcept
{
    const int n = std::min (buffer.getNumChannels(), 2);
    const int numSamples = buffer.getNumSamples();
    if (n == 0 || numSamples == 0)
        return;

    const float v = juce::jlimit (0.0f, 1.0f, value);
    const float on = v > 0.0005f ? 1.0f : 0.0f;
    if (! active && on == 0.0f)
        return;

    float* channel[2] = { buffer.getWritePointer (0), n > 1 ? buffer.getWritePointer (1) : nullptr };

    if (! active)
    {
        // This also puts smoothedValue at 0, so a sweep starts from the highest cutoff and glides
        // down.
        reset();
        // The low-pass outputs start at the signal level, so switching on does not click.
        for (int c = 0; c < n; ++c)
            stage1[(size_t) c].ic2 = stage2[(size_t) c].ic2 = channel[c][0];
        active = true;
    }

    auto coefficients = computeCoefficients (smoothedValue);
    const bool gliding = std::abs (v - smoothedValue) > 1.0e-6f;

    for (int i = 0; i < numSamples; ++i)
    {
        if (gliding && smoothedValue != v)
        {
            // In float the glide stalls some 1e-5 short of the target; once a step no longer
            // moves it, it lands on the target, so a steady knob stops the per-sample recompute.
            const float next = smoothedValue + (v - smoothedValue) * valueCoef;
            smoothedValue = next != smoothedValue ? next : v;
            coefficients = computeCoefficients (smoothedValue);
        }
        if (gate != on)
            gate = juce::jlimit (0.0f, 1.0f, gate + (on > gate ? gateStep : -gateStep));

        for (int c = 0; c < n; ++c)
        {
            const auto k = (size_t) c;
            const float x = morvel::dsp::finiteOrZero (channel[c][i]);
            const float low1 = stage1[k].process (x, coefficients.first).low;
            const float low2 = stage2[k].process (low1, coefficients.second).low;
            channel[c][i] = x + (low2 - x) * gate;
        }
    }

    if (! gliding)
        smoothedValue = v;

    for (int c = 0; c < n; ++c)
    {
        const auto k = (size_t) c;
        clearRunaway (stage1[k]);
        clearRunaway (stage2[k]);
    }

    // The filter keeps running after the knob is off until the gate is down; stopping sooner would
    // cut the fade short.
    if (on == 0.0f && gate <= 0.0f)
        active = false;
}
