#include "pitch/SpectralBackend.h"
#include "tests/pitch/PitchTestSignals.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

using morvel::pitch::Profile;
using morvel::pitch::SpectralBackend;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int oneMs = 48;

struct Stereo
{
    std::vector<float> left, right;
};

// Runs two channels through a backend in blocks of `block` samples, with `pitchAt`
// (block start -> semitones) asked before each block.
template <typename PitchAt>
Stereo run (SpectralBackend& backend, const std::vector<float>& left, const std::vector<float>& right, int block,
            PitchAt&& pitchAt)
{
    Stereo y { std::vector<float> (left.size()), std::vector<float> (left.size()) };
    for (size_t pos = 0; pos < left.size(); pos += (size_t) block)
    {
        backend.setTransposeSemitones (pitchAt ((int) pos));
        const int n = (int) std::min<size_t> ((size_t) block, left.size() - pos);
        const float* in[2] = { left.data() + pos, right.data() + pos };
        float* out[2] = { y.left.data() + pos, y.right.data() + pos };
        backend.process (in, out, n);
    }
    return y;
}

std::vector<float> runMono (SpectralBackend& backend, const std::vector<float>& x, float semitones, int block = 512)
{
    return run (backend, x, x, block, [semitones] (int) { return semitones; }).left;
}

class SpectralSine : public ::testing::TestWithParam<double>
{
};
} // namespace

// Every whole semitone of -12..+12 and two fractions, on sines from 100 Hz to 5 kHz: in
// tune within 2 cents, and nothing else in the output within 50 dB of the tone.
TEST_P (SpectralSine, InTuneAndCleanOverTheWholeRange)
{
    SpectralBackend backend;
    backend.configure (Profile::standard, sampleRate, 512);
    const double hz = GetParam();
    const int measured = 65536;
    const int from = backend.latency() + 9600;
    const auto x = morvel::test::sine (hz, sampleRate, from + measured);
    std::vector<float> pitches;
    for (int s = -12; s <= 12; ++s)
        if (s != 0)
            pitches.push_back ((float) s);
    pitches.push_back (0.37f);
    pitches.push_back (-5.5f);
    for (float semitones : pitches)
    {
        SCOPED_TRACE (semitones);
        backend.reset();
        const auto y = runMono (backend, x, semitones);
        const double expected = hz * std::pow (2.0, semitones / 12.0);
        const double f = morvel::test::measureFrequency (y, from, (int) y.size(), sampleRate);
        EXPECT_NEAR (morvel::test::centsBetween (f, expected), 0.0, 2.0);
        EXPECT_LT (morvel::test::spuriousLevelDb (y, from, measured, expected, sampleRate), -50.0);
    }
}

INSTANTIATE_TEST_SUITE_P (Tones, SpectralSine, ::testing::Values (100.0, 250.0, 1000.0, 2500.0, 5000.0),
                          [] (const auto& info) { return std::to_string ((int) info.param) + "Hz"; });

// Clicks keep their place and stay sharp: at least 95 % of each click's energy within
// 5 ms of where it is due, its centroid within 1 ms.
TEST (SpectralBackend, ClickTrainStaysSharpAndInPlace)
{
    SpectralBackend backend;
    backend.configure (Profile::standard, sampleRate, 512);
    const int period = 4800, first = 1000, latency = backend.latency();
    const auto clicks = morvel::test::clickTrain (48000 * 2, period, first);
    for (float semitones : { 7.0f, -12.0f, 12.0f, -3.3f })
    {
        SCOPED_TRACE (semitones);
        backend.reset();
        const auto y = runMono (backend, clicks, semitones);
        const auto c = morvel::test::measureClicks (y, period, first, latency, 5 * oneMs, latency + period);
        EXPECT_GT (c.worstShare, 0.95);
        EXPECT_NEAR (c.meanOffset, 0.0, oneMs);
    }
}

// One frame plus one hop at every pitch and profile, 5120 samples (107 ms) at 48 kHz.
TEST (SpectralBackend, LatencyIsOneFrameAndHopWhateverTheProfile)
{
    struct Case { double rate; int latency; };
    for (const auto& c : { Case { 48000.0, 5120 }, Case { 44100.0, 5120 }, Case { 96000.0, 10240 } })
        for (auto profile : { Profile::standard, Profile::split, Profile::lowLatency })
        {
            SCOPED_TRACE (testing::Message() << c.rate << " " << (int) profile);
            SpectralBackend backend;
            backend.configure (profile, c.rate, 512);
            EXPECT_EQ (backend.latency(), c.latency);
            EXPECT_EQ (backend.latency(), backend.frameSize() + backend.frameSize() / 4);
        }
}

// The delay measured on a click train is the reported one, within 1 ms, at each pitch:
// fresh, and right after retuning from the far end of the range.
TEST (SpectralBackend, MeasuredDelayIsTheLatencyAlsoAfterRetuning)
{
    SpectralBackend backend;
    backend.configure (Profile::standard, sampleRate, 512);
    const int period = 4800, first = 1000, latency = backend.latency();
    const auto clicks = morvel::test::clickTrain (48000 * 2, period, first);
    for (float semitones : { -12.0f, -7.0f, -1.0f, 0.5f, 3.0f, 7.0f, 12.0f })
    {
        SCOPED_TRACE (semitones);
        backend.reset();
        auto fresh = morvel::test::measureClicks (runMono (backend, clicks, semitones), period, first, latency, 5 * oneMs,
                                                  latency + period);
        EXPECT_NEAR (fresh.meanOffset, 0.0, oneMs);

        backend.reset();
        runMono (backend, clicks, semitones > 0 ? -12.0f : 12.0f);
        auto retuned = morvel::test::measureClicks (runMono (backend, clicks, semitones), period, first, latency,
                                                    5 * oneMs, latency + period);
        EXPECT_NEAR (retuned.meanOffset, 0.0, oneMs);
        EXPECT_GT (retuned.worstShare, 0.95);
    }
}

