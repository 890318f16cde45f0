#include "tests/processor/CoreTestRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace
{
using morvel::test::CoreRig;
using morvel::test::hostAt;
namespace ids = morvel::ids;

// With every knob at 0 the vinyl engine is a plain delay of its latency.
void setVinylIn (CoreRig& rig, bool in)
{
    for (const char* id : { ids::vinylDetune, ids::vinylChorus, ids::vinylDegrade, ids::vinylTape, ids::vinylAmount })
        rig.set (id, 0.0f);
    rig.set (ids::vinylMix, 1.0f);
    rig.set (ids::vinylBypass, in ? 0.0f : 1.0f);
}

int loudestSample (const juce::AudioBuffer<float>& b, int start, int end)
{
    int best = start;
    float peak = -1.0f;
    for (int i = start; i < end; ++i)
        if (const float v = std::abs (b.getSample (0, i)); v > peak)
        {
            peak = v;
            best = i;
        }
    return best;
}

struct TimingCase
{
    double rate;
    bool capturedWithVinyl;
    bool playedWithVinyl;
};

class LoopTiming : public ::testing::TestWithParam<TimingCase>
{
};

// A click one beat into a bar comes back one bar later at the same host time, whether the
// bar was recorded or is played with the vinyl engine in or out. Host time is the output
// position less the latency the processor reports. The loop's slow drift moves every case
// alike, so the cases must agree to a sample and each stays within the drift's depth.
TEST_P (LoopTiming, AClickComesBackAtItsHostTimeOneBarLater)
{
    const auto c = GetParam();
    constexpr double bpm = 120.0;
    constexpr int block = 256;
    CoreRig rig (c.rate, block);
    rig.bypassAll (true);
    setVinylIn (rig, c.capturedWithVinyl);
    rig.set (ids::loopAutoplay, 0.0f);
    rig.set (ids::loopPlaying, 1.0f);

    const double beat = 60.0 / bpm * c.rate;
    const int64_t bar = (int64_t) std::llround (4.0 * beat);
    const int64_t click = bar + (int64_t) std::llround (beat); // one beat into the second bar
    const int64_t total = 3 * bar + (int64_t) beat;

    auto beforeBlock = [&] (int64_t at) {
        rig.head.position = hostAt (bpm, (double) at / beat, true);
        if (at >= bar + block && at < bar + 2 * block)
            rig.set (ids::freezeEnabled, 1.0f); // captured at the start of the third bar
        if (at >= 2 * bar + block && at < 2 * bar + 2 * block)
            setVinylIn (rig, c.playedWithVinyl);
    };
    const auto out = rig.run ((int) total, morvel::test::impulseAt (click, 0.5f), block, beforeBlock);
    ASSERT_TRUE (rig.p.loopEngine.frozen.load());

    const int latency = rig.p.getLatencySamples();
    const int64_t expected = click + bar + latency;
    const int drift = (int) std::ceil (0.001 * (double) bar) + 1; // 0.1 % of the loop at the product's drift
    const int found = loudestSample (out, (int) (expected - 4 * drift), (int) (expected + 4 * drift));
    EXPECT_GT (std::abs (out.getSample (0, found)), 0.05f) << "the click comes back";
    EXPECT_LE (std::abs (found - expected), drift) << "found at " << found << ", expected " << expected;

    // The reference: recorded and played with the vinyl engine out.
    CoreRig ref (c.rate, block);
    ref.bypassAll (true);
    setVinylIn (ref, false);
    ref.set (ids::loopAutoplay, 0.0f);
    ref.set (ids::loopPlaying, 1.0f);
    const auto refOut = ref.run ((int) total, morvel::test::impulseAt (click, 0.5f), block, [&] (int64_t at) {
        ref.head.position = hostAt (bpm, (double) at / beat, true);
        if (at >= bar + block && at < bar + 2 * block)
            ref.set (ids::freezeEnabled, 1.0f);
    });
    const int refFound = loudestSample (refOut, (int) (expected - 4 * drift), (int) (expected + 4 * drift));
    EXPECT_LE (std::abs (found - refFound), 1) << "found at " << found << ", without vinyl at " << refFound;
}

INSTANTIATE_TEST_SUITE_P (VinylAlignment, LoopTiming,
                          ::testing::Values (TimingCase { 48000.0, false, false }, TimingCase { 48000.0, false, true },
                                             TimingCase { 48000.0, true, false }, TimingCase { 48000.0, true, true },
                                             TimingCase { 44100.0, true, false }, TimingCase { 44100.0, true, true },
                                             TimingCase { 44100.0, false, true }),
                          [] (const ::testing::TestParamInfo<TimingCase>& info) {
                              const auto& c = info.param;
                              return std::to_string ((int) c.rate) + (c.capturedWithVinyl ? "_RecordedIn" : "_RecordedOut")
                                     + (c.playedWithVinyl ? "_PlayedIn" : "_PlayedOut");
                          });
} // namespace
