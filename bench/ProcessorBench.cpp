#include "bench/BenchSupport.h"
#include "processor/MorvelAudioProcessor.h"

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// The whole processor at 48 kHz on 512-sample stereo blocks of noise, processed or with
// the host's bypass on.
void runProcessor (benchmark::State& state, bool hostBypassed)
{
    MorvelAudioProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    morvel::bench::NoiseSource noise;

    for (auto _ : state)
    {
        noise.fill (buffer);
        if (hostBypassed)
            processor.processBlockBypassed (buffer, midi);
        else
            processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    morvel::bench::reportAudioRate (state, blockSize, sampleRate);
}

void processorDefaults (benchmark::State& state) { runProcessor (state, false); }
void processorBypassed (benchmark::State& state) { runProcessor (state, true); }
} // namespace

BENCHMARK (processorDefaults)->Name ("processor/defaults/48k/512")->MinTime (2.0);
BENCHMARK (processorBypassed)->Name ("processor/bypassed/48k/512")->MinTime (2.0);
