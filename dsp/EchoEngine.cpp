/*
 * Delays up to two channels by as much as nine seconds with feedback, and outputs the repeats
 * without the dry input. Each channel has a ring: for each sample process() reads taps behind
 * writePos, filters and soft-clips the feedback tap, adds the input and stores the sum. Both
 * channels share the ramps and the sine/cosine fades that cover jumps in time or latency.
 * prepare() sizes the rings and must run first, as process() gives only silence until then;
 * reset() empties them without allocating.
 */
#include "dsp/EchoEngine.h"

#include "dsp/SharedDsp.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr float halfPi = juce::MathConstants<float>::halfPi;
constexpr float twoPi = juce::MathConstants<float>::twoPi;

// Start phases in radians, different for each channel so that left and right waver apart.
constexpr float flutterStart[2][3] = { { 0.0f, 10.2f, 0.314f }, { 0.7853982f, 10.9f, 0.614f } };
// 2 pi x 5.5 Hz, 7.1 Hz and 3.7 Hz, and each sine's share of the flutter.
constexpr double flutterRadiansPerSecond[3] = { 34.557522, 44.610615, 23.247787 };
// The shares add up to 1, which keeps the summed flutter within the depth set in process().
constexpr float flutterWeight[3] = { 0.55f, 0.28f, 0.17f };

constexpr float defaultTimeMs = 300.0f;
constexpr float defaultFeedback = 0.4f;
} // namespace

EchoEngine::EchoEngine()
{
    for (int c = 0; c < 2; ++c)
        for (int p = 0; p < 3; ++p)
            flutterPhase[c][p] = flutterStart[c][p];
}

void EchoEngine::prepare (double newSampleRate)
{
    // The processor hands over its sanitised rate; a stray non-positive rate must still
    // never reach a ring size or a modulo.
    jassert (newSampleRate > 0.0);
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;

    // Room for the longest delay of 9000 ms plus the 2 ms flutter swing, with the four spare
    // samples that clampDelay() holds back. At 48 kHz this is 432576 + 4.
    ringSize = (int) std::ceil (sampleRate * 9012.0 / 1000.0) + 4;
    ringLeft.calloc ((size_t) ringSize);
    ringRight.calloc ((size_t) ringSize);
    ringWritten = false;
    // The new ring may be shorter than the old one, so an old position could lie outside it.
    writePos[0] = writePos[1] = 0;
    toneState[0] = toneState[1] = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int p = 0; p < 3; ++p)
            flutterPhase[c][p] = flutterStart[c][p];

    timeSmoother.reset (sampleRate, 0.2);
    feedbackSmoother.reset (sampleRate, 0.05);
    flutterSmoother.reset (sampleRate, 0.05);
    toneSmoother.reset (sampleRate, 0.05);
    timeSmoother.setCurrentAndTargetValue (defaultTimeMs);
    feedbackSmoother.setCurrentAndTargetValue (defaultFeedback);
    flutterSmoother.setCurrentAndTargetValue (0.0f);
    toneSmoother.setCurrentAndTargetValue (0.0f);

    lastTime = previousTime = defaultTimeMs;
    jumpFade = 1.0f;
    // One fade lasts 30 ms, 1440 samples at 48 kHz; the latency fade uses the same step.
    jumpFadeStep = 1.0f / (float) std::max (1.0, 0.03 * sampleRate);
    // Negative means no latency is known yet, so the next process() call adopts its value without
    // a fade.
    latency = -1.0f;
    previousLatency = 0.0f;
    latencyFade = 1.0f;
}

// ringWritten spares repeated resets the clearing of rings that are still zero. Ramps, flutter
// phases and a running time fade carry on.
void EchoEngine::reset()
{
    if (ringWritten)
    {
        std::fill_n (ringLeft.get(), ringSize, 0.0f);
        std::fill_n (ringRight.get(), ringSize, 0.0f);
        ringWritten = false;
    }
    writePos[0] = writePos[1] = 0;
    toneState[0] = toneState[1] = 0.0f;
    latency = -1.0f;
    latencyFade = 1.0f;
}

