/*
 * Drives the vinyl engine with known signals and compares what comes out with values worked out
 * from the input: an exact delay, a gate curve, shifted pitches, silence. A test creates an
 * engine, calls prepare, then streams fixed-size blocks through process, mostly by way of
 * processBlocks; the engine keeps its state between those calls, and several tests rest on that.
 * The crackle comes back in a buffer of its own, so it can be judged apart from the processed
 * signal. VinylHarness wraps the same engine for the shared engine contract, and two knob settings
 * are registered for it.
 */
#include "dsp/VinylEngine.h"
#include "resources/Resources.h"
#include "tests/dsp/EngineContract.h"
#include "tests/dsp/Measure.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

struct VinylKnobs
{
    // The settings are filled by position in brace lists throughout the tests, so changing the
    // order of these members would silently move values to other knobs.
    float detune = 0, chorus = 0, degrade = 0, tape = 0, dustAmount = 0, dustTexture = 0;
    int mode = 0;
    bool bassMono = false;
};

// The processor adds the dust layer to its output after the chain; the harness does the same.
class VinylHarness : public morvel::test::EngineHarness
{
public:
    explicit VinylHarness (VinylKnobs k) : knobs (k) {}
    void prepare (double sr, int maxBlock) override
    {
        // bassMono is a member of the engine and not an argument of process, so it has to be
        // handed over here. The dust buffer gets its size here too, which keeps that allocation
        // out of process.
        engine->bassMono = knobs.bassMono;
        engine->prepare (sr);
        dust.setSize (2, maxBlock);
    }
    void reset() override { engine->clear(); }
    void process (const juce::AudioBuffer<float>& in, juce::AudioBuffer<float>& out) override
    {
        // The engine writes the dust to a separate buffer and leaves it out of the main output.
        // Adding it reads as many samples as out holds, so a block may be shorter than the
        // maxBlock given to prepare but not longer.
        engine->process (in, out, knobs.detune, knobs.chorus, knobs.degrade, knobs.tape, knobs.dustAmount,
                         knobs.dustTexture, knobs.mode, &dust, nullptr);
        for (int ch = 0; ch < out.getNumChannels(); ++ch)
            out.addFrom (ch, 0, dust, ch, 0, out.getNumSamples());
    }

private:
    std::unique_ptr<VinylEngine> engine = std::make_unique<VinylEngine>();
    juce::AudioBuffer<float> dust;
    VinylKnobs knobs;
};

// The lambda is called on the spot to initialise the constant, so the cases are registered during
// static initialisation, without any test having to call it.
const bool registered = [] {
    const auto add = [] (const char* name, VinylKnobs k) {
        // The factory keeps its own copy of the knobs, because it is called after add has
        // returned. Calling it builds a new harness, so no engine state passes from one run to the
        // next.
        morvel::test::registerEngineCase ({ name, [k] { return std::make_unique<VinylHarness> (k); } });
    };
    add ("vinyl_default", { 0.3f, 0.3f, 0.0f, 0.6f, 0.5f, 0.5f, 0, false });
    // The crackle follows the input, so even the DUST mode falls silent with it.
    add ("vinyl_extreme_dust", { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1, true });
    return true;
}();

// Plays one mono signal into both channels and keeps the left channel of the result. Only whole
// blocks are run: 1100 samples in blocks of 512 give 1024 processed samples and 76 zeros at the
// end, so callers pass multiples of the block size. The engine must already be prepared, and a
// second call carries on from the state the first one left.
void processBlocks (VinylEngine& engine, const std::vector<float>& input, std::vector<float>& output,
                    const VinylKnobs& k, std::vector<float>* dustOutput = nullptr, int block = blockSize)
{
    juce::AudioBuffer<float> in (2, block), out (2, block), dust (2, block);
    output.assign (input.size(), 0.0f);
    if (dustOutput != nullptr)
        dustOutput->assign (input.size(), 0.0f);
    for (size_t start = 0; start + (size_t) block <= input.size(); start += (size_t) block)
    {
        for (int ch = 0; ch < 2; ++ch)
            in.copyFrom (ch, 0, input.data() + start, block);
        // Without a dustOutput the engine gets a null dust buffer, so callers that do not ask for
        // the layer also exercise that path.
        engine.process (in, out, k.detune, k.chorus, k.degrade, k.tape, k.dustAmount, k.dustTexture, k.mode,
                        dustOutput != nullptr ? &dust : nullptr, nullptr);
        std::copy (out.getReadPointer (0), out.getReadPointer (0) + block, output.begin() + (long) start);
        if (dustOutput != nullptr)
            std::copy (dust.getReadPointer (0), dust.getReadPointer (0) + block, dustOutput->begin() + (long) start);
    }
}

