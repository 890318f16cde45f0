#include "storage/HistoryEncoding.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace morvel
{
namespace
{
constexpr int flacBitsPerSample = 24;
constexpr int flacQualityOption = 5;
constexpr const char* juceBase64Alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";

bool holdsFrames (const juce::MemoryBlock& block, int frames) noexcept
{
    return frames > 0 && block.getSize() / (2 * sizeof (float)) >= (size_t) frames;
}

// A sample's finite value, non-finite samples as 0.
float finiteOrZero (float x) noexcept
{
    return std::isfinite (x) ? x : 0.0f;
}

bool isJuceBase64Character (juce::juce_wchar c) noexcept
{
    return c > 0 && c < 128 && std::strchr (juceBase64Alphabet, (int) c) != nullptr;
}
} // namespace
int maxHistoryFrames (double sampleRate) noexcept
{
    if (! (sampleRate >= minHistorySampleRate && sampleRate <= maxHistorySampleRate))
        return 0;
    return (int) std::ceil (maxHistorySeconds * sampleRate);
}

float historyPeakGain (const juce::MemoryBlock& block, int frames)
{
    if (! holdsFrames (block, frames))
        return 1.0f;

    const auto* samples = static_cast<const float*> (block.getData());
    float peak = 0.0f;
    for (size_t i = 0, n = 2 * (size_t) frames; i < n; ++i)
        if (std::isfinite (samples[i]))
            peak = std::max (peak, std::abs (samples[i]));
    return std::max (peak, 1.0f);
}

juce::String encodeHistoryFlac (const juce::MemoryBlock& block, int frames, double sampleRate, float gain)
{
    if (! holdsFrames (block, frames) || ! (sampleRate > 0.0 && sampleRate <= maxFlacSampleRate))
        return {};

    // 24-bit samples rounded to nearest, left-justified as the writer takes them. The
    // scale is applied in double precision so that the only loss is the rounding.
    const auto* source = static_cast<const float*> (block.getData());
    std::vector<int> samples ((size_t) frames * 2);
    for (size_t i = 0; i < samples.size(); ++i)
    {
        const double x = finiteOrZero (source[i]);
        const double y = gain == 1.0f ? x : x / (double) gain;
        const auto q = std::llrint (std::isfinite (y) ? y * 8388608.0 : 0.0);
        samples[i] = (int) std::clamp<long long> (q, -8388608, 8388607) * 256;
    }
    const int* channels[] = { samples.data(), samples.data() + frames, nullptr };

    juce::MemoryBlock flac;
    auto stream = std::make_unique<juce::MemoryOutputStream> (flac, false);
    juce::FlacAudioFormat format;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), sampleRate, 2, flacBitsPerSample, {}, flacQualityOption));
    if (writer == nullptr)
        return {};
    stream.release(); // the writer owns the stream now

    const bool written = writer->write (channels, frames);
    writer.reset(); // finishes the stream
    if (! written || flac.getSize() > maxHistoryTextBytes)
        return {};
    return flac.toBase64Encoding();
}

bool decodeHistoryFlac (const juce::String& text, juce::MemoryBlock& block, int& frames, double& sampleRate)
{
    juce::MemoryBlock flac;
    if (! decodeBase64Block (text, flac))
        return false;

    juce::FlacAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (
        format.createReaderFor (new juce::MemoryInputStream (flac, false), true));
    if (reader == nullptr || ! (reader->sampleRate > 0.0) || reader->numChannels < 1)
        return false;

    // The stream's own length and rate are outside input too: a short text may claim
    // billions of frames, and only a plausible history is allocated for.
    const double rate = reader->sampleRate;
    const auto length = reader->lengthInSamples;
    if (length <= 0 || length > (juce::int64) maxHistoryFrames (rate))
        return false;

    const int n = (int) length;
    juce::AudioBuffer<float> channels (2, n);
    channels.clear();
    if (! reader->read (&channels, 0, n, 0, true, true))
        return false;

    block.setSize ((size_t) n * 2 * sizeof (float));
    auto* out = static_cast<float*> (block.getData());
    for (int c = 0; c < 2; ++c)
    {
        const float* in = channels.getReadPointer (c);
        for (int i = 0; i < n; ++i)
            out[(size_t) c * (size_t) n + (size_t) i] = finiteOrZero (in[i]);
    }
    frames = n;
    sampleRate = rate;
    return true;
}

void applyGainProperty (const juce::ValueTree& tree, const juce::Identifier& name, juce::MemoryBlock& block)
{
    const double g = tree.hasProperty (name) ? (double) tree.getProperty (name) : 1.0;
    if (! (std::isfinite (g) && g > 1.0 && g < 1000000.0))
        return;

    const auto gain = (float) g;
    auto* samples = static_cast<float*> (block.getData());
    for (size_t i = 0, n = block.getSize() / sizeof (float); i < n; ++i)
        samples[i] *= gain;
}

juce::String encodeHistoryFloat (const juce::MemoryBlock& block, int frames)
{
    if (! holdsFrames (block, frames) || (size_t) frames * 2 * sizeof (float) > maxHistoryTextBytes)
        return {};

    juce::MemoryBlock raw (block.getData(), (size_t) frames * 2 * sizeof (float));
    auto* samples = static_cast<float*> (raw.getData());
    for (size_t i = 0, n = (size_t) frames * 2; i < n; ++i)
        samples[i] = finiteOrZero (samples[i]);
    return raw.toBase64Encoding();
}

bool decodeBase64Block (const juce::String& text, juce::MemoryBlock& block, size_t maxBytes)
{
    // JUCE's decoder allocates whatever the count says and asserts on a negative one:
    // the count must be proven against the payload first.
    const int dot = text.indexOfChar ('.');
    if (dot <= 0 || dot > 10)
        return false;

    const auto count = text.substring (0, dot);
    if (! count.containsOnly ("0123456789"))
        return false;

    const auto bytes = (juce::uint64) count.getLargeIntValue();
    if (bytes == 0 || bytes > (juce::uint64) maxBytes)
        return false;

    const auto payload = text.getCharPointer() + (dot + 1);
    const auto expectedCharacters = (size_t) ((bytes * 8 + 5) / 6);
    size_t characters = 0;
    for (auto p = payload; ! p.isEmpty(); ++p)
    {
        if (! isJuceBase64Character (*p) || ++characters > expectedCharacters)
            return false;
    }
    if (characters != expectedCharacters)
        return false;

    juce::MemoryBlock decoded;
    if (! decoded.fromBase64Encoding (text) || decoded.getSize() != (size_t) bytes)
        return false;
    block.swapWith (decoded);
    return true;
}
} // namespace morvel