// A pitch that moves every block is followed at once: after a glide from 0 to +12 the
// tone is an octave up, in tune, from the first frame after the glide ended.
TEST (SpectralBackend, FollowsAGlideWithoutHandOver)
{
    for (int block : { 32, 512, 4096 })
    {
        SCOPED_TRACE (block);
        SpectralBackend backend;
        backend.configure (Profile::lowLatency, sampleRate, block);
        const auto x = morvel::test::sine (330.0, sampleRate, 48000 * 3);
        const int glideEnd = 48000;
        const auto y = run (backend, x, x, block, [&] (int pos) { return 12.0f * std::min (1.0f, (float) pos / glideEnd); });
        for (float v : y.left)
            ASSERT_TRUE (std::isfinite (v) && std::abs (v) < 2.0f);
        const int settled = glideEnd + backend.latency() + block + backend.frameSize();
        const double f = morvel::test::measureFrequency (y.left, settled, (int) y.left.size(), sampleRate);
        EXPECT_NEAR (morvel::test::centsBetween (f, 660.0), 0.0, 2.0);
    }
}

// Different material in the two channels stays in its own channel, each shifted.
TEST (SpectralBackend, KeepsTheChannelsApart)
{
    SpectralBackend backend;
    backend.configure (Profile::standard, sampleRate, 512);
    const int measured = 65536, from = backend.latency() + 9600;
    const auto left = morvel::test::sine (440.0, sampleRate, from + measured);
    const auto right = morvel::test::sine (1250.0, sampleRate, from + measured);
    const float semitones = 5.0f;
    const double up = std::pow (2.0, semitones / 12.0);
    const auto y = run (backend, left, right, 512, [&] (int) { return semitones; });
    EXPECT_LT (morvel::test::spuriousLevelDb (y.left, from, measured, 440.0 * up, sampleRate), -50.0);
    EXPECT_LT (morvel::test::spuriousLevelDb (y.right, from, measured, 1250.0 * up, sampleRate), -50.0);
}

// Priming with a pre-roll gives from the next sample on what the backend would give had
// it processed silence, the pre-roll and then the rest as one stream.
TEST (SpectralBackend, PrimeContinuesThePreRollAsOneStream)
{
    SpectralBackend streamed, primed;
    for (auto* b : { &streamed, &primed })
    {
        b->configure (Profile::lowLatency, sampleRate, 512);
        b->setTransposeSemitones (4.5f);
    }
    const int latency = streamed.latency(), hop = streamed.frameSize() / 4;
    morvel::test::BurstTrain bursts;
    const auto material = bursts.make (latency + 48000);
    // The stream's pre-roll ends on one of its frame boundaries, as a primed one does.
    const int silence = 3 * hop - latency % hop + streamed.gridOffset();
    std::vector<float> stream ((size_t) silence, 0.0f);
    stream.insert (stream.end(), material.begin(), material.end());
    const auto whole = runMono (streamed, stream, 4.5f);

    const float* roll[2] = { material.data(), material.data() };
    primed.prime (roll, latency);
    const std::vector<float> rest (material.begin() + latency, material.end());
    const auto continued = runMono (primed, rest, 4.5f);
    double energy = 0.0;
    for (size_t i = 0; i < rest.size(); ++i)
    {
        ASSERT_NEAR (continued[i], whole[(size_t) (silence + latency) + i], 1.0e-5f) << i;
        energy += (double) continued[i] * continued[i];
    }
    EXPECT_GT (energy, 1.0) << "the continuation carries the bursts";
}

// Nothing is allocated while processing, retuning every block, resetting or priming.
TEST (SpectralBackend, AllocatesNothingOnTheAudioPath)
{
    SpectralBackend backend;
    backend.configure (Profile::lowLatency, sampleRate, 512);
    const auto x = morvel::test::sine (220.0, sampleRate, 48000);
    std::vector<float> out (512);
    juce::Random random (2);
    morvel::test::AllocationCounter counter;
    for (int pos = 0; pos + 512 <= (int) x.size(); pos += 512)
    {
        backend.setTransposeSemitones (random.nextFloat() * 60.0f - 30.0f);
        const float* in[2] = { x.data() + pos, x.data() + pos };
        float* o[2] = { out.data(), out.data() };
        backend.process (in, o, 512);
        if (pos % 8192 == 0)
            backend.reset();
    }
    const float* roll[2] = { x.data(), x.data() };
    backend.prime (roll, backend.latency());
    EXPECT_EQ (counter.count(), 0);
}

// Loud, odd and silent input gives bounded, finite output; silence gives silence.
TEST (SpectralBackend, ExtremeInputStaysBoundedAndSilenceStaysSilent)
{
    SpectralBackend backend;
    backend.configure (Profile::split, sampleRate, 512);
    juce::Random random (4);
    std::vector<float> noise (48000), square (48000), dc (48000, 1.0f), silence (48000, 0.0f);
    for (size_t i = 0; i < noise.size(); ++i)
    {
        noise[i] = random.nextFloat() * 2.0f - 1.0f;
        square[i] = (i / 40) % 2 == 0 ? 1.0f : -1.0f;
    }
    for (const auto* input : { &noise, &square, &dc })
        for (float semitones : { -12.0f, 24.0f })
        {
            backend.reset();
            for (float v : runMono (backend, *input, semitones))
                ASSERT_TRUE (std::isfinite (v) && std::abs (v) < 4.0f) << v;
        }
    backend.reset();
    for (float v : runMono (backend, silence, 7.0f))
        ASSERT_EQ (v, 0.0f);
}