// A fixed seed gives the same samples on every run, so a failure can be repeated. Values run from
// -amplitude up to just below +amplitude.
std::vector<float> noise (size_t length, float amplitude, int64_t seed)
{
    juce::Random random (seed);
    std::vector<float> x (length);
    for (auto& v : x)
        v = (random.nextFloat() * 2.0f - 1.0f) * amplitude;
    return x;
}

struct LatencyCase
{
    double rate;
    int latency;
};

class VinylLatency : public testing::TestWithParam<LatencyCase>
{
};

// With the effect knobs at zero the engine has to be a pure delay, bit for bit, so the comparison
// allows no tolerance. A filter or gain left in the path at zero would fail it.
TEST_P (VinylLatency, AllKnobsAtZeroDelayTheInputByExactlyTheLatency)
{
    const auto [rate, expected] = GetParam();
    VinylEngine engine;
    engine.prepare (rate);
    EXPECT_EQ (engine.latencySamples, expected);

    // Half a second, cut to whole blocks: at 22050 Hz that is 11025 samples, 21 blocks, 10752
    // samples. A part block would stay zero in the output and fail the comparison.
    const auto input = noise ((size_t) (rate * 0.5) / blockSize * blockSize, 0.5f, 1);
    std::vector<float> output;
    processBlocks (engine, input, output, {});

    // The 40 ms activity ramp has ended after 0.1 s; from there the output is the input, moved.
    for (size_t i = (size_t) (0.1 * rate); i < input.size(); ++i)
        ASSERT_EQ (output[i], input[i - (size_t) expected]) << "sample " << i;
}

// The expected latencies are 5 ms in whole samples with the fraction dropped: 44100 x 0.005 =
// 220.5 gives 220, and 88200 x 0.005 gives 441. The rate is turned into an int for the test name,
// since a decimal point is not allowed there.
INSTANTIATE_TEST_SUITE_P (Rates, VinylLatency,
                          testing::Values (LatencyCase { 22050.0, 110 }, LatencyCase { 44100.0, 220 },
                                           LatencyCase { 48000.0, 240 }, LatencyCase { 88200.0, 441 },
                                           LatencyCase { 96000.0, 480 }),
                          [] (const auto& info) { return std::to_string ((int) info.param.rate); });

// Switching between process and processIdle must not disturb the delay. If the idle call did not
// feed the delay line, block 40 would begin with samples left over from block 19.
TEST (VinylEngine, ProcessIdleKeepsTheDelayLineContinuous)
{
    VinylEngine engine;
    engine.prepare (sampleRate);
    const int latency = engine.latencySamples;
    const auto input = noise (blockSize * 60, 0.5f, 2);

    juce::AudioBuffer<float> in (2, blockSize), out (2, blockSize), dry (2, blockSize);
    std::vector<float> combined;
    for (int b = 0; b < 60; ++b)
    {
        for (int ch = 0; ch < 2; ++ch)
            in.copyFrom (ch, 0, input.data() + b * blockSize, blockSize);
        // Processed, idle for a while, processed again.
        const bool idle = b >= 20 && b < 40;
        if (idle)
        {
            // The counter is created just before the idle call and read right after it, so it
            // covers that call alone, which must not allocate.
            morvel::test::AllocationCounter counter;
            engine.processIdle (in, &dry);
            ASSERT_EQ (counter.count(), 0);
        }
        else
        {
            engine.process (in, out, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr);
        }
        // The idle call has no wet output, so its delayed input is taken from dry. The right
        // channel is compared here, where processBlocks looks at the left.
        const auto& result = idle ? dry : out;
        combined.insert (combined.end(), result.getReadPointer (1), result.getReadPointer (1) + blockSize);
    }
    // Block 15 lies past the start-up ramp and before the first switch, so the comparison covers
    // both changes, at blocks 20 and 40.
    for (size_t i = 15 * blockSize; i < combined.size(); ++i)
        ASSERT_EQ (combined[i], input[i - (size_t) latency]) << "sample " << i;
}

