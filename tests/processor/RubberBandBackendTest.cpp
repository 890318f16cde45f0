/*
 * A 440 Hz sine goes through the backend set to transpose by 12 semitones, and the output must
 * settle within 5 cents of 880 Hz with no underrun counted.
 */
#include "processor/RubberBandBackend.h"
#include "tests/processor/PitchTestSignals.h"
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
        // The last block is cut to the rest: 96000 samples in blocks of 512 end with one of 256.
        // The size list is reused cyclically, so it must not be empty.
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
    // Measuring starts 9600 samples (0.2 s) after the reported latency, which leaves the start-up
    // out of the frequency.
    const double f = morvel::test::measureFrequency (y, D + 9600, (int) y.size(), sampleRate);
    EXPECT_NEAR (morvel::test::centsBetween (f, 880.0), 0.0, 5.0);
    EXPECT_EQ (backend.underruns(), 0);
}
