/*
 * Drives a whole processor from tests as if a host were calling it: a signal function is sampled
 * block by block, passed through processBlock, and the results are joined into one buffer. The rig
 * counts the samples it has played, and that count continues from one run to the next, so
 * consecutive runs form a single stream. Parameters and the play head can be changed between runs
 * or just before a block. Free functions supply common signals and measure the returned buffer.
 */
#pragma once

#include "processor/MorvelAudioProcessor.h"

#include <cmath>
#include <functional>

// A prepared processor with a play head of our own, fed by a signal function in blocks of a
// chosen length; what the processing-core tests drive.
namespace morvel::test
{
// Reports whatever a test last assigned, and no position at all until then. It does not advance by
// itself; a moving transport has to be written anew for each block, for instance from run's
// beforeBlock.
class FakePlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> position;
    juce::Optional<PositionInfo> getPosition() const override { return position; }
};

inline juce::AudioPlayHead::PositionInfo hostAt (double bpm, double ppq, bool playing)
{
    juce::AudioPlayHead::PositionInfo p;
    p.setBpm (bpm);
    p.setPpqPosition (ppq);
    p.setIsPlaying (playing);
    return p;
}

// Takes the value in the parameter's own units and normalises it, since the host-side setter
// expects 0 to 1. The id has to exist in the processor's parameters.
inline void setPlain (MorvelAudioProcessor& p, const char* id, float plainValue)
{
    auto* param = p.parameters.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
}

// The raw value is already in plain units, so this reads back what setPlain wrote without
// converting, apart from any snapping to the parameter's range.
inline float getPlain (MorvelAudioProcessor& p, const char* id)
{
    return p.parameters.getRawParameterValue (id)->load();
}

// Sample i (counted from the rig's start) of channel ch.
using Signal = std::function<float (int64_t i, int ch)>;

inline Signal silence()
{
    return [] (int64_t, int) { return 0.0f; };
}

inline Signal constant (float value)
{
    return [value] (int64_t, int) { return value; };
}

// The phase comes from the absolute sample index in double precision, so the wave continues
// without a jump across blocks and runs. Both channels get the same samples.
inline Signal sineWave (double hz, double sampleRate, float amplitude)
{
    return [=] (int64_t i, int) {
        return amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * hz * (double) i / sampleRate);
    };
}

// The position counts from the rig's start, not from the current run: after a run of 1000 samples,
// at = 1000 hits the first sample of the next.
inline Signal impulseAt (int64_t at, float value = 1.0f)
{
    return [=] (int64_t i, int) { return i == at ? value : 0.0f; };
}

class CoreRig
{
public:
    // Passing false for prepareNow leaves the processor unprepared, so a test can set parameters
    // first and call prepare itself.
    explicit CoreRig (double rate = 48000.0, int maxBlock = 512, bool prepareNow = true) : sampleRate (rate)
    {
        p.setPlayHead (&head);
        if (prepareNow)
            prepare (maxBlock);
    }

    ~CoreRig() { p.setPlayHead (nullptr); }

    // Preparing again leaves elapsed alone, so the input signal carries on where it was.
    void prepare (int maxBlock) { p.prepareToPlay (sampleRate, maxBlock); }

    void set (const char* id, float plainValue) { setPlain (p, id, plainValue); }

    // Every engine's bypass off or on.
    void bypassAll (bool bypassed)
    {
        using namespace morvel::ids;
        for (const char* id : { grainBypass, echoBypass, spaceBypass, vinylBypass, reverseBypass, driveBypass })
            set (id, bypassed ? 1.0f : 0.0f);
    }

    // Runs numSamples of the signal in blocks of blockSize and returns the output.
    juce::AudioBuffer<float> run (int numSamples, const Signal& input, int blockSize = 256,
                                  const std::function<void (int64_t blockStart)>& beforeBlock = {})
    {
        juce::AudioBuffer<float> out (2, numSamples);
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        for (int offset = 0; offset < numSamples; offset += blockSize)
        {
            // The last block may be shorter: 600 samples in blocks of 256 run as 256, 256 and 88.
            const int n = std::min (blockSize, numSamples - offset);
            if (beforeBlock)
                beforeBlock (elapsed);
            // The final flag lets the shorter last block reuse the memory. Old content need not
            // survive, because the input overwrites both channels before the processor works in
            // place.
            block.setSize (2, n, false, false, true);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    block.setSample (ch, i, input (elapsed + i, ch));
            p.processBlock (block, midi);
            for (int ch = 0; ch < 2; ++ch)
                out.copyFrom (ch, offset, block, ch, 0, n);
            elapsed += n;
        }
        return out;
    }

    double sampleRate;
    // Declared before p so that it outlives the processor, which holds a pointer to it.
    FakePlayHead head;
    MorvelAudioProcessor p;
    int64_t elapsed = 0;
};

// Covers start up to but not including end; an empty range gives 0 instead of a division by zero.
inline double rms (const juce::AudioBuffer<float>& b, int channel, int start, int end)
{
    double sum = 0.0;
    for (int i = start; i < end; ++i)
        sum += (double) b.getSample (channel, i) * b.getSample (channel, i);
    return end > start ? std::sqrt (sum / (end - start)) : 0.0;
}

inline float maxAbs (const juce::AudioBuffer<float>& b, int start, int end)
{
    float m = 0.0f;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = start; i < end; ++i)
            m = std::max (m, std::abs (b.getSample (ch, i)));
    return m;
}

// Compares channels 0 and 1, so both buffers need two channels and at least end samples.
inline float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int start, int end)
{
    float m = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = start; i < end; ++i)
            m = std::max (m, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
    return m;
}
} // namespace morvel::test
