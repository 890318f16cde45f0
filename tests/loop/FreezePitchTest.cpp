#include "tests/loop/FreezeTestRig.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

using morvel::test::FreezeRig;

namespace
{
constexpr double pi = juce::MathConstants<double>::pi;
constexpr double rate = 48000.0;
constexpr int block = 480;

FreezeRig::Signal tone (double frequency)
{
    return [frequency] (int64_t i, int) { return 0.1f * (float) std::sin (2.0 * pi * frequency * (double) i / rate); };
}

// Frequency from the upward zero crossings of v[from, to), interpolated between samples.
double measuredFrequency (const std::vector<float>& v, size_t from, size_t to)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = from + 1; i < to && i < v.size(); ++i)
        if (v[i - 1] < 0.0f && v[i] >= 0.0f)
        {
            const double t = (double) (i - 1) + v[i - 1] / (v[i - 1] - v[i]);
            if (first < 0.0)
                first = t;
            last = t;
            ++crossings;
        }
    return crossings > 1 ? (crossings - 1) * rate / (last - first) : 0.0;
}

double cents (double measured, double expected)
{
    return 1200.0 * std::log2 (measured / expected);
}

// A 1-bar loop of a 330 Hz tone at 120 BPM, captured at ppq 4 with the host running.
FreezeRig makeToneLoop (double historyBeats = 4.0)
{
    FreezeRig rig (rate, block);
    rig.dry = rig.wet = tone (330.0);
    rig.params.lengthIndex = 4;
    rig.captureWhilePlaying (4.0 - historyBeats, 1.0);
    return rig;
}

// Runs blocks until the render thread has published a copy (waiting in real time between
// blocks is not needed: the render works from the frozen history alone).
bool waitForPublishedCopy (FreezeRig& rig)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    while (! rig.engine->cachePublished.load())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    return true;
}

// Frequency over the next 0.2 s, recorded from a position 0.3 beats past a bar line so no
// loop point falls inside it.
double frequencyOfNextStretch (FreezeRig& rig)
{
    const double ppq = rig.ppqAt (rig.sample);
    const double startPpq = std::floor (ppq) + 1.3;
    rig.run ((int64_t) rig.sampleAtPpq (startPpq) - rig.sample, block);
    rig.output[0].clear();
    rig.output[1].clear();
    rig.startRecording();
    rig.run ((int64_t) (0.2 * rate), block);
    rig.recording = false;
    return measuredFrequency (rig.output[0], 0, rig.output[0].size());
}

TEST (FreezePitch, LiveShifterThenCachedCopyAtPlusSeven)
{
    auto rig = makeToneLoop();
    ASSERT_TRUE (rig.engine->frozen);
    rig.run (24000, block);

    rig.params.pitch = 7.0f;
    const double expected = 330.0 * std::pow (2.0, 7.0 / 12.0);
    // The settle time: no request while the pitch has been still for less than 180 ms.
    int blocksToRequest = 0;
    while (rig.engine->lastRequestedPitch != 7.0f && blocksToRequest < 100)
    {
        rig.step (block);
        ++blocksToRequest;
    }
    EXPECT_EQ (blocksToRequest, (int) (rate * 0.18) / block + 1);

    const double live = frequencyOfNextStretch (rig);
    EXPECT_NEAR (cents (live, expected), 0.0, 5.0) << live;

    ASSERT_TRUE (waitForPublishedCopy (rig));
    EXPECT_EQ (rig.engine->cacheBlend, 0.0f);

    // Hand-over: 40 ms (1920 samples) of measuring, then a 25 ms (1200 samples) crossfade.
    rig.output[0].clear();
    rig.startRecording();
    struct Point { int blocks; float blendAtLeast, blendAtMost; int state; };
    const Point timeline[] = { { 3, 0.0f, 0.0f, 1 }, { 4, 0.0f, 0.002f, 2 }, { 5, 0.39f, 0.41f, 2 },
                               { 6, 0.79f, 0.81f, 2 }, { 7, 1.0f, 1.0f, 0 } };
    int done = 0;
    for (const auto& p : timeline)
    {
        SCOPED_TRACE (p.blocks);
        rig.run ((int64_t) (p.blocks - done) * block, block);
        done = p.blocks;
        EXPECT_GE (rig.engine->cacheBlend, p.blendAtLeast);
        EXPECT_LE (rig.engine->cacheBlend, p.blendAtMost);
        EXPECT_EQ (rig.engine->blendState, p.state);
    }
    EXPECT_EQ (rig.engine->cacheSlotInUse.load(), rig.engine->publishedSlot.load());

    // The crossfade keeps the level: every 10 ms of the hand-over within 1.5 dB of the tone.
    const auto& out = rig.output[0];
    const double toneRms = 0.1 * 5.6 / std::sqrt (2.0);
    for (size_t from = 0; from + 480 <= out.size(); from += 480)
    {
        double sum = 0.0;
        for (size_t i = from; i < from + 480; ++i)
            sum += (double) out[i] * out[i];
        EXPECT_NEAR (10.0 * std::log10 (sum / 480.0 / (toneRms * toneRms)), 0.0, 1.5) << from;
    }

    const double cached = frequencyOfNextStretch (rig);
    EXPECT_NEAR (cents (cached, expected), 0.0, 5.0) << cached;
}