// Cubic interpolation through the samples at -1, 0, 1 and 2 around the position. The weights add
// up to 1: d = 0 returns ring[j] exactly, d = 0.5 uses -0.0625, 0.5625, 0.5625 and -0.0625.
float EchoEngine::readCubic (const float* ring, int size, double position) noexcept
{
    int j = (int) position;
    const float d = (float) (position - (double) j);
    // A tiny negative position plus the ring size can round to the size itself, so the index is
    // folded back.
    if (j >= size)
        j -= size;
    const int i0 = j == 0 ? size - 1 : j - 1;
    const int i2 = j + 1 >= size ? j + 1 - size : j + 1;
    const int i3 = i2 + 1 >= size ? i2 + 1 - size : i2 + 1;

    const float dm1 = d - 1.0f, dm2 = d - 2.0f, dp1 = d + 1.0f;
    return -d * dm1 * dm2 / 6.0f * ring[i0]
           + dp1 * dm1 * dm2 / 2.0f * ring[j]
           - dp1 * d * dm2 / 2.0f * ring[i2]
           + dp1 * d * dm1 / 6.0f * ring[i3];
}

// The cubic read reaches two samples past its position. With a delay of at least 2 it gives no
// weight to the slot not yet written, and the upper limit keeps it from wrapping round to the
// newest samples.
double EchoEngine::clampDelay (double delay) const noexcept
{
    return juce::jlimit (2.0, (double) (ringSize - 4), delay);
}

float EchoEngine::readTap (int channel, double delay) const noexcept
{
    // Positions are kept in double: a float index into a ring of up to 1.7 M samples
    // would quantise the fractional read to 1/8 sample and grind the flutter.
    double position = (double) writePos[channel] - delay;
    // One wrap is enough, because a clamped delay is shorter than the ring.
    if (position < 0.0)
        position += (double) ringSize;
    return readCubic (channel == 0 ? ringLeft.get() : ringRight.get(), ringSize, position);
}

