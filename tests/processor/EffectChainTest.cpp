#include "tests/processor/CoreTestRig.h"
#include "tests/pitch/PitchTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using morvel::test::CoreRig;
namespace ids = morvel::ids;

constexpr double rate = 48000.0;
constexpr int latency = 240;

TEST (ChainOrder, APermutationIsTakenAndAnythingElseFallsBack)
{
    std::array<std::atomic<int>, 6> stored {};
    std::array<int, 6> lastValid { 0, 1, 2, 3, 4, 5 };
    auto store = [&] (std::array<int, 6> order) {
        for (size_t i = 0; i < 6; ++i)
            stored[i].store (order[i]);
    };

    store ({ 5, 3, 1, 0, 2, 4 });
    EXPECT_EQ (morvel::readChainOrder (stored, lastValid), (std::array<int, 6> { 5, 3, 1, 0, 2, 4 }));
    EXPECT_EQ (lastValid, (std::array<int, 6> { 5, 3, 1, 0, 2, 4 }));

    struct Case { const char* name; std::array<int, 6> order; };
    const Case invalid[] { { "repeat", { 5, 3, 3, 0, 2, 4 } }, { "above 5", { 6, 3, 1, 0, 2, 4 } },
                           { "negative", { 5, 3, 1, -1, 2, 4 } }, { "half written", { 4, 3, 1, 0, 2, 4 } } };
    for (const auto& c : invalid)
    {
        store (c.order);
        EXPECT_EQ (morvel::readChainOrder (stored, lastValid), (std::array<int, 6> { 5, 3, 1, 0, 2, 4 })) << c.name;
    }
}

// A fake engine: its output is its input times a known gain.
struct FakeEngine
{
    int index;  // engine index: tells send from insert
    float gain;
    float mix;  // wet and dry mix, both settled
};

struct FakeResult
{
    float block, wetSum, insertSum, feed;
};

// The mixing of one block of the constant 1 through fake engines, composed the way the
// chain composes it for each mode, with every ramp settled.
FakeResult mixFakeChain (int mode, const std::vector<FakeEngine>& engines)
{
    constexpr int n = 64;
    juce::AudioBuffer<float> block (2, n), input (2, n), wetSum (2, n), insertSum (2, n), feed (2, n), output (2, n);
    for (auto* b : { &block, &input })
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (b->getWritePointer (ch), 1.0f, n);
    wetSum.clear();
    insertSum.clear();
    feed.clear();
    if (mode == morvel::parallelMode)
        block.clear();

    morvel::ChainMix mix { block, wetSum, insertSum, feed, n, 2, mode };
    int sends = 0, inserts = 0;
    for (const auto& e : engines)
    {
        const bool insert = morvel::isInsertEngine (e.index);
        sends += insert ? 0 : 1;
        inserts += insert ? 1 : 0;
        if (mode == morvel::parallelMode && insert)
            continue;
        const auto& source = mode == morvel::chainMode ? block : input;
        for (int ch = 0; ch < 2; ++ch)
            output.copyFrom (ch, 0, source.getReadPointer (ch), n, e.gain);
        juce::SmoothedValue<float> wet (e.mix), dry (e.mix);
        MorvelAudioProcessor::mixEngineOutput (mix, output, wet, dry, insert, nullptr);
    }

    const float d0 = morvel::sendDryGain (mix.maxDryStart), d1 = morvel::sendDryGain (mix.maxDryEnd);
    const float p = sends > 0 ? 1.0f / std::sqrt ((float) sends) : 1.0f;
    if (mode == morvel::chainMode)
        morvel::subtractChainDry (block, input, nullptr, 0, 0.0f, 0.0f, d0, d1, n, 2);
    else if (mode == morvel::parallelMode)
        morvel::mixParallelSum (block, wetSum, input, p, p, d0, d1, n, 2);
    else
    {
        const float q = inserts > 0 ? 1.0f / (float) inserts : 1.0f;
        const float iw0 = inserts > 0 ? juce::jlimit (0.0f, 1.0f, q * mix.insertDryStartSum) : 0.0f;
        const float iw1 = inserts > 0 ? juce::jlimit (0.0f, 1.0f, q * mix.insertDryEndSum) : 0.0f;
        morvel::mixSpiralSum (block, input, insertSum, wetSum, iw0, iw1, d0, d1, q, q, p, p, n, 2);
    }
    return { block.getSample (1, n - 1), wetSum.getSample (1, n - 1), insertSum.getSample (1, n - 1),
             feed.getSample (1, n - 1) };
}

