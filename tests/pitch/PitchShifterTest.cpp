/*
 * Checks how the shifter blends, starts and stops, and what it passes to its backend, using a fake
 * whose output is known sample by sample. The fake records its calls in a log that the test owns,
 * so a test drives the shifter and then reads both the buffer and the log. With a constant input
 * of 1, the fake's inverted output turns each output sample into a reading of the blend gain. The
 * fixture prepares the shifter before its tests; the last test stands outside it and runs
 * unprepared.
 */
#include "pitch/PitchShifter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int rampSamples = 1200; // 25 ms at 48 kHz
constexpr int fadeSamples = 480;  // 10 ms at 48 kHz

// A delay line standing in for the stretch library: output = -input delayed by `delay`,
// so the shifted signal is told apart from the dry one. Records what it is asked.
struct FakeBackend final : morvel::pitch::Backend
{
    static constexpr int delay = 100;

    // Belongs to the test, because the fake itself is moved into the shifter. Resetting the fake
    // does not clear the counts.
    struct Log
    {
        int configures = 0, resets = 0, processCalls = 0, primes = 0, transposeCalls = 0;
        morvel::pitch::Profile profile {};
        float transpose = 0.0f;
        // An input to the fake rather than a record: while it is set, process() outputs NaN but
        // still stores its input in the delay line.
        bool produceNaN = false;
        std::vector<float> fedLeft, fedRight;
        std::vector<float> primed;
    };

    explicit FakeBackend (Log& l) : log (l) {}

    void configure (morvel::pitch::Profile p, double, int) override
    {
        ++log.configures;
        log.profile = p;
    }
    // pos stays where it is: with the whole ring at zero, any position is a valid start.
    void reset() noexcept override
    {
        ++log.resets;
        for (auto& channel : line)
            std::fill (std::begin (channel), std::end (channel), 0.0f);
    }
    void setTransposeSemitones (float s) noexcept override
    {
        ++log.transposeCalls;
        log.transpose = s;
    }
    void process (const float* const* in, float* const* out, int n) noexcept override
    {
        ++log.processCalls;
        for (int j = 0; j < n; ++j)
        {
            log.fedLeft.push_back (in[0][j]);
            log.fedRight.push_back (in[1][j]);
            for (int ch = 0; ch < 2; ++ch)
            {
                // The slot at pos holds the sample from 100 steps ago, so it is read before the
                // new input replaces it. Since out is written before in is stored, the two must
                // not share memory.
                out[ch][j] = log.produceNaN ? std::numeric_limits<float>::quiet_NaN() : -line[ch][pos];
                line[ch][pos] = in[ch][j];
            }
            pos = (pos + 1) % delay;
        }
    }
    void prime (const float* const* preRoll, int n) noexcept override
    {
        ++log.primes;
        reset();
        log.primed.assign (preRoll[0], preRoll[0] + n);
        // Only the last `delay` samples can still be heard, so a longer pre-roll loses its start.
        // With n = 100 the ring is filled exactly and pos ends where it began, so the next
        // process() call outputs preRoll[0] first, inverted; a shorter pre-roll is preceded by
        // delay - n zeros.
        for (int k = std::max (0, n - delay); k < n; ++k)
        {
            for (int ch = 0; ch < 2; ++ch)
                line[ch][pos] = preRoll[ch][k];
            pos = (pos + 1) % delay;
        }
    }
    int latency() const noexcept override { return delay; }

    Log& log;
    float line[2][delay] {};
    int pos = 0;
};

struct PitchShifterTest : ::testing::Test
{
    // Declared before the shifter because the fake keeps a reference to it: members are destroyed
    // in reverse order, so the log outlives the fake.
    FakeBackend::Log log;
    PitchShifter shifter { std::make_unique<FakeBackend> (log) };

    void SetUp() override { shifter.prepare (sampleRate, 512, false, false); }

    static juce::AudioBuffer<float> constant (int channels, int n, float value)
    {
        juce::AudioBuffer<float> b (channels, n);
        for (int ch = 0; ch < channels; ++ch)
            juce::FloatVectorOperations::fill (b.getWritePointer (ch), value, n);
        return b;
    }

