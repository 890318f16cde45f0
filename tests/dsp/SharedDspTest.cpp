/*
 * Checks the shared DSP helpers one at a time against closed formulas, hand-worked values or an
 * independent recomputation. Filters, ramps and generators are created inside the test that uses
 * them and stepped in order, so none of their state carries from one test to the next. Comparison
 * is exact where bits matter, such as random state, control word and silence, and has a tolerance
 * where rounding is expected.
 */
#include "dsp/SharedDsp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using namespace morvel::dsp;

TEST (SoftClip, ValuesAtTheCornersAndBeyond)
{
    struct Case { float x, expected; };
    // The expected values fit x(27 + x²) / (27 + 9x²): 1 gives 28/36, and 3 gives 108/108 = 1, so
    // the curve meets the clamp without a step.
    const Case cases[] = {
        { 0.0f, 0.0f }, { 1.0f, 28.0f / 36.0f }, { -1.0f, -28.0f / 36.0f },
        { 3.0f, 1.0f }, { -3.0f, -1.0f }, { 1000.0f, 1.0f }, { -1000.0f, -1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.x);
        EXPECT_FLOAT_EQ (softClip (c.x), c.expected);
    }
    // EXPECT_FLOAT_EQ above accepts a few units in the last place; these two demand exactly full
    // scale at the corner and beyond it.
    EXPECT_EQ (softClip (3.0f), 1.0f);
    EXPECT_EQ (softClip (-1000.0f), -1.0f);
}

TEST (SoftClip, MonotonicBetweenTheCorners)
{
    float previous = softClip (-3.0f);
    for (float x = -2.99f; x <= 3.0f; x += 0.01f)
    {
        const float y = softClip (x);
        // The 1e-6 slack absorbs rounding near the corners, where the curve is almost flat and
        // neighbouring results may swap by a last bit.
        ASSERT_GE (y, previous - 1.0e-6f) << x;
        previous = y;
    }
}

TEST (HannWindow, TableValues)
{
    struct Case { float x, expected; };
    const Case cases[] = { { 0.0f, 0.0f }, { 0.25f, 0.5f }, { 0.5f, 1.0f }, { 0.75f, 0.5f }, { 1.0f, 0.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.x);
        EXPECT_NEAR (hannWindow (c.x), c.expected, 1.0e-6f);
    }
    // The uneven step visits 73 positions from 0 to 0.9864, so values between the round fractions
    // above are compared with the cosine formula too.
    for (float x = 0.0f; x < 1.0f; x += 0.0137f)
        EXPECT_NEAR (hannWindow (x), 0.5 * (1.0 - std::cos (2.0 * juce::MathConstants<double>::pi * x)), 2.0e-6) << x;
}