// Each input sample is read before the output sample at its place is written, so processing in
// place works. Output channels beyond those processed are left untouched.
void EchoEngine::process (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output,
                          float timeMs, float feedback, float tone, float flutter, float pitchLatencySamples)
{
    const morvel::dsp::ScopedFlushToZero flushToZero;

    const int n = std::min (input.getNumSamples(), output.getNumSamples());
    const int numChannels = std::min ({ 2, input.getNumChannels(), output.getNumChannels() });
    if (n <= 0 || numChannels <= 0)
        return;
    if (ringSize == 0)
    {
        for (int c = 0; c < numChannels; ++c)
            output.clear (c, 0, n);
        return;
    }

    const float t = juce::jlimit (1.0f, 9000.0f, timeMs);
    // Changes above 0.5 ms or 0.5 % of the last time crossfade to a new tap; smaller ones glide
    // over 200 ms. From 300 ms the limit is 1.5 ms, so 301 glides and 310 jumps. During a fade a
    // new time is not taken up, so the caller has to keep passing it.
    if (jumpFade >= 1.0f)
    {
        const float threshold = std::max (0.5f, 0.005f * lastTime);
        const float diff = std::abs (t - lastTime);
        lastTime = t;
        if (diff > threshold)
        {
            // The old tap stays where the ramp had got to, even in mid-glide, so the fade starts
            // without a step.
            previousTime = timeSmoother.getCurrentValue();
            jumpFade = 0.0f;
            timeSmoother.setCurrentAndTargetValue (t);
        }
        else
        {
            morvel::dsp::setTarget (timeSmoother, t);
        }
    }

    const float newLatency = std::max (0.0f, pitchLatencySamples);
    if (latency < 0.0f)
    {
        latency = newLatency;
    }
    else if (std::abs (newLatency - latency) > 0.5f)
    {
        // A change during the first half of a running fade keeps fading out the older tap.
        if (latencyFade >= 0.5f)
            previousLatency = latency;
        latency = newLatency;
        latencyFade = 0.0f;
    }

    morvel::dsp::setTarget (feedbackSmoother, feedback);
    morvel::dsp::setTarget (flutterSmoother, flutter);
    morvel::dsp::setTarget (toneSmoother, juce::jlimit (-1.0f, 1.0f, tone));

    // Full flutter moves the taps by up to 2 ms, 96 samples at 48 kHz.
    const float depth = (float) (sampleRate * 2.0 / 1000.0);
    float flutterStep[3];
    for (int p = 0; p < 3; ++p)
        flutterStep[p] = (float) (flutterRadiansPerSecond[p] / sampleRate);
    const float radiansPerHz = (float) (juce::MathConstants<double>::twoPi / sampleRate);
    const double samplesPerMs = sampleRate / 1000.0;

    const float* in[2] = { input.getReadPointer (0), input.getReadPointer (numChannels - 1) };
    float* out[2] = { output.getWritePointer (0), output.getWritePointer (numChannels - 1) };
    float* rings[2] = { ringLeft.get(), ringRight.get() };
    ringWritten = true;
    // The tone coefficient is recomputed only when the tone ramp moves.
    float toneKey = std::numeric_limits<float>::quiet_NaN();
    float k = 0.0f;

    for (int i = 0; i < n; ++i)
    {
        const float tm = timeSmoother.getNextValue();
        const float fb = feedbackSmoother.getNextValue();
        const float fl = flutterSmoother.getNextValue();
        const float tn = toneSmoother.getNextValue();
        const float a = std::abs (tn);

        float gNew = 1.0f, gOld = 0.0f;
        if (jumpFade < 1.0f)
        {
            jumpFade = std::min (1.0f, jumpFade + jumpFadeStep);
            // Sine and cosine keep the summed power constant for taps that carry unrelated audio.
            gNew = std::sin (jumpFade * halfPi);
            gOld = std::cos (jumpFade * halfPi);
        }
        float lNew = 1.0f, lOld = 0.0f;
        if (latencyFade < 1.0f)
        {
            latencyFade = std::min (1.0f, latencyFade + jumpFadeStep);
            if (latencyFade < 1.0f)
            {
                lNew = std::sin (latencyFade * halfPi);
                lOld = std::cos (latencyFade * halfPi);
            }
        }

        const double delayNow = samplesPerMs * (double) tm;
        const double delayPrevious = samplesPerMs * (double) previousTime;

        if (tn != toneKey)
        {
            toneKey = tn;
            // Negative tone lowers a low-pass corner from 20 kHz to 2 kHz; positive tone raises a
            // high-pass corner from 20 Hz to 800 Hz. At -0.5 the corner is 11 kHz, at 0.5 it is
            // 410 Hz.
            const float fc = tn <= 0.0f ? 20000.0f * (1.0f - a) + 2000.0f * a
                                        : 20.0f * (1.0f - a) + 800.0f * a;
            k = 1.0f - std::exp (-radiansPerHz * fc);
        }

        for (int c = 0; c < numChannels; ++c)
        {
            float mod = 0.0f;
            for (int p = 0; p < 3; ++p)
            {
                float& phase = flutterPhase[c][p];
                phase += flutterStep[p];
                if (phase > twoPi)
                    phase -= twoPi;
                float u = phase / twoPi;
                // A phase of exactly 2 pi gives u = 1, which this folds to 0.
                u -= std::floor (u);
                mod += flutterWeight[p] * (1.0f - 2.0f * morvel::dsp::hannWindow (u));
            }
            const double swing = (double) (fl * mod * depth);

            // The output tap, formed from a feedback delay: moved earlier by the latency,
            // and crossfaded from the previous latency while that fade runs.
            auto outputTapFor = [&] (double delay, float feedbackTap) {
                // A 300 ms delay at 48 kHz with a latency of 1024 is read at 14400 - 1024 = 13376
                // samples. A latency longer than the delay ends at the clamp's minimum.
                float tap = latency > 0.5f ? readTap (c, clampDelay (delay - (double) latency)) : feedbackTap;
                if (latencyFade < 1.0f)
                {
                    const float old = previousLatency > 0.5f
                                          ? readTap (c, clampDelay (delay - (double) previousLatency))
                                          : feedbackTap;
                    tap = old * lOld + tap * lNew;
                }
                return tap;
            };

            const double d = clampDelay (delayNow + swing);
            float feedbackTap = readTap (c, d);
            float outputTap = outputTapFor (d, feedbackTap);

            if (jumpFade < 1.0f)
            {
                // The old tap gets the same swing as the new one, so the flutter runs on through
                // the fade.
                const double dOld = clampDelay (delayPrevious + swing);
                const float oldFeedback = readTap (c, dOld);
                const float oldOutput = outputTapFor (dOld, oldFeedback);
                feedbackTap = oldFeedback * gOld + feedbackTap * gNew;
                outputTap = oldOutput * gOld + outputTap * gNew;
            }

            float& state = toneState[c];
            state += (feedbackTap - state) * k;
            // The low-pass state serves both directions, as the tap minus its lows is the
            // high-pass. The blend by a leaves the repeats unfiltered at tone 0.
            const float filtered = tn > 0.0f ? feedbackTap - state : state;
            const float shaped = feedbackTap + (filtered - feedbackTap) * a;
            const float v = morvel::dsp::softClip (1.5f * fb * shaped) / 1.5f;

            float w = in[c][i] + v;
            // A non-finite sample would circulate in the ring through the feedback, so it is
            // replaced before being stored and the filter state is cleared with it.
            if (! std::isfinite (w))
            {
                w = 0.0f;
                state = 0.0f;
            }
            rings[c][writePos[c]] = w;
            if (++writePos[c] == ringSize)
                writePos[c] = 0;

            out[c][i] = outputTap;
        }
    }
}