    // Runs `total` samples of a constant input in blocks of `block`; returns channel 0.
    std::vector<float> runConstant (float value, float semitones, int total, int block)
    {
        std::vector<float> out;
        for (int done = 0; done < total; done += block)
        {
            auto b = constant (2, std::min (block, total - done), value);
            shifter.process (b, semitones);
            out.insert (out.end(), b.getReadPointer (0), b.getReadPointer (0) + b.getNumSamples());
        }
        return out;
    }

    // The gain of each sample, read from the output, follows the 25 ms ramp from `from` to `to`:
    // exact at block ends, linear within a block (a one-sample block has its end value).
    static void expectRamp (const std::vector<float>& out, int block, float from, float to, int skip)
    {
        // With 512-sample blocks the gain ends the first block at 512/1200 = 0.427, the second at
        // 0.853 and the third at 1, since 1536 is past the ramp. The third block therefore keeps
        // rising up to sample 1535 instead of levelling off at 1200.
        auto rampAt = [&] (int k) { return from + (to - from) * std::min (1.0f, (float) k / rampSamples); };
        for (int start = 0; start < (int) out.size(); start += block)
        {
            const int n = std::min (block, (int) out.size() - start);
            const float e0 = rampAt (start), e1 = rampAt (start + n);
            for (int j = 0; j < n; ++j)
            {
                const int k = start + j;
                // Until the fake's line has filled, w is 0 and not -1, so gainOf would read half
                // the true gain.
                if (k < skip)
                    continue;
                // Dividing by n - 1 puts e1 on the block's last sample, so the first sample of the
                // next block repeats that gain. A one-sample block would divide by zero and takes
                // e1 directly.
                const float expected = n > 1 ? e0 + (e1 - e0) * (float) j / (float) (n - 1) : e1;
                ASSERT_NEAR (gainOf (out[(size_t) k]), expected, 2.0e-6f) << "sample " << k;
            }
        }
    }

    // Blend gain recovered from out = (1 - g) x + g w with x = 1 and the fake's w = -1 once its delay is filled.
    static float gainOf (float out) { return (1.0f - out) / 2.0f; }
};
} // namespace

TEST_F (PitchShifterTest, MapsPrepareFlagsToProfilesAndReportsTheBackendLatency)
{
    struct Case { bool lowLatency, split; morvel::pitch::Profile profile; };
    const Case cases[] = {
        { false, false, morvel::pitch::Profile::standard },
        { false, true, morvel::pitch::Profile::split },
        { true, false, morvel::pitch::Profile::lowLatency },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.profile);
        shifter.prepare (sampleRate, 32, c.lowLatency, c.split);
        EXPECT_EQ (log.profile, c.profile);
        EXPECT_EQ (shifter.latencySamples, FakeBackend::delay);
        EXPECT_FALSE (shifter.isRunning());
    }
}

TEST_F (PitchShifterTest, SmallShiftsLeaveTheBufferBitIdentical)
{
    juce::Random random (3);
    for (float semitones : { 0.0f, 0.01f, -0.01f, 0.005f })
    {
        SCOPED_TRACE (semitones);
        juce::AudioBuffer<float> b (2, 512);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                b.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);
        juce::AudioBuffer<float> copy (b);
        shifter.process (b, semitones);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_EQ (b.getSample (ch, i), copy.getSample (ch, i));
    }
    // Matching output alone would not show that the backend stayed idle, so the calls are counted
    // over all four shifts.
    EXPECT_EQ (log.processCalls, 0);
}

