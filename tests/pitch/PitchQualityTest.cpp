/*
 * Measures pitch-shifting backends and prints the figures; nothing is asserted, so the results
 * have to be read from the output. One test sends sines and click trains through a backend and
 * prints tuning error, spurious level and click timing. The other times configuration and the
 * processing of noise. Both configure the backend before setting the transposition and feed it
 * blocks of 512 samples.
 */
#include "pitch/SpectralBackend.h"
#include "pitch/RubberBandBackend.h"
#include "tests/pitch/PitchTestSignals.h"

#include <gtest/gtest.h>

#include <cstdio>

using morvel::pitch::Profile;

namespace
{
constexpr double sampleRate = 48000.0;

// Sends one signal to both channels and returns the left output, which is as long as the input.
// The backend's delay is therefore still at its start, and callers skip it by adding the latency.
// The final block may be shorter: 144000 samples in blocks of 512 end with one of 128.
std::vector<float> runMono (morvel::pitch::Backend& backend, const std::vector<float>& x, int block)
{
    std::vector<float> left (x.size()), right (x.size());
    for (size_t pos = 0; pos < x.size(); pos += (size_t) block)
    {
        const int n = (int) std::min<size_t> ((size_t) block, x.size() - pos);
        // Both inputs may point at the same samples, but each output needs its own storage, even
        // though the right one is dropped.
        const float* in[2] = { x.data() + pos, x.data() + pos };
        float* out[2] = { left.data() + pos, right.data() + pos };
        backend.process (in, out, n);
    }
    return left;
}
} // namespace

TEST (PitchProbe, Figures)
{
    for (int which = 0; which < 1; ++which)
    {
        auto backend = which == 0 ? morvel::pitch::makeSpectralBackend() : morvel::pitch::makeRubberBandBackend();
        backend->configure (Profile::standard, sampleRate, 512);
        const int L = backend->latency();
        std::printf ("%s latency %d\n", which == 0 ? "spectral" : "rubberband", L);
        for (double hz : { 100.0, 440.0, 1000.0, 5000.0 })
            for (float st : { -12.0f, -7.0f, -1.0f, 0.5f, 7.0f, 12.0f })
            {
                // Clears what the previous signal left inside the backend, so that one case does
                // not leak into the next.
                backend->reset();
                backend->setTransposeSemitones (st);
                const auto x = morvel::test::sine (hz, sampleRate, 48000 * 3, 0.5f);
                const auto y = runMono (*backend, x, 512);
                // Twelve semitones double the frequency: 440 Hz raised by 7 should come out near
                // 659.3 Hz.
                const double expected = hz * std::pow (2.0, st / 12.0);
                // Measuring starts half a second after the latency, which keeps the onset out of
                // the figure.
                const double f = morvel::test::measureFrequency (y, L + 24000, (int) y.size(), sampleRate);
                const double spur = morvel::test::spuriousLevelDb (y, L + 24000, 65536, expected, sampleRate);
                std::printf ("  %6.0f Hz %+5.1f: cents %+7.3f spurious %6.1f dB at %.1f\n", hz, st, morvel::test::centsBetween (f, expected), spur, morvel::test::spuriousHz);
            }
        for (float st : { -12.0f, -5.0f, 3.0f, 7.0f, 12.0f })
        {
            backend->reset();
            backend->setTransposeSemitones (st);
            const auto x = morvel::test::clickTrain (48000 * 3, 4800, 1000);
            const auto y = runMono (*backend, x, 512);
            // 4800 and 1000 repeat the arguments of clickTrain and must change with them. At 48
            // kHz, 240 samples are the 5 ms named in the printed line.
            const auto c = morvel::test::measureClicks (y, 4800, 1000, L, 240, L + 4800);
            std::printf ("  clicks %+5.1f: share within 5 ms %.3f offset %.1f\n", st, c.worstShare, c.meanOffset);
        }
    }
}

#include <chrono>
TEST (PitchProbe, Speed)
{
    for (int which = 0; which < 2; ++which)
    {
        std::unique_ptr<morvel::pitch::Backend> backend;
        if (which == 0) backend = morvel::pitch::makeSpectralBackend();
        else backend = std::make_unique<morvel::pitch::RubberBandBackend>();
        // Taken after construction, so the first figure covers configure alone.
        const auto t0 = std::chrono::steady_clock::now();
        backend->configure (Profile::standard, sampleRate, 512);
        const auto t1 = std::chrono::steady_clock::now();
        backend->setTransposeSemitones (7.0f);
        // The fixed seed gives both backends the same noise.
        juce::Random rnd (1);
        std::vector<float> a (512), b (512), oa (512), ob (512);
        for (int i = 0; i < 512; ++i) { a[i] = rnd.nextFloat() - 0.5f; b[i] = rnd.nextFloat() - 0.5f; }
        const float* in[2] = { a.data(), b.data() };
        float* out[2] = { oa.data(), ob.data() };
        // Exactly 1875 blocks, so dividing by 20 seconds below needs no correction for a
        // remainder.
        const int blocks = 48000 * 20 / 512;
        double worst = 0;
        const auto s0 = std::chrono::steady_clock::now();
        for (int i = 0; i < blocks; ++i)
        {
            const auto q0 = std::chrono::steady_clock::now();
            backend->process (in, out, 512);
            // The slowest block matters for real-time use: 512 samples at 48 kHz last about 10.67
            // ms, and the average would hide one that takes longer.
            worst = std::max (worst, std::chrono::duration<double> (std::chrono::steady_clock::now() - q0).count());
        }
        const double secs = std::chrono::duration<double> (std::chrono::steady_clock::now() - s0).count();
        // Time per second of audio reads as a share of real time: 0.0100 means one percent.
        std::printf ("%d: configure %.1f ms, cpu per audio s %.4f, worst block %.3f ms\n", which,
                     std::chrono::duration<double> (t1 - t0).count() * 1000, secs / 20.0, worst * 1000);
    }
}
