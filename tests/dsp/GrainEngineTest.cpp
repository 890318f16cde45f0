#include "dsp/GrainEngine.h"
#include "tests/dsp/EngineContract.h"
#include "tests/dsp/Measure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
using morvel::test::fillNoise;

struct GrainSettings
{
    float position = 0.75f, size = 0.6745f, density = 0.55f, spray = 0.2f, warmth = 0.0f, texture = 0.75f;
    float reverseProbability = 0.0f, intervalRatio = 1.0f, regen = 0.02f;
    double bpm = 120.0;
};

void run (GrainEngine& engine, const juce::AudioBuffer<float>& in, juce::AudioBuffer<float>& out, const GrainSettings& s)
{
    engine.process (in, out, s.position, s.size, s.density, s.spray, s.warmth, s.texture,
                    s.reverseProbability, s.intervalRatio, s.regen, s.bpm);
}

class GrainHarness : public morvel::test::EngineHarness
{
public:
    explicit GrainHarness (GrainSettings s) : settings (s) {}
    void prepare (double sampleRate, int maxBlock) override { engine.prepare (sampleRate, maxBlock); }
    void reset() override { engine.reset(); }
    void process (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output) override
    {
        run (engine, input, output, settings);
    }

private:
    GrainEngine engine;
    GrainSettings settings;
};

// A grain replays what it recorded up to 50 ms + 1.5 s x position ago, a reversed one that
// far plus its own length, which SIZE 1 and the half-speed interval stretch to about a second;
// the diffusers need about 0.9 s more to let a 1e20 sample fade. These cases keep POSITION at
// 0.5 (POSITION 1 is covered by the tests below) and give hostile input 3.5 s to wash out.
morvel::test::EngineCase grainCase (std::string name, GrainSettings s)
{
    return { std::move (name), [s] { return std::make_unique<GrainHarness> (s); }, true, 3.5 };
}

GrainSettings extremeSettings()
{
    GrainSettings s;
    s.position = 0.5f;
    s.size = 1.0f;
    s.density = 1.0f;
    s.spray = 1.0f;
    s.warmth = 1.0f;
    s.texture = 1.0f;
    s.intervalRatio = 0.5f;
    s.regen = 0.4f;
    return s;
}

GrainSettings pitchUpSettings()
{
    GrainSettings s;
    s.position = 0.5f;
    s.size = 0.5f;
    s.density = 1.0f;
    s.spray = 1.0f;
    s.intervalRatio = 4.0f;
    s.regen = 0.4f;
    return s;
}

const bool registered = morvel::test::registerEngineCase (grainCase ("grain_default", GrainSettings {}))
                        && morvel::test::registerEngineCase (grainCase ("grain_extreme", extremeSettings()))
                        && morvel::test::registerEngineCase (grainCase ("grain_pitch_up", pitchUpSettings()));

// Offsets from the writer to a ring index, in [0, ring length).
double distanceBehindWriter (const GrainEngine& engine, double readPos)
{
    double d = (double) engine.writePosition() - readPos;
    if (d < 0.0)
        d += engine.ringLength();
    return d;
}
} // namespace

struct LengthCase
{
    float size;
    double bpm, sampleRate;
    double expected; // samples
};

TEST (GrainEngine, GrainLengthFollowsSizeAndClampedTempo)
{
    const LengthCase cases[] = {
        { 0.6745f, 120.0, 48000.0, 1.3896875 * 24000.0 },                 // upper formula at the joint
        { std::nextafter (0.6745f, 0.0f), 120.0, 48000.0, 1.389 * 24000.0 }, // lower formula just below it
        { 1.0f, 120.0, 48000.0, 48000.0 },                                 // two beats
        { 0.07f, 300.0, 48000.0, 96.0 },                                   // 0.01 beats at 9600 samples a beat
        { 1.0f, 0.0, 48000.0, 2.0 * 144000.0 },                            // tempo 0 counts as 20 BPM
        { 1.0f, 10.0, 48000.0, 2.0 * 144000.0 },
        { 1.0f, 1000.0, 48000.0, 2.0 * 9600.0 },                           // above 300 BPM counts as 300
        { 0.07f, 300.0, 1000.0, 4.0 },                                     // 2 samples, raised to the floor of 4
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "size " << c.size << " bpm " << c.bpm << " rate " << c.sampleRate);
        GrainEngine engine;
        engine.prepare (c.sampleRate, 512);
        EXPECT_NEAR (engine.grainLengthSamples (c.size, c.bpm), c.expected, 0.02);
    }
}

