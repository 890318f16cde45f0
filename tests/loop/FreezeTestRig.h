#pragma once

#include "loop/FreezeProcessor.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace morvel::test
{
// Drives a FreezeProcessor the way the processing core does (captureDry, process,
// captureWet per block) under a simulated host transport. The input is a function of
// the global sample index, so ring contents and loop positions can be checked exactly.
class FreezeRig
{
public:
    using Signal = std::function<float (int64_t index, int channel)>;

    // Index-encoded input: dry = index (+0.5 on the right), wet = minus that.
    static float dryIndex (int64_t i, int ch) { return (float) i + 0.5f * (float) ch; }
    static float wetIndex (int64_t i, int ch) { return -dryIndex (i, ch); }

    explicit FreezeRig (double rate = 48000.0, int maxBlock = 4096)
        : engine (std::make_unique<FreezeProcessor>()), sampleRate (rate), blockSize (maxBlock),
          dryBlock (2, maxBlock), wetBlock (2, maxBlock)
    {
        engine->prepare (rate, maxBlock);
        params.drift = 0.0f;
        params.blend = 0.0f;
    }

    // Host transport: position at the next sample, tempo, running or not.
    void setTransport (double ppqNow, double tempo, bool playing)
    {
        originPpq = ppqNow;
        originSample = sample;
        bpm = tempo;
        hostPlaying = playing;
    }
    void setTempo (double tempo) { setTransport (ppqAt (sample), tempo, hostPlaying); }
    void setHostPlaying (bool playing) { setTransport (ppqAt (sample), bpm, playing); }

    double ppqAt (int64_t index) const
    {
        return hostPlaying ? originPpq + (double) (index - originSample) * bpm / 60.0 / sampleRate : originPpq;
    }
    // The global sample index at which the running host reaches a position.
    double sampleAtPpq (double ppq) const { return (double) originSample + (ppq - originPpq) * 60.0 / bpm * sampleRate; }

    // One block of n samples; the loop output is appended to the recording when on.
    void step (int n)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int j = 0; j < n; ++j)
            {
                dryBlock.setSample (ch, j, dry (sample + j, ch));
                wetBlock.setSample (ch, j, wet (sample + j, ch));
            }
        const juce::AudioBuffer<float> dryView (dryBlock.getArrayOfWritePointers(), channels, n);
        const juce::AudioBuffer<float> wetView (wetBlock.getArrayOfWritePointers(), channels, n);

        params.bpm = bpm;
        params.ppq = ppqAt (sample);
        params.playSynced = loopPlaying && hostPlaying;
        params.playFree = loopPlaying && ! hostPlaying;
        params.positionValid = hostPlaying;

        blockStart = sample;
        engine->captureDry (dryView);
        engine->process (dryView, params);
        engine->captureWet (wetView);
        if (recording)
            for (int ch = 0; ch < 2; ++ch)
                for (int j = 0; j < n; ++j)
                    output[ch].push_back (engine->loopOutput.getSample (ch, j));
        sample += n;
    }

    void run (int64_t samples, int blockSize)
    {
        while (samples > 0)
        {
            const int n = (int) std::min<int64_t> (samples, blockSize);
            step (n);
            samples -= n;
        }
    }

    // Runs blocks until the block in which the engine holds a loop; returns its start.
    int64_t runUntilFrozen (int blockSize, int64_t limit)
    {
        for (int64_t done = 0; done < limit && ! engine->frozen; done += blockSize)
            step (blockSize);
        return blockStart;
    }

    // The frozen dry history at ring distance k before the capture point (k >= 1).
    float frozenDryBefore (int k, int channel = 0) const
    {
        const int size = engine->ringSize;
        const int index = ((engine->freezeStart - k) % size + size) % size;
        return engine->frozenDry().getSample (channel, index);
    }
    float frozenWetBefore (int k, int channel = 0) const
    {
        const int size = engine->ringSize;
        const int index = ((engine->freezeStart - k) % size + size) % size;
        return engine->frozenWet().getSample (channel, index);
    }

    // Records with the host running from startPpq, switches LOOP on at armAtPpq and plays
    // until the capture at the next bar line.
    void captureWhilePlaying (double startPpq, double armAtPpq, double tempo = 120.0)
    {
        setTransport (startPpq, tempo, true);
        run ((int64_t) std::llround (sampleAtPpq (armAtPpq)) - sample, blockSize);
        params.loopOn = true;
        runUntilFrozen (blockSize, (int64_t) (40.0 * sampleRate));
    }

    void startRecording()
    {
        recording = true;
        recordStart = sample;
    }

    std::unique_ptr<FreezeProcessor> engine;
    FreezeProcessor::BlockParams params;
    double sampleRate;
    int blockSize;
    double bpm = 120.0;
    bool hostPlaying = false;
    bool loopPlaying = true;
    int channels = 2;
    Signal dry = dryIndex;
    Signal wet = wetIndex;
    int64_t sample = 0;
    int64_t blockStart = 0;
    bool recording = false;
    int64_t recordStart = 0;
    std::vector<float> output[2];

private:
    double originPpq = 0.0;
    int64_t originSample = 0;
    juce::AudioBuffer<float> dryBlock, wetBlock;
};
} // namespace morvel::test
