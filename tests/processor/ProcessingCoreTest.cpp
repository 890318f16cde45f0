#include "dsp/SharedDsp.h"
#include "tests/processor/CoreTestRig.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace
{
using morvel::test::CoreRig;
using morvel::test::hostAt;
namespace ids = morvel::ids;

constexpr double rate = 48000.0;
constexpr int vinylLatency = 240; // 5 ms at 48 kHz

// The path fade: 10 ms down from the block where path_mode changes, silence until the next
// block start, then 10 ms up. Stages 14 and 24 both apply it, so a DC input comes out as
// the square of the gain, 240 samples later while the vinyl engine is out.
TEST (PathFade, FadesOutSwitchesAtABlockStartAndFadesIn)
{
    CoreRig rig;
    constexpr int block = 256;
    const int changeAt = 4 * block;
    const auto out = rig.run (12 * block, morvel::test::constant (1.0f), block, [&] (int64_t start) {
        if (start == changeAt)
            rig.set (ids::pathMode, 1.0f);
    });

    // The gain as the path fade defines it: down by 1/480 per sample from changeAt; the
    // switch waits for the first block start at which the gain is 0.
    std::vector<float> gain ((size_t) out.getNumSamples(), 1.0f);
    const float step = 1.0f / 480.0f;
    float g = 1.0f;
    int t = changeAt;
    for (; g > 0.0f; ++t)
        gain[(size_t) t] = g = std::max (g - step, 0.0f);
    const int switchAt = (t + block - 1) / block * block;
    for (; t < switchAt; ++t)
        gain[(size_t) t] = 0.0f;
    for (g = 0.0f; g < 1.0f; ++t)
        gain[(size_t) t] = g = std::min (g + step, 1.0f);
    EXPECT_EQ (switchAt, 6 * block);

    for (int i = vinylLatency; i < out.getNumSamples(); ++i)
    {
        const float expected = gain[(size_t) i - vinylLatency] * gain[(size_t) i - vinylLatency];
        ASSERT_NEAR (out.getSample (0, i), expected, 2.0e-5f) << "sample " << i - vinylLatency;
    }
}

TEST (PathFade, TheFirstBlockAfterPrepareAdoptsTheModeAtOnce)
{
    for (const float mode : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (mode);
        CoreRig rig (rate, 512, false);
        rig.set (ids::pathMode, mode);
        rig.prepare (512);
        const auto out = rig.run (4096, morvel::test::constant (0.5f));
        for (int i = vinylLatency; i < 4096; ++i)
            ASSERT_NEAR (out.getSample (0, i), 0.5f, 1.0e-6f) << i;
    }
}

// Transport follow: loop_playing against autoplay, host start or stop, and the loop's state.
TEST (Autoplay, FollowsTheHostTransport)
{
    struct Case
    {
        const char* name;
        bool autoplay;
        bool hostStarts; // else it stops
        bool loopOn;     // loop_playing just before the change
        bool expectedAtOnce;
        bool expectedAfter40ms;
    };
    const Case cases[] {
        { "autoplay, host starts, loop off", true, true, false, true, true },
        { "autoplay, host starts, loop on", true, true, true, true, true },
        { "autoplay, host stops, loop on", true, false, true, false, false },
        { "autoplay, host stops, loop off", true, false, false, false, false },
        { "no autoplay, host starts, loop off", false, true, false, false, false },
        { "no autoplay, host starts, loop on", false, true, true, true, true },
        { "no autoplay, host stops, loop on", false, false, true, true, false },
        { "no autoplay, host stops, loop off", false, false, false, false, false },
    };

    constexpr int block = 256;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        CoreRig rig;
        rig.set (ids::loopAutoplay, c.autoplay ? 1.0f : 0.0f);
        rig.head.position = hostAt (120.0, 0.0, ! c.hostStarts);
        rig.run (block, morvel::test::silence(), block);

        rig.set (ids::loopPlaying, c.loopOn ? 1.0f : 0.0f);
        rig.head.position = hostAt (120.0, 0.0, c.hostStarts);
        // The host sees what the audio thread switched once the message thread has told it.
        auto hostSees = [&] {
            rig.p.publishHostUpdates();
            return morvel::test::getPlain (rig.p, ids::loopPlaying) > 0.5f;
        };
        rig.run (block, morvel::test::silence(), block);
        EXPECT_EQ (hostSees(), c.expectedAtOnce);

        // (int) (0.04 x 48000) = 1920 samples, counted down in whole blocks: 7 more blocks
        // leave 128, the 8th ends the countdown.
        rig.run (7 * block, morvel::test::silence(), block);
        EXPECT_EQ (hostSees(), c.expectedAtOnce) << "after 7 blocks";
        rig.run (block, morvel::test::silence(), block);
        EXPECT_EQ (hostSees(), c.expectedAfter40ms) << "after 8 blocks";
    }
}