TEST (GrainEngine, SpawnIntervalAtFullDensity)
{
    // Two beats at 240 BPM are 24000 samples; density 1 gives 32 grains per length, 750 samples apart,
    // scattered by pink noise in [-1, 1) times the jitter of 0.08 + spray / 4.
    struct Case { float spray; int lowest, highest; };
    for (const auto c : { Case { 0.0f, 690, 810 }, Case { 1.0f, 502, 997 } })
    {
        SCOPED_TRACE (c.spray);
        GrainEngine engine;
        engine.setRandomSeed (7);
        engine.prepare (48000.0, 512);
        GrainSettings s;
        s.size = 1.0f;
        s.density = 1.0f;
        s.spray = c.spray;
        s.bpm = 240.0;
        ASSERT_FLOAT_EQ (engine.grainLengthSamples (s.size, s.bpm), 24000.0f);

        juce::AudioBuffer<float> in (2, 1), out (2, 1);
        juce::Random random (3);
        std::vector<int> spawns;
        for (int i = 0; i < 48000 * 6; ++i)
        {
            fillNoise (in, random, 0.5f);
            run (engine, in, out, s);
            if (engine.samplesSinceLastSpawn() == 0)
                spawns.push_back (i);
        }
        ASSERT_GT (spawns.size(), 300u);
        EXPECT_EQ (spawns.front(), 0) << "the first sample after prepare spawns";
        int lowest = std::numeric_limits<int>::max(), highest = 0;
        double sum = 0.0;
        for (size_t k = 1; k < spawns.size(); ++k)
        {
            const int interval = spawns[k] - spawns[k - 1];
            lowest = std::min (lowest, interval);
            highest = std::max (highest, interval);
            sum += interval;
        }
        EXPECT_GE (lowest, c.lowest);
        EXPECT_LE (highest, c.highest);
        EXPECT_GT (highest - lowest, 20) << "intervals are scattered";
        EXPECT_NEAR (sum / (double) (spawns.size() - 1), 750.0, 15.0);
    }
}

TEST (GrainEngine, NeverMoreThan36Voices)
{
    // Long grains at full density keep about 32 voices busy; shrinking the size then shortens the
    // spawn interval to a few samples while the long grains still play, so the limit is reached.
    GrainEngine engine;
    engine.setRandomSeed (11);
    engine.prepare (48000.0, 512);
    GrainSettings s;
    s.size = 1.0f;
    s.density = 1.0f;
    s.spray = 0.5f;
    juce::AudioBuffer<float> in (2, 16), out (2, 16);
    juce::Random random (5);
    int most = 0, spawnsWhileFull = 0;
    for (int b = 0; b < 48000 * 4 / 16; ++b)
    {
        if (b == 48000 * 2 / 16)
            s.size = 0.07f;
        fillNoise (in, random, 0.5f);
        const bool full = engine.activeVoiceCount() == GrainEngine::maxVoices;
        run (engine, in, out, s);
        const int count = engine.activeVoiceCount();
        ASSERT_LE (count, GrainEngine::maxVoices) << "block " << b;
        most = std::max (most, count);
        if (full && engine.samplesSinceLastSpawn() < 16)
            ++spawnsWhileFull;
    }
    EXPECT_EQ (most, GrainEngine::maxVoices);
    EXPECT_GT (spawnsWhileFull, 0) << "spawns were asked for while every voice played";
}

