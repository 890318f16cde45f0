#include "bench/BenchSupport.h"
#include "dsp/GrainEngine.h"
#include "dsp/ReverseEngine.h"

#include <chrono>
#include <cstdio>

namespace
{
// One 512-sample block at 48 kHz: what a reset on the audio thread has to fit into.
constexpr double blockBudgetSeconds = 512.0 / 48000.0;

// Density 1 with two-beat grains at full spray, PITCH at +OCT (tone-filtered fast grains),
// full texture (the diffusers mixed in) and full regen: the most voices and the most work per voice.
void grainWorstCase (benchmark::State& state)
{
    const double rate = (double) state.range (0);
    const int block = (int) state.range (1);
    GrainEngine engine;
    engine.prepare (rate, block);
    juce::AudioBuffer<float> in (2, block), out (2, block);
    morvel::bench::NoiseSource noise;
    auto processBlock = [&] {
        noise.fill (in);
        engine.process (in, out, 1.0f, 1.0f, 1.0f, 1.0f, 0.5f, 1.0f, 0.0f, 2.0f, 0.4f, 120.0);
    };
    for (int i = 0; i < (int) (3.0 * rate) / block; ++i) // let the voices fill up
        processBlock();

    int64_t voices = 0;
    for (auto _ : state)
    {
        processBlock();
        benchmark::DoNotOptimize (out.getReadPointer (0));
        voices += engine.activeVoiceCount();
    }
    morvel::bench::reportAudioRate (state, block, rate);
    state.counters["voices"] = (double) voices / (double) state.iterations();
}

// PITCH at two octaves up with full shimmer and feedback, one-bar windows: three readings per voice.
void reversePitchMode (benchmark::State& state)
{
    const double rate = (double) state.range (0);
    const int block = (int) state.range (1);
    ReverseEngine engine;
    engine.prepare (rate);
    juce::AudioBuffer<float> in (2, block), out (2, block);
    morvel::bench::NoiseSource noise;
    auto processBlock = [&] {
        noise.fill (in);
        engine.process (in, out, 4.0f, 0.5f, 0.7f, 1.0f, 1.0f, 4.0f, 1, 120.0);
    };
    for (int i = 0; i < (int) (1.0 * rate) / block; ++i)
        processBlock();

    for (auto _ : state)
    {
        processBlock();
        benchmark::DoNotOptimize (out.getReadPointer (0));
    }
    morvel::bench::reportAudioRate (state, block, rate);
}

// Times one reset after an untimed processed block, so the buffers hold sound as they would at a
// preset change (the grain ring skips its clearing when nothing was written since the last one),
// and labels the mean against the block budget.
template <typename Engine, typename ProcessBlock>
void timeResets (benchmark::State& state, Engine& engine, ProcessBlock&& processBlock)
{
    double total = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        processBlock();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        engine.reset();
        benchmark::ClobberMemory();
        total += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }
    const double mean = total / (double) state.iterations();
    char label[96];
    std::snprintf (label, sizeof (label), "%.3f ms = %.1f %% of a 512-sample block at 48 kHz", mean * 1000.0,
                   100.0 * mean / blockBudgetSeconds);
    state.SetLabel (label);
}

void grainReset (benchmark::State& state)
{
    GrainEngine engine;
    engine.prepare (192000.0, 512);
    juce::AudioBuffer<float> in (2, 512), out (2, 512);
    morvel::bench::NoiseSource noise;
    timeResets (state, engine, [&] {
        noise.fill (in);
        engine.process (in, out, 1.0f, 1.0f, 1.0f, 1.0f, 0.5f, 1.0f, 0.0f, 2.0f, 0.4f, 120.0);
    });
}

void reverseReset (benchmark::State& state)
{
    ReverseEngine engine;
    engine.prepare (192000.0);
    juce::AudioBuffer<float> in (2, 512), out (2, 512);
    morvel::bench::NoiseSource noise;
    timeResets (state, engine, [&] {
        noise.fill (in);
        engine.process (in, out, 4.0f, 0.5f, 0.7f, 1.0f, 1.0f, 4.0f, 1, 120.0);
    });
}

void audioCases (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "rate", "block" });
    for (int rate : { 48000, 192000 })
        for (int block : { 512, 32 })
            b->Args ({ rate, block });
    b->MinTime (1.0);
}
} // namespace

BENCHMARK (grainWorstCase)->Name ("grain/density1_long_pitch")->Apply (audioCases);
BENCHMARK (reversePitchMode)->Name ("reverse/pitch_x4_feedback1")->Apply (audioCases);
BENCHMARK (grainReset)->Name ("grain/reset/192k")->Unit (benchmark::kMillisecond)->MinTime (1.0);
BENCHMARK (reverseReset)->Name ("reverse/reset/192k")->Unit (benchmark::kMillisecond)->MinTime (1.0);
