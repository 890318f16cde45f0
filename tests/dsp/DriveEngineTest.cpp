/*
 * Tests DriveEngine with seeded noise, silence and a sine, and registers it for the shared engine
 * contract under three knob settings. The tests that call process compare its output with the
 * input: exact equality at neutral knobs, a known gain for BOOST alone, an even level at full
 * drive and bounded output at low sample rates. Others call logCosh and shape directly and compare
 * them with the exact mathematical curves. Each test builds its own engine, so no filter or ramp
 * state passes between them.
 */
#include "dsp/DriveEngine.h"
#include "tests/dsp/EngineContract.h"
#include "tests/dsp/Measure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace
{
using morvel::test::toDb;

constexpr double sampleRate = 48000.0;
// Must stay above 480 samples, 10 ms at this rate, because the boost test measures its ramp inside
// the first block.
constexpr int blockSize = 512;

struct Knobs
{
    // The order matters: the brace initialisers below fill the knobs by position. These defaults
    // are the neutral setting, at which the engine passes its input unchanged.
    float drive = 0.0f, character = 0.0f, tone = 0.5f, focus = 0.5f, boost = 0.0f;
};

// Adapts the engine to the contract's interface. The knobs stay fixed for the harness's lifetime,
// and the block size given to prepare is not passed on.
class DriveHarness : public morvel::test::EngineHarness
{
public:
    explicit DriveHarness (Knobs k) : knobs (k) {}
    void prepare (double sr, int) override { engine->prepare (sr); }
    void reset() override { engine->reset(); }
    void process (const juce::AudioBuffer<float>& in, juce::AudioBuffer<float>& out) override
    {
        engine->process (in, out, knobs.drive, knobs.character, knobs.tone, knobs.focus, knobs.boost);
    }

private:
    std::unique_ptr<DriveEngine> engine = std::make_unique<DriveEngine>();
    Knobs knobs;
};

// Initialising this constant runs the lambda, so the cases are registered without a test having to
// call it. Each factory holds its own copy of k, as the parameter is gone by the time the factory
// runs.
const bool registered = [] {
    const auto add = [] (const char* name, Knobs k) {
        morvel::test::registerEngineCase ({ name, [k] { return std::make_unique<DriveHarness> (k); } });
    };
    add ("drive_default", { 0.4f, 0.3f, 0.5f, 0.5f, 0.0f });
    add ("drive_extreme", { 1.0f, 1.0f, 0.0f, 1.0f, 1.0f });
    add ("drive_dark_focus_low", { 1.0f, 0.0f, 1.0f, 0.0f, 0.5f });
    return true;
}();

std::unique_ptr<DriveEngine> preparedDrive()
{
    auto engine = std::make_unique<DriveEngine>();
    engine->prepare (sampleRate);
    return engine;
}

// The name becomes part of the test's name, so it must be unique and use only letters, digits and
// underscores.
struct TransparencyCase
{
    const char* name;
    int channels;
    float amplitude;
};

class DriveTransparency : public testing::TestWithParam<TransparencyCase>
{
};

TEST_P (DriveTransparency, NeutralKnobsPassTheInputBitForBit)
{
    auto engine = preparedDrive();
    const auto param = GetParam();
    juce::AudioBuffer<float> in (param.channels, blockSize), out (param.channels, blockSize);
    juce::Random random (7);
    // 100 blocks are about 1.07 s of sound, long enough for slowly drifting state to show. The
    // comparison is exact, so even a rounding error in the last bit fails.
    for (int b = 0; b < 100; ++b)
    {
        morvel::test::fillNoise (in, random, param.amplitude);
        engine->process (in, out, 0.0f, 0.0f, 0.5f, 0.5f, 0.0f);
        for (int ch = 0; ch < param.channels; ++ch)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_EQ (out.getSample (ch, i), in.getSample (ch, i)) << "block " << b << " ch " << ch << " i " << i;
    }
}

INSTANTIATE_TEST_SUITE_P (Inputs, DriveTransparency,
                          testing::Values (TransparencyCase { "stereo_loud", 2, 0.9f },
                                           TransparencyCase { "stereo_quiet", 2, 0.001f },
                                           TransparencyCase { "mono", 1, 0.5f }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (DriveEngine, BoostAloneIsAGainAfterItsRamp)
{
    for (float boost : { 0.25f, 0.5f, 1.0f })
    {
        SCOPED_TRACE (boost);
        auto engine = preparedDrive();
        // Full boost is 12 dB, and the knob is linear in decibels: 0.25 gives 3 dB and 0.5 gives 6
        // dB.
        const double expectedDb = 12.0 * boost;
        juce::AudioBuffer<float> in (2, blockSize), out (2, blockSize);
        juce::Random random (3);
        double gainDbAt10ms = 0.0;
        // 40 blocks last about 427 ms, well past the ramp. The buffers then hold the last block,
        // which the loop at the end compares.
        for (int b = 0; b < 40; ++b)
        {
            morvel::test::fillNoise (in, random, 0.3f);
            engine->process (in, out, 0.0f, 0.0f, 0.5f, 0.5f, boost);
            if (b == 0)
            {
                const int i = (int) (0.01 * sampleRate);
                gainDbAt10ms = toDb (out.getSample (0, i) / in.getSample (0, i));
            }
        }
        // A 20 ms one-pole: about 40 % of the way after 10 ms, settled after 200 ms.
        EXPECT_GT (gainDbAt10ms, 0.2 * expectedDb);
        EXPECT_LT (gainDbAt10ms, 0.7 * expectedDb);
        // The one-pole's float steps stall a few 1e-5 short of the target: within 0.001 dB.
        const double expectedGain = std::pow (10.0, expectedDb / 20.0);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_NEAR (out.getSample (ch, i), in.getSample (ch, i) * expectedGain,
                             1.2e-4 * std::abs (in.getSample (ch, i) * expectedGain));
    }
}

// DRIVE and BOOST are at their maximum, so an offset left by the biased curve would be amplified
// rather than hidden.
TEST (DriveEngine, SilenceStaysSilentWhateverTheBoost)
{
    auto engine = preparedDrive();
    juce::AudioBuffer<float> in (2, blockSize), out (2, blockSize);
    in.clear();
    engine->process (in, out, 1.0f, 0.5f, 0.2f, 0.8f, 1.0f);
    EXPECT_EQ (out.getMagnitude (0, blockSize), 0.0f);
    EXPECT_EQ (out.getMagnitude (1, blockSize), 0.0f);
}

// Covers -20 to 20 in steps of 0.001, so both the table and the range beyond 12 are tested. The
// engine is never prepared here: logCosh has to work straight after construction.
TEST (DriveEngine, LogCoshFollowsTheExactCurve)
{
    DriveEngine engine;
    double worst = 0.0;
    for (int i = -20000; i <= 20000; ++i)
    {
        const float x = (float) i * 0.001f;
        const double exact = std::log (std::cosh ((double) x));
        worst = std::max (worst, std::abs ((double) engine.logCosh (x) - exact));
    }
    EXPECT_LT (worst, 1.0e-5);

    // Just below 12 the table position can round up to its last entry.
    const float justBelow = std::nextafter (12.0f, 0.0f);
    EXPECT_NEAR (engine.logCosh (justBelow), std::log (std::cosh ((double) justBelow)), 1.0e-5);
    // The curve is even, so the negative argument must give the value of the positive one.
    EXPECT_NEAR (engine.logCosh (-justBelow), std::log (std::cosh ((double) justBelow)), 1.0e-5);
}

TEST (DriveEngine, LogCoshOfNonFiniteValuesTakesTheAsymptote)
{
    DriveEngine engine;
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ (engine.logCosh (inf), inf);
    EXPECT_EQ (engine.logCosh (-inf), inf);
    // NaN propagates (and never indexes the table); the shaper's guard turns it into 0.
    EXPECT_TRUE (std::isnan (engine.logCosh (std::numeric_limits<float>::quiet_NaN())));
    // For large x the curve is x - ln 2, and at this size the 0.69 vanishes in float rounding, so
    // the result equals the input exactly.
    EXPECT_EQ (engine.logCosh (1.0e30f), 1.0e30f);
}

// Both values are in dB relative to the harmonics' power, and audible includes the part below the
// fundamental.
struct AliasPower
{
    double audible;         // below 20 kHz
    double belowFundamental; // the inharmonic tones under the note
};

// Power of everything that is not a harmonic of hz (or DC), relative to the harmonics', in dB.
AliasPower aliasToHarmonicDb (const std::vector<float>& y, double hz)
{
    constexpr int order = 16;
    const auto power = morvel::test::powerSpectrum (y.data(), order);
    // About 0.73 Hz per bin, from 65536 points at 48 kHz.
    const double binHz = sampleRate / (1 << order);
    double harmonic = 0.0, audible = 0.0, below = 0.0;
    for (size_t k = 0; k < power.size(); ++k)
    {
        const double f = (double) k * binHz;
        // The nearest multiple of the note: with hz = 5000, f = 12000 gives 10000 and, being 2000
        // Hz away, counts as alias. Near 0 the multiple is 0, which puts DC with the harmonics.
        const double nearest = std::round (f / hz) * hz;
        // 5 kHz falls between bins, at about 6826.7, so a tone's power spreads to its neighbours.
        // Eight bins, about 5.9 Hz, on either side count as the tone.
        if (std::abs (f - nearest) <= 8.0 * binHz)
            harmonic += power[k];
        else if (f < 20000.0)
            (f < hz ? below : audible) += power[k];
    }
    return { 10.0 * std::log10 ((audible + below) / harmonic), 10.0 * std::log10 (below / harmonic) };
}

TEST (DriveEngine, AntiAliasedShaperAliasesFarLessThanPlainTanh)
{
    // A 5 kHz sine at the full-drive pre-gain (7) through the default curve (CHARACTER 0).
    constexpr double hz = 5000.0;
    constexpr float preGain = 7.0f;
    // With a = 1 the second tanh term of the plain curve drops out. Subtracting tanh (q) makes the
    // curve pass through zero for zero input.
    const float a = 1.0f, q = 0.3f, bias = std::tanh (q);
    DriveEngine engine;

    // One sample more than the spectrum's 65536 points, because the first anti-aliased one is
    // dropped below.
    const int n = (1 << 16) + 1;
    std::vector<float> antiAliased, plain;
    float previous = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const auto s = (float) (preGain * std::sin (juce::MathConstants<double>::twoPi * hz * i / sampleRate));
        // shape works on the step from the previous input to this one, so samples must be fed in
        // order and previous updated only afterwards.
        antiAliased.push_back (engine.shape (s, previous, a, q, bias));
        plain.push_back (a * (std::tanh (s + q) - bias) + (1.0f - a) * std::tanh (1.6f * s));
        previous = s;
    }
    antiAliased.erase (antiAliased.begin()); // the first sample starts from a zero history

    const auto smooth = aliasToHarmonicDb (antiAliased, hz);
    const auto harsh = aliasToHarmonicDb (plain, hz);
    // Each ratio is relative to its own harmonics, so a level difference between the two shapers
    // does not matter. 10 dB means a tenth of the alias power, 20 dB a hundredth.
    EXPECT_LT (smooth.audible, harsh.audible - 10.0) << smooth.audible << " dB against " << harsh.audible << " dB";
    EXPECT_LT (smooth.belowFundamental, harsh.belowFundamental - 20.0)
        << smooth.belowFundamental << " dB against " << harsh.belowFundamental << " dB";
}

TEST (DriveEngine, FullDriveKeepsTheLevelAcrossInputLevels)
{
    for (double levelDb : { -40.0, -30.0, -20.0, -12.0, -6.0, 0.0 })
    {
        SCOPED_TRACE (levelDb);
        auto engine = preparedDrive();
        juce::AudioBuffer<float> in (2, blockSize), out (2, blockSize);
        juce::Random random (11);
        // Uniform noise has an RMS of amplitude / sqrt(3).
        const auto amplitude = (float) (std::pow (10.0, levelDb / 20.0) * std::sqrt (3.0));
        double inSum = 0.0, outSum = 0.0;
        // 281 blocks in all; those starting before 48000 samples, 0 to 93, are skipped, which
        // leaves 187 to measure.
        for (int b = 0; b < (int) (3.0 * sampleRate / blockSize); ++b)
        {
            morvel::test::fillNoise (in, random, amplitude);
            engine->process (in, out, 1.0f, 0.0f, 0.5f, 0.5f, 0.0f);
            if (b * blockSize < sampleRate)
                continue; // the followers settle during the first second
            for (int ch = 0; ch < 2; ++ch)
            {
                // Squared RMS values of equally long blocks add up as powers, so the ratio of the
                // sums is the overall power ratio. The 2 dB allowed either way is a factor of
                // about 1.58.
                inSum += std::pow (morvel::test::rms (in.getReadPointer (ch), blockSize), 2.0);
                outSum += std::pow (morvel::test::rms (out.getReadPointer (ch), blockSize), 2.0);
            }
        }
        EXPECT_NEAR (10.0 * std::log10 (outSum / inSum), 0.0, 2.0);
    }
}

TEST (DriveEngine, LowSampleRatesKeepTheBandSplitStable)
{
    // Half the sample rate is only 2, 3 and 4 kHz here, so a split frequency not kept below it
    // could make a filter unstable. 51200 samples per rate give slow growth time to appear.
    for (double rate : { 4000.0, 6000.0, 8000.0 })
    {
        SCOPED_TRACE (rate);
        DriveEngine engine;
        engine.prepare (rate);
        juce::AudioBuffer<float> in (2, 256), out (2, 256);
        juce::Random random (5);
        float peak = 0.0f;
        for (int b = 0; b < 200; ++b)
        {
            morvel::test::fillNoise (in, random, 0.5f);
            engine.process (in, out, 1.0f, 0.5f, 0.3f, 0.7f, 0.0f);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                {
                    // Must come before the peak: std::max keeps the old peak when the new value is
                    // NaN, which would hide it.
                    ASSERT_TRUE (std::isfinite (out.getSample (ch, i)));
                    peak = std::max (peak, std::abs (out.getSample (ch, i)));
                }
        }
        // The input stays within 0.5, so this allows eight times its peak and catches growth that
        // is still finite.
        EXPECT_LT (peak, 4.0f);
    }
}
} // namespace