TEST (FreezePitch, TempoChangeAtPitchZeroKeepsThePitch)
{
    auto rig = makeToneLoop();
    rig.run (24000, block);
    rig.setTempo (150.0);

    const double live = frequencyOfNextStretch (rig);
    EXPECT_NEAR (cents (live, 330.0), 0.0, 5.0) << live;

    ASSERT_TRUE (waitForPublishedCopy (rig));
    rig.run (10 * block, block);
    EXPECT_EQ (rig.engine->cacheBlend, 1.0f);
    const double cached = frequencyOfNextStretch (rig);
    EXPECT_NEAR (cents (cached, 330.0), 0.0, 5.0) << cached;
}

TEST (FreezePitch, RegionChangeDropsTheCachedCopy)
{
    auto rig = makeToneLoop (12.0);
    rig.params.pitch = 7.0f;
    rig.run (24000, block);
    ASSERT_TRUE (waitForPublishedCopy (rig));
    rig.run (10 * block, block);
    ASSERT_EQ (rig.engine->cacheBlend, 1.0f);

    rig.params.region = 2;
    rig.step (block);
    EXPECT_FALSE (rig.engine->cachePublished.load());
    EXPECT_EQ (rig.engine->blendState, 4); // back to the live shifter on the plain curve
    EXPECT_LT (rig.engine->cacheBlend, 1.0f);
    rig.run (2 * block, block);
    EXPECT_EQ (rig.engine->cacheBlend, 0.0f);
    rig.step (block); // the slot is released at the next block's start
    EXPECT_EQ (rig.engine->cacheSlotInUse.load(), -1);

    // The new window is asked for again once 180 ms have passed.
    EXPECT_EQ (rig.engine->lastRequestedPitch, -999.0f);
    rig.run ((int64_t) (rate * 0.2), block);
    EXPECT_EQ (rig.engine->lastRequestedPitch, 7.0f);
    ASSERT_TRUE (waitForPublishedCopy (rig));
    rig.run (10 * block, block);
    EXPECT_EQ (rig.engine->cacheBlend, 1.0f);
}

