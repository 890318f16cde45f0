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

constexpr double bpm = 120.0;
constexpr int block = 256;

struct ClickReturn
{
    int64_t expected; // one bar after the click, plus the reported latency
    int found;        // the loudest output sample near it
    float level;
    int drift;        // 0.1 % of the loop at the product's drift, plus a sample
};

// Plays a click one beat into the second bar, captures that bar at the start of the third
// and finds the click's return in the fourth, switching the vinyl engine as the case says
// just after the capture.
ClickReturn clickReturn (const TimingCase& c)
{
    CoreRig rig (c.rate, block);
    rig.bypassAll (true);
    setVinylIn (rig, c.capturedWithVinyl);
    rig.set (ids::loopAutoplay, 0.0f);
    rig.set (ids::loopPlaying, 1.0f);

    const double beat = 60.0 / bpm * c.rate;
    const int64_t bar = (int64_t) std::llround (4.0 * beat);
    const int64_t click = bar + (int64_t) std::llround (beat);
    const int64_t total = 3 * bar + (int64_t) beat;

    auto beforeBlock = [&] (int64_t at) {
        rig.head.position = hostAt (bpm, (double) at / beat, true);
        if (at >= bar + block && at < bar + 2 * block)
            rig.set (ids::freezeEnabled, 1.0f);
        if (at >= 2 * bar + block && at < 2 * bar + 2 * block)
            setVinylIn (rig, c.playedWithVinyl);
    };
    const auto out = rig.run ((int) total, morvel::test::impulseAt (click, 0.5f), block, beforeBlock);
    EXPECT_TRUE (rig.p.loopEngine.frozen.load());

    ClickReturn r;
    r.expected = click + bar + rig.p.getLatencySamples();
    r.drift = (int) std::ceil (0.001 * (double) bar) + 1;
    r.found = loudestSample (out, (int) (r.expected - 4 * r.drift), (int) (r.expected + 4 * r.drift));
    r.level = std::abs (out.getSample (0, r.found));
    return r;
}

class LoopTiming : public ::testing::TestWithParam<TimingCase>
{
};

// A click comes back one bar later at the same host time, whether the bar was recorded or
// is played with the vinyl engine in or out. Host time is the output position less the
// latency the processor reports. The loop's slow drift moves every case alike, so each
// case agrees with the one recorded and played without vinyl to a sample, and stays
// within the drift's depth of the exact bar.
TEST_P (LoopTiming, AClickComesBackAtItsHostTimeOneBarLater)
{
    const auto c = GetParam();
    const auto r = clickReturn (c);
    EXPECT_GT (r.level, 0.05f) << "the click comes back";
    EXPECT_LE (std::abs (r.found - r.expected), r.drift) << "found at " << r.found << ", expected " << r.expected;

    const auto reference = clickReturn ({ c.rate, false, false });
    EXPECT_LE (std::abs (r.found - reference.found), 1)
        << "found at " << r.found << ", without vinyl at " << reference.found;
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
