#include "bench/BenchSupport.h"
#include "bench/PlayingHost.h"
#include "loop/FreezeProcessor.h"
#include "processor/MorvelAudioProcessor.h"
#include "processor/Parameters.h"

#include <chrono>
#include <cstdlib>
#include <cmath>
#include <thread>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr double bpm = 120.0;
constexpr int fourBars = 16 * 24000; // 16 beats at 120 BPM and 48 kHz

// A chord of three tones with some noise: material the shifters have to work on.
float material (int64_t i, int ch)
{
    const double t = (double) i / sampleRate;
    const double tones = std::sin (juce::MathConstants<double>::twoPi * 220.0 * t)
                         + 0.6 * std::sin (juce::MathConstants<double>::twoPi * 277.2 * t + ch)
                         + 0.4 * std::sin (juce::MathConstants<double>::twoPi * 329.6 * t);
    return (float) (0.1 * tones);
}

void fillMaterial (juce::AudioBuffer<float>& block, int64_t sample)
{
    for (int ch = 0; ch < 2; ++ch)
        for (int j = 0; j < block.getNumSamples(); ++j)
            block.setSample (ch, j, material (sample + j, ch));
}

// Plays blocks until the loop has been captured and its pitched copy rendered and handed over.
template <typename Step>
void playUntilCachedCopy (const FreezeProcessor& engine, Step&& step)
{
    while (! engine.frozen)
        step();
    for (int i = 0; i < 100; ++i)
        step();
    while (! engine.cachePublished.load())
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    while (engine.cacheBlend < 1.0f)
        step();
}

// The loop engine alone under a host playing at 120 BPM, fed with the material, set to a
// 4-bar loop.
struct EngineUnderHost
{
    explicit EngineUnderHost (float pitch)
    {
        engine.prepare (sampleRate, blockSize);
        params.lengthIndex = 6;
        params.pitch = pitch;
        params.bpm = bpm;
        params.playSynced = params.positionValid = true;
    }

    void step()
    {
        fillMaterial (block, sample);
        params.ppq = (double) sample * bpm / 60.0 / sampleRate;
        engine.captureDry (block);
        engine.process (block, params);
        engine.captureWet (block);
        sample += blockSize;
    }

    // Plays four bars, then switches LOOP on; the capture follows at the next bar line.
    void armAfterFourBars()
    {
        while (sample < fourBars)
            step();
        params.loopOn = true;
    }

    FreezeProcessor engine;
    juce::AudioBuffer<float> block { 2, blockSize };
    FreezeProcessor::BlockParams params;
    int64_t sample = 0;
};

// The loop engine alone playing a captured 4-bar loop at +7 semitones, after its cached
// copy has been rendered and handed over (the live shifter keeps running beside it, as
// in the product).
void loopPlayingPitched (benchmark::State& state)
{
    EngineUnderHost host (7.0f);
    auto& engine = host.engine;
    auto& params = host.params;
    host.armAfterFourBars();
    playUntilCachedCopy (engine, [&] { host.step(); });

    for (auto _ : state)
    {
        params.ppq = (double) host.sample * bpm / 60.0 / sampleRate;
        engine.captureDry (host.block);
        engine.process (host.block, params);
        engine.captureWet (host.block);
        host.sample += blockSize;
        benchmark::DoNotOptimize (engine.loopOutput.getReadPointer (0));
    }
    morvel::bench::reportAudioRate (state, blockSize, sampleRate);
}

// One offline render of a 4-bar loop at +7; loop_duration_ratio is the render's wall time
// over the loop's 8 s.
void renderFourBars (benchmark::State& state)
{
    juce::AudioBuffer<float> source (2, fourBars);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < fourBars; ++i)
            source.setSample (ch, i, material (i, ch));
    double seconds = 0.0;
    for (auto _ : state)
    {
        juce::AudioBuffer<float> loop (source);
        const auto started = std::chrono::steady_clock::now();
        FreezeProcessor::renderPitchShift (loop, 7.0f, sampleRate, [] { return false; });
        seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
        benchmark::DoNotOptimize (loop.getReadPointer (0));
    }
    state.counters["loop_duration_ratio"] = seconds / (double) state.iterations() / (fourBars / sampleRate);
}

// The drag-out's WAV file of a captured 4-bar loop (8 s at 120 BPM), as the editor renders
// it: argument 0 at the loop's own pitch, 7 at +7 semitones. Files go to a temporary folder.
void exportFourBars (benchmark::State& state)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("quirn-bench-export-" + juce::String::toHexString (juce::Random().nextInt64()));
    ::setenv ("MORVEL_EXPORT_DIR", folder.getFullPathName().toRawUTF8(), 1);

    EngineUnderHost host (0.0f);
    host.armAfterFourBars();
    while (! host.engine.frozen)
        host.step();
    auto& engine = host.engine;

    const auto pitch = (float) state.range (0);
    for (auto _ : state)
    {
        const auto path = engine.exportLoopToWav (false, pitch, 0.5f, 0.0f, 0.5f, false, FreezeProcessor::defaultEnvelope,
                                                  0.5f, false, 0.0f, 0.0f, false);
        if (path.isEmpty())
            state.SkipWithError ("export failed");
        juce::File (path).deleteFile();
    }
    folder.deleteRecursively();
    ::unsetenv ("MORVEL_EXPORT_DIR");
}

using morvel::bench::PlayingHost;

// The whole processor with every engine switched in and the 4-bar loop at +7 sent through
// them, once its cached copy plays.
void processorLoopPitched (benchmark::State& state)
{
    MorvelAudioProcessor processor;
    PlayingHost host;
    host.bpm = bpm;
    processor.setPlayHead (&host);
    processor.prepareToPlay (sampleRate, blockSize);
    const auto set = [&] (const char* id, float plain) {
        auto* p = processor.parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    };
    for (const char* id : { morvel::ids::grainBypass, morvel::ids::echoBypass, morvel::ids::spaceBypass,
                            morvel::ids::vinylBypass, morvel::ids::reverseBypass, morvel::ids::driveBypass })
        set (id, 0.0f);
    set (morvel::ids::freezeLength, 6.0f);
    set (morvel::ids::freezePitch, 7.0f);
    set (morvel::ids::freezeFxSend, 1.0f);
    set (morvel::ids::loopPlaying, 1.0f);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    int64_t sample = 0;
    const auto step = [&] {
        fillMaterial (buffer, sample);
        host.ppq = (double) sample * bpm / 60.0 / sampleRate;
        processor.processBlock (buffer, midi);
        sample += blockSize;
    };
    while (sample < fourBars)
        step();
    set (morvel::ids::freezeEnabled, 1.0f);
    playUntilCachedCopy (processor.loopEngine, step);

    for (auto _ : state)
    {
        step();
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    morvel::bench::reportAudioRate (state, blockSize, sampleRate);
    processor.setPlayHead (nullptr);
}
} // namespace

BENCHMARK (loopPlayingPitched)->Name ("loop/4bars_plus7/48k/512")->MinTime (2.0);
BENCHMARK (renderFourBars)->Name ("loop/renderPitchShift/4bars_120bpm")->Iterations (3)->Unit (benchmark::kSecond);
BENCHMARK (exportFourBars)->Name ("loop/exportLoopToWav/4bars_120bpm")->Arg (0)->Arg (7)->Unit (benchmark::kMillisecond);
BENCHMARK (processorLoopPitched)->Name ("processor/all_engines_loop_plus7/48k/512")->MinTime (2.0);
