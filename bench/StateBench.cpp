#include "bench/BenchSupport.h"
#include "processor/MorvelAudioProcessor.h"

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

class StoppedHost : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo p;
        p.setBpm (120.0);
        p.setPpqPosition (0.0);
        p.setIsPlaying (false);
        return p;
    }
};

void setPlain (MorvelAudioProcessor& p, const char* id, float value)
{
    auto* parameter = p.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// A processor holding a 4-bar loop (16 beats at 120 BPM: 8 s) captured from noise through
// all six engines after the 24 s history filled up: the saved histories are the loop plus
// its 20 ms seam, both full of noise, FLAC's worst case.
struct LoopedProcessor
{
    LoopedProcessor()
    {
        processor.setPlayHead (&host);
        processor.prepareToPlay (sampleRate, blockSize);
        setPlain (processor, morvel::ids::freezeLength, 6.0f);
        for (const char* id : { morvel::ids::grainBypass, morvel::ids::echoBypass, morvel::ids::spaceBypass,
                                morvel::ids::vinylBypass, morvel::ids::reverseBypass, morvel::ids::driveBypass })
            setPlain (processor, id, 0.0f);
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        morvel::bench::NoiseSource noise;
        for (int i = 0; i < 25 * (int) sampleRate / blockSize; ++i)
        {
            noise.fill (buffer);
            processor.processBlock (buffer, midi);
        }
        setPlain (processor, morvel::ids::freezeEnabled, 1.0f);
        for (int i = 0; i < 4; ++i)
        {
            noise.fill (buffer);
            processor.processBlock (buffer, midi);
        }
    }

    ~LoopedProcessor() { processor.setPlayHead (nullptr); }

    StoppedHost host;
    MorvelAudioProcessor processor;
};

void saveFirst (benchmark::State& state)
{
    LoopedProcessor looped;
    juce::MemoryBlock blob;
    for (auto _ : state)
    {
        state.PauseTiming();
        looped.processor.flacHistoryCache = {};
        state.ResumeTiming();
        looped.processor.getStateInformation (blob);
        benchmark::DoNotOptimize (blob.getData());
    }
    state.counters["blob_MB"] = (double) blob.getSize() / 1.0e6;
    state.counters["loop_s"] = looped.processor.loopEngine.loopLength / sampleRate;
    state.counters["history_s"] = looped.processor.flacHistoryCache.contentLength / sampleRate;
}

void saveCached (benchmark::State& state)
{
    LoopedProcessor looped;
    juce::MemoryBlock blob;
    looped.processor.getStateInformation (blob);
    for (auto _ : state)
    {
        looped.processor.getStateInformation (blob);
        benchmark::DoNotOptimize (blob.getData());
    }
}

void restore (benchmark::State& state)
{
    juce::MemoryBlock blob;
    {
        LoopedProcessor looped;
        looped.processor.getStateInformation (blob);
    }
    MorvelAudioProcessor target;
    target.prepareToPlay (sampleRate, blockSize);
    for (auto _ : state)
        target.setStateInformation (blob.getData(), (int) blob.getSize());
}
} // namespace

BENCHMARK (saveFirst)->Name ("state/getStateInformation/4bars_48k/first")->Unit (benchmark::kMillisecond)->MinTime (2.0);
BENCHMARK (saveCached)->Name ("state/getStateInformation/4bars_48k/cached")->Unit (benchmark::kMillisecond)->MinTime (2.0);
BENCHMARK (restore)->Name ("state/setStateInformation/4bars_48k")->Unit (benchmark::kMillisecond)->MinTime (2.0);