TEST (VinylEngine, TheDryOutputOfAMonoInputCopiesTheLeftChannel)
{
    VinylEngine engine;
    engine.prepare (sampleRate);
    juce::AudioBuffer<float> in (1, blockSize), out (1, blockSize), dry (2, blockSize);
    for (int b = 0; b < 4; ++b)
    {
        // The input counts upwards from 1, so a sample's value tells its position and cannot be
        // mistaken for silence. The counts stay below 2049 and are exact as floats.
        for (int i = 0; i < blockSize; ++i)
            in.setSample (0, i, (float) (b * blockSize + i + 1));
        engine.process (in, out, 0.5f, 0.5f, 0, 0.5f, 0, 0, 0, nullptr, &dry);
    }
    const int latency = engine.latencySamples;
    for (int i = 0; i < blockSize; ++i)
    {
        // dry holds the last block, which starts at sample 1536. With a latency of 240 its first
        // value is 1537 - 240 = 1297. The knobs in use are not at zero, so this also shows that
        // the effect does not leak into dry.
        ASSERT_EQ (dry.getSample (0, i), (float) (3 * blockSize + i + 1 - latency));
        ASSERT_EQ (dry.getSample (1, i), dry.getSample (0, i));
    }
}

// Runs the engine on input with full dust amount in the given mode, returning the dust layer.
std::vector<float> dustLayer (VinylEngine& engine, const std::vector<float>& input, int mode)
{
    std::vector<float> output, dust;
    processBlocks (engine, input, output, { 0, 0, 0, 0, 1.0f, 0.3f, mode }, &dust);
    return dust;
}

TEST (VinylEngine, DustGateHoldsThenReleasesAfterTheInputStops)
{
    const size_t stopAt = (size_t) sampleRate / blockSize * blockSize; // about 1 s of input
    const size_t length = stopAt + (size_t) sampleRate / blockSize * blockSize;
    std::vector<float> stopping (length, 0.5f), steady (length, 0.5f);
    std::fill (stopping.begin() + (long) stopAt, stopping.end(), 0.0f);

    // Two engines get the same input up to stopAt; one then gets silence while the other carries
    // on and serves as the reference.
    VinylEngine a, b;
    a.prepare (sampleRate);
    b.prepare (sampleRate);
    const auto gated = dustLayer (a, stopping, 1);
    const auto open = dustLayer (b, steady, 1);

    // Both read the same crackle in step, so their ratio is the gate.
    const auto gateAt = [&] (double secondsAfterStop) {
        const auto centre = stopAt + (size_t) (secondsAfterStop * sampleRate);
        double num = 0.0, den = 0.0;
        for (size_t i = centre - 24; i < centre + 24; ++i)
        {
            num += (double) gated[i] * open[i];
            den += (double) open[i] * open[i];
        }
        return den > 0.0 ? num / den : -1.0;
    };

    // The follower falls below 0.0025 after 20 ms x ln(200) = 106 ms, then holds 120 ms
    // and closes with a 25 ms time constant.
    const double closesAt = 0.02 * std::log (0.5 / 0.0025) + 0.12;
    EXPECT_NEAR (gateAt (0.0), 1.0, 1.0e-3);
    EXPECT_NEAR (gateAt (closesAt - 0.01), 1.0, 1.0e-3);
    // One time constant after closing leaves 0.368 and two leave 0.135. The gate falls by about 4
    // % within the 1 ms window, which these wider tolerances cover.
    EXPECT_NEAR (gateAt (closesAt + 0.025), std::exp (-1.0), 0.03);
    EXPECT_NEAR (gateAt (closesAt + 0.05), std::exp (-2.0), 0.02);
    double tail = 0.0;
    // Below a level of 1e-6 (about 0.31 s after closing) nothing is written any more.
    for (size_t i = stopAt + (size_t) ((closesAt + 0.35) * sampleRate); i < length; ++i)
        tail = std::max (tail, (double) std::abs (gated[i]));
    EXPECT_EQ (tail, 0.0);
    // The reference must really contain crackle after the stop, or the zero tail above would prove
    // nothing.
    EXPECT_GT (morvel::test::rms (open.data() + stopAt, (int) (0.2 * sampleRate)), 1.0e-5);
}

