#pragma once

#include <juce_core/juce_core.h>

#include <ostream>

// How GoogleTest prints JUCE's strings and string arrays in failure messages.
namespace juce
{
inline void PrintTo (const StringArray& lines, std::ostream* os) { *os << "[" << lines.joinIntoString (" | ") << "]"; }
inline void PrintTo (const String& text, std::ostream* os) { *os << "\"" << text << "\""; }
} // namespace juce
