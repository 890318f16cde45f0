#include "bench/BenchSupport.h"
#include "processor/MorvelAudioProcessor.h"

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// The whole processor at 48 kHz on 512-sample stereo blocks of noise.
void processorDefaults (benchmark::State& state)
{
    MorvelAudioProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    morvel::bench::NoiseSource noise;

    for (auto _ : state)
    {
        noise.fill (buffer);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    morvel::bench::reportAudioRate (state, blockSize, sampleRate);
}
} // namespace

BENCHMARK (processorDefaults)->Name ("processor/defaults/48k/512")->MinTime (2.0);
