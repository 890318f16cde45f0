#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>

// The host transport as one call of the processing core sees it.
struct TransportState
{
    double bpm = 120.0;        // 120 unless the host gives a tempo above 0
    double ppq = 0.0;          // host position in quarter notes
    double beatsPerBar = 4.0;  // numerator * 4 / denominator; 4 unless both are above 0
    bool isPlaying = false;
    bool bpmValid = false;
    bool ppqValid = false;

    // Reads the play head (may be null); anything absent or out of range keeps its default.
    static TransportState fromPlayHead (const juce::AudioPlayHead* playHead);
};

namespace morvel
{
inline constexpr int subBlockSize = 32;

// Calls process (subBlock, transport) for consecutive 32-sample pieces of block, the last one
// holding the remainder. Each piece refers to the block's own channels (no copy, no allocation
// for up to 32 channels); while the host plays and gives a position, each piece's ppq is
// advanced by its offset at the block's tempo.
template <typename Process>
void forEachSubBlock (juce::AudioBuffer<float>& block, const TransportState& transport, double sampleRate, Process&& process)
{
    const int numSamples = block.getNumSamples();
    auto* const* channels = block.getArrayOfWritePointers();

    for (int offset = 0; offset < numSamples; offset += subBlockSize)
    {
        juce::AudioBuffer<float> piece (channels, block.getNumChannels(), offset,
                                        std::min (subBlockSize, numSamples - offset));
        TransportState t = transport;
        if (t.isPlaying && t.ppqValid)
            t.ppq = transport.ppq + offset * transport.bpm / 60.0 / sampleRate;
        process (piece, t);
    }
}
} // namespace morvel