struct FastCase
{
    float intervalRatio, position;
    double bpm;
    double seconds;
};

class GrainFastGrains : public testing::TestWithParam<FastCase>
{
};

TEST_P (GrainFastGrains, NeverOvertakeTheWriterAtSprayZero)
{
    const auto c = GetParam();
    GrainEngine engine;
    engine.setRandomSeed (21);
    engine.prepare (48000.0, 512);
    GrainSettings s;
    s.position = c.position;
    s.size = 1.0f;
    s.density = 1.0f;
    s.spray = 0.0f;
    s.intervalRatio = c.intervalRatio;
    s.bpm = c.bpm;
    const float fullLength = engine.grainLengthSamples (s.size, s.bpm);

    juce::AudioBuffer<float> in (2, 1), out (2, 1);
    juce::Random random (9);
    std::vector<double> lastDistance (GrainEngine::maxVoices, 0.0);
    std::vector<float> lastPhase (GrainEngine::maxVoices, 2.0f);
    int fastGrains = 0, shortened = 0;
    for (int i = 0; i < (int) (c.seconds * 48000.0); ++i)
    {
        fillNoise (in, random, 0.5f);
        run (engine, in, out, s);
        for (int v = 0; v < GrainEngine::maxVoices; ++v)
        {
            const auto& voice = engine.voice (v);
            if (! voice.active || voice.rate <= 1.1f)
            {
                lastPhase[(size_t) v] = 2.0f;
                continue;
            }
            const double d = distanceBehindWriter (engine, voice.readPos);
            if (voice.phase > lastPhase[(size_t) v])
            {
                // The same grain as one sample ago: it closes in by rate - 1 and must stay behind
                // the writer by the three samples its four-point read reaches ahead.
                ASSERT_NEAR (lastDistance[(size_t) v] - d, voice.rate - 1.0, 1.0e-6) << "sample " << i;
                ASSERT_GE (d, 3.0) << "sample " << i;
            }
            else
            {
                ++fastGrains;
                if (voice.length < fullLength)
                    ++shortened;
                EXPECT_GE (d, voice.rate * voice.length + 0.01 * 48000.0 - voice.rate - 1.0) << "start, sample " << i;
            }
            lastDistance[(size_t) v] = d;
            lastPhase[(size_t) v] = voice.phase;
        }
    }
    EXPECT_GT (fastGrains, 10);
    if (c.intervalRatio * fullLength > engine.ringLength() - (0.25 * c.position + 0.02) * 48000.0)
    {
        EXPECT_GT (shortened, 0) << "grains too long for the ring are shortened";
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, GrainFastGrains,
                          testing::Values (FastCase { 2.0f, 0.0f, 120.0, 4.0 }, FastCase { 4.0f, 0.0f, 120.0, 4.0 },
                                           FastCase { 2.0f, 1.0f, 120.0, 4.0 }, FastCase { 4.0f, 1.0f, 120.0, 5.0 },
                                           FastCase { 4.0f, 1.0f, 20.0, 12.0 }));

TEST (GrainEngine, RegenAtFullTextureStaysBoundedThenDecaysToExactZero)
{
    // REGEN never reaches the grain cloud: the output is the cloud plus gr times the delayed line,
    // and each line sample is a soft clip (|c| <= 1), a one-pole of it, then a DC blocker, whose
    // impulse response sums to 2 in absolute value. So the regen part is at most 2 at any time.
    GrainSettings plain;
    plain.texture = 1.0f;
    plain.regen = 0.0f;
    GrainSettings regen = plain;
    regen.regen = 0.4f;

    GrainEngine withRegen, without;
    withRegen.setRandomSeed (42);
    without.setRandomSeed (42);
    withRegen.prepare (48000.0, 512);
    without.prepare (48000.0, 512);

    juce::AudioBuffer<float> in (2, 512), outRegen (2, 512), outPlain (2, 512);
    juce::Random random (1);
    constexpr int blocksPerSecond = 48000 / 512;
    std::vector<double> energyPerTenSeconds (6, 0.0);
    float largest = 0.0f;
    for (int b = 0; b < 60 * blocksPerSecond; ++b)
    {
        fillNoise (in, random, 1.0f);
        run (withRegen, in, outRegen, regen);
        run (without, in, outPlain, plain);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
            {
                const float y = outRegen.getSample (ch, i);
                ASSERT_TRUE (std::isfinite (y));
                const float part = y - outPlain.getSample (ch, i);
                largest = std::max (largest, std::abs (part));
                energyPerTenSeconds[(size_t) (b / (10 * blocksPerSecond))] += (double) part * part;
            }
    }
    EXPECT_LE (largest, 2.0f);
    EXPECT_GT (energyPerTenSeconds[1], 0.0) << "the regen path was heard";
    EXPECT_LE (energyPerTenSeconds[5], 1.5 * energyPerTenSeconds[1]) << "the regen level does not grow";

    // The two regen stages, as built, lift the loop gain to about 0.32 * 2.4 = 0.77 per 0.18 s, so
    // reaching the flush-to-zero floor from full scale takes about a minute.
    in.clear();
    int lastNonZeroBlock = -1;
    for (int b = 0; b < 120 * blocksPerSecond; ++b)
    {
        run (withRegen, in, outRegen, regen);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                if (outRegen.getSample (ch, i) != 0.0f)
                    lastNonZeroBlock = b;
    }
    EXPECT_LT (lastNonZeroBlock, 110 * blocksPerSecond) << "output is exactly zero for the last 10 s of silence";
    RecordProperty ("silence_exact_zero_after_s", std::to_string ((lastNonZeroBlock + 1) / (double) blocksPerSecond));
}

TEST (GrainEngine, SameOutputForAnyBlockSize)
{
    GrainSettings s;
    s.spray = 0.5f;
    s.density = 0.9f;
    s.intervalRatio = 2.0f;
    s.texture = 0.7f;
    s.regen = 0.4f;
    constexpr int total = 48000 * 3;
    juce::AudioBuffer<float> source (2, total);
    juce::Random random (17);
    fillNoise (source, random, 0.7f);

    auto render = [&] (int blockSize) {
        GrainEngine engine;
        engine.setRandomSeed (1234);
        engine.prepare (48000.0, 512);
        juce::AudioBuffer<float> result (2, total);
        for (int start = 0; start < total; start += blockSize)
        {
            const int n = std::min (blockSize, total - start);
            juce::AudioBuffer<float> in (2, n), out (2, n);
            for (int ch = 0; ch < 2; ++ch)
                in.copyFrom (ch, 0, source, ch, start, n);
            run (engine, in, out, s);
            for (int ch = 0; ch < 2; ++ch)
                result.copyFrom (ch, start, out, ch, 0, n);
        }
        return result;
    };

    const auto reference = render (512);
    for (int blockSize : { 1, 32 })
    {
        SCOPED_TRACE (blockSize);
        const auto other = render (blockSize);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < total; ++i)
                ASSERT_EQ (other.getSample (ch, i), reference.getSample (ch, i)) << "channel " << ch << " sample " << i;
    }
}

