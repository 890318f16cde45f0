#include "bench/BenchSupport.h"
#include "bench/ThreadClock.h"
#include "bench/PlayingHost.h"
#include "processor/MorvelAudioProcessor.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
using Clock = std::chrono::steady_clock;

double millisecondsSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

// Median and slowest of a set of durations in ms, as counters.
void reportDurations (benchmark::State& state, std::vector<double> ms, const std::string& prefix)
{
    if (ms.empty())
        return;
    std::sort (ms.begin(), ms.end());
    state.counters[prefix + "median_ms"] = ms[ms.size() / 2];
    state.counters[prefix + "slowest_ms"] = ms.back();
}

void setPlain (MorvelAudioProcessor& p, const char* id, float value)
{
    auto* parameter = p.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// A processor under a host playing at 120 BPM, every engine on, fed with noise, holding a
// 4-bar loop (16 beats: 8 s) captured after the 24 s history filled up: the saved
// histories are the loop plus its 20 ms seam, both full of noise, FLAC's worst case.
struct PlayingLoop
{
    PlayingLoop()
    {
        processor.setPlayHead (&host);
        processor.prepareToPlay (sampleRate, blockSize);
        setPlain (processor, morvel::ids::freezeLength, 6.0f);
        setPlain (processor, morvel::ids::loopPlaying, 1.0f);
        for (const char* id : { morvel::ids::grainBypass, morvel::ids::echoBypass, morvel::ids::spaceBypass,
                                morvel::ids::vinylBypass, morvel::ids::reverseBypass, morvel::ids::driveBypass })
            setPlain (processor, id, 0.0f);
        for (int i = 0; i < 25 * (int) sampleRate / blockSize; ++i)
            step();
        capture();
    }

    ~PlayingLoop() { processor.setPlayHead (nullptr); }

    void step()
    {
        noise.fill (buffer);
        processor.processBlock (buffer, midi);
        host.ppq += blockSize * host.bpm / 60.0 / sampleRate;
    }

    // Switches LOOP off and on again and plays until the new capture, at the next bar line.
    void capture()
    {
        setPlain (processor, morvel::ids::freezeEnabled, 0.0f);
        step();
        setPlain (processor, morvel::ids::freezeEnabled, 1.0f);
        const int generation = processor.loopEngine.historyGeneration.load();
        while (processor.loopEngine.historyGeneration.load() == generation)
            step();
    }

    juce::MemoryBlock save()
    {
        juce::MemoryBlock blob;
        processor.getStateInformation (blob);
        return blob;
    }

    morvel::bench::PlayingHost host;
    MorvelAudioProcessor processor;
    juce::AudioBuffer<float> buffer { 2, blockSize };
    juce::MidiBuffer midi;
    morvel::bench::NoiseSource noise;
};

// Saves while the loop stays as captured; 100 ms of audio between saves.
void saveUnchanged (benchmark::State& state)
{
    PlayingLoop looped;
    auto blob = looped.save();
    std::vector<double> ms;
    for (auto _ : state)
    {
        state.PauseTiming();
        for (int i = 0; i < 10; ++i)
            looped.step();
        state.ResumeTiming();
        const auto start = Clock::now();
        looped.processor.getStateInformation (blob);
        ms.push_back (millisecondsSince (start));
        benchmark::DoNotOptimize (blob.getData());
    }
    reportDurations (state, ms, "");
    state.counters["blob_MB"] = (double) blob.getSize() / 1.0e6;
}

// The first save after a new capture, asked for in the very block that captured.
void saveFirstAfterCapture (benchmark::State& state)
{
    PlayingLoop looped;
    juce::MemoryBlock blob;
    std::vector<double> ms;
    for (auto _ : state)
    {
        state.PauseTiming();
        looped.capture();
        state.ResumeTiming();
        const auto start = Clock::now();
        looped.processor.getStateInformation (blob);
        ms.push_back (millisecondsSince (start));
        benchmark::DoNotOptimize (blob.getData());
    }
    reportDurations (state, ms, "");
}

void restore (benchmark::State& state)
{
    juce::MemoryBlock blob;
    {
        PlayingLoop looped;
        blob = looped.save();
    }
    MorvelAudioProcessor target;
    target.prepareToPlay (sampleRate, blockSize);
    std::vector<double> ms;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        target.setStateInformation (blob.getData(), (int) blob.getSize());
        ms.push_back (millisecondsSince (start));
    }
    reportDurations (state, ms, "");
    state.counters["blob_MB"] = (double) blob.getSize() / 1.0e6;
}