TEST (ChainLaws, FakeEnginesOfKnownGainInEveryMode)
{
    using morvel::chainMode, morvel::parallelMode, morvel::spiralMode;
    constexpr int send = morvel::echoIndex, insert = morvel::driveIndex, vinyl = morvel::vinylIndex;
    struct Case
    {
        const char* name;
        int mode;
        std::vector<FakeEngine> engines;
        FakeResult expected;
    };
    const Case cases[] {
        // A send adds 2w of its output up to w = 0.5; past it the dry falls to 0 at w = 1.
        { "chain, send 0.25: dry 1, wet 0.5", chainMode, { { send, 0.5f, 0.25f } }, { 1.25f, 0.25f, 0.0f, 0.0f } },
        { "chain, send 0.5: dry 1, wet 1", chainMode, { { send, 0.5f, 0.5f } }, { 1.5f, 0.5f, 0.0f, 0.0f } },
        { "chain, send 0.75: dry 0.5, wet 1", chainMode, { { send, 0.5f, 0.75f } }, { 1.0f, 0.5f, 0.0f, 0.0f } },
        { "chain, send 1: dry 0, wet 1", chainMode, { { send, 0.5f, 1.0f } }, { 0.5f, 0.5f, 0.0f, 0.0f } },
        // An insert replaces its share: dry (1 - m) + wet m.
        { "chain, insert 0.5", chainMode, { { insert, 0.5f, 0.5f } }, { 0.75f, 0.25f, 0.25f, 0.0f } },
        { "chain, insert 1", chainMode, { { insert, 0.5f, 1.0f } }, { 0.5f, 0.5f, 0.5f, 0.0f } },
        // The dry subtraction also removes the dry that the insert had already replaced:
        // 0.5 (insert) + 0.4 x 0.5 (send) - 1 (dry).
        { "chain, insert 1 then send 1", chainMode, { { insert, 0.5f, 1.0f }, { send, 0.4f, 1.0f } },
          { -0.3f, 0.7f, 0.5f, 0.0f } },
        { "chain, send 1 then insert 1", chainMode, { { send, 0.4f, 1.0f }, { insert, 0.5f, 1.0f } },
          { -0.3f, 1.1f, 0.7f, 0.0f } },
        // PARALLEL: the sends' sum over sqrt(count), the chain input at the largest send's dry gain.
        { "parallel, two sends at 1", parallelMode, { { send, 0.4f, 1.0f }, { morvel::spaceIndex, 0.6f, 1.0f } },
          { 1.0f / std::sqrt (2.0f), 1.0f, 0.0f, 0.0f } },
        { "parallel, two sends at 0.25", parallelMode, { { send, 0.4f, 0.25f }, { morvel::spaceIndex, 0.6f, 0.25f } },
          { 1.0f + 0.5f / std::sqrt (2.0f), 0.5f, 0.0f, 0.0f } },
        { "parallel, sends at 0.75 and 0.25", parallelMode, { { send, 0.4f, 0.75f }, { morvel::spaceIndex, 0.6f, 0.25f } },
          { 0.5f + 0.7f / std::sqrt (2.0f), 0.7f, 0.0f, 0.0f } },
        { "parallel, inserts only: the chain input", parallelMode, { { vinyl, 0.5f, 1.0f }, { insert, 0.5f, 1.0f } },
          { 1.0f, 0.0f, 0.0f, 0.0f } },
        // SPIRAL: inserts averaged, sends over sqrt(count); the feed takes inserts whole, sends half.
        { "spiral, vinyl 0.5 alone", spiralMode, { { vinyl, 0.5f, 0.5f } }, { 0.75f, 0.25f, 0.25f, 0.25f } },
        { "spiral, send 1 and insert 1", spiralMode, { { send, 0.6f, 1.0f }, { insert, 0.5f, 1.0f } },
          { 1.1f, 1.1f, 0.5f, 0.8f } },
        { "spiral, two inserts", spiralMode, { { vinyl, 0.5f, 1.0f }, { insert, 2.0f, 0.5f } }, { 1.0f, 1.5f, 1.5f, 1.5f } },
        { "spiral, send 0.5 alone", spiralMode, { { send, 0.6f, 0.5f } }, { 1.6f, 0.6f, 0.0f, 0.15f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto r = mixFakeChain (c.mode, c.engines);
        EXPECT_NEAR (r.block, c.expected.block, 1.0e-5f);
        EXPECT_NEAR (r.wetSum, c.expected.wetSum, 1.0e-5f);
        EXPECT_NEAR (r.insertSum, c.expected.insertSum, 1.0e-5f);
        EXPECT_NEAR (r.feed, c.expected.feed, 1.0e-5f);
    }
}

TEST (ChainLaws, ASilentSendMixesNothing)
{
    for (const float w : { 0.0f, 0.0004f })
    {
        const auto r = mixFakeChain (morvel::chainMode, { { morvel::echoIndex, 1.0f, w } });
        EXPECT_EQ (r.block, 1.0f) << w;
        EXPECT_EQ (r.wetSum, 0.0f) << w;
    }
}

// The echo in CHAIN on its own, as a reference: one clean repeat 125 ms (1/16 at 120 BPM) on.
void setUpPlainEcho (CoreRig& rig, float mix)
{
    rig.set (ids::echoBypass, 0.0f);
    rig.set (ids::echoTime, 0.0f);
    rig.set (ids::echoFeedback, 0.0f);
    rig.set (ids::echoFlutter, 0.0f);
    rig.set (ids::echoMix, mix);
}

TEST (ChainLaws, ARealSendEngineInTheChain)
{
    constexpr int impulseAt = 3000;
    auto runEcho = [] (float mix) {
        CoreRig rig;
        setUpPlainEcho (rig, mix);
        return rig.run (12000, morvel::test::impulseAt (impulseAt, 0.5f));
    };
    const auto full = runEcho (1.0f);
    const int repeatFrom = impulseAt + latency + 6000 - 200;
    ASSERT_GT (morvel::test::maxAbs (full, repeatFrom, 12000), 0.05f);

    struct Case { float mix, dry, wet; };
    for (const Case c : { Case { 0.25f, 1.0f, 0.5f }, { 0.5f, 1.0f, 1.0f }, { 0.75f, 0.5f, 1.0f }, { 1.0f, 0.0f, 1.0f } })
    {
        SCOPED_TRACE (c.mix);
        const auto out = runEcho (c.mix);
        EXPECT_NEAR (out.getSample (0, impulseAt + latency), 0.5f * c.dry, 1.0e-4f);
        for (int i = repeatFrom; i < 12000; ++i)
            ASSERT_NEAR (out.getSample (0, i), c.wet * full.getSample (0, i), 1.0e-5f) << i;
    }
}

// The dry subtraction after an insert: drive first, then the echo, both at mix 1. Until the
// first repeat the output is the drive's output minus the dry input it replaced, not silence.
TEST (ChainLaws, DriveAndASendBothAtMixOneLeaveTheDriveMinusTheDry)
{
    const auto input = morvel::test::sineWave (200.0, rate, 0.3f);
    const int beforeRepeat = latency + 6000;

    CoreRig driveAlone;
    driveAlone.set (ids::driveBypass, 0.0f);
    const auto driven = driveAlone.run (beforeRepeat, input);

    CoreRig both;
    both.set (ids::driveBypass, 0.0f);
    setUpPlainEcho (both, 1.0f);
    const int order[] { 5, 1, 0, 2, 3, 4 };
    for (size_t i = 0; i < 6; ++i)
        both.p.fxOrder[i].store (order[i]);
    const auto out = both.run (beforeRepeat, input);

    CoreRig echoAlone;
    setUpPlainEcho (echoAlone, 1.0f);
    const auto echoed = echoAlone.run (beforeRepeat, input);

    const int from = 2000; // past the 12 ms mix ramps
    double residual = 0.0, dry = 0.0;
    for (int i = from; i < beforeRepeat; ++i)
    {
        const float x = input (i - latency, 0);
        ASSERT_NEAR (out.getSample (0, i), driven.getSample (0, i) - x, 1.0e-4f) << i;
        // Without the insert the dry is gone entirely until the repeat.
        ASSERT_NEAR (echoed.getSample (0, i), 0.0f, 1.0e-6f) << i;
        residual += (double) out.getSample (0, i) * out.getSample (0, i);
        dry += (double) x * x;
    }
    const double levelDb = 10.0 * std::log10 (residual / dry);
    ::testing::Test::RecordProperty ("drive_minus_dry_db", std::to_string (levelDb));
    // Far from silence: at the drive's default settings the residual is about 3.5 dB above
    // the input (the drive's output is not in phase with the dry it replaced).
    EXPECT_GT (levelDb, -20.0);
    EXPECT_LT (levelDb, 12.0);
}

TEST (ChainLaws, ParallelSumsTheSendsOverTheRootOfTheirCount)
{
    const auto input = morvel::test::sineWave (330.0, rate, 0.3f);
    auto run = [&] (bool echo, bool space, float mode) {
        CoreRig rig;
        if (echo)
            setUpPlainEcho (rig, 1.0f);
        if (space)
        {
            rig.set (ids::spaceBypass, 0.0f);
            rig.set (ids::spaceMix, 1.0f);
        }
        rig.set (ids::pathMode, mode);
        return rig.run (24000, input);
    };
    const auto echoOnly = run (true, false, 0.0f);
    const auto spaceOnly = run (false, true, 0.0f);
    const auto parallel = run (true, true, 1.0f);

    for (int i = 2000; i < 24000; ++i)
        ASSERT_NEAR (parallel.getSample (0, i), (echoOnly.getSample (0, i) + spaceOnly.getSample (0, i)) / std::sqrt (2.0f), 2.0e-4f) << i;
}

TEST (ChainLaws, ParallelWithOnlyInsertsIsTheirSeries)
{
    const auto input = morvel::test::sineWave (150.0, rate, 0.4f);
    auto run = [&] (float mode) {
        CoreRig rig;
        rig.set (ids::vinylBypass, 0.0f);
        rig.set (ids::vinylMix, 0.6f);
        rig.set (ids::driveBypass, 0.0f);
        rig.set (ids::driveMix, 0.8f);
        rig.set (ids::pathMode, mode);
        return rig.run (9600, input);
    };
    const auto chain = run (0.0f);
    const auto parallel = run (1.0f);
    EXPECT_LT (morvel::test::maxDifference (chain, parallel, 0, 9600), 1.0e-6f);
    EXPECT_GT (morvel::test::rms (chain, 0, 4800, 9600), 0.01);
}

// Vinyl with every knob at 0 is a plain delay of its latency once its 40 ms activity ramp has
// run; mixed at 0.5 against the dry signal that was delayed to match, the output is the
// input delayed once, with no comb.
TEST (ChainLaws, TheVinylMixesAgainstItsAlignedDryInEveryMode)
{
    const auto input = morvel::test::sineWave (1000.0, rate, 0.4f);
    constexpr int block = 256;
    for (const float mode : { 0.0f, 1.0f, 2.0f })
    {
        SCOPED_TRACE (mode);
        CoreRig rig;
        rig.set (ids::vinylBypass, 0.0f);
        rig.set (ids::vinylMix, 0.5f);
        for (const char* id : { ids::vinylDetune, ids::vinylChorus, ids::vinylDegrade, ids::vinylTape, ids::vinylAmount, ids::vinylTexture })
            rig.set (id, 0.0f);

        // SPIRAL is entered only after the ramp (it starts with an empty ring, which returns
        // the vinyl's output 50 ms later), and checked before anything comes back.
        const int switchAt = 28 * block;
        const int entered = switchAt + 2 * block; // the path fade reaches 0 inside block 29
        int from = 4800, to = switchAt;
        if (mode == 2.0f)
        {
            from = entered + 480 + latency + 64; // past the path fade-in
            to = entered + 2400 + latency;
        }
        const auto out = rig.run (to, input, block, [&] (int64_t start) {
            if (start == (mode == 2.0f ? switchAt : 0))
                rig.set (ids::pathMode, mode);
        });
        for (int i = from; i < to; ++i)
            ASSERT_NEAR (out.getSample (0, i), input (i - latency, 0), 1.0e-4f) << i;
    }
}

TEST (ChainLaws, AnEngineSwitchedBackOnStartsWithoutItsOldTail)
{
    CoreRig rig;
    rig.set (ids::spaceBypass, 0.0f);
    rig.set (ids::spaceMix, 1.0f);
    rig.set (ids::spaceDecay, 1.0f); // a 20 s tail
    rig.run (24000, morvel::test::sineWave (440.0, rate, 0.5f));
    auto tail = rig.run (2400, morvel::test::silence());
    ASSERT_GT (morvel::test::maxAbs (tail, 0, 2400), 0.01f);

    rig.set (ids::spaceBypass, 1.0f);
    rig.run (4800, morvel::test::silence()); // inactive after 12 ms, reset once
    rig.set (ids::spaceBypass, 0.0f);
    tail = rig.run (9600, morvel::test::silence());
    EXPECT_EQ (morvel::test::maxAbs (tail, 0, 9600), 0.0f);
}

// The echo's PITCH pre-stage on the processor's prepared shifters, fed one channel of a
// signal in blocks (both channels carry it); returns channel 0.
std::vector<float> throughPitchStage (MorvelAudioProcessor& p, const std::vector<float>& signal, int interval,
                                      bool warm, int blockSize)
{
    std::vector<float> out (signal.size());
    juce::AudioBuffer<float> block (2, blockSize);
    for (size_t start = 0; start + (size_t) blockSize <= signal.size(); start += (size_t) blockSize)
    {
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, signal.data() + start, blockSize);
        p.processEchoPitchStage (block, interval, warm);
        std::copy (block.getReadPointer (0), block.getReadPointer (0) + blockSize, out.begin() + (long) start);
    }
    return out;
}

TEST (EchoPitchStage, ShiftsByEachInterval)
{
    CoreRig rig;
    constexpr int length = 94 * 512;
    const auto tone = morvel::test::sine (440.0, rate, length, 0.3f);

    struct Case { int interval; double semitones; };
    for (const Case c : { Case { 0, -12.0 }, { 1, 7.0 }, { 2, 12.0 }, { 3, 19.0 }, { 4, 24.0 } })
    {
        SCOPED_TRACE (c.interval);
        const auto out = throughPitchStage (rig.p, tone, c.interval, false, 512);
        const double expected = 440.0 * std::pow (2.0, c.semitones / 12.0);
        const double measured = morvel::test::measureFrequency (out, length / 2, length, rate);
        EXPECT_NEAR (morvel::test::centsBetween (measured, expected), 0.0, 5.0);
    }
}

// Goertzel power of one frequency, relative to a full-scale sine's.
double toneLevel (const std::vector<float>& x, int begin, int end, double hz)
{
    const double w = juce::MathConstants<double>::twoPi * hz / rate;
    double s1 = 0.0, s2 = 0.0;
    for (int i = begin; i < end; ++i)
    {
        const double s = x[(size_t) i] + 2.0 * std::cos (w) * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    const double power = s1 * s1 + s2 * s2 - 2.0 * std::cos (w) * s1 * s2;
    return 2.0 * std::sqrt (power) / (end - begin);
}

TEST (EchoPitchStage, FifthAndOctaveMixesBothShiftsAt072)
{
    CoreRig rig;
    constexpr int length = 48000;
    const auto tone = morvel::test::sine (440.0, rate, length, 0.3f);
    const auto out = throughPitchStage (rig.p, tone, 5, false, 480);
    const double fifth = toneLevel (out, length / 2, length, 440.0 * std::pow (2.0, 7.0 / 12.0));
    const double octave = toneLevel (out, length / 2, length, 880.0);
    EXPECT_NEAR (fifth, 0.72 * 0.3, 0.03);
    EXPECT_NEAR (octave, 0.72 * 0.3, 0.03);
    EXPECT_LT (toneLevel (out, length / 2, length, 440.0), 0.01);
}

TEST (EchoPitchStage, WarmTakesTheHighsDown)
{
    CoreRig rig;
    constexpr int length = 24000;
    auto level = [&] (double hz, bool warm) {
        rig.prepare (512);
        const auto tone = morvel::test::sine (hz / 2.0, rate, length, 0.3f); // an octave below: interval +12
        const auto out = throughPitchStage (rig.p, tone, 2, warm, 480);
        return toneLevel (out, length / 2, length, hz);
    };
    // Two one-poles at 5 kHz: about -1 dB at 2 kHz, about -6 dB at 8 kHz.
    const double low = 20.0 * std::log10 (level (2000.0, true) / level (2000.0, false));
    const double high = 20.0 * std::log10 (level (8000.0, true) / level (8000.0, false));
    EXPECT_NEAR (low, -1.0, 1.0);
    EXPECT_LT (high, -4.0);
}
} // namespace