namespace
{
// Counts the host notifications a processor sends, and on which thread.
struct HostNotifications : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { note(); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override { note(); }
    void note()
    {
        ++count;
        if (std::this_thread::get_id() != expectedThread)
            ++fromOtherThreads;
    }
    std::atomic<int> count { 0 }, fromOtherThreads { 0 };
    std::thread::id expectedThread = std::this_thread::get_id();
};
} // namespace

// An autoplay switch and a latency change act in the audio path at once, but the audio
// thread never calls the host itself: the message thread passes both on.
TEST (HostNotifications, TheAudioThreadLeavesThemToTheMessageThread)
{
    CoreRig rig;
    rig.set (ids::freezeEnabled, 1.0f);
    rig.head.position = hostAt (120.0, 0.0, false);
    rig.run (48000, morvel::test::constant (0.25f)); // a loop is captured at once while stopped

    rig.set (ids::fxPitch, 7.0f);                  // the pitch stage's latency joins in
    rig.head.position = hostAt (120.0, 0.0, true); // autoplay starts the loop
    HostNotifications notifications;
    rig.p.addListener (&notifications);
    std::thread audio ([&] { rig.run (4096, morvel::test::constant (0.25f)); });
    audio.join();
    EXPECT_EQ (notifications.count.load(), 0);
    EXPECT_TRUE (rig.p.loopEngine.loopActive.load()) << "the loop plays before the host has been told";

    rig.p.publishHostUpdates();
    EXPECT_GT (notifications.count.load(), 0);
    EXPECT_EQ (notifications.fromOtherThreads.load(), 0);
    EXPECT_GT (morvel::test::getPlain (rig.p, ids::loopPlaying), 0.5f);
    EXPECT_GT (rig.p.getLatencySamples(), vinylLatency);
    rig.p.removeListener (&notifications);
}

TEST (Autoplay, AHostRestartWithin40msKeepsTheLoopPlaying)
{
    CoreRig rig;
    rig.set (ids::loopAutoplay, 0.0f);
    rig.head.position = hostAt (120.0, 0.0, true);
    rig.run (256, morvel::test::silence());
    rig.set (ids::loopPlaying, 1.0f);
    rig.head.position = hostAt (120.0, 0.0, false);
    rig.run (1024, morvel::test::silence());
    rig.head.position = hostAt (120.0, 0.0, true);
    rig.run (4096, morvel::test::silence());
    EXPECT_GT (morvel::test::getPlain (rig.p, ids::loopPlaying), 0.5f);
}

// Hostile input in every path mode with all six engines mixed in and LFOs at work.
TEST (OutputSafety, AnyInputGivesFiniteOutputWithin4)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float values[] { nan, inf, -inf, 1.0e9f, -1.0e9f, 1.0e-40f, -3.0e-39f, 0.9f, -0.9f, 0.0f };

    for (const float mode : { 0.0f, 1.0f, 2.0f })
    {
        SCOPED_TRACE (mode);
        CoreRig rig;
        rig.bypassAll (false);
        rig.set (ids::pathMode, mode);
        rig.set (ids::loopFeedback, 0.4f);
        rig.set (ids::echoFeedback, 0.95f);
        rig.set (ids::lfo1Depth, 1.0f);
        rig.p.setLfoTarget (0, 7, "LEVEL");
        rig.set (ids::fxHalftime, 1.0f);
        rig.set (ids::masterFilter, 0.5f);

        const auto out = rig.run (48000, [&] (int64_t i, int ch) {
            // Runs of each value, different per channel.
            return values[(size_t) ((i / 300 + ch * 3) % (int64_t) std::size (values))];
        });
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < out.getNumSamples(); ++i)
            {
                const float v = out.getSample (ch, i);
                ASSERT_TRUE (std::isfinite (v) && std::abs (v) <= 4.0f) << v << " at " << i;
            }
    }
}

