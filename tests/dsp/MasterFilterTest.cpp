/*
 * Checks a one-knob low-pass made of two state-variable sections in series, both through its
 * coefficients and through the audio it produces. The coefficient tests recover cutoff and damping
 * from the section values, while the response test measures a settled impulse response against the
 * analytic curve. The remaining tests cover changes over time: bypass, switching, reset, extreme
 * sample rates and the end of the parameter glide. Because the filter glides towards a new value,
 * a test that needs a fixed setting first runs silence through it, which settles the glide without
 * leaving signal in the sections.
 */
#include "dsp/MasterFilter.h"
#include "tests/dsp/EngineContract.h"
#include "tests/dsp/Measure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

class MasterFilterHarness : public morvel::test::EngineHarness
{
public:
    explicit MasterFilterHarness (float v) : value (v) {}
    void prepare (double sr, int) override { filter.prepare (sr); }
    void reset() override { filter.reset(); }
    void process (const juce::AudioBuffer<float>& in, juce::AudioBuffer<float>& out) override
    {
        // The filter works in place, so the input is copied to the output first.
        out.makeCopyOf (in, true);
        filter.process (out, value);
    }

private:
    MasterFilter filter;
    float value;
};

const bool registered = [] {
    // The init-capture v = value is needed because C++17 lambdas cannot capture a structured
    // binding directly. It also gives each factory its own copy of the value.
    for (auto [name, value] : { std::pair { "master_filter_half", 0.5f }, std::pair { "master_filter_full", 1.0f } })
        morvel::test::registerEngineCase ({ name, [v = value] { return std::make_unique<MasterFilterHarness> (v); } });
    return true;
}();

TEST (MasterFilter, OffLeavesTheBufferUntouched)
{
    MasterFilter filter;
    filter.prepare (sampleRate);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::Random random (1);
    // 0.0005 shows that off is a small range above zero rather than exact zero, and -1 that
    // negative values count as off.
    for (float value : { 0.0f, 0.0005f, -1.0f })
    {
        morvel::test::fillNoise (buffer, random, 0.7f);
        juce::AudioBuffer<float> before (buffer);
        filter.process (buffer, value);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_EQ (buffer.getSample (ch, i), before.getSample (ch, i));
        EXPECT_FALSE (filter.isActive());
    }
    juce::AudioBuffer<float> cleared (2, blockSize);
    cleared.clear();
    filter.process (cleared, 0.0f);
    // JUCE drops the cleared flag as soon as a write pointer is requested, so this proves that the
    // filter did not even ask for one.
    EXPECT_TRUE (cleared.hasBeenCleared());
}

// Recovers cutoff (Hz) and damping from a section's coefficients: g = a2 / a1, 1 / a1 = 1 + g (g + k).
std::pair<double, double> cutoffAndDamping (const morvel::dsp::Svf::Coefficients& c, double rate)
{
    // With a1 = 1 / (1 + g (g + k)) and a2 = g * a1, the ratio gives g, and k follows by solving
    // for it. As g = tan (pi * fc / rate), the arctangent undoes the prewarping: g = 0.01636 at 48
    // kHz gives back 250 Hz.
    const double g = (double) c.a2 / (double) c.a1;
    const double k = (1.0 / c.a1 - 1.0) / g - g;
    return { std::atan (g) * rate / juce::MathConstants<double>::pi, k };
}

TEST (MasterFilter, FullValueSitsAt250HzWithAQOf2Point2)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        MasterFilter filter;
        filter.prepare (rate);
        const auto c = filter.computeCoefficients (1.0f);
        const auto [f1, k1] = cutoffAndDamping (c.first, rate);
        const auto [f2, k2] = cutoffAndDamping (c.second, rate);
        EXPECT_NEAR (f1, 250.0, 0.05);
        EXPECT_NEAR (f2, 250.0, 0.05);
        // The first section keeps its Butterworth damping at full value; the resonance comes from
        // the second section alone, whose Q is 2.2.
        EXPECT_NEAR (1.0 / k1, 1.0 / 1.8477458, 1.0e-4);
        EXPECT_NEAR (1.0 / k2, 2.2, 1.0e-4);
    }
    // The open end: 0.45 fs, at most 20 kHz; the fourth-order Butterworth pair of dampings.
    MasterFilter filter;
    // 0.45 * 44100 = 19845 stays below the cap, while 0.45 * 48000 = 21600 is limited to 20000.
    filter.prepare (44100.0);
    EXPECT_NEAR (filter.cutoffFor (0.0f), 19845.0f, 0.01f);
    filter.prepare (48000.0);
    EXPECT_NEAR (filter.cutoffFor (0.0f), 20000.0f, 0.01f);
    EXPECT_NEAR (MasterFilter::secondDampingFor (0.0f), 0.7654f, 1.0e-4f);
}

