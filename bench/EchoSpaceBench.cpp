#include "bench/BenchSupport.h"
#include "dsp/EchoEngine.h"
#include "dsp/SpaceEngine.h"

#include <string>

namespace
{
// Echo at its most expensive: flutter on, and a time jump and a latency change kept
// running, so every sample makes all six tap reads.
struct EchoWorst
{
    static constexpr const char* name = "echo";
    EchoEngine engine;
    int block = 0;

    void prepare (double sampleRate) { engine.prepare (sampleRate); }
    void process (const juce::AudioBuffer<float>& in, juce::AudioBuffer<float>& out)
    {
        const bool odd = (++block & 1) != 0;
        engine.process (in, out, odd ? 300.0f : 600.0f, 0.95f, 0.7f, 1.0f, odd ? 1024.0f : 2048.0f);
    }
};

// Space with the largest lines, the longest decay and predelay, and the lo-fi stage on.
struct SpaceWorst
{
    static constexpr const char* name = "space";
    SpaceEngine engine;

    void prepare (double sampleRate) { engine.prepare (sampleRate); }
    void process (const juce::AudioBuffer<float>& in, juce::AudioBuffer<float>& out)
    {
        engine.process (in, out, 1.0f, 1.0f, 0.5f, 1.0f, 1.0f, 0.0f);
    }
};

template <typename Case>
void engineAlone (benchmark::State& state, double sampleRate, int blockSize)
{
    Case c;
    c.prepare (sampleRate);
    juce::AudioBuffer<float> in (2, blockSize), out (2, blockSize);
    morvel::bench::NoiseSource noise;
    for (auto _ : state)
    {
        noise.fill (in);
        c.process (in, out);
        benchmark::DoNotOptimize (out.getReadPointer (0));
    }
    morvel::bench::reportAudioRate (state, blockSize, sampleRate);
}

// The preset-change reset of the echo and space engines, on the audio thread, at 192 kHz,
// with warm caches or with the engines' buffers swept out of them first.
void sendEngineReset (benchmark::State& state, bool cold)
{
    EchoEngine echo;
    SpaceEngine space;
    echo.prepare (192000.0);
    space.prepare (192000.0);
    morvel::bench::CacheEvictor caches (cold);
    for (auto _ : state)
    {
        if (cold)
        {
            state.PauseTiming();
            caches.evict();
            state.ResumeTiming();
        }
        echo.reset();
        space.reset();
        benchmark::ClobberMemory();
    }
}

template <typename Case>
void registerEngine()
{
    for (double rate : { 48000.0, 192000.0 })
        for (int block : { 512, 32 })
        {
            const auto label = std::string (Case::name) + "/worst/" + std::to_string ((int) rate / 1000) + "k/" + std::to_string (block);
            benchmark::RegisterBenchmark (label.c_str(), [rate, block] (benchmark::State& s) { engineAlone<Case> (s, rate, block); })
                ->MinTime (1.0);
        }
}

const bool registered = [] {
    registerEngine<EchoWorst>();
    registerEngine<SpaceWorst>();
    benchmark::RegisterBenchmark ("reset/echo+space/192k/warm", [] (benchmark::State& s) { sendEngineReset (s, false); })
        ->Unit (benchmark::kMillisecond);
    benchmark::RegisterBenchmark ("reset/echo+space/192k/cold", [] (benchmark::State& s) { sendEngineReset (s, true); })
        ->Unit (benchmark::kMillisecond);
    return true;
}();
} // namespace
