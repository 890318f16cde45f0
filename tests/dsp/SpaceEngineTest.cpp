/*
 * Tests the reverb engine from outside: stereo test signals are fed in blocks through a prepared
 * engine, and the recorded output is judged by energy, level, onset or exact zeros. Most
 * comparisons start from a fresh engine, so a difference between two runs comes from the settings
 * or the input alone. Buffer lengths and the mixing matrix are checked directly. At the end, an
 * adapter hands the engine with three fixed settings to the contract tests shared between engines.
 */
#include "dsp/SharedDsp.h"
#include "dsp/SpaceEngine.h"
#include "tests/dsp/EngineContract.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <vector>

namespace
{
// Sample counts written out below, such as 9600 for the 200 ms predelay, hold for this rate only.
constexpr double fs = 48000.0;
constexpr int blockSize = 512;
constexpr double pi = juce::MathConstants<double>::pi;

// Several tests fill this by position, so the field order (size, decay, diffusion, color,
// predelay, age) must stay as it is; a swap would still compile.
struct SpaceSettings
{
    float size = 0.5f;
    float decay = 0.4f;
    float diffusion = 0.0f; // the output low cut
    float color = 1.0f;
    float predelay = 0.0f;
    float age = 0.5f;
};

struct Stereo
{
    std::vector<float> left, right;

