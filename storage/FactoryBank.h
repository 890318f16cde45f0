#pragma once

#include <juce_core/juce_core.h>

// Installs the shipped factory presets from the machine-wide shared folder into the
// user's "Factory" folder whenever the shared bank's stamp changes.
namespace morvel
{
inline constexpr size_t maxBankStampBytes = 1024;

// The stamp text as compared: line ends normalised to LF, white space trimmed.
juce::String normaliseStampText (const juce::String& text);

// Replaces the Factory preset files by the shared ones when "bank.stamp" differs from
// "factory.stamp". The new bank is built in a temporary folder beside "Factory" and swapped
// in, so a failed copy leaves the old bank whole. True only when a new bank was installed.
bool syncFactoryBank (const juce::File& sharedFolder, const juce::File& factoryFolder);
} // namespace morvel