TEST (FreezePitch, OfflineHostRendersTheCopyAtTheCapture)
{
    FreezeRig rig (rate, block);
    rig.dry = rig.wet = tone (330.0);
    rig.engine->offlineRequested = true;
    rig.params.pitch = 7.0f;
    rig.params.lengthIndex = 4;
    rig.captureWhilePlaying (0.0, 1.0);
    ASSERT_TRUE (rig.engine->frozen);

    // Rendered within the capture block, on the calling thread, playing at full level.
    EXPECT_TRUE (rig.engine->offline.load());
    EXPECT_TRUE (rig.engine->cachePublished.load());
    EXPECT_EQ (rig.engine->cacheBlend, 1.0f);
    EXPECT_FALSE (rig.engine->cacheJobPending.load());
    EXPECT_EQ (rig.engine->cacheSlotInUse.load(), rig.engine->publishedSlot.load());

    rig.startRecording();
    rig.run ((int64_t) (rate * 0.3), block);
    const double f = measuredFrequency (rig.output[0], (size_t) (rate * 0.05), rig.output[0].size());
    EXPECT_NEAR (cents (f, 330.0 * std::pow (2.0, 7.0 / 12.0)), 0.0, 5.0) << f;
    EXPECT_FALSE (rig.engine->cacheJobPending.load());
}

TEST (FreezePitch, AlignedRestartAtACaptureStartsPitchedFromTheCaptureSample)
{
    FreezeRig rig (rate, block);
    rig.dry = rig.wet = tone (330.0);
    rig.params.pitch = 5.0f;
    rig.params.lengthIndex = 4;
    // The bar line falls 100 samples into a block.
    rig.setTransport (4.0 - 95720.0 / 24000.0, 120.0, true);
    rig.run (96000 - 380, block);
    rig.params.loopOn = true;
    rig.startRecording();
    rig.step (block);
    ASSERT_TRUE (rig.engine->frozen);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ (rig.output[0][(size_t) i], 0.0f) << i;
    EXPECT_NE (rig.output[0][100 + 96], 0.0f);

    rig.run ((int64_t) (rate * 0.1), block);
    const double f = measuredFrequency (rig.output[0], 200, rig.output[0].size());
    EXPECT_NEAR (cents (f, 330.0 * std::pow (2.0, 5.0 / 12.0)), 0.0, 5.0) << f;
}

TEST (FreezePitch, DestroyingTheEngineMidRenderReturnsPromptly)
{
    // 16 beats at 60 BPM: a 16 s loop whose render (three passes of dry and wet) takes
    // many seconds; the destructor must not wait for it.
    FreezeRig rig (rate, block);
    rig.dry = rig.wet = tone (330.0);
    rig.params.lengthIndex = 6;
    rig.params.pitch = 5.0f;
    rig.captureWhilePlaying (-16.0, 0.0, 60.0);
    rig.run ((int64_t) (rate * 0.2), block);
    ASSERT_EQ (rig.engine->lastRequestedPitch, 5.0f);
    std::this_thread::sleep_for (std::chrono::milliseconds (300));
    ASSERT_FALSE (rig.engine->cachePublished.load());

    const auto started = std::chrono::steady_clock::now();
    rig.engine.reset();
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_LT (std::chrono::duration_cast<std::chrono::milliseconds> (took).count(), 1500);
}

// A loop whose tone does not fit its length a whole number of times: the cached copy
// carries the playback's seam crossfade, so its loop point is as smooth as the rest.
TEST (FreezePitch, CachedCopyWrapsWithoutAStep)
{
    FreezeRig rig (rate, block);
    rig.dry = rig.wet = tone (331.7);
    rig.params.lengthIndex = 4;
    rig.params.pitch = 7.0f;
    rig.captureWhilePlaying (-8.0, 1.0);
    rig.run (24000, block);
    ASSERT_TRUE (waitForPublishedCopy (rig));
    rig.run (20 * block, block);
    ASSERT_EQ (rig.engine->cacheBlend, 1.0f);

    rig.startRecording();
    rig.run (2 * 96000, block);
    const double expected = 331.7 * std::pow (2.0, 7.0 / 12.0);
    const double slope = 0.1 * 5.6 * 2.0 * pi * expected / rate;
    double steepest = 0.0;
    for (size_t i = 1; i < rig.output[0].size(); ++i)
        steepest = std::max (steepest, (double) std::abs (rig.output[0][i] - rig.output[0][i - 1]));
    EXPECT_LE (steepest, 1.3 * slope);
}

// The offline pitch render on its own: the copy is as long as the loop, pitched, seamless.
struct RenderCase
{
    double frequency;
    float semitones;
    int length;
};

