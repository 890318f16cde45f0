#include "storage/HistoryEncoding.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <array>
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

// The value 0..63 of each character of JUCE's alphabet, -1 for every other byte.
struct Base64Values
{
    Base64Values() noexcept
    {
        values.fill (-1);
        for (int i = 0; juceBase64Alphabet[i] != 0; ++i)
            values[(size_t) (unsigned char) juceBase64Alphabet[i]] = (int8_t) i;
    }
    std::array<int8_t, 256> values;
};

// Frames converted and handed to the FLAC writer at a time.
constexpr int flacChunkFrames = 16384;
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

    juce::MemoryBlock flac;
    auto stream = std::make_unique<juce::MemoryOutputStream> (flac, false);
    juce::FlacAudioFormat format;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), sampleRate, 2, flacBitsPerSample, {}, flacQualityOption));
    if (writer == nullptr)
        return {};
    stream.release(); // the writer owns the stream now

    // 24-bit samples rounded to nearest, left-justified as the writer takes them, a chunk
    // at a time (the stream does not depend on how the frames are divided between calls).
    // The scale is applied in double precision so that the only loss is the rounding.
    const auto* source = static_cast<const float*> (block.getData());
    std::vector<int> samples ((size_t) juce::jmin (frames, flacChunkFrames) * 2);
    bool written = true;
    for (int first = 0; first < frames && written; first += flacChunkFrames)
    {
        const int n = juce::jmin (flacChunkFrames, frames - first);
        for (int c = 0; c < 2; ++c)
        {
            const float* in = source + (size_t) c * (size_t) frames + (size_t) first;
            int* out = samples.data() + (size_t) c * (size_t) n;
            for (int i = 0; i < n; ++i)
            {
                const double x = finiteOrZero (in[i]);
                const double y = gain == 1.0f ? x : x / (double) gain;
                const auto q = std::llrint (std::isfinite (y) ? y * 8388608.0 : 0.0);
                out[i] = (int) std::clamp<long long> (q, -8388608, 8388607) * 256;
            }
        }
        const int* channels[] = { samples.data(), samples.data() + n, nullptr };
        written = writer->write (channels, n);
    }
    writer.reset(); // finishes the stream
    if (! written || flac.getSize() > maxHistoryTextBytes)
        return {};
    return toJuceBase64 (flac);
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
    return toJuceBase64 (raw);
}

juce::String toJuceBase64 (const juce::MemoryBlock& block)
{
    // Character i holds bits 6i .. 6i + 5 of the block, counting from the lowest bit of its
    // first byte; bits past the end are 0.
    const auto* bytes = static_cast<const juce::uint8*> (block.getData());
    const size_t size = block.getSize();
    const size_t characters = (size * 8 + 5) / 6;

    juce::String text ((unsigned int) size);
    const size_t prefix = text.getNumBytesAsUTF8();
    text.preallocateBytes (prefix + 1 + characters + 1);
    char* out = text.getCharPointer().getAddress() + prefix;
    *out++ = '.';

    size_t i = 0;
    for (; i + 3 <= size; i += 3)
    {
        const juce::uint32 v = (juce::uint32) bytes[i] | ((juce::uint32) bytes[i + 1] << 8) | ((juce::uint32) bytes[i + 2] << 16);
        *out++ = juceBase64Alphabet[v & 63];
        *out++ = juceBase64Alphabet[(v >> 6) & 63];
        *out++ = juceBase64Alphabet[(v >> 12) & 63];
        *out++ = juceBase64Alphabet[v >> 18];
    }
    if (i < size)
    {
        juce::uint32 v = bytes[i];
        if (i + 1 < size)
            v |= (juce::uint32) bytes[i + 1] << 8;
        for (size_t c = 0, n = ((size - i) * 8 + 5) / 6; c < n; ++c)
            *out++ = juceBase64Alphabet[(v >> (6 * c)) & 63];
    }
    *out = 0;
    return text;
}

bool decodeBase64Block (const juce::String& text, juce::MemoryBlock& block, size_t maxBytes)
{
    // The count must be proven against the payload before anything is allocated for it.
    const char* data = text.toRawUTF8();
    const size_t length = std::strlen (data);
    const auto* dot = static_cast<const char*> (std::memchr (data, '.', length));
    if (dot == nullptr || dot == data || dot - data > 10)
        return false;

    juce::uint64 bytes = 0;
    for (const char* d = data; d < dot; ++d)
    {
        if (*d < '0' || *d > '9')
            return false;
        bytes = bytes * 10 + (juce::uint64) (*d - '0');
    }
    if (bytes == 0 || bytes > (juce::uint64) maxBytes)
        return false;

    const auto* payload = reinterpret_cast<const juce::uint8*> (dot + 1);
    const size_t characters = length - (size_t) (dot + 1 - data);
    if (characters != (size_t) ((bytes * 8 + 5) / 6))
        return false;

    // Four characters make three bytes (character c holds bits 6c .. 6c + 5, counting from
    // the lowest bit of the first byte). A character outside the alphabet has the value -1,
    // which sets the high bits of invalid; the test is made once at the end.
    static const Base64Values table;
    const auto& values = table.values;
    juce::MemoryBlock decoded ((size_t) bytes);
    auto* out = static_cast<juce::uint8*> (decoded.getData());
    const size_t groups = characters / 4;
    int invalid = 0;
    for (size_t g = 0; g < groups; ++g)
    {
        const auto* in = payload + 4 * g;
        const int a = values[in[0]], b = values[in[1]], c = values[in[2]], d = values[in[3]];
        invalid |= a | b | c | d;
        const auto v = (juce::uint32) a | ((juce::uint32) b << 6) | ((juce::uint32) c << 12) | ((juce::uint32) d << 18);
        out[3 * g] = (juce::uint8) v;
        out[3 * g + 1] = (juce::uint8) (v >> 8);
        out[3 * g + 2] = (juce::uint8) (v >> 16);
    }
    juce::uint32 rest = 0;
    for (size_t c = 4 * groups; c < characters; ++c)
    {
        const int value = values[payload[c]];
        invalid |= value;
        rest |= (juce::uint32) (value & 63) << (6 * (c - 4 * groups));
    }
    for (size_t i = 3 * groups; i < (size_t) bytes; ++i, rest >>= 8)
        out[i] = (juce::uint8) rest;
    if (invalid < 0)
        return false;
    block.swapWith (decoded);
    return true;
}
} // namespace morvel