TEST (OutputSafety, NonFiniteInputIsSilenceAndHugeInputIsClamped)
{
    CoreRig rig;
    const auto out = rig.run (4096, [] (int64_t i, int) {
        return i < 2048 ? std::numeric_limits<float>::quiet_NaN() : 1.0e9f;
    });
    for (int i = vinylLatency; i < 2048 + vinylLatency; ++i)
        ASSERT_EQ (out.getSample (0, i), 0.0f) << i;
    for (int i = 2048 + vinylLatency; i < 4096; ++i)
        ASSERT_EQ (out.getSample (1, i), 4.0f) << i;
}

TEST (OutputSafety, TheCallersFloatingPointModeIsRestored)
{
    CoreRig rig;
    const auto before = morvel::dsp::ScopedFlushToZero::currentControlWord();
    rig.run (512, morvel::test::constant (1.0e-39f));
    EXPECT_EQ (morvel::dsp::ScopedFlushToZero::currentControlWord(), before);
}

// The reported latency: the vinyl part always, the pitch part while the global pitch
// shifter runs, from the block where fx_pitch leaves 0 until its 25 ms ramp-out has ended.
TEST (LatencyReport, FollowsTheGlobalPitchStage)
{
    PitchShifter reference;
    reference.prepare (rate, 512, false, false);
    ASSERT_GT (reference.latencySamples, 0);

    CoreRig rig;
    EXPECT_EQ (rig.p.getLatencySamples(), vinylLatency);
    // The message thread reports what the blocks so far asked for.
    auto reported = [&] {
        rig.p.publishHostUpdates();
        return rig.p.getLatencySamples();
    };

    rig.set (ids::fxPitch, 0.01f); // counts as off
    rig.run (256, morvel::test::silence());
    EXPECT_EQ (reported(), vinylLatency);

    rig.set (ids::fxPitch, 5.0f);
    rig.run (256, morvel::test::silence());
    EXPECT_EQ (reported(), vinylLatency + reference.latencySamples);

    rig.set (ids::fxPitch, 0.0f);
    rig.run (4 * 256, morvel::test::silence()); // 21 ms of the 25 ms ramp-out
    EXPECT_EQ (reported(), vinylLatency + reference.latencySamples);
    rig.run (256, morvel::test::silence());
    EXPECT_EQ (reported(), vinylLatency);
}

TEST (LatencyReport, PrepareWithThePitchStageOnIncludesIt)
{
    PitchShifter reference;
    reference.prepare (rate, 512, false, false);
    CoreRig rig (rate, 512, false);
    rig.set (ids::fxPitch, -3.0f);
    rig.prepare (512);
    EXPECT_EQ (rig.p.getLatencySamples(), vinylLatency + reference.latencySamples);
}

TEST (DisplayData, PeaksRingAndLevelsOfASine)
{
    CoreRig rig;
    EXPECT_FALSE (rig.p.displayUpdated.load());

    // 1 kHz at 0.5 in the left channel only: the mono display sees 0.25.
    // Enough for every peak entry to be written at least once after the first 240 samples.
    const int total = 96000;
    const auto out = rig.run (total, [] (int64_t i, int ch) {
        return ch == 0 ? 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * (double) i / rate) : 0.0f;
    }, 480);

    EXPECT_TRUE (rig.p.displayUpdated.load());
    EXPECT_EQ (rig.p.displayRingWriteIndex.load(), total % 2048);
    EXPECT_EQ (rig.p.peakWriteIndex.load(), (total / 93) % 1024); // 93 samples per peak at 48 kHz

    for (int k = 0; k < 1024; ++k)
    {
        EXPECT_NEAR (rig.p.peakMax[(size_t) k].load(), 0.25f, 0.001f) << k;
        EXPECT_NEAR (rig.p.peakMin[(size_t) k].load(), 0.25f, 0.001f) << k;
    }
    for (int k = 0; k < 2048; ++k)
    {
        const int i = total - 2048 + k;
        EXPECT_FLOAT_EQ (rig.p.displayRing[(size_t) ((rig.p.displayRingWriteIndex.load() + k) % 2048)].load(),
                         out.getSample (0, i) * 0.5f);
    }

    // 480 samples are ten periods: RMS of the left channel 0.5 / sqrt 2, the right one 0.
    EXPECT_NEAR (rig.p.outputRms.load(), 0.5f / std::sqrt (2.0f) / 2.0f, 1.0e-4f);
    EXPECT_NEAR (rig.p.outputPeak.load(), 0.5f, 1.0e-3f);
    EXPECT_NEAR (rig.p.inputLevel.load(), 0.25f, 1.0e-3f);
}

