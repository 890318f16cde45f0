/*
 * Advances three phase accumulators once per block and turns each phase into one modulation value,
 * the waveform times the depth. update reads the parameters through the pointers taken in the
 * constructor, sets the phase from the host position when that is valid, and leaves the values in
 * outputs and the phases in atomics for other threads. Phase and rate glide live in LfoState, so
 * shapeValue continues where the last block ended. prepare supplies the sample rate and glide
 * length that this advance relies on.
 */
#include "processor/LfoBank.h"
#include "dsp/SharedDsp.h"
#include "processor/Parameters.h"

#include <cmath>

namespace
{
constexpr float twoPi = juce::MathConstants<float>::twoPi;

float load (const std::atomic<float>* value) noexcept
{
    // A null pointer reads as 0, so an LFO without a depth value gives 0.
    return value != nullptr ? value->load (std::memory_order_relaxed) : 0.0f;
}

// The irregular one-period wave of the RND shape.
float randomWave (float x) noexcept
{
    // This is 0 at x = 0 but about -0.32 at x = 1, so repeating the period jumps unless the caller
    // blends the seam.
    return std::sin (13.0f * x + 0.5f) * std::sin (31.0f * x);
}
} // namespace

LfoBank::LfoBank (const juce::AudioProcessorValueTreeState& parameters)
{
    using namespace morvel::ids;
    const char* ids[3][4] { { lfo1Depth, lfo1Shape, lfo1Sync, lfo1Phase },
                            { lfo2Depth, lfo2Shape, lfo2Sync, lfo2Phase },
                            { lfo3Depth, lfo3Shape, lfo3Sync, lfo3Phase } };
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = { parameters.getRawParameterValue (ids[i][0]), parameters.getRawParameterValue (ids[i][1]),
                      parameters.getRawParameterValue (ids[i][2]), parameters.getRawParameterValue (ids[i][3]) };
}

void LfoBank::prepare (double sampleRate)
{
    for (auto& lfo : lfos)
    {
        lfo.sampleRate = sampleRate;
        lfo.phase = 0.0;
        lfo.lastValue = 0.0f;
        lfo.rate.reset ((int) std::floor (0.08 * sampleRate));
        // A multiplicative ramp cannot start from 0, so the resting rate is small but positive.
        lfo.rate.setCurrentAndTargetValue (0.01f);
    }
    publishPhases();
}

void LfoBank::reset()
{
    for (auto& lfo : lfos)
    {
        lfo.phase = 0.0;
        lfo.lastValue = 0.0f;
        lfo.rate.setCurrentAndTargetValue (0.01f);
    }
    outputs.fill (0.0f);
    publishPhases();
}

double LfoBank::currentPhase (int lfo) const noexcept
{
    return lfo >= 0 && lfo < 3 ? publishedPhases[(size_t) lfo].load (std::memory_order_relaxed) : 0.0;
}

void LfoBank::publishPhases() noexcept
{
    for (size_t i = 0; i < lfos.size(); ++i)
        publishedPhases[i].store (lfos[i].phase, std::memory_order_relaxed);
}

double LfoBank::syncBeats (int index) noexcept
{
    static constexpr double beats[] { 0.125, 0.25, 0.5, 1.0, 2.0, 4.0, 8.0 };
    return beats[juce::jlimit (0, 6, index)];
}

void LfoBank::update (int numSamples, double bpm, double ppq, bool hostPlaying, bool positionValid) noexcept
{
    for (size_t i = 0; i < lfos.size(); ++i)
    {
        const auto& v = values[i];
        const float depth = load (v.depth);
        const int shape = juce::jlimit (0, 4, (int) load (v.shape));
        const float phaseOffset = load (v.phase);
        const double beats = syncBeats ((int) load (v.sync));
        // At 120 BPM, index 3 (1 beat) gives 2 Hz and index 6 (8 beats) gives 0.25 Hz.
        const float rate = (float) ((bpm / 60.0) / beats);

        auto& lfo = lfos[i];
        if (hostPlaying && positionValid && bpm > 0.0)
        {
            // With ppq 5.5 and 4 beats, x is 1.375 and the phase 0.375. Using floor keeps a
            // negative position in range too: x = -0.125 gives 0.875.
            const double x = ppq / beats;
            lfo.phase = x - std::floor (x);
        }

        outputs[i] = shapeValue (lfo, rate, depth, shape, phaseOffset, numSamples);
    }
    publishPhases();
}

float LfoBank::shapeValue (LfoState& lfo, float rate, float depth, int shape, float phaseOffset, int numSamples) noexcept
{
    // JUCE compares a new target with ==; a nearly equal rate must not restart the glide.
    if (! morvel::dsp::approximatelyEqual (rate, lfo.rate.getTargetValue()))
        lfo.rate.setTargetValue (rate);

    // The glide is stepped sample by sample so that the phase follows the changing rate. One
    // subtraction is enough to wrap as long as a step stays below one cycle.
    for (int i = 0; i < numSamples; ++i)
    {
        lfo.phase += (double) lfo.rate.getNextValue() / lfo.sampleRate;
        if (lfo.phase >= 1.0)
            lfo.phase -= 1.0;
    }

    const float p = (float) lfo.phase + phaseOffset;
    const float m = p - std::floor (p);
    // The edge lasts 3 ms at any rate until the clamp: 2 Hz gives a width of 0.006 cycles.
    const float edge = juce::jlimit (0.0f, 0.25f, lfo.rate.getCurrentValue() * 0.003f);

    lfo.lastValue = waveform (shape, m, edge) * depth;
    return lfo.lastValue;
}

float LfoBank::waveform (int shape, float m, float edge) noexcept
{
    switch (shape)
    {
        case triangle:
            // Rises from -1 at m = 0 to 1 at m = 0.5, then falls back to -1.
            return m < 0.5f ? 4.0f * m - 1.0f : 3.0f - 4.0f * m;

        case square:
        {
            // A triangle in phase with the sine; clipping it gives edges that ramp over a
            // phase width of edge, centred on the sine's zero crossings.
            const float t = m < 0.5f ? 1.0f - 4.0f * std::abs (m - 0.25f) : -(1.0f - 4.0f * std::abs (m - 0.75f));
            // t changes by 4 per cycle near a crossing, so it reaches 2 x edge after half the
            // width. With edge 0.006 the output is 1 from m = 0.003 on.
            if (edge > 0.0f)
                return juce::jlimit (-1.0f, 1.0f, t / (2.0f * edge));
            return m < 0.5f ? 1.0f : -1.0f;
        }

        case random:
        {
            // Crossfaded across the wrap of the phase, where the wave's ends do not meet.
            const float a = edge * 0.5f;
            if (a > 0.0f && (m < a || m > 1.0f - a))
            {
                // u runs from 0 at m = 1 - a, through a at the wrap, to edge at m = a, so the
                // blend is continuous and half done at m = 0.
                const float u = m < a ? a + m : m - (1.0f - a);
                return randomWave (1.0f - a) + (randomWave (a) - randomWave (1.0f - a)) * u / edge;
            }
            return randomWave (m);
        }

        case organic:
            // The three weights add up to 1, so the sum stays within -1..1.
            return 0.6f * std::sin (twoPi * m) + 0.25f * std::sin (2.0f * twoPi * m + 0.5f)
                   + 0.15f * std::sin (3.0f * twoPi * m + 1.0f);

        case sine:
        default:
            return std::sin (twoPi * m);
    }
}
