/*
 * Runs the real backend and the offline renderer on tones and noise bursts and measures what comes
 * out: pitch, delay, missing samples and allocations. The parameterised tests take each profile
 * through its own list of pitches, with configure() first, then a pitch, then blocks of input.
 * Realtime output comes latency() samples late, which the measurements allow for, while a primed
 * backend and the offline renderer are expected to sound from their first sample.
 */
#include "pitch/RubberBandBackend.h"
#include "tests/pitch/PitchTestSignals.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <random>

using morvel::pitch::Profile;
using morvel::pitch::RubberBandBackend;

namespace
{
constexpr double sampleRate = 48000.0;

// Runs a mono signal through both channels of a backend in blocks of the given sizes.
std::vector<float> run (RubberBandBackend& backend, const std::vector<float>& x, const std::vector<int>& blocks)
{
    std::vector<float> left (x.size()), right (x.size());
    size_t pos = 0;
    for (size_t b = 0; pos < x.size(); ++b)
    {
        // The block sizes are used in turn and start over when they run out, and the last block is
        // cut to what remains. The list must not be empty and its sizes must be above 0, or pos
        // would stop moving.
        const int n = (int) std::min<size_t> ((size_t) blocks[b % blocks.size()], x.size() - pos);
        const float* in[2] = { x.data() + pos, x.data() + pos };
        float* out[2] = { left.data() + pos, right.data() + pos };
        backend.process (in, out, n);
        pos += (size_t) n;
    }
    return left;
}
} // namespace

TEST (RubberBandBackend, ShiftsAnOctaveWithoutUnderrun)
{
    RubberBandBackend backend;
    backend.configure (Profile::standard, sampleRate, 512);
    backend.setTransposeSemitones (12.0f);
    const auto x = morvel::test::sine (440.0, sampleRate, 96000);
    const auto y = run (backend, x, { 512 });
    const int D = backend.latency();
    // Starts 0.2 s after the latency, clear of the onset. The 5 cents allowed at 880 Hz are about
    // 2.5 Hz.
    const double f = morvel::test::measureFrequency (y, D + 9600, (int) y.size(), sampleRate);
    EXPECT_NEAR (morvel::test::centsBetween (f, 880.0), 0.0, 5.0);
    EXPECT_EQ (backend.underruns(), 0);
}

namespace
{
struct ProfileCase
{
    Profile profile;
    // The order matters: the hand-over test goes from the first entry to the last.
    std::vector<float> pitches;
    double delayToleranceMs;
};

// Stepped profiles serve whole steps; the continuous one any value in its range. The
// continuous instances retune, and the library's resampler then strays from the delay
// it reports by up to about 5 ms.
const ProfileCase profileCases[] = {
    { Profile::standard, { -12.0f, -7.0f, 5.0f, 7.0f, 12.0f }, 1.5 },
    { Profile::split, { -12.0f, 7.0f, 12.0f, 19.0f, 24.0f }, 1.5 },
    { Profile::lowLatency, { -12.0f, -7.0f, -3.863f, 5.0f, 7.0f, 12.0f }, 6.0 },
};

class RubberBandProfile : public ::testing::TestWithParam<ProfileCase>
{
};
} // namespace

TEST_P (RubberBandProfile, NInNOutForRandomBlockSizesWithoutUnderrun)
{
    RubberBandBackend backend;
    backend.configure (GetParam().profile, sampleRate, 4096);
    std::mt19937 rng (11);
    // Goes up to the 4096 given to configure(); the fixed seed makes a failure repeatable.
    std::uniform_int_distribution<int> size (32, 4096);
    std::vector<int> blocks (400);
    for (auto& b : blocks)
        b = size (rng);

    const auto x = morvel::test::sine (220.0, sampleRate, 48000 * 2);
    for (float pitch : GetParam().pitches)
    {
        SCOPED_TRACE (pitch);
        // There is no reset between pitches here, so those after the first are changes made while
        // sound is running, and the underrun check at the end covers the changes too.
        backend.setTransposeSemitones (pitch);
        const auto y = run (backend, x, blocks);
        for (float v : y)
            ASSERT_TRUE (std::isfinite (v));
    }
    EXPECT_EQ (backend.underruns(), 0);
}

TEST_P (RubberBandProfile, MeasuredDelayIsTheLatency)
{
    RubberBandBackend backend;
    backend.configure (GetParam().profile, sampleRate, 512);
    const int latency = backend.latency();
    morvel::test::BurstTrain bursts;
    const auto x = bursts.make (48000 * 2);
    for (float pitch : GetParam().pitches)
    {
        SCOPED_TRACE (pitch);
        backend.reset();
        backend.setTransposeSemitones (pitch);
        const auto y = run (backend, x, { 512 });
        // The skip of latency + period / 2 leaves out the burst at 0, whose window begins at
        // latency - 4800, and keeps the one at 9600, whose window begins exactly at latency +
        // 4800.
        EXPECT_NEAR (bursts.meanDelay (y, latency, latency + bursts.period / 2), latency,
                     GetParam().delayToleranceMs * 0.001 * sampleRate);
    }
    EXPECT_EQ (backend.underruns(), 0);
}

