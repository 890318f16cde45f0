#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

// Whether the guided tour may be offered: "tour.txt" in the per-user data folder exists
// once the tour was finished or declined for good; a skip lasts until the process ends.
namespace morvel::tour
{
// Set when the user skips the intro card; shared by every editor of the process.
extern std::atomic<bool> tourSkippedThisSession;

// "tour.txt" in the per-user data folder.
juce::File tourStateFile();

// False after a skip in this process or once the state file exists as a file.
bool shouldOfferTour();
bool shouldOfferTour (const juce::File& stateFile);

// Stores text ("done" or "never") as the state file's content, creating its folder first.
// A failure writes nothing and is not reported.
void writeTourState (const juce::String& text);
void writeTourState (const juce::File& stateFile, const juce::String& text);
} // namespace morvel::tour