    explicit Stereo (size_t length = 0) : left (length, 0.0f), right (length, 0.0f) {}
    // Reads the left channel only, so whoever resizes a signal must keep both channels equally
    // long.
    size_t size() const { return left.size(); }
};

// Engine state carries over from block to block and remains after the call. The last block may be
// short: 20000 samples make 39 full blocks and one of 32.
Stereo run (SpaceEngine& engine, const Stereo& signal, const SpaceSettings& s)
{
    Stereo result (signal.size());
    juce::AudioBuffer<float> in (2, blockSize), out (2, blockSize);
    for (size_t start = 0; start < signal.size(); start += blockSize)
    {
        const int n = (int) std::min<size_t> (blockSize, signal.size() - start);
        // The final true avoids reallocation when the block shrinks. Old contents are not kept,
        // which is fine because the loop below overwrites every input sample.
        in.setSize (2, n, false, false, true);
        out.setSize (2, n, false, false, true);
        for (int i = 0; i < n; ++i)
        {
            in.setSample (0, i, signal.left[start + (size_t) i]);
            in.setSample (1, i, signal.right[start + (size_t) i]);
        }
        engine.process (in, out, s.size, s.decay, s.diffusion, s.color, s.predelay, s.age);
        for (int i = 0; i < n; ++i)
        {
            result.left[start + (size_t) i] = out.getSample (0, i);
            result.right[start + (size_t) i] = out.getSample (1, i);
        }
    }
    return result;
}

Stereo runFresh (const Stereo& signal, const SpaceSettings& s)
{
    SpaceEngine engine;
    engine.prepare (fs);
    return run (engine, signal, s);
}

// A fixed seed makes repeated calls return the same signal. Left and right are drawn in turn from
// one generator, so the channels differ.
Stereo noise (size_t length, float amplitude, int64_t seed = 3)
{
    juce::Random random (seed);
    Stereo s (length);
    for (size_t i = 0; i < length; ++i)
    {
        s.left[i] = (random.nextFloat() * 2.0f - 1.0f) * amplitude;
        s.right[i] = (random.nextFloat() * 2.0f - 1.0f) * amplitude;
    }
    return s;
}

Stereo withSilence (Stereo s, size_t silentSamples)
{
    s.left.resize (s.size() + silentSamples, 0.0f);
    // The left channel has already grown here, so its new length is used as is; adding the silence
    // again would make the right channel longer.
    s.right.resize (s.left.size(), 0.0f);
    return s;
}

// The range is not checked: from + count must not exceed the signal length.
double energy (const Stereo& s, size_t from, size_t count)
{
    double sum = 0.0;
    for (size_t i = from; i < from + count; ++i)
        sum += (double) s.left[i] * s.left[i] + (double) s.right[i] * s.right[i];
    return sum;
}

double rmsLeft (const Stereo& s, size_t from, size_t count)
{
    double sum = 0.0;
    for (size_t i = from; i < from + count; ++i)
        sum += (double) s.left[i] * s.left[i];
    return std::sqrt (sum / (double) count);
}

//==============================================================================
TEST (SpaceEngine, LineDiffuserAndPredelayLengthsAt48k)
{
    SpaceEngine engine;
    engine.prepare (fs);
    // ceil(2 x time x 48) + 8 + ceil(2.6 x depth x 48), e.g. line 7: 8948 + 8 + 12.
    const int lines[] = { 3370 + 8 + 14, 3965 + 8 + 12, 4493 + 8 + 17, 5319 + 8 + 13,
                          5962 + 8 + 15, 6845 + 8 + 10, 7834 + 8 + 15, 8948 + 8 + 12 };
    // ceil(time x 48) + 2.
    const int diffusers[] = { 229 + 2, 173 + 2, 612 + 2, 447 + 2, 262 + 2, 198 + 2, 538 + 2, 488 + 2 };
    for (int i = 0; i < SpaceEngine::numLines; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (engine.getLineLength (i), lines[i]);
        EXPECT_EQ (engine.getDiffuserLength (i), diffusers[i]);
    }
    // 9600 samples are the full 200 ms at 48 kHz.
    EXPECT_EQ (engine.getPredelayLength(), 9600 + 4);
}

TEST (SpaceEngine, ANonPositiveRateFallsBackTo44100)
{
    for (double rate : { 0.0, -1.0 })
    {
        SCOPED_TRACE (rate);
        SpaceEngine engine;
        engine.prepare (rate);
        EXPECT_EQ (engine.getPredelayLength(), 8820 + 4);
        EXPECT_EQ (engine.getLineLength (7), 8221 + 8 + 11); // ceil(2 x 93.2 x 44.1), ceil(2.6 x 0.095 x 44.1)
        // Only the second half is judged, leaving time for the first reverb to arrive. A NaN in it
        // would fail as well, since NaN > 0 is false.
        const auto out = run (engine, noise (4096, 0.5f), {});
        EXPECT_GT (energy (out, 2048, 2048), 0.0);
    }
}

//==============================================================================
TEST (SpaceEngine, HadamardButterflyIsOrthonormalAndItsOwnInverse)
{
    for (int j = 0; j < 8; ++j)
    {
        SCOPED_TRACE (j);
        float w[8] = {};
        // A unit impulse in slot j reads out column j of the matrix. Its entries are ±1/sqrt(8),
        // negative when k and j share an odd number of set bits: k = 3, j = 1 gives -0.354, k = 3,
        // j = 3 gives +0.354.
        w[j] = 1.0f;
        SpaceEngine::hadamard8 (w);
        for (int k = 0; k < 8; ++k)
        {
            const int commonBits = __builtin_popcount ((unsigned) (k & j));
            EXPECT_NEAR (w[k], (commonBits % 2 == 0 ? 1.0f : -1.0f) / std::sqrt (8.0f), 1.0e-7f) << "row " << k;
        }
        SpaceEngine::hadamard8 (w);
        for (int k = 0; k < 8; ++k)
            EXPECT_NEAR (w[k], k == j ? 1.0f : 0.0f, 1.0e-6f) << "row " << k;
    }
}

//==============================================================================
// Reverb time from the backward-integrated energy of the output's 1 kHz band after a
// noise burst: the time from -10 dB to -40 dB, times 2. The first 10 dB are skipped:
// they hold the burst's one unattenuated pass through the lines, which at the shortest
// decay lasts a good part of the reverb time.
double reverbTimeAt1k (const SpaceSettings& settings, double nominalSeconds)
{
    const size_t burst = (size_t) (0.2 * fs);
    // The silence outlasts the nominal decay by half a second, so the tail can fall by about 60 dB
    // and cutting it off hardly shifts the -40 dB point.
    const auto out = runFresh (withSilence (noise (burst, 0.5f), (size_t) ((nominalSeconds + 0.5) * fs)), settings);

    morvel::dsp::Svf bandPass;
    // k is the inverse of Q, so 0.25 gives a band about 250 Hz wide around 1 kHz.
    const auto c = morvel::dsp::Svf::Coefficients::make (1000.0, fs, 0.25f);
    std::vector<double> e (out.size());
    for (size_t i = 0; i < out.size(); ++i)
    {
        const double b = bandPass.process (out.left[i] + out.right[i], c).band;
        e[i] = b * b;
    }
    // The extra zero at the end lets the sum below read index i + 1 at the last sample.
    std::vector<double> backward (out.size() + 1, 0.0);
    // The index is compared and then decremented, so the body runs from the last sample down to
    // burst. Entries before burst stay zero and must not be read.
    for (size_t i = out.size(); i-- > burst;)
        backward[i] = backward[i + 1] + e[i];

    double t10 = -1.0, t40 = -1.0;
    for (size_t i = burst; i < out.size() && t40 < 0.0; ++i)
    {
        // The remaining energy can only fall with i, so the first crossing of each level is the
        // only one.
        const double db = 10.0 * std::log10 (backward[i] / backward[burst]);
        if (t10 < 0.0 && db <= -10.0)
            t10 = (double) i / fs;
        if (db <= -40.0)
            t40 = (double) i / fs;
    }
    // The 30 dB span is doubled to give the time for 60 dB. If -40 dB is never reached, the -1
    // makes the caller's ratio negative and its check fails.
    return t40 > 0.0 ? 2.0 * (t40 - t10) : -1.0;
}

TEST (SpaceEngine, DecayTimeInThe1kBandFollowsTheDecayControl)
{
    for (float decay : { 0.0f, 0.4f, 1.0f })
    {
        SCOPED_TRACE (decay);
        const double nominal = 0.3 * std::pow (66.666664, (double) decay); // 0.3 s, 1.61 s, 20 s
        SpaceSettings settings;
        settings.size = 1.0f;
        settings.decay = decay;
        const double measured = reverbTimeAt1k (settings, nominal);
        EXPECT_NEAR (measured / nominal, 1.0, 0.25) << "measured " << measured << " s";
    }
}

TEST (SpaceEngine, NeverGrowsAtFullDecayAndSize)
{
    for (float age : { 0.0f, 0.5f, 1.0f })
    {
        SCOPED_TRACE (age);
        const SpaceSettings settings { 1.0f, 1.0f, 0.0f, 1.0f, 0.0f, age };
        const size_t second = (size_t) fs;
        const auto out = runFresh (withSilence (noise (2 * second, 1.0f), 30 * second), settings);
        // The noise ends at 2 s, so this is the first window without input; from here on any rise
        // must come from the feedback itself.
        double previous = energy (out, 2 * second, second);
        for (size_t s = 3; s < 32; ++s)
        {
            const double now = energy (out, s * second, second);
            ASSERT_LE (now, previous) << "second " << s;
            previous = now;
        }
        EXPECT_LT (previous, 1.0e-3 * energy (out, 2 * second, second)); // at least 30 dB down after 30 s
    }
}

TEST (SpaceEngine, LongSilenceAtDecayZeroEndsInExactZeros)
{
    for (float age : { 0.5f, 1.0f })
    {
        SCOPED_TRACE (age);
        const SpaceSettings settings { 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, age };
        const size_t second = (size_t) fs;
        const auto out = runFresh (withSilence (noise (second, 1.0f), 10 * second), settings);
        int nonZero = 0;
        // The window opens after 8 s of silence, over 25 times the nominal 0.3 s decay.
        for (size_t i = 9 * second; i < out.size(); ++i)
            nonZero += (out.left[i] != 0.0f || out.right[i] != 0.0f) ? 1 : 0;
        EXPECT_EQ (nonZero, 0);
        // Guards against a trivial pass: an engine that outputs nothing would also end in zeros.
        EXPECT_GT (energy (out, second, second / 10), 0.0);
    }
}

//==============================================================================
TEST (SpaceEngine, PredelayMovesTheOnsetBy0To200Ms)
{
    auto onset = [] (float predelay) {
        // The click must be longer than the full predelay of 9600 samples plus the direct arrival,
        // or the onset would be missed and -1 returned.
        Stereo click (20000);
        click.left[0] = 1.0f;
        SpaceSettings settings;
        settings.predelay = predelay;
        const auto out = runFresh (click, settings);
        // Comparing with exact zero works only because the engine outputs true zeros until the
        // click arrives.
        for (size_t i = 0; i < out.size(); ++i)
            if (out.left[i] != 0.0f || out.right[i] != 0.0f)
                return (int) i;
        return -1;
    };
    // The lines' modulation moves the first arrival by at most 1.12 x 0.13 ms (7 samples).
    const int direct = onset (0.0f);
    ASSERT_GT (direct, 0);
    for (float predelay : { 0.25f, 0.5f, 1.0f })
    {
        SCOPED_TRACE (predelay);
        // Expected shifts are 2400, 4800 and 9600 samples. The tolerance covers the 7 samples of
        // modulation plus one.
        EXPECT_NEAR (onset (predelay) - direct, predelay * 9600.0f, 8.0f);
    }
}

//==============================================================================
struct LowCutCase
{
    float lowCut;
    double frequency;
};

// GoogleTest prints parameters through this operator. It has to share the namespace of LowCutCase
// to be found.
std::ostream& operator<< (std::ostream& os, const LowCutCase& c)
{
    return os << "low cut " << c.lowCut << " at " << c.frequency << " Hz";
}

// Magnitude of the Butterworth high-pass that the state-variable filter realises
// (bilinear transform, pre-warped at the corner).
double butterworthHighPass (double cornerHz, double f)
{
    // Both frequencies are warped by the same tangent, so w is exactly 1 at the corner and the
    // next line gives 1/sqrt(2), or -3.01 dB.
    const double w = std::tan (pi * f / fs) / std::tan (pi * cornerHz / fs);
    return w * w / std::sqrt ((1.0 - w * w) * (1.0 - w * w) + 2.0 * w * w);
}

class SpaceLowCut : public testing::TestWithParam<LowCutCase> {};

TEST_P (SpaceLowCut, IsASecondOrderHighPassAtItsCorner)
{
    const auto c = GetParam();
    Stereo sine ((size_t) (1.5 * fs));
    for (size_t i = 0; i < sine.size(); ++i)
        sine.left[i] = sine.right[i] = 0.25f * (float) std::sin (2.0 * pi * c.frequency * (double) i / fs);

    auto level = [&] (float lowCut) {
        SpaceSettings settings;
        settings.diffusion = lowCut;
        const auto out = runFresh (sine, settings);
        // The first second lets the reverb build up; only the steady last half second is measured.
        return rmsLeft (out, (size_t) fs, (size_t) (0.5 * fs));
    };
    // The low cut sits after the network, so both runs carry the same reverb into it.
    const double corner = 10.0 * std::pow (150.0, (double) c.lowCut);
    // A control of 0 still filters at 10 Hz, so the reference run's own loss is divided out. For
    // control 1 at 100 Hz the expected result is about -47 dB.
    const double expectedDb = 20.0 * std::log10 (butterworthHighPass (corner, c.frequency) / butterworthHighPass (10.0, c.frequency));
    EXPECT_NEAR (20.0 * std::log10 (level (c.lowCut) / level (0.0f)), expectedDb, 0.5);
}

INSTANTIATE_TEST_SUITE_P (Corners, SpaceLowCut,
                          testing::Values (LowCutCase { 1.0f, 1500.0 }, LowCutCase { 1.0f, 100.0 }, LowCutCase { 1.0f, 8000.0 },
                                           LowCutCase { 0.5f, 122.47449 }, LowCutCase { 0.5f, 1000.0 }));

//==============================================================================
TEST (SpaceEngine, ANonFiniteOrAbsurdInputLeavesTheTailUnharmed)
{
    // Besides infinity and NaN, these include finite values that overflow a float once squared, or
    // for 3e38 even when doubled.
    const float hostileValues[] = { std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(), 3.0e38f, -1.0e20f };
    SpaceSettings settings;
    // The shortest decay gives the disturbance at 0.5 s four seconds to die out before the tail is
    // compared.
    settings.decay = 0.0f;
    const auto input = noise ((size_t) (5 * fs), 0.5f);
    const auto clean = runFresh (input, settings);
    const size_t tail = (size_t) (4.5 * fs), tailLength = (size_t) (0.5 * fs);

    for (float hostile : hostileValues)
    {
        SCOPED_TRACE (hostile);
        auto poisoned = input;
        // Hits 74 samples per channel, the right one sample later than the left, across the
        // boundary between two blocks.
        for (size_t i = 24000; i < 24000 + 512; i += 7)
            poisoned.left[i] = poisoned.right[i + 1] = hostile;
        const auto out = runFresh (poisoned, settings);
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_TRUE (std::isfinite (out.left[i]) && std::isfinite (out.right[i])) << "sample " << i;
        // The noise runs to the end, so neither energy is a fading remainder, and an engine muted
        // by the bad samples would fail here.
        EXPECT_NEAR (10.0 * std::log10 (energy (out, tail, tailLength) / energy (clean, tail, tailLength)), 0.0, 1.0);
    }
}

//==============================================================================
class SpaceHarness : public morvel::test::EngineHarness
{
public:
    explicit SpaceHarness (SpaceSettings s) : settings (s) {}

    // The block size is ignored because the engine's prepare takes the rate alone.
    void prepare (double sampleRate, int) override { engine.prepare (sampleRate); }
    void reset() override { engine.reset(); }
    void process (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output) override
    {
        engine.process (input, output, settings.size, settings.decay, settings.diffusion, settings.color, settings.predelay, settings.age);
    }

private:
    SpaceEngine engine;
    SpaceSettings settings;
};

morvel::test::EngineCase spaceCase (std::string name, SpaceSettings s)
{
    // The lambda holds its own copy of the settings, since it outlives this call, and builds a new
    // harness with its own engine each time it is invoked.
    return { std::move (name), [s] { return std::make_unique<SpaceHarness> (s); }, true };
}

// The parameters' defaults; the longest, most modulated tail with the lo-fi on; the
// shortest, brightest-cut and densest one.
const bool registered = morvel::test::registerEngineCase (spaceCase ("space_default", { 0.85f, 0.6f, 0.15f, 1.0f, 0.1f, 0.5f }))
                        && morvel::test::registerEngineCase (spaceCase ("space_extreme_long", { 1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f }))
                        && morvel::test::registerEngineCase (spaceCase ("space_extreme_short", { 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f }));
} // namespace