TEST_F (PitchShifterTest, RampsInAndOutLinearlyOver25msThenStopsFeedingTheLibrary)
{
    // Past the fake's delay its output is -1 for an input of 1, so the blend reads as a gain.
    for (int block : { 512, 100, 1 })
    {
        SCOPED_TRACE (block);
        shifter.reset();
        log.processCalls = 0;
        // Reading the gain from sample 100 on needs the input to reach the backend without a
        // fade-in; otherwise w would not be -1 yet.
        auto in = runConstant (1.0f, 5.0f, rampSamples * 2, block);
        expectRamp (in, block, 0.0f, 1.0f, FakeBackend::delay);
        EXPECT_TRUE (shifter.isRunning());
        EXPECT_FLOAT_EQ (shifter.currentGain(), 1.0f);

        auto out = runConstant (1.0f, 0.0f, rampSamples + block, block);
        // Nothing is skipped here, because the fake's line is still full of ones from the ramp-in.
        expectRamp (out, block, 1.0f, 0.0f, 0);
        EXPECT_FALSE (shifter.isRunning());
        EXPECT_FLOAT_EQ (log.transpose, 5.0f) << "the ramp-out keeps the last transpose";

        const int callsAfterRamp = log.processCalls;
        auto idle = runConstant (1.0f, 0.0f, 1024, block);
        EXPECT_EQ (log.processCalls, callsAfterRamp);
        for (float v : idle)
            ASSERT_EQ (v, 1.0f);
    }
}

TEST_F (PitchShifterTest, ActivationResetsTheLibraryAndResendsOnlyRealTransposeChanges)
{
    const int resetsBefore = log.resets;
    runConstant (0.5f, 7.0f, 512, 512);
    EXPECT_EQ (log.resets, resetsBefore + 1);
    EXPECT_EQ (log.transposeCalls, 1);
    // 0.0005 semitones from the value last sent is too little to send, while 7.01 below is 0.01
    // away and goes out.
    runConstant (0.5f, 7.0005f, 512, 512);
    EXPECT_EQ (log.transposeCalls, 1);
    runConstant (0.5f, 7.01f, 512, 512);
    EXPECT_EQ (log.transposeCalls, 2);
    EXPECT_FLOAT_EQ (log.transpose, 7.01f);
    EXPECT_EQ (log.resets, resetsBefore + 1) << "no reset while running";
}

TEST_F (PitchShifterTest, MonoBufferFeedsChannelZeroToBothInputsAndWritesOnlyIt)
{
    auto b = constant (1, 512, 0.0f);
    for (int i = 0; i < 512; ++i)
        b.setSample (0, i, (float) i / 512.0f);
    shifter.process (b, 3.0f);
    ASSERT_EQ (log.fedLeft.size(), 512u);
    EXPECT_EQ (log.fedLeft, log.fedRight);
    EXPECT_FLOAT_EQ (log.fedLeft[300], 300.0f / 512.0f);

    auto three = constant (3, 64, 0.25f);
    shifter.process (three, 3.0f);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ (three.getSample (2, i), 0.25f) << "channels past the second are left alone";
}

