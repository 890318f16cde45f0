#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

// The captured loop's history in the saved state: a planar two-channel float block
// (channel 0's frames, then channel 1's) as 24-bit FLAC in JUCE's memory-block base64
// text ("<byte count>.<payload>", JUCE's own alphabet, not RFC 4648). The readers treat
// the text as outside input and refuse anything whose size cannot be trusted.
namespace morvel
{
// Decoded bytes one history text may stand for.
inline constexpr size_t maxHistoryTextBytes = 64u * 1024u * 1024u;
// Longest history accepted, and the rates a history may have.
inline constexpr double maxHistorySeconds = 24.0;
inline constexpr double minHistorySampleRate = 8000.0;
inline constexpr double maxHistorySampleRate = 768000.0;
// The highest rate a FLAC stream can be written at; above it the raw float form is used.
inline constexpr double maxFlacSampleRate = 655350.0;

// Most frames a history at this rate may hold (24 s); 0 for a rate outside 8 kHz..768 kHz.
int maxHistoryFrames (double sampleRate) noexcept;

// The gain >= 1 by which the block is divided so its loudest finite sample is at most
// full scale; 1 when frames <= 0 or the block is shorter than frames x 8 bytes.
float historyPeakGain (const juce::MemoryBlock& block, int frames);

// The block's first frames of both channels divided by gain (non-finite samples as 0) as
// FLAC text; empty when the block is too short or no FLAC writer exists for the rate.
juce::String encodeHistoryFlac (const juce::MemoryBlock& block, int frames, double sampleRate, float gain);

// Decodes FLAC text into a planar stereo block, giving the stream's frame count and rate.
// False, outputs untouched, for a text that is not sound JUCE base64, not FLAC, or a
// stream outside 8 kHz..768 kHz or longer than 24 s.
bool decodeHistoryFlac (const juce::String& text, juce::MemoryBlock& block, int& frames, double& sampleRate);

// Multiplies every float of the block by the tree's gain attribute when it is finite and
// 1 < g < 1000000; leaves it untouched otherwise.
void applyGainProperty (const juce::ValueTree& tree, const juce::Identifier& name, juce::MemoryBlock& block);

// The raw form: the block's first frames of both channels as JUCE base64 text of planar
// floats (non-finite samples as 0); empty when the block is too short or the text would
// exceed maxHistoryTextBytes.
juce::String encodeHistoryFloat (const juce::MemoryBlock& block, int frames);

// The block in the text form of juce::MemoryBlock::toBase64Encoding, character for character.
juce::String toJuceBase64 (const juce::MemoryBlock& block);

// JUCE's base64 decoding, only for a text whose byte count is a positive decimal number
// of at most maxBytes and whose payload is exactly that many bytes in JUCE's alphabet.
bool decodeBase64Block (const juce::String& text, juce::MemoryBlock& block, size_t maxBytes = maxHistoryTextBytes);
} // namespace morvel