// Full dust amount and a steady input still give exact zeros in mode 0. JUCE leaves the contents
// of a new buffer undefined, so the engine itself has to clear the layer.
TEST (VinylEngine, DustAmountInTheDefaultModeWritesNothing)
{
    VinylEngine engine;
    engine.prepare (sampleRate);
    const auto dust = dustLayer (engine, std::vector<float> (blockSize * 100, 0.5f), 0);
    for (float v : dust)
        ASSERT_EQ (v, 0.0f);
}

struct DamagedCase
{
    const char* name;
    size_t keepBytes; // 0: no data at all
};

class VinylDamagedCrackle : public testing::TestWithParam<DamagedCase>
{
};

TEST_P (VinylDamagedCrackle, LeavesTheDustSilent)
{
    const auto dust = morvel::resources::get (morvel::resources::dustSample);
    // An empty resource would turn every case into the one without data.
    ASSERT_FALSE (dust.isEmpty());
    const auto keep = std::min (GetParam().keepBytes, dust.size);

    VinylEngine engine;
    // The source is replaced before prepare, and the frame count is read after it. A cut source
    // must give no frames at all instead of the part that could still be read.
    engine.setCrackleSource (keep > 0 ? dust.data : nullptr, keep);
    engine.prepare (sampleRate);
    EXPECT_EQ (engine.getCrackleFrames(), 0);

    std::vector<float> output, layer;
    processBlocks (engine, noise (blockSize * 100, 0.5f, 3), output, { 0.2f, 0, 0, 0, 1.0f, 0.5f, 1 }, &layer);
    for (size_t i = 0; i < layer.size(); ++i)
    {
        ASSERT_EQ (layer[i], 0.0f) << "sample " << i;
        ASSERT_TRUE (std::isfinite (output[i]));
    }
}