TEST (HannWindow, ConcurrentFirstCallsAgree)
{
    // The table is built on first use; many threads racing into it must all see it complete.
    std::atomic<int> wrong { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back ([&wrong] {
            // Threads only count mismatches in the atomic; the assertion waits until all are
            // joined, which also keeps the captured reference valid.
            if (std::abs (hannWindow (0.5f) - 1.0f) > 1.0e-6f || std::abs (hannWindow (0.25f) - 0.5f) > 1.0e-6f)
                ++wrong;
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ (wrong.load(), 0);
}

TEST (Xorshift, MatchesAnIndependentReference)
{
    uint32_t state = 12345;
    uint64_t reference = 12345;
    for (int i = 0; i < 10000; ++i)
    {
        // The reference works in 64 bits, so each left shift must be masked back to 32. The right
        // shift needs no mask because it cannot set higher bits.
        reference = (reference ^ (reference << 13)) & 0xFFFFFFFFull;
        reference = reference ^ (reference >> 17);
        reference = (reference ^ (reference << 5)) & 0xFFFFFFFFull;
        const float expected = (float) (double) (reference & 0x7FFFFFFFull) * 4.656613e-10f;

        const float u = xorshiftUniform (state);
        ASSERT_EQ (state, (uint32_t) reference) << i;
        ASSERT_EQ (u, expected) << i;
        ASSERT_GE (u, 0.0f);
        // One is included in the range: the top state rounds up to it, as the next test shows.
        ASSERT_LE (u, 1.0f);
    }
}

TEST (Xorshift, LargestStateRoundsUpToOne)
{
    // 2147483647 has no exact float and rounds to 2^31; the factor rounds to 2^-31, so the product
    // is exactly 1. Callers that scale this into an index must allow for it.
    EXPECT_EQ ((float) 0x7FFFFFFFu * 4.656613e-10f, 1.0f);
}

TEST (OnePole, CoefficientsAndPassThrough)
{
    EXPECT_NEAR (OnePole::coefficientForFrequency (1000.0, 48000.0), 1.0 - std::exp (-2.0 * M_PI * 1000.0 / 48000.0), 1e-7);
    // 0.01 s at 48 kHz is 480 samples, giving a coefficient of about 0.00208.
    EXPECT_NEAR (OnePole::coefficientForTime (0.01, 48000.0), 1.0 - std::exp (-1.0 / 480.0), 1e-7);

    OnePole pole;
    // With a coefficient of 1 the output equals the input. The second call, with another value,
    // shows that nothing of the first remains.
    EXPECT_FLOAT_EQ (pole.process (0.7f, 1.0f), 0.7f);
    EXPECT_FLOAT_EQ (pole.process (-0.2f, 1.0f), -0.2f);
}

TEST (DcBlocker, RemovesAConstant)
{
    DcBlocker blocker;
    float y = 0.0f;
    // A factor of 0.995 per sample over 20000 samples shrinks the initial step to about e^-100,
    // far below the tolerance.
    for (int i = 0; i < 20000; ++i)
        y = blocker.process (0.5f, 0.995f);
    EXPECT_NEAR (y, 0.0f, 1.0e-6f);
}

namespace
{
// Returns the linear gain for a unit sine: one second is run through a new filter and the peak is
// read from the output chosen by 0 (low), 1 (band) or any other number (high).
double svfGainAt (double freq, double cutoff, double sampleRate, float k, int output)
{
    const auto c = Svf::Coefficients::make (cutoff, sampleRate, k);
    Svf svf;
    double peak = 0.0;
    const int n = (int) sampleRate;
    for (int i = 0; i < n; ++i)
    {
        const float x = (float) std::sin (2.0 * M_PI * freq * i / sampleRate);
        const auto out = svf.process (x, c);
        const float y = output == 0 ? out.low : (output == 1 ? out.band : out.high);
        // The first half second is ignored so that the start-up transient cannot raise the peak.
        if (i > n / 2)
            peak = std::max (peak, (double) std::abs (y));
    }
    return peak;
}
} // namespace

TEST (Svf, ButterworthLowPassIsThreeDecibelsDownAtCutoff)
{
    for (double cutoff : { 100.0, 1000.0, 8000.0 })
    {
        SCOPED_TRACE (cutoff);
        // At the cutoff the low-pass gain is 1/k, here 1/1.4142 = 0.7071 or -3.01 dB. The 90
        // degree lag puts a sample on the crest even at 8 kHz, with just 6 samples per cycle.
        const double gainDb = 20.0 * std::log10 (svfGainAt (cutoff, cutoff, 48000.0, 1.4142135f, 0));
        EXPECT_NEAR (gainDb, -3.0103, 0.05);
    }
}

TEST (Svf, OutputsSumBackToTheInput)
{
    const float k = 0.7f;
    const auto c = Svf::Coefficients::make (1234.0, 44100.0, k);
    Svf svf;
    juce::Random random (7);
    for (int i = 0; i < 5000; ++i)
    {
        const float x = random.nextFloat() * 2.0f - 1.0f;
        const auto out = svf.process (x, c);
        // The band output must be weighted by the same k that made the coefficients, otherwise the
        // sum does not rebuild the input.
        ASSERT_NEAR (out.low + k * out.band + out.high, x, 1.0e-5f) << i;
    }
}

TEST (Svf, SilenceStaysSilent)
{
    const auto c = Svf::Coefficients::make (500.0, 48000.0, 1.4142135f);
    Svf svf;
    for (int i = 0; i < 1000; ++i)
    {
        const auto out = svf.process (0.0f, c);
        ASSERT_EQ (out.low, 0.0f);
        ASSERT_EQ (out.band, 0.0f);
        ASSERT_EQ (out.high, 0.0f);
    }
}

TEST (Svf, CutoffAboveNyquistStaysStable)
{
    for (double sampleRate : { 8000.0, 1000.0 })
    {
        // Unlimited, tan(pi x cutoff / rate) would be useless here: 20000/8000 lands on a pole at
        // 2.5 pi, and 20000/1000 on a zero at 20 pi.
        const auto c = Svf::Coefficients::make (20000.0, sampleRate, 1.4142135f);
        EXPECT_TRUE (std::isfinite (c.g));
        EXPECT_GT (c.g, 0.0f);
        Svf svf;
        float y = 0.0f;
        for (int i = 0; i < 10000; ++i)
            y = svf.process ((i % 7) < 3 ? 1.0f : -1.0f, c).low;
        EXPECT_TRUE (std::isfinite (y));
        EXPECT_LT (std::abs (y), 10.0f);
    }
}

TEST (FlushToZero, RestoresTheCallersControlWord)
{
    const auto before = ScopedFlushToZero::currentControlWord();
    {
        ScopedFlushToZero scope;
#if defined(__x86_64__)
        EXPECT_EQ (ScopedFlushToZero::currentControlWord() & 0x8040u, 0x8040u);
        // A value below the smallest normal float, about 1.18e-38. Volatile forces the
        // multiplication to happen at run time, under the changed control word.
        volatile float tiny = 1.0e-39f;
        volatile float flushed = tiny * 1.0f;
        EXPECT_EQ ((float) flushed, 0.0f);
#endif
    }
    EXPECT_EQ (ScopedFlushToZero::currentControlWord(), before);

    // An early return path restores as well.
    auto earlyReturn = [] (bool leave) {
        ScopedFlushToZero scope;
        if (leave)
            return 1;
        return 2;
    };
    earlyReturn (true);
    EXPECT_EQ (ScopedFlushToZero::currentControlWord(), before);
}

TEST (Ramps, ApproximatelyEqualTargetKeepsTheRampRunning)
{
    juce::SmoothedValue<float> ramp;
    ramp.reset (48000.0, 0.01);
    ramp.setCurrentAndTargetValue (0.0f);
    setTarget (ramp, 1.0f);
    // The ramp has 480 steps, so this leaves it at 100/480 with 380 to go. A restart by either
    // call below would leave it short of 1 after those 380.
    ramp.skip (100);
    const auto midway = ramp.getCurrentValue();
    setTarget (ramp, 1.0f);
    setTarget (ramp, std::nextafter (1.0f, 2.0f));
    EXPECT_TRUE (ramp.isSmoothing());
    EXPECT_EQ (ramp.getCurrentValue(), midway);
    ramp.skip (380);
    EXPECT_FLOAT_EQ (ramp.getCurrentValue(), 1.0f);
}

TEST (Ramps, ZeroLengthRampJumps)
{
    juce::SmoothedValue<float> ramp;
    ramp.reset (48000.0, 0.0);
    ramp.setCurrentAndTargetValue (0.0f);
    setTarget (ramp, 0.4f);
    EXPECT_EQ (ramp.getCurrentValue(), 0.4f);
    EXPECT_FALSE (ramp.isSmoothing());
}

TEST (Ramps, LengthIsFlooredSeconds)
{
    juce::SmoothedValue<float> ramp;
    ramp.reset (44100.0, 0.012); // 529.2 samples
    ramp.setCurrentAndTargetValue (0.0f);
    ramp.setTargetValue (1.0f);
    // 529.2 is cut to 529 steps: after 528 one remains, and the next skip ends the ramp.
    ramp.skip (528);
    EXPECT_TRUE (ramp.isSmoothing());
    ramp.skip (1);
    EXPECT_FALSE (ramp.isSmoothing());
}

TEST (ApproximatelyEqual, Table)
{
    struct Case { float a, b; bool equal; };
    const float inf = std::numeric_limits<float>::infinity();
    // Near zero a relative tolerance vanishes, so 1e-39 passes only through an absolute one, which
    // 1e-30 exceeds. Two infinities need plain equality because their difference is NaN.
    const Case cases[] = {
        { 1.0f, 1.0f, true }, { 1.0f, std::nextafter (1.0f, 2.0f), true }, { 1.0f, 1.001f, false },
        { 0.0f, 1.0e-39f, true }, { 0.0f, 1.0e-30f, false }, { inf, inf, true }, { inf, 1.0e30f, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.a << " vs " << c.b);
        EXPECT_EQ (approximatelyEqual (c.a, c.b), c.equal);
    }
}

TEST (CatmullRom, HitsTheSamplesFollowsALineAndWraps)
{
    // A ring holding a line, 3 + 2 i, except near its end where it wraps to the start.
    std::vector<float> ring (16);
    for (size_t i = 0; i < ring.size(); ++i)
        ring[i] = 3.0f + 2.0f * (float) i;
    struct Case { double position; float expected; };
    const Case cases[] = {
        { 5.0, 13.0f }, { 7.25, 17.5f }, { 9.5, 22.0f }, // on the line: exact between samples too
        { 15.0, 33.0f },                                 // last sample, neighbours wrapped
        { 0.0, 3.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.position);
        EXPECT_NEAR (readCatmullRom (ring.data(), (int) ring.size(), c.position), c.expected, 1.0e-5f);
    }
    // Half-way between the last and the first sample: (-p0 + 9 p1 + 9 p2 - p3) / 16 of the wrapped
    // points 14, 15, 0, 1.
    const float mid = (-ring[14] + 9.0f * ring[15] + 9.0f * ring[0] - ring[1]) / 16.0f;
    // In numbers: (-31 + 297 + 27 - 5) / 16 = 18.
    EXPECT_NEAR (readCatmullRom (ring.data(), (int) ring.size(), 15.5), mid, 1.0e-4f);
}