// The filter settled at value v: zero input until the glide and gate have ended, then an impulse.
std::vector<float> impulseResponse (double rate, float value, int length)
{
    MasterFilter filter;
    filter.prepare (rate);
    juce::AudioBuffer<float> buffer (1, blockSize);
    // About one second of silence, 93 blocks at 48 kHz.
    for (int b = 0; b < (int) (rate / blockSize); ++b)
    {
        buffer.clear();
        filter.process (buffer, value);
    }
    std::vector<float> response;
    for (int b = 0; (int) response.size() < length; ++b)
    {
        // The buffer still holds the previous output because processing is in place, so it has to
        // be cleared before every block.
        buffer.clear();
        buffer.setSample (0, 0, b == 0 ? 1.0f : 0.0f);
        filter.process (buffer, value);
        response.insert (response.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
    }
    // Whole blocks were appended, so the end may overshoot the requested length and is cut here.
    response.resize ((size_t) length);
    return response;
}

// The bilinear transform of 1 / (s^2 + k s + 1) prewarped to fc, evaluated at f.
std::complex<double> exactSection (double f, double fc, double k, double rate)
{
    const double g = std::tan (juce::MathConstants<double>::pi * fc / rate);
    const auto z = std::polar (1.0, juce::MathConstants<double>::twoPi * f / rate);
    // On the unit circle this is j * tan (pi * f / rate) / g. At f = fc it equals j, so the
    // section's gain there is 1 / k, or 2.2 for k = 1 / 2.2. At half the sample rate z + 1 is
    // zero, so f must stay below that.
    const auto s = (z - 1.0) / (z + 1.0) / g;
    return 1.0 / (s * s + k * s + 1.0);
}

TEST (MasterFilter, ResponseMatchesTheExactFourthOrderCurve)
{
    constexpr double rate = 48000.0;
    for (float value : { 0.05f, 0.25f, 0.5f, 0.75f, 1.0f })
    {
        SCOPED_TRACE (value);
        const auto h = impulseResponse (rate, value, 1 << 15);
        const double fmax = std::min (0.45 * rate, 20000.0);
        // The cutoff falls exponentially with the value: at 0.5 it is the geometric mean of 20000
        // and 250, about 2236 Hz.
        const double fc = fmax * std::pow (250.0 / fmax, (double) value);
        // The second section's Q rises with value to the power 1.5, from 1.3066 when open to 2.2
        // at full. At 0.25 it is 1.3066 + 0.8934 * 0.125 = 1.418.
        const double k2 = 1.0 / (1.3066 + 0.8934 * value * std::sqrt ((double) value));
        for (double f = 20.0; f <= 0.4 * rate; f *= 1.05)
        {
            // A direct Fourier sum at one frequency, which allows the 5 % frequency steps to fall
            // between FFT bins. The sum starts at zero because std::complex is value-initialised
            // by its default constructor.
            std::complex<double> measured;
            for (size_t n = 0; n < h.size(); ++n)
                measured += (double) h[n] * std::polar (1.0, -juce::MathConstants<double>::twoPi * f * (double) n / rate);
            const auto exact = exactSection (f, fc, 1.8477458, rate) * exactSection (f, fc, k2, rate);
            const double exactDb = morvel::test::toDb (std::abs (exact));
            if (exactDb < -90.0)
                continue; // below the float impulse response's own noise
            ASSERT_NEAR (morvel::test::toDb (std::abs (measured)), exactDb, 0.1) << f << " Hz";
        }
    }
}

TEST (MasterFilter, SwitchingOnAndOffMakesNoTransient)
{
    MasterFilter filter;
    filter.prepare (sampleRate);
    juce::AudioBuffer<float> buffer (2, blockSize);
    // phase and both previous values live outside the block loop, so a jump at a block boundary is
    // measured like any other step.
    double phase = 0.0;
    float previous = 0.0f, largestStep = 0.0f, largestInputStep = 0.0f, peak = 0.0f;
    float previousInput = 0.0f;
    for (int b = 0; b < 200; ++b)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            const auto v = (float) (0.5 * std::sin (phase));
            phase += juce::MathConstants<double>::twoPi * 100.0 / sampleRate;
            buffer.setSample (0, i, v);
            buffer.setSample (1, i, v);
            largestInputStep = std::max (largestInputStep, std::abs (v - previousInput));
            previousInput = v;
        }
        // On at 0.5 for a while, off again, on at full value, off.
        const float value = (b >= 20 && b < 80) || (b >= 120 && b < 160) ? (b < 80 ? 0.5f : 1.0f) : 0.0f;
        filter.process (buffer, value);
        for (int i = 0; i < blockSize; ++i)
        {
            const float y = buffer.getSample (0, i);
            largestStep = std::max (largestStep, std::abs (y - previous));
            peak = std::max (peak, std::abs (y));
            previous = y;
        }
    }
    // The last 40 blocks, about 427 ms, run with the value at 0, and the filter must have finished
    // switching itself off by then.
    EXPECT_FALSE (filter.isActive());
    // A 100 Hz tone under the sweep (at most +0.4 dB at the 250 Hz setting): a click would
    // move the output far faster than the tone itself does.
    EXPECT_LT (largestStep, 1.5f * largestInputStep);
    // +0.4 dB would bring the 0.5 tone to about 0.524; the limit of 0.625 leaves some margin above
    // that.
    EXPECT_LT (peak, 0.5f * 1.25f);
}