TEST (GrainEngine, DiffuserLevelAsBuilt)
{
    // The diffuser stage writes x + g b and outputs b - x: H(z) = ((1 + g) z^-D - 1) / (1 - g z^-D),
    // not an all-pass. Its magnitude lies between (2 + g) / (1 + g) = 1.615 and g / (1 - g) = 1.667,
    // and its mean power on white noise is (2 - g^2) / (1 - g^2), an RMS gain of 1.625 at g = 0.625.
    // Four stages in series give about 1.625^4 = 6.97: the level of full texture before WARMTH.
    const double g = GrainEngine::diffuserGain;
    const double stageGain = std::sqrt ((2.0 - g * g) / (1.0 - g * g));
    ASSERT_NEAR (stageGain, 1.625, 0.001);

    juce::Random random (99);
    std::vector<float> noise (400000);
    for (auto& x : noise)
        x = random.nextFloat() * 2.0f - 1.0f;
    auto rms = [] (const std::vector<float>& v) {
        double sum = 0.0;
        for (size_t i = 20000; i < v.size(); ++i)
            sum += (double) v[i] * v[i];
        return std::sqrt (sum / (double) (v.size() - 20000));
    };

    for (int side = 0; side < 2; ++side)
    {
        SCOPED_TRACE (side == 0 ? "left chain" : "right chain");
        std::vector<float> signal = noise;
        for (int stage = 0; stage < 4; ++stage)
        {
            GrainAllpass allpass;
            allpass.setLength (GrainEngine::diffuserLengths[(size_t) (side * 4 + stage)]);
            const double before = rms (signal);
            for (auto& x : signal)
                x = allpass.process (x, GrainEngine::diffuserGain);
            EXPECT_NEAR (rms (signal) / before, stageGain, 0.01 * stageGain) << "stage " << stage;
        }
        const double chainGain = rms (signal) / rms (noise);
        EXPECT_NEAR (chainGain, std::pow (stageGain, 4.0), 0.03 * std::pow (stageGain, 4.0));
        EXPECT_GT (chainGain, std::pow (2.625 / 1.625, 4.0));
        EXPECT_LT (chainGain, std::pow (0.625 / 0.375, 4.0));
        RecordProperty (side == 0 ? "diffuser_gain_left" : "diffuser_gain_right", std::to_string (chainGain));
    }
}

