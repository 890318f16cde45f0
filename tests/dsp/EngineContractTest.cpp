/*
 * Holds the list of registered engine cases and puts each through the same checks: no allocation,
 * finite output after extreme input, an unchanged floating-point control word, a bounded level and
 * a tail that reset removes. Cases arrive during static initialisation, before GoogleTest expands
 * the suite from the list. Each test then builds and prepares a fresh engine in SetUp, so no state
 * passes from one test to the next.
 */
#include "tests/dsp/EngineContract.h"
#include "tests/dsp/Measure.h"
#include "dsp/SharedDsp.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace morvel::test
{
std::vector<EngineCase>& engineCases()
{
    // Being local to the function, the list is built on the first call, so registrations from
    // other source files work in whatever order their static initialisers run.
    static std::vector<EngineCase> cases;
    return cases;
}

bool registerEngineCase (EngineCase c)
{
    engineCases().push_back (std::move (c));
    // Callers chain registrations with &&, so a false here would skip the ones that follow.
    return true;
}
} // namespace morvel::test

namespace
{
using morvel::test::EngineCase;
using morvel::test::fillNoise;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

struct BlockStats
{
    bool finite = true;
    float peak = 0.0f;
};

BlockStats stats (const juce::AudioBuffer<float>& buffer)
{
    BlockStats s;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const float v = buffer.getSample (ch, i);
            s.finite = s.finite && std::isfinite (v);
            // std::max keeps the old peak when v is NaN, so the peak alone cannot reveal one; that
            // is what the finite flag is for.
            s.peak = std::max (s.peak, std::abs (v));
        }
    return s;
}

class EngineContract : public testing::TestWithParam<EngineCase>
{
protected:
    void SetUp() override
    {
        engine = GetParam().make();
        engine->prepare (sampleRate, blockSize);
    }

    std::unique_ptr<morvel::test::EngineHarness> engine;
    juce::AudioBuffer<float> in { 2, blockSize }, out { 2, blockSize };
    // A fixed seed in the fixture gives each test the same noise on every run.
    juce::Random random { 42 };
};

TEST_P (EngineContract, ProcessAndResetAllocateNothing)
{
    for (int b = 0; b < 200; ++b)
    {
        fillNoise (in, random, 0.5f);
        // Created after the noise fill and anew for each block, so the count covers the process
        // call and a failure names the block.
        morvel::test::AllocationCounter counter;
        engine->process (in, out);
        ASSERT_EQ (counter.count(), 0) << "block " << b;
    }
    morvel::test::AllocationCounter counter;
    engine->reset();
    EXPECT_EQ (counter.count(), 0);
}

TEST_P (EngineContract, HostileInputNeverReachesTheOutput)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The values hit different limits: 1e20 overflows a float when squared, and 1e-40 is
    // subnormal. One engine takes them all in turn, so it has to recover from each before the
    // next.
    for (float hostile : { 1.0e20f, -1.0e20f, nan, inf, -inf, 1.0e-40f })
    {
        SCOPED_TRACE (hostile);
        for (int b = 0; b < 20; ++b)
        {
            fillNoise (in, random, 0.5f);
            // Every seventh sample is replaced, on alternating channels: 0 on the left, 7 on the
            // right, 14 on the left. Noise remains in between.
            for (int i = 0; i < blockSize; i += 7)
                in.setSample (i % 2, i, hostile);
            engine->process (in, out);
            ASSERT_TRUE (stats (out).finite) << "block " << b;
        }
        // Ordinary input afterwards gives ordinary, finite output again.
        const int recoveryBlocks = (int) std::ceil (GetParam().recoverySeconds * sampleRate / blockSize);
        for (int b = 0; b < recoveryBlocks; ++b)
        {
            fillNoise (in, random, 0.5f);
            engine->process (in, out);
            ASSERT_TRUE (stats (out).finite) << "recovery block " << b;
        }
        // Looks only at the last recovery block, since the level may still be high while the
        // extreme values wash out.
        EXPECT_LT (stats (out).peak, 100.0f);
    }
}

TEST_P (EngineContract, KeepsTheCallersControlWord)
{
    // An engine may change the floating-point mode while it processes, but must restore it before
    // returning, or the caller's own arithmetic would change.
    const auto before = morvel::dsp::ScopedFlushToZero::currentControlWord();
    for (int b = 0; b < 10; ++b)
    {
        fillNoise (in, random, 0.5f);
        engine->process (in, out);
        ASSERT_EQ (morvel::dsp::ScopedFlushToZero::currentControlWord(), before);
    }
}

TEST_P (EngineContract, LongNoiseStaysBoundedAndSilenceDecays)
{
    for (int b = 0; b < (int) (30 * sampleRate / blockSize); ++b)
    {
        fillNoise (in, random, 1.0f);
        engine->process (in, out);
        const auto s = stats (out);
        ASSERT_TRUE (s.finite) << "block " << b;
        ASSERT_LT (s.peak, 100.0f) << "block " << b;
    }

    in.clear();
    float tailPeak = 0.0f;
    for (int b = 0; b < (int) (60 * sampleRate / blockSize); ++b)
    {
        engine->process (in, out);
        const auto s = stats (out);
        ASSERT_TRUE (s.finite) << "silent block " << b;
        // Overwritten rather than maximised, so after the loop it holds the peak of the last
        // block, a minute into the silence.
        tailPeak = s.peak;
    }
    if (GetParam().decaysToSilence)
    {
        EXPECT_LT (tailPeak, 1.0e-4f) << "still ringing after a minute of silence";
    }
}

TEST_P (EngineContract, ResetClearsTheTail)
{
    // 100 blocks are a little over a second of noise, which gives the engine a tail to clear.
    for (int b = 0; b < 100; ++b)
    {
        fillNoise (in, random, 0.8f);
        engine->process (in, out);
    }
    engine->reset();
    in.clear();
    float peak = 0.0f;
    for (int b = 0; b < 20; ++b)
    {
        engine->process (in, out);
        peak = std::max (peak, stats (out).peak);
    }
    if (GetParam().decaysToSilence)
    {
        EXPECT_LT (peak, 1.0e-3f);
    }
    else
    {
        EXPECT_TRUE (std::isfinite (peak));
    }
}

// GoogleTest builds the test name from this, so names must be unique and hold only letters, digits
// and underscores.
std::string caseName (const testing::TestParamInfo<EngineCase>& info)
{
    return info.param.name;
}
} // namespace

// GoogleTest evaluates this list when it sets up its tests from main, after static initialisation,
// so cases from all linked source files are in it.
INSTANTIATE_TEST_SUITE_P (AllEngines, EngineContract, testing::ValuesIn (morvel::test::engineCases()), caseName);
// Lets a build that registers no engine pass instead of failing on an empty suite.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST (EngineContract);
