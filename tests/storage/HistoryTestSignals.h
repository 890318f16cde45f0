#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace morvel::test
{
// A planar stereo history block: two different sines of the given peak, frames long.
inline juce::MemoryBlock makeHistory (int frames, float peak)
{
    juce::MemoryBlock block ((size_t) frames * 2 * sizeof (float));
    auto* s = static_cast<float*> (block.getData());
    for (int i = 0; i < frames; ++i)
    {
        s[i] = peak * std::sin (0.031f * (float) i + 0.2f);
        s[frames + i] = peak * std::sin (0.017f * (float) i + 1.0f);
    }
    if (frames > 100)
        s[frames + 100] = -peak; // the peak is reached exactly
    return block;
}

inline float sampleAt (const juce::MemoryBlock& block, int frames, int channel, int frame)
{
    return static_cast<const float*> (block.getData())[(size_t) channel * (size_t) frames + (size_t) frame];
}

// A 24-bit stereo FLAC stream of the block, written as the product writes it.
inline juce::MemoryBlock flacBytes (const juce::MemoryBlock& block, int frames, double rate)
{
    juce::MemoryBlock flac;
    juce::FlacAudioFormat format;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (new juce::MemoryOutputStream (flac, false), rate, 2, 24, {}, 5));
    const float* channels[] = { static_cast<const float*> (block.getData()),
                                static_cast<const float*> (block.getData()) + frames };
    writer->writeFromFloatArrays (channels, 2, frames);
    writer.reset();
    return flac;
}

// Writes value into bits [first, first + count) of the bytes, most significant bit first.
inline void setBits (juce::MemoryBlock& bytes, size_t first, int count, juce::uint64 value)
{
    auto* b = static_cast<juce::uint8*> (bytes.getData());
    for (int i = 0; i < count; ++i)
    {
        const size_t bit = first + (size_t) i;
        const bool on = ((value >> (count - 1 - i)) & 1u) != 0;
        const auto mask = (juce::uint8) (0x80u >> (bit & 7));
        b[bit >> 3] = on ? (juce::uint8) (b[bit >> 3] | mask) : (juce::uint8) (b[bit >> 3] & ~mask);
    }
}

// Rewrites the STREAMINFO block's total sample count and rate (it follows "fLaC" and the
// 4-byte block header: rate at bits 80..99, total samples at bits 108..143).
inline void patchStreamInfo (juce::MemoryBlock& flac, juce::uint64 totalSamples, juce::uint32 rate)
{
    constexpr size_t streamInfo = 8 * 8;
    setBits (flac, streamInfo + 80, 20, rate);
    setBits (flac, streamInfo + 108, 36, totalSamples);
}
} // namespace morvel::test
