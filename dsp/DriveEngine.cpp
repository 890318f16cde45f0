/*
 * Runs one or two channels through a level-normalised, two-band tanh saturator and brings the
 * result back to the loudness of the input. prepare() turns the sample rate into coefficients and
 * must come before process(), which works sample by sample: ramps move the knobs, a mean-square
 * follower steers autoGain, each channel is filtered, split, shaped and rejoined, and compGain
 * then matches wet energy to dry. calibrate() seeds the followers from the audio after a reset, so
 * they need not climb from zero. fadeGains serves a single call and is cleared on each way out.
 */
#include "dsp/DriveEngine.h"
#include "dsp/SharedDsp.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace morvel::dsp;

namespace
{
// NaN compares unequal to everything, itself included, so a cache key holding it forces a
// recomputation at the next sample.
constexpr float noKey = std::numeric_limits<float>::quiet_NaN();
constexpr float ln2 = 0.6931472f;
// About -90 dBFS; a block whose peak stays below this skips the whole signal path.
constexpr float silenceThreshold = 3.0e-5f;
// A mean square no audio reaches (+60 dBFS RMS): a follower above it was fed a runaway input
// and would otherwise take many seconds to come back.
constexpr float runawayEnergy = 1.0e6f;

// Share of the remaining difference a one-pole low-pass takes in per sample. The exponential keeps
// it below 1 however high the corner: 942.48 rad/s at 48 kHz gives about 0.0194.
float onePoleCoef (float radiansPerSecond, float fs) noexcept
{
    return 1.0f - std::exp (-radiansPerSecond / fs);
}

// Share of the old value a follower keeps per sample, so that it decays to 1/e after the given
// seconds: 0.08 s at 48 kHz is 3840 samples and gives about 0.99974.
float pole (float seconds, float fs) noexcept
{
    return std::exp (-1.0f / (seconds * fs));
}

// biasTanh must equal tanh(q): subtracting it makes the curve pass through zero at s = 0. shape()
// integrates this same formula, so the two have to change together.
float curve (float s, float a, float q, float biasTanh) noexcept
{
    return a * (std::tanh (s + q) - biasTanh) + (1.0f - a) * std::tanh (1.6f * s);
}
} // namespace

DriveEngine::DriveEngine()
    : driveKey (noKey), biasKey (noKey), toneKey (noKey), postLowPassKey (noKey)
{
    for (int i = 0; i < logCoshTableSize; ++i)
    {
        // logCosh() inverts this mapping with its factor 682.67 = 16384 / 24, so range, step and
        // table size belong together. Entry 8192 is x = 0.
        const double x = (double) i * 24.0 / 16384.0 - 12.0;
        logCoshTable[(size_t) i] = (float) std::log (std::cosh (x));
    }
}

void DriveEngine::prepare (double newSampleRate)
{
    // A host that reports no rate gets the default one, so no coefficient divides by zero.
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    jassert (sampleRate > 0.0);
    const auto fs = (float) sampleRate;

    const auto seat = [this] (Ramp& ramp, float value, double seconds) {
        ramp.reset (sampleRate, seconds);
        ramp.setCurrentAndTargetValue (value);
    };
    // The start values are the neutral settings, so neutral knobs cause no ramp after prepare().
    // Tone's 0.5 stands for 1 - 0.5, because process() smooths the inverted knob.
    seat (driveSmoother, 0.0f, 0.025);
    seat (characterSmoother, 0.0f, 0.03);
    seat (toneSmoother, 0.5f, 0.025);
    seat (focusSmoother, 0.0f, 0.03);
    seat (activeGate, 0.0f, 0.015);

    kLow150 = onePoleCoef (942.47784f, fs);
    kAir11k = onePoleCoef (69115.04f, fs);
    kSub55 = onePoleCoef (345.5752f, fs);
    kTilt700 = onePoleCoef (4398.23f, fs);
    levelPole = pole (0.08f, fs);
    kGain20 = 1.0f - pole (0.02f, fs);
    kFocus1200 = onePoleCoef (7539.8228f, fs);
    // tan(pi 3000 / fs), with the corner held below Nyquist at very low rates.
    splitCoefficients = Svf::Coefficients::fromG (Svf::Coefficients::gFor (3000.0, sampleRate), 1.4142f);
    dcPole = 1.0f - 31.415928f / fs;
    energyPole = pole (0.12f, fs);
    compPole = pole (0.03f, fs);

    // postLowPassCoef depends on the sample rate but its key only on the drive, so without this a
    // new rate would keep the old coefficient.
    driveKey = biasKey = toneKey = postLowPassKey = noKey;
    reset();
}