TEST (DisplayData, InputLevelIsTakenBeforeTheInputLevelStage)
{
    CoreRig rig;
    rig.set (ids::lfo1Depth, 1.0f);
    rig.set (ids::lfo1Shape, (float) LfoBank::square);
    rig.set (ids::lfo1Sync, 6.0f);
    rig.set (ids::lfo1Phase, 0.75f);
    rig.set (ids::lfo2Depth, 1.0f);
    rig.set (ids::lfo2Shape, (float) LfoBank::square);
    rig.set (ids::lfo2Sync, 6.0f);
    rig.set (ids::lfo2Phase, 0.75f);
    rig.p.setLfoTarget (0, 6, "LEVEL"); // input level to 0
    rig.p.setLfoTarget (1, 7, "LEVEL"); // output level to 0
    rig.run (4800, morvel::test::constant (0.3f));
    EXPECT_FLOAT_EQ (rig.p.inputLevel.load(), 0.3f);
    EXPECT_EQ (rig.p.outputPeak.load(), 0.0f);
}

TEST (DisplayData, SamplesPerPeakFollowsTheRate)
{
    struct Case { double rate; int samplesPerPeak; };
    for (const Case c : { Case { 44100.0, 86 }, { 48000.0, 93 }, { 96000.0, 187 } })
    {
        SCOPED_TRACE (c.rate);
        CoreRig rig (c.rate, 512);
        rig.run (c.samplesPerPeak * 3 - 1, morvel::test::constant (0.1f), 64);
        EXPECT_EQ (rig.p.peakWriteIndex.load(), 2);
        rig.run (1, morvel::test::constant (0.1f), 64);
        EXPECT_EQ (rig.p.peakWriteIndex.load(), 3);
    }
}

TEST (RealTime, EveryPathModeWithLfosLinkedAllocatesNothing)
{
    for (const float mode : { 0.0f, 1.0f, 2.0f })
    {
        SCOPED_TRACE (mode);
        CoreRig rig (rate, 1024);
        rig.bypassAll (false);
        rig.set (ids::pathMode, mode);
        rig.set (ids::fxHalftime, 1.0f);
        rig.set (ids::masterFilter, 0.6f);
        rig.set (ids::vinylMutation, 1.0f);
        rig.set (ids::mix, 0.7f);
        for (const char* depth : { ids::lfo1Depth, ids::lfo2Depth, ids::lfo3Depth })
            rig.set (depth, 0.5f);
        rig.p.setLfoTarget (0, 0, "SIZE");
        rig.p.setLfoTarget (1, 5, "DRIVE");
        rig.p.setLfoTarget (2, 6, "LEVEL");

        const auto input = morvel::test::sineWave (330.0, rate, 0.4f);
        rig.run (48000, input, 1024); // warm-up: every engine has run and every route resolved

        juce::AudioBuffer<float> block (2, 1024);
        juce::MidiBuffer midi;
        morvel::test::AllocationCounter counter;
        for (int round = 0; round < 40; ++round)
        {
            for (int i = 0; i < 1024; ++i)
            {
                block.setSample (0, i, input (round * 1024 + i, 0));
                block.setSample (1, i, -block.getSample (0, i));
            }
            rig.p.processBlock (block, midi);
        }
        EXPECT_EQ (counter.count(), 0);
    }
}
} // namespace