TEST_P (RubberBandProfile, PitchWithinFiveCents)
{
    RubberBandBackend backend;
    backend.configure (GetParam().profile, sampleRate, 512);
    const double tone = 330.0;
    const auto x = morvel::test::sine (tone, sampleRate, 48000 * 2);
    for (float pitch : GetParam().pitches)
    {
        SCOPED_TRACE (pitch);
        backend.reset();
        backend.setTransposeSemitones (pitch);
        const auto y = run (backend, x, { 512 });
        const double f = morvel::test::measureFrequency (y, backend.latency() + 4800, (int) y.size(), sampleRate);
        EXPECT_NEAR (morvel::test::centsBetween (f, tone * std::pow (2.0, pitch / 12.0)), 0.0, 5.0);
    }
}

TEST_P (RubberBandProfile, NoAllocationAtAFixedPitchAfterWarmUp)
{
    RubberBandBackend backend;
    backend.configure (GetParam().profile, sampleRate, 512);
    const auto x = morvel::test::sine (440.0, sampleRate, 48000);
    std::vector<float> out (512);
    for (float pitch : GetParam().pitches)
    {
        SCOPED_TRACE (pitch);
        backend.reset();
        backend.setTransposeSemitones (pitch);
        auto block = [&] (int pos) {
            const float* in[2] = { x.data() + pos, x.data() + pos };
            float* o[2] = { out.data(), out.data() };
            backend.process (in, o, 512);
        };
        for (int pos = 0; pos + 512 <= (int) x.size(); pos += 512)
            block (pos);
        // Created after a full pass of 93 blocks, so allocations made while settling on the pitch
        // are not counted. The second pass has to do without any.
        morvel::test::AllocationCounter counter;
        for (int pos = 0; pos + 512 <= (int) x.size(); pos += 512)
            block (pos);
        EXPECT_EQ (counter.count(), 0);
    }
}

// A pitch that wanders the whole range, as a loop's tempo and pitch do, never makes
// the audio thread allocate: hand-overs reuse the instances warmed at configure.
TEST_P (RubberBandProfile, WanderingPitchAllocatesNothing)
{
    RubberBandBackend backend;
    backend.configure (GetParam().profile, sampleRate, 512);
    const auto x = morvel::test::sine (220.0, sampleRate, 512 * 64);
    std::vector<float> out (512);
    juce::Random random (11);
    // Unlike in the fixed-pitch test there is no warm-up pass: counting starts right after
    // configure(), so the very first pitch must already be free of allocations.
    morvel::test::AllocationCounter counter;
    for (int change = 0; change < 80; ++change)
    {
        backend.setTransposeSemitones (random.nextFloat() * 48.0f - 24.0f);
        for (int pos = 0; pos + 512 <= 512 * 16; pos += 512)
        {
            const float* in[2] = { x.data() + pos, x.data() + pos };
            float* o[2] = { out.data(), out.data() };
            backend.process (in, o, 512);
        }
    }
    EXPECT_EQ (counter.count(), 0);
    EXPECT_EQ (backend.underruns(), 0);
}

TEST_P (RubberBandProfile, HandsOverToAFreshInstanceOnAStepChange)
{
    RubberBandBackend backend;
    backend.configure (GetParam().profile, sampleRate, 512);
    const auto& pitches = GetParam().pitches;
    const auto x = morvel::test::sine (330.0, sampleRate, 256 * 560);
    std::vector<float> y (x.size());
    const int changeAt = 48000;
    const float from = pitches.front(), to = pitches.back();
    morvel::test::AllocationCounter counter;
    for (int pos = 0; pos < (int) x.size(); pos += 256)
    {
        // The pitch is sent before every block, changed or not. 48000 is not a multiple of 256, so
        // the first block at the new pitch starts at 48128.
        backend.setTransposeSemitones (pos < changeAt ? from : to);
        const float* in[2] = { x.data() + pos, x.data() + pos };
        float* o[2] = { y.data() + pos, y.data() + pos };
        backend.process (in, o, 256);
    }
    EXPECT_EQ (counter.count(), 0);
    EXPECT_EQ (backend.underruns(), 0);
    // One start for each of the two pitches: sending the same pitch again before each of the 560
    // blocks must not begin another.
    EXPECT_EQ (backend.laneStarts(), 2);

    // The change is heard at its own position, latency() later, after the 25 ms crossfade.
    const int heard = changeAt + backend.latency();
    const double before = morvel::test::measureFrequency (y, heard - 12000, heard - 100, sampleRate);
    const double after = morvel::test::measureFrequency (y, heard + 1300, heard + 20000, sampleRate);
    EXPECT_NEAR (morvel::test::centsBetween (before, 330.0 * std::pow (2.0, from / 12.0)), 0.0, 5.0);
    EXPECT_NEAR (morvel::test::centsBetween (after, 330.0 * std::pow (2.0, to / 12.0)), 0.0, 5.0);
}

