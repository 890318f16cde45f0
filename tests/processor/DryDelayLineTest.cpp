/*
 * Checks the delay line that holds back the dry signal, and the crossfade between two buffers,
 * against values that can be worked out by hand. The delay tests send impulses or counting ramps
 * through a prepared line, so that each output sample reveals which input sample it came from. The
 * crossfade tests fade from all zeros to all ones, which makes the output equal to the fade
 * weight. Marker values show which samples a call must leave alone.
 */
#include "processor/DryDelayLine.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// The channels get different values and signs, so swapped or mixed channels would be noticed.
juce::AudioBuffer<float> impulse (int numSamples, int at, float left = 1.0f, float right = -0.5f)
{
    juce::AudioBuffer<float> b (2, numSamples);
    b.clear();
    b.setSample (0, at, left);
    b.setSample (1, at, right);
    return b;
}

// Returns -1 when the channel is all zeros. The comparison is exact, so even a tiny leftover
// before the impulse counts as its start.
int firstNonZero (const juce::AudioBuffer<float>& b, int ch)
{
    for (int i = 0; i < b.getNumSamples(); ++i)
        if (b.getSample (ch, i) != 0.0f)
            return i;
    return -1;
}

TEST (DryDelayLine, DelaysAnImpulseByTheAskedDelayClampedToTheLine)
{
    // The line holds latency + 1 samples; delays of 0 or less count as 1.
    struct Case { int latency; int delay; int expected; };
    for (const Case c : { Case { 240, 240, 240 }, { 240, 100, 100 }, { 240, 0, 1 }, { 240, -5, 1 },
                          { 240, 1000, 240 }, { 0, 0, 1 }, { 0, 7, 1 } })
    {
        SCOPED_TRACE (juce::String (c.latency) + " / " + juce::String (c.delay));
        DryDelayLine line;
        line.prepare (c.latency);
        // With latency 0 the line still gets two samples, enough for the shortest delay of 1. That
        // is why both latency 0 cases move the impulse from sample 3 to sample 4.
        EXPECT_EQ (line.buffer.getNumSamples(), std::max (2, c.latency + 1));

        auto in = impulse (512, 3);
        juce::AudioBuffer<float> out (2, 512);
        line.process (in, out, 512, c.delay);
        EXPECT_EQ (firstNonZero (out, 0), 3 + c.expected);
        // Exact equality holds because whole-sample delays copy values without interpolation or
        // gain.
        EXPECT_EQ (out.getSample (0, 3 + c.expected), 1.0f);
        EXPECT_EQ (out.getSample (1, 3 + c.expected), -0.5f);
    }
}

TEST (DryDelayLine, RunsContinuouslyAcrossBlocksOfAnyLength)
{
    DryDelayLine line;
    line.prepare (240);
    juce::AudioBuffer<float> out (2, 512);
    int t = 0;
    // The first four blocks add up to 338 samples, and the last, at 512, is longer than the
    // 241-sample line, so positions must wrap within a single call as well as between calls.
    for (const int n : { 100, 37, 1, 200, 512 })
    {
        juce::AudioBuffer<float> in (2, n);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                in.setSample (ch, i, (float) (t + i + 1) * (ch == 0 ? 1.0f : -1.0f));
        line.process (in, out, n, 240);
        for (int i = 0; i < n; ++i)
        {
            // The ramp starts at 1 so that its first sample differs from the initial silence: at t
            // + i = 240 the source is sample 0 and the output is 1, while anything earlier is 0.
            const int source = t + i - 240;
            const float expected = source < 0 ? 0.0f : (float) (source + 1);
            ASSERT_EQ (out.getSample (0, i), expected) << t + i;
            ASSERT_EQ (out.getSample (1, i), -expected) << t + i;
        }
        t += n;
    }
}

TEST (DryDelayLine, WritesZerosPastTheEndOfAShortInput)
{
    DryDelayLine line;
    line.prepare (4);
    juce::AudioBuffer<float> in (2, 2), out (2, 8);
    for (int ch = 0; ch < 2; ++ch)
    {
        in.setSample (ch, 0, 1.0f);
        in.setSample (ch, 1, 2.0f);
    }
    // Asks for 8 samples although the input holds 2. Outputs 0 to 3 come from the empty line, 4
    // and 5 are the input, and 6 and 7 stem from input past its end, which has to count as zero.
    line.process (in, out, 8, 4);
    const float expected[] { 0, 0, 0, 0, 1, 2, 0, 0 };
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (out.getSample (0, i), expected[i]) << i;
}

