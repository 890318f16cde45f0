#include "bench/BenchSupport.h"
#include "dsp/EchoEngine.h"
#include "dsp/GrainEngine.h"
#include "dsp/ReverseEngine.h"
#include "dsp/SpaceEngine.h"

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

// Times resets, each after an untimed processed block so the buffers hold sound as they would
// at a preset change (the grain ring skips its clearing when nothing was written since the last
// one), optionally with the caches swept first, and labels the mean against the block budget.
template <typename ProcessBlock, typename Reset>
void timeResets (benchmark::State& state, bool cold, ProcessBlock&& processBlock, Reset&& reset)
{
    morvel::bench::CacheEvictor caches (cold);
    double total = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        processBlock();
        caches.evict();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        reset();
        benchmark::ClobberMemory();
        total += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }
    const double mean = total / (double) state.iterations();
    char label[96];
    std::snprintf (label, sizeof (label), "%.3f ms = %.1f %% of a 512-sample block at 48 kHz", mean * 1000.0,
                   100.0 * mean / blockBudgetSeconds);
    state.SetLabel (label);
}

// The grain and reverse engines prepared at 192 kHz, with one block of noise at a time to dirty them.
struct ResetRig
{
    ResetRig()
    {
        grain.prepare (192000.0, 512);
        reverse.prepare (192000.0);
    }

    void processBlock()
    {
        noise.fill (in);
        grain.process (in, out, 1.0f, 1.0f, 1.0f, 1.0f, 0.5f, 1.0f, 0.0f, 2.0f, 0.4f, 120.0);
        reverse.process (in, out, 4.0f, 0.5f, 0.7f, 1.0f, 1.0f, 4.0f, 1, 120.0);
    }

    GrainEngine grain;
    ReverseEngine reverse;
    juce::AudioBuffer<float> in { 2, 512 }, out { 2, 512 };
    morvel::bench::NoiseSource noise;
};

void grainReset (benchmark::State& state, bool cold)
{
    ResetRig rig;
    timeResets (state, cold, [&] { rig.processBlock(); }, [&] { rig.grain.reset(); });
}

void reverseReset (benchmark::State& state, bool cold)
{
    ResetRig rig;
    timeResets (state, cold, [&] { rig.processBlock(); }, [&] { rig.reverse.reset(); });
}

// All four send engines, as a preset change resets them in one audio callback.
void sendEnginesReset (benchmark::State& state)
{
    ResetRig rig;
    EchoEngine echo;
    SpaceEngine space;
    echo.prepare (192000.0);
    space.prepare (192000.0);
    timeResets (state, true, [&] { rig.processBlock(); }, [&] {
        rig.grain.reset();
        echo.reset();
        space.reset();
        rig.reverse.reset();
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
BENCHMARK_CAPTURE (grainReset, warm, false)->Name ("reset/grain/192k/warm")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (grainReset, cold, true)->Name ("reset/grain/192k/cold")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (reverseReset, warm, false)->Name ("reset/reverse/192k/warm")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (reverseReset, cold, true)->Name ("reset/reverse/192k/cold")->Unit (benchmark::kMillisecond);
BENCHMARK (sendEnginesReset)->Name ("reset/all_send_engines/192k/cold")->Unit (benchmark::kMillisecond);