// The sizes fit a 44-byte header followed by 225792 frames of 4 bytes, 903212 bytes in all: 451606
// is half of that, and 903208 lacks the last frame.
INSTANTIATE_TEST_SUITE_P (Resources, VinylDamagedCrackle,
                          testing::Values (DamagedCase { "empty", 0 }, DamagedCase { "riff_only", 12 },
                                           DamagedCase { "header_cut", 30 }, DamagedCase { "header_only", 44 },
                                           DamagedCase { "half_the_data", 451606 },
                                           DamagedCase { "one_frame_short", 903208 }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (VinylEngine, TheEmbeddedCrackleDecodesWhole)
{
    VinylEngine engine;
    engine.prepare (sampleRate);
    EXPECT_EQ (engine.getCrackleFrames(), 225792);
}

TEST (VinylEngine, DetuneVoicesSitBelowOnTheLeftAndAboveOnTheRight)
{
    VinylEngine engine;
    engine.prepare (sampleRate);
    const int n = 1 << 16;
    // 0.2 s cut to whole blocks is 18 x 512 = 9216 samples. As a multiple of the block size it
    // matches a block start, so recording begins exactly there.
    const size_t settle = (size_t) (0.2 * sampleRate) / blockSize * blockSize;
    // The measured 65536 samples are 128 blocks; one more block keeps the recordings longer than
    // the length toneAmplitude reads.
    std::vector<float> input (settle + (size_t) n + blockSize);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = 0.3f * (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * (double) i / sampleRate);

    juce::AudioBuffer<float> in (2, blockSize), out (2, blockSize);
    std::vector<float> left, right;
    for (size_t start = 0; start + blockSize <= input.size(); start += blockSize)
    {
        for (int ch = 0; ch < 2; ++ch)
            in.copyFrom (ch, 0, input.data() + start, blockSize);
        engine.process (in, out, 1.0f, 0, 0, 0, 0, 0, 0, nullptr, nullptr);
        if (start >= settle)
        {
            left.insert (left.end(), out.getReadPointer (0), out.getReadPointer (0) + blockSize);
            right.insert (right.end(), out.getReadPointer (1), out.getReadPointer (1) + blockSize);
        }
    }

    // DETUNE 1: 1.6667 x 32 = 53.3 cents either way.
    const double down = 1000.0 * std::pow (2.0, -53.333 / 1200.0);
    // The two pitches are about 969.7 Hz and 1031.3 Hz.
    const double up = 1000.0 * std::pow (2.0, 53.333 / 1200.0);
    const auto level = [&] (const std::vector<float>& x, double hz) {
        return morvel::test::toDb (morvel::test::toneAmplitude (x.data(), n, hz, sampleRate));
    };
    // A shifted voice may be at most 12 dB weaker than the unshifted tone in its own channel, and
    // it must stand 30 dB above the pitch that belongs to the other side.
    EXPECT_GT (level (left, down), level (left, 1000.0) - 12.0);
    EXPECT_GT (level (right, up), level (right, 1000.0) - 12.0);
    EXPECT_GT (level (left, down), level (left, up) + 30.0);
    EXPECT_GT (level (right, up), level (right, down) + 30.0);
}

TEST (VinylEngine, RecoversAfterHugeInput)
{
    const VinylKnobs knobs { 0.5f, 0.5f, 0.5f, 0.6f, 0.5f, 0.5f, 1, true };
    // The square of 1e20 is 1e40, beyond the float range of about 3.4e38, so a squared level held
    // in a float would become infinite. Both signs are tried.
    for (float huge : { 1.0e20f, -1.0e20f })
    {
        SCOPED_TRACE (huge);
        VinylEngine hit, fresh;
        hit.prepare (sampleRate);
        fresh.prepare (sampleRate);

        auto burst = noise (blockSize * 20, 0.25f, 4);
        for (size_t i = 0; i < burst.size(); i += 3)
            burst[i] = huge;
        std::vector<float> output;
        processBlocks (hit, burst, output, knobs);
        for (float v : output)
            ASSERT_TRUE (std::isfinite (v));

        // The loudness followers had their runaway states cleared, so what is left of the burst
        // decays with their 0.3 s time constant: eight seconds later the engine sounds like one
        // that never saw it.
        const auto ordinary = noise (blockSize * 750, 0.25f, 5);
        std::vector<float> hitOut, freshOut;
        processBlocks (hit, ordinary, hitOut, knobs);
        processBlocks (fresh, ordinary, freshOut, knobs);
        const int tail = blockSize * 100;
        const double hitRms = morvel::test::rms (hitOut.data() + hitOut.size() - tail, tail);
        const double freshRms = morvel::test::rms (freshOut.data() + freshOut.size() - tail, tail);
        // hit has run 20 blocks more than fresh, so their modulation need not line up. Levels over
        // the last 100 blocks, about 1.07 s, are compared instead of samples.
        EXPECT_NEAR (morvel::test::toDb (hitRms / freshRms), 0.0, 0.5);
    }
}

TEST (VinylEngine, LowSampleRatesStayStable)
{
    // A rate of 0 must be accepted as well. Five milliseconds of it would be no samples, yet the
    // latency has to be at least 1.
    for (double rate : { 0.0, 4000.0, 8000.0 })
    {
        SCOPED_TRACE (rate);
        VinylEngine engine;
        engine.bassMono = true;
        engine.prepare (rate);
        EXPECT_GE (engine.latencySamples, 1);
        std::vector<float> output;
        processBlocks (engine, noise (256 * 200, 0.5f, 6), output, { 1, 1, 1, 1, 1, 1, 1, true }, nullptr, 256);
        for (float v : output)
        {
            ASSERT_TRUE (std::isfinite (v));
            ASSERT_LT (std::abs (v), 8.0f);
        }
    }
}
} // namespace