INSTANTIATE_TEST_SUITE_P (Profiles, RubberBandProfile, ::testing::ValuesIn (profileCases),
                          [] (const auto& info) {
                              // GoogleTest needs a distinct name for each case, made of letters,
                              // digits and underscores, so a second entry with the same profile
                              // would clash here.
                              switch (info.param.profile)
                              {
                                  case Profile::standard: return std::string ("Standard");
                                  case Profile::split: return std::string ("Split");
                                  case Profile::lowLatency: return std::string ("LowLatency");
                              }
                              return std::string ("Other");
                          });

TEST (RubberBandBackend, PrimeMakesThePreRollTheHistory)
{
    RubberBandBackend backend;
    backend.configure (Profile::lowLatency, sampleRate, 512);
    // Goes before prime(), which is handed no pitch of its own.
    backend.setTransposeSemitones (0.5f);
    const int latency = backend.latency();
    const auto tone = morvel::test::sine (330.0, sampleRate, latency + 48000);
    const float* roll[2] = { tone.data(), tone.data() };
    backend.prime (roll, latency);
    // The input carries on exactly where the pre-roll ended, so the tone has no jump in phase at
    // the join.
    std::vector<float> rest (tone.begin() + latency, tone.end());
    const auto y = run (backend, rest, { 512 });
    EXPECT_EQ (backend.underruns(), 0);
    // The pre-roll is heard from the first output sample on, at the shifted pitch.
    double energy = 0.0;
    for (int i = 0; i < 2400; ++i)
        energy += (double) y[(size_t) i] * y[(size_t) i];
    // The bound works out at 0.03125, a quarter of the tone's power: the level may dip, but
    // silence at the start pulls the mean over these 50 ms down.
    EXPECT_GT (energy / 2400.0, 0.5 * 0.125 * 0.5) << "about the tone's power of 0.125";
    const double f = morvel::test::measureFrequency (y, 2400, 24000, sampleRate);
    EXPECT_NEAR (morvel::test::centsBetween (f, 330.0 * std::pow (2.0, 0.5 / 12.0)), 0.0, 5.0);
}

TEST (RenderOffline, SameLengthAlignedAndInTune)
{
    const int n = 48000 * 2;
    morvel::test::BurstTrain bursts;
    const auto x = bursts.make (n);
    // Filled with 1 so that samples the renderer leaves unwritten show up as loud energy between
    // the bursts and throw the measured centroid off.
    std::vector<float> left (n, 1.0f), right (n, 1.0f);
    const float* in[2] = { x.data(), x.data() };
    float* out[2] = { left.data(), right.data() };
    ASSERT_TRUE (morvel::pitch::renderOffline (in, out, 2, n, 7.0f, sampleRate));
    // The offline engine aligns its output itself, to within its resampler's delay.
    EXPECT_NEAR (bursts.meanDelay (left, 0, 0), 0.0, 0.0025 * sampleRate);
    EXPECT_EQ (left, right);

    const auto tone = morvel::test::sine (330.0, sampleRate, n);
    const float* toneIn[1] = { tone.data() };
    float* mono[1] = { left.data() };
    // One channel this time, written over the old contents of left. A shift of -3.863 semitones is
    // a ratio of about 0.8, so 330 Hz should come out near 264 Hz.
    ASSERT_TRUE (morvel::pitch::renderOffline (toneIn, mono, 1, n, -3.863f, sampleRate));
    const double f = morvel::test::measureFrequency (left, 4800, n - 4800, sampleRate);
    EXPECT_NEAR (morvel::test::centsBetween (f, 330.0 * std::pow (2.0, -3.863 / 12.0)), 0.0, 5.0);
}

TEST (RenderOffline, StopsWhenAsked)
{
    const int n = 48000 * 2;
    const auto x = morvel::test::sine (330.0, sampleRate, n);
    std::vector<float> y (n);
    const float* in[1] = { x.data() };
    float* out[1] = { y.data() };
    int asked = 0;
    // The callback answers false three times and true on the fourth, so a count of 4 shows that
    // rendering does not ask again once told to stop.
    EXPECT_FALSE (morvel::pitch::renderOffline (in, out, 1, n, 5.0f, sampleRate, [&] { return ++asked > 3; }));
    EXPECT_EQ (asked, 4);
    // Zero samples count as a finished render and not as a failure, and the callback may be left
    // out.
    EXPECT_TRUE (morvel::pitch::renderOffline (in, out, 1, 0, 5.0f, sampleRate));
}
