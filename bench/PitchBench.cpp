/*
 * Measures what pitch shifting stereo noise up by seven semitones costs, for the spectral backend
 * and for both Rubber Band engines. A static initialiser registers the benchmarks by crossing the
 * table of prepare settings with the backends, so there are no BENCHMARK macros here. The single
 * runs warm a shifter up and report its cost relative to the audio's duration. The ratio runs feed
 * identical blocks to two shifters in turn and keep their own sums of time.
 */
#include "bench/BenchSupport.h"
#include "pitch/PitchShifter.h"
#include "pitch/RubberBandBackend.h"
#include "pitch/SpectralBackend.h"

#include <chrono>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr float semitones = 7.0f;

struct Configuration
{
    const char* name;
    // Passed on in this order as the last two arguments of PitchShifter::prepare.
    bool lowLatency, splitComputation;
};

constexpr Configuration configurations[] = {
    { "global", false, false },
    { "echo", false, true },
    { "loop", true, false },
};

enum class Kind
{
    spectral,
    r3,
    r2
};

std::unique_ptr<morvel::pitch::Backend> makeBackend (Kind kind)
{
    if (kind == Kind::spectral)
        return morvel::pitch::makeSpectralBackend();
    // The flag picks the Rubber Band engine: true for R3, false for R2.
    return std::make_unique<morvel::pitch::RubberBandBackend> (kind == Kind::r3);
}

// Seconds of CPU per second of audio for one shifter at +7 semitones, stereo, after
// its ramp-in. Reported as cpu_per_audio_s.
void runShifter (benchmark::State& state, const Configuration& c, Kind kind)
{
    PitchShifter shifter (makeBackend (kind));
    shifter.prepare (sampleRate, blockSize, c.lowLatency, c.splitComputation);
    juce::AudioBuffer<float> buffer (2, blockSize);
    morvel::bench::NoiseSource noise;
    // 200 blocks are 102400 samples, about 2.1 s of audio, played before timing starts.
    for (int i = 0; i < 200; ++i)
    {
        noise.fill (buffer);
        shifter.process (buffer, semitones);
    }
    for (auto _ : state)
    {
        noise.fill (buffer);
        shifter.process (buffer, semitones);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    morvel::bench::reportAudioRate (state, blockSize, sampleRate);
    const double audioSeconds = (double) state.iterations() * blockSize / sampleRate;
    // kIsRate divides the audio seconds by the measured time and kInvert turns that over. 1000
    // iterations are 10.67 s of audio, so 0.5 s of CPU reads as 0.047.
    state.counters["cpu_per_audio_s"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Both engines on the same blocks, timed in turns so machine load hits them alike.
// Reported as r3_over_r2: R3's CPU time over R2's.
void runRatio (benchmark::State& state, const Configuration& c)
{
    PitchShifter r3 (std::make_unique<morvel::pitch::RubberBandBackend> (true));
    PitchShifter r2 (std::make_unique<morvel::pitch::RubberBandBackend> (false));
    r3.prepare (sampleRate, blockSize, c.lowLatency, c.splitComputation);
    r2.prepare (sampleRate, blockSize, c.lowLatency, c.splitComputation);
    juce::AudioBuffer<float> a (2, blockSize), b (2, blockSize);
    morvel::bench::NoiseSource noise;
    double t3 = 0.0, t2 = 0.0;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state)
    {
        noise.fill (a);
        // The copy has to come before r3 runs, because process overwrites its buffer. Passing true
        // lets b keep its allocation.
        b.makeCopyOf (a, true);
        const auto s0 = Clock::now();
        r3.process (a, semitones);
        const auto s1 = Clock::now();
        r2.process (b, semitones);
        const auto s2 = Clock::now();
        t3 += std::chrono::duration<double> (s1 - s0).count();
        t2 += std::chrono::duration<double> (s2 - s1).count();
        benchmark::DoNotOptimize (a.getReadPointer (0));
        benchmark::DoNotOptimize (b.getReadPointer (0));
    }
    const double audioSeconds = (double) state.iterations() * blockSize / sampleRate;
    state.counters["r3_cpu_per_audio_s"] = t3 / audioSeconds;
    state.counters["r2_cpu_per_audio_s"] = t2 / audioSeconds;
    state.counters["r3_over_r2"] = t2 > 0.0 ? t3 / t2 : 0.0;
}

// Runs during static initialisation, so the benchmarks are registered before main starts. The
// value 0 has no use of its own; the variable exists to get the lambda called.
const int registered = [] {
    for (const auto& c : configurations)
    {
        const std::string base = std::string ("pitch/") + c.name + "/+7/48k/512";
        // The lambda outlives this loop, so it holds its own copy of the configuration.
        benchmark::RegisterBenchmark ((base + "/spectral").c_str(), [c] (benchmark::State& s) { runShifter (s, c, Kind::spectral); })->MinTime (2.0);
        benchmark::RegisterBenchmark ((base + "/R3").c_str(), [c] (benchmark::State& s) { runShifter (s, c, Kind::r3); })->MinTime (2.0);
        benchmark::RegisterBenchmark ((base + "/R2").c_str(), [c] (benchmark::State& s) { runShifter (s, c, Kind::r2); })->MinTime (2.0);
        benchmark::RegisterBenchmark ((base + "/R3-vs-R2").c_str(), [c] (benchmark::State& s) { runRatio (s, c); })->MinTime (2.0);
    }
    return 0;
}();
} // namespace