TEST (DryDelayLine, DoesNothingBeforePrepareOrForAnEmptyBlock)
{
    DryDelayLine line;
    auto in = impulse (16, 0);
    juce::AudioBuffer<float> out (2, 16);
    out.clear();
    // A marker: had the unprepared line processed the block, this sample would have become 0, as
    // the impulse leaves at sample 1.
    out.setSample (0, 5, 0.3f);
    line.process (in, out, 16, 1);
    EXPECT_EQ (out.getSample (0, 5), 0.3f);

    line.prepare (8);
    line.process (in, out, 0, 1);
    EXPECT_EQ (out.getSample (0, 5), 0.3f);
    // An empty block must not move the write position either, or the following block would come
    // out shifted.
    EXPECT_EQ (line.writePos, 0);
}

class Crossfade : public ::testing::Test
{
protected:
    void SetUp() override
    {
        from.setSize (2, 101);
        to.setSize (2, 101);
        dest.setSize (2, 101);
        from.clear();
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 101; ++i)
                to.setSample (ch, i, 1.0f);
        dest.clear();
    }

    juce::AudioBuffer<float> from, to, dest;
};

// The end value belongs to the sample after the last one, which is why 1.01 is passed: 1.01 / 101
// gives the step of 0.01 and puts exactly 1 on sample 100.
TEST_F (Crossfade, FollowsARaisedCosineFromFromToTo)
{
    // t steps by 0.01 per sample: 0 at sample 0, 1 at sample 100.
    crossfadeBuffers (dest, from, to, 0.0f, 1.01f, 101);
    EXPECT_EQ (dest.getSample (0, 0), 0.0f);               // t = 0 gives from
    EXPECT_NEAR (dest.getSample (0, 50), 0.5f, 1.0e-6f);   // t = 0.5
    // At t = 0.25 the raised cosine gives about 0.146, well below the 0.25 of a straight line, so
    // this point tells the two curves apart.
    EXPECT_NEAR (dest.getSample (1, 25), 0.5f - 0.5f * std::cos (juce::MathConstants<float>::pi * 0.25f), 1.0e-6f);
    EXPECT_EQ (dest.getSample (0, 100), 1.0f);             // t = 1 gives to
    for (int i = 1; i < 100; ++i)
        EXPECT_GT (dest.getSample (0, i), dest.getSample (0, i - 1));
}

TEST_F (Crossfade, BothEndsAtOneCopiesTo)
{
    // Positions beyond 1 are held at 1. Unclamped, the cosine would turn back and the weight would
    // sink towards 0.5 at t = 1.5.
    crossfadeBuffers (dest, from, to, 1.0f, 1.5f, 101);
    for (int i = 0; i < 101; ++i)
        EXPECT_EQ (dest.getSample (1, i), 1.0f);
}

TEST_F (Crossfade, BothEndsAtZeroGiveFrom)
{
    // The destination is also the second source here, so the fade has to work in place; with the
    // position at 0 throughout, from replaces its content.
    crossfadeBuffers (to, from, to, 0.0f, 0.0f, 101);
    for (int i = 0; i < 101; ++i)
        EXPECT_EQ (to.getSample (0, i), 0.0f);
}

TEST_F (Crossfade, StaysWithinTheSmallestBuffer)
{
    juce::AudioBuffer<float> shortTo (1, 10);
    for (int i = 0; i < 10; ++i)
        shortTo.setSample (0, i, 1.0f);
    dest.setSample (0, 20, 0.7f);
    dest.setSample (1, 5, 0.7f);
    // The smallest buffer has one channel and 10 samples, so sample 9 is the last one written, and
    // the markers at sample 20 and in channel 1 survive although 101 samples were asked for.
    crossfadeBuffers (dest, from, shortTo, 1.0f, 1.0f, 101);
    EXPECT_EQ (dest.getSample (0, 9), 1.0f);
    EXPECT_EQ (dest.getSample (0, 20), 0.7f);
    EXPECT_EQ (dest.getSample (1, 5), 0.7f);
}
} // namespace