// Zeroed followers go together with needsCalibration: process() holds them still until calibrate()
// has given them a real level.
void DriveEngine::reset() noexcept
{
    channels.fill ({});
    inputMeanSquare = 0.0f;
    autoGain = 1.0f;
    boostGain = 1.0f;
    energyIn = energyOut = 0.0f;
    compGain = 1.0f;
    needsCalibration = true;
    savedCalibrated = false;
}

float DriveEngine::logCosh (float x) const noexcept
{
    const float magnitude = std::abs (x);
    // Written so that NaN takes the asymptote too and never reaches the table index.
    if (! (magnitude < 12.0f))
        return magnitude - ln2;

    // Maps -12..12 to table positions: x = 0.5 gives 8533.33, hence entry 8533 and a third of the
    // way to the next.
    const float t = (x + 12.0f) * 682.666687f;
    // Just below 12 the scaled position can round up to 16384: keep i + 1 inside the table.
    const int i = std::min ((int) t, logCoshTableSize - 2);
    const float frac = t - (float) i;
    return logCoshTable[(size_t) i] + (logCoshTable[(size_t) i + 1] - logCoshTable[(size_t) i]) * frac;
}

float DriveEngine::shape (float s1, float s0, float a, float q, float bias) const noexcept
{
    const float delta = s1 - s0;
    if (std::abs (delta) < 0.001f)
        return curve (0.5f * (s1 + s0), a, q, bias);

    // tanh integrates to log(cosh), and the division by 1.6 undoes the inner factor. The
    // integration constant cancels in the difference.
    const auto antiderivative = [&] (float s) {
        return a * (logCosh (s + q) - s * bias) + (1.0f - a) * logCosh (1.6f * s) / 1.6f;
    };
    return (antiderivative (s1) - antiderivative (s0)) / delta;
}

void DriveEngine::calibrate (const juce::AudioBuffer<float>& input, int n, int numSamples) noexcept
{
    const float* x0 = input.getReadPointer (0);
    const float* x1 = input.getReadPointer (n > 1 ? 1 : 0);
    double sum = 0.0;
    int count = 0;
    for (int i = 0; i < numSamples; ++i)
    {
        const float g = fadeGains != nullptr ? fadeGains[i] : 1.0f;
        if (g > 0.05f)
        {
            const float mono = 0.5f * (finiteOrZero (x0[i]) + finiteOrZero (x1[i])) / g;
            sum += (double) mono * (double) mono;
            ++count;
        }
    }
    if (count > 0)
    {
        const auto level = (float) (sum / count);
        if (level < runawayEnergy)
        {
            // Equal energies let the loudness compensation start from a ratio of one.
            inputMeanSquare = energyIn = energyOut = level;
            needsCalibration = false;
        }
    }
}