class RenderPitchShift : public ::testing::TestWithParam<RenderCase>
{
};

TEST_P (RenderPitchShift, PitchedSeamlessCopyOfTheLoop)
{
    const auto c = GetParam();
    juce::AudioBuffer<float> loop (2, c.length);
    for (int i = 0; i < c.length; ++i)
        for (int ch = 0; ch < 2; ++ch)
            loop.setSample (ch, i, 0.2f * (float) std::sin (2.0 * pi * c.frequency * i / rate));
    ASSERT_TRUE (FreezeProcessor::renderPitchShift (loop, c.semitones, rate, [] { return false; }));
    ASSERT_EQ (loop.getNumSamples(), c.length);

    std::vector<float> twice;
    for (int r = 0; r < 2; ++r)
        for (int i = 0; i < c.length; ++i)
            twice.push_back (loop.getSample (0, i));
    const double expected = c.frequency * std::pow (2.0, c.semitones / 12.0);
    const double f = measuredFrequency (twice, 0, twice.size());
    EXPECT_NEAR (cents (f, expected), 0.0, 5.0) << f;

    // Played in a loop, the wrap is no steeper than the shifted tone itself.
    const double slope = 0.2 * 2.0 * pi * expected / rate;
    EXPECT_LE (std::abs (loop.getSample (0, 0) - loop.getSample (0, c.length - 1)), 1.5 * slope);
}

INSTANTIATE_TEST_SUITE_P (FreezeProcessor, RenderPitchShift,
                          ::testing::Values (RenderCase { 330.0, 7.0f, 96000 }, RenderCase { 330.0, -12.0f, 48000 },
                                             RenderCase { 480.0, 3.5f, 20000 }),
                          [] (const auto& info) {
                              const auto& c = info.param;
                              return std::to_string ((int) c.frequency) + "Hz_" + (c.semitones < 0 ? "minus" : "plus")
                                     + std::to_string ((int) std::abs (c.semitones * 10)) + "tenths_"
                                     + std::to_string (c.length);
                          });

TEST (RenderPitchShiftEdges, SilenceAndAbort)
{
    juce::AudioBuffer<float> silent (2, 20000);
    silent.clear();
    int asked = 0;
    EXPECT_TRUE (FreezeProcessor::renderPitchShift (silent, 7.0f, rate, [&] { return ++asked > 0; }));
    EXPECT_EQ (asked, 0); // silence needs no render
    EXPECT_EQ (silent.getMagnitude (0, 20000), 0.0f);

    juce::AudioBuffer<float> loop (2, 20000);
    for (int i = 0; i < 20000; ++i)
        for (int ch = 0; ch < 2; ++ch)
            loop.setSample (ch, i, (float) std::sin (i * 0.05));
    juce::AudioBuffer<float> original (loop);
    EXPECT_FALSE (FreezeProcessor::renderPitchShift (loop, 7.0f, rate, [] { return true; }));
    for (int i = 0; i < 20000; ++i)
        ASSERT_EQ (loop.getSample (0, i), original.getSample (0, i));
}

TEST (FreezePitch, AudioPathAllocatesNothingWithPitch)
{
    auto rig = makeToneLoop (12.0);
    rig.params.pitch = 7.0f;
    rig.run (48000, block); // the live shifter's first activation
    ASSERT_TRUE (waitForPublishedCopy (rig));
    rig.run (48000, block);

    morvel::test::AllocationCounter counter;
    rig.run (96000, block);        // cached copy playing
    rig.params.pitch = -5.0f;      // live shifter again, new request
    rig.run (48000, block);
    rig.params.region = 2;
    rig.run (48000, block);
    rig.setTempo (135.0);
    rig.run (48000, block);
    rig.params.loopOn = false;     // a new capture at a bar line, with the aligned restart
    rig.run (4800, block);
    rig.params.loopOn = true;
    rig.run (96000, block);
    EXPECT_EQ (counter.count(), 0);
}
} // namespace
