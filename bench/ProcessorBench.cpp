/*
 * Measures what one audio block costs the whole processor under several settings. Each
 * registration at the end passes a Setup to runProcessor, which builds a fresh processor, prepares
 * it, applies the settings as parameter changes, warms it up untimed, then times block after
 * block. The processor keeps its state between blocks, so the warm-up must come before the timed
 * loop.
 */
#include "bench/BenchSupport.h"
#include "processor/MorvelAudioProcessor.h"

namespace
{
constexpr double sampleRate = 48000.0;
// One block lasts 512 / 48000 s, about 10.67 ms, which is the real-time budget for a timed
// iteration.
constexpr int blockSize = 512;

// Takes the value in the parameter's own units and normalises it to 0..1, as setValueNotifyingHost
// expects; id must name an existing parameter.
void setPlain (MorvelAudioProcessor& p, const char* id, float value)
{
    auto* parameter = p.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// The registrations fill this by position, so reordering fields silently changes what they
// measure.
struct Setup
{
    bool hostBypassed = false;
    bool allEngines = false; // every engine switched in at its default settings
    int pathMode = 0;
    bool lfosLinked = false; // three LFOs at depth 0.5 on three knobs: 32-sample sub-blocks
};

// The whole processor at 48 kHz on 512-sample stereo blocks of noise.
void runProcessor (benchmark::State& state, Setup setup)
{
    MorvelAudioProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);
    if (setup.allEngines)
        for (const char* id : { morvel::ids::grainBypass, morvel::ids::echoBypass, morvel::ids::spaceBypass,
                                morvel::ids::vinylBypass, morvel::ids::reverseBypass, morvel::ids::driveBypass })
            setPlain (processor, id, 0.0f);
    setPlain (processor, morvel::ids::pathMode, (float) setup.pathMode);
    if (setup.lfosLinked)
    {
        for (const char* id : { morvel::ids::lfo1Depth, morvel::ids::lfo2Depth, morvel::ids::lfo3Depth })
            setPlain (processor, id, 0.5f);
        processor.setLfoTarget (0, 0, "SIZE");
        processor.setLfoTarget (1, 2, "DECAY");
        processor.setLfoTarget (2, 5, "DRIVE");
    }

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    morvel::bench::NoiseSource noise;

    // A second of warm-up: the mix ramps end and every engine has filled its buffers.
    for (int i = 0; i < (int) sampleRate / blockSize; ++i)
    {
        // Processing overwrites the buffer in place, so without a refill the next block would take
        // the last output as input. The count truncates: 48000 / 512 gives 93 blocks.
        noise.fill (buffer);
        processor.processBlock (buffer, midi);
    }

    for (auto _ : state)
    {
        // The refill is inside the timed loop, so its cost is part of every result.
        noise.fill (buffer);
        if (setup.hostBypassed)
            processor.processBlockBypassed (buffer, midi);
        else
            processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    morvel::bench::reportAudioRate (state, blockSize, sampleRate);
}
} // namespace

BENCHMARK_CAPTURE (runProcessor, defaults, Setup {})->Name ("processor/defaults/48k/512")->MinTime (2.0);
// The single true sets hostBypassed; the warm-up still runs processBlock.
BENCHMARK_CAPTURE (runProcessor, bypassed, Setup { true })->Name ("processor/bypassed/48k/512")->MinTime (2.0);
BENCHMARK_CAPTURE (runProcessor, chain, Setup { false, true, 0 })->Name ("processor/six engines/CHAIN/48k/512")->MinTime (2.0);
BENCHMARK_CAPTURE (runProcessor, parallel, Setup { false, true, 1 })->Name ("processor/six engines/PARALLEL/48k/512")->MinTime (2.0);
BENCHMARK_CAPTURE (runProcessor, spiral, Setup { false, true, 2 })->Name ("processor/six engines/SPIRAL/48k/512")->MinTime (2.0);
BENCHMARK_CAPTURE (runProcessor, chainLfo, Setup { false, true, 0, true })->Name ("processor/six engines, three LFOs/CHAIN/48k/512")->MinTime (2.0);
BENCHMARK_CAPTURE (runProcessor, parallelLfo, Setup { false, true, 1, true })->Name ("processor/six engines, three LFOs/PARALLEL/48k/512")->MinTime (2.0);
BENCHMARK_CAPTURE (runProcessor, spiralLfo, Setup { false, true, 2, true })->Name ("processor/six engines, three LFOs/SPIRAL/48k/512")->MinTime (2.0);
