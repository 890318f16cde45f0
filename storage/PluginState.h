#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// The plug-in state blob: JUCE's binary framing ("VC2!", a byte count, the XML text and a
// zero byte) of a "PARAMETERS" tree. A blob is outside input: its text is measured before
// it is parsed.
namespace morvel::state
{
inline constexpr int currentVersion = 5;

// Limits on the XML text of a blob: room for two full-size history texts and the rest.
inline constexpr size_t maxXmlBytes = 180u * 1024u * 1024u;
inline constexpr int maxXmlDepth = 32;
inline constexpr int maxXmlElements = 8192;
inline constexpr int maxXmlAttributes = 65536;

// What juce::AudioProcessor::copyXmlToBinary writes for xml, byte for byte, in a fraction
// of the time when its last child element carries long texts that need no escaping.
void writeBlob (std::unique_ptr<juce::XmlElement> xml, juce::MemoryBlock& destination);

// True when the blob passes JUCE's framing rule (longer than 8 bytes, the magic, a count
// n > 0; the text is the first min(size - 8, n) bytes) and its text is within the limits.
bool isParsableBlob (const void* data, int sizeInBytes);

// True when the text's size, element nesting, element count and attribute count are
// within the limits above, so that parsing it cannot recurse or allocate without bound.
bool isWithinXmlLimits (const char* text, size_t length);
} // namespace morvel::state
