/*
 * Combines an in-memory flag with a marker file to decide on the offer; the overloads without a
 * file argument forward to those taking one, which hold the logic.
 */
#include "tour/TourState.h"

#include "storage/DataFolder.h"

namespace morvel::tour
{
std::atomic<bool> tourSkippedThisSession { false };

juce::File tourStateFile()
{
    return getDataRoot().getChildFile ("tour.txt");
}

bool shouldOfferTour()
{
    return shouldOfferTour (tourStateFile());
}

bool shouldOfferTour (const juce::File& stateFile)
{
    if (tourSkippedThisSession.load())
        return false;
    // Existence alone decides: an empty file or an unexpected word inside ends the offer too.
    return ! stateFile.existsAsFile();
}

void writeTourState (const juce::String& text)
{
    writeTourState (tourStateFile(), text);
}

void writeTourState (const juce::File& stateFile, const juce::String& text)
{
    if (stateFile == juce::File() || stateFile.getParentDirectory().createDirectory().failed())
        return;
    stateFile.replaceWithText (text);
}
} // namespace morvel::tour
