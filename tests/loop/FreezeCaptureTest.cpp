#include "tests/loop/FreezeTestRig.h"

#include <gtest/gtest.h>

#include <cmath>

using morvel::test::FreezeRig;

namespace
{
// Where LOOP is switched on and how the host moves while the capture is armed.
struct CaptureCase
{
    const char* name;
    double rate;
    double bpm;
    int lengthIndex;
    int blockSize;
    bool hostPlaying;
    double startPpq;      // host position at sample 0
    double pressAtPpq;    // LOOP switched on in the block holding this position
    double jumpToPpq;     // < -100: no jump; else the host jumps here one block after the press
    int64_t expectedBlock; // start of the block in which the capture happens
    int expectedLength;
    double expectedBeatSamples;
    bool anchorKnown;
};

int64_t blockHolding (double sample, int blockSize)
{
    return (int64_t) std::floor (sample / blockSize) * blockSize;
}

class CaptureTiming : public ::testing::TestWithParam<CaptureCase>
{
};

TEST_P (CaptureTiming, CapturesInTheExpectedBlockTheSamplesBeforeIt)
{
    const auto& c = GetParam();
    FreezeRig rig (c.rate, c.blockSize);
    rig.params.lengthIndex = c.lengthIndex;
    rig.setTransport (c.startPpq, c.bpm, c.hostPlaying);

    const double samplesPerBeat = 60.0 / c.bpm * c.rate;
    const auto pressSample = c.hostPlaying ? (int64_t) ((c.pressAtPpq - c.startPpq) * samplesPerBeat)
                                           : (int64_t) (c.pressAtPpq * samplesPerBeat);
    rig.run (blockHolding ((double) pressSample, c.blockSize), c.blockSize);
    rig.params.loopOn = true;
    rig.step (c.blockSize);
    if (c.jumpToPpq > -100.0 && ! rig.engine->frozen)
    {
        EXPECT_TRUE (rig.engine->capturePending);
        rig.setTransport (c.jumpToPpq, c.bpm, true);
    }
    const int64_t captureBlock = rig.runUntilFrozen (c.blockSize, (int64_t) (40.0 * c.rate));

    ASSERT_TRUE (rig.engine->frozen);
    EXPECT_FALSE (rig.engine->capturePending);
    EXPECT_EQ (captureBlock, c.expectedBlock);
    EXPECT_EQ (rig.engine->loopLength.load(), c.expectedLength);
    EXPECT_DOUBLE_EQ (rig.engine->beatSamplesAtFreeze.load(), c.expectedBeatSamples);
    EXPECT_EQ (rig.engine->anchorValid.load(), c.anchorKnown);
    EXPECT_EQ (rig.engine->freezeStart.load(), (int) (captureBlock % rig.engine->ringSize));
    EXPECT_EQ (rig.engine->capturedSamples.load(), (int) std::min<int64_t> (captureBlock, rig.engine->ringSize));
    if (c.anchorKnown)
    {
        EXPECT_NEAR (rig.engine->anchorPpq.load(), rig.ppqAt (captureBlock), 1.0e-9);
    }

    // The loop is the history right before the capture block. When the loop fills the
    // whole ring, its oldest block holds the capture block itself (recorded before the
    // capture happened), so only the older part is compared.
    const int length = rig.engine->loopLength;
    const int compared = length == rig.engine->ringSize ? length - c.blockSize : length;
    int mismatches = 0;
    for (int k = 1; k <= compared; ++k)
    {
        const auto expected = (float) (captureBlock - k);
        if (rig.frozenDryBefore (k) != expected || rig.frozenWetBefore (k, 1) != -(expected + 0.5f))
            ++mismatches;
    }
    EXPECT_EQ (mismatches, 0);
}

const CaptureCase captureCases[] = {
    // 1 BAR at 120 BPM, LOOP at ppq 1.3: the bar line at ppq 4 (sample 120000) lies in
    // the block starting at 119808; the loop is the 96000 samples before it.
    { "playing_1bar_120bpm", 48000.0, 120.0, 4, 512, true, -1.0, 1.3, -1000.0, 119808, 96000, 24000.0, true },
    { "playing_blocks_of_480", 48000.0, 120.0, 4, 480, true, -1.0, 1.3, -1000.0, 120000, 96000, 24000.0, true },
    // Host stopped: captured at the first sample of the block in which LOOP comes on.
    { "stopped_captures_at_once", 48000.0, 120.0, 4, 512, false, 0.0, 5.0, -1000.0, 119808, 96000, 24000.0, false },
    // Host jumps back by more than a quarter note while armed: captured at once.
    { "jump_back_while_armed", 48000.0, 120.0, 4, 512, true, -3.0, 1.3, 0.5, 103424, 96000, 24000.0, true },
    // 1/16 BAR at 300 BPM and 44.1 kHz: 0.25 x 8820 samples; 1000 BPM counts as 300.
    { "sixteenth_at_300bpm", 44100.0, 300.0, 0, 512, true, -1.0, 0.5, -1000.0, 44032, 2205, 8820.0, true },
    { "sixteenth_at_1000bpm", 44100.0, 1000.0, 0, 512, true, -1.0, 0.5, -1000.0, 12800, 2205, 8820.0, true },
    // 16 beats at 40 BPM fill the 24 s ring exactly; at 30 BPM they are clamped to it.
    { "16_beats_at_40bpm", 44100.0, 40.0, 6, 4096, true, -20.0, 1.0, -1000.0, 1585152, 1058400, 66150.0, true },
    { "16_beats_at_30bpm_clamped", 44100.0, 30.0, 6, 4096, true, -20.0, 1.0, -1000.0, 2113536, 1058400, 88200.0, true },
};

INSTANTIATE_TEST_SUITE_P (FreezeProcessor, CaptureTiming, ::testing::ValuesIn (captureCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (FreezeCapture, MonoBlockFillsBothRingChannels)
{
    FreezeRig rig (48000.0, 512);
    rig.channels = 1;
    rig.run (48000, 512);
    rig.params.loopOn = true;
    rig.step (512);
    ASSERT_TRUE (rig.engine->frozen);
    for (int k = 1; k <= 1000; ++k)
    {
        const float expected = (float) (rig.blockStart - k);
        ASSERT_EQ (rig.frozenDryBefore (k, 0), expected);
        ASSERT_EQ (rig.frozenDryBefore (k, 1), expected);
    }
}

TEST (FreezeCapture, LoopOffDiscardsTheLoopAndRearms)
{
    FreezeRig rig (48000.0, 512);
    rig.run (200000, 512);
    rig.params.loopOn = true;
    rig.step (512);
    ASSERT_TRUE (rig.engine->frozen);
    const int generation = rig.engine->historyGeneration;

    rig.params.loopOn = false;
    rig.step (512);
    EXPECT_FALSE (rig.engine->frozen);
    EXPECT_FALSE (rig.engine->capturePending);
    rig.params.loopOn = true;
    rig.step (512);
    EXPECT_TRUE (rig.engine->frozen);
    EXPECT_EQ (rig.engine->historyGeneration, generation + 1);
    EXPECT_EQ (rig.frozenDryBefore (1), (float) (rig.blockStart - 1));
}

// Refill of the live rings after a capture, at several block sizes, with a second
// capture while the first refill still runs: whatever is captured next must be the
// continuous input stream, for the whole ring.
struct RefillCase
{
    int blockSize;
    int blocksBeforeSecondCapture;
};

class Refill : public ::testing::TestWithParam<RefillCase>
{
};

void expectRingIsContinuousStream (const FreezeRig& rig)
{
    const int size = rig.engine->ringSize;
    const int n = (int) (rig.sample - rig.blockStart);
    int mismatches = 0;
    for (int k = 1; k <= size - n; ++k)
    {
        const auto expected = (float) (rig.blockStart - k);
        for (int ch = 0; ch < 2; ++ch)
            if (rig.frozenDryBefore (k, ch) != expected + 0.5f * (float) ch
                || rig.frozenWetBefore (k, ch) != -(expected + 0.5f * (float) ch))
                ++mismatches;
    }
    EXPECT_EQ (mismatches, 0);
}

void recapture (FreezeRig& rig, int blockSize)
{
    rig.params.loopOn = false;
    rig.step (blockSize);
    rig.params.loopOn = true;
    rig.step (blockSize);
    ASSERT_TRUE (rig.engine->frozen);
    ASSERT_EQ (rig.engine->freezeStart.load(), (int) (rig.blockStart % rig.engine->ringSize));
}

TEST_P (Refill, LiveRingsEqualTheContinuousStream)
{
    const auto c = GetParam();
    FreezeRig rig (48000.0, c.blockSize);
    const int size = rig.engine->ringSize;
    rig.run (size + 12345, c.blockSize);

    rig.params.loopOn = true;
    rig.step (c.blockSize);
    ASSERT_TRUE (rig.engine->frozen);

    rig.run ((int64_t) c.blocksBeforeSecondCapture * c.blockSize, c.blockSize);
    recapture (rig, c.blockSize);
    expectRingIsContinuousStream (rig);

    // Once about 0.1 s of audio has passed the refill is complete on its own.
    rig.run ((int64_t) (0.11 * 48000) + 2 * c.blockSize, c.blockSize);
    recapture (rig, c.blockSize);
    expectRingIsContinuousStream (rig);
}

INSTANTIATE_TEST_SUITE_P (FreezeProcessor, Refill,
                          ::testing::Values (RefillCase { 32, 3 }, RefillCase { 32, 400 }, RefillCase { 480, 2 },
                                             RefillCase { 480, 11 }, RefillCase { 4096, 0 }, RefillCase { 4096, 1 }),
                          [] (const auto& info) {
                              return "block" + std::to_string (info.param.blockSize) + "_second_after_"
                                     + std::to_string (info.param.blocksBeforeSecondCapture);
                          });

TEST (FreezeRegions, CountsAndWindowOffsets)
{
    FreezeRig rig (48000.0, 480);
    rig.params.lengthIndex = 4;
    rig.captureWhilePlaying (-20.0, -0.02);
    ASSERT_TRUE (rig.engine->frozen);
    // 16 beats of history serve regions: four 1-bar regions.
    EXPECT_EQ (rig.engine->captureSpanSamples(), 16 * 24000);
    EXPECT_EQ (rig.engine->regionCount(), 4);
    EXPECT_EQ (rig.engine->spanBeyondLoop(), 12 * 24000);

    struct Step { int region; float fine; int expectedOffset; int expectedRegion; };
    const Step steps[] = {
        { 3, 0.0f, 2 * 96000, 3 },            // region 3 ends two bars before the capture
        { 5, 0.0f, 3 * 96000, 5 },            // region 5 is clamped to 16 - 4 beats back
        { 2, 0.5f, 96000 + 12000, 2 },        // fine offset in beats
        { 0, -1.0f, 0, 1 },                   // below 1 counts as 1; negative offsets stop at 0
        { 1, std::nanf (""), 0, 1 },
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.region);
        rig.params.region = s.region;
        rig.params.fineBeats = s.fine;
        rig.run (480 * 5, 480); // past any running 20 ms window fade
        EXPECT_EQ (rig.engine->windowOffset.load(), s.expectedOffset);
        EXPECT_EQ (rig.engine->activeRegion.load(), s.expectedRegion);
    }
}

TEST (FreezeRegions, RightAfterStartUpTheSpanIsTheCapturedHistory)
{
    FreezeRig rig (48000.0, 480);
    rig.run (150000, 480);
    rig.params.loopOn = true;
    rig.step (480);
    ASSERT_TRUE (rig.engine->frozen);
    EXPECT_EQ (rig.engine->captureSpanSamples(), 150000);
    EXPECT_EQ (rig.engine->regionCount(), 1);
    EXPECT_EQ (rig.engine->anchorBeats(), -1.0);
}
} // namespace