TEST_F (PitchShifterTest, NonFiniteSamplesNeverReachTheOutputOrTheLibrary)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    runConstant (0.5f, 5.0f, 2048, 512);
    auto b = constant (2, 512, 0.5f);
    b.setSample (0, 10, nan);
    b.setSample (1, 20, inf);
    b.setSample (1, 30, -inf);
    shifter.process (b, 5.0f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            ASSERT_TRUE (std::isfinite (b.getSample (ch, i))) << ch << " " << i;
    for (size_t i = 0; i < log.fedLeft.size(); ++i)
        ASSERT_TRUE (std::isfinite (log.fedLeft[i]) && std::isfinite (log.fedRight[i])) << i;

    // A NaN from the library counts as 0, weighted by the gain: here the gain is 1.
    log.produceNaN = true;
    auto c = constant (2, 256, 0.5f);
    shifter.process (c, 5.0f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (c.getSample (ch, i), 0.0f);

    // Halfway through the ramp-out the dry half remains.
    shifter.process (c = constant (2, rampSamples / 2, 0.5f), 0.0f);
    // The gain falls from 1 to 0.5 over these 600 samples, so the last one is 0.5 * 0.5 from the
    // input plus 0.5 * 0 from the NaN that counts as 0.
    EXPECT_NEAR (c.getSample (0, rampSamples / 2 - 1), 0.25f, 1.0e-3f);
}

TEST_F (PitchShifterTest, FadeInAfterResetRampsTheInputOver10ms)
{
    for (bool fade : { true, false })
    {
        SCOPED_TRACE (fade);
        shifter.fadeInAfterReset = fade;
        shifter.reset();
        log.fedLeft.clear();
        log.fedRight.clear();
        runConstant (1.0f, 12.0f, 1024, 64);
        ASSERT_EQ (log.fedLeft.size(), 1024u);
        for (int j = 0; j < 1024; ++j)
        {
            // This fade scales what the backend is fed, separately from the blend gain: sample 0
            // is 0, sample 240 is 0.5, and from 480 on it is 1. With blocks of 64, sample 480
            // falls in the middle of a block.
            const float expected = fade ? std::min ((float) j / fadeSamples, 1.0f) : 1.0f;
            ASSERT_FLOAT_EQ (log.fedLeft[(size_t) j], expected) << j;
            ASSERT_FLOAT_EQ (log.fedRight[(size_t) j], expected) << j;
        }
    }
}

TEST_F (PitchShifterTest, RestartAlignedContinuesThePreRollAtFullGain)
{
    // Gives the check on the first fed sample its meaning: after a plain reset the input would now
    // start from 0.
    shifter.fadeInAfterReset = true;
    std::vector<float> left (FakeBackend::delay), right (FakeBackend::delay);
    for (int k = 0; k < FakeBackend::delay; ++k)
    {
        left[(size_t) k] = 0.001f * (float) (k + 1);
        right[(size_t) k] = -0.002f * (float) (k + 1);
    }
    const float* preRoll[2] = { left.data(), right.data() };
    shifter.restartAligned (preRoll, shifter.latencySamples, 5.0f);

    EXPECT_EQ (log.primes, 1);
    EXPECT_FLOAT_EQ (log.transpose, 5.0f);
    EXPECT_TRUE (shifter.isRunning());
    EXPECT_FLOAT_EQ (shifter.currentGain(), 1.0f);

    auto b = constant (2, FakeBackend::delay, 0.7f);
    shifter.process (b, 5.0f);
    for (int k = 0; k < FakeBackend::delay; ++k)
    {
        // Nothing of the 0.7 input is in the output, which holds only if the gain is 1 from the
        // first sample on.
        ASSERT_FLOAT_EQ (b.getSample (0, k), -left[(size_t) k]) << k;
        ASSERT_FLOAT_EQ (b.getSample (1, k), -right[(size_t) k]) << k;
    }
    EXPECT_FLOAT_EQ (log.fedLeft.front(), 0.7f) << "no fade-in follows an aligned restart";
}

TEST_F (PitchShifterTest, RestartAlignedFallsBackToReset)
{
    // One sample longer than the latency, so that the case asking for delay + 1 samples stays
    // inside the data.
    std::vector<float> roll (FakeBackend::delay + 1, 0.5f);
    const float* preRoll[2] = { roll.data(), roll.data() };
    struct Case { int length; float semitones; };
    const Case cases[] = { { FakeBackend::delay - 1, 5.0f }, { FakeBackend::delay + 1, 5.0f }, { FakeBackend::delay, 0.01f }, { FakeBackend::delay, -0.005f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.length << " " << c.semitones);
        runConstant (0.5f, 5.0f, 2048, 512);
        ASSERT_TRUE (shifter.isRunning());
        const int resets = log.resets;
        shifter.restartAligned (preRoll, c.length, c.semitones);
        // The fake's prime() resets as well, so the reset count alone could not tell the fallback
        // from a prime.
        EXPECT_EQ (log.primes, 0);
        EXPECT_EQ (log.resets, resets + 1);
        EXPECT_FALSE (shifter.isRunning());
        EXPECT_EQ (shifter.currentGain(), 0.0f);
    }
}

// Builds its own shifter, because the fixture's SetUp would prepare it.
TEST (PitchShifterUnprepared, DoesNothing)
{
    FakeBackend::Log log;
    PitchShifter shifter { std::make_unique<FakeBackend> (log) };
    juce::AudioBuffer<float> b (2, 64);
    b.clear();
    b.setSample (0, 3, 0.5f);
    shifter.process (b, 7.0f);
    shifter.reset();
    EXPECT_EQ (b.getSample (0, 3), 0.5f);
    EXPECT_EQ (log.processCalls + log.resets + log.configures, 0);
}