TEST (GrainEngine, ReadPositionKeepsTheDetuneFarIntoTheRing)
{
    // At 192 kHz the ring is 1.5 M samples long; a float position there moves in steps of 1/16 or
    // 1/8 sample and loses a detune of a few cents. The position must advance by the rate exactly.
    GrainEngine engine;
    engine.setRandomSeed (5);
    engine.prepare (192000.0, 512);
    GrainSettings s;
    s.spray = 1.0f;
    s.density = 1.0f;
    s.position = 0.2f;
    juce::AudioBuffer<float> in (2, 512), out (2, 512);
    juce::Random random (2);
    while (engine.writePosition() < 1100000)
    {
        fillNoise (in, random, 0.5f);
        run (engine, in, out, s);
    }

    juce::AudioBuffer<float> one (2, 1), oneOut (2, 1);
    int checked = 0;
    for (int v = 0; v < GrainEngine::maxVoices; ++v)
    {
        const auto& voice = engine.voice (v);
        if (! voice.active || voice.readPos < 262144.0 || std::abs (voice.rate - 1.0f) < 1.0e-3f)
            continue;
        const double start = voice.readPos;
        const float phase = voice.phase;
        for (int i = 0; i < 100; ++i)
            run (engine, one, oneOut, s);
        if (! voice.active || voice.phase < phase)
            continue;
        double moved = voice.readPos - start;
        if (moved < -1000.0)
            moved += engine.ringLength();
        EXPECT_NEAR (moved, 100.0 * (double) voice.rate, 1.0e-6) << "voice " << v;
        ++checked;
    }
    EXPECT_GT (checked, 0);
}

TEST (GrainEngine, NonPositiveSampleRateNeverSizesTheRing)
{
    for (double rate : { 0.0, -48000.0 })
    {
        SCOPED_TRACE (rate);
        GrainEngine engine;
        engine.prepare (rate, 512);
        EXPECT_GT (engine.ringLength(), 0);
        juce::AudioBuffer<float> in (2, 512), out (2, 512);
        juce::Random random (4);
        for (int b = 0; b < 50; ++b)
        {
            fillNoise (in, random, 0.5f);
            run (engine, in, out, GrainSettings {});
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    ASSERT_TRUE (std::isfinite (out.getSample (ch, i)));
        }
    }
}