TEST (MasterFilter, ResetStopsTheFilterAndClearsItsState)
{
    MasterFilter filter;
    filter.prepare (sampleRate);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::Random random (2);
    for (int b = 0; b < 20; ++b)
    {
        morvel::test::fillNoise (buffer, random, 0.9f);
        filter.process (buffer, 1.0f);
    }
    // If the filter were not running here, the check after reset() would prove nothing.
    ASSERT_TRUE (filter.isActive());
    filter.reset();
    EXPECT_FALSE (filter.isActive());

    // Switched on again, it starts open and from the signal level: the first samples pass as they are.
    buffer.clear();
    // A constant input exposes the starting state: sections starting from zero would have to climb
    // to 0.25, whereas sections preset to the signal level hold it even while the cutoff glides
    // down.
    for (int i = 0; i < blockSize; ++i)
        buffer.setSample (0, i, 0.25f);
    filter.process (buffer, 1.0f);
    EXPECT_NEAR (buffer.getSample (0, 0), 0.25f, 1.0e-6f);
    EXPECT_NEAR (buffer.getSample (0, 10), 0.25f, 1.0e-4f);
}

TEST (MasterFilter, StaysStableAtVeryLowSampleRates)
{
    // Zero and negative rates must still give a usable filter. At 1000 Hz the open end is 0.45 *
    // 1000 = 450 Hz, still above the 250 Hz of the full setting.
    for (double rate : { -1.0, 0.0, 1000.0, 4000.0 })
    {
        SCOPED_TRACE (rate);
        MasterFilter filter;
        filter.prepare (rate);
        juce::AudioBuffer<float> buffer (2, 256);
        juce::Random random (3);
        for (int b = 0; b < 200; ++b)
        {
            morvel::test::fillNoise (buffer, random, 0.5f);
            // The value climbs from 0 to 1 over 50 blocks and then drops straight back to 0, so
            // the filter is switched off and on repeatedly.
            filter.process (buffer, (float) (b % 50) / 49.0f);
            // The bound is eight times the noise amplitude. A NaN fails it too, since comparisons
            // with NaN are false.
            for (int i = 0; i < 256; ++i)
                ASSERT_LT (std::abs (buffer.getSample (0, i)), 4.0f);
        }
    }
}
} // namespace

namespace
{
TEST (MasterFilter, ASteadyValueEndsItsGlide)
{
    // A float one-pole stalls some 1e-5 short of 0.6; the settled filter must sit on 0.6 itself
    // (a stalled glide would be 1.6e-4 off in cutoff and keep recomputing per sample).
    MasterFilter filter;
    filter.prepare (sampleRate);
    juce::AudioBuffer<float> buffer (1, blockSize);
    // 187 blocks, just under two seconds. The silence leaves the sections empty, so they can be
    // compared with the freshly constructed a and b below.
    for (int b = 0; b < (int) (2.0 * sampleRate / blockSize); ++b)
    {
        buffer.clear();
        filter.process (buffer, 0.6f);
    }
    const auto settled = filter.computeCoefficients (0.6f);
    // One impulse through the settled filter and through the exact coefficients for 0.6.
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);
    filter.process (buffer, 0.6f);
    morvel::dsp::Svf a, b;
    for (int i = 0; i < blockSize; ++i)
    {
        // The low output of the first section feeds the second, which is the series order the
        // filter itself has to follow to match within 1e-7.
        const float expected = b.process (a.process (i == 0 ? 1.0f : 0.0f, settled.first).low, settled.second).low;
        ASSERT_NEAR (buffer.getSample (0, i), expected, 1.0e-7f) << "sample " << i;
    }
}
} // namespace
