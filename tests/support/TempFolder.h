#pragma once

#include <juce_core/juce_core.h>

#include <unistd.h>

namespace morvel::test
{
// A not yet created folder under the system's temporary folder, named prefix + process id +
// random suffix: tests run in parallel processes, so a name of our own, not a first free one.
inline juce::File uniqueTempFolder (const juce::String& prefix)
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory)
        .getChildFile (prefix + juce::String (::getpid()) + "-"
                       + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
}
} // namespace morvel::test