// Input and output must not share memory, as the output is cleared before the input is read.
// Output channels past the second, and samples past the shorter buffer, stay silent.
void DriveEngine::process (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output,
                           float drive, float character, float tone, float focus, float boost) noexcept
{
    ScopedFlushToZero flushToZero;
    const int n = std::min ({ output.getNumChannels(), input.getNumChannels(), 2 });
    const int numSamples = std::min (output.getNumSamples(), input.getNumSamples());
    if (! output.hasBeenCleared())
        output.clear();
    if (n < 1 || numSamples < 1)
    {
        fadeGains = nullptr;
        return;
    }

    float peak = 0.0f;
    if (! input.hasBeenCleared())
        for (int ch = 0; ch < n; ++ch)
            peak = std::max (peak, input.getMagnitude (ch, 0, numSamples));

    // The output is already clear, so returning here yields silence. Ramps do not advance
    // meanwhile, because their targets are set further down.
    if (peak < silenceThreshold)
    {
        if (! silentReset && fadeGains == nullptr)
        {
            savedCalibrated = ! needsCalibration;
            savedInputMeanSquare = inputMeanSquare;
            savedAutoGain = autoGain;
            savedEnergyIn = energyIn;
            savedEnergyOut = energyOut;
            savedCompGain = compGain;
            reset();
            silentReset = true;
        }
        fadeGains = nullptr;
        return;
    }

    const float* in0 = input.getReadPointer (0);
    const float* in1 = input.getReadPointer (n > 1 ? 1 : 0);

    if (silentReset && spiral && savedCalibrated)
    {
        double sum = 0.0;
        for (int i = 0; i < numSamples; ++i)
        {
            const double mono = 0.5 * ((double) in0[i] + (double) in1[i]);
            sum += mono * mono;
        }
        // A quiet return in the feedback loop is the loop's own decay: keep the old calibration.
        if (sum < numSamples * 1.0e-6)
        {
            inputMeanSquare = savedInputMeanSquare;
            autoGain = savedAutoGain;
            energyIn = savedEnergyIn;
            energyOut = savedEnergyOut;
            compGain = savedCompGain;
            needsCalibration = false;
        }
    }
    savedCalibrated = false;
    silentReset = false;

    if (needsCalibration)
        calibrate (input, n, numSamples);

    setTarget (driveSmoother, drive);
    setTarget (characterSmoother, character);
    setTarget (toneSmoother, 1.0f - tone);
    setTarget (focusSmoother, juce::jlimit (-1.0f, 1.0f, 2.0f * (focus - 0.5f)));
    // Full boost is 12 dB; a knob at 0.5 gives 6 dB, a gain of about 2.
    const float boostTarget = boost < 1.0e-4f ? 1.0f : std::pow (10.0f, 12.0f * boost / 20.0f);
    // With neutral knobs the gate closes and the output is the dry signal times boost. The wet
    // path still runs, so its filters are up to date when a knob moves.
    const bool offNeutral = drive > 1.0e-4f || character > 1.0e-4f
                            || std::abs (tone - 0.5f) > 1.0e-4f || std::abs (focus - 0.5f) > 1.0e-4f;
    setTarget (activeGate, offNeutral ? 1.0f : 0.0f);

    const auto fs = (float) sampleRate;
    float* out[2] = { output.getWritePointer (0), n > 1 ? output.getWritePointer (1) : nullptr };

    for (int i = 0; i < numSamples; ++i)
    {
        const float dr = driveSmoother.getNextValue();
        const float ch = characterSmoother.getNextValue();
        const float ts = toneSmoother.getNextValue();
        const float fo = focusSmoother.getNextValue();
        const float act = activeGate.getNextValue();
        const float d = dr * 1.6666666f;
        const float c = ch * 1.6666666f;

        if (d != driveKey)
        {
            // Drive 0.6 gives d = 1: 12.5 dB or 4.22 into the low band, 4.22^0.6 = 2.37 into the
            // high band, and 0.62 as makeup for both. Drive 0 gives 1 for all three.
            driveKey = d;
            preGain = std::min (7.0f, std::pow (10.0f, 12.5f * std::pow (d, 0.85f) / 20.0f));
            highGain = std::pow (preGain, 0.6f);
            makeupGain = 1.0f / std::sqrt (0.5f * preGain + 0.5f);
        }

        // The asymmetric share is gone once character reaches 0.6; q then is 0 as well and only
        // tanh(1.6 s) remains.
        const float a = juce::jlimit (0.0f, 1.0f, 1.0f - c);
        const float q = 0.3f * a;
        if (q != biasKey)
        {
            biasKey = q;
            biasTanh = std::tanh (q);
        }

        // ts is the inverted knob. Tone 1 gives -15 dB, so tiltGain is 0.18: after the shaper the
        // lows are multiplied by 0.18 and the highs by 4, the limit set by the 0.25 floor. preTilt
        // leans the same way by a smaller amount before the shaper only at its input, with highs
        // times 0.58.
        const float tilt = 30.0f * (ts - 0.5f);
        if (tilt != toneKey)
        {
            toneKey = tilt;
            tiltGain = std::pow (10.0f, tilt / 20.0f);
        }
        const float preTilt = 0.833f * (ts - 0.5f);

        const float postCorner = 12000.0f - 6000.0f * dr;
        if (postCorner != postLowPassKey)
        {
            postLowPassKey = postCorner;
            postLowPassCoef = 1.0f - std::exp (-juce::MathConstants<float>::twoPi * std::max (postCorner, 2000.0f) / fs);
        }

        const float fPos = 1.0f + std::max (fo, 0.0f);
        const float fNeg = 1.0f + std::max (-fo, 0.0f);

        const float xL = finiteOrZero (in0[i]);
        const float xR = n > 1 ? finiteOrZero (in1[i]) : xL;
        const float x[2] = { xL, xR };
        const float mono = 0.5f * (xL + xR);
        const float g = fadeGains != nullptr ? fadeGains[i] : 1.0f;

        // Fade-attenuated samples would drag the followers down, so they are skipped.
        const bool tracked = ! needsCalibration && g > 0.05f;
        const float inv = tracked ? 1.0f / g : 1.0f;
        if (tracked)
        {
            const float m = inv * mono;
            inputMeanSquare = (1.0f - levelPole) * m * m + levelPole * inputMeanSquare;
            if (! (inputMeanSquare < runawayEnergy))
                inputMeanSquare = 0.0f;
            const float rms = std::sqrt (inputMeanSquare);
            // Steers the level towards 0.1259 RMS: an input at 0.05 asks for 2.52, and d = 0.5
            // takes half of that change, 1.76. Near silence the target is 1, so noise is not
            // pulled up.
            float target = rms > 1.0e-4f ? juce::jlimit (0.5f, 8.0f, 0.1259f / rms) : 1.0f;
            target = 1.0f + (target - 1.0f) * juce::jlimit (0.0f, 1.0f, d);
            autoGain += (target - autoGain) * kGain20;
        }

        float wet[2] = { 0.0f, 0.0f };
        for (int k = 0; k < n; ++k)
        {
            auto& s = channels[(size_t) k];
            float v = x[k] + 0.19f * s.bassShelf.process (x[k], kLow150);
            const float air = s.airLowPass.process (v, kAir11k);
            v = air + 0.85f * (v - air);

            // A non-finite state here would spoil the samples that follow, so it is cleared at
            // once; the recovery at the end of the loop can then keep dcIn.
            float u = s.dcIn.process (v, dcPole);
            if (! std::isfinite (u))
                s.dcIn.reset();
            u = finiteOrZero (u) * autoGain;

            // The deepest lows bypass both shapers and rejoin after a soft clip of their own, so
            // they do not push the bands into saturation.
            const float sub55 = s.subLowPass.process (u, kSub55);
            u -= sub55;

            u += (u - s.tiltLowPass.process (u, kTilt700)) * preTilt;

            // Emphasis before the shaper, undone after it by dividing by the same gains: fo = 1
            // doubles the highs here and halves them later, so mainly the distortion changes, not
            // the balance.
            const float focusLow = s.focusInLowPass.process (u, kFocus1200);
            u = focusLow * fNeg + (u - focusLow) * fPos;

            const float lo = s.split.process (u, splitCoefficients).low;
            // Taking the high band as the remainder makes the two bands add up to u again.
            const float hi = u - lo;

            // Each band through the anti-aliased curve; a failed step clears that band's history.
            const auto shapeBand = [&] (float s1, float& previous) {
                float y = shape (s1, previous, a, q, biasTanh);
                previous = s1;
                if (! std::isfinite (y))
                    y = previous = 0.0f;
                return y * makeupGain;
            };
            const float yLo = shapeBand (lo * preGain, s.lowPrev);
            const float yHi = shapeBand (hi * highGain, s.highPrev);
            const float highBand = s.highLowPass.process (yHi, postLowPassCoef);

            const float sub = softClip (0.8f * softClip (1.2f * sub55)) / 0.8f;
            // Removes the input normalisation. autoGain moves between targets within 0.5..8, so
            // the divisor stays clear of zero.
            float z = (sub + yLo + highBand) / autoGain;

            const float focusOut = s.focusOutLowPass.process (z, kFocus1200);
            z = focusOut / fNeg + (z - focusOut) / fPos;

            const float toneLow = s.toneLowPass.process (z, kTilt700);
            z = std::min (1.0f, tiltGain) * toneLow + (z - toneLow) / std::max (tiltGain, 0.25f);

            wet[k] = s.dcOut.process (z, dcPole);

            if (! std::isfinite (wet[k]))
            {
                wet[k] = 0.0f;
                const auto keepDcIn = s.dcIn;
                s = {};
                s.dcIn = keepDcIn;
            }
        }

        if (tracked)
        {
            const float monoWet = n > 1 ? 0.5f * (wet[0] + wet[1]) : wet[0];
            const float m = inv * mono;
            const float mw = inv * monoWet;
            // Both energies are taken without compGain, so the compensation does not chase its own
            // result.
            energyIn = (1.0f - energyPole) * m * m + energyPole * energyIn;
            energyOut = (1.0f - energyPole) * mw * mw + energyPole * energyOut;
            if (! (energyIn < runawayEnergy && energyOut < runawayEnergy))
            {
                energyIn = energyOut = 0.0f;
                compGain = 1.0f;
            }
            // The 1e-9 terms pull the ratio to 1 near silence. If the wet energy is 100 times the
            // dry, the limit turns 0.1 into 0.2 and four times the energy would remain; in the
            // loop the test below restores 0.1.
            float r = juce::jlimit (0.2f, 3.0f, std::sqrt ((energyIn + 1.0e-9f) / (energyOut + 1.0e-9f)));
            // In the feedback loop the compensation never adds more than 1.16 % of energy.
            if (spiral && r * r * energyOut > 1.0116f * energyIn)
                r = std::sqrt (energyIn / energyOut);
            compGain = compPole * compGain + (1.0f - compPole) * r;
            if (! std::isfinite (compGain))
                compGain = 1.0f;
        }

        boostGain += (boostTarget - boostGain) * kGain20;

        // act blends from dry to compensated wet, and boost applies to both.
        for (int k = 0; k < n; ++k)
            out[k][i] = ((compGain * wet[k] - x[k]) * act + x[k]) * boostGain;
    }

    fadeGains = nullptr;
}
