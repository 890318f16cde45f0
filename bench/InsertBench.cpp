/*
 * Times the insert effects one at a time on 512-sample stereo noise blocks at 48 kHz. A benchmark
 * prepares its engine once, then refills the input and processes one block per iteration, so
 * engine state carries over from block to block as in continuous playback. The noise is made
 * inside the timed loop and is part of the measured time. DoNotOptimize keeps the result alive,
 * and reportAudioRate gets the block size and rate once the loop is done.
 */
#include "bench/BenchSupport.h"
#include "dsp/DriveEngine.h"
#include "dsp/HalftimeEngine.h"
#include "dsp/MasterFilter.h"
#include "dsp/VinylEngine.h"

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// Every vinyl stage on (detune, chorus, degrade, tape, bass mono) in the DUST mode.
void vinylEveryStage (benchmark::State& state)
{
    VinylEngine engine;
    engine.bassMono = true;
    engine.prepare (sampleRate);
    juce::AudioBuffer<float> in (2, blockSize), out (2, blockSize), dust (2, blockSize), dry (2, blockSize);
    morvel::bench::NoiseSource noise;
    for (auto _ : state)
    {
        noise.fill (in);
        engine.process (in, out, 0.8f, 0.7f, 0.6f, 0.6f, 0.8f, 0.5f, 1, &dust, &dry);
        benchmark::DoNotOptimize (out.getReadPointer (0));
    }
    morvel::bench::reportAudioRate (state, blockSize, sampleRate);
}

void driveFull (benchmark::State& state)
{
    DriveEngine engine;
    engine.prepare (sampleRate);
    juce::AudioBuffer<float> in (2, blockSize), out (2, blockSize);
    morvel::bench::NoiseSource noise;
    for (auto _ : state)
    {
        noise.fill (in);
        engine.process (in, out, 1.0f, 0.3f, 0.4f, 0.7f, 0.5f);
        benchmark::DoNotOptimize (out.getReadPointer (0));
    }
    morvel::bench::reportAudioRate (state, blockSize, sampleRate);
}

// Host playing at 120 BPM in 4/4.
void halftimeActive (benchmark::State& state)
{
    HalftimeEngine engine;
    engine.prepare (sampleRate, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    morvel::bench::NoiseSource noise;
    double ppq = 0.0;
    for (auto _ : state)
    {
        // The engine works in place, so without a refill it would be fed its own output from the
        // iteration before.
        noise.fill (buffer);
        engine.process (buffer, true, 120.0, ppq, true, 4.0);
        // 120 BPM is two quarter notes a second, so a block moves the position by 512 * 2 / 48000
        // = 0.0213 quarter notes.
        ppq += blockSize * 2.0 / sampleRate;
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    morvel::bench::reportAudioRate (state, blockSize, sampleRate);
}

// A steady value (coefficients once per block) and a moving one (per sample while it glides).
void masterFilter (benchmark::State& state)
{
    const bool sweeping = state.range (0) != 0;
    MasterFilter filter;
    filter.prepare (sampleRate);
    juce::AudioBuffer<float> buffer (2, blockSize);
    morvel::bench::NoiseSource noise;
    int block = 0;
    for (auto _ : state)
    {
        noise.fill (buffer);
        // Sweeping jumps between 0.2 and 0.8 every 20 blocks (about 213 ms), so the filter keeps
        // getting a new target to glide to. Steady stays at 0.6.
        const float value = sweeping ? 0.2f + 0.6f * (float) ((block++ / 20) % 2) : 0.6f;
        filter.process (buffer, value);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    morvel::bench::reportAudioRate (state, blockSize, sampleRate);
}
} // namespace

BENCHMARK (vinylEveryStage)->Name ("vinyl/every_stage_dust/48k/512")->MinTime (1.0);
BENCHMARK (driveFull)->Name ("drive/full_drive/48k/512")->MinTime (1.0);
BENCHMARK (halftimeActive)->Name ("halftime/active_synced/48k/512")->MinTime (1.0);
// The argument picks the case inside masterFilter: 0 holds the value, 1 moves it.
BENCHMARK (masterFilter)->Name ("master_filter/steady/48k/512")->Arg (0)->MinTime (1.0);
BENCHMARK (masterFilter)->Name ("master_filter/sweeping/48k/512")->Arg (1)->MinTime (1.0);