// An audio thread calls processBlock at the block rate for 10 s while this thread saves
// every 500 ms (range 1, or 2 with LOOP switched off and on again every 4 s, so that a new
// loop is captured at the next bar line and encoded meanwhile) or not at all (range 0).
// Reports the audio thread's slowest, 99th-percentile and median block, in wall time and
// in the thread's CPU time, and the saves' times.
void audioWhileSaving (benchmark::State& state)
{
    const bool saving = state.range (0) != 0;
    const bool capturing = state.range (0) == 2;
    PlayingLoop looped;
    looped.save();
    const auto period = std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (blockSize / sampleRate));
    constexpr int blocks = (int) (10.0 * sampleRate / blockSize);

    for (auto _ : state)
    {
        std::vector<double> blockMs, blockCpuMs;
        blockMs.reserve (blocks);
        blockCpuMs.reserve (blocks);
        std::atomic<bool> done { false };
        std::thread audio ([&] {
            auto due = Clock::now();
            for (int i = 0; i < blocks; ++i)
            {
                std::this_thread::sleep_until (due);
                due += period;
                const auto start = Clock::now();
                const double cpu = 1.0e3 * morvel::bench::threadSeconds();
                looped.step();
                blockCpuMs.push_back (1.0e3 * morvel::bench::threadSeconds() - cpu);
                blockMs.push_back (millisecondsSince (start));
            }
            done = true;
        });

        std::vector<double> saveMs;
        auto due = Clock::now();
        for (int tick = 1; ! done; ++tick)
        {
            due += std::chrono::milliseconds (500);
            while (! done && Clock::now() < due)
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            if (done || ! saving)
                continue;
            if (capturing && tick % 8 == 0)
            {
                setPlain (looped.processor, morvel::ids::freezeEnabled, 0.0f);
                std::this_thread::sleep_for (std::chrono::milliseconds (30));
                setPlain (looped.processor, morvel::ids::freezeEnabled, 1.0f);
            }
            const auto start = Clock::now();
            juce::MemoryBlock blob;
            looped.processor.getStateInformation (blob);
            saveMs.push_back (millisecondsSince (start));
        }
        audio.join();

        for (auto* times : { &blockMs, &blockCpuMs })
        {
            std::sort (times->begin(), times->end());
            const std::string prefix = times == &blockMs ? "block_" : "block_cpu_";
            state.counters[prefix + "slowest_ms"] = times->back();
            state.counters[prefix + "p99_ms"] = (*times)[times->size() * 99 / 100];
            state.counters[prefix + "median_ms"] = (*times)[times->size() / 2];
        }
        reportDurations (state, saveMs, "save_");
    }
}
} // namespace

BENCHMARK (saveUnchanged)->Name ("state/save/unchanged_loop/4bars_48k")->Unit (benchmark::kMillisecond)->MinTime (2.0);
BENCHMARK (saveFirstAfterCapture)
    ->Name ("state/save/first_after_capture/4bars_48k")
    ->Unit (benchmark::kMillisecond)
    ->Iterations (20);
BENCHMARK (restore)->Name ("state/restore/4bars_48k")->Unit (benchmark::kMillisecond)->MinTime (2.0);
BENCHMARK (audioWhileSaving)
    ->Name ("state/audio_thread/saves_every_500ms/4bars_48k")
    ->Arg (1)
    ->Unit (benchmark::kMillisecond)
    ->Iterations (1)
    ->UseRealTime();
BENCHMARK (audioWhileSaving)
    ->Name ("state/audio_thread/saves_every_500ms_captures_every_4s/4bars_48k")
    ->Arg (2)
    ->Unit (benchmark::kMillisecond)
    ->Iterations (1)
    ->UseRealTime();
BENCHMARK (audioWhileSaving)
    ->Name ("state/audio_thread/no_saves/4bars_48k")
    ->Arg (0)
    ->Unit (benchmark::kMillisecond)
    ->Iterations (1)
    ->UseRealTime();
