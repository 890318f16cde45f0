#include "tests/loop/FreezeTestRig.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using morvel::test::FreezeRig;

namespace
{
constexpr double pi = juce::MathConstants<double>::pi;
constexpr float makeUp = 5.6f;

float raisedCosine (double x)
{
    return (float) (0.5 * (1.0 - std::cos (pi * x)));
}

// A 1-bar loop at 120 BPM and 48 kHz, captured at ppq 4 with the host running from ppq -1.
FreezeRig makeCapturedBar (int blockSize, FreezeRig::Signal signal)
{
    FreezeRig rig (48000.0, blockSize);
    rig.dry = signal;
    rig.wet = signal;
    rig.params.lengthIndex = 4;
    rig.captureWhilePlaying (-1.0, 1.0);
    return rig;
}

// Index of the largest sample in [from, to).
int64_t peakIndex (const std::vector<float>& v, int64_t from, int64_t to)
{
    from = std::max<int64_t> (from, 0);
    to = std::min<int64_t> (to, (int64_t) v.size());
    return std::max_element (v.begin() + from, v.begin() + to) - v.begin();
}

class MarkerReturns : public ::testing::TestWithParam<int>
{
};

// A marker recorded at ppq 0 plays again at ppq 8, 12 and 16, to the sample.
TEST_P (MarkerReturns, OnTheBeatAtEveryCycle)
{
    const int blockSize = GetParam();
    auto rig = makeCapturedBar (blockSize, [] (int64_t i, int) { return i == 24000 ? 1.0f : 0.0f; });
    ASSERT_TRUE (rig.engine->frozen);
    rig.startRecording();
    rig.run (rig.sampleAtPpq (16.5) - rig.sample, blockSize);

    for (double beat : { 8.0, 12.0, 16.0 })
    {
        SCOPED_TRACE (beat);
        const auto expected = (int64_t) std::llround (rig.sampleAtPpq (beat)) - rig.recordStart;
        const auto peak = peakIndex (rig.output[0], expected - 2400, expected + 2400);
        EXPECT_LE (std::abs (peak - expected), 1);
        EXPECT_GT (rig.output[0][(size_t) peak], 0.9f * makeUp);
    }
    // Nothing else in the loop: away from the marker the output is silent.
    int loud = 0;
    for (size_t i = 0; i < rig.output[0].size(); ++i)
    {
        const double ppq = rig.ppqAt (rig.recordStart + (int64_t) i);
        const double fromBeat = std::abs (ppq - std::round (ppq / 4.0) * 4.0);
        if (fromBeat > 0.01 && std::abs (rig.output[0][i]) > 1.0e-3f)
            ++loud;
    }
    EXPECT_EQ (loud, 0);
}

INSTANTIATE_TEST_SUITE_P (FreezeProcessor, MarkerReturns, ::testing::Values (480, 512, 4096),
                          [] (const auto& info) { return "blocks_of_" + std::to_string (info.param); });

// After a tempo change the loop keeps its samples, is read faster in time with the host,
// and the pitch path is asked to take the speed-up back out.
TEST (FreezePlayback, TempoChangeStretchesTheLoopToTheNewTempo)
{
    auto rig = makeCapturedBar (480, [] (int64_t i, int) { return 0.1f * (float) std::sin ((double) i * 0.0432); });
    ASSERT_TRUE (rig.engine->frozen);
    rig.run (rig.sampleAtPpq (6.0) - rig.sample, 480);
    rig.setTempo (150.0);
    for (int block = 0; block < 40; ++block)
    {
        rig.step (480);
        // The position of the block's last sample within the bar that began at ppq 4.
        const double lastPpq = rig.ppqAt (rig.sample - 1);
        const double expected = 96000.0 * std::fmod (lastPpq - 4.0, 4.0) / 4.0;
        ASSERT_NEAR (rig.engine->playPosition.load(), expected, 0.05) << block;
    }
    EXPECT_EQ (rig.engine->loopLength.load(), 96000);
    EXPECT_EQ (rig.engine->tempoLoopLength.load(), 76800);
    // 12 log2(76800 / 96000) semitones, requested for the cache once settled.
    EXPECT_NEAR (rig.engine->lastRequestedPitch, 12.0 * std::log2 (0.8), 1.0e-3);
}

TEST (FreezePlayback, ReverseReadsTheWindowBackwards)
{
    FreezeRig rig (48000.0, 480);
    rig.params.lengthIndex = 4;
    rig.params.reverse = true;
    rig.captureWhilePlaying (-1.0, 1.0);
    const int64_t capture = rig.blockStart;
    rig.run (rig.sampleAtPpq (8.0) - rig.sample, 480);
    rig.startRecording();
    rig.run (96000, 480);

    // The cycle starts on the window's last sample (capture - 1) and goes down one
    // sample per sample; away from the seam it reads the window itself.
    for (int k : { 2000, 30000, 60000, 90000, 95999 })
        EXPECT_NEAR (rig.output[0][(size_t) k] / makeUp, (double) (capture - 1 - k), 0.1) << k;
}

TEST (FreezePlayback, LoopOffFadesOutOver50Milliseconds)
{
    auto rig = makeCapturedBar (480, [] (int64_t, int) { return 0.1f; });
    rig.run (9600, 480);
    rig.params.loopOn = false;
    rig.startRecording();
    rig.run (4800, 480);
    EXPECT_FALSE (rig.engine->frozen);
    // 0.56 at full level, falling by 1/2400 per sample.
    for (int j : { 0, 600, 1200, 2000 })
        EXPECT_NEAR (rig.output[0][(size_t) j], 0.56f * (1.0f - (j + 1) / 2400.0f), 1.0e-4f) << j;
    EXPECT_EQ (rig.output[0][2400], 0.0f);
    EXPECT_FALSE (rig.engine->loopOutputWritten);
}

// Stopping loop play fades out over 10 ms with a raised-cosine curve; starting again
// during the fade fades back up from where it was; after the fade a start is immediate.
TEST (FreezePlayback, PlayAndStopFadesAreRaisedCosines)
{
    const int block = 96;
    auto rig = makeCapturedBar (block, [] (int64_t, int) { return 0.1f; });
    rig.run (9600, block);
    const float level = 0.56f;
    const int fadeLength = 480;

    rig.loopPlaying = false;
    rig.startRecording();
    rig.run (3 * block, block);
    for (int j = 0; j < 3 * block; ++j)
        ASSERT_NEAR (rig.output[0][(size_t) j], level * raisedCosine (1.0 - (j + 1.0) / fadeLength), 2.0e-5f) << j;

    const double gainAtRestart = 1.0 - 3.0 * block / fadeLength;
    rig.loopPlaying = true;
    rig.output[0].clear();
    rig.run (4 * block, block);
    for (int j = 0; j < 4 * block; ++j)
    {
        const double g = std::min (1.0, gainAtRestart + (j + 1.0) / fadeLength);
        ASSERT_NEAR (rig.output[0][(size_t) j], level * raisedCosine (g), 2.0e-5f) << j;
    }

    rig.loopPlaying = false;
    rig.run (6 * block, block);
    EXPECT_FALSE (rig.engine->loopOutputWritten);
    rig.loopPlaying = true;
    rig.output[0].clear();
    rig.step (block);
    EXPECT_NEAR (rig.output[0][0], level, 1.0e-5f);
}

// A region change blends the old window into the new one over 20 ms at the same offset.
TEST (FreezePlayback, WindowChangeCrossfadesOver20Milliseconds)
{
    const int block = 480;
    FreezeRig changed (48000.0, block), reference (48000.0, block);
    for (auto* rig : { &changed, &reference })
    {
        rig->params.lengthIndex = 4;
        rig->captureWhilePlaying (-12.0, 0.0);
        rig->run (rig->sampleAtPpq (5.5) - rig->sample, block);
        rig->startRecording();
    }
    changed.params.region = 2;
    for (auto* rig : { &changed, &reference })
        rig->run (3 * block, block);
    EXPECT_EQ (changed.engine->windowOffset.load(), 96000);

    // Index-encoded: the older window reads values exactly 96000 lower.
    const int fade = 960;
    for (int j = 0; j < 3 * block; ++j)
    {
        const double weight = j < fade ? raisedCosine ((double) j / fade) : 1.0;
        const double drop = (reference.output[0][(size_t) j] - changed.output[0][(size_t) j]) / makeUp;
        ASSERT_NEAR (drop, 96000.0 * weight, 0.5) << j;
    }

    // A second change during a fade waits for the fade to end.
    changed.params.region = 3;
    changed.step (block);
    changed.params.region = 1;
    changed.step (block);
    EXPECT_EQ (changed.engine->windowOffset.load(), 2 * 96000);
    changed.step (block);
    changed.step (block);
    EXPECT_EQ (changed.engine->windowOffset.load(), 0);
}

// The loop point is continuous, forward and reverse. With history before the window the
// tail crossfades into the audio that preceded it; with less history than window + seam
// (right after start-up) the wrap is crossfaded inside the window.
struct SeamCase
{
    const char* name;
    bool reverse;
    double startPpq; // host position at the first recorded sample; the capture is at ppq 4
};

class SeamContinuity : public ::testing::TestWithParam<SeamCase>
{
};

TEST_P (SeamContinuity, NoStepAtTheLoopPoint)
{
    const auto& c = GetParam();
    const double frequency = 331.7;
    const float amplitude = 0.1f;
    FreezeRig rig (48000.0, 480);
    rig.dry = rig.wet = [frequency, amplitude] (int64_t i, int) {
        return amplitude * (float) std::sin (2.0 * pi * frequency * (double) i / 48000.0);
    };
    rig.params.drift = 0.5f;
    rig.params.reverse = c.reverse;
    rig.params.lengthIndex = 4;
    rig.captureWhilePlaying (c.startPpq, 1.0);
    ASSERT_TRUE (rig.engine->frozen);
    const int captured = rig.engine->capturedSamples;
    const bool preRoll = captured >= 96000 + 960;
    EXPECT_EQ (preRoll, c.startPpq < -1.0) << captured;
    rig.run (9600, 480);
    rig.startRecording();
    rig.run (3 * 96000, 480);

    // No sample-to-sample step larger than the sine's own slope, with a margin for the
    // drift (which changes the read speed by about 0.1 %) and for the in-window
    // crossfade between two copies of the tone.
    const double slope = makeUp * amplitude * 2.0 * pi * frequency / 48000.0;
    double steepest = 0.0;
    for (size_t i = 1; i < rig.output[0].size(); ++i)
        steepest = std::max (steepest, (double) std::abs (rig.output[0][i] - rig.output[0][i - 1]));
    EXPECT_LE (steepest, (preRoll ? 1.01 : 1.1) * slope);
}

const SeamCase seamCases[] = {
    { "forward", false, -4.0 },
    { "reverse", true, -4.0 },
    { "forward_short_history", false, -0.02 },
    { "reverse_short_history", true, -0.02 },
};

INSTANTIATE_TEST_SUITE_P (FreezeProcessor, SeamContinuity, ::testing::ValuesIn (seamCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (FreezeEnvelope, ValuesOfTheDefaultCurve)
{
    const auto& points = FreezeProcessor::defaultEnvelope;
    // Smoothstep between (0.02, 0.15) and (0.12, 0.35) at t = 0.5 gives y = 0.25.
    struct Case { float x, gain; };
    const Case cases[] = { { 0.0f, 0.0f }, { 0.02f, 0.85f }, { 0.07f, 0.75f }, { 0.12f, 0.65f },
                           { 1.0f, 0.0f }, { -0.1f, 0.0f }, { 1.5f, 0.0f } };
    for (const auto& c : cases)
        EXPECT_NEAR (FreezeProcessor::envelopeValue (c.x, points), c.gain, 1.0e-5f) << c.x;

    // Two points at the same x: the first one's level.
    auto steps = points;
    steps[2] = { 0.02f, 0.5f };
    EXPECT_NEAR (FreezeProcessor::envelopeValue (0.02f, steps), 0.85f, 1.0e-6f);
}

TEST (FreezeEnvelope, ShapesThePlayedLoop)
{
    auto rig = makeCapturedBar (480, [] (int64_t, int) { return 0.1f; });
    rig.params.envelopeOn = true;
    rig.run (rig.sampleAtPpq (8.0) - rig.sample, 480);
    rig.startRecording();
    rig.run (96000, 480);
    // Cycle positions 0.02 and 0.07 of the loop: 1920 and 6720 samples into the bar.
    EXPECT_NEAR (rig.output[0][1920], 0.56f * 0.85f, 1.0e-4f);
    EXPECT_NEAR (rig.output[0][6720], 0.56f * 0.75f, 1.0e-4f);
    EXPECT_NEAR (rig.output[0][0], 0.0f, 1.0e-4f);
}

// The 8-pole low cut: -3 dB at its 350 Hz cutoff, Butterworth slope below it.
struct LowCutCase
{
    double rate;
    double frequency;
};

class LowCutResponse : public ::testing::TestWithParam<LowCutCase>
{
};

TEST_P (LowCutResponse, MatchesAnEighthOrderButterworth)
{
    const auto c = GetParam();
    FreezeProcessor engine;
    engine.prepare (c.rate, 512);
    const int total = (int) c.rate * 2;
    juce::AudioBuffer<float> buffer (2, total);
    for (int i = 0; i < total; ++i)
        for (int ch = 0; ch < 2; ++ch)
            buffer.setSample (ch, i, 0.5f * (float) std::sin (2.0 * pi * c.frequency * i / c.rate));
    engine.processLowCut (buffer, total, true);

    double sumIn = 0.0, sumOut = 0.0;
    for (int i = total / 2; i < total; ++i)
    {
        const double in = 0.5 * std::sin (2.0 * pi * c.frequency * i / c.rate);
        sumIn += in * in;
        sumOut += (double) buffer.getSample (1, i) * buffer.getSample (1, i);
    }
    const double measured = 10.0 * std::log10 (sumOut / sumIn);
    // Bilinear design prewarped at the cutoff: |H|^2 = 1 / (1 + (tan(pi fc / fs) / tan(pi f / fs))^16).
    const double warped = std::tan (pi * 350.0 / c.rate) / std::tan (pi * c.frequency / c.rate);
    const double expected = -10.0 * std::log10 (1.0 + std::pow (warped, 16.0));
    EXPECT_NEAR (measured, expected, 0.1);
}

INSTANTIATE_TEST_SUITE_P (FreezeProcessor, LowCutResponse,
                          ::testing::Values (LowCutCase { 44100.0, 350.0 }, LowCutCase { 44100.0, 175.0 },
                                             LowCutCase { 44100.0, 2000.0 }, LowCutCase { 8000.0, 350.0 },
                                             LowCutCase { 48000.0, 350.0 }),
                          [] (const auto& info) {
                              return std::to_string ((int) info.param.frequency) + "Hz_at_"
                                     + std::to_string ((int) info.param.rate);
                          });

TEST (FreezeLowCut, SwitchingOnBlendsInOver30Milliseconds)
{
    FreezeProcessor engine;
    engine.prepare (48000.0, 512);
    // DC is removed entirely by the filter, so the output is 1 - blend weight.
    juce::AudioBuffer<float> buffer (1, 1440);
    buffer.clear();
    for (int i = 0; i < 1440; ++i)
        buffer.setSample (0, i, 1.0f);
    engine.processLowCut (buffer, 1440, true);
    EXPECT_NEAR (buffer.getSample (0, 719), 1.0f - raisedCosine (0.5), 0.02f);
    EXPECT_NEAR (buffer.getSample (0, 1439), 0.0f, 0.02f);
}

TEST (FreezePlayback, AudioPathAllocatesNothing)
{
    FreezeRig rig (48000.0, 512);
    rig.setTransport (-8.0, 120.0, true);
    rig.run (48000, 512);
    rig.params.lengthIndex = 4;
    rig.params.envelopeOn = true;
    rig.params.drift = 0.5f;
    rig.params.blend = 0.5f;
    rig.engine->lowCutEnabled = true;

    morvel::test::AllocationCounter counter;
    rig.params.loopOn = true;
    rig.run (10 * 96000, 512); // capture, refill, playback
    rig.params.region = 2;
    rig.params.lengthIndex = 3;
    rig.run (48000, 512);
    rig.loopPlaying = false;
    rig.run (4800, 512);
    rig.loopPlaying = true;
    rig.setTransport (1.0, 140.0, true); // host jump
    rig.run (48000, 512);
    rig.params.loopOn = false;
    rig.run (4800, 512);
    EXPECT_EQ (counter.count(), 0);
}
} // namespace
